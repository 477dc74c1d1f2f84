/*
 * Converts a schedule to and from JSON, both ways driven by the table that EntryFields() gives, so
 * an entry's fields need no code of their own here. Reading parses the whole input, resets every
 * entry, then hands each element of Entries to ReadEntry, which passes values through ReadNumber
 * or ReadString before the table's setters store them. Keys that match nothing are refused rather
 * than skipped. Writing walks the same table in its order and leaves text conversion to the
 * caller's decoder.
 */
#include "ImportJson.h"

#include "core/EntryFields.h"
#include "UsageError.h"
#include "core/FieldText.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace tokinoe::cli {
namespace {

using json = nlohmann::ordered_json;

// `bits` must lie in 1..32, since the result is cast to 32 bits. A fraction, and an integer too
// large for 64 bits, reach here as floating point and get the "expected an integer" message.
std::uint32_t ReadNumber(const json& value, int bits, const std::string& where)
{
    if (!value.is_number_integer())
        throw TUsageError(where + ": expected an integer");
    // For 8 bits this is (1 << 8) - 1 = 255, so 255 passes and 256 is refused as outside 0..255.
    const std::uint64_t limit = bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    // The parser stores a negative integer as signed, so -1 passes the integer check above, skips
    // this branch and ends in the range error.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= limit)
            return static_cast<std::uint32_t>(v);
    }
    throw TUsageError(where + ": " + value.dump() + " is outside 0.." + std::to_string(limit));
}

std::string ReadString(const json& value, std::size_t capacity, const std::string& where)
{
    if (!value.is_string())
        throw TUsageError(where + ": expected a string");
    // A NUL ends the text wherever it meets a C string (every path handed to
    // the system): a field holding one would name another file than it shows.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos)
        throw TUsageError(where + ": contains U+0000, which a text field cannot hold");
    // The capacity counts bytes in code page 932, not UTF-8 bytes or characters: a kanji that
    // takes three bytes in the JSON takes two here.
    const TFieldText admitted = AdmitFieldText(value.get_ref<const std::string&>(), capacity);
    switch (admitted.Fault) {
    case TFieldText::Fits: break;
    case TFieldText::NotCp932:
        throw TUsageError(where + ": '" + value.get<std::string>() +
                          "' cannot be written in code page 932");
    case TFieldText::TooLong:
        throw TUsageError(where + ": " + std::to_string(admitted.Bytes.size()) +
                          " bytes in code page 932, more than its capacity of " +
                          std::to_string(capacity));
    }
    return admitted.Bytes;
}

// Sets only the fields that the object names; the others keep what `e` held, which is the default
// entry when ReadScheduleJson calls. An empty overlay object is accepted and sets nothing.
void ReadEntry(const json& object, TWallEntry& e, int number)
{
    const std::string at = "entry " + std::to_string(number);
    if (!object.is_object())
        throw TUsageError(at + ": expected an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        const bool isOverlay = key == "OverlayA" || key == "OverlayB";
        if (isOverlay && !it.value().is_object())
            throw TUsageError(at + ", " + key + ": expected an object");
        // An overlay's fields sit one level deeper. For a plain key the scope is the entry itself,
        // and the inner loop skips all members but that key, so both shapes share the lookup
        // below.
        const json& scope = isOverlay ? it.value() : object;
        for (auto inner = scope.begin(); inner != scope.end(); ++inner) {
            if (!isOverlay && inner.key() != key)
                continue;
            bool known = false;
            for (const TField& f : EntryFields()) {
                const char* name = f.IsString ? f.String.Name : f.Number.Name;
                // An overlay field matches only inside its own overlay object, and a plain field
                // only at the top level, so the same name can serve both overlays without being
                // mixed up.
                if ((isOverlay ? (f.Overlay && key == f.Overlay) : !f.Overlay) &&
                    inner.key() == name) {
                    known = true;
                    const std::string where =
                        at + ", " + (isOverlay ? key + "." + name : std::string(name));
                    if (f.IsString)
                        f.String.Set(e, ReadString(inner.value(), f.String.Capacity, where));
                    else
                        f.Number.Set(e, ReadNumber(inner.value(), f.Number.Bits, where));
                }
            }
            if (!known)
                throw TUsageError(at + ": unknown field '" +
                                  (isOverlay ? key + "." + inner.key() : inner.key()) + "'");
        }
    }
}

}  // namespace

void ReadScheduleJson(std::istream& in, const std::string& source, TSchedule& schedule)
{
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::exception& e) {
        // Syntax errors and numbers no double can hold ("1e999") alike.
        throw TUsageError("'" + source + "' is not JSON: " + e.what());
    }
    if (!doc.is_object())
        throw TUsageError("expected a JSON object with RunMode, CpuCheck and Entries");

    // Done after the parse, so input that is no JSON object leaves the schedule as it was. Entries
    // past the end of a short list keep these defaults; RunMode and CpuCheck are not reset and
    // keep the caller's values when left out.
    for (TWallEntry& e : schedule.Entries)
        e = DefaultEntry();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == "RunMode")
            schedule.RunMode = static_cast<std::uint8_t>(ReadNumber(it.value(), 8, "RunMode"));
        else if (it.key() == "CpuCheck")
            schedule.CpuCheck = static_cast<std::uint8_t>(ReadNumber(it.value(), 8, "CpuCheck"));
        else if (it.key() == "Entries") {
            if (!it.value().is_array())
                throw TUsageError("Entries: expected an array");
            // Checked before the loop, because the position in the array is used directly as the
            // index into schedule.Entries.
            if (it.value().size() > EntryCount)
                throw TUsageError("Entries: " + std::to_string(it.value().size()) +
                                  " entries, more than " + std::to_string(EntryCount));
            for (std::size_t i = 0; i < it.value().size(); ++i)
                ReadEntry(it.value()[i], schedule.Entries[i], static_cast<int>(i + 1));
        } else
            throw TUsageError("unknown field '" + it.key() + "'");
    }
}

std::string WriteScheduleJson(const TSchedule& schedule, int indent, const TDecodeField& decode)
{
    json entries = json::array();
    for (int i = 0; i < EntryCount; ++i) {
        const TWallEntry& e = schedule.Entries[i];
        json object = json::object();
        for (const TField& f : EntryFields()) {
            // The overlay's object is made by its first field and reused by later ones. The
            // reference must not be kept beyond this turn: adding a member to an ordered object
            // can move the others.
            json& target = f.Overlay ? object[f.Overlay] : object;
            const std::string name = f.IsString ? f.String.Name : f.Number.Name;
            if (f.IsString)
                target[name] = decode(f.String.Get(e), i + 1, f.Overlay ? std::string(f.Overlay) + "." + name : name);
            else
                target[name] = f.Number.Get(e);
        }
        entries.push_back(std::move(object));
    }
    json out = json::object();
    out["RunMode"] = schedule.RunMode;
    out["CpuCheck"] = schedule.CpuCheck;
    out["Entries"] = std::move(entries);
    // dump throws on a string that is not valid UTF-8, so `decode` has to return valid UTF-8 even
    // for damaged field bytes.
    return out.dump(indent);
}

}  // namespace tokinoe::cli

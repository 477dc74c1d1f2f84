/*
 * Judges whether the copy kept of an overwrite may still be written over its file, working on
 * bytes in memory alone. MakeRedoHeader fills in the header; PlanRedo checks that header and the
 * copy's length, then the file's identity, the size of its kind and at last its contents block by
 * block. The first check that fails returns the plan as filled so far, so the order of the checks
 * decides the verdict. The plan's byte pointers lead into the caller's copy, which must outlive
 * it.
 */
#include "platform/RedoCopy.h"

#include <algorithm>
#include <cstring>

namespace tokinoe::platform {

TRedoHeader MakeRedoHeader(const TRedoFileId& id, std::uint64_t oldSize, std::uint64_t newSize)
{
    // Starting from zeros keeps Reserved at 0.
    TRedoHeader header{};
    std::memcpy(header.Magic, RedoMagic, sizeof header.Magic);
    header.Device = id.Device;
    header.FileId = id.FileId;
    header.BirthNs = id.BirthNs;
    header.OldSize = oldSize;
    header.NewSize = newSize;
    header.Direction = static_cast<std::uint32_t>(TRedoDirection::Forward);
    return header;
}

namespace {

// Whether the file's bytes in [from, to) are `contents`' bytes there; a
// file byte past the end of `contents` never is.
bool SameAt(const std::uint8_t* file, std::size_t from, std::size_t to, const std::uint8_t* contents,
            std::size_t size)
{
    if (to > size)
        return false;
    return std::memcmp(file + from, contents + from, to - from) == 0;
}

}  // namespace

TRedoPlan PlanRedo(const std::uint8_t* copy, std::size_t copySize, const TRedoFileId& id,
                   const std::uint8_t* file, std::size_t fileSize, std::uint64_t kindSize)
{
    TRedoPlan plan;
    // Set aside, a copy that cannot be read is kept whole.
    plan.Aside = copy;
    plan.AsideSize = copySize;
    plan.AsideName = "damaged-redo";
    TRedoHeader header{};
    if (copySize < sizeof header)
        return plan;
    std::memcpy(&header, copy, sizeof header);
    // Each size is held to copySize before the sizes are added, so a huge value in a damaged
    // header cannot wrap the sum round to a match. The parts must fill the copy exactly: 56 + 100
    // + 120 needs 276 bytes.
    if (std::memcmp(header.Magic, RedoMagic, sizeof header.Magic) != 0 || header.OldSize > copySize ||
        header.NewSize > copySize || sizeof header + header.OldSize + header.NewSize != copySize ||
        header.Direction > static_cast<std::uint32_t>(TRedoDirection::Back))
        return plan;
    plan.Aside = copy + sizeof header + header.OldSize;
    plan.AsideSize = static_cast<std::size_t>(header.NewSize);
    plan.AsideName = "unapplied";
    // A birth of 0 on either side decides nothing; Device and FileId alone then settle it.
    if (header.Device != id.Device || header.FileId != id.FileId ||
        (header.BirthNs != 0 && id.BirthNs != 0 && header.BirthNs != id.BirthNs)) {
        plan.Verdict = TRedoVerdict::OtherFile;
        return plan;
    }
    if (kindSize != 0 && header.NewSize != kindSize) {
        plan.Verdict = TRedoVerdict::WrongSize;
        return plan;
    }
    const std::uint8_t* oldBytes = copy + sizeof header;
    const std::uint8_t* newBytes = oldBytes + header.OldSize;
    const std::size_t oldSize = static_cast<std::size_t>(header.OldSize);
    const std::size_t newSize = static_cast<std::size_t>(header.NewSize);

    // An overwrite writes the new contents from the start and sets the
    // length last, so the file is never shorter than both nor longer than
    // either; which of its blocks reached the disk before a crash is open.
    bool allOld = fileSize == oldSize;
    bool allNew = fileSize == newSize;
    const bool lengthFits = fileSize >= std::min(oldSize, newSize) && fileSize <= std::max(oldSize, newSize);
    bool mix = lengthFits;
    // With old 5000, new 9000 and a file of 9000 bytes, block 0 may match either side, but blocks
    // 1 and 2 reach past 5000 and must be new. If block 0 is still old, mix holds while allOld and
    // allNew do not.
    for (std::size_t from = 0; from < fileSize && (mix || allOld || allNew); from += RedoBlockSize) {
        const std::size_t to = std::min(fileSize, from + RedoBlockSize);
        const bool isOld = SameAt(file, from, to, oldBytes, oldSize);
        const bool isNew = SameAt(file, from, to, newBytes, newSize);
        allOld = allOld && isOld;
        allNew = allNew && isNew;
        mix = mix && (isOld || isNew);
    }
    if (!mix && !allOld && !allNew) {
        plan.Verdict = TRedoVerdict::Changed;
        return plan;
    }
    const bool back = header.Direction == static_cast<std::uint32_t>(TRedoDirection::Back);
    plan.Back = back;
    plan.Contents = back ? oldBytes : newBytes;
    plan.Size = back ? oldSize : newSize;
    plan.Whole = allOld || allNew;
    // A wholly old file under Forward is Whole yet still Apply; only the side that Direction asks
    // for counts as Done.
    plan.Verdict = (back ? allOld : allNew) ? TRedoVerdict::Done : TRedoVerdict::Apply;
    return plan;
}

std::string RedoVerdictText(TRedoVerdict verdict)
{
    switch (verdict) {
    case TRedoVerdict::Damaged: return "the copy is damaged";
    case TRedoVerdict::OtherFile: return "the copy was made for another file";
    case TRedoVerdict::WrongSize: return "the copy's contents are not the size of this kind of file";
    case TRedoVerdict::Changed: return "the file was changed since the copy was made";
    case TRedoVerdict::Done:
    case TRedoVerdict::Apply: break;
    }
    return "the copy applies";
}

}  // namespace tokinoe::platform

#include "core/Schedule.h"

#include "core/EntryFields.h"
#include "platform/DataFolder.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileIo.h"
#include "platform/LocalClock.h"
#include "platform/WriterLock.h"
#include "core/Utf8Path.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace tokinoe {

TToday LocalToday()
{
    const platform::TLocalTime now = platform::LocalNow();
    return {now.Year, now.DayOfYear};
}

TSchedule::TSchedule(std::string folder, std::string dataFile, TClock clock)
    : Folder_(std::move(folder)), ProgramFolder_(Folder_), DataFile_(std::move(dataFile)),
      Clock_(std::move(clock))
{
    // The state starts zeroed, as the Entries' gaps and LastEntry are value-
    // initialised above.
}

TSchedule::TSchedule()
    : TSchedule(platform::ExecutableFolder(), {}, LocalToday)
{
    const platform::TDataFolder data = platform::ChooseDataFolder(ProgramFolder_, ScheduleFileName);
    Folder_ = data.Folder;
    DataFile_ = Folder_ + ScheduleFileName;
    MakesFolder_ = data.PerUser;
    if (MakesFolder_) {
        // Made now, so that the changer can watch it from the start; a
        // failure is told by the first save or wallpaper that needs it.
        try {
            EnsureFolder();
        } catch (const std::system_error&) {
        }
    }
}

TSchedule TSchedule::WithUserFolder(const std::string& programFolder, const std::string& dataFolder,
                                    TClock clock)
{
    TSchedule s(dataFolder, dataFolder + ScheduleFileName, std::move(clock));
    s.ProgramFolder_ = programFolder;
    s.MakesFolder_ = true;
    return s;
}

void TSchedule::EnsureFolder() const
{
    if (!MakesFolder_)
        return;
    std::error_code ec;
    if (!std::filesystem::is_directory(PathFromUtf8(Folder_), ec))
        platform::MakeFolders(Folder_);
}

TSchedule TSchedule::InFolder(const std::string& folder, TClock clock)
{
    return TSchedule(folder, folder + ScheduleFileName, std::move(clock));
}

TSchedule TSchedule::ForDataFile(const std::string& dataFile, TClock clock)
{
    const auto slash = dataFile.find_last_of(std::string("/") + static_cast<char>(
                                                 std::filesystem::path::preferred_separator));
    std::string folder = slash == std::string::npos ? std::string() : dataFile.substr(0, slash + 1);
    return TSchedule(std::move(folder), dataFile, std::move(clock));
}

std::uint8_t ComputeActive(const TWallEntry& e)
{
    return (e.Months != 0 || e.Weekdays != 0 || e.Days != 0 || e.Hours != 0 || e.Minutes != 0) ? 1
                                                                                                 : 0;
}

void TSchedule::UpdateActiveFlags()
{
    for (TWallEntry& e : Entries)
        e.Active = ComputeActive(e);
}

bool TSchedule::LoadSchedule()
{
    // A writer of ours never has its file half written under our eyes. No
    // folder yet, no file and no writer either.
    std::optional<platform::TWriterLock> lock;
    if (std::error_code missing; std::filesystem::is_directory(PathFromUtf8(Folder_.empty() ? "." : Folder_), missing))
        lock.emplace(DataFile_);
    // The wallpaper's save, too, may have been cut short.
    platform::RecoverFile(Folder_ + WallpaperFileName);
    TImage image = Image();
    const bool exists = ReadFile(image, Stamp_);
    SetImage(image);
    ForgetLastEntry();
    WallpaperFile = Folder_ + WallpaperFileName;
    Base_ = image;
    return exists;
}

bool TSchedule::ReadFile(TImage& image, platform::TFileStamp& stamp) const
{
    // A save that was cut short is finished first, so that what is read is
    // one whole version of the file.
    platform::RecoverFile(DataFile_);
    // Taken before the read: a write that lands while we read leaves the
    // stamp behind the file, so the file still counts as changed afterwards.
    stamp = platform::StampOfFile(DataFile_);
    std::error_code ec;
    const bool exists = std::filesystem::exists(PathFromUtf8(DataFile_), ec);
    if (ec)
        throw std::system_error(ec, DataFile_);
    if (exists) {
        const std::vector<unsigned char> data = platform::ReadFilePrefix(DataFile_, ScheduleFileSize);
        // A short file replaces only the start of the state; what it does not
        // reach keeps its value.
        if (data.size() >= 1)
            image.RunMode = data[0];
        if (data.size() >= 2)
            image.CpuCheck = data[1];
        if (data.size() > 2) {
            auto entries = image.Entries;
            for (TWallEntry& e : entries)
                EntryToFileOrder(e);
            std::memcpy(entries.data(), data.data() + 2, data.size() - 2);
            for (TWallEntry& e : entries)
                EntryFromFileOrder(e);
            image.Entries = entries;
        }
    } else {
        image.RunMode = 0;
        image.CpuCheck = 0;
        for (TWallEntry& e : image.Entries)
            ClearEntry(e);
    }
    return exists;
}

TSchedule::TImage TSchedule::Image() const
{
    return {RunMode, CpuCheck, Entries};
}

void TSchedule::SetImage(const TImage& image)
{
    RunMode = image.RunMode;
    CpuCheck = image.CpuCheck;
    Entries = image.Entries;
}

void TSchedule::ForgetLastEntry()
{
    ClearEntry(LastEntry);
    LastDayKey = 0;
}

void TSchedule::SaveSchedule()
{
    EnsureFolder();
    const platform::TWriterLock lock(DataFile_);
    WriteFile();
}

void TSchedule::WriteFile()
{
    UpdateActiveFlags();
    std::vector<unsigned char> data(ScheduleFileSize);
    data[0] = RunMode;
    data[1] = CpuCheck;
    auto image = Entries;
    for (TWallEntry& e : image)
        EntryToFileOrder(e);
    std::memcpy(data.data() + 2, image.data(), sizeof image);
    try {
        Stamp_ = platform::WriteFileAtomically(DataFile_, data.data(), data.size());
    } catch (const platform::TNotDurableError&) {
        // The file holds what was written all the same; under the writers'
        // lock no writer of ours can have come since.
        Stamp_ = platform::StampOfFile(DataFile_);
        Base_ = Image();
        throw;
    }
    Base_ = Image();
}

namespace {
bool SameBytes(const TWallEntry& a, const TWallEntry& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

bool TSchedule::HasUnsavedChanges() const
{
    return std::memcmp(Entries.data(), Base_.Entries.data(), sizeof Entries) != 0;
}

bool TSchedule::LoadScheduleKeepingOwnChanges()
{
    const auto mine = Entries;
    const auto base = Base_.Entries;
    LoadSchedule();
    bool kept = false;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (SameBytes(Entries[i], base[i]) && !SameBytes(mine[i], base[i])) {
            Entries[i] = mine[i];
            kept = true;
        }
    }
    return kept;
}

bool TSchedule::ChangedOnDisk() const
{
    const platform::TFileStamp now = platform::StampOfFile(DataFile_);
    return now.IsFile && now != Stamp_;
}

bool TSchedule::SaveScheduleIfUnchanged()
{
    EnsureFolder();
    // The look and the replace are one step for every writer that takes
    // the lock: none can put a file in place between them.
    const platform::TWriterLock lock(DataFile_);
    if (ChangedOnDisk())
        return false;
    WriteFile();
    return true;
}

namespace {

// The schedule masks: ticks set or cleared on either side all count, so
// two programs that each ticked another month both keep theirs.
bool IsMask(const char* name)
{
    for (const char* mask : {"Months", "Days", "Weekdays", "Hours", "Minutes"}) {
        if (std::strcmp(name, mask) == 0)
            return true;
    }
    return false;
}

std::uint32_t MergeMask(std::uint32_t base, std::uint32_t mine, std::uint32_t theirs)
{
    const std::uint32_t changed = base ^ mine;
    return (theirs & ~changed) | (mine & changed);
}

// One field of three versions of the state: where ours is the one that
// changed, ours; otherwise the file's. Both changed it to different values:
// a conflict, decided by `ours`.
template <class T>
bool MergeField(const T& base, const T& mine, const T& theirs, bool ours, T& result)
{
    if (mine == base || mine == theirs) {
        result = theirs;
        return false;
    }
    if (theirs == base) {
        result = mine;
        return false;
    }
    result = ours ? mine : theirs;
    return true;
}

}  // namespace

std::vector<TFieldConflict> TSchedule::Merge(const TImage& base, const TImage& mine, TImage& theirs, bool ours)
{
    std::vector<TFieldConflict> conflicts;
    if (MergeField(base.RunMode, mine.RunMode, theirs.RunMode, ours, theirs.RunMode))
        conflicts.push_back({-1, "RunMode"});
    if (MergeField(base.CpuCheck, mine.CpuCheck, theirs.CpuCheck, ours, theirs.CpuCheck))
        conflicts.push_back({-1, "CpuCheck"});
    for (std::size_t i = 0; i < mine.Entries.size(); ++i) {
        const TWallEntry& b = base.Entries[i];
        const TWallEntry& m = mine.Entries[i];
        TWallEntry& r = theirs.Entries[i];
        if (SameBytes(m, b))
            continue;  // untouched here: the file's, whatever it holds
        for (const TField& f : EntryFields()) {
            const std::string name = f.Overlay ? std::string(f.Overlay) + "." : std::string();
            bool conflict = false;
            if (f.IsString) {
                std::string value;
                conflict = MergeField(f.String.Get(b), f.String.Get(m), f.String.Get(r), ours, value);
                f.String.Set(r, value);
                if (conflict)
                    conflicts.push_back({static_cast<int>(i), name + f.String.Name});
            } else if (IsMask(f.Number.Name)) {
                f.Number.Set(r, MergeMask(f.Number.Get(b), f.Number.Get(m), f.Number.Get(r)));
            } else {
                std::uint32_t value = 0;
                conflict = MergeField(f.Number.Get(b), f.Number.Get(m), f.Number.Get(r), ours, value);
                f.Number.Set(r, value);
                if (conflict)
                    conflicts.push_back({static_cast<int>(i), name + f.Number.Name});
            }
        }
    }
    return conflicts;
}

bool TSchedule::SaveMerging(const TConflictQuestion& ask)
{
    EnsureFolder();
    std::optional<bool> ours;
    const TImage mine = Image();
    for (;;) {
        std::vector<TFieldConflict> conflicts;
        {
            const platform::TWriterLock lock(DataFile_);
            if (!ChangedOnDisk()) {
                WriteFile();
                return true;
            }
            TImage merged = mine;
            platform::TFileStamp stamp;
            ReadFile(merged, stamp);
            conflicts = Merge(Base_, mine, merged, ours.value_or(true));
            if (conflicts.empty() || ours) {
                SetImage(merged);
                WriteFile();
                return true;
            }
        }
        // Asked with the lock let go: the question may wait on the user.
        const TConflictChoice choice = ask(conflicts);
        if (choice == TConflictChoice::Cancel)
            return false;
        // Merged again from the file as it is then, which may have changed
        // once more while the question was open.
        ours = choice == TConflictChoice::Ours;
    }
}

std::uint16_t TSchedule::DayKey() const
{
    return static_cast<std::uint16_t>(Clock_().DayOfYear);
}

}  // namespace tokinoe

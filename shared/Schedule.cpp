#include "Schedule.h"

#include "platform/DataFolder.h"
#include "platform/ExecutableFolder.h"
#include "platform/FileIo.h"
#include "platform/LocalClock.h"
#include "platform/WriterLock.h"
#include "Utf8Path.h"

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
    // A save that was cut short is finished first, so that what is read is
    // one whole version of each file.
    platform::RecoverFile(DataFile_);
    platform::RecoverFile(Folder_ + WallpaperFileName);
    // Taken before the read: a write that lands while we read leaves the
    // stamp behind the file, so the file still counts as changed afterwards.
    const platform::TFileStamp stamp = platform::StampOfFile(DataFile_);
    std::error_code ec;
    const bool exists = std::filesystem::exists(PathFromUtf8(DataFile_), ec);
    if (ec)
        throw std::system_error(ec, DataFile_);
    if (exists) {
        const std::vector<unsigned char> data = platform::ReadFilePrefix(DataFile_, ScheduleFileSize);
        // A short file replaces only the start of the state; what it does not
        // reach keeps its value.
        if (data.size() >= 1)
            RunMode = data[0];
        if (data.size() >= 2)
            CpuCheck = data[1];
        if (data.size() > 2) {
            auto image = Entries;
            for (TWallEntry& e : image)
                EntryToFileOrder(e);
            std::memcpy(image.data(), data.data() + 2, data.size() - 2);
            for (TWallEntry& e : image)
                EntryFromFileOrder(e);
            Entries = image;
        }
    } else {
        RunMode = 0;
        CpuCheck = 0;
        for (TWallEntry& e : Entries)
            ClearEntry(e);
    }
    ForgetLastEntry();
    WallpaperFile = Folder_ + WallpaperFileName;
    Stamp_ = stamp;
    Base_ = Entries;
    return exists;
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
        platform::WriteFileAtomically(DataFile_, data.data(), data.size());
    } catch (const platform::TNotDurableError&) {
        // The file holds what was written all the same.
        Stamp_ = platform::StampOfFile(DataFile_);
        Base_ = Entries;
        throw;
    }
    // Still under the writers' lock: no other writer can have come since.
    Stamp_ = platform::StampOfFile(DataFile_);
    Base_ = Entries;
}

namespace {
bool SameBytes(const TWallEntry& a, const TWallEntry& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

bool TSchedule::HasUnsavedChanges() const
{
    return std::memcmp(Entries.data(), Base_.data(), sizeof Entries) != 0;
}

bool TSchedule::LoadScheduleKeepingOwnChanges()
{
    const auto mine = Entries;
    const auto base = Base_;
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

std::uint16_t TSchedule::DayKey() const
{
    return static_cast<std::uint16_t>(Clock_().DayOfYear);
}

}  // namespace tokinoe

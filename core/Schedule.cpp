#include "core/Schedule.h"

#include "core/EntryFields.h"
#include "core/ErrorText.h"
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

TSchedule::TSchedule() : Clock_(LocalToday) {}

TSchedule TSchedule::ForThisProgram()
{
    TSchedule s(platform::ExecutableFolder(), {}, LocalToday);
    const platform::TDataFolder data = platform::ChooseDataFolder(s.ProgramFolder_, ScheduleFileName);
    s.Folder_ = data.Folder;
    s.DataFile_ = s.Folder_ + ScheduleFileName;
    s.MakesFolder_ = data.PerUser;
    if (s.MakesFolder_) {
        // Made now, so that the changer can watch it from the start; a
        // failure is told by the first save or wallpaper that needs it.
        try {
            s.EnsureFolder();
        } catch (const std::system_error&) {
        }
    }
    return s;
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

namespace {

std::string Grouped(std::uint64_t n)
{
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// A value of the file and the largest it may hold.
struct TRangeCheck {
    const char* Name;     // the field's name in the record
    const char* Label;    // what the editor calls it
    std::uint32_t Max;
    std::uint32_t (*Get)(const TWallEntry&);
};

// Every value whose range the programs rely on: flags, the ticks the editor
// can set, and the choices of its lists. Colours, sizes and places take any
// value.
const TRangeCheck RangeChecks[] = {
    {"Active", "有効", 1, [](const TWallEntry& e) -> std::uint32_t { return e.Active; }},
    {"ByFolder", "フォルダで指定", 1, [](const TWallEntry& e) -> std::uint32_t { return e.ByFolder; }},
    {"Months", "月", 0x0FFF, [](const TWallEntry& e) -> std::uint32_t { return e.Months; }},
    {"Days", "日", 0x7FFFFFFF, [](const TWallEntry& e) -> std::uint32_t { return e.Days; }},
    {"Weekdays", "曜日", 0x7F, [](const TWallEntry& e) -> std::uint32_t { return e.Weekdays; }},
    {"Hours", "時", 0xFFFFFF, [](const TWallEntry& e) -> std::uint32_t { return e.Hours; }},
    {"Minutes", "分", 0x0FFF, [](const TWallEntry& e) -> std::uint32_t { return e.Minutes; }},
    {"Layout", "表示方法", 11, [](const TWallEntry& e) -> std::uint32_t { return e.Layout; }},
    {"ReloadCurrent", "既存の壁紙を再ロード", 1, [](const TWallEntry& e) -> std::uint32_t { return e.ReloadCurrent; }},
    {"OverlayA.Transparent", "追加画像 A の透過", 1,
     [](const TWallEntry& e) -> std::uint32_t { return e.OverlayA.Transparent; }},
    {"OverlayB.Transparent", "追加画像 B の透過", 1,
     [](const TWallEntry& e) -> std::uint32_t { return e.OverlayB.Transparent; }},
    {"CaptionPos", "文字の位置", 8, [](const TWallEntry& e) -> std::uint32_t { return e.CaptionPos; }},
    {"FontStyle", "文字のスタイル", 15, [](const TWallEntry& e) -> std::uint32_t { return e.FontStyle; }},
    {"Outline", "枠を付ける", 1, [](const TWallEntry& e) -> std::uint32_t { return e.Outline; }},
    {"CalendarOn", "カレンダー", 1, [](const TWallEntry& e) -> std::uint32_t { return e.CalendarOn; }},
    {"CalendarPos", "カレンダーの位置", 8, [](const TWallEntry& e) -> std::uint32_t { return e.CalendarPos; }},
    {"CalendarSize", "カレンダーの大きさ", 2, [](const TWallEntry& e) -> std::uint32_t { return e.CalendarSize; }},
    {"CalendarColors", "カレンダーの色", 3, [](const TWallEntry& e) -> std::uint32_t { return e.CalendarColors; }},
    {"EraseOnExit", "終了時に壁紙を消去", 1, [](const TWallEntry& e) -> std::uint32_t { return e.EraseOnExit; }},
    {"ImagePath.Length", "画像ファイル名の長さ", 255, [](const TWallEntry& e) -> std::uint32_t { return e.ImagePath.Len; }},
    {"CaptionText.Length", "文字の長さ", 80, [](const TWallEntry& e) -> std::uint32_t { return e.CaptionText.Len; }},
    {"FontName.Length", "フォント名の長さ", 30, [](const TWallEntry& e) -> std::uint32_t { return e.FontName.Len; }},
};

// What is wrong with a schedule file of `size` bytes that read as `image`:
// Japanese lines and one English line; none when nothing is.
struct TDamage {
    std::vector<std::string> Lines;
    std::string Detail;
    int Count = 0;
};

template <class TImageT>
TDamage DamageOf(std::uint64_t size, const TImageT& image)
{
    TDamage damage;
    constexpr int MaxLines = 5;
    auto add = [&](const std::string& line, const std::string& detail) {
        if (damage.Count < MaxLines)
            damage.Lines.push_back(line);
        if (damage.Count == 0)
            damage.Detail = detail;
        ++damage.Count;
    };
    if (size != ScheduleFileSize)
        add("大きさが " + Grouped(size) + " バイトです（" + Grouped(ScheduleFileSize) + " バイトのはずです）。",
            "its size is " + std::to_string(size) + " bytes, not " + std::to_string(ScheduleFileSize));
    if (size >= 1 && image.RunMode > 1)
        add("起動後の動作の値が " + std::to_string(image.RunMode) + " です（0〜1 のはずです）。",
            "RunMode is " + std::to_string(image.RunMode));
    if (size >= 2 && image.CpuCheck > 1)
        add("負荷の監視の値が " + std::to_string(image.CpuCheck) + " です（0〜1 のはずです）。",
            "CpuCheck is " + std::to_string(image.CpuCheck));
    for (std::size_t i = 0; i < image.Entries.size(); ++i) {
        // Only the entries the file holds whole; the rest were not read.
        if (2 + (i + 1) * sizeof(TWallEntry) > size)
            break;
        for (const TRangeCheck& check : RangeChecks) {
            const std::uint32_t value = check.Get(image.Entries[i]);
            if (value > check.Max)
                add("予定 " + std::to_string(i + 1) + " の「" + check.Label + "」の値 " + std::to_string(value) +
                        " が範囲外です（0〜" + std::to_string(check.Max) + " のはずです）。",
                    "entry " + std::to_string(i) + ": " + check.Name + " is " + std::to_string(value) +
                        ", out of 0.." + std::to_string(check.Max));
        }
    }
    if (damage.Count > MaxLines)
        damage.Lines.push_back("ほかに " + std::to_string(damage.Count - MaxLines) + " か所あります。");
    return damage;
}

}  // namespace

void TSchedule::TakeOverProgramFolderFile()
{
    // Only the user's own folder takes over; a schedule of theirs wins.
    if (!MakesFolder_ || ProgramFolder_ == Folder_ || platform::StampOfFile(DataFile_).IsFile)
        return;
    const std::string theirs = ProgramFolder_ + ScheduleFileName;
    if (!platform::StampOfFile(theirs).IsFile)
        return;
    std::vector<unsigned char> bytes;
    try {
        bytes = platform::ReadFilePrefix(theirs, ScheduleFileSize + 1);
    } catch (const std::system_error&) {
        // One the user may not read is not theirs to start from.
        return;
    }
    try {
        platform::WriteFileAtomically(DataFile_, bytes.data(), bytes.size());
    } catch (const std::system_error& e) {
        // Passed over, but never silently.
        LoadNotices_.push_back({"プログラムのフォルダーにある予定ファイル「" + theirs + "」を、あなたのフォルダーの「" +
                                    DataFile_ + "」に写せませんでした（" + JapaneseErrorText(e) +
                                    "）。予定は空の状態から始まります。",
                                theirs + " could not be copied to " + DataFile_ + ": " + e.what()});
        return;
    }
    LoadNotices_.push_back(
        {"プログラムのフォルダーにある予定ファイル「" + theirs + "」は書き換えられないため、その写しを「" + DataFile_ +
             "」に作りました。これからはこちらを使います。",
         theirs + " cannot be written: it was copied to " + DataFile_ + ", which is used from now on"});
}

void TSchedule::KeepDamagedFile()
{
    // Only the damaged file itself: one another program put there since is
    // not ours to keep.
    if (!DamagedUnkept_ || platform::StampOfFile(DataFile_) != DamagedStamp_)
        return;
    const std::string config = platform::UserConfigFolder();
    platform::KeepCopyOfFile(DataFile_, "damaged", config.empty() ? config : config + "/tokinoe/");
    DamagedUnkept_ = false;
}

bool TSchedule::LoadSchedule()
{
    LoadNotices_.clear();
    // The user's own folder is made to take over the program folder's
    // schedule before it is read; otherwise a load makes nothing.
    if (MakesFolder_ && ProgramFolder_ != Folder_ && !platform::StampOfFile(DataFile_).IsFile &&
        platform::StampOfFile(ProgramFolder_ + ScheduleFileName).IsFile) {
        try {
            EnsureFolder();
        } catch (const std::system_error&) {
        }
    }
    // A writer of ours never has its file half written under our eyes. No
    // folder yet, no file and no writer either.
    std::optional<platform::TWriterLock> lock;
    if (std::error_code missing; std::filesystem::is_directory(PathFromUtf8(Folder_.empty() ? "." : Folder_), missing))
        lock.emplace(DataFile_);
    if (lock)
        TakeOverProgramFolderFile();
    // The wallpaper's save, too, may have been cut short.
    platform::RecoverFile(Folder_ + WallpaperFileName);
    TImage image = Image();
    platform::TRecovery recovery;
    const bool exists = ReadFile(image, Stamp_, &recovery);
    if (recovery.Outcome == platform::TRecovery::TOutcome::SetAside)
        LoadNotices_.push_back(
            {"「" + DataFile_ + "」の前回の保存は途中で終わっていましたが、その後ファイルが変わっていたため、"
                                "続きを書き込みませんでした。書き込むはずだった内容は「" +
                 recovery.SetAsidePath + "」に残してあります。",
             DataFile_ + ": a redo copy was not applied (" + recovery.Reason + "); its contents are kept in " +
                 recovery.SetAsidePath});
    DamagedUnkept_ = false;
    if (exists) {
        const TDamage damage = DamageOf(Stamp_.Size, image);
        if (damage.Count > 0) {
            const std::string base = Utf8FromPath(PathFromUtf8(DataFile_).filename());
            std::string text = "予定ファイル「" + DataFile_ + "」は壊れています。\n";
            for (const std::string& line : damage.Lines)
                text += "・" + line + "\n";
            text += "読めたところまでを使います。元のファイルは、最初に保存するときに「" + base +
                    ".damaged-日時」の名前で同じフォルダー（書き込めなければあなたの設定フォルダー）に残します。";
            LoadNotices_.push_back(
                {text, DataFile_ + ": damaged: " + damage.Detail +
                           (damage.Count > 1 ? " (and " + std::to_string(damage.Count - 1) + " more)" : "") +
                           "; it is kept as " + base + ".damaged-<time> before it is first saved over"});
            DamagedUnkept_ = true;
            DamagedStamp_ = Stamp_;
        }
    }
    SetImage(image);
    ForgetLastEntry();
    WallpaperFile = Folder_ + WallpaperFileName;
    Base_ = image;
    return exists;
}

bool TSchedule::ReadFile(TImage& image, platform::TFileStamp& stamp, platform::TRecovery* recovery) const
{
    // A save that was cut short is finished first, so that what is read is
    // one whole version of the file.
    const platform::TRecovery recovered = platform::RecoverFile(DataFile_, ScheduleFileSize);
    if (recovery)
        *recovery = recovered;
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
    KeepDamagedFile();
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

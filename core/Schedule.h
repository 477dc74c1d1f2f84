// The schedule state a program holds once: the two run options, the 100
// entries, and what the matcher remembers of the last change.
#pragma once

#include "core/WallEntry.h"
#include "core/Moment.h"

#include "platform/FileIo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tokinoe {

inline constexpr int EntryCount = 100;
inline constexpr std::size_t ScheduleFileSize = 2 + EntryCount * sizeof(TWallEntry);  // 153,602
inline constexpr const char* ScheduleFileName = "WallPaper.dat";
inline constexpr const char* WallpaperFileName = "OriginalPaper.bmp";

// What the matcher needs of the real clock: today's year (for the last day of
// the month) and day of the year (for the calendar redraw).
struct TToday {
    int Year;
    int DayOfYear;
};
using TClock = std::function<TToday()>;

// The system's local time.
TToday LocalToday();

// A field that this state and the file both changed since this state read
// the file, each to its own value: of entry `Entry` (0..99; -1 for the run
// options), by its name in the record's field table ("OverlayA.Path").
struct TFieldConflict {
    int Entry;
    std::string Field;
    bool operator==(const TFieldConflict&) const = default;
};
enum class TConflictChoice { Ours, Theirs, Cancel };

// Something a load found that the user must be told of: Text in Japanese for
// a box, Detail in English on one line for the error output.
struct TLoadNotice {
    std::string Text;
    std::string Detail;
};
using TConflictQuestion = std::function<TConflictChoice(const std::vector<TFieldConflict>&)>;

class TSchedule {
public:
    // The zeroed state, bound to no files: nothing on disk is looked at.
    // One of the factories below gives a state its files.
    TSchedule();
    // The state of the running program: its own files (the editor, the
    // documents) in the folder of its executable, the data file and the
    // wallpaper in the data folder that platform::ChooseDataFolder picks
    // for that folder (the user's own folder is made when it is missing).
    static TSchedule ForThisProgram();
    // The state for files in `folder` (which ends with a path separator).
    static TSchedule InFolder(const std::string& folder, TClock clock = LocalToday);
    // The program's files in `programFolder`, the data file and the
    // wallpaper in `dataFolder`, the user's own folder, which is made when
    // it is missing. Both end with a path separator.
    static TSchedule WithUserFolder(const std::string& programFolder, const std::string& dataFolder,
                                    TClock clock = LocalToday);
    // The state for a data file with another name; the wallpaper file still
    // lives beside it.
    static TSchedule ForDataFile(const std::string& dataFile, TClock clock = LocalToday);

    std::uint8_t RunMode = 0;
    std::uint8_t CpuCheck = 0;
    std::array<TWallEntry, EntryCount> Entries{};
    TWallEntry LastEntry{};
    std::uint16_t LastDayKey = 0;
    std::string WallpaperFile;

    // True when the data file existed. Throws std::system_error when it exists
    // but cannot be read. A save of the data file or the wallpaper that was
    // cut short is finished first, and killed writers' temporary files beside
    // them go (platform::RecoverFile). What the user must be told of is in
    // LoadNotices: a file that is not the size of a schedule or holds values
    // out of their ranges (read all the same; its bytes are kept under
    // "WallPaper.dat.damaged-<time>" before the first save replaces it), a
    // save's redo copy that no longer fits the file (set aside), and, for
    // the user's own folder, a schedule taken over from the program folder
    // (copied there when the user has none yet).
    bool LoadSchedule();
    const std::vector<TLoadNotice>& LoadNotices() const { return LoadNotices_; }
    // Recomputes every Active flag and replaces the data file as a whole:
    // a failed save leaves the previous file as it was, except for a
    // platform::TNotDurableError, thrown once the new file is in place.
    // A missing user folder is made first.
    void SaveSchedule();
    // Makes the user's data folder when it is missing, before anything is
    // written there. Throws std::system_error naming the folder that could
    // not be made. Does nothing for a program folder: that one is not ours
    // to make.
    void EnsureFolder() const;
    // True when another program has written the data file since this state
    // last read or wrote it (a replace by rename, an overwrite in place, a
    // file where there was none). A file that has gone, or anything else in
    // its place, does not count: saving over it takes nobody's edits.
    bool ChangedOnDisk() const;
    // SaveSchedule, except over a file that ChangedOnDisk: then nothing is
    // written and false comes back, so that another program's edits are
    // never replaced by this older state.
    bool SaveScheduleIfUnchanged();
    // True when the entries differ from the file as this state last read or
    // wrote it (a folder entry moved on, say).
    bool HasUnsavedChanges() const;
    // LoadSchedule for a file another program wrote, keeping this state's
    // own changes since it last read or wrote the file in the entries that
    // the other program left as they were; the other program's entries win
    // where both changed one. True when something of ours was kept, which
    // the file does not hold yet.
    bool LoadScheduleKeepingOwnChanges();
    // SaveSchedule that never writes over another program's file unasked:
    // when the file changed since this state read or wrote it, this state's
    // own changes since then are merged onto it field by field (a field
    // changed only here takes our value, every other field keeps the
    // file's) and the result is written, and becomes this state. Where both
    // changed a field, `ask` decides (called with no lock held): ours, the
    // file's, or Cancel, which writes nothing and returns false.
    bool SaveMerging(const TConflictQuestion& ask);
    void UpdateActiveFlags();

    // Index 0..99 of the entry to draw for this moment, or -1 when none applies
    // or the one already shown needs no redraw. Throws std::out_of_range for an
    // argument outside its range.
    std::int32_t FindEntry(std::uint16_t month, std::uint16_t day, std::uint16_t weekday,
                           std::uint16_t hour, std::uint16_t minute);
    // The same for a moment of the calendar, its weekday taken from its date.
    std::int32_t FindEntryAt(const TMoment& moment);
    std::uint16_t DayKey() const;
    // The next FindEntry draws whatever entry applies then, as at the start:
    // after a reload, or when the entry just found could not be drawn. A
    // folder entry's rotation stays where it is.
    void ForgetLastEntry();

    const std::string& DataFile() const { return DataFile_; }
    // The folder of the data file and the wallpaper.
    const std::string& Folder() const { return Folder_; }
    // The folder of the programs and their documents.
    const std::string& ProgramFolder() const { return ProgramFolder_; }
    void SetClock(TClock clock) { Clock_ = std::move(clock); }

private:
    TSchedule(std::string folder, std::string dataFile, TClock clock);
    // Writes the state as it is; the caller holds the writers' lock.
    void WriteFile();
    void FolderStep(int best, int level, std::uint16_t month, std::uint16_t day,
                    std::uint16_t weekday, std::uint16_t hour, std::uint16_t minute,
                    std::int32_t& result);

    std::string Folder_;
    std::string ProgramFolder_;
    std::string DataFile_;
    bool MakesFolder_ = false;
    TClock Clock_;
    // What the data file holds, or this state would write.
    struct TImage {
        std::uint8_t RunMode = 0;
        std::uint8_t CpuCheck = 0;
        std::array<TWallEntry, EntryCount> Entries{};
    };
    // Reads the file into `image` (a short file replaces only its start),
    // with the stamp taken before; true when the file existed.
    bool ReadFile(TImage& image, platform::TFileStamp& stamp,
                  platform::TRecovery* recovery = nullptr) const;
    TImage Image() const;
    void SetImage(const TImage& image);
    // Makes `theirs` the merge of `mine`'s changes since `base` onto it; the
    // fields both changed take ours when `ours`, and are returned.
    static std::vector<TFieldConflict> Merge(const TImage& base, const TImage& mine, TImage& theirs, bool ours);

    // A schedule of the program folder taken over into the user's.
    void TakeOverProgramFolderFile();
    // Keeps the damaged file's bytes before they are first replaced.
    void KeepDamagedFile();

    std::vector<TLoadNotice> LoadNotices_;
    // The file as last read was damaged and is not kept yet.
    bool DamagedUnkept_ = false;
    platform::TFileStamp DamagedStamp_;
    // The data file as this state last read or wrote it, and what it held.
    platform::TFileStamp Stamp_;
    TImage Base_;
};

// Active is 1 exactly when any schedule mask has a bit set.
std::uint8_t ComputeActive(const TWallEntry& entry);

// The picture that follows `path` in its folder: every ".bmp", then every
// ".jpg", then every ".jpeg" (extensions in any letter case), each group in
// case-insensitive name order, wrapping to the first. Returns `path`
// unchanged when its file is not in that list. Paths are UTF-8.
std::string NextFolderImage(const std::string& path);

}  // namespace tokinoe

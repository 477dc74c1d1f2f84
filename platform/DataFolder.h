// Where the schedule and the composed wallpaper live: beside the programs
// when the user may write there, else in the user's own folder.
#pragma once

#include <functional>
#include <string>

namespace tokinoe::platform {

// What the choice asks of the system. Tests hand in their own answers.
struct TDataFolderProbe {
    // True when `folder` (ending with a separator) exists and new files can
    // be made in it.
    std::function<bool(const std::string& folder)> FolderWritable;
    // True when `file` exists and may be read and written.
    std::function<bool(const std::string& file)> FileWritable;
    // The user's own folder for Tokinoe's files, ending with a separator;
    // empty when the environment names no home for it.
    std::function<std::string()> UserFolder;
};

// The answers of the running system, for the user running us.
TDataFolderProbe SystemDataFolderProbe();

struct TDataFolder {
    std::string Folder;  // ends with a separator
    bool PerUser = false;  // the user's own folder, made when missing
};

// The data folder for programs in `programFolder` whose data file is named
// `dataFileName`. The program folder stays the home of the data when it is
// writable or already holds a writable data file, so a portable folder and
// an install the user owns keep working as they always did; otherwise
// (a folder owned by the system, or one that is gone) the user's own
// folder. Without any user folder the program folder is kept, and its
// errors are reported as they come.
TDataFolder ChooseDataFolder(const std::string& programFolder, const std::string& dataFileName,
                             const TDataFolderProbe& probe = SystemDataFolderProbe());

// The user's folder for configuration: $XDG_CONFIG_HOME, or ~/.config
// where that is unset or not absolute (%APPDATA% on Windows). No trailing
// separator; empty when neither names a folder.
std::string UserConfigFolder();

// How this system's users know the user's own folder of Tokinoe's files,
// for help texts: the rule UserFolder follows, in the system's notation.
const char* UserFolderWording();

// Makes `folder` and every missing parent, with the user's rights; new
// folders are private to the user. Throws std::system_error naming the
// first folder that could not be made.
void MakeFolders(const std::string& folder);

}  // namespace tokinoe::platform

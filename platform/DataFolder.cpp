/*
 * Settles where the data lives by putting questions to the probe, falling back to the program's
 * folder when no user folder is named.
 */
#include "DataFolder.h"

#include <utility>

namespace tokinoe::platform {

TDataFolder ChooseDataFolder(const std::string& programFolder, const std::string& dataFileName,
                             const TDataFolderProbe& probe)
{
    // The file is asked about only when the folder refuses new files; the plain join needs
    // programFolder to end with a separator.
    if (probe.FolderWritable(programFolder) || probe.FileWritable(programFolder + dataFileName))
        return {programFolder, false};
    std::string user = probe.UserFolder();
    if (user.empty())
        return {programFolder, false};
    return {std::move(user), true};
}

}  // namespace tokinoe::platform

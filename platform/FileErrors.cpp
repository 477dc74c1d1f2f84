/*
 * Builds the exceptions that report refused, torn or not durable files. Each gives its
 * std::system_error base an error number and the path, so callers can test code(), and composes a
 * full sentence in What_, which what() returns in place of the base's text.
 */
#include "platform/FileIo.h"

#include <cerrno>

namespace tokinoe::platform {

namespace {

const char* NodeKindText(TNodeKind kind)
{
    switch (kind) {
    case TNodeKind::Device: return "a device";
    case TNodeKind::Fifo: return "a FIFO";
    case TNodeKind::Socket: return "a socket";
    case TNodeKind::Folder: return "a folder";
    case TNodeKind::Other: break;
    }
    return "not a regular file";
}

}  // namespace

TNotRegularFileError::TNotRegularFileError(const std::string& path, TNodeKind kind)
    : std::system_error(EINVAL, std::generic_category(), path), Path_(path), Kind_(kind),
      What_(path + ": is " + NodeKindText(kind) + ", not a regular file; it is left as it is")
{
}

// The error number comes from the caller, and its system text goes into the message; the other
// three classes fix theirs (EINVAL, EACCES, EIO).
TNotDurableError::TNotDurableError(int error, const std::string& path)
    : std::system_error(error, std::generic_category(), path), Path_(path),
      What_(path + ": saved, but the folder could not be flushed to the disk (" +
            std::generic_category().message(error) + "); a power cut may bring the previous file back")
{
}

TNoRedoFolderError::TNoRedoFolderError(const std::string& path)
    : std::system_error(EACCES, std::generic_category(), path), Path_(path),
      What_(path + ": its folder takes no new file, so it must be written in place, and the environment "
                   "names no folder of the user's to keep a redo copy in while it is; it is left as it is")
{
}

// The message reads Copy_, since the parameter `copy` has been moved from by then. This relies on
// Copy_ being declared before What_: members are initialised in declaration order.
TTornFileError::TTornFileError(const std::string& path, std::string copy)
    : std::system_error(EIO, std::generic_category(), path), Path_(path), Copy_(std::move(copy)),
      What_(path + ": its last save was cut short and only a user who may write the file can finish it "
                   "(from " + Copy_ + "); it is not read")
{
}

}  // namespace tokinoe::platform

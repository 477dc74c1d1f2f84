// Writers of one file taking turns.
#pragma once

#include <memory>
#include <string>

namespace tokinoe::platform {

// Held by every program that replaces the file `path` from the moment it
// looks at what is there until its new contents are in place (and by
// readers, so that they never see a write in progress), so that no other
// writer's look-and-replace comes in between. Advisory: a program that does
// not take it is not held back. It belongs to the file the path finally
// leads to, so that two names of one file (through links) exclude each
// other. Waits while another holds it; after `timeoutMs` throws
// std::system_error(EBUSY) naming the file, and likewise with the system's
// error when the lock cannot be made at all; where the file system keeps no
// locks, it holds nothing and says so once on the error output. Released
// when the object goes, and by the system when its holder dies.
class TWriterLock {
public:
    explicit TWriterLock(const std::string& path, int timeoutMs = 10000);
    ~TWriterLock();
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

}  // namespace tokinoe::platform

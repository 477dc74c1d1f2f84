// The marker that at most one changer runs for a user.
#pragma once

#include <cstdint>
#include <string>

namespace tokinoe::platform {

class TSingleInstance {
public:
    TSingleInstance() = default;
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the marker `name` for the life of this object (and so of the
    // process). False when another process holds it. The system drops the
    // marker when its holder ends, however it ends, and programs started by
    // the holder do not inherit it. Throws std::system_error when the marker
    // cannot be made at all.
    bool Acquire(const std::string& name = "EX_Mutex");

    bool Held() const { return Handle_ != Invalid; }

private:
    static constexpr std::intptr_t Invalid = -1;
    std::intptr_t Handle_ = Invalid;  // file descriptor or mutex handle
};

}  // namespace tokinoe::platform

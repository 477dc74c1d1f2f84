// Success, or an error message the caller can show to the user.
#pragma once

#include <string>
#include <utility>

namespace tokinoe::platform {

struct TResult {
    bool Ok = false;
    std::string Message;  // empty on success

    explicit operator bool() const { return Ok; }

    static TResult Success() { return {true, {}}; }
    static TResult Failure(std::string message) { return {false, std::move(message)}; }
};

}  // namespace tokinoe::platform

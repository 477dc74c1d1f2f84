#pragma once

#include <stdexcept>

namespace tokinoe::cli {

// Bad usage or bad input: exit status 2 with the message on stderr.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tokinoe::cli

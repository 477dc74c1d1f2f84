// Ownership of what libxcb hands out: replies freed with free(), the
// connection closed with xcb_disconnect().
#pragma once

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace tokinoe::platform::xcb {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

}  // namespace tokinoe::platform::xcb

// The fault shim (FaultShim.cpp) in the test program itself: a program that
// includes this starts itself again with the shim preloaded when it was
// started without it, so that its tests can turn faults on.
#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace tokinoe::test {

inline bool FaultShimLoaded()
{
    return ::dlsym(RTLD_DEFAULT, "tokinoe_fault_shim") != nullptr;
}

struct TPreloadFaultShim {
    TPreloadFaultShim()
    {
        const char* old = std::getenv("LD_PRELOAD");
        // Started again already (a shim that failed to load is not retried).
        if (FaultShimLoaded() || (old && std::string(old).find(TOKINOE_FAULT_SHIM) != std::string::npos))
            return;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all(std::istreambuf_iterator<char>(in), {});
        std::vector<std::string> args;
        for (std::size_t start = 0; start < all.size();) {
            const std::size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string preload = std::string(TOKINOE_FAULT_SHIM) + (old && *old ? std::string(":") + old : "");
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        ::execv("/proc/self/exe", argv.data());
        // Not started again: the fault tests see the shim missing and fail.
    }
};
inline const TPreloadFaultShim PreloadFaultShim;

}  // namespace tokinoe::test

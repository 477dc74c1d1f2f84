// wic_decode.exe FILE [N]: decodes FILE N times (default 5) through
// LoadWicPicture, the decoder Tokinoe.exe uses, and prints each time in
// milliseconds, one a line ("decode <ms>"), after a line with the sides.
// The thread joins a single-threaded apartment first, as the changer's does,
// so the decoder is set up as it is there.
#include "platform/windows/Text.h"
#include "win32/common/WicPicture.h"

#include <objbase.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <exception>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wic_decode FILE [N]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::wcstol(argv[2], nullptr, 10) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "wic_decode: N must be at least 1\n");
        return 2;
    }
    const std::string path = tokinoe::platform::Utf8FromWide(argv[1]);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int code = 0;
    try {
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const tokinoe::TPicture picture = tokinoe::LoadWicPicture(path);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (run == 0)
                std::printf("picture %dx%d\n", picture.Width(), picture.Height());
            std::printf("decode %.1f\n", ms);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wic_decode: %s\n", e.what());
        code = 1;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return code;
}

// A GUI application for tests that draw text, with the project's font set-up.
#pragma once

#include "qt/common/Fonts.h"

#include <QGuiApplication>

namespace tokinoe::test {

inline void EnsureGuiApplication()
{
    static QGuiApplication* app = [] {
        PrepareFontEnvironment(TOKINOE_BIN_DIR);
        static int argc = 1;
        static char name[] = "tokinoe-test";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace tokinoe::test

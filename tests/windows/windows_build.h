// The Windows build these tests run under wine: the windows preset's program, its drivers
// beside it, and the native program whose image adapter gives the pictures expected.
#pragma once

#include "tests/support/texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace windowstest {

inline const std::filesystem::path WindowsBuild = CUBE3D_WINDOWS_BUILD;
inline const std::filesystem::path WindowsProgram = WindowsBuild / "cube3d.exe";
inline const std::filesystem::path LinuxProgram = CUBE3D_PROGRAM;

// A Windows program's text output ends its lines as Windows does.
inline std::string WindowsLines(const std::string &Text) {
    std::string Out;
    for (const char C : Text) {
        Out += C == '\n' ? std::string("\r\n") : std::string(1, C);
    }
    return Out;
}

inline const std::string WindowsLegend = WindowsLines(testsupport::Legend);

// Skips the test when the windows preset has not been built (make test builds it first).
#define CUBE3D_NEEDS_WINDOWS_BUILD()                                                               \
    do {                                                                                           \
        if (!std::filesystem::exists(windowstest::WindowsProgram)) {                               \
            GTEST_SKIP() << windowstest::WindowsProgram                                            \
                         << " is not built: cmake --preset windows && cmake --build "              \
                            "--preset windows";                                                    \
        }                                                                                          \
    } while (false)

} // namespace windowstest

// Which names the Windows host takes for a device: plain text, so checked on every host, and
// through the real program under wine by tests/windows/host_test.cpp.
#include "platform/host/windows/device_names.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct DeviceNameCase {
    std::string Name;
    std::string Path;
    bool IsDevice;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print a parameter;
// without it a failure would show the struct as raw bytes.
void PrintTo(const DeviceNameCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

// For an ordinary path the last part decides, in any case, cut at its first dot and with trailing
// spaces dropped: "nul  .txt" is judged as "nul" and is a device, "C:\con\cube.gif" as "cube.gif"
// and is not. Behind the verbatim prefix this does not hold, so "\\?\C:\x\CON" is an ordinary
// file. The superscripts are UTF-8 bytes: C2 B3 is a superscript three and counts as a digit, E2
// 81 B4 is a superscript four and does not.
const std::vector<DeviceNameCase> Cases = {
    {"CON", "CON", true},
    {"con in lower case", "con", true},
    {"with an extension", "con.gif", true},
    {"with two extensions", "COM4.tar.gz", true},
    {"spaces before the extension", "nul  .txt", true},
    {"dots and spaces after it", "Aux. .", true},
    {"a colon after it", "PRN:", true},
    {"in a folder", "C:\\Users\\me\\lpt1.png", true},
    {"in a folder with slashes", "frames/COM9", true},
    {"after a drive alone", "C:AUX", true},
    {"COM0", "COM0", true},
    {"LPT with a superscript", "LPT\xC2\xB3", true},
    {"COM with a superscript one", "com\xC2\xB9.txt", true},
    {"CONIN$", "CONIN$", true},
    {"CONOUT$ in lower case", "conout$", true},
    {"CONIN$ in a folder", "C:\\x\\CONIN$", true},
    {"the NUL device's own path", "\\\\.\\NUL", true},
    {"a device path with slashes", "//./COM1", true},
    {"a pipe", "\\\\.\\pipe\\cube3d", true},
    {"a device through the verbatim prefix", "\\\\?\\GLOBALROOT\\Device\\Null", true},
    {"a device's own path in any case", "\\\\.\\conout$", true},
    {"an ordinary name", "cube.gif", false},
    {"empty", "", false},
    {"a longer name that starts like one", "CONSOLE.gif", false},
    {"a name that ends like one", "icon.gif", false},
    {"COM with two digits", "COM10", false},
    {"LPT with no digit", "LPT", false},
    {"NULL", "NULL.txt", false},
    {"COM with another superscript", "COM\xE2\x81\xB4", false},
    {"a device's name as a folder on the way", "C:\\con\\cube.gif", false},
    {"a dot before the name", ".nul", false},
    {"a drive through the device prefix", "\\\\.\\C:\\frames", false},
    {"a drive through the verbatim prefix", "\\\\?\\C:\\x\\CON", false},
    {"a share through the verbatim prefix", "\\\\?\\UNC\\server\\share\\cube.gif", false},
    {"a volume through the verbatim prefix", "\\\\?\\Volume{0b1c}\\cube.gif", false},
    {"a share", "\\\\server\\share\\cube.gif", false},
    {"a drive alone", "C:", false},
    {"a folder's path", "C:\\frames\\", false},
};

class DeviceNames : public testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceNames, AreTheNamesWindowsOpensAsDevices) {
    EXPECT_EQ(files::IsDeviceName(GetParam().Path), GetParam().IsDevice) << GetParam().Path;
}

// Each row of the table becomes a test of its own, so a row that fails does not keep the later
// ones from running.
INSTANTIATE_TEST_SUITE_P(WindowsPaths, DeviceNames, testing::ValuesIn(Cases),
                         testsupport::CaseName());

} // namespace

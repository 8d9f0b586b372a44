// The display adapters the kernel knows, and how InitGraph loads and opens one of them: the
// table detection goes through, and the checks a driver file passes before its table is used.
#pragma once

#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adapters {

// A display adapter the kernel knows: the CUBE3D_ADAPTER value that names it, what it shows,
// its driver file, the hosts it exists on and those whose detection tries it when no adapter
// is named, the device that must be advertised for detection to load its driver, and whether
// its pictures stand on a screen in real time (so that a recording gives each frame the time it
// was shown). A named adapter is always tried, and its driver refuses in its own open when the
// device does not answer.
struct Adapter {
    std::string_view Name;
    std::string_view Description;
    const char *File;
    unsigned Hosts;
    unsigned DetectedOn;
    devices::Device Device;
    bool RealTime;
};

// Detection tries these in order; the first that opens wins.
inline constexpr Adapter Adapters[] = {
    {"window", "a desktop window", "WINDOW.BGI", devices::Posix | devices::Windows,
     devices::Posix | devices::Windows, devices::Device::Display, true},
    {"terminal", "the terminal itself", "TERMINAL.BGI", devices::Posix | devices::Windows,
     devices::Posix | devices::Windows, devices::Device::Terminal, true},
    {"canvas", "the web page's canvas", "CANVAS.BGI", devices::Web, devices::Web,
     devices::Device::Page, true},
    {"image", "PNG frames, keys from standard input", "IMAGE.BGI",
     devices::Posix | devices::Windows, 0, devices::Device::Files, false},
};

inline bool OnThisHost(unsigned Hosts) {
    return (Hosts & devices::ThisHost) != 0;
}

// What CUBE3D_ADAPTER names; empty when unset.
std::string_view NamedAdapter();

// Whether InitGraph would try the adapter: the one named (Named, from CUBE3D_ADAPTER), else
// those that detection tries on this host.
bool WouldBeTried(const Adapter &A, std::string_view Named);

// The adapters of this host, for a message: "name (what it shows), ...".
std::string Choices();

// The DOS path of an adapter's driver file in the driver directory.
std::string DriverFile(const Adapter &A, const std::string &Directory);

// A driver file loaded and its driver open.
struct Loaded {
    host::Module Module;
    const Cube3dDriver *Driver = nullptr;
};

// Loads and opens one adapter's driver file from the DOS directory Directory. Returns
// VgaDriver and fills Driver, or InitGraph's error code with the reason in Why.
std::int16_t LoadAndOpen(const Adapter &A, const std::string &Directory, Loaded &Driver,
                         std::string &Why);

} // namespace adapters

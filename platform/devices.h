// What advertises each kind of device a display driver shows on: the one place that both the
// kernel's adapter table (detection skips a device that is not advertised) and the drivers' own
// open ask. The answer is the host's: each host folder has its host_devices.h, which the build
// puts beside this header in the driver kit.
#pragma once

namespace devices {

enum class Device {
    // A desktop the window driver opens a window on.
    Display,
    // Standard input and output are the terminal or console the program was started in.
    Terminal,
    // The web page the program runs in.
    Page,
    // Nothing needs advertising: the image adapter writes files.
    Files,
};

// The kinds of host, as flags, so that a table row can name several.
enum Host : unsigned {
    Posix = 1,
    Windows = 2,
    Web = 4,
};

// Why the host does not advertise the device, or nullptr when it does. Defined by the host.
const char *NotAdvertised(Device Wanted);

} // namespace devices

#include "platform/host_devices.h"

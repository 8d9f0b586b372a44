// The template host's devices: none is advertised. A port names its own kind of host here
// (a flag it adds to devices::Host) and says what advertises each device on its system.
#pragma once

namespace devices {

// No kind of host yet, so that no adapter of the kernel's table is on it.
constexpr Host ThisHost = static_cast<Host>(0);

inline const char *NotAdvertised(Device /*Wanted*/) {
    return "not available on this host";
}

} // namespace devices

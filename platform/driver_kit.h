// The C++ side of the driver kit: a driver written as a class, turned into the C table of
// driver.h and its exported entry by one line,
//
//     CUBE3D_EXPORT_DRIVER(Terminal, "terminal")
//
// The class is default-constructible and has
//
//     bool Open(std::string &why);          // true when open; else false and a one-line reason
//     bool Present(const Cube3dFrame &frame); // false when the device is gone, said on stderr
//     bool KeyPending();
//     int ReadKey();                         // a key byte, CUBE3D_KEY_END or CUBE3D_KEY_FAILED
//
// and its destructor gives the device back (close). A device that fails to open is destroyed
// at once, so its destructor must also undo a half-done open.
//
// The kit also holds the one rule by which every driver reads a whole-number setting.
#pragma once

#include "platform/driver.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace driverkit {

// A whole number written with the digits 0-9 only: no sign, no spaces, no other base; nothing
// when the text is anything else or the number lies outside [low, high].
constexpr std::optional<long> ParseWholeNumber(std::string_view text, long low, long high) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Copies a reason into the kernel's buffer, cut to fit; why_size is never zero.
inline void WriteReason(char *why, std::size_t why_size, const std::string &reason) {
    std::snprintf(why, why_size, "%s", reason.c_str());
}

template <class Device> class Export {
  public:
    static const Cube3dDriver *Table(const char *name) {
        static const Cube3dDriver table = {CUBE3D_DRIVER_ABI, name,    OpenDevice, PresentFrame,
                                           IsKeyPending,      NextKey, CloseDevice};
        return &table;
    }

  private:
    // The open device. Held where no static destructor reaches it: a process that ends inside
    // a driver call (a library calling exit) must not tear the device down under that call.
    union Slot {
        Slot() : device() {}
        ~Slot() {}
        std::unique_ptr<Device> device;
    };
    static std::unique_ptr<Device> &Current() {
        static Slot slot;
        return slot.device;
    }

    static int OpenDevice(char *why, size_t why_size) {
        std::string reason;
        if (Current()) {
            reason = "the device is already open";
        } else {
            auto device = std::make_unique<Device>();
            if (device->Open(reason)) {
                Current() = std::move(device);
                return 0;
            }
        }
        WriteReason(why, why_size, reason.empty() ? "does not open" : reason);
        return 1;
    }
    static int PresentFrame(const Cube3dFrame *frame) {
        if (!Current() || frame == nullptr) {
            return 1;
        }
        return Current()->Present(*frame) ? 0 : 1;
    }
    static int IsKeyPending(void) {
        return Current() && Current()->KeyPending() ? 1 : 0;
    }
    static int NextKey(void) {
        return Current() ? Current()->ReadKey() : CUBE3D_KEY_FAILED;
    }
    static void CloseDevice(void) {
        Current().reset();
    }
};

} // namespace driverkit

// Exports Device as the module's display driver under the adapter name given.
#define CUBE3D_EXPORT_DRIVER(Device, name)                                                         \
    extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(       \
        void) {                                                                                    \
        return driverkit::Export<Device>::Table(name);                                             \
    }

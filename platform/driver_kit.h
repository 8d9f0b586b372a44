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
constexpr std::optional<long> ParseWholeNumber(std::string_view Text, long Low, long High) {
    if (Text.empty() || Text.size() > 18) {
        return std::nullopt;
    }
    long Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9') {
            return std::nullopt;
        }
        Value = Value * 10 + (C - '0');
    }
    if (Value < Low || Value > High) {
        return std::nullopt;
    }
    return Value;
}

// Copies a reason into the kernel's buffer, cut to fit; why_size is never zero.
inline void WriteReason(char *Why, std::size_t WhySize, const std::string &Reason) {
    std::snprintf(Why, WhySize, "%s", Reason.c_str());
}

template <class Device> class Export {
  public:
    static const Cube3dDriver *Table(const char *Name) {
        static const Cube3dDriver Table = {CUBE3D_DRIVER_ABI, Name,    OpenDevice, PresentFrame,
                                           IsKeyPending,      NextKey, CloseDevice};
        return &Table;
    }

  private:
    // The open device. Held where no static destructor reaches it: a process that ends inside
    // a driver call (a library calling exit) must not tear the device down under that call.
    union Slot {
        Slot() : Held() {}
        ~Slot() {}
        std::unique_ptr<Device> Held;
    };
    static std::unique_ptr<Device> &Current() {
        static Slot Storage;
        return Storage.Held;
    }

    static int OpenDevice(char *Why, size_t WhySize) {
        std::string Reason;
        if (Current()) {
            Reason = "the device is already open";
        } else {
            auto Opened = std::make_unique<Device>();
            if (Opened->Open(Reason)) {
                Current() = std::move(Opened);
                return 0;
            }
        }
        WriteReason(Why, WhySize, Reason.empty() ? "does not open" : Reason);
        return 1;
    }
    static int PresentFrame(const Cube3dFrame *Frame) {
        if (!Current() || Frame == nullptr) {
            return 1;
        }
        return Current()->Present(*Frame) ? 0 : 1;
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

// What makes a function a module's export: on Windows a DLL exports only what is marked so,
// elsewhere a module built with hidden visibility does the same.
#if defined(_WIN32)
#define CUBE3D_EXPORT __declspec(dllexport)
#else
#define CUBE3D_EXPORT __attribute__((visibility("default")))
#endif

// The name of the entry function. A module has one entry under CUBE3D_DRIVER_ENTRY's name; a
// driver linked into a program beside others is built with an entry name of its own.
#ifndef CUBE3D_DRIVER_ENTRY_FUNCTION
#define CUBE3D_DRIVER_ENTRY_FUNCTION Cube3dDriverTable
#endif

// Exports Device as the module's display driver under the adapter name given.
#define CUBE3D_EXPORT_DRIVER(Device, name)                                                         \
    extern "C" CUBE3D_EXPORT const Cube3dDriver *CUBE3D_DRIVER_ENTRY_FUNCTION(void) {              \
        return driverkit::Export<Device>::Table(name);                                             \
    }

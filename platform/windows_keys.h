// The PC key bytes of a key pressed on Windows, for the drivers that read Windows' keyboard (a
// window's WM_KEYDOWN and WM_CHAR, the console's key events). Windows reports a key-down with
// its virtual-key code, its scan code (the PC's own, with a flag for the keys the PC had twice:
// the cursor block beside the keypad), and the modifiers held; the characters a key types come
// apart from it, in UTF-16. A key-down that yields bytes of its own (a cursor key, Alt+N,
// Ctrl+C) takes them from the key's position and means its character is not typed; any other
// key types its character, in code page 866. The codes are those of platform/keys.h, the ones
// the other keyboard drivers give for the same keys.
//
// Portable C++ with the Windows numbers written out, so that it is tested and fuzzed on every
// host.
#pragma once

#include "platform/cp866.h"
#include "platform/keys.h"

#include <cstddef>
#include <cstdint>

namespace windowskeys {

// The modifiers held, each side apart: Windows' AltGr is the right Alt with a left Ctrl that
// the system adds for it.
enum Held : unsigned {
    None = 0,
    Shift = 1,
    LeftCtrl = 2,
    RightCtrl = 4,
    LeftAlt = 8,
    RightAlt = 16,
};

struct KeyDown {
    unsigned VirtualKey = 0;
    // The PC's scan code of the key's position, and whether it is the second key of that code
    // (the cursor block, the keypad's Enter and /).
    unsigned ScanCode = 0;
    bool Extended = false;
    unsigned Modifiers = None;
};

// What a key-down gives: Count bytes (one character, or 0 and a scan code), and whether the
// key's own character is then not typed.
struct KeyBytes {
    std::uint8_t Bytes[2] = {};
    std::size_t Count = 0;
    bool Taken = false;
};

// Windows' virtual-key codes, as winuser.h numbers them.
namespace vk {
constexpr unsigned Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Escape = 0x1B;
constexpr unsigned Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26;
constexpr unsigned Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E;
constexpr unsigned Numpad0 = 0x60, Numpad9 = 0x69, F1 = 0x70, F4 = 0x73, F10 = 0x79;
constexpr unsigned F11 = 0x7A, F12 = 0x7B;
} // namespace vk

namespace detail {

constexpr KeyBytes Taken() {
    KeyBytes Out;
    Out.Taken = true;
    return Out;
}

constexpr KeyBytes Byte(std::uint8_t Value) {
    KeyBytes Out = Taken();
    Out.Bytes[0] = Value;
    Out.Count = 1;
    return Out;
}

// A key with no code on the PC is still taken, so that its character is not typed.
constexpr KeyBytes Extended(std::uint8_t Scan) {
    KeyBytes Out = Taken();
    if (Scan != 0) {
        Out.Bytes[0] = keys::Extended;
        Out.Bytes[1] = Scan;
        Out.Count = 2;
    }
    return Out;
}

// The letter, digit or symbol printed at a scan code's position on a US keyboard, or 0.
constexpr char UsKeyAt(unsigned Scan) {
    constexpr const char Row1[] = "1234567890-=";
    constexpr const char Row2[] = "qwertyuiop[]";
    constexpr const char Row3[] = "asdfghjkl;'`";
    constexpr const char Row4[] = "\\zxcvbnm,./";
    if (Scan >= 0x02 && Scan <= 0x0D) {
        return Row1[Scan - 0x02];
    }
    if (Scan >= 0x10 && Scan <= 0x1B) {
        return Row2[Scan - 0x10];
    }
    if (Scan >= 0x1E && Scan <= 0x29) {
        return Row3[Scan - 0x1E];
    }
    if (Scan >= 0x2B && Scan <= 0x35) {
        return Row4[Scan - 0x2B];
    }
    return 0;
}

// The cursor block, and the keypad's keys that bear its meanings when Num Lock is off.
struct CursorKey {
    unsigned VirtualKey;
    keys::Cursor Key;
    char KeypadDigit;
};

constexpr CursorKey CursorKeys[] = {
    {vk::Home, keys::Cursor::Home, '7'},   {vk::Up, keys::Cursor::Up, '8'},
    {vk::Prior, keys::Cursor::PgUp, '9'},  {vk::Left, keys::Cursor::Left, '4'},
    {vk::Right, keys::Cursor::Right, '6'}, {vk::End, keys::Cursor::End, '1'},
    {vk::Down, keys::Cursor::Down, '2'},   {vk::Next, keys::Cursor::PgDn, '3'},
    {vk::Insert, keys::Cursor::Ins, '0'},  {vk::Delete, keys::Cursor::Del, 0},
};

// The keypad digit of a key-down, whatever Num Lock says, or 0.
constexpr char KeypadDigit(const KeyDown &Key) {
    if (Key.VirtualKey >= vk::Numpad0 && Key.VirtualKey <= vk::Numpad9) {
        return static_cast<char>('0' + (Key.VirtualKey - vk::Numpad0));
    }
    if (Key.Extended) {
        return 0;
    }
    if (Key.VirtualKey == vk::Clear) {
        return '5';
    }
    for (const CursorKey &Cursor : CursorKeys) {
        if (Cursor.VirtualKey == Key.VirtualKey) {
            return Cursor.KeypadDigit;
        }
    }
    return 0;
}

} // namespace detail

// What the keypad's keys are while Num Lock is off, when they bear the cursor keys' virtual-key
// codes: a window tells them from the cursor block by the extended flag and takes them for the
// digits printed on them, as the program has no use for their cursor meanings; a console whose
// keys come from a terminal (wine's) never sets the flag, so there they are the cursor keys a
// terminal sends for them.
enum class Keypad { Digits, CursorKeys };

// The bytes of a key-down. A key that types a character and is not held with Alt or Ctrl
// gives none and is not taken: its character comes as text.
constexpr KeyBytes OfKeyDown(const KeyDown &Key, Keypad WithoutNumLock = Keypad::Digits) {
    unsigned Held = Key.Modifiers;
    // AltGr types the layout's third characters; it is no Alt and no Ctrl.
    if ((Held & RightAlt) != 0 && (Held & LeftCtrl) != 0 && (Held & (LeftAlt | RightCtrl)) == 0) {
        Held &= ~(RightAlt | LeftCtrl);
    }
    const bool WithAlt = (Held & (LeftAlt | RightAlt)) != 0;
    const bool WithCtrl = (Held & (LeftCtrl | RightCtrl)) != 0;
    const bool WithShift = (Held & Shift) != 0;
    const keys::Modifier With = keys::Strongest(WithShift, WithCtrl, WithAlt);
    const unsigned Virtual = Key.VirtualKey;

    if (Virtual >= vk::F1 && Virtual <= vk::F12) {
        return detail::Extended(keys::Function(static_cast<int>(Virtual - vk::F1) + 1, With));
    }
    const bool CursorBlock = Key.Extended || WithoutNumLock == Keypad::CursorKeys;
    if (CursorBlock || Key.VirtualKey == vk::Delete) {
        for (const detail::CursorKey &Cursor : detail::CursorKeys) {
            if (Cursor.VirtualKey == Virtual) {
                // The keypad's Del without Num Lock is no digit, and types nothing either.
                return CursorBlock ? detail::Extended(keys::Code(Cursor.Key, With))
                                   : detail::Taken();
            }
        }
    }
    // The keypad's 5 without Num Lock.
    if (Virtual == vk::Clear && WithoutNumLock == Keypad::CursorKeys) {
        return detail::Taken();
    }
    switch (Virtual) {
    case vk::Escape:
        return WithAlt ? detail::Extended(keys::AltEsc) : detail::Byte(keys::Esc);
    case vk::Return:
        return WithAlt ? detail::Extended(keys::AltEnter) : detail::Byte(keys::Enter);
    case vk::Back:
        return WithAlt ? detail::Extended(keys::AltBackspace) : detail::Byte(keys::Backspace);
    case vk::Tab:
        return WithAlt     ? detail::Extended(keys::AltTab)
               : WithShift ? detail::Extended(keys::ShiftTab)
                           : detail::Byte(keys::Tab);
    default:
        break;
    }
    // Keypad digits are digits whatever Num Lock says, as the program has no use for the
    // keypad's cursor meanings.
    if (const char Digit = detail::KeypadDigit(Key); Digit != 0) {
        return WithAlt || WithCtrl ? detail::Taken()
                                   : detail::Byte(static_cast<std::uint8_t>(Digit));
    }
    const char UsKey = Key.Extended ? 0 : detail::UsKeyAt(Key.ScanCode);
    if (WithAlt) {
        if (UsKey == 0) {
            return detail::Taken();
        }
        const std::uint8_t Code = keys::Alt(UsKey);
        return detail::Extended(Code != 0 ? Code : keys::AltSymbol(UsKey));
    }
    if (WithCtrl) {
        // Ctrl with a letter of the layout (Windows' virtual key of a letter follows the
        // layout) is that letter's control character, as on the PC.
        if (Virtual >= 'A' && Virtual <= 'Z') {
            return detail::Byte(static_cast<std::uint8_t>(Virtual - 'A' + 1));
        }
        // Ctrl+2 is Ctrl+@, whose character would be a zero.
        if (UsKey == '2') {
            return detail::Extended(keys::CtrlAt);
        }
        return detail::Taken();
    }
    return {};
}

// The code page 866 byte a typed UTF-16 unit gives, or 0 for none: a control character, a
// character the code page lacks, and either half of a character beyond U+FFFF (none of which
// the code page has) give nothing.
constexpr std::uint8_t OfCharacter(char16_t Unit) {
    if (Unit >= 0x20 && Unit < 0x7F) {
        return static_cast<std::uint8_t>(Unit);
    }
    if (Unit < 0x80 || (Unit >= 0xD800 && Unit <= 0xDFFF)) {
        return 0;
    }
    const unsigned char Byte = Cp866FromUnicode(Unit);
    return Byte >= 0x80 ? Byte : 0;
}

static_assert(OfKeyDown({vk::Right, 0x4D, true, None}).Bytes[1] == keys::Right);
static_assert(OfKeyDown({'N', 0x31, false, LeftAlt}).Bytes[1] == keys::Alt('n'));
static_assert(OfKeyDown({'Q', 0x10, false, RightAlt | LeftCtrl}).Count == 0);
static_assert(OfKeyDown({vk::Right, 0x4D, false, None}).Bytes[0] == '6' &&
              OfKeyDown({vk::Right, 0x4D, false, None}, Keypad::CursorKeys).Bytes[1] ==
                  keys::Right);
static_assert(OfCharacter(u'й') == 0xA9 && OfCharacter(0x20AC) == 0);

} // namespace windowskeys

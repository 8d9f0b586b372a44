#include "windows_presses.h"

#include "platform/utf8.h"
#include "platform/windows_keys.h"

#include <cstddef>

namespace pckeys {

namespace {

namespace vk = windowskeys::vk;

struct WindowsKey {
    unsigned VirtualKey;
    unsigned ScanCode;
    bool Extended;
};

// A key of the main block by the US key printed on it: its virtual key on a US layout and the
// PC's scan code of its position.
WindowsKey MainBlock(char UsKey) {
    constexpr const char Rows[][13] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                       "\\zxcvbnm,./"};
    constexpr unsigned RowStart[] = {0x02, 0x10, 0x1E, 0x2B};
    unsigned Scan = 0;
    for (int Row = 0; Row < 4; ++Row) {
        for (int I = 0; Rows[Row][I] != '\0'; ++I) {
            if (Rows[Row][I] == UsKey) {
                Scan = RowStart[Row] + static_cast<unsigned>(I);
            }
        }
    }
    unsigned Virtual = 0;
    if (UsKey >= 'a' && UsKey <= 'z') {
        Virtual = static_cast<unsigned>(UsKey - 'a' + 'A');
    } else if (UsKey >= '0' && UsKey <= '9') {
        Virtual = static_cast<unsigned char>(UsKey);
    } else {
        // VK_OEM_1, VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_4, VK_OEM_2, VK_OEM_3.
        const std::string Symbols = ";-=[/`";
        constexpr unsigned Codes[] = {0xBA, 0xBD, 0xBB, 0xDB, 0xBF, 0xC0};
        Virtual = Codes[Symbols.find(UsKey)];
    }
    return {Virtual, Scan, false};
}

WindowsKey KeyOf(const Press &P) {
    switch (P.Kind) {
    case Key::Character:
        return MainBlock(P.Position);
    case Key::Up:
        return {vk::Up, 0x48, true};
    case Key::Down:
        return {vk::Down, 0x50, true};
    case Key::Left:
        return {vk::Left, 0x4B, true};
    case Key::Right:
        return {vk::Right, 0x4D, true};
    case Key::Home:
        return {vk::Home, 0x47, true};
    case Key::End:
        return {vk::End, 0x4F, true};
    case Key::PgUp:
        return {vk::Prior, 0x49, true};
    case Key::PgDn:
        return {vk::Next, 0x51, true};
    case Key::Ins:
        return {vk::Insert, 0x52, true};
    case Key::Del:
        return {vk::Delete, 0x53, true};
    case Key::Function:
        return {vk::F1 + static_cast<unsigned>(P.Number) - 1,
                P.Number <= 10 ? 0x3Bu + static_cast<unsigned>(P.Number) - 1
                               : 0x57u + static_cast<unsigned>(P.Number) - 11,
                false};
    case Key::Keypad: {
        // With Num Lock on, as Windows starts.
        constexpr unsigned Scans[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        return {vk::Numpad0 + static_cast<unsigned>(P.Number),
                Scans[static_cast<std::size_t>(P.Number)], false};
    }
    case Key::Esc:
        return {vk::Escape, 0x01, false};
    case Key::Enter:
        return {vk::Return, 0x1C, false};
    case Key::Tab:
        return {vk::Tab, 0x0F, false};
    case Key::Backspace:
        return {vk::Back, 0x0E, false};
    case Key::Text:
        break;
    }
    return {0, 0, false};
}

unsigned HeldOnWindows(unsigned Modifiers) {
    unsigned Out = windowskeys::None;
    Out |= (Modifiers & pckeys::Shift) ? windowskeys::Shift : 0U;
    Out |= (Modifiers & pckeys::Ctrl) ? windowskeys::LeftCtrl : 0U;
    Out |= (Modifiers & pckeys::Alt) ? windowskeys::LeftAlt : 0U;
    return Out;
}

// What the key types: its text, or with Ctrl the control character, Esc, Enter, Tab and
// Backspace their own.
std::u16string Typed(const Press &P) {
    switch (P.Kind) {
    case Key::Character:
        if ((P.Modifiers & pckeys::Ctrl) != 0) {
            return P.Text[0] >= 'a' && P.Text[0] <= 'z'
                       ? std::u16string(1, static_cast<char16_t>(P.Text[0] & 0x1F))
                       : std::u16string();
        }
        return Utf16(P.Text);
    case Key::Keypad:
        return std::u16string(1, static_cast<char16_t>('0' + P.Number));
    case Key::Esc:
        return u"\x1b";
    case Key::Enter:
        return u"\r";
    case Key::Tab:
        return u"\t";
    case Key::Backspace:
        return u"\b";
    default:
        return {};
    }
}

} // namespace

std::u16string Utf16(const std::string &Utf8) {
    std::u16string Units;
    utf8::Decode(Utf8, [&Units](char32_t Code) {
        if (Code >= 0x10000) {
            Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
            Units += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
        } else {
            Units += static_cast<char16_t>(Code);
        }
    });
    return Units;
}

WindowsPress OnWindows(const Press &P) {
    WindowsPress Out;
    if (P.Kind == Key::Text) {
        Out.Typed = Utf16(P.Text);
        Out.TextOnly = true;
        return Out;
    }
    const WindowsKey K = KeyOf(P);
    Out.VirtualKey = K.VirtualKey;
    Out.ScanCode = K.ScanCode;
    Out.Extended = K.Extended;
    Out.Held = HeldOnWindows(P.Modifiers);
    Out.Typed = Typed(P);
    return Out;
}

} // namespace pckeys

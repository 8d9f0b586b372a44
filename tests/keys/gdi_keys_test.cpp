// The key table through the Windows window's decoder: each press as the messages a window is
// sent for it, the key-down (WM_KEYDOWN, or WM_SYSKEYDOWN with Alt) with its virtual-key code,
// the PC scan code of its position and the modifiers held, then the WM_CHAR (WM_SYSCHAR) units
// TranslateMessage makes of what it types, then the key-up. Runs here and under wine.
#include "pc_keys.h"

#include "platform/drivers/window/gdi_keymap.h"
#include "platform/utf8.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using gdi::Message;
using pckeys::Key;
using pckeys::Press;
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

unsigned Held(unsigned Modifiers) {
    unsigned Out = windowskeys::None;
    Out |= (Modifiers & pckeys::Shift) ? windowskeys::Shift : 0U;
    Out |= (Modifiers & pckeys::Ctrl) ? windowskeys::LeftCtrl : 0U;
    Out |= (Modifiers & pckeys::Alt) ? windowskeys::LeftAlt : 0U;
    return Out;
}

// The UTF-16 units of a text as Windows hands typed text to a window; a broken UTF-8 sequence
// (text from elsewhere) arrives as U+FFFD, as MultiByteToWideChar makes it.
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

std::vector<Message> Messages(const Press &P) {
    std::vector<Message> Out;
    if (P.Kind == Key::Text) {
        for (const char16_t Unit : Utf16(P.Text)) {
            Message M;
            M.kind = Message::Kind::Character;
            M.unit = Unit;
            Out.push_back(M);
        }
        return Out;
    }
    const WindowsKey K = KeyOf(P);
    Message Down;
    Down.kind = Message::Kind::KeyDown;
    Down.key = {K.VirtualKey, K.ScanCode, K.Extended, Held(P.Modifiers)};
    Out.push_back(Down);
    for (const char16_t Unit : Typed(P)) {
        Message M;
        M.kind = Message::Kind::Character;
        M.unit = Unit;
        Out.push_back(M);
    }
    Message Up = Down;
    Up.kind = Message::Kind::KeyUp;
    Out.push_back(Up);
    return Out;
}

std::vector<int> Decode(const std::vector<Message> &Sent) {
    gdi::KeyDecoder Decoder;
    std::vector<int> Out;
    for (const Message &M : Sent) {
        const gdi::Decoded D = Decoder.Feed(M);
        if (D.action == gdi::Decoded::Action::Keys) {
            Out.insert(Out.end(), D.bytes, D.bytes + D.count);
        }
    }
    return Out;
}

std::vector<int> Decode(const std::vector<Press> &Presses) {
    std::vector<Message> Sent;
    for (const Press &P : Presses) {
        const std::vector<Message> Of = Messages(P);
        Sent.insert(Sent.end(), Of.begin(), Of.end());
    }
    return Decode(Sent);
}

class GdiKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(GdiKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Presses), GetParam().Bytes);
}

// The keys the window keeps for itself (F11 for full screen) have tests of their own.
std::vector<pckeys::Expectation> Delivered() {
    std::vector<pckeys::Expectation> Rows;
    for (const pckeys::Expectation &Row : pckeys::PcKeys) {
        if (Row.WindowKeeps.empty()) {
            Rows.push_back(Row);
        }
    }
    return Rows;
}

INSTANTIATE_TEST_SUITE_P(PcKeys, GdiKeys, testing::ValuesIn(Delivered()), testsupport::CaseName());

// What only a Windows keyboard and window do.
struct WindowsCase {
    std::string Name;
    std::vector<Message> Sent;
    std::vector<int> Bytes;
    gdi::Decoded::Action Last = gdi::Decoded::Action::None;
};

void PrintTo(const WindowsCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

Message Down(unsigned Virtual, unsigned Scan, unsigned Modifiers, bool Extended = false) {
    Message M;
    M.kind = Message::Kind::KeyDown;
    M.key = {Virtual, Scan, Extended, Modifiers};
    return M;
}

Message Up(unsigned Virtual, unsigned Scan, unsigned Modifiers) {
    Message M = Down(Virtual, Scan, Modifiers);
    M.kind = Message::Kind::KeyUp;
    return M;
}

Message Char(char16_t Unit) {
    Message M;
    M.kind = Message::Kind::Character;
    M.unit = Unit;
    return M;
}

const std::vector<WindowsCase> WindowsCases = {
    // AltGr is the right Alt with a left Ctrl the system adds: it types the layout's
    // character (a German '@' on Q), never Alt+Q.
    {"AltGr types its character",
     {Down('Q', 0x10, windowskeys::RightAlt | windowskeys::LeftCtrl), Char(u'@'),
      Up('Q', 0x10, windowskeys::RightAlt | windowskeys::LeftCtrl)},
     {'@'}},
    {"the right Alt alone is Alt",
     {Down('N', 0x31, windowskeys::RightAlt), Char(u'n'), Up('N', 0x31, windowskeys::RightAlt)},
     {0, 0x31}},
    // Alt and keypad digits type a character when Alt is let go; the digits give nothing.
    {"Alt and keypad digits type on the release",
     {Down(0x12, 0x38, windowskeys::LeftAlt), Down(vk::Numpad0 + 4, 0x4B, windowskeys::LeftAlt),
      Up(vk::Numpad0 + 4, 0x4B, windowskeys::LeftAlt),
      Down(vk::Numpad0 + 9, 0x49, windowskeys::LeftAlt),
      Up(vk::Numpad0 + 9, 0x49, windowskeys::LeftAlt), Up(0x12, 0x38, windowskeys::None),
      Char(u'1')},
     {'1'}},
    // Num Lock off: the keypad's keys have their cursor meanings, and are still digits.
    {"keypad digits without Num Lock",
     {Down(vk::End, 0x4F, windowskeys::None), Up(vk::End, 0x4F, windowskeys::None),
      Down(vk::Clear, 0x4C, windowskeys::None), Up(vk::Clear, 0x4C, windowskeys::None),
      Down(vk::Insert, 0x52, windowskeys::None)},
     {'1', '5', '0'}},
    {"the keypad's Del without Num Lock types nothing",
     {Down(vk::Delete, 0x53, windowskeys::None), Up(vk::Delete, 0x53, windowskeys::None),
      Down('3', 0x04, windowskeys::None), Char(u'3')},
     {'3'}},
    {"a held key repeats",
     {Down(vk::Right, 0x4D, windowskeys::None, true),
      Down(vk::Right, 0x4D, windowskeys::None, true), Down('7', 0x08, windowskeys::None),
      Char(u'7'), Down('7', 0x08, windowskeys::None), Char(u'7')},
     {0, 0x4D, 0, 0x4D, '7', '7'}},
    {"a character beyond U+FFFF types nothing", {Char(0xD83D), Char(0xDE00), Char(u'2')}, {'2'}},
    {"F11 is full screen",
     {Down(vk::F11, 0x57, windowskeys::None)},
     {},
     gdi::Decoded::Action::ToggleFullScreen},
    {"Alt+F4 is the system's",
     {Down(vk::F4, 0x3E, windowskeys::LeftAlt)},
     {},
     gdi::Decoded::Action::ToSystem},
    {"F4 is a key", {Down(vk::F4, 0x3E, windowskeys::None)}, {0, 0x3E}, gdi::Decoded::Action::Keys},
};

class GdiOwnKeys : public testing::TestWithParam<WindowsCase> {};

TEST_P(GdiOwnKeys, AreDecodedAsWindowsMeansThem) {
    EXPECT_EQ(Decode(GetParam().Sent), GetParam().Bytes);
    gdi::KeyDecoder Decoder;
    gdi::Decoded D;
    for (const Message &M : GetParam().Sent) {
        D = Decoder.Feed(M);
    }
    if (GetParam().Last != gdi::Decoded::Action::None) {
        EXPECT_EQ(D.action, GetParam().Last);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, GdiOwnKeys, testing::ValuesIn(WindowsCases),
                         testsupport::CaseName());

} // namespace

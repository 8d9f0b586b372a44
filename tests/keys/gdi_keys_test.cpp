// The key table through the Windows window's decoder: each press as the messages a window is
// sent for it, the key-down (WM_KEYDOWN, or WM_SYSKEYDOWN with Alt) with its virtual-key code,
// the PC scan code of its position and the modifiers held, then the WM_CHAR (WM_SYSCHAR) units
// TranslateMessage makes of what it types, then the key-up. Runs here and under wine.
#include "pc_keys.h"
#include "windows_presses.h"

#include "platform/drivers/window/gdi_keymap.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using gdi::Message;
using pckeys::Press;
namespace vk = windowskeys::vk;

std::vector<Message> Messages(const Press &P) {
    const pckeys::WindowsPress W = pckeys::OnWindows(P);
    std::vector<Message> Out;
    Message Down;
    Down.Type = Message::Kind::KeyDown;
    Down.Key = {W.VirtualKey, W.ScanCode, W.Extended, W.Held};
    if (!W.TextOnly) {
        Out.push_back(Down);
    }
    for (const char16_t Unit : W.Typed) {
        Message M;
        M.Type = Message::Kind::Character;
        M.Unit = Unit;
        Out.push_back(M);
    }
    if (!W.TextOnly) {
        Message Up = Down;
        Up.Type = Message::Kind::KeyUp;
        Out.push_back(Up);
    }
    return Out;
}

std::vector<int> Decode(const std::vector<Message> &Sent) {
    gdi::KeyDecoder Decoder;
    std::vector<int> Out;
    for (const Message &M : Sent) {
        const gdi::Decoded D = Decoder.Feed(M);
        if (D.Do == gdi::Decoded::Action::Keys) {
            Out.insert(Out.end(), D.Bytes, D.Bytes + D.Count);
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

INSTANTIATE_TEST_SUITE_P(PcKeys, GdiKeys, testing::ValuesIn(pckeys::WindowDelivers()),
                         testsupport::CaseName());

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
    M.Type = Message::Kind::KeyDown;
    M.Key = {Virtual, Scan, Extended, Modifiers};
    return M;
}

Message Up(unsigned Virtual, unsigned Scan, unsigned Modifiers) {
    Message M = Down(Virtual, Scan, Modifiers);
    M.Type = Message::Kind::KeyUp;
    return M;
}

Message Char(char16_t Unit) {
    Message M;
    M.Type = Message::Kind::Character;
    M.Unit = Unit;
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
        EXPECT_EQ(D.Do, GetParam().Last);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, GdiOwnKeys, testing::ValuesIn(WindowsCases),
                         testsupport::CaseName());

} // namespace

// The key table through the Windows console's decoder: each press as the key events
// ReadConsoleInputW gives for it, the key going down with the character it types and the
// modifiers held, then up. Runs here and under wine.
#include "pc_keys.h"
#include "windows_presses.h"

#include "platform/drivers/terminal/console_keys.h"
#include "platform/windows_keys.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using console::KeyEvent;
using pckeys::Press;

unsigned State(unsigned Held, bool Extended) {
    unsigned State = Extended ? console::EnhancedKey : 0U;
    State |= (Held & windowskeys::Shift) != 0 ? console::ShiftPressed : 0U;
    State |= (Held & windowskeys::LeftCtrl) != 0 ? console::LeftCtrlPressed : 0U;
    State |= (Held & windowskeys::LeftAlt) != 0 ? console::LeftAltPressed : 0U;
    return State;
}

std::vector<KeyEvent> Events(const Press &P) {
    const pckeys::WindowsPress W = pckeys::OnWindows(P);
    std::vector<KeyEvent> Out;
    if (W.TextOnly) {
        // Text that arrives whole (a paste) comes as keys with no virtual key, one a unit.
        for (const char16_t Unit : W.Typed) {
            KeyEvent E;
            E.Character = Unit;
            Out.push_back(E);
        }
        return Out;
    }
    KeyEvent Down;
    Down.VirtualKey = W.VirtualKey;
    Down.ScanCode = W.ScanCode;
    Down.State = State(W.Held, W.Extended);
    Down.Character = W.Typed.empty() ? u'\0' : W.Typed[0];
    Out.push_back(Down);
    // A character of two units comes as a second event.
    for (std::size_t I = 1; I < W.Typed.size(); ++I) {
        KeyEvent More = Down;
        More.Character = W.Typed[I];
        Out.push_back(More);
    }
    KeyEvent Up = Down;
    Up.Down = false;
    Out.push_back(Up);
    return Out;
}

std::vector<int> Decode(const std::vector<KeyEvent> &Sent) {
    std::vector<std::uint8_t> Keys;
    for (const KeyEvent &E : Sent) {
        console::Decode(E, Keys);
    }
    return std::vector<int>(Keys.begin(), Keys.end());
}

std::vector<int> Decode(const std::vector<Press> &Presses) {
    std::vector<KeyEvent> Sent;
    for (const Press &P : Presses) {
        const std::vector<KeyEvent> Of = Events(P);
        Sent.insert(Sent.end(), Of.begin(), Of.end());
    }
    return Decode(Sent);
}

class ConsoleKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(ConsoleKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Presses), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, ConsoleKeys, testing::ValuesIn(pckeys::PcKeys),
                         testsupport::CaseName());

// What only the console does, as Windows and wine's console give it.
struct ConsoleCase {
    std::string Name;
    std::vector<KeyEvent> Sent;
    std::vector<int> Bytes;
};

void PrintTo(const ConsoleCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

KeyEvent Key(unsigned Virtual, unsigned Scan, char16_t Character, unsigned State = 0,
             bool Down = true, unsigned Repeat = 1) {
    KeyEvent E;
    E.Down = Down;
    E.Repeat = Repeat;
    E.VirtualKey = Virtual;
    E.ScanCode = Scan;
    E.Character = Character;
    E.State = State;
    return E;
}

const std::vector<ConsoleCase> ConsoleCases = {
    // Wine's console, whose keys come from a terminal, never marks a key as extended.
    {"cursor keys without the extended flag",
     {Key(0x27, 0x4D, 0), Key(0x27, 0x4D, 0, 0, false), Key(0x24, 0x47, 0)},
     {0, 0x4D, 0, 0x47}},
    {"Esc has no character", {Key(0x1B, 0x01, 0)}, {27}},
    {"a repeated key is one event", {Key('7', 0x08, u'7', 0, true, 3)}, {'7', '7', '7'}},
    {"the keypad with Num Lock", {Key(0x61, 0x4F, u'1'), Key(0x69, 0x49, u'9')}, {'1', '9'}},
    {"Alt and keypad digits type on the release",
     {Key(0x12, 0x38, 0, console::LeftAltPressed),
      Key(0x64, 0x4B, 0, console::LeftAltPressed | console::EnhancedKey),
      Key(0x12, 0x38, u'й', 0, false)},
     {0xA9}},
    {"AltGr types its character",
     {Key('Q', 0x10, u'@', console::RightAltPressed | console::LeftCtrlPressed)},
     {'@'}},
    {"Ctrl+2 as wine gives it",
     {Key('2', 0x03, 0, console::LeftCtrlPressed | console::ShiftPressed)},
     {0, 0x03}},
    {"a key up types nothing", {Key('5', 0x06, u'5', 0, false)}, {}},
    {"F11 is a key", {Key(0x7A, 0x57, 0)}, {0, 0x85}},
};

class ConsoleOwnKeys : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleOwnKeys, AreDecodedAsTheConsoleMeansThem) {
    EXPECT_EQ(Decode(GetParam().Sent), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleOwnKeys, testing::ValuesIn(ConsoleCases),
                         testsupport::CaseName());

} // namespace

// The key table through the canvas driver's decoder: each press as the keydown event a browser
// delivers for it (the key's position, what it types or its name, the modifiers held), and
// text that arrives whole as the page hands it over. Then what the page leaves to the browser.
#include "pc_keys.h"

#include "platform/drivers/canvas/keymap.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pckeys::Key;
using pckeys::Press;

// KeyboardEvent.code for a key named by the US key printed there.
std::string Position(char UsKey) {
    if (UsKey >= 'a' && UsKey <= 'z') {
        return std::string("Key") + static_cast<char>(UsKey - 'a' + 'A');
    }
    if (UsKey >= '0' && UsKey <= '9') {
        return std::string("Digit") + UsKey;
    }
    switch (UsKey) {
    case '-':
        return "Minus";
    case '=':
        return "Equal";
    case '[':
        return "BracketLeft";
    case ';':
        return "Semicolon";
    case '/':
        return "Slash";
    case '`':
        return "Backquote";
    default:
        return "";
    }
}

// What the browser says of a key that types nothing: its position and its name are one word.
std::string Named(const Press &P) {
    switch (P.Kind) {
    case Key::Up:
        return "ArrowUp";
    case Key::Down:
        return "ArrowDown";
    case Key::Left:
        return "ArrowLeft";
    case Key::Right:
        return "ArrowRight";
    case Key::Home:
        return "Home";
    case Key::End:
        return "End";
    case Key::PgUp:
        return "PageUp";
    case Key::PgDn:
        return "PageDown";
    case Key::Ins:
        return "Insert";
    case Key::Del:
        return "Delete";
    case Key::Function:
        return "F" + std::to_string(P.Number);
    case Key::Esc:
        return "Escape";
    case Key::Enter:
        return "Enter";
    case Key::Tab:
        return "Tab";
    case Key::Backspace:
        return "Backspace";
    default:
        return "";
    }
}

canvas::Bytes Decode(const Press &P) {
    if (P.Kind == Key::Text) {
        return canvas::DecodeText(P.Text);
    }
    std::string Code;
    std::string Typed;
    if (P.Kind == Key::Character) {
        Code = Position(P.Position);
        Typed = P.Text;
    } else if (P.Kind == Key::Keypad) {
        // Num Lock is on, so the keypad types its digits.
        Code = "Numpad" + std::to_string(P.Number);
        Typed = std::to_string(P.Number);
    } else {
        Code = Named(P);
        Typed = Code;
    }
    canvas::KeyEvent Event;
    Event.Code = Code;
    Event.Key = Typed;
    Event.Shift = (P.Modifiers & pckeys::Shift) != 0;
    Event.Ctrl = (P.Modifiers & pckeys::Ctrl) != 0;
    Event.Alt = (P.Modifiers & pckeys::Alt) != 0;
    return canvas::DecodeKey(Event);
}

std::vector<int> Decode(const std::vector<Press> &Presses) {
    std::vector<int> Out;
    for (const Press &P : Presses) {
        const canvas::Bytes Bytes = Decode(P);
        Out.insert(Out.end(), Bytes.begin(), Bytes.end());
    }
    return Out;
}

class CanvasKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(CanvasKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Presses), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, CanvasKeys, testing::ValuesIn(pckeys::WindowDelivers()),
                         testsupport::CaseName());

// Events only a browser delivers, and the keys the page leaves to it: an empty Bytes is a key
// the page does not take, so that the browser's own shortcut or action still works.
struct BrowserCase {
    std::string Name;
    canvas::KeyEvent Event;
    canvas::Bytes Bytes;
};

void PrintTo(const BrowserCase &Case, std::ostream *Os) {
    *Os << Case.Name;
}

canvas::KeyEvent Event(const char *Code, const char *Typed, bool Shift = false, bool Ctrl = false,
                       bool Alt = false, bool Meta = false, bool AltGraph = false) {
    canvas::KeyEvent E;
    E.Code = Code;
    E.Key = Typed;
    E.Shift = Shift;
    E.Ctrl = Ctrl;
    E.Alt = Alt;
    E.Meta = Meta;
    E.AltGraph = AltGraph;
    return E;
}

const BrowserCase BrowserCases[] = {
    {"F11 is the browser's full screen", Event("F11", "F11"), {}},
    {"F11 with Shift too", Event("F11", "F11", true), {}},
    {"Meta with a letter is the system's", Event("KeyR", "r", false, false, false, true), {}},
    {"Meta with a digit is the system's", Event("Digit1", "1", false, false, false, true), {}},
    {"Ctrl with a digit but 2 switches tabs", Event("Digit1", "1", false, true), {}},
    {"a modifier alone", Event("ShiftLeft", "Shift", true), {}},
    {"a dead key", Event("Quote", "Dead"), {}},
    {"an unidentified key", Event("", "Unidentified"), {}},
    {"a media key", Event("AudioVolumeUp", "AudioVolumeUp"), {}},
    {"the keypad's Enter", Event("NumpadEnter", "Enter"), {13}},
    {"a keypad digit with Num Lock off", Event("Numpad7", "Home"), {'7'}},
    {"the keypad's plus", Event("NumpadAdd", "+"), {'+'}},
    {"space", Event("Space", " "), {' '}},
    {"AltGr types the layout's character",
     Event("KeyQ", "@", false, true, true, false, true),
     {'@'}},
    {"AltGr types a Cyrillic letter", Event("KeyR", "к", false, false, false, false, true), {0xAA}},
    {"Ctrl with a Latin letter of another layout", Event("KeyQ", "a", false, true), {1}},
    {"Ctrl with a Cyrillic layout's letter goes by position", Event("KeyC", "с", false, true), {3}},
    {"Alt with a Cyrillic layout goes by position",
     Event("KeyN", "т", false, false, true),
     {0, 0x31}},
    {"a key value of ASCII letters is a key's name", Event("KeyL", "Lj"), {}},
    {"a key that types two characters", Event("KeyQ", "йц"), {0xA9, 0xE6}},
};

class BrowserKeys : public testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserKeys, AreThePagesOrTheBrowsers) {
    EXPECT_EQ(canvas::DecodeKey(GetParam().Event), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Canvas, BrowserKeys, testing::ValuesIn(BrowserCases),
                         testsupport::CaseName());

} // namespace

// The window's key decoding, fed SDL events built by hand: no display needed.
#include "platform/drivers/window/keymap.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the driver is asked to do besides delivering bytes, written into the expected stream.
constexpr int FullScreen = -1;
constexpr int Close = -2;

SDL_Event Down(SDL_Scancode Code, Uint16 Mod = KMOD_NONE, SDL_Keycode Sym = SDLK_UNKNOWN) {
    SDL_Event E{};
    E.type = SDL_KEYDOWN;
    E.key.state = SDL_PRESSED;
    E.key.keysym.scancode = Code;
    E.key.keysym.sym = Sym;
    E.key.keysym.mod = Mod;
    return E;
}

SDL_Event Repeat(SDL_Scancode Code) {
    SDL_Event E = Down(Code);
    E.key.repeat = 1;
    return E;
}

SDL_Event Text(const char *Utf8) {
    SDL_Event E{};
    E.type = SDL_TEXTINPUT;
    std::strncpy(E.text.text, Utf8, sizeof E.text.text - 1);
    return E;
}

SDL_Event WindowEvent(SDL_WindowEventID Id) {
    SDL_Event E{};
    E.type = SDL_WINDOWEVENT;
    E.window.event = Id;
    return E;
}

SDL_Event Quit() {
    SDL_Event E{};
    E.type = SDL_QUIT;
    return E;
}

struct Case {
    const char *Name;
    std::vector<SDL_Event> Events;
    std::vector<int> Expected;
};

void PrintTo(const Case &C, std::ostream *Os) {
    *Os << C.Name;
}

// A key that types a character: its key-down, then its text, as SDL sends them.
std::vector<SDL_Event> Typed(SDL_Scancode Code, const char *Utf8, Uint16 Mod = KMOD_NONE) {
    return {Down(Code, Mod), Text(Utf8)};
}

std::vector<SDL_Event> Just(const SDL_Event &E) {
    return {E};
}

std::vector<SDL_Event> operator+(std::vector<SDL_Event> A, const std::vector<SDL_Event> &B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::vector<int> Decode(const std::vector<SDL_Event> &Events) {
    window::KeyDecoder Decoder;
    std::vector<int> Out;
    for (const SDL_Event &E : Events) {
        const window::Decoded D = Decoder.Feed(E);
        switch (D.Do) {
        case window::Decoded::Action::Keys:
            Out.insert(Out.end(), D.Bytes, D.Bytes + D.Count);
            break;
        case window::Decoded::Action::ToggleFullScreen:
            Out.push_back(FullScreen);
            break;
        case window::Decoded::Action::Close:
            Out.push_back(Close);
            break;
        case window::Decoded::Action::None:
            break;
        }
    }
    return Out;
}

const SDL_Scancode Shift = SDL_SCANCODE_LSHIFT;
const SDL_Scancode Alt = SDL_SCANCODE_LALT;

// The keys every keyboard driver shares are in tests/keys/pc_keys.cpp; these are the window's
// own: layouts, Num Lock, repeats, the text that follows a key-down, F11 and the window events.
const Case Cases[] = {
    // Characters come from the text, so they follow the layout, not the key's position.
    {"letter typed on an AZERTY layout", Typed(SDL_SCANCODE_Q, "a"), {'a'}},
    {"text with no key-down before it", {Text("7")}, {'7'}},

    // Keypad digits are digits, once, with or without Num Lock (and so with or without text).
    {"keypad digit with Num Lock", Typed(SDL_SCANCODE_KP_1, "1", KMOD_NUM), {'1'}},
    {"keypad digit without Num Lock", {Down(SDL_SCANCODE_KP_8)}, {'8'}},
    {"keypad zero", Typed(SDL_SCANCODE_KP_0, "0", KMOD_NUM), {'0'}},
    {"keypad Enter", {Down(SDL_SCANCODE_KP_ENTER)}, {13}},

    {"Ctrl+Esc is still Esc", {Down(SDL_SCANCODE_ESCAPE, KMOD_LCTRL)}, {27}},

    // Extended keys: a zero and the scan code, by position.
    {"held key repeats", {Down(SDL_SCANCODE_UP), Repeat(SDL_SCANCODE_UP)}, {0, 0x48, 0, 0x48}},
    {"function keys with Shift, Ctrl, Alt",
     {Down(SDL_SCANCODE_F1, KMOD_LSHIFT), Down(SDL_SCANCODE_F10, KMOD_RSHIFT),
      Down(SDL_SCANCODE_F1, KMOD_LCTRL), Down(SDL_SCANCODE_F1, KMOD_LALT),
      Down(SDL_SCANCODE_F10, KMOD_LALT)},
     {0, 0x54, 0, 0x5D, 0, 0x5E, 0, 0x68, 0, 0x71}},

    // Alt takes the key by position and swallows its text: Alt+N is 0 then '1'.
    {"Alt pressed on its own before N",
     Just(Down(Alt, KMOD_LALT)) + Typed(SDL_SCANCODE_N, "n", KMOD_LALT),
     {0, 0x31}},
    {"Alt+letter by position on AZERTY", Typed(SDL_SCANCODE_Q, "a", KMOD_LALT), {0, 0x10}},
    {"Alt+digits, minus, equals",
     Typed(SDL_SCANCODE_1, "1", KMOD_LALT) + Typed(SDL_SCANCODE_0, "0", KMOD_LALT) +
         Typed(SDL_SCANCODE_MINUS, "-", KMOD_RALT) + Typed(SDL_SCANCODE_EQUALS, "=", KMOD_LALT),
     {0, 0x78, 0, 0x81, 0, 0x82, 0, 0x83}},
    {"Alt with a key that has no code types nothing",
     Typed(SDL_SCANCODE_SPACE, " ", KMOD_LALT),
     {}},
    {"Alt with a keypad digit types nothing",
     Typed(SDL_SCANCODE_KP_1, "1", KMOD_LALT | KMOD_NUM),
     {}},

    // Ctrl: a letter of the layout is its control character; other text is not taken.
    {"Ctrl+letter follows the layout", {Down(SDL_SCANCODE_Q, KMOD_LCTRL, SDLK_a), Text("a")}, {1}},
    {"Ctrl+digit types nothing", Typed(SDL_SCANCODE_1, "1", KMOD_LCTRL), {}},

    // Text is swallowed only after the key-down that was taken.
    {"text after a taken key comes back with the next key",
     Typed(SDL_SCANCODE_N, "n", KMOD_LALT) + Typed(SDL_SCANCODE_B, "b"),
     {0, 0x31, 'b'}},
    {"a modifier pressed alone does not swallow text",
     {Down(Shift, KMOD_LSHIFT), Text("1")},
     {'1'}},

    // F11 is the window's own: full screen, never a key.
    {"F11 toggles full screen", {Down(SDL_SCANCODE_F11)}, {FullScreen}},
    {"F11 with Shift too", {Down(SDL_SCANCODE_F11, KMOD_LSHIFT)}, {FullScreen}},

    {"window close", {WindowEvent(SDL_WINDOWEVENT_CLOSE)}, {Close}},
    {"quit", {Quit()}, {Close}},
    {"exposure is no key", {WindowEvent(SDL_WINDOWEVENT_EXPOSED)}, {}},
};

class KeyDecoding : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, GivesThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Events), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Window, KeyDecoding, testing::ValuesIn(Cases), testsupport::CaseName());

} // namespace

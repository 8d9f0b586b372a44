// The window's key decoding, fed SDL events built by hand: no display needed.
#include "platform/drivers/window/keymap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the driver is asked to do besides delivering bytes, written into the expected stream.
constexpr int FullScreen = -1;
constexpr int Close = -2;

SDL_Event down(SDL_Scancode code, Uint16 mod = KMOD_NONE, SDL_Keycode sym = SDLK_UNKNOWN) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event repeat(SDL_Scancode code) {
    SDL_Event e = down(code);
    e.key.repeat = 1;
    return e;
}

SDL_Event text(const char *utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}

SDL_Event quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

struct Case {
    const char *name;
    std::vector<SDL_Event> events;
    std::vector<int> expected;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// A key that types a character: its key-down, then its text, as SDL sends them.
std::vector<SDL_Event> typed(SDL_Scancode code, const char *utf8, Uint16 mod = KMOD_NONE) {
    return {down(code, mod), text(utf8)};
}

std::vector<SDL_Event> just(const SDL_Event &e) {
    return {e};
}

std::vector<SDL_Event> operator+(std::vector<SDL_Event> a, const std::vector<SDL_Event> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> decode(const std::vector<SDL_Event> &events) {
    window::KeyDecoder decoder;
    std::vector<int> out;
    for (const SDL_Event &e : events) {
        const window::Decoded d = decoder.Feed(e);
        switch (d.action) {
        case window::Decoded::Action::Keys:
            out.insert(out.end(), d.bytes, d.bytes + d.count);
            break;
        case window::Decoded::Action::ToggleFullScreen:
            out.push_back(FullScreen);
            break;
        case window::Decoded::Action::Close:
            out.push_back(Close);
            break;
        case window::Decoded::Action::None:
            break;
        }
    }
    return out;
}

const SDL_Scancode Shift = SDL_SCANCODE_LSHIFT;
const SDL_Scancode Alt = SDL_SCANCODE_LALT;

// The keys every keyboard driver shares are in tests/keys/pc_keys.cpp; these are the window's
// own: layouts, Num Lock, repeats, the text that follows a key-down, F11 and the window events.
const Case Cases[] = {
    // Characters come from the text, so they follow the layout, not the key's position.
    {"letter typed on an AZERTY layout", typed(SDL_SCANCODE_Q, "a"), {'a'}},
    {"text with no key-down before it", {text("7")}, {'7'}},

    // Keypad digits are digits, once, with or without Num Lock (and so with or without text).
    {"keypad digit with Num Lock", typed(SDL_SCANCODE_KP_1, "1", KMOD_NUM), {'1'}},
    {"keypad digit without Num Lock", {down(SDL_SCANCODE_KP_8)}, {'8'}},
    {"keypad zero", typed(SDL_SCANCODE_KP_0, "0", KMOD_NUM), {'0'}},
    {"keypad Enter", {down(SDL_SCANCODE_KP_ENTER)}, {13}},

    {"Ctrl+Esc is still Esc", {down(SDL_SCANCODE_ESCAPE, KMOD_LCTRL)}, {27}},

    // Extended keys: a zero and the scan code, by position.
    {"held key repeats", {down(SDL_SCANCODE_UP), repeat(SDL_SCANCODE_UP)}, {0, 0x48, 0, 0x48}},
    {"function keys with Shift, Ctrl, Alt",
     {down(SDL_SCANCODE_F1, KMOD_LSHIFT), down(SDL_SCANCODE_F10, KMOD_RSHIFT),
      down(SDL_SCANCODE_F1, KMOD_LCTRL), down(SDL_SCANCODE_F1, KMOD_LALT),
      down(SDL_SCANCODE_F10, KMOD_LALT)},
     {0, 0x54, 0, 0x5D, 0, 0x5E, 0, 0x68, 0, 0x71}},

    // Alt takes the key by position and swallows its text: Alt+N is 0 then '1'.
    {"Alt pressed on its own before N",
     just(down(Alt, KMOD_LALT)) + typed(SDL_SCANCODE_N, "n", KMOD_LALT),
     {0, 0x31}},
    {"Alt+letter by position on AZERTY", typed(SDL_SCANCODE_Q, "a", KMOD_LALT), {0, 0x10}},
    {"Alt+digits, minus, equals",
     typed(SDL_SCANCODE_1, "1", KMOD_LALT) + typed(SDL_SCANCODE_0, "0", KMOD_LALT) +
         typed(SDL_SCANCODE_MINUS, "-", KMOD_RALT) + typed(SDL_SCANCODE_EQUALS, "=", KMOD_LALT),
     {0, 0x78, 0, 0x81, 0, 0x82, 0, 0x83}},
    {"Alt with a key that has no code types nothing",
     typed(SDL_SCANCODE_SPACE, " ", KMOD_LALT),
     {}},
    {"Alt with a keypad digit types nothing",
     typed(SDL_SCANCODE_KP_1, "1", KMOD_LALT | KMOD_NUM),
     {}},

    // Ctrl: a letter of the layout is its control character; other text is not taken.
    {"Ctrl+letter follows the layout", {down(SDL_SCANCODE_Q, KMOD_LCTRL, SDLK_a), text("a")}, {1}},
    {"Ctrl+digit types nothing", typed(SDL_SCANCODE_1, "1", KMOD_LCTRL), {}},

    // Text is swallowed only after the key-down that was taken.
    {"text after a taken key comes back with the next key",
     typed(SDL_SCANCODE_N, "n", KMOD_LALT) + typed(SDL_SCANCODE_B, "b"),
     {0, 0x31, 'b'}},
    {"a modifier pressed alone does not swallow text",
     {down(Shift, KMOD_LSHIFT), text("1")},
     {'1'}},

    // F11 is the window's own: full screen, never a key.
    {"F11 toggles full screen", {down(SDL_SCANCODE_F11)}, {FullScreen}},
    {"F11 with Shift too", {down(SDL_SCANCODE_F11, KMOD_LSHIFT)}, {FullScreen}},

    {"window close", {windowEvent(SDL_WINDOWEVENT_CLOSE)}, {Close}},
    {"quit", {quit()}, {Close}},
    {"exposure is no key", {windowEvent(SDL_WINDOWEVENT_EXPOSED)}, {}},
};

class KeyDecoding : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, GivesThePcKeyBytes) {
    EXPECT_EQ(decode(GetParam().events), GetParam().expected);
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
    std::string name;
    for (const char *c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Window, KeyDecoding, testing::ValuesIn(Cases), caseName);

} // namespace

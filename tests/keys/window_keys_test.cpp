// The key table through the window driver's decoder: each press as the SDL events a desktop
// delivers for it, a key-down with the modifiers held and then the text it types.
#include "pc_keys.h"

#include "platform/drivers/window/keymap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pckeys::Key;
using pckeys::Press;

SDL_Scancode Position(char us_key) {
    if (us_key >= 'a' && us_key <= 'z') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (us_key - 'a'));
    }
    if (us_key >= '1' && us_key <= '9') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (us_key - '1'));
    }
    switch (us_key) {
    case '0':
        return SDL_SCANCODE_0;
    case '-':
        return SDL_SCANCODE_MINUS;
    case '=':
        return SDL_SCANCODE_EQUALS;
    case '[':
        return SDL_SCANCODE_LEFTBRACKET;
    case ';':
        return SDL_SCANCODE_SEMICOLON;
    case '/':
        return SDL_SCANCODE_SLASH;
    case '`':
        return SDL_SCANCODE_GRAVE;
    default:
        return SDL_SCANCODE_UNKNOWN;
    }
}

SDL_Scancode Position(const Press &p) {
    switch (p.key) {
    case Key::Character:
        return Position(p.position);
    case Key::Up:
        return SDL_SCANCODE_UP;
    case Key::Down:
        return SDL_SCANCODE_DOWN;
    case Key::Left:
        return SDL_SCANCODE_LEFT;
    case Key::Right:
        return SDL_SCANCODE_RIGHT;
    case Key::Home:
        return SDL_SCANCODE_HOME;
    case Key::End:
        return SDL_SCANCODE_END;
    case Key::PgUp:
        return SDL_SCANCODE_PAGEUP;
    case Key::PgDn:
        return SDL_SCANCODE_PAGEDOWN;
    case Key::Ins:
        return SDL_SCANCODE_INSERT;
    case Key::Del:
        return SDL_SCANCODE_DELETE;
    case Key::Function:
        return p.number <= 10   ? static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + p.number - 1)
               : p.number == 11 ? SDL_SCANCODE_F11
                                : SDL_SCANCODE_F12;
    case Key::Keypad:
        return p.number == 0 ? SDL_SCANCODE_KP_0
                             : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + p.number - 1);
    case Key::Esc:
        return SDL_SCANCODE_ESCAPE;
    case Key::Enter:
        return SDL_SCANCODE_RETURN;
    case Key::Tab:
        return SDL_SCANCODE_TAB;
    case Key::Backspace:
        return SDL_SCANCODE_BACKSPACE;
    case Key::Text:
        break;
    }
    return SDL_SCANCODE_UNKNOWN;
}

SDL_Event Text(const std::string &utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8.c_str(), sizeof e.text.text - 1);
    return e;
}

std::vector<SDL_Event> Events(const Press &p) {
    if (p.key == Key::Text) {
        return {Text(p.text)};
    }
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.scancode = Position(p);
    Uint16 mod = KMOD_NONE;
    mod |= (p.held & pckeys::Shift) ? KMOD_LSHIFT : 0;
    mod |= (p.held & pckeys::Ctrl) ? KMOD_LCTRL : 0;
    mod |= (p.held & pckeys::Alt) ? KMOD_LALT : 0;
    // Num Lock is on, so the keypad types its digits as text too.
    mod |= p.key == Key::Keypad ? KMOD_NUM : 0;
    down.key.keysym.mod = mod;
    std::string typed = p.text;
    if (p.key == Key::Keypad) {
        typed = std::string(1, static_cast<char>('0' + p.number));
    }
    if (p.key == Key::Character && typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z') {
        down.key.keysym.sym = typed[0];
    }
    if (typed.empty()) {
        return {down};
    }
    return {down, Text(typed)};
}

std::vector<int> Decode(const std::vector<Press> &presses) {
    window::KeyDecoder decoder;
    std::vector<int> out;
    for (const Press &p : presses) {
        for (const SDL_Event &e : Events(p)) {
            const window::Decoded d = decoder.Feed(e);
            if (d.action == window::Decoded::Action::Keys) {
                out.insert(out.end(), d.bytes, d.bytes + d.count);
            }
        }
    }
    return out;
}

class WindowKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(WindowKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().presses), GetParam().bytes);
}

// The keys the window keeps for itself (F11 for full screen) have tests of their own.
std::vector<pckeys::Expectation> Delivered() {
    std::vector<pckeys::Expectation> rows;
    for (const pckeys::Expectation &row : pckeys::PcKeys) {
        if (row.window_keeps.empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(PcKeys, WindowKeys, testing::ValuesIn(Delivered()),
                         [](const auto &info) { return pckeys::TestName(info.param); });

} // namespace

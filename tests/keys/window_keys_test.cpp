// The key table through the window driver's decoder: each press as the SDL events a desktop
// delivers for it, a key-down with the modifiers held and then the text it types.
#include "pc_keys.h"

#include "platform/drivers/window/keymap.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pckeys::Key;
using pckeys::Press;

SDL_Scancode Position(char UsKey) {
    if (UsKey >= 'a' && UsKey <= 'z') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (UsKey - 'a'));
    }
    if (UsKey >= '1' && UsKey <= '9') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (UsKey - '1'));
    }
    switch (UsKey) {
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

SDL_Scancode Position(const Press &P) {
    switch (P.Kind) {
    case Key::Character:
        return Position(P.Position);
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
        return P.Number <= 10   ? static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + P.Number - 1)
               : P.Number == 11 ? SDL_SCANCODE_F11
                                : SDL_SCANCODE_F12;
    case Key::Keypad:
        return P.Number == 0 ? SDL_SCANCODE_KP_0
                             : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + P.Number - 1);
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

SDL_Event Text(const std::string &Utf8) {
    SDL_Event E{};
    E.type = SDL_TEXTINPUT;
    std::strncpy(E.text.text, Utf8.c_str(), sizeof E.text.text - 1);
    return E;
}

std::vector<SDL_Event> Events(const Press &P) {
    if (P.Kind == Key::Text) {
        return {Text(P.Text)};
    }
    SDL_Event Down{};
    Down.type = SDL_KEYDOWN;
    Down.key.state = SDL_PRESSED;
    Down.key.keysym.scancode = Position(P);
    Uint16 Mod = KMOD_NONE;
    Mod |= (P.Modifiers & pckeys::Shift) ? KMOD_LSHIFT : 0;
    Mod |= (P.Modifiers & pckeys::Ctrl) ? KMOD_LCTRL : 0;
    Mod |= (P.Modifiers & pckeys::Alt) ? KMOD_LALT : 0;
    // Num Lock is on, so the keypad types its digits as text too.
    Mod |= P.Kind == Key::Keypad ? KMOD_NUM : 0;
    Down.key.keysym.mod = Mod;
    std::string Typed = P.Text;
    if (P.Kind == Key::Keypad) {
        Typed = std::string(1, static_cast<char>('0' + P.Number));
    }
    if (P.Kind == Key::Character && Typed.size() == 1 && Typed[0] >= 'a' && Typed[0] <= 'z') {
        Down.key.keysym.sym = static_cast<unsigned char>(Typed[0]);
    }
    if (Typed.empty()) {
        return {Down};
    }
    return {Down, Text(Typed)};
}

std::vector<int> Decode(const std::vector<Press> &Presses) {
    window::KeyDecoder Decoder;
    std::vector<int> Out;
    for (const Press &P : Presses) {
        for (const SDL_Event &E : Events(P)) {
            const window::Decoded D = Decoder.Feed(E);
            if (D.Do == window::Decoded::Action::Keys) {
                Out.insert(Out.end(), D.Bytes, D.Bytes + D.Count);
            }
        }
    }
    return Out;
}

class WindowKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(WindowKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Presses), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, WindowKeys, testing::ValuesIn(pckeys::WindowDelivers()),
                         testsupport::CaseName());

} // namespace

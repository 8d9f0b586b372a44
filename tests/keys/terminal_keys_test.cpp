// The key table through the terminal driver's decoder: each press as the bytes xterm sends
// for it, with a pause after each press.
#include "pc_keys.h"

#include "platform/drivers/terminal/keymap.h"
#include "tests/support/case_names.h"
#include "tests/terminal/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pckeys::Key;
using pckeys::Press;

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int ModifierParameter(unsigned Held) {
    return 1 + ((Held & pckeys::Shift) ? 1 : 0) + ((Held & pckeys::Alt) ? 2 : 0) +
           ((Held & pckeys::Ctrl) ? 4 : 0);
}

// A key of the form ESC [ final or ESC [ 1 ; m final.
std::string Cursor(char FinalByte, unsigned Held) {
    const int M = ModifierParameter(Held);
    return M == 1 ? std::string("\x1b[") + FinalByte : "\x1b[1;" + std::to_string(M) + FinalByte;
}

// A key of the form ESC [ n ~ or ESC [ n ; m ~.
std::string Tilde(int N, unsigned Held) {
    const int M = ModifierParameter(Held);
    return "\x1b[" + std::to_string(N) + (M == 1 ? "" : ";" + std::to_string(M)) + "~";
}

std::string WithAlt(unsigned Held, const std::string &Bytes) {
    return (Held & pckeys::Alt) ? "\x1b" + Bytes : Bytes;
}

std::string Sent(const Press &P) {
    switch (P.Kind) {
    case Key::Character:
        if (P.Modifiers & pckeys::Ctrl) {
            // Ctrl+2 sends the zero byte, Ctrl with a letter its control character.
            const char C = P.Text[0];
            return std::string(1, C == '2' ? '\0' : static_cast<char>(C & 0x1F));
        }
        return WithAlt(P.Modifiers, P.Text);
    case Key::Up:
        return Cursor('A', P.Modifiers);
    case Key::Down:
        return Cursor('B', P.Modifiers);
    case Key::Right:
        return Cursor('C', P.Modifiers);
    case Key::Left:
        return Cursor('D', P.Modifiers);
    case Key::Home:
        return Cursor('H', P.Modifiers);
    case Key::End:
        return Cursor('F', P.Modifiers);
    case Key::Ins:
        return Tilde(2, P.Modifiers);
    case Key::Del:
        return Tilde(3, P.Modifiers);
    case Key::PgUp:
        return Tilde(5, P.Modifiers);
    case Key::PgDn:
        return Tilde(6, P.Modifiers);
    case Key::Function: {
        if (P.Number <= 4) {
            return ModifierParameter(P.Modifiers) == 1
                       ? std::string("\x1bO") + char('P' + P.Number - 1)
                       : Cursor(static_cast<char>('P' + P.Number - 1), P.Modifiers);
        }
        constexpr int Numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return Tilde(Numbers[P.Number - 5], P.Modifiers);
    }
    case Key::Keypad:
        // The keypad in application mode.
        return std::string("\x1bO") + static_cast<char>('p' + P.Number);
    case Key::Esc:
        return WithAlt(P.Modifiers, "\x1b");
    case Key::Enter:
        return WithAlt(P.Modifiers, "\r");
    case Key::Tab:
        if (P.Modifiers & pckeys::Shift) {
            return "\x1b[Z";
        }
        return WithAlt(P.Modifiers, "\t");
    case Key::Backspace:
        return WithAlt(P.Modifiers, "\x7f");
    case Key::Text:
        return P.Text;
    }
    return {};
}

std::vector<int> Decode(const std::vector<Press> &Presses) {
    std::vector<std::string> Chunks;
    Chunks.reserve(Presses.size());
    for (const Press &P : Presses) {
        Chunks.push_back(Sent(P));
    }
    return terminaltest::DecodeChunks(Chunks, true);
}

class TerminalKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(TerminalKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().Presses), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, TerminalKeys, testing::ValuesIn(pckeys::PcKeys),
                         testsupport::CaseName());

} // namespace

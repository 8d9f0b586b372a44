// The key table through the terminal driver's decoder: each press as the bytes xterm sends
// for it, with a pause after each press.
#include "pc_keys.h"

#include "platform/drivers/terminal/keymap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pckeys::Key;
using pckeys::Press;

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4.
int ModifierParameter(unsigned held) {
    return 1 + ((held & pckeys::Shift) ? 1 : 0) + ((held & pckeys::Alt) ? 2 : 0) +
           ((held & pckeys::Ctrl) ? 4 : 0);
}

// A key of the form ESC [ final or ESC [ 1 ; m final.
std::string Cursor(char final_byte, unsigned held) {
    const int m = ModifierParameter(held);
    return m == 1 ? std::string("\x1b[") + final_byte : "\x1b[1;" + std::to_string(m) + final_byte;
}

// A key of the form ESC [ n ~ or ESC [ n ; m ~.
std::string Tilde(int n, unsigned held) {
    const int m = ModifierParameter(held);
    return "\x1b[" + std::to_string(n) + (m == 1 ? "" : ";" + std::to_string(m)) + "~";
}

std::string WithAlt(unsigned held, const std::string &bytes) {
    return (held & pckeys::Alt) ? "\x1b" + bytes : bytes;
}

std::string Sent(const Press &p) {
    switch (p.key) {
    case Key::Character:
        if (p.held & pckeys::Ctrl) {
            // Ctrl+2 sends the zero byte, Ctrl with a letter its control character.
            const char c = p.text[0];
            return std::string(1, c == '2' ? '\0' : static_cast<char>(c & 0x1F));
        }
        return WithAlt(p.held, p.text);
    case Key::Up:
        return Cursor('A', p.held);
    case Key::Down:
        return Cursor('B', p.held);
    case Key::Right:
        return Cursor('C', p.held);
    case Key::Left:
        return Cursor('D', p.held);
    case Key::Home:
        return Cursor('H', p.held);
    case Key::End:
        return Cursor('F', p.held);
    case Key::Ins:
        return Tilde(2, p.held);
    case Key::Del:
        return Tilde(3, p.held);
    case Key::PgUp:
        return Tilde(5, p.held);
    case Key::PgDn:
        return Tilde(6, p.held);
    case Key::Function: {
        if (p.number <= 4) {
            return ModifierParameter(p.held) == 1
                       ? std::string("\x1bO") + char('P' + p.number - 1)
                       : Cursor(static_cast<char>('P' + p.number - 1), p.held);
        }
        constexpr int Numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return Tilde(Numbers[p.number - 5], p.held);
    }
    case Key::Keypad:
        // The keypad in application mode.
        return std::string("\x1bO") + static_cast<char>('p' + p.number);
    case Key::Esc:
        return WithAlt(p.held, "\x1b");
    case Key::Enter:
        return WithAlt(p.held, "\r");
    case Key::Tab:
        if (p.held & pckeys::Shift) {
            return "\x1b[Z";
        }
        return WithAlt(p.held, "\t");
    case Key::Backspace:
        return WithAlt(p.held, "\x7f");
    case Key::Text:
        return p.text;
    }
    return {};
}

std::vector<int> Decode(const std::vector<Press> &presses) {
    terminal::KeyDecoder decoder(true);
    std::vector<int> out;
    for (const Press &p : presses) {
        for (const char byte : Sent(p)) {
            decoder.Feed(static_cast<std::uint8_t>(byte));
        }
        if (decoder.Waiting()) {
            decoder.Expire();
        }
        while (decoder.HasKey()) {
            out.push_back(decoder.PopKey());
        }
    }
    return out;
}

class TerminalKeys : public testing::TestWithParam<pckeys::Expectation> {};

TEST_P(TerminalKeys, GiveThePcKeyBytes) {
    EXPECT_EQ(Decode(GetParam().presses), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, TerminalKeys, testing::ValuesIn(pckeys::PcKeys),
                         [](const auto &info) { return pckeys::TestName(info.param); });

} // namespace

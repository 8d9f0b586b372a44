// The terminal's input as the driver reads it from open on: answers to the open-time questions
// and keys in one stream. No answer, whole or cut off, 7-bit or 8-bit, may be a key, and none
// may take a key along; letters of other layouts, whose UTF-8 bytes look like C1 controls,
// stay keys.
#include "platform/drivers/terminal/input.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

using terminal::Millis;

constexpr Millis Delay{terminal::EscDelayMs};
constexpr Millis Limit{terminal::StringLimitMs};

struct Arrival {
    Millis At;
    std::string Bytes;
};

struct Case {
    const char *Name;
    std::vector<Arrival> Input;
    // What the answers said.
    bool Done;
    bool Kitty;
    bool Sixel;
    int CellWidth;
    std::vector<int> Keys;
    bool Utf8 = true;
};

void PrintTo(const Case &C, std::ostream *Os) {
    *Os << C.Name;
}

class AnswersAmongKeys : public testing::TestWithParam<Case> {};

TEST_P(AnswersAmongKeys, AreReadAsAnswersAndLeaveTheKeysAsTyped) {
    const Case &C = GetParam();
    terminal::TerminalInput Input(C.Utf8);
    for (const Arrival &A : C.Input) {
        Input.Tick(A.At);
        Input.Feed(reinterpret_cast<const std::uint8_t *>(A.Bytes.data()), A.Bytes.size(), A.At);
    }
    Input.Finish();
    std::vector<int> Keys;
    while (Input.HasKey()) {
        Keys.push_back(Input.PopKey());
    }
    EXPECT_EQ(Keys, C.Keys);
    EXPECT_EQ(Input.AnswersDone(), C.Done);
    EXPECT_EQ(Input.Answers().Kitty, C.Kitty);
    EXPECT_EQ(Input.Answers().Sixel, C.Sixel);
    EXPECT_EQ(Input.Answers().CellWidth, C.CellWidth);
}

// The rest of what xterm as a VT340 answers, after kitty's answer.
const std::string XtermRest = "\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[?63;1;2;4;6;9;15;16;22;28c";

const Case Cases[] = {
    // kitty's answer without its terminator: the next answer's Esc ends it, and not one of
    // their digits is a command.
    {"kitty answer without its terminator",
     {{Millis(0), "\x1b_Gi=31;OK" + XtermRest + "1"}},
     true,
     false,
     true,
     6,
     {'1'}},
    // An error answer of any length is passed over to its end.
    {"kitty error longer than any answer",
     {{Millis(0), "\x1b_Gi=31;EINVAL:" + std::string(300, '5') + "\x1b\\" + XtermRest + "1"}},
     true,
     false,
     true,
     6,
     {'1'}},
    {"kitty error split by a pause",
     {{Millis(0), "\x1b_Gi=31;EINVAL:" + std::string(300, '5')},
      {Delay, std::string(300, '6') + "\x1b\\1"}},
     false,
     false,
     false,
     0,
     {'1'}},
    // Answers in 8-bit form, as xterm sends them after S8C1T.
    {"8-bit answers",
     {{Millis(0), "\x9fGi=31;OK\x9c\x9b?2;0;1000;1000S\x9b"
                  "6;13;6t\x9b?63;1;2;4;6;9;15;16;22;28c1"}},
     true,
     true,
     true,
     6,
     {'1'}},
    {"8-bit dcs",
     {{Millis(0), "\x90"
                  "1$r0m\x9c\x9b?62c2"}},
     true,
     false,
     false,
     0,
     {'2'}},
    {"c1 in utf-8 form",
     {{Millis(0), "\xc2\x9b?62;4c\xc2\x9b"
                  "6;16;8t3"}},
     true,
     false,
     true,
     8,
     {'3'}},
    {"8-bit answers where the terminal does not send utf-8",
     {{Millis(0), "\x9b?62;4c\x9b"
                  "6;16;8t4"}},
     true,
     false,
     true,
     8,
     {'4'},
     false},
    // An APC that never ends takes no key typed after its time.
    {"apc that never ends",
     {{Millis(0), "\x1b_Gi=31;OK"}, {Limit, "1357"}},
     false,
     false,
     false,
     0,
     {'1', '3', '5', '7'}},
    {"apc that never ends, then esc",
     {{Millis(0), "\x1b_Gi=31;OK"}, {Delay, "\x1b"}},
     false,
     false,
     false,
     0,
     {keys::Esc}},
    // Letters of a Russian layout, whose second bytes are in the C1 range: Л М П Я.
    {"cyrillic letters stay keys",
     {{Millis(0), "\xd0\x9b\xd0\x9c\xd0\x9f\xd0\xaf"}},
     false,
     false,
     false,
     0,
     {0x8B, 0x8C, 0x8F, 0x9F}},
    {"cyrillic letters among 8-bit answers",
     {{Millis(0), "\xd0\x9b\x9b?62;4c\xd0\x9f"}},
     true,
     false,
     true,
     0,
     {0x8B, 0x8F}},
};

INSTANTIATE_TEST_SUITE_P(TerminalInput, AnswersAmongKeys, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &Info) {
                             std::string Name;
                             for (const char *C = Info.param.Name; *C != '\0'; ++C) {
                                 Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                             }
                             return Name;
                         });

} // namespace

#include "platform/drivers/terminal/answers.h"
#include "platform/drivers/terminal/input.h"
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::Millis;
using terminal::TerminalAnswers;
using terminal::TerminalInput;

constexpr int X = keys::Extended;

// What arrives in each read during the wait, what it tells, and the keys it leaves.
struct Case {
    const char *Name;
    std::vector<std::string> Reads;
    bool Done;
    bool Kitty;
    bool Sixel;
    std::vector<int> Keys;
};

void Feed(TerminalInput &Input, const std::string &Bytes, Millis Now = Millis(0)) {
    Input.Feed(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size(), Now);
}

TerminalInput Read(const std::vector<std::string> &Reads) {
    TerminalInput Input(true);
    for (const std::string &Bytes : Reads) {
        Feed(Input, Bytes);
    }
    return Input;
}

std::vector<int> KeysAtTheEnd(TerminalInput &Input) {
    Input.Finish();
    std::vector<int> Keys;
    while (Input.HasKey()) {
        Keys.push_back(Input.PopKey());
    }
    return Keys;
}

TEST(AnswerReader, TellsTheModesFromWhatRealTerminalsAnswer) {
    const Case Cases[] = {
        {"xterm as a VT340", {"\x1b[?63;1;2;4;6;9;15;16;22;28c"}, true, false, true, {}},
        {"xterm as it starts", {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}, true, false, false, {}},
        {"kitty 0.26", {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c"}, true, true, false, {}},
        {"tmux 3.3", {"\x1b[?1;2c"}, true, false, false, {}},
        {"a graphics error is no kitty",
         {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;4c"},
         true,
         false,
         true,
         {}},
        {"another image's OK is not ours", {"\x1b_Gi=7;OK\x1b\\\x1b[?62c"}, true, false, false, {}},
        {"an id that only begins with ours",
         {"\x1b_Gi=310;OK\x1b\\\x1b[?62c"},
         true,
         false,
         false,
         {}},
        {"4 as a longer number is no sixel", {"\x1b[?64;14;40c"}, true, false, false, {}},
        // Split at every awkward place: inside the string, after Esc, inside the parameters.
        {"split answers",
         {"\x1b", "_Gi=3", "1;OK\x1b", "\\\x1b[", "?62;", "4", "c"},
         true,
         true,
         true,
         {}},
        // Nothing: a multiplexer or a serial line that answers no question.
        {"absent", {}, false, false, false, {}},
        {"only kitty so far", {"\x1b_Gi=31;OK\x1b\\"}, false, true, false, {}},
        // Keys typed while waiting are kept, in order, around the answers.
        {"keys around answers",
         {"1\x1b[A\x1b[?62;c", "2"},
         true,
         false,
         false,
         {'1', X, 0x48, '2'}},
        {"Alt with a key", {"\x1bn\x1b[?62;c"}, true, false, false, {X, 0x31}},
        // A control byte inside a string cuts it off and is a key; what follows is read afresh.
        {"garbled string",
         {"\x1b_Gi=31;O\rK\x1b\\\x1b[?62;c"},
         true,
         false,
         false,
         {keys::Enter, 'K', X, 0x2B}},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        TerminalInput Input = Read(C.Reads);
        EXPECT_EQ(Input.AnswersDone(), C.Done);
        EXPECT_EQ(Input.Answers().Kitty, C.Kitty);
        EXPECT_EQ(Input.Answers().Sixel, C.Sixel);
        EXPECT_EQ(KeysAtTheEnd(Input), C.Keys);
    }
}

TEST(AnswerReader, ReadsTheSizesTerminalsState) {
    TerminalInput Input = Read({"\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;520;720t\x1b[?63;4c"});
    const TerminalAnswers &Answers = Input.Answers();
    EXPECT_EQ(Answers.SixelMaxWidth, 1000);
    EXPECT_EQ(Answers.SixelMaxHeight, 1000);
    EXPECT_EQ(Answers.CellWidth, 6);
    EXPECT_EQ(Answers.CellHeight, 13);
    EXPECT_EQ(Answers.TextWidth, 720);
    EXPECT_EQ(Answers.TextHeight, 520);
    EXPECT_EQ(KeysAtTheEnd(Input), std::vector<int>{});

    // A failure status, and sizes of nothing, say nothing.
    TerminalInput Refused = Read({"\x1b[?2;3;0S\x1b[6;0;0t\x1b[?62c"});
    EXPECT_EQ(Refused.Answers().SixelMaxWidth, 0);
    EXPECT_EQ(Refused.Answers().CellWidth, 0);
    EXPECT_EQ(KeysAtTheEnd(Refused), std::vector<int>{});
}

// An answer cut off by the end of the wait is still read as one when its rest comes, within
// the Esc delay for a control sequence and within the string's time for a string: no part of
// it is a key.
TEST(AnswerReader, AnAnswerCutOffByTheEndOfTheWaitEndsLater) {
    const struct {
        const char *Part;
        const char *Rest;
        Millis After;
    } Cases[] = {
        {"\x1b", "[?62;4c", Millis(terminal::EscDelayMs - 1)},
        {"\x1b[?63;1;2", ";4c", Millis(terminal::EscDelayMs - 1)},
        {"\x1b_Gi=31;O", "K\x1b\\", Millis(terminal::StringLimitMs - 1)},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Part);
        TerminalInput Input = Read({C.Part});
        EXPECT_FALSE(Input.AnswersDone());
        ASSERT_TRUE(Input.Deadline().has_value());
        EXPECT_GT(*Input.Deadline(), C.After);
        Input.Tick(C.After);
        Feed(Input, C.Rest, C.After);
        EXPECT_EQ(KeysAtTheEnd(Input), std::vector<int>{});
    }
}

} // namespace

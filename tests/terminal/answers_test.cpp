#include "platform/drivers/terminal/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::AnswerReader;
using terminal::TerminalAnswers;

// What arrives in each read, what it tells, and what is left for the keys.
struct Case {
    const char *Name;
    std::vector<std::string> Reads;
    bool Done;
    bool Kitty;
    bool Sixel;
    std::string Typed;
};

AnswerReader Read(const std::vector<std::string> &Reads) {
    AnswerReader Reader;
    for (const std::string &Bytes : Reads) {
        Reader.Feed(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size());
    }
    return Reader;
}

TEST(AnswerReader, TellsTheModesFromWhatRealTerminalsAnswer) {
    const Case Cases[] = {
        {"xterm as a VT340", {"\x1b[?63;1;2;4;6;9;15;16;22;28c"}, true, false, true, ""},
        {"xterm as it starts", {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}, true, false, false, ""},
        {"kitty 0.26", {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c"}, true, true, false, ""},
        {"tmux 3.3", {"\x1b[?1;2c"}, true, false, false, ""},
        {"a graphics error is no kitty",
         {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;4c"},
         true,
         false,
         true,
         ""},
        {"another image's OK is not ours", {"\x1b_Gi=7;OK\x1b\\\x1b[?62c"}, true, false, false, ""},
        {"4 as a longer number is no sixel", {"\x1b[?64;14;40c"}, true, false, false, ""},
        // Split at every awkward place: inside the string, after Esc, inside the parameters.
        {"split answers",
         {"\x1b", "_Gi=3", "1;OK\x1b", "\\\x1b[", "?62;", "4", "c"},
         true,
         true,
         true,
         ""},
        // Nothing: a multiplexer or a serial line that answers no question.
        {"absent", {}, false, false, false, ""},
        {"only kitty so far", {"\x1b_Gi=31;OK\x1b\\"}, false, true, false, ""},
        // Keys typed while waiting are kept, in order, around the answers.
        {"keys around answers", {"1\x1b[A\x1b[?62;c", "2"}, true, false, false, "1\x1b[A2"},
        {"Alt with a key", {"\x1bn\x1b[?62;c"}, true, false, false, "\x1bn"},
        // Garbage is dropped, and a control byte inside a string is a key.
        {"garbled string", {"\x1b_Gi=31;O\rK\x1b\\\x1b[?62;c"}, true, false, false, "\rK\x1b\\"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        AnswerReader Reader = Read(C.Reads);
        EXPECT_EQ(Reader.Done(), C.Done);
        EXPECT_EQ(Reader.Answers().kitty, C.Kitty);
        EXPECT_EQ(Reader.Answers().sixel, C.Sixel);
        Reader.Finish();
        EXPECT_EQ(Reader.TakeTyped(), C.Typed);
    }
}

TEST(AnswerReader, ReadsTheSizesTerminalsState) {
    AnswerReader Reader = Read({"\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;520;720t\x1b[?63;4c"});
    const TerminalAnswers &Answers = Reader.Answers();
    EXPECT_EQ(Answers.sixel_max_width, 1000);
    EXPECT_EQ(Answers.sixel_max_height, 1000);
    EXPECT_EQ(Answers.cell_width, 6);
    EXPECT_EQ(Answers.cell_height, 13);
    EXPECT_EQ(Answers.text_width, 720);
    EXPECT_EQ(Answers.text_height, 520);
    EXPECT_EQ(Reader.TakeTyped(), "");

    // A failure status, and sizes of nothing, say nothing.
    AnswerReader Refused = Read({"\x1b[?2;3;0S\x1b[6;0;0t\x1b[?62c"});
    EXPECT_EQ(Refused.Answers().sixel_max_width, 0);
    EXPECT_EQ(Refused.Answers().cell_width, 0);
    EXPECT_EQ(Refused.TakeTyped(), "");
}

// An answer cut off by the end of the wait goes to the key decoder as it stands, which then
// swallows its rest when that comes late.
TEST(AnswerReader, AnUnfinishedAnswerIsHandedOnWhole) {
    for (const std::string &Part :
         {std::string("\x1b"), std::string("\x1b[?63;1;2"), std::string("\x1b_Gi=31;O")}) {
        AnswerReader Reader = Read({Part});
        EXPECT_FALSE(Reader.Done());
        Reader.Finish();
        EXPECT_EQ(Reader.TakeTyped(), Part);
    }
}

} // namespace

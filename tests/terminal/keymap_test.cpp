#include "platform/drivers/terminal/input.h"

#include "platform/keys.h"
#include "tests/terminal/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes as the terminal sends them, in chunks; between two chunks (and after the last) nothing
// arrives within the Esc delay.
struct Case {
    std::vector<std::string> Chunks;
    std::vector<int> Keys;
    bool Utf8 = true;
};

std::vector<int> Decode(const Case &C) {
    return terminaltest::DecodeChunks(C.Chunks, C.Utf8);
}

void Check(const std::vector<Case> &Cases) {
    for (const Case &C : Cases) {
        std::string Shown;
        for (const std::string &Chunk : C.Chunks) {
            for (unsigned char Byte : Chunk) {
                Shown += Byte >= 0x20 && Byte < 0x7F ? std::string(1, static_cast<char>(Byte))
                                                     : "\\x" + std::to_string(Byte);
            }
            Shown += " | ";
        }
        EXPECT_EQ(Decode(C), C.Keys) << Shown;
    }
}

constexpr int X = keys::Extended;

TEST(KeyDecoder, OrdinaryKeysAreTheirCharacters) {
    Check({
        {{"1"}, {'1'}},
        {{"12345678"}, {'1', '2', '3', '4', '5', '6', '7', '8'}},
        {{"\r"}, {keys::Enter}},
        {{"\t"}, {keys::Tab}},
        // Backspace sends DEL on most terminals, Ctrl+H on some.
        {{"\x7f"}, {keys::Backspace}},
        {{"\b"}, {keys::Backspace}},
        // Ctrl+@ (Ctrl+Space) has no character; the PC gave it an extended code.
        {{std::string(1, '\0')}, {X, keys::CtrlAt}},
        {{"\x03"}, {3}},
    });
}

TEST(KeyDecoder, EscIsEscOnlyWhenNothingFollowsWithinTheDelay) {
    Check({
        {{"\x1b"}, {keys::Esc}},
        {{"\x1b", "\x1b"}, {keys::Esc, keys::Esc}},
        // The same bytes with a pause after the Esc are Esc and two characters.
        {{"\x1b", "[A"}, {keys::Esc, '[', 'A'}},
        {{"\x1b", "n"}, {keys::Esc, 'n'}},
        {{"\x1b", "1"}, {keys::Esc, '1'}},
        {{"1\x1b"}, {'1', keys::Esc}},
    });
}

TEST(KeyDecoder, CursorAndEditingKeysInCsiAndSs3Form) {
    Check({
        {{"\x1b[A"}, {X, keys::Up}},    {{"\x1bOA"}, {X, keys::Up}},
        {{"\x1b[B"}, {X, keys::Down}},  {{"\x1bOB"}, {X, keys::Down}},
        {{"\x1b[C"}, {X, keys::Right}}, {{"\x1bOC"}, {X, keys::Right}},
        {{"\x1b[D"}, {X, keys::Left}},  {{"\x1bOD"}, {X, keys::Left}},
        {{"\x1b[H"}, {X, keys::Home}},  {{"\x1bOH"}, {X, keys::Home}},
        {{"\x1b[F"}, {X, keys::End}},   {{"\x1bOF"}, {X, keys::End}},
        {{"\x1b[1~"}, {X, keys::Home}}, {{"\x1b[7~"}, {X, keys::Home}},
        {{"\x1b[4~"}, {X, keys::End}},  {{"\x1b[8~"}, {X, keys::End}},
        {{"\x1b[2~"}, {X, keys::Ins}},  {{"\x1b[3~"}, {X, keys::Del}},
        {{"\x1b[5~"}, {X, keys::PgUp}}, {{"\x1b[6~"}, {X, keys::PgDn}},
    });
}

TEST(KeyDecoder, FunctionKeysInEveryCommonForm) {
    Check({
        {{"\x1bOP"}, {X, 0x3B}},
        {{"\x1bOQ"}, {X, 0x3C}},
        {{"\x1bOR"}, {X, 0x3D}},
        {{"\x1bOS"}, {X, 0x3E}},
        {{"\x1b[11~"}, {X, 0x3B}},
        {{"\x1b[12~"}, {X, 0x3C}},
        {{"\x1b[13~"}, {X, 0x3D}},
        {{"\x1b[14~"}, {X, 0x3E}},
        {{"\x1b[15~"}, {X, 0x3F}},
        {{"\x1b[17~"}, {X, 0x40}},
        {{"\x1b[18~"}, {X, 0x41}},
        {{"\x1b[19~"}, {X, 0x42}},
        {{"\x1b[20~"}, {X, 0x43}},
        {{"\x1b[21~"}, {X, 0x44}},
        {{"\x1b[23~"}, {X, keys::F11}},
        {{"\x1b[24~"}, {X, keys::F12}},
        // The Linux console.
        {{"\x1b[[A"}, {X, 0x3B}},
        {{"\x1b[[E"}, {X, 0x3F}},
    });
}

TEST(KeyDecoder, ModifiedKeysTakeThePcCodeOfTheirModifier) {
    Check({
        {{"\x1b[1;5A"}, {X, keys::CtrlUp}},
        {{"\x1b[1;5D"}, {X, keys::CtrlLeft}},
        {{"\x1b[1;5C"}, {X, keys::CtrlRight}},
        {{"\x1b[1;5H"}, {X, keys::CtrlHome}},
        {{"\x1b[1;5F"}, {X, keys::CtrlEnd}},
        {{"\x1b[5;5~"}, {X, keys::CtrlPgUp}},
        {{"\x1b[6;5~"}, {X, keys::CtrlPgDn}},
        // Shift leaves a cursor key as it is.
        {{"\x1b[1;2A"}, {X, keys::Up}},
        {{"\x1b[1;3A"}, {X, keys::AltUp}},
        {{"\x1b[1;7B"}, {X, keys::AltDown}},
        {{"\x1b[1;2P"}, {X, 0x54}},
        {{"\x1bO5P"}, {X, 0x5E}},
        {{"\x1b[15;5~"}, {X, 0x62}},
        {{"\x1b[21;3~"}, {X, 0x71}},
        {{"\x1b[23;2~"}, {X, keys::ShiftF11}},
        {{"\x1b[24;3~"}, {X, keys::AltF12}},
        {{"\x1b[Z"}, {X, keys::ShiftTab}},
        // Alt sent as an Esc before the key's own sequence.
        {{"\x1b\x1b[A"}, {X, keys::AltUp}},
        {{"\x1b\x1bOP"}, {X, 0x68}},
    });
}

TEST(KeyDecoder, AltIsAnEscPrefixNeverEsc) {
    Check({
        {{"\x1bn"}, {X, 0x31}},
        {{"\x1bm"}, {X, 0x32}},
        {{"\x1bN"}, {X, 0x31}},
        {{"\x1bq"}, {X, 0x10}},
        {{"\x1b"
          "1"},
         {X, 0x78}},
        {{"\x1b"
          "0"},
         {X, 0x81}},
        {{"\x1b="}, {X, 0x83}},
        {{"\x1b\x7f"}, {X, keys::AltBackspace}},
        {{"\x1b\r"}, {X, keys::AltEnter}},
        {{"\x1b\t"}, {X, keys::AltTab}},
        {{"\x1b\x1b"}, {X, keys::AltEsc}},
        // Alt+[ and Alt+Shift+O begin like sequences and are known only when nothing follows.
        {{"\x1b["}, {X, 0x1A}},
        {{"\x1bO"}, {X, 0x18}},
        {{"\x1b/"}, {X, 0x35}},
        // Alt with a key that had no code is dropped rather than taken for Esc.
        {{"\x1b!"}, {}},
        {{"\x1b\x01"}, {}},
    });
}

TEST(KeyDecoder, KeypadInApplicationModeGivesItsCharacters) {
    Check({
        {{"\x1bOp\x1bOq\x1bOy"}, {'0', '1', '9'}},
        {{"\x1bOM"}, {keys::Enter}},
        {{"\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn"}, {'+', '-', '*', '/', '.'}},
    });
}

// Nothing inside a sequence leaks out as a key: a leaked "1" or "5" would run a command.
TEST(KeyDecoder, OtherSequencesAreDroppedWhole) {
    Check({
        {{"\x1b[200~2\x1b[201~"}, {'2'}},
        {{"\x1b[<0;15;5M1"}, {'1'}},
        {{"\x1b[?1;2c"}, {}},
        {{"\x1b[I\x1b[O"}, {}},
        {{"\x1b[99~3"}, {'3'}},
        {{"\x1b[1;5Q4"}, {X, 0x5F, '4'}},
        {{"\x1b[" + std::string(40, '1') + "~5"}, {'5'}},
        // Numbers too large for any key saturate; the key is ignored.
        {{"\x1b[99999999999999~6"}, {'6'}},
        {{"\x1b[1;99999999999999A7"}, {'7'}},
        {{"\x1bO99999999999999P8"}, {'8'}},
        {{"\x1b[9999999999999999;5~1"}, {'1'}},
        {{"\x1b[1;17A2"}, {'2'}},
        // A sequence cut off by a pause is dropped, and what comes after is read afresh.
        {{"\x1b[1;", "5A"}, {'5', 'A'}},
        {{"\x1b[15", "~"}, {'~'}},
        // A control byte ends a sequence and is a key of its own.
        {{"\x1b[1\r"}, {keys::Enter}},
        {{"\x1b[1\x1b"}, {keys::Esc}},
    });
}

// What terminals answer when asked what they can show, arriving late among the keys: the
// answers are full of digits, and not one may turn the cube.
TEST(KeyDecoder, TerminalAnswersAreNeverKeys) {
    Check({
        // Device attributes: xterm -ti vt340, kitty, tmux.
        {{"\x1b[?63;1;2;4;6;9;15;16;22;28c1"}, {'1'}},
        {{"\x1b[?62;c"}, {}},
        {{"\x1b[?1;2c3"}, {'3'}},
        // kitty's graphics answers, OK or an error.
        {{"\x1b_Gi=31;OK\x1b\\5"}, {'5'}},
        {{"\x1b_Gi=31;EINVAL:Zero width/height not allowed\x1b\\"}, {}},
        // The text area and cell sizes, and the largest sixel picture.
        {{"\x1b[4;524;724t7"}, {'7'}},
        {{"\x1b[6;13;6t"}, {}},
        {{"\x1b[?2;0;1000;1000S8"}, {'8'}},
        {{"\x1b[?2;3;0S"}, {}},
        // Answers back to back, and one split by a pause inside kitty's string.
        {{"\x1b_Gi=31;OK\x1b\\\x1b[?62;c\x1b[6;16;8t"}, {}},
        {{"\x1b_Gi=31;", "OK\x1b\\2"}, {'2'}},
        // A string cut off: Esc still ends the program, Enter is still a key.
        {{"\x1b_Gi=31;O", "\x1b"}, {keys::Esc}},
        {{"\x1b_Gi=3\r1"}, {keys::Enter, '1'}},
        // Esc _ followed by anything but G is no answer, and the key after it counts.
        {{"\x1b_1"}, {'1'}},
    });
}

// A string that never ends gives the keys back once its time is over, however long it grew:
// what comes after that is read afresh.
TEST(KeyDecoder, AStringThatNeverEndsStopsSwallowingKeys) {
    std::vector<std::string> Chunks = {"\x1b_G" + std::string(2000, 'x')};
    for (int Waited = 0; Waited < terminal::StringLimitMs; Waited += terminal::EscDelayMs) {
        Chunks.emplace_back();
    }
    Chunks.emplace_back("1");
    EXPECT_EQ(terminaltest::DecodeChunks(Chunks, true), std::vector<int>{'1'});
}

TEST(KeyDecoder, SplitReadsWithinTheDelayMakeOneKey) {
    terminal::TerminalInput Input(true);
    terminal::Millis Now{0};
    for (char Byte : std::string("\x1b[1;5")) {
        Input.Feed(reinterpret_cast<const std::uint8_t *>(&Byte), 1, Now);
        Now += terminal::Millis(terminal::EscDelayMs - 1);
        Input.Tick(Now);
        EXPECT_TRUE(Input.KeyMayFollow());
        EXPECT_FALSE(Input.HasKey());
    }
    const std::uint8_t Final = 'A';
    Input.Feed(&Final, 1, Now);
    EXPECT_FALSE(Input.KeyMayFollow());
    EXPECT_FALSE(Input.Deadline().has_value());
    ASSERT_TRUE(Input.HasKey());
    EXPECT_EQ(Input.PopKey(), X);
    EXPECT_EQ(Input.PopKey(), keys::CtrlUp);
    EXPECT_FALSE(Input.HasKey());
}

TEST(KeyDecoder, LettersOfOtherLayoutsArriveInCodePage866) {
    Check({
        {{"\xd0\x90\xd0\xaf\xd0\xb0\xd0\xbf\xd1\x80\xd1\x8f"},
         {0x80, 0x9F, 0xA0, 0xAF, 0xE0, 0xEF}},
        {{"\xd0\x81\xd1\x91"}, {0xF0, 0xF1}},
        // No code page 866 letter: dropped whole, bytes and all.
        {{"\xc3\xa9"
          "1\xe2\x82\xac"
          "2\xf0\x9f\x98\x80"
          "3"},
         {'1', '2', '3'}},
        {{"\x1b\xd0\x90"
          "4"},
         {'4'}},
        // A broken character is dropped and the next byte still counts.
        {{"\xd0"
          "5"},
         {'5'}},
        // Where the terminal does not send UTF-8 its bytes beyond the C1 controls are passed on.
        {{"\xd0\xb0"}, {0xD0, 0xB0}, false},
    });
}

} // namespace

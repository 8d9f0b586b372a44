// The tokenizer alone: bytes, with the time they arrive, in; sequences out.
#include "platform/drivers/terminal/sequences.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using terminal::Millis;
using terminal::Sequence;
using terminal::SequenceKind;

constexpr Millis Delay{terminal::EscDelayMs};
constexpr Millis Limit{terminal::StringLimitMs};

// Bytes that arrive at a time; with no bytes, only the time that has come.
struct Arrival {
    Millis At;
    std::string Bytes;
};

struct Case {
    const char *Name;
    std::vector<Arrival> Input;
    std::vector<std::string> Sequences; // as Describe writes them
    bool Utf8 = true;
};

void PrintTo(const Case &C, std::ostream *Os) {
    *Os << C.Name;
}

std::string Quoted(const std::string &Text) {
    std::string Out = "\"";
    for (const unsigned char C : Text) {
        if (C >= 0x20 && C < 0x7F) {
            Out += static_cast<char>(C);
        } else {
            char Hex[8];
            std::snprintf(Hex, sizeof Hex, "\\x%02x", C);
            Out += Hex;
        }
    }
    return Out + "\"";
}

std::string CodeName(char32_t Code) {
    if (Code >= 0x20 && Code < 0x7F) {
        return std::string("'") + static_cast<char>(Code) + "'";
    }
    char Name[16];
    std::snprintf(Name, sizeof Name, "U+%04X", static_cast<unsigned>(Code));
    return Name;
}

std::string Describe(const Sequence &S) {
    std::string Out = S.Alt ? "alt " : "";
    const std::string Text =
        S.TooLong ? std::to_string(S.Text.size()) + " bytes, too long" : Quoted(S.Text);
    switch (S.Kind) {
    case SequenceKind::Character:
        return Out + CodeName(S.Code);
    case SequenceKind::Esc:
        return Out + "esc";
    case SequenceKind::Csi:
        return Out + "csi " + Text + " " + CodeName(S.Code);
    case SequenceKind::Ss3:
        return Out + "ss3 " + Text + " " + CodeName(S.Code);
    case SequenceKind::String:
        break;
    }
    const char *Kind = S.Code == '_'   ? "apc"
                       : S.Code == 'P' ? "dcs"
                       : S.Code == ']' ? "osc"
                       : S.Code == '^' ? "pm"
                                       : "sos";
    return Out + Kind + " " + Text + (S.Terminated ? " ended" : " cut");
}

class Tokenizing : public testing::TestWithParam<Case> {};

TEST_P(Tokenizing, SplitsTheInputIntoItsSequences) {
    const Case &C = GetParam();
    terminal::Tokenizer Tokens(C.Utf8);
    std::vector<std::string> Got;
    for (const Arrival &A : C.Input) {
        Tokens.Tick(A.At);
        for (const char Byte : A.Bytes) {
            Tokens.Feed(static_cast<std::uint8_t>(Byte), A.At);
        }
        while (Tokens.HasSequence()) {
            Got.push_back(Describe(Tokens.Pop()));
        }
    }
    EXPECT_EQ(Got, C.Sequences);
}

const std::string Digits300(300, '1');

const Case Cases[] = {
    {"characters and control bytes", {{Millis(0), "1\r\x7f"}}, {"'1'", "U+000D", "U+007F"}},
    // An Esc waits for what follows it: alone, or another Esc, it is the Esc key.
    {"esc after the delay", {{Millis(0), "\x1b"}, {Delay, ""}}, {"esc"}},
    {"esc esc is alt esc", {{Millis(0), "\x1b\x1b"}, {Delay, ""}}, {"alt esc"}},
    {"esc still waiting", {{Millis(0), "\x1b"}, {Delay - Millis(1), ""}}, {}},
    {"alt with a key", {{Millis(0), "\x1bn\x1b\r"}}, {"alt 'n'", "alt U+000D"}},
    {"alt with a cyrillic letter", {{Millis(0), "\x1b\xd0\x90"}}, {"alt U+0410"}},
    // Control sequences in both forms, and the C1 control in UTF-8 form.
    {"csi", {{Millis(0), "\x1b[1;5A\x1b[?62;4c"}}, {"csi \"1;5\" 'A'", "csi \"?62;4\" 'c'"}},
    {"csi in 8 bits",
     {{Millis(0), "\x9b?62;4c\x9b"
                  "6;13;6t"}},
     {"csi \"?62;4\" 'c'", "csi \"6;13;6\" 't'"}},
    {"csi in utf-8 form", {{Millis(0), "\xc2\x9b?62c"}}, {"csi \"?62\" 'c'"}},
    {"alt before a sequence", {{Millis(0), "\x1b\x1b[A"}}, {"alt csi \"\" 'A'"}},
    {"ss3 in both forms",
     {{Millis(0), "\x1bOP\x8fQ\x1bO5P"}},
     {"ss3 \"\" 'P'", "ss3 \"\" 'Q'", "ss3 \"5\" 'P'"}},
    {"the linux console's f1", {{Millis(0), "\x1b[[A"}}, {"csi \"[\" 'A'"}},
    // Alt+[ and Alt+Shift+O until something follows; the 8-bit forms are no keys at all.
    {"alt [ alone", {{Millis(0), "\x1b["}, {Delay, ""}}, {"alt '['"}},
    {"alt O alone", {{Millis(0), "\x1bO"}, {Delay, ""}}, {"alt 'O'"}},
    {"8-bit csi alone", {{Millis(0), "\x9b"}, {Delay, ""}}, {}},
    {"a sequence cut off by the delay", {{Millis(0), "\x1b[1;"}, {Delay, "5A"}}, {"'5'", "'A'"}},
    {"a control byte cuts a sequence", {{Millis(0), "\x1b[1\r"}}, {"U+000D"}},
    {"an esc cuts a sequence", {{Millis(0), "\x1b[1\x1b[B"}}, {"csi \"\" 'B'"}},
    {"a c1 control cuts a sequence",
     {{Millis(0), "\x1b[1\x9b"
                  "2c"}},
     {"csi \"2\" 'c'"}},
    {"parameters beyond any answer",
     {{Millis(0), "\x1b[" + std::string(300, '1') + "~2"}},
     {"csi 256 bytes, too long '~'", "'2'"}},
    // Control strings: kitty's answer in both forms, a DCS, an OSC that xterm ends with BEL.
    {"kitty's answer", {{Millis(0), "\x1b_Gi=31;OK\x1b\\"}}, {"apc \"Gi=31;OK\" ended"}},
    {"kitty's answer in 8 bits", {{Millis(0), "\x9fGi=31;OK\x9c"}}, {"apc \"Gi=31;OK\" ended"}},
    {"a dcs",
     {{Millis(0), "\x90"
                  "1$r0m\x9c"}},
     {"dcs \"1$r0m\" ended"}},
    {"an osc ended by bel",
     {{Millis(0), "\x9d"
                  "11;rgb:0/0/0\x07"}},
     {"osc \"11;rgb:0/0/0\" ended"}},
    {"esc _ without G is alt _", {{Millis(0), "\x1b_1"}}, {"alt '_'", "'1'"}},
    {"esc _ alone is alt _", {{Millis(0), "\x1b_"}, {Delay, "G"}}, {"alt '_'", "'G'"}},
    {"a lone st is nothing",
     {{Millis(0), "\x9c"
                  "1"}},
     {"'1'"}},
    // A string without its terminator ends at the next Esc, which begins what follows.
    {"a string cut by esc",
     {{Millis(0), "\x1b_Gi=31;OK\x1b[?2;0;1000;1000S\x1b[?62;4c"}},
     {"apc \"Gi=31;OK\" cut", "csi \"?2;0;1000;1000\" 'S'", "csi \"?62;4\" 'c'"}},
    {"a string cut by a control byte",
     {{Millis(0), "\x1b_Gi=3\r1"}},
     {"apc \"Gi=3\" cut", "U+000D", "'1'"}},
    {"a string cut by another c1 control",
     {{Millis(0), "\x9fGi=31\x9b?62c"}},
     {"apc \"Gi=31\" cut", "csi \"?62\" 'c'"}},
    // However long a string grows, it is passed over to its end, and its tail is no key.
    {"a string longer than any answer",
     {{Millis(0), "\x1b_Gi=31;E" + Digits300 + "\x1b\\1"}},
     {"apc 256 bytes, too long ended", "'1'"}},
    // A string waits longer than an Esc, but not for ever: after its limit what comes is read
    // afresh.
    {"a string over the esc delay",
     {{Millis(0), "\x1b_Gi=31;"}, {Delay * 2, "OK\x1b\\"}},
     {"apc \"Gi=31;OK\" ended"}},
    {"a string that never ends",
     {{Millis(0), "\x1b_Gi=31;OK"}, {Limit, "123"}},
     {"apc \"Gi=31;OK\" cut", "'1'", "'2'", "'3'"}},
    {"a string still within its limit",
     {{Millis(0), "\x1b_Gi=31;OK"}, {Limit - Millis(1), "123"}},
     {}},
    {"an esc after a cut-off string is the esc key",
     {{Millis(0), "\x1b_Gi=31;O\x1b"}, {Delay, ""}},
     {"apc \"Gi=31;O\" cut", "esc"}},
    {"an esc that waits past the string's limit",
     {{Millis(0), "\x1b_Gi=31;O"}, {Limit - Millis(1), "\x1b"}, {Limit, "[A"}},
     {"apc \"Gi=31;O\" cut", "csi \"\" 'A'"}},
    // Bytes 0x80..0x9F inside UTF-8 characters are text, also inside a string; one that breaks a
    // character is a C1 control.
    {"cyrillic letters with bytes of the c1 range",
     {{Millis(0), "\xd0\x9b\xd0\x9c\xd0\x9f"}},
     {"U+041B", "U+041C", "U+041F"}},
    {"a cyrillic letter inside a string",
     {{Millis(0), "\x9fGi=31;\xd0\x9c\x9c"}},
     {"apc \"Gi=31;\\xd0\\x9c\" ended"}},
    {"a c1 byte that breaks a character", {{Millis(0), "\xe0\x9b?62c"}}, {"csi \"?62\" 'c'"}},
    {"a broken character is dropped",
     {{Millis(0), "\xa0\xd0"
                  "1\xc0\xb1"}},
     {"'1'"}},
    {"a character cut off by the delay", {{Millis(0), "\xd0"}, {Delay, "\x90"}}, {}},
    // Where the terminal does not send UTF-8, 0x80..0x9F are C1 controls and the rest are
    // characters of the locale.
    {"not utf-8",
     {{Millis(0), "\x9b?62c\xd0\xb0"}},
     {"csi \"?62\" 'c'", "U+00D0", "U+00B0"},
     false},
};

INSTANTIATE_TEST_SUITE_P(Tokenizer, Tokenizing, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case> &Info) {
                             std::string Name;
                             for (const char *C = Info.param.Name; *C != '\0'; ++C) {
                                 Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                             }
                             return Name;
                         });

// When the tokenizer wants to be told the time, and whether a key may still come of what
// waits.
TEST(Tokenizer, WaitsOnlyForWhatIsOpenAndOnlyAsLongAsItMay) {
    const struct {
        const char *Bytes;
        std::optional<Millis> Deadline; // after the bytes arrived at 10 ms
        bool KeyMayFollow;
    } Cases[] = {
        {"1", std::nullopt, false},
        {"\x1b", Millis(10) + Delay, true},
        {"\x1b[1;", Millis(10) + Delay, true},
        {"\xd0", Millis(10) + Delay, true},
        {"\x1b_Gi=31", Millis(10) + Limit, false},
        {"\x9fGi=31", Millis(10) + Limit, false},
        {"\x1b_Gi=31\x1b", Millis(10) + Delay, true},
        {"\x1b_Gi=31;OK\x1b\\", std::nullopt, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(Quoted(C.Bytes));
        terminal::Tokenizer Tokens(true);
        for (const char *B = C.Bytes; *B != '\0'; ++B) {
            Tokens.Feed(static_cast<std::uint8_t>(*B), Millis(10));
        }
        EXPECT_EQ(Tokens.Deadline(), C.Deadline);
        EXPECT_EQ(Tokens.KeyMayFollow(), C.KeyMayFollow);
        Tokens.Finish();
        EXPECT_FALSE(Tokens.Deadline().has_value());
        EXPECT_FALSE(Tokens.KeyMayFollow());
    }
}

TEST(Tokenizer, ParameterNumbersSaturateAndSkipMarkers) {
    EXPECT_EQ(terminal::ParameterNumbers(""), (std::vector<long>{0}));
    EXPECT_EQ(terminal::ParameterNumbers("?63;1;;4"), (std::vector<long>{63, 1, 0, 4}));
    EXPECT_EQ(terminal::ParameterNumbers("6;" + std::string(40, '9')),
              (std::vector<long>{6, terminal::MaxParameter}));
}

} // namespace

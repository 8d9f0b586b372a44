// How a message shows text from outside: control characters written out, everything else as it
// came.
#include "platform/escape.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Runs each row of one table through escape::Shown as a test of its own and compares the whole
// result. PrintTo has gtest report a failing row by its name instead of its raw bytes.
struct EscapeCase {
    std::string Name;
    std::string Text;
    std::string Shown;
};

void PrintTo(const EscapeCase &C, std::ostream *Out) {
    *Out << C.Name;
}

// The zero byte's row gives its length, 3, since a plain literal would end at the zero. The C1 row
// is split into pieces because a hex escape takes in every hex digit after it: "\x80a" would be
// one escape.
const EscapeCase EscapeCases[] = {
    {"nothing", "", ""},
    {"plain text", "CUBE3D_SCALE=3", "CUBE3D_SCALE=3"},
    {"line ends and tabs", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
    {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
    {"escape and bell", "\033[2J\a", "\\x1B[2J\\x07"},
    {"the last control and DEL", "\x1F\x7F", "\\x1F\\x7F"},
    {"backslashes of a DOS path", "c:\\tp\\bgi\\", "c:\\tp\\bgi\\"},
    {"Cyrillic", "Диск C", "Диск C"},
    {"C1 controls in UTF-8",
     "\xC2\x80"
     "a\xC2\x9B"
     "2J",
     "\\u0080a\\u009B2J"},
    {"no-break space after C1", "\xC2\xA0", "\xC2\xA0"},
    {"a lead byte at the end", "a\xC2", "a\xC2"},
    {"bytes that are not UTF-8", "\x9B\x80\xFF", "\x9B\x80\xFF"},
};

class Escape : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ShowsControlCharactersOnly) {
    EXPECT_EQ(escape::Shown(GetParam().Text), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, Escape, testing::ValuesIn(EscapeCases), testsupport::CaseName());

} // namespace

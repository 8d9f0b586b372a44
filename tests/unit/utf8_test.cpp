#include "platform/utf8.h"

#include "platform/cp866.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char32_t R = utf8::Replacement;

std::vector<char32_t> DecodeAll(const std::string &Text) {
    std::vector<char32_t> Out;
    utf8::Decode(Text, [&Out](char32_t Code) { Out.push_back(Code); });
    return Out;
}

struct Case {
    std::string Bytes;
    std::vector<char32_t> Codes;
};

TEST(Utf8, TakesOnlyTheShortestFormOfEachCodePoint) {
    const Case Cases[] = {
        {"1", {'1'}},
        {std::string(1, '\0'), {0}},
        {"\x7F", {0x7F}},
        {"\xC2\x80", {0x80}},
        {"\xD0\x90\xD1\x8F", {0x410, 0x44F}},
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xEF\xBF\xBD", {0xFFFD}},
        {"\xF0\x90\x80\x80", {0x10000}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(DecodeAll(C.Bytes), C.Codes) << testing::PrintToString(C.Bytes);
    }
}

// Each rejected byte is one replacement, and no byte of a broken sequence becomes a character:
// an overlong Esc or "1" would be a command.
TEST(Utf8, RejectsEverythingElseWithoutTakingTheNextByte) {
    const Case Cases[] = {
        // Overlong forms.
        {"\xC0\x9B", {R, R}},
        {"\xC0\xB1", {R, R}},
        {"\xC1\xBF", {R, R}},
        {"\xE0\x80\x9B", {R, R, R}},
        {"\xE0\x9F\xBF", {R, R, R}},
        {"\xF0\x80\x80\xB1", {R, R, R, R}},
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}},
        // Surrogates and values beyond U+10FFFF.
        {"\xED\xA0\x80", {R, R, R}},
        {"\xED\xBF\xBF", {R, R, R}},
        {"\xF4\x90\x80\x80", {R, R, R, R}},
        {"\xF5\x80\x80\x80", {R, R, R, R}},
        {"\xFF", {R}},
        // Continuation bytes where no sequence was begun.
        {"\x80", {R}},
        {"\xBF"
         "1",
         {R, '1'}},
        {"\x9B", {R}},
        // A broken sequence: the byte that breaks it is read afresh.
        {"\xD0"
         "5",
         {R, '5'}},
        {"\xE2\x82"
         "5",
         {R, '5'}},
        {"\xF0\x9F\x98"
         "\x1B",
         {R, 0x1B}},
        {"\xD0\xD0\x90", {R, 0x410}},
        {"\xE2\xD0\x90", {R, 0x410}},
        // Cut short at the end.
        {"\xD0", {R}},
        {"1\xF0\x9F\x98", {'1', R}},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(DecodeAll(C.Bytes), C.Codes) << testing::PrintToString(C.Bytes);
    }
}

TEST(Utf8, IncrementalFormWaitsForTheRestOfASequence) {
    utf8::Decoder D;
    utf8::Step Result = D.Feed(0xD0);
    EXPECT_TRUE(D.Pending());
    EXPECT_FALSE(Result.Complete);
    EXPECT_EQ(Result.Rejected, 0);
    Result = D.Feed(0x90);
    EXPECT_FALSE(D.Pending());
    EXPECT_TRUE(Result.Complete);
    EXPECT_EQ(Result.Code, 0x410u);
    D.Feed(0xE2);
    EXPECT_TRUE(D.Finish());
    EXPECT_FALSE(D.Pending());
    EXPECT_FALSE(D.Finish());
}

// The legend's encoder runs at compile time through the same decoder.
constexpr auto Broken = Cp866("\xD0"
                              "5\xC0\xB1");
static_assert(Broken.View() == std::string_view("?5??"));
static_assert(Cp866("Ёж").View() == std::string_view("\xF0\xA6"));

} // namespace

// The code page 866 table checked against a POSIX host's own conversion, iconv.
#include "platform/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// The table agrees with the system's own conversion for every byte of the upper half.
TEST(Cp866, TableMatchesTheSystemsCodePage) {
    iconv_t Cd = iconv_open("UTF-32LE", "CP866");
    ASSERT_NE(Cd, reinterpret_cast<iconv_t>(-1));
    for (unsigned Byte = 0x80; Byte <= 0xFF; ++Byte) {
        char In = static_cast<char>(Byte);
        unsigned char Out[4] = {};
        char *InPtr = &In;
        char *OutPtr = reinterpret_cast<char *>(Out);
        std::size_t InLeft = 1;
        std::size_t OutLeft = sizeof Out;
        ASSERT_NE(iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft), static_cast<std::size_t>(-1));
        const std::uint32_t Code = Out[0] | (Out[1] << 8) | (Out[2] << 16);
        EXPECT_EQ(Cp866Upper[Byte - 0x80], Code) << std::hex << Byte;
        EXPECT_EQ(Cp866FromUnicode(Code), Byte) << std::hex << Byte;
    }
    iconv_close(Cd);
    EXPECT_EQ(Cp866FromUnicode(0x20AC), 0); // the euro sign has no byte
    EXPECT_EQ(Cp866("€ ═").View(), std::string_view("? \xCD", 3));
}

} // namespace

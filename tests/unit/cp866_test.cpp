#include "platform/cp866.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp866, EncodesCyrillicAndKeepsAscii) {
    constexpr auto Text = Cp866("1-2 АЯаперяЁё |");
    EXPECT_EQ(Text.View(), std::string_view("1-2 \x80\x9F\xA0\xAF\xA5\xE0\xEF\xF0\xF1 |", 15));
}

TEST(Cp866, LegendLinesHaveTheirLengths) {
    EXPECT_EQ(Cp866("1-2 Вращение по оси OZ").Length, 22u);
    EXPECT_EQ(Cp866("7-8 Приблизить | Отдалить объект").Length, 32u);
}

} // namespace

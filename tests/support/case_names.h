// Names for the cases of a table. A parameterised test is named after its case's own Name, and
// the case prints as that name: without both, gtest names an instance by its index and prints
// the parameter's bytes (pointers included) into every test name ctest lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testsupport {

// Words as a test name: letters and digits kept, anything else an underscore, so that the name
// stays one gtest accepts ("keypad digit with Num Lock" gives keypad_digit_with_Num_Lock).
inline std::string TestName(std::string_view Words) {
    std::string Name;
    for (const char C : Words) {
        const bool Kept =
            (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
        Name += Kept ? C : '_';
    }
    return Name;
}

// The name generator for every table whose cases have a Name member:
//   INSTANTIATE_TEST_SUITE_P(Suite, Fixture, testing::ValuesIn(Cases), testsupport::CaseName());
// Each case type still needs a PrintTo beside it that writes its Name, for the listing line.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &Info) const {
        return TestName(Info.param.Name);
    }
};

} // namespace testsupport

// host.h's ShortestScientific where the C++ library writes it (POSIX, Windows): to_chars, or,
// in a library without to_chars for doubles, the fewest digits printf gives that read back.
#include "platform/host.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace host {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
std::string ShortestScientific(double Value) {
    char Text[40];
    const auto Written =
        std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::scientific);
    return std::string(Text, Written.ptr);
}
#else
// printf rounds correctly, so with n digits it gives the nearest n-digit decimal, which reads
// back whenever any does, and whatever reads back with n digits does with n + 1.
std::string ShortestScientific(double Value) {
    char Text[40];
    int Low = 1;
    int High = 17;
    while (Low < High) {
        const int Middle = (Low + High) / 2;
        std::snprintf(Text, sizeof Text, "%.*e", Middle - 1, Value);
        if (std::strtod(Text, nullptr) == Value) {
            High = Middle;
        } else {
            Low = Middle + 1;
        }
    }
    std::snprintf(Text, sizeof Text, "%.*e", Low - 1, Value);
    return Text;
}
#endif

} // namespace host

// The one way a message shows text from outside the program (a setting's value, a path, an
// argument, a driver's reason): its control characters escaped, so that every message stays one
// line and no terminal takes part of it for a command. Part of the driver kit.
#pragma once

#include <string>
#include <string_view>

namespace escape {

// Text with each control character written out: \n, \r and \t as such, the other C0 controls
// and DEL as \xHH, the C1 controls of UTF-8 (U+0080 to U+009F) as \u00HH. Everything else is
// left as it is, backslashes included (a DOS or Windows path stays readable), and so are bytes
// that are not UTF-8 (a file name in another character set).
inline std::string Shown(std::string_view Text) {
    constexpr const char *Digits = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Text[I]);
        const auto Next = I + 1 < Text.size() ? static_cast<unsigned char>(Text[I + 1]) : 0u;
        if (Byte == '\n') {
            Out += "\\n";
        } else if (Byte == '\r') {
            Out += "\\r";
        } else if (Byte == '\t') {
            Out += "\\t";
        } else if (Byte < 0x20 || Byte == 0x7F) {
            Out += "\\x";
            Out += Digits[Byte >> 4];
            Out += Digits[Byte & 0xF];
        } else if (Byte == 0xC2 && Next >= 0x80 && Next <= 0x9F) {
            Out += "\\u00";
            Out += Digits[Next >> 4];
            Out += Digits[Next & 0xF];
            ++I;
        } else {
            Out += static_cast<char>(Byte);
        }
    }
    return Out;
}

} // namespace escape

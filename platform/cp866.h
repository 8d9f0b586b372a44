// Texts held in code page 866, the DOS Cyrillic code page, written in the source as UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

template <std::size_t N> struct Cp866Text {
    char Bytes[N] = {};
    std::size_t Length = 0;

    constexpr std::string_view View() const {
        return {Bytes, Length};
    }
};

// Encodes at compile time: ASCII stays, Cyrillic letters become their code page 866 bytes,
// anything else becomes '?'.
template <std::size_t N> constexpr Cp866Text<N> Cp866(const char (&Utf8)[N]) {
    Cp866Text<N> Out;
    for (std::size_t i = 0; i + 1 < N;) {
        const auto Lead = static_cast<unsigned char>(Utf8[i]);
        if (Lead < 0x80) {
            Out.Bytes[Out.Length++] = static_cast<char>(Lead);
            i += 1;
            continue;
        }
        unsigned Code = 0;
        if ((Lead & 0xE0) == 0xC0 && i + 2 < N) {
            Code = ((Lead & 0x1Fu) << 6) | (static_cast<unsigned char>(Utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            // Longer sequences hold no Cyrillic: skip the lead and its continuation bytes.
            i += 1;
            while (i + 1 < N && (static_cast<unsigned char>(Utf8[i]) & 0xC0) == 0x80) {
                i += 1;
            }
        }
        unsigned Byte = '?';
        if (Code >= 0x410 && Code <= 0x43F) {
            Byte = 0x80 + (Code - 0x410);
        } else if (Code >= 0x440 && Code <= 0x44F) {
            Byte = 0xE0 + (Code - 0x440);
        } else if (Code == 0x401) {
            Byte = 0xF0;
        } else if (Code == 0x451) {
            Byte = 0xF1;
        }
        Out.Bytes[Out.Length++] = static_cast<char>(Byte);
    }
    return Out;
}

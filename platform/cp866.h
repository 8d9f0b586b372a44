// Texts held in code page 866, the DOS Cyrillic code page, written in the source as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

// The character of each byte 0x80..0xFF of code page 866, as a Unicode code point, eight
// bytes a row: Cyrillic letters (А..п, р..я), shades and box drawing, Ё ё Є є Ї ї Ў ў and signs.
// clang-format off
constexpr char16_t Cp866Upper[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0x80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0x88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0x90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0x98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xA0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 0xD8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xE0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xE8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // 0xF8
};
// clang-format on

// The Unicode code point of a code page 866 byte.
constexpr char32_t Cp866ToUnicode(unsigned char Byte) {
    return Byte < 0x80 ? Byte : Cp866Upper[Byte - 0x80];
}

// A text held in code page 866, in UTF-8.
inline std::string Cp866ToUtf8(std::string_view Text) {
    std::string Out;
    for (const char C : Text) {
        utf8::Append(Out, Cp866ToUnicode(static_cast<unsigned char>(C)));
    }
    return Out;
}

// The code page 866 byte of a Unicode code point: ASCII stays itself, and 0 means the code
// page has no such character.
constexpr unsigned char Cp866FromUnicode(std::uint32_t Code) {
    if (Code < 0x80) {
        return static_cast<unsigned char>(Code);
    }
    for (unsigned I = 0; I < 128; ++I) {
        if (Cp866Upper[I] == Code) {
            return static_cast<unsigned char>(0x80 + I);
        }
    }
    return 0;
}

template <std::size_t N> struct Cp866Text {
    char Bytes[N] = {};
    std::size_t Length = 0;

    constexpr std::string_view View() const {
        return {Bytes, Length};
    }
};

// Encodes at compile time; a character that code page 866 lacks, and a broken UTF-8 sequence,
// becomes '?'.
template <std::size_t N> constexpr Cp866Text<N> Cp866(const char (&Utf8)[N]) {
    Cp866Text<N> Out;
    utf8::Decode(std::string_view(Utf8, N - 1), [&Out](char32_t Code) {
        const unsigned char Byte = Cp866FromUnicode(Code);
        Out.Bytes[Out.Length++] = static_cast<char>(Byte != 0 || Code == 0 ? Byte : '?');
    });
    return Out;
}

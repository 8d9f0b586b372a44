// The terminal's key decoder on any bytes. The first byte chooses UTF-8 or not; after it, a
// byte 0xFE stands for a pause (nothing more within the Esc delay) when the first byte says so.
//
// Rules checked: an extended key is a zero and a code that is not zero; an Esc key needs an
// Esc byte; a digit key (a command) needs that digit, or its application-keypad form, among
// the bytes; a character beyond ASCII in UTF-8 needs a whole, shortest-form UTF-8 character
// that code page 866 has.
#include "platform/cp866.h"
#include "platform/drivers/terminal/keymap.h"
#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const bool Utf8 = (Data[0] & 1) != 0;
    const bool Pauses = (Data[0] & 2) != 0;
    const std::uint8_t *Bytes = Data + 1;
    const std::size_t Count = Size - 1;

    terminal::KeyDecoder Decoder(Utf8);
    std::vector<int> Keys;
    auto Collect = [&] {
        while (Decoder.HasKey()) {
            Keys.push_back(Decoder.PopKey());
        }
    };
    for (std::size_t I = 0; I < Count; ++I) {
        if (Pauses && Bytes[I] == 0xFE) {
            if (Decoder.Waiting()) {
                Decoder.Expire();
            }
        } else {
            Decoder.Feed(Bytes[I]);
        }
        Collect();
    }
    if (Decoder.Waiting()) {
        Decoder.Expire();
    }
    Collect();
    if (Decoder.Waiting() || Decoder.HasKey()) {
        std::abort();
    }

    std::size_t InBytes[256] = {};
    for (std::size_t I = 0; I < Count; ++I) {
        ++InBytes[Bytes[I]];
    }
    std::size_t ValidCp866 = 0;
    utf8::Decode(std::string_view(reinterpret_cast<const char *>(Bytes), Count),
                 [&](char32_t Code) {
                     if (Code >= 0x80 && Cp866FromUnicode(Code) >= 0x80) {
                         ++ValidCp866;
                     }
                 });
    std::size_t OutKeys[256] = {};
    std::size_t High = 0;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        if (Keys[I] == 0) {
            if (I + 1 >= Keys.size() || Keys[I + 1] == 0) {
                std::abort();
            }
            ++I;
            continue;
        }
        ++OutKeys[Keys[I]];
        High += Keys[I] >= 0x80 ? 1 : 0;
    }
    if (OutKeys[27] > InBytes[27]) {
        std::abort();
    }
    for (int D = '0'; D <= '9'; ++D) {
        if (OutKeys[D] > InBytes[D] + InBytes['p' + (D - '0')]) {
            std::abort();
        }
    }
    if (Utf8 && High > ValidCp866) {
        std::abort();
    }
    return 0;
}

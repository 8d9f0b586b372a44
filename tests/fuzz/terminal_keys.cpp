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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool utf8 = (data[0] & 1) != 0;
    const bool pauses = (data[0] & 2) != 0;
    const std::uint8_t *bytes = data + 1;
    const std::size_t count = size - 1;

    terminal::KeyDecoder decoder(utf8);
    std::vector<int> keys;
    auto collect = [&] {
        while (decoder.HasKey()) {
            keys.push_back(decoder.PopKey());
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (pauses && bytes[i] == 0xFE) {
            if (decoder.Waiting()) {
                decoder.Expire();
            }
        } else {
            decoder.Feed(bytes[i]);
        }
        collect();
    }
    if (decoder.Waiting()) {
        decoder.Expire();
    }
    collect();
    if (decoder.Waiting() || decoder.HasKey()) {
        std::abort();
    }

    std::size_t in_bytes[256] = {};
    for (std::size_t i = 0; i < count; ++i) {
        ++in_bytes[bytes[i]];
    }
    std::size_t valid_cp866 = 0;
    utf8::Decode(std::string_view(reinterpret_cast<const char *>(bytes), count),
                 [&](char32_t code) {
                     if (code >= 0x80 && Cp866FromUnicode(code) >= 0x80) {
                         ++valid_cp866;
                     }
                 });
    std::size_t out_keys[256] = {};
    std::size_t high = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0) {
            if (i + 1 >= keys.size() || keys[i + 1] == 0) {
                std::abort();
            }
            ++i;
            continue;
        }
        ++out_keys[keys[i]];
        high += keys[i] >= 0x80 ? 1 : 0;
    }
    if (out_keys[27] > in_bytes[27]) {
        std::abort();
    }
    for (int d = '0'; d <= '9'; ++d) {
        if (out_keys[d] > in_bytes[d] + in_bytes['p' + (d - '0')]) {
            std::abort();
        }
    }
    if (utf8 && high > valid_cp866) {
        std::abort();
    }
    return 0;
}

// The UTF-8 decoder and the code page 866 table on any bytes, against glibc's iconv: a text
// iconv takes as UTF-8 decodes to the same characters with no rejection, and one it refuses
// gives at least one rejection. Each character is a Unicode scalar value, and the code page's
// byte for it maps back to it.
#include "platform/cp866.h"
#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <iconv.h>

namespace {

// The characters of a text, or false when iconv refuses it as UTF-8.
bool IconvDecode(const std::uint8_t *data, std::size_t size, std::vector<char32_t> &out) {
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::abort();
    }
    std::vector<char> buffer(size * 4 + 4);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(data));
    std::size_t in_left = size;
    char *to = buffer.data();
    std::size_t to_left = buffer.size();
    const bool ok = iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    const std::size_t produced = (buffer.size() - to_left) / 4;
    for (std::size_t i = 0; i < produced; ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(buffer.data() + i * 4);
        out.push_back(static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                            (static_cast<std::uint32_t>(p[3]) << 24)));
    }
    return ok && in_left == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<char32_t> ours;
    std::size_t rejected = 0;
    utf8::Decode(std::string_view(reinterpret_cast<const char *>(data), size), [&](char32_t c) {
        ours.push_back(c);
        if (c == utf8::Replacement) {
            ++rejected;
        }
    });
    for (const char32_t c : ours) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            std::abort();
        }
        const unsigned char byte = Cp866FromUnicode(c);
        if (byte >= 0x80 && Cp866Upper[byte - 0x80] != c) {
            std::abort();
        }
        if (c < 0x80 && byte != c) {
            std::abort();
        }
    }
    std::vector<char32_t> theirs;
    const bool valid = IconvDecode(data, size, theirs);
    if (valid) {
        // A text that holds U+FFFD itself is still valid; then the two agree character for
        // character.
        if (ours != theirs) {
            std::abort();
        }
    } else if (rejected == 0) {
        std::abort();
    }
    // The incremental form gives the same.
    utf8::Decoder decoder;
    std::size_t index = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const utf8::Step step = decoder.Feed(data[i]);
        for (int r = 0; r < step.rejected; ++r) {
            if (index >= ours.size() || ours[index++] != utf8::Replacement) {
                std::abort();
            }
        }
        if (step.complete && (index >= ours.size() || ours[index++] != step.code)) {
            std::abort();
        }
    }
    if (decoder.Finish() && (index >= ours.size() || ours[index++] != utf8::Replacement)) {
        std::abort();
    }
    if (index != ours.size()) {
        std::abort();
    }
    return 0;
}

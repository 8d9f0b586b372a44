#include "kitty.h"

#include <algorithm>

namespace terminal {

namespace {

// The protocol's largest chunk of base64 payload, and the bytes it holds.
constexpr std::size_t ChunkSize = 4096;
constexpr std::size_t ChunkBytes = ChunkSize / 4 * 3;

} // namespace

void AppendBase64(std::string &out, const std::uint8_t *data, std::size_t size) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char *to = &out[start];
    std::size_t i = 0;
    for (; i + 2 < size; i += 3, to += 4) {
        const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        to[0] = Digits[(n >> 18) & 63];
        to[1] = Digits[(n >> 12) & 63];
        to[2] = Digits[(n >> 6) & 63];
        to[3] = Digits[n & 63];
    }
    if (i < size) {
        const std::uint32_t n = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
        to[0] = Digits[(n >> 18) & 63];
        to[1] = Digits[(n >> 12) & 63];
        to[2] = i + 1 < size ? Digits[(n >> 6) & 63] : '=';
        to[3] = '=';
    }
}

std::string Base64(const std::uint8_t *data, std::size_t size) {
    std::string out;
    AppendBase64(out, data, size);
    return out;
}

std::string KittyEncoder::Command(const std::string &keys, const std::string &more,
                                  const std::uint8_t *numbers, int width, int height,
                                  const std::uint8_t (*rgb)[3], int count) {
    std::string out;
    CommandInto(out, keys, more, numbers, width, height, {}, rgb, count);
    return out;
}

bool KittyEncoder::CommandInto(std::string &out, const std::string &keys, const std::string &more,
                               const std::uint8_t *numbers, int width, int height, Rows rows,
                               const std::uint8_t (*rgb)[3], int count) {
    if (count < 1 || count > 16) {
        return false;
    }
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : 4;
    const palettepng::Picture picture{numbers, width, height,     width,     rgb,
                                      count,   depth, rows.scale, rows.phase};
    std::string why;
    if (!writer_.Write(picture, png_, why)) {
        return false;
    }
    // Each chunk's payload is the base64 of the next ChunkBytes of the PNG.
    for (std::size_t at = 0; at < png_.size() || at == 0; at += ChunkBytes) {
        const bool last = at + ChunkBytes >= png_.size();
        out += "\x1b_G";
        if (at == 0) {
            out += keys;
            out += ",f=100,q=2,";
        } else if (more.empty()) {
            out += "q=2,";
        } else {
            out += more;
            out += ",q=2,";
        }
        out += last ? "m=0;" : "m=1;";
        AppendBase64(out, png_.data() + at, std::min(ChunkBytes, png_.size() - at));
        out += "\x1b\\";
        if (last) {
            break;
        }
    }
    return true;
}

std::string KittyDelete(int image_id) {
    return "\x1b_Ga=d,d=I,i=" + std::to_string(image_id) + ",q=2\x1b\\";
}

} // namespace terminal

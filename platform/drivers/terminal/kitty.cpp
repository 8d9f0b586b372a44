#include "kitty.h"

namespace terminal {

namespace {

// The protocol's largest chunk of base64 payload.
constexpr std::size_t ChunkSize = 4096;

} // namespace

std::string Base64(const std::uint8_t *data, std::size_t size) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        const std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += Digits[(n >> 18) & 63];
        out += Digits[(n >> 12) & 63];
        out += Digits[(n >> 6) & 63];
        out += Digits[n & 63];
    }
    if (i < size) {
        const std::uint32_t n = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0);
        out += Digits[(n >> 18) & 63];
        out += Digits[(n >> 12) & 63];
        out += i + 1 < size ? Digits[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string KittyEncoder::Command(const std::string &keys, const std::string &more,
                                  const std::uint8_t *numbers, int width, int height,
                                  const std::uint8_t (*rgb)[3], int count) {
    if (count < 1 || count > 16) {
        return {};
    }
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : 4;
    const palettepng::Picture picture{numbers, width, height, width, rgb, count, depth};
    std::string why;
    if (!writer_.Write(picture, png_, why)) {
        return {};
    }
    const std::string payload = Base64(png_.data(), png_.size());
    std::string out;
    out.reserve(payload.size() + payload.size() / ChunkSize * (more.size() + 16) + 128);
    for (std::size_t at = 0; at < payload.size() || at == 0; at += ChunkSize) {
        const bool last = at + ChunkSize >= payload.size();
        out += "\x1b_G";
        if (at == 0) {
            out += keys + ",f=100,q=2,";
        } else {
            out += more.empty() ? "q=2," : more + ",q=2,";
        }
        out += last ? "m=0;" : "m=1;";
        out.append(payload, at, ChunkSize);
        out += "\x1b\\";
        if (last) {
            break;
        }
    }
    return out;
}

std::string KittyDelete(int image_id) {
    return "\x1b_Ga=d,d=I,i=" + std::to_string(image_id) + ",q=2\x1b\\";
}

} // namespace terminal

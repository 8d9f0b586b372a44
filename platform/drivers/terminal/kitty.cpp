#include "kitty.h"

#include <zlib.h>

#include <vector>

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

std::string KittyCommand(const std::string &keys, const std::string &more,
                         const std::uint8_t *indices, int width, int height,
                         const std::uint8_t (*palette)[3]) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *colour = palette[indices[i] & 15];
        rgb[i * 3] = colour[0];
        rgb[i * 3 + 1] = colour[1];
        rgb[i * 3 + 2] = colour[2];
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<std::uint8_t> packed(packed_size);
    // The picture is mostly one colour; the fastest level packs it nearly as well.
    if (compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()), 1) !=
        Z_OK) {
        return {};
    }
    const std::string payload = Base64(packed.data(), packed_size);
    std::string out;
    out.reserve(payload.size() + payload.size() / ChunkSize * 16 + 128);
    for (std::size_t at = 0; at < payload.size() || at == 0; at += ChunkSize) {
        const bool last = at + ChunkSize >= payload.size();
        out += "\x1b_G";
        if (at == 0) {
            out += keys + ",f=24,o=z,s=" + std::to_string(width) + ",v=" + std::to_string(height) +
                   ",q=2,";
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

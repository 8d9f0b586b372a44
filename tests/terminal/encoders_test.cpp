// The encoders give streams that decode back to the same pixels: sixel through libsixel's own
// decoder, kitty through base64 and zlib.
#include "platform/drivers/terminal/kitty.h"
#include "platform/drivers/terminal/sixel_encoder.h"

#include <sixel.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::uint8_t Palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Every colour, lines and single pixels, on a size that is no multiple of a sixel band.
std::vector<std::uint8_t> KnownFrame(int width, int height) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x == y || x == width - 1 - y % width || y == height / 2) {
                frame[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>((x + y) % 16);
            }
        }
    }
    frame[0] = 15;
    frame.back() = 9;
    return frame;
}

TEST(SixelEncoder, AKnownFrameDecodesToTheSamePixels) {
    terminal::SixelEncoder encoder;
    ASSERT_TRUE(encoder.Ok());
    encoder.SetPalette(Palette);
    for (auto [width, height] : {std::pair{37, 23}, std::pair{640, 480}, std::pair{1, 6}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const std::vector<std::uint8_t> frame = KnownFrame(width, height);
        std::string stream = encoder.Encode(frame.data(), width, height);
        // Pixels no sixel paints stay as they were, so a band's unused rows cover nothing.
        ASSERT_EQ(stream.rfind("\x1bP0;1q", 0), 0u) << stream.substr(0, 20);
        ASSERT_EQ(stream.substr(stream.size() - 2), "\x1b\\");

        unsigned char *pixels = nullptr;
        unsigned char *palette = nullptr;
        int decoded_width = 0, decoded_height = 0, colours = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(
            reinterpret_cast<unsigned char *>(stream.data()), static_cast<int>(stream.size()),
            &pixels, &decoded_width, &decoded_height, &palette, &colours, nullptr)));
        EXPECT_EQ(decoded_width, width);
        EXPECT_EQ(decoded_height, height);
        int wrong = 0;
        for (int i = 0; i < width * height && i < decoded_width * decoded_height; ++i) {
            const int index = pixels[i];
            for (int c = 0; c < 3; ++c) {
                wrong += palette[index * 3 + c] !=
                         terminal::ByteFromPercent(terminal::PercentFor(Palette[frame[i]][c]));
            }
        }
        EXPECT_EQ(wrong, 0);
        std::free(pixels);
        std::free(palette);
    }
}

// Registers are percentages: 170 cannot come back as itself; the nearest that can is chosen.
TEST(SixelEncoder, RegistersAreThePercentagesThatComeBackNearest) {
    for (int value = 0; value < 256; ++value) {
        const int chosen = terminal::ByteFromPercent(terminal::PercentFor(value));
        for (int percent = 0; percent <= 100; ++percent) {
            EXPECT_LE(std::abs(chosen - value),
                      std::abs(terminal::ByteFromPercent(percent) - value))
                << value;
        }
    }
    EXPECT_EQ(terminal::PercentFor(0), 0);
    EXPECT_EQ(terminal::PercentFor(255), 100);
    EXPECT_EQ(terminal::PercentFor(170), 67);
    EXPECT_EQ(terminal::PercentFor(85), 33);

    terminal::SixelEncoder encoder;
    encoder.SetPalette(Palette);
    const std::uint8_t pixels[6] = {6, 6, 6, 6, 6, 6};
    const std::string stream = encoder.Encode(pixels, 1, 6);
    EXPECT_NE(stream.find("#6;2;67;33;0"), std::string::npos) << stream;
}

std::string Inflate(const std::string &packed, std::size_t size) {
    std::string out(size + 1, '\0');
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &out_size,
                   reinterpret_cast<const Bytef *>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK) {
        return {};
    }
    out.resize(out_size);
    return out;
}

std::string FromBase64(const std::string &text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

struct Chunk {
    std::string keys;
    std::string payload;
};

std::vector<Chunk> Chunks(const std::string &stream) {
    std::vector<Chunk> out;
    for (std::size_t at = 0; at < stream.size();) {
        EXPECT_EQ(stream.compare(at, 3, "\x1b_G"), 0);
        const std::size_t end = stream.find("\x1b\\", at);
        const std::size_t semicolon = stream.find(';', at);
        if (end == std::string::npos || semicolon > end) {
            ADD_FAILURE() << "an unfinished chunk at " << at;
            break;
        }
        out.push_back({stream.substr(at + 3, semicolon - at - 3),
                       stream.substr(semicolon + 1, end - semicolon - 1)});
        at = end + 2;
    }
    return out;
}

TEST(KittyCommand, AKnownFrameDecodesToTheSamePixels) {
    for (auto [width, height] : {std::pair{37, 23}, std::pair{1280, 960}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        std::vector<std::uint8_t> frame = KnownFrame(width, height);
        // Noise, so that the payload needs many chunks.
        for (std::size_t i = 0; i < frame.size(); i += 7) {
            frame[i] = static_cast<std::uint8_t>(((i * 2654435761u) >> 28) & 15);
        }
        const std::string stream = terminal::KittyCommand("a=f,r=1,i=1,x=4,y=5", "a=f,r=1",
                                                          frame.data(), width, height, Palette);
        const std::vector<Chunk> chunks = Chunks(stream);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ(chunks[0].keys.rfind("a=f,r=1,i=1,x=4,y=5,f=24,o=z,s=" + std::to_string(width) +
                                           ",v=" + std::to_string(height) + ",",
                                       0),
                  0u)
            << chunks[0].keys;
        std::string payload;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            const bool last = i + 1 == chunks.size();
            EXPECT_NE(chunks[i].keys.find(last ? "m=0" : "m=1"), std::string::npos);
            if (i > 0) {
                EXPECT_EQ(chunks[i].keys.rfind("a=f,r=1,", 0), 0u) << chunks[i].keys;
            }
            EXPECT_LE(chunks[i].payload.size(), 4096u);
            payload += chunks[i].payload;
        }
        const std::string rgb = Inflate(FromBase64(payload), frame.size() * 3);
        ASSERT_EQ(rgb.size(), frame.size() * 3);
        int wrong = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                wrong += static_cast<std::uint8_t>(rgb[i * 3 + c]) != Palette[frame[i]][c];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Base64, PadsTheLastGroup) {
    const std::uint8_t bytes[] = {'M', 'a', 'n'};
    EXPECT_EQ(terminal::Base64(bytes, 3), "TWFu");
    EXPECT_EQ(terminal::Base64(bytes, 2), "TWE=");
    EXPECT_EQ(terminal::Base64(bytes, 1), "TQ==");
    EXPECT_EQ(terminal::Base64(bytes, 0), "");
}

} // namespace

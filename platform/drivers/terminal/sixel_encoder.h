// Sixel pictures of a few colours, encoded by libsixel with the colours as they are: no
// quantising, no dithering. A picture is drawn with its top-left corner at the cursor. Each
// picture defines only the colour registers of the colours it uses, and a run of one sixel is
// one repeat however long it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sixel_dither;
struct sixel_output;

namespace terminal {

// Sixel colour registers hold percentages; a terminal turns them back into 8-bit channels as
// xterm does, rounding to nearest.
int ByteFromPercent(int percent);
// The percentage that comes back nearest to the channel value.
int PercentFor(std::uint8_t value);

class SixelEncoder {
  public:
    SixelEncoder();
    ~SixelEncoder();
    SixelEncoder(const SixelEncoder &) = delete;
    SixelEncoder &operator=(const SixelEncoder &) = delete;

    // False when libsixel could not be set up (out of memory).
    bool Ok() const {
        return output_ != nullptr;
    }
    // A device control string that draws width x height pixels, every one painted (none left
    // transparent); empty when encoding failed. Each pixel is a number below count, the colour
    // rgb[number]: the picture defines the registers of those colours and no other. The height
    // must be at least one band of 6: libsixel 1.10 starts a lower picture with a new line, a
    // band too low.
    static constexpr int MinHeight = 6;
    std::string Encode(const std::uint8_t *numbers, int width, int height,
                       const std::uint8_t (*rgb)[3], int count);

  private:
    struct DitherFree {
        void operator()(sixel_dither *dither) const;
    };
    struct OutputFree {
        void operator()(sixel_output *output) const;
    };
    // The channel value libsixel is given so that it writes the percentage that comes back
    // nearest to value, worked out once for each value.
    unsigned char Written(std::uint8_t value);

    // One for each number of colours a picture uses: libsixel defines every register of the
    // dither it is given.
    std::array<std::unique_ptr<sixel_dither, DitherFree>, 16> dithers_;
    std::unique_ptr<sixel_output, OutputFree> output_;
    std::array<std::int16_t, 256> written_;
    // The pixels as libsixel takes them, kept from one picture to the next.
    std::vector<unsigned char> copy_;
    std::string bytes_;
};

} // namespace terminal

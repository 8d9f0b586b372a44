// Sixel pictures of palette indices, encoded by libsixel with the palette as it is: no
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
    void SetPalette(const std::uint8_t (*palette)[3]);
    // A device control string that draws width x height pixels of palette indices, every one
    // painted (none left transparent); empty when encoding failed. The height must be at
    // least one band of 6: libsixel 1.10 starts a lower picture with a new line, a band too low.
    static constexpr int MinHeight = 6;
    std::string Encode(const std::uint8_t *indices, int width, int height);

  private:
    struct DitherFree {
        void operator()(sixel_dither *dither) const;
    };
    struct OutputFree {
        void operator()(sixel_output *output) const;
    };

    // One for each number of colours a picture uses: libsixel defines every register of the
    // dither it is given.
    std::array<std::unique_ptr<sixel_dither, DitherFree>, 16> dithers_;
    std::unique_ptr<sixel_output, OutputFree> output_;
    // The registers' values, as libsixel is to write them.
    unsigned char palette_[16 * 3] = {};
    // The picture in the registers it uses, kept from one picture to the next.
    std::vector<unsigned char> remapped_;
    std::string bytes_;
};

} // namespace terminal

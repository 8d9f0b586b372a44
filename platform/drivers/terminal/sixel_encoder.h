// Sixel pictures of palette indices, encoded by libsixel with the palette as it is: no
// quantising, no dithering. A picture is drawn with its top-left corner at the cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
        return dither_ != nullptr && output_ != nullptr;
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

    std::unique_ptr<sixel_dither, DitherFree> dither_;
    std::unique_ptr<sixel_output, OutputFree> output_;
    std::string bytes_;
};

} // namespace terminal

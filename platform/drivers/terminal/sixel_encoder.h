// Sixel pictures of a few colours, coded here with the colours as they are: no quantising, no
// dithering. A picture is drawn with its top-left corner at the cursor, every pixel painted.
//
// Each band of six rows is laid out as libsixel lays it out for the smallest output: the
// stretches of each colour (one stretch while fewer than ten columns lie between its sixels)
// are drawn left to right, as many on one pass along the band as do not overlap, a carriage
// return before the next pass; the first stretch of a band is painted whole, all six rows,
// and the colours after it are drawn over it. A run of one sixel is one repeat however long.
// Each picture defines only the colour registers of the colours it uses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

// Sixel colour registers hold percentages; a terminal turns them back into 8-bit channels as
// xterm does, rounding to nearest.
int ByteFromPercent(int Percent);
// The percentage that comes back nearest to the channel value.
int PercentFor(std::uint8_t Value);

class SixelEncoder {
  public:
    // The height of a band: the sixels of a picture lower than this still cover a band.
    static constexpr int MinHeight = 6;

    // A device control string that draws width x height pixels (height at least MinHeight),
    // every one painted (none left transparent); empty when there is nothing to draw. Each
    // pixel is a number below count (at most 16), the colour rgb[number]: the picture defines
    // the registers of those colours and no other.
    std::string Encode(const std::uint8_t *Numbers, int Width, int Height,
                       const std::uint8_t (*Rgb)[3], int Count);
    // The same appended to out, whose room is kept from one picture to the next.
    void EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                    const std::uint8_t (*Rgb)[3], int Count);

  private:
    // A colour's stretch of a band: from its first sixel to past its last, in columns.
    struct Stretch {
        int Colour;
        int From;
        int To;
    };

    // One band of up to six rows, in three phases: each colour's sixels gathered into its mask
    // (and the columns each reaches into first and last), the stretches of each mask found, and
    // the stretches painted in passes along the band.
    void Band(const std::uint8_t *Numbers, int Width, int Rows, int Count);
    void TakeMasks(const std::uint8_t *Numbers, int Width, int Rows, std::uint8_t All, int *First,
                   int *Last);
    void FindStretches(std::size_t W, int Count, const int *First, const int *Last);
    void PaintStretches(std::size_t W, std::uint8_t All);
    // Eight columns of the band (eight[row] their numbers, a byte a column) that hold colour 0
    // and one other only, as a picture's lines on black do: both masks set a word at once and
    // the columns each reaches widened. False, with nothing set, for any other columns.
    bool EightColumnsOfTwo(const std::uint64_t *Eight, int Rows, int X, std::size_t W,
                           std::uint8_t All, int *First, int *Last);
    void Put(int Sixel, int Times);
    void Flush();
    void Number(int Value);
    static std::array<std::int8_t, 256> Unknown() {
        std::array<std::int8_t, 256> None{};
        None.fill(-1);
        return None;
    }

    // For each colour, its sixels across the band (six bits, the top row lowest).
    std::vector<std::uint8_t> Masks_;
    std::vector<Stretch> Stretches_;
    std::string Out_;
    // The percentage written for each channel value, worked out when first needed; -1 before.
    std::array<std::int8_t, 256> Percents_ = Unknown();
    // The colour register drawn with, -1 before the first.
    int Colour_ = -1;
    // The sixel being repeated, and how many times so far.
    int Repeated_ = -1;
    int Times_ = 0;
};

} // namespace terminal

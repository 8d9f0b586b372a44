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

    // How the numbers stand for the picture's pixels: each for scale x scale of them, those of
    // the first column skip_columns fewer wide and of the first row skip_rows fewer high, as a
    // picture scaled up is given in its own pixels.
    struct Scaling {
        int Scale = 1;
        int SkipColumns = 0;
        int SkipRows = 0;
    };

    // A device control string that draws width x height pixels (height at least MinHeight),
    // every one painted (none left transparent); empty when there is nothing to draw. Each
    // pixel is a number below count (at most 16), the colour rgb[number]: the picture defines
    // the registers of those colours and no other.
    std::string Encode(const std::uint8_t *Numbers, int Width, int Height,
                       const std::uint8_t (*Rgb)[3], int Count);
    // The same appended to out, whose room is kept from one picture to the next.
    void EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                    const std::uint8_t (*Rgb)[3], int Count);
    // The same from numbers scaled up as given, in rows of (width - 1 + skip_columns) / scale + 1,
    // as many as the picture's height needs; nothing when the skips are not below the scale.
    void EncodeInto(std::string &Out, const std::uint8_t *Numbers, int Width, int Height,
                    Scaling Scaled, const std::uint8_t (*Rgb)[3], int Count);

  private:
    // A colour's stretch of a band: from its first sixel to past its last, in columns of
    // numbers.
    struct Stretch {
        int Colour;
        int From;
        int To;
    };

    // One band of up to six rows (rows[i] the numbers of those in rows_bits[i], a bit a row),
    // width numbers across, in three phases: each colour's sixels gathered into its mask, with
    // a bit for each column where the mask is not blank, the stretches of each mask found, and
    // the stretches painted in passes along the band.
    void Band(const std::uint8_t *const *Rows, const std::uint8_t *RowBits, int Distinct, int Width,
              int Count, std::uint8_t All);
    void TakeMasks(const std::uint8_t *const *Rows, const std::uint8_t *RowBits, int Distinct,
                   int Width, int Count, std::uint8_t All);
    void FindStretches(std::size_t W, int Count);
    void PaintStretches(std::size_t W, std::uint8_t All);
    // Where a column of numbers starts in the picture (the picture's width past the last).
    int PictureColumn(int Column) const;
    // Room for most characters past those written, and the end of those written into it.
    char *Room(std::size_t Most);
    void Done(const char *End);
    static std::array<std::int8_t, 256> Unknown() {
        std::array<std::int8_t, 256> None{};
        None.fill(-1);
        return None;
    }

    // For each colour, its sixels across the band (six bits, the top row lowest), and the
    // columns where they are not blank, a bit a column in words of 64.
    std::vector<std::uint8_t> Masks_;
    std::vector<std::uint64_t> Reached_;
    std::vector<Stretch> Stretches_;
    // The picture as it is written, its room kept from one picture to the next.
    std::vector<char> Text_;
    std::size_t Length_ = 0;
    // The percentage written for each channel value, worked out when first needed; -1 before.
    std::array<std::int8_t, 256> Percents_ = Unknown();
    // The colour register drawn with, -1 before the first.
    int Colour_ = -1;
    // The picture's width, and how the columns of numbers stand for it: the masks and
    // stretches are the numbers', the runs written the picture's.
    int Width_ = 0;
    Scaling Scaled_;
};

} // namespace terminal

// Writing a GIF89a animation into memory: the blocks it is made of, each appended to a buffer of
// bytes, and the LZW coder of a frame's pixels. Nothing here writes a file or asks the
// operating system for anything: the caller puts the bytes where it wants them, as the
// recorder does to keep its file a whole GIF after every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

using Bytes = std::vector<std::uint8_t>;

struct Colour {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
};

// A frame's place on the logical screen, in pixels: Width and Height at least 1, all four at most
// 65535.
struct Rectangle {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

// How a viewer leaves a frame once its time is over, before it draws the next.
enum class Disposal : std::uint8_t {
    Unspecified = 0,
    // It stays, so the next frame needs to hold only what changed.
    Keep = 1,
    Background = 2,
    Previous = 3,
};

// The byte that ends the file.
constexpr std::uint8_t Trailer = 0x3B;

// Where the delay stands, two bytes little-endian, from the start of the block PutControl
// appends: a caller that learns the delay only later writes it there.
constexpr std::size_t DelayOffset = 4;

// The colour table's size for Count colours: the power of two, from 2 to 256, that holds them.
int TableSize(int Count);

// The signature and the logical screen, Width x Height, with Colours (from 1 to 256 of them) as
// its global colour table, padded with black to TableSize(Count).
void PutScreen(Bytes &Out, int Width, int Height, const Colour *Colours, int Count);

// The application extension that has a viewer show the animation again from the start, for
// ever.
void PutLoopForever(Bytes &Out);

// The graphic control extension for the frame that follows: how it is left, and for how long it
// is shown, in hundredths of a second (0 to 65535); no colour is transparent.
void PutControl(Bytes &Out, Disposal Leave, int Delay);

// Codes frames for a colour table of TableSize(Count) colours. Its table of strings is made
// once, at the first frame, and kept from frame to frame, so that a frame allocates nothing
// but the room its bytes take in the buffer.
class Encoder {
  public:
    explicit Encoder(int Count);

    // The image descriptor of Box (no colour table of its own, not interlaced) and its pixels,
    // LZW-coded: Box.Height rows of Box.Width colour indices, Stride bytes apart from Pixels
    // on. Only the low bits that index the colour table are coded. Throws std::bad_alloc when
    // the buffer cannot grow.
    void PutImage(Bytes &Out, const Rectangle &Box, const std::uint8_t *Pixels, std::size_t Stride);

  private:
    // Where a code's string stands among the strings that are one string followed by more and
    // more of one pixel value: the chain whose first string is Head's, Depth values on.
    struct Link {
        std::uint16_t Head = 0;
        std::uint16_t Depth = 0;
    };
    // Where a chain's codes stand in Chains, by depth, how many there are and how many it has
    // room for there.
    struct Chain {
        std::uint16_t Start = 0;
        std::uint16_t Length = 0;
        std::uint16_t Capacity = 0;
    };

    // One image's codes, from its first pixel to its end code (gif.cpp).
    class Coding;

    // The tables, made at the first frame.
    void MakeTables();

    // Bits a pixel in the colour table, and the LZW coder's smallest code size (at least 2).
    int Depth_;
    int MinCodeSize_;
    // For each code and each pixel value, the code of that string followed by that pixel, or 0
    // where it has none yet (no string's code is 0 but the root's, and a root follows none).
    std::vector<std::uint16_t> Next_;
    // Each code's place in its chain, each chain by its first code, and the chains' codes:
    // a run of one value after a string is followed through at once, the code it reaches
    // found by its depth in the chain, with no look-up a pixel. A chain's room is doubled as it
    // fills, so that the chains take fewer than four entries a code.
    std::vector<Link> Links_;
    std::vector<Chain> Heads_;
    std::vector<std::uint16_t> Chains_;
    // An image's codes packed into bytes, before they are cut into sub-blocks; its room is kept
    // from frame to frame.
    Bytes Packed_;
};

} // namespace gif

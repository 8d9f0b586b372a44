// Pictures for the kitty graphics protocol: a few colours sent as a palette PNG (f=100) of
// those colours alone, base64-encoded, in chunks of the size the protocol allows.
#pragma once

#include "platform/png_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

class KittyEncoder {
  public:
    // The first picture's rows go out unfiltered, set once for every picture it writes.
    KittyEncoder() {
        Once_.SetLevel(9, {}, true);
    }

    // The commands that send width x height pixels with the control keys given (the action,
    // image id, placement...), ending with the chunk that has m=0; every chunk after the first
    // repeats the keys of more (kitty takes the chunks of a frame edit as a new image without
    // them). Each pixel is a number below count (at most 16), the colour rgb[number]. Empty
    // when the picture cannot be written.
    std::string Command(const std::string &Keys, const std::string &More,
                        const std::uint8_t *Numbers, int Width, int Height,
                        const std::uint8_t (*Rgb)[3], int Count);
    // What a picture is made of: width x height pixels from the numbers at numbers on, stride a
    // row apart, each number standing for scale pixels across and scale rows down (those of the
    // first column column_phase fewer, of the first row row_phase fewer), so that a rectangle of
    // a picture scaled up is sent from the picture's own pixels. With a map, each number is a
    // palette index (below 16, the bits above left out) and the pixel is map[index].
    struct Source {
        const std::uint8_t *Numbers = nullptr;
        int Width = 0;
        int Height = 0;
        std::ptrdiff_t Stride = 0;
        int Scale = 1;
        int ColumnPhase = 0;
        int RowPhase = 0;
        const std::uint8_t *Map = nullptr;
    };
    // The same appended to out; false, with nothing appended, when the picture cannot be
    // written. Once: the picture is sent once (the first, of the whole screen), at zlib's best
    // level whatever it costs; the changes after it by the row coder.
    bool CommandInto(std::string &Out, const std::string &Keys, const std::string &More,
                     const Source &Pixels, bool Once, const std::uint8_t (*Rgb)[3], int Count);

  private:
    // A change goes to the row coder: its rows are each most like the one above, and those a
    // scale repeats copies of it, which it finds without the search zlib makes for them. The
    // first picture, sent once, is deflated at zlib's level 9, every row unfiltered: its matches
    // reach further than the row above.
    palettepng::Writer Writer_{palettepng::Coder::Rows};
    palettepng::Writer Once_{9, Z_DEFAULT_STRATEGY, false, 8};
    // Kept from one picture to the next.
    std::vector<std::uint8_t> Png_;
};

// Removes the image and frees its data.
std::string KittyDelete(int ImageId);

std::string Base64(const std::uint8_t *Data, std::size_t Size);
// The same appended to out.
void AppendBase64(std::string &Out, const std::uint8_t *Data, std::size_t Size);

} // namespace terminal

// Pictures for the kitty graphics protocol: a few colours sent as a palette PNG (f=100) of
// those colours alone, base64-encoded, in chunks of the size the protocol allows.
#pragma once

#include "platform/png_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

class KittyEncoder {
  public:
    // The commands that send width x height pixels with the control keys given (the action,
    // image id, placement...), ending with the chunk that has m=0; every chunk after the first
    // repeats the keys of more (kitty takes the chunks of a frame edit as a new image without
    // them). Each pixel is a number below count (at most 16), the colour rgb[number]. Empty
    // when the picture cannot be written.
    std::string Command(const std::string &Keys, const std::string &More,
                        const std::uint8_t *Numbers, int Width, int Height,
                        const std::uint8_t (*Rgb)[3], int Count);
    // The same appended to out, the numbers of each row stored once for rows.scale rows of the
    // picture, the first rows.phase fewer (PictureRows); false, with nothing appended, when
    // the picture cannot be written.
    // Once: the picture is sent once (the first, of the whole screen), at the best level
    // whatever it costs; the changes after it at a level picked by their size.
    struct Rows {
        int Scale = 1;
        int Phase = 0;
        bool Once = false;
    };
    bool CommandInto(std::string &Out, const std::string &Keys, const std::string &More,
                     const std::uint8_t *Numbers, int Width, int Height, Rows Rows,
                     const std::uint8_t (*Rgb)[3], int Count);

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

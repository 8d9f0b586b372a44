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

    // The zlib level for a change of so many bytes of scanlines.
    static int LevelFor(std::size_t ScanlineBytes);

  private:
    // Every row goes out unfiltered: zlib's deeper levels match a row the same as the one
    // above, or shifted a little, as a copy of it, in fewer bytes than Up's zeros take (half at
    // level 9 for the whole screen), and the rows a scale repeats copies of the one above. A
    // change's rectangle is small: a hash table of 8 KB (memLevel 5), not 64, finds the same
    // matches in the program's pictures, and clearing it for each costs an eighth. The first
    // picture, sent once, is deflated at level 9 with zlib's default table.
    palettepng::Writer Writer_{9, Z_DEFAULT_STRATEGY, false, 5};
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

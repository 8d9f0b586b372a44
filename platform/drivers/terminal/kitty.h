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
    std::string Command(const std::string &keys, const std::string &more,
                        const std::uint8_t *numbers, int width, int height,
                        const std::uint8_t (*rgb)[3], int count);
    // The same appended to out; false, with nothing appended, when the picture cannot be
    // written.
    bool CommandInto(std::string &out, const std::string &keys, const std::string &more,
                     const std::uint8_t *numbers, int width, int height,
                     const std::uint8_t (*rgb)[3], int count);

  private:
    // zlib's fast matching (level 3) finds the rows a picture scaled up repeats, in a third of
    // the time of the default level, for about a tenth more bytes at scale 1 and 2. Those rows
    // go out filtered Up, as zeros, which is faster still and no larger. The changed part of a
    // picture is small: a hash table of 8 KB (memLevel 5), not 64, finds the same matches in
    // the program's pictures, every byte the same, and clearing it for each costs an eighth.
    palettepng::Writer writer_{3, Z_DEFAULT_STRATEGY, true, 5};
    // Kept from one picture to the next.
    std::vector<std::uint8_t> png_;
};

// Removes the image and frees its data.
std::string KittyDelete(int image_id);

std::string Base64(const std::uint8_t *data, std::size_t size);
void AppendBase64(std::string &out, const std::uint8_t *data, std::size_t size);

} // namespace terminal

// Pictures for the kitty graphics protocol: palette indices sent as 24-bit RGB, compressed with
// zlib and base64-encoded, in chunks of the size the protocol allows.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

// The commands that send width x height pixels with the control keys given (the action,
// image id, placement...), ending with the chunk that has m=0; every chunk after the first
// repeats the keys of more (kitty takes the chunks of a frame edit as a new image without
// them). Empty when compressing failed.
std::string KittyCommand(const std::string &keys, const std::string &more,
                         const std::uint8_t *indices, int width, int height,
                         const std::uint8_t (*palette)[3]);

// Removes the image and frees its data.
std::string KittyDelete(int image_id);

std::string Base64(const std::uint8_t *data, std::size_t size);

} // namespace terminal

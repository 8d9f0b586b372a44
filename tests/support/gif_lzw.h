// A frame's pixels coded as a GIF's LZW in the plainest way: a pixel at a time, each string
// looked up in a map of those made so far. It always takes the longest string the table holds,
// so any coder that does must write these very bytes, whatever shortcuts it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// What follows an image descriptor: the smallest code size, the codes in sub-blocks and the
// empty sub-block. Height rows of Width pixels, Stride bytes apart, of which only the low
// Depth bits (1 to 8) are coded.
std::vector<std::uint8_t> PlainLzw(const std::uint8_t *Pixels, int Width, int Height,
                                   std::size_t Stride, int Depth);

} // namespace testsupport

#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace terminal {

PixelArea AreaFromCells(int cols, int rows, long long cell_width, long long cell_height) {
    PixelArea area;
    area.cols = std::clamp(cols, 0, MaxCells);
    area.rows = std::clamp(rows, 0, MaxCells);
    if (area.cols > 0 && area.rows > 0 && cell_width > 0 && cell_height > 0) {
        area.cell_width = static_cast<int>(std::min<long long>(cell_width, MaxCellPixels));
        area.cell_height = static_cast<int>(std::min<long long>(cell_height, MaxCellPixels));
    }
    return area;
}

PixelArea AreaFromPixels(int cols, int rows, long long pixel_width, long long pixel_height) {
    if (cols <= 0 || rows <= 0) {
        return AreaFromCells(cols, rows, 0, 0);
    }
    return AreaFromCells(cols, rows, pixel_width / cols, pixel_height / rows);
}

Rect Union(const Rect &a, const Rect &b) {
    if (a.Empty()) {
        return b;
    }
    if (b.Empty()) {
        return a;
    }
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Placement PlacePicture(int width, int height, const PixelArea &area) {
    Placement placement;
    if (width <= 0 || height <= 0 || area.Width() < width || area.Height() < height) {
        return placement;
    }
    placement.scale = std::min({area.Width() / width, area.Height() / height, MaxScale});
    placement.width = width * placement.scale;
    placement.height = height * placement.scale;
    placement.left = (area.Width() - placement.width) / 2;
    placement.top = (area.Height() - placement.height) / 2;
    return placement;
}

Rect OnScreen(const Rect &picture, const Placement &placement) {
    return {placement.left + picture.x * placement.scale,
            placement.top + picture.y * placement.scale, picture.width * placement.scale,
            picture.height * placement.scale};
}

Rect FromCellCorner(const Rect &screen, const PixelArea &area) {
    if (screen.Empty() || area.cell_width <= 0 || area.cell_height <= 0) {
        return {};
    }
    const int left = std::max(0, screen.x / area.cell_width * area.cell_width);
    const int top = std::max(0, screen.y / area.cell_height * area.cell_height);
    const int right = std::min(area.Width(), screen.x + screen.width);
    const int bottom = std::min(area.Height(), screen.y + screen.height);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

std::vector<Rect> SplitIntoPieces(const Rect &screen, const PixelArea &area, int max_width,
                                  int max_height) {
    std::vector<Rect> pieces;
    if (screen.Empty() || area.cell_width <= 0 || area.cell_height <= 0) {
        return pieces;
    }
    // Whole cells a piece, so that the next one starts on a cell corner; a cell wider than
    // the limit still makes progress, one cell a piece.
    const int step_x = std::max(1, max_width / area.cell_width) * area.cell_width;
    const int step_y = std::max(1, max_height / area.cell_height) * area.cell_height;
    for (int y = screen.y; y < screen.y + screen.height; y += step_y) {
        const int height = std::min(step_y, screen.y + screen.height - y);
        for (int x = screen.x; x < screen.x + screen.width; x += step_x) {
            pieces.push_back({x, y, std::min(step_x, screen.x + screen.width - x), height});
        }
    }
    return pieces;
}

namespace {

// Count pixels, each written Scale times from to on.
template <int Scale, typename Pixel> void WidenBy(int count, const Pixel &pixel, std::uint8_t *to) {
    for (int i = 0; i < count; ++i, to += Scale) {
        const std::uint8_t value = pixel(i);
        for (int k = 0; k < Scale; ++k) {
            to[k] = value;
        }
    }
}

// The same for any scale up to MaxScale, each with its own fixed inner loop: a run of a few
// bytes is written faster so than by memset.
template <typename Pixel> void Widen(int scale, int count, const Pixel &pixel, std::uint8_t *to) {
    switch (scale) {
    case 2:
        return WidenBy<2>(count, pixel, to);
    case 3:
        return WidenBy<3>(count, pixel, to);
    case 4:
        return WidenBy<4>(count, pixel, to);
    case 5:
        return WidenBy<5>(count, pixel, to);
    case 6:
        return WidenBy<6>(count, pixel, to);
    case 7:
        return WidenBy<7>(count, pixel, to);
    default:
        return WidenBy<8>(count, pixel, to);
    }
}

// The bits of a pixel a map looks at (the index below 16), and all of them without one.
constexpr std::uint64_t MappedBits = 0x0F0F0F0F0F0F0F0FULL;
constexpr std::uint64_t AllBits = ~std::uint64_t{0};

// Whether the eight pixels from source on are all black (index 0) in the bits given, as most
// of a picture is.
bool EightBlack(const std::uint8_t *source, std::uint64_t bits = MappedBits) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, source, 8);
    return (eight & bits) == 0;
}

// A row of count screen pixels from picture pixel at / scale of source on, each picture pixel
// a run of scale; the first and last runs may be cut. pixel(x) is the value for source[x], and
// black its value for black (0 in bits), written eight picture pixels at a time where they are
// all black.
template <typename Pixel>
void WidenRow(int scale, const std::uint8_t *source, int at, int count, const Pixel &pixel,
              std::uint8_t black, std::uint64_t bits, std::uint8_t *to) {
    int col = 0;
    int from = at / scale;
    if (const int phase = at % scale; phase != 0) {
        const int run = std::min(scale - phase, count);
        std::fill_n(to, run, pixel(from));
        col += run;
        ++from;
    }
    const int whole = (count - col) / scale;
    int done = 0;
    for (; done + 8 <= whole; done += 8) {
        if (EightBlack(source + from + done, bits)) {
            std::fill_n(to + col + done * scale, 8 * scale, black);
        } else {
            Widen(
                scale, 8, [&](int i) { return pixel(from + done + i); }, to + col + done * scale);
        }
    }
    Widen(
        scale, whole - done, [&](int i) { return pixel(from + done + i); },
        to + col + done * scale);
    col += whole * scale;
    from += whole;
    if (col < count) {
        std::fill_n(to + col, count - col, pixel(from));
    }
}

} // namespace

namespace {

// ScreenPixels, or with once each picture row only once (PictureRows).
void Build(const std::uint8_t *picture, int width, int height, const Placement &placement,
           const Rect &rect, const std::uint8_t *map, bool once, std::vector<std::uint8_t> &out) {
    const int rect_width = std::max(rect.width, 0);
    const int scale = std::max(placement.scale, 1);
    // Once, as many rows as picture rows the rectangle reaches (it lies on the picture).
    const int top = rect.y - placement.top;
    const int rows = once && rect.height > 0 && top >= 0
                         ? std::min(rect.height, (top + rect.height - 1) / scale - top / scale + 1)
                         : std::max(rect.height, 0);
    out.resize(static_cast<std::size_t>(rect_width) * static_cast<std::size_t>(rows));
    const std::uint8_t black = map != nullptr ? map[0] : 0;
    const int first = placement.scale > 0 ? std::clamp(placement.left - rect.x, 0, rect_width) : 0;
    const int last = placement.scale > 0
                         ? std::clamp(placement.left + placement.width - rect.x, first, rect_width)
                         : 0;
    int made_from = -1; // the picture row the last row made came from
    int made = 0;       // rows made
    // Every byte is written once: black off the picture, its pixels on it.
    for (int row = 0; row < rect.height; ++row) {
        const int y = rect.y + row - placement.top;
        if (once && (y / scale == made_from || made == rows)) {
            continue;
        }
        std::uint8_t *target = out.data() + static_cast<std::size_t>(made++) * rect_width;
        if (placement.scale <= 0 || y < 0 || y >= placement.height || y / scale >= height ||
            first >= last) {
            std::fill_n(target, rect_width, black);
            continue;
        }
        std::fill_n(target, first, black);
        std::fill_n(target + last, rect_width - last, black);
        // A row scaled up is the row above it again.
        if (y / scale == made_from) {
            std::memcpy(target + first, target - rect_width + first,
                        static_cast<std::size_t>(last - first));
            continue;
        }
        made_from = y / scale;
        const std::uint8_t *source =
            picture + static_cast<std::size_t>(made_from) * static_cast<std::size_t>(width);
        // Each picture pixel is a run of scale screen pixels; the first run may be cut.
        int at = rect.x + first - placement.left;
        if (scale == 1 && map == nullptr) {
            std::memcpy(target + first, source + at, static_cast<std::size_t>(last - first));
            continue;
        }
        if (scale == 1) {
            int col = first;
            for (; col + 8 <= last; col += 8, at += 8) {
                if (EightBlack(source + at)) {
                    std::fill_n(target + col, 8, black);
                    continue;
                }
                for (int k = 0; k < 8; ++k) {
                    target[col + k] = map[source[at + k] & 15];
                }
            }
            for (; col < last; ++col, ++at) {
                target[col] = map[source[at] & 15];
            }
            continue;
        }
        if (map != nullptr) {
            WidenRow(
                scale, source, at, last - first, [&](int x) { return map[source[x] & 15]; }, black,
                MappedBits, target + first);
        } else {
            WidenRow(
                scale, source, at, last - first, [&](int x) { return source[x]; }, 0, AllBits,
                target + first);
        }
    }
    // Fewer rows than reckoned only where a rectangle reaches off the picture.
    out.resize(static_cast<std::size_t>(made) * static_cast<std::size_t>(rect_width));
}

} // namespace

void ScreenPixels(const std::uint8_t *picture, int width, int height, const Placement &placement,
                  const Rect &rect, const std::uint8_t *map, std::vector<std::uint8_t> &out) {
    Build(picture, width, height, placement, rect, map, false, out);
}

void PictureRows(const std::uint8_t *picture, int width, int height, const Placement &placement,
                 const Rect &rect, const std::uint8_t *map, std::vector<std::uint8_t> &out) {
    Build(picture, width, height, placement, rect, map, true, out);
}

std::vector<std::uint8_t> ScreenPixels(const std::uint8_t *picture, int width, int height,
                                       const Placement &placement, const Rect &rect,
                                       const std::uint8_t *map) {
    std::vector<std::uint8_t> out;
    ScreenPixels(picture, width, height, placement, rect, map, out);
    return out;
}

std::uint16_t ColoursShown(const std::uint8_t *picture, int width, int height,
                           const Placement &placement, const Rect &rect) {
    if (rect.Empty()) {
        return 0;
    }
    if (placement.scale <= 0) {
        return 1;
    }
    // The rectangle in the picture's own pixels, and whether it reaches past the picture.
    const int scale = placement.scale;
    const int left = rect.x - placement.left;
    const int top = rect.y - placement.top;
    const int right = left + rect.width;  // past the last
    const int bottom = top + rect.height; // past the last
    std::uint16_t shown =
        left < 0 || top < 0 || right > placement.width || bottom > placement.height ? 1 : 0;
    const int first_col = std::max(0, left) / scale;
    const int end_col = std::min({width, (std::min(right, placement.width) + scale - 1) / scale});
    const int first_row = std::max(0, top) / scale;
    const int end_row =
        std::min({height, (std::min(bottom, placement.height) + scale - 1) / scale});
    // A flag for each index, set without a chain from one pixel to the next; eight black pixels
    // at a time, as most of a picture is.
    std::uint8_t seen[16] = {};
    for (int y = first_row; y < end_row; ++y) {
        const std::uint8_t *row = picture + static_cast<std::size_t>(y) * width;
        int x = first_col;
        for (; x + 8 <= end_col; x += 8) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, row + x, 8);
            if ((eight & 0x0F0F0F0F0F0F0F0FULL) == 0) {
                seen[0] = 1;
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                seen[row[x + k] & 15] = 1;
            }
        }
        for (; x < end_col; ++x) {
            seen[row[x] & 15] = 1;
        }
    }
    for (int i = 0; i < 16; ++i) {
        shown |= static_cast<std::uint16_t>(seen[i] << i);
    }
    return shown;
}

Colours NumberColours(std::uint16_t shown, const std::uint8_t (*palette)[3]) {
    Colours colours;
    for (int i = 0; i < 16; ++i) {
        if ((shown >> i) & 1) {
            colours.map[i] = static_cast<std::uint8_t>(colours.count);
            std::memcpy(colours.rgb[colours.count], palette[i], 3);
            ++colours.count;
        }
    }
    return colours;
}

} // namespace terminal

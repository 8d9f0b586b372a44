// Where the picture goes on a terminal that shows pixels, and which part of the screen must be
// sent again after the picture changed. Pure arithmetic on palette indices; the encoders turn
// a rectangle of the screen into bytes (sixel.h, kitty.h).
#pragma once

#include <cstdint>
#include <vector>

namespace terminal {

// The terminal's text area in pixels and cells. Some terminals count a border into the pixel
// size they report (xterm adds 2 pixels on each side), so the cell size is the whole part of
// pixels over cells and the area is whole cells only.
struct PixelArea {
    int cols = 0;
    int rows = 0;
    int cell_width = 0;
    int cell_height = 0;

    int Width() const {
        return cols * cell_width;
    }
    int Height() const {
        return rows * cell_height;
    }
    bool operator==(const PixelArea &other) const {
        return cols == other.cols && rows == other.rows && cell_width == other.cell_width &&
               cell_height == other.cell_height;
    }
};

// What a terminal says of its size (its window size report, its answers) becomes an area here
// and only here, each cell held to MaxCellPixels on both axes: a claim beyond that is taken as
// that. So a cell never widens what is built for a picture (from a cell corner, FromCellCorner)
// by more than this, and no product of sizes outgrows an int.
constexpr int MaxCellPixels = 1024;
// As many cells as a window size report can hold, on each axis.
constexpr int MaxCells = 65535;

// The area of cols x rows cells (each held to MaxCells) of cell_width x cell_height pixels;
// cell size 0 when either is unknown (zero or less).
PixelArea AreaFromCells(int cols, int rows, long long cell_width, long long cell_height);

// The area of cols x rows cells that together are pixel_width x pixel_height pixels; cell size 0
// when the pixel size is unknown (zero) or smaller than the cells.
PixelArea AreaFromPixels(int cols, int rows, long long pixel_width, long long pixel_height);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const {
        return width <= 0 || height <= 0;
    }
    bool operator==(const Rect &other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect &a, const Rect &b);

// The picture scaled by a whole factor, centred in the area; scale 0 when not even one pixel per
// pixel fits, and the picture is then shown in cells.
struct Placement {
    int scale = 0;
    int left = 0;
    int top = 0;
    int width = 0; // of the picture on the screen: picture width times scale
    int height = 0;

    bool operator==(const Placement &other) const {
        return scale == other.scale && left == other.left && top == other.top &&
               width == other.width && height == other.height;
    }
};

// The largest picture scale: a screen of 5120x3840 pixels. The scaled picture is built in memory
// before it is sent, from the cell corner above and left of it, so a terminal that claims any
// size at all never costs more than that and less than a cell (MaxCellPixels) around it.
constexpr int MaxScale = 8;

// The largest whole scale, up to MaxScale, at which a width x height picture fits the area.
Placement PlacePicture(int width, int height, const PixelArea &area);

// Where a rectangle of the picture lands on the screen.
Rect OnScreen(const Rect &picture, const Placement &placement);

// The rectangle grown to start on a cell's top-left corner, as pictures are placed by cell, and
// cut to the area.
Rect FromCellCorner(const Rect &screen, const PixelArea &area);

// Pieces, left to right and top to bottom, that cover the rectangle, each at most max_width x
// max_height and starting on a cell corner (the rectangle itself starts on one).
std::vector<Rect> SplitIntoPieces(const Rect &screen, const PixelArea &area, int max_width,
                                  int max_height);

// The palette indices of a rectangle of the screen: the picture's pixels scaled by nearest
// neighbour, and 0 (black) around it. Row by row, rect.width a row. With a map, each index i
// is written as map[i] (16 entries).
std::vector<std::uint8_t> ScreenPixels(const std::uint8_t *picture, int width, int height,
                                       const Placement &placement, const Rect &rect,
                                       const std::uint8_t *map = nullptr);
// The same into out, whose room is kept from one call to the next.
void ScreenPixels(const std::uint8_t *picture, int width, int height, const Placement &placement,
                  const Rect &rect, const std::uint8_t *map, std::vector<std::uint8_t> &out);

// The same for a rectangle of the screen on the picture, but each picture row only once: row r
// of out is shown by screen rows from rect.y on, scale of them each and the first
// (rect.y - placement.top) % scale fewer.
void PictureRows(const std::uint8_t *picture, int width, int height, const Placement &placement,
                 const Rect &rect, const std::uint8_t *map, std::vector<std::uint8_t> &out);

// The palette indices a rectangle of the screen shows, as bit i for index i: those of the
// picture's pixels under it, and 0 (black) where it reaches past the picture. Worked out on the
// picture itself, scale times fewer pixels each way than the screen.
std::uint16_t ColoursShown(const std::uint8_t *picture, int width, int height,
                           const Placement &placement, const Rect &rect);

// The colours an encoder is given: those shown, numbered from 0 in the palette's order, so
// that a picture of few colours needs few bits a pixel and defines only those colours.
struct Colours {
    int count = 0;
    std::uint8_t map[16] = {};    // the number of each palette index shown
    std::uint8_t rgb[16][3] = {}; // the colours by number
};
Colours NumberColours(std::uint16_t shown, const std::uint8_t (*palette)[3]);

} // namespace terminal

// Where the picture goes on a terminal that shows pixels, and which part of the screen must be
// sent again after the picture changed. Pure arithmetic on palette indices; the encoders turn
// a rectangle of the screen into bytes (sixel_encoder.h, kitty.h).
#pragma once

#include "platform/rectangle.h"

#include <cstdint>
#include <vector>

namespace terminal {

// The terminal's text area in pixels and cells. Some terminals count a border into the pixel
// size they report (xterm adds 2 pixels on each side), so the cell size is the whole part of
// pixels over cells and the area is whole cells only.
struct PixelArea {
    int Cols = 0;
    int Rows = 0;
    int CellWidth = 0;
    int CellHeight = 0;

    int Width() const {
        return Cols * CellWidth;
    }
    int Height() const {
        return Rows * CellHeight;
    }
    bool operator==(const PixelArea &Other) const {
        return Cols == Other.Cols && Rows == Other.Rows && CellWidth == Other.CellWidth &&
               CellHeight == Other.CellHeight;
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
PixelArea AreaFromCells(int Cols, int Rows, long long CellWidth, long long CellHeight);

// The area of cols x rows cells that together are pixel_width x pixel_height pixels; cell size 0
// when the pixel size is unknown (zero) or smaller than the cells.
PixelArea AreaFromPixels(int Cols, int Rows, long long PixelWidth, long long PixelHeight);

// A rectangle of the picture or of the screen, the driver kit's (driverkit::Union joins two).
using Rect = driverkit::Rectangle;

// The picture scaled by a whole factor, centred in the area; scale 0 when not even one pixel per
// pixel fits, and the picture is then shown in cells.
struct Placement {
    int Scale = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0; // of the picture on the screen: picture width times scale
    int Height = 0;

    bool operator==(const Placement &Other) const {
        return Scale == Other.Scale && Left == Other.Left && Top == Other.Top &&
               Width == Other.Width && Height == Other.Height;
    }
};

// The largest picture scale: a screen of 5120x3840 pixels. The scaled picture is built in memory
// before it is sent, from the cell corner above and left of it, so a terminal that claims any
// size at all never costs more than that and less than a cell (MaxCellPixels) around it.
constexpr int MaxScale = 8;

// The largest whole scale, up to MaxScale, at which a width x height picture fits the area.
Placement PlacePicture(int Width, int Height, const PixelArea &Area);

// Where a rectangle of the picture lands on the screen.
Rect OnScreen(const Rect &Picture, const Placement &Placement);

// The rectangle grown to start on a cell's top-left corner, as pictures are placed by cell, and
// cut to the area.
Rect FromCellCorner(const Rect &Screen, const PixelArea &Area);

// Pieces, left to right and top to bottom, that cover the rectangle, each at most max_width x
// max_height and starting on a cell corner (the rectangle itself starts on one).
std::vector<Rect> SplitIntoPieces(const Rect &Screen, const PixelArea &Area, int MaxWidth,
                                  int MaxHeight);

// The palette indices of a rectangle of the screen: the picture's pixels scaled by nearest
// neighbour, and 0 (black) around it. Row by row, rect.width a row. With a map, each index i
// is written as map[i] (16 entries).
std::vector<std::uint8_t> ScreenPixels(const std::uint8_t *Picture, int Width, int Height,
                                       const Placement &Placement, const Rect &Rect,
                                       const std::uint8_t *Map = nullptr);
// The same into out, whose room is kept from one call to the next.
void ScreenPixels(const std::uint8_t *Picture, int Width, int Height, const Placement &Placement,
                  const Rect &Rect, const std::uint8_t *Map, std::vector<std::uint8_t> &Out);

// The palette indices a rectangle of the screen shows, as bit i for index i: those of the
// picture's pixels under it, and 0 (black) where it reaches past the picture. Worked out on the
// picture itself, scale times fewer pixels each way than the screen.
std::uint16_t ColoursShown(const std::uint8_t *Picture, int Width, int Height,
                           const Placement &Placement, const Rect &Rect);

// The colours an encoder is given: those shown, numbered from 0 in the palette's order, so
// that a picture of few colours needs few bits a pixel and defines only those colours.
struct Colours {
    int Count = 0;
    std::uint8_t Map[16] = {};    // the number of each palette index shown
    std::uint8_t Rgb[16][3] = {}; // the colours by number
};
Colours NumberColours(std::uint16_t Shown, const std::uint8_t (*Palette)[3]);

} // namespace terminal

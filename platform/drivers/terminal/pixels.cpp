#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace terminal {

PixelArea AreaFromCells(int Cols, int Rows, long long CellWidth, long long CellHeight) {
    PixelArea Area;
    Area.Cols = std::clamp(Cols, 0, MaxCells);
    Area.Rows = std::clamp(Rows, 0, MaxCells);
    if (Area.Cols > 0 && Area.Rows > 0 && CellWidth > 0 && CellHeight > 0) {
        Area.CellWidth = static_cast<int>(std::min<long long>(CellWidth, MaxCellPixels));
        Area.CellHeight = static_cast<int>(std::min<long long>(CellHeight, MaxCellPixels));
    }
    return Area;
}

PixelArea AreaFromPixels(int Cols, int Rows, long long PixelWidth, long long PixelHeight) {
    if (Cols <= 0 || Rows <= 0) {
        return AreaFromCells(Cols, Rows, 0, 0);
    }
    return AreaFromCells(Cols, Rows, PixelWidth / Cols, PixelHeight / Rows);
}

Placement PlacePicture(int Width, int Height, const PixelArea &Area) {
    Placement Placement;
    if (Width <= 0 || Height <= 0 || Area.Width() < Width || Area.Height() < Height) {
        return Placement;
    }
    Placement.Scale = std::min({Area.Width() / Width, Area.Height() / Height, MaxScale});
    Placement.Width = Width * Placement.Scale;
    Placement.Height = Height * Placement.Scale;
    Placement.Left = (Area.Width() - Placement.Width) / 2;
    Placement.Top = (Area.Height() - Placement.Height) / 2;
    return Placement;
}

Rect OnScreen(const Rect &Picture, const Placement &Placement) {
    return {Placement.Left + Picture.X * Placement.Scale,
            Placement.Top + Picture.Y * Placement.Scale, Picture.Width * Placement.Scale,
            Picture.Height * Placement.Scale};
}

Rect FromCellCorner(const Rect &Screen, const PixelArea &Area) {
    if (Screen.Empty() || Area.CellWidth <= 0 || Area.CellHeight <= 0) {
        return {};
    }
    const int Left = std::max(0, Screen.X / Area.CellWidth * Area.CellWidth);
    const int Top = std::max(0, Screen.Y / Area.CellHeight * Area.CellHeight);
    const int Right = std::min(Area.Width(), Screen.X + Screen.Width);
    const int Bottom = std::min(Area.Height(), Screen.Y + Screen.Height);
    if (Right <= Left || Bottom <= Top) {
        return {};
    }
    return {Left, Top, Right - Left, Bottom - Top};
}

std::vector<Rect> SplitIntoPieces(const Rect &Screen, const PixelArea &Area, int MaxWidth,
                                  int MaxHeight) {
    std::vector<Rect> Pieces;
    if (Screen.Empty() || Area.CellWidth <= 0 || Area.CellHeight <= 0) {
        return Pieces;
    }
    // Whole cells a piece, so that the next one starts on a cell corner; a cell wider than
    // the limit still makes progress, one cell a piece.
    const int StepX = std::max(1, MaxWidth / Area.CellWidth) * Area.CellWidth;
    const int StepY = std::max(1, MaxHeight / Area.CellHeight) * Area.CellHeight;
    for (int Y = Screen.Y; Y < Screen.Y + Screen.Height; Y += StepY) {
        const int Height = std::min(StepY, Screen.Y + Screen.Height - Y);
        for (int X = Screen.X; X < Screen.X + Screen.Width; X += StepX) {
            Pieces.push_back({X, Y, std::min(StepX, Screen.X + Screen.Width - X), Height});
        }
    }
    return Pieces;
}

namespace {

// Count pixels, each written Scale times from to on.
template <int Scale, typename PixelAt>
void WidenBy(int Count, const PixelAt &Pixel, std::uint8_t *To) {
    for (int I = 0; I < Count; ++I, To += Scale) {
        const std::uint8_t Value = Pixel(I);
        for (int K = 0; K < Scale; ++K) {
            To[K] = Value;
        }
    }
}

// The same for any scale up to MaxScale, each with its own fixed inner loop: a run of a few
// bytes is written faster so than by memset.
template <typename PixelAt>
void Widen(int Scale, int Count, const PixelAt &Pixel, std::uint8_t *To) {
    switch (Scale) {
    case 2:
        return WidenBy<2>(Count, Pixel, To);
    case 3:
        return WidenBy<3>(Count, Pixel, To);
    case 4:
        return WidenBy<4>(Count, Pixel, To);
    case 5:
        return WidenBy<5>(Count, Pixel, To);
    case 6:
        return WidenBy<6>(Count, Pixel, To);
    case 7:
        return WidenBy<7>(Count, Pixel, To);
    default:
        return WidenBy<8>(Count, Pixel, To);
    }
}

// The bits of a pixel a map looks at (the index below 16), and all of them without one.
constexpr std::uint64_t MappedBits = 0x0F0F0F0F0F0F0F0FULL;
constexpr std::uint64_t AllBits = ~std::uint64_t{0};

// Whether the eight pixels from source on are all black (index 0) in the bits given, as most
// of a picture is.
bool EightBlack(const std::uint8_t *Source, std::uint64_t Bits = MappedBits) {
    std::uint64_t Eight = 0;
    std::memcpy(&Eight, Source, 8);
    return (Eight & Bits) == 0;
}

// A row of count screen pixels from picture pixel at / scale of source on, each picture pixel
// a run of scale; the first and last runs may be cut. pixel(x) is the value for source[x], and
// black its value for black (0 in bits), written eight picture pixels at a time where they are
// all black.
template <typename PixelAt>
void WidenRow(int Scale, const std::uint8_t *Source, int At, int Count, const PixelAt &Pixel,
              std::uint8_t Black, std::uint64_t Bits, std::uint8_t *To) {
    int Col = 0;
    int From = At / Scale;
    if (const int Phase = At % Scale; Phase != 0) {
        const int Run = std::min(Scale - Phase, Count);
        std::fill_n(To, Run, Pixel(From));
        Col += Run;
        ++From;
    }
    const int Whole = (Count - Col) / Scale;
    int Done = 0;
    // Black eights one after the other are filled at once: most of a row is black, and a
    // fill for each eight costs more in calls than in bytes.
    while (Done + 8 <= Whole) {
        int Blacks = Done;
        while (Blacks + 8 <= Whole && EightBlack(Source + From + Blacks, Bits)) {
            Blacks += 8;
        }
        if (Blacks > Done) {
            std::fill_n(To + Col + Done * Scale, (Blacks - Done) * Scale, Black);
            Done = Blacks;
            continue;
        }
        Widen(
            Scale, 8, [&](int I) { return Pixel(From + Done + I); }, To + Col + Done * Scale);
        Done += 8;
    }
    Widen(
        Scale, Whole - Done, [&](int I) { return Pixel(From + Done + I); },
        To + Col + Done * Scale);
    Col += Whole * Scale;
    From += Whole;
    if (Col < Count) {
        std::fill_n(To + Col, Count - Col, Pixel(From));
    }
}

} // namespace

namespace {

// ScreenPixels into Out.
void Build(const std::uint8_t *Picture, int Width, int Height, const Placement &Placement,
           const Rect &Rect, const std::uint8_t *Map, std::vector<std::uint8_t> &Out) {
    const int RectWidth = std::max(Rect.Width, 0);
    const int Scale = std::max(Placement.Scale, 1);
    Out.resize(static_cast<std::size_t>(RectWidth) *
               static_cast<std::size_t>(std::max(Rect.Height, 0)));
    const std::uint8_t Black = Map != nullptr ? Map[0] : 0;
    const int First = Placement.Scale > 0 ? std::clamp(Placement.Left - Rect.X, 0, RectWidth) : 0;
    const int Last = Placement.Scale > 0
                         ? std::clamp(Placement.Left + Placement.Width - Rect.X, First, RectWidth)
                         : 0;
    int MadeFrom = -1; // the picture row the last row made came from
    // Every byte is written once: black off the picture, its pixels on it.
    for (int Row = 0; Row < Rect.Height; ++Row) {
        const int Y = Rect.Y + Row - Placement.Top;
        std::uint8_t *Target = Out.data() + static_cast<std::size_t>(Row) * RectWidth;
        if (Placement.Scale <= 0 || Y < 0 || Y >= Placement.Height || Y / Scale >= Height ||
            First >= Last) {
            std::fill_n(Target, RectWidth, Black);
            continue;
        }
        std::fill_n(Target, First, Black);
        std::fill_n(Target + Last, RectWidth - Last, Black);
        // A row scaled up is the row above it again.
        if (Y / Scale == MadeFrom) {
            std::memcpy(Target + First, Target - RectWidth + First,
                        static_cast<std::size_t>(Last - First));
            continue;
        }
        MadeFrom = Y / Scale;
        const std::uint8_t *Source =
            Picture + static_cast<std::size_t>(MadeFrom) * static_cast<std::size_t>(Width);
        // Each picture pixel is a run of scale screen pixels; the first run may be cut.
        int At = Rect.X + First - Placement.Left;
        if (Scale == 1 && Map == nullptr) {
            std::memcpy(Target + First, Source + At, static_cast<std::size_t>(Last - First));
            continue;
        }
        if (Scale == 1) {
            int Col = First;
            for (; Col + 8 <= Last; Col += 8, At += 8) {
                if (EightBlack(Source + At)) {
                    std::fill_n(Target + Col, 8, Black);
                    continue;
                }
                for (int K = 0; K < 8; ++K) {
                    Target[Col + K] = Map[Source[At + K] & 15];
                }
            }
            for (; Col < Last; ++Col, ++At) {
                Target[Col] = Map[Source[At] & 15];
            }
            continue;
        }
        if (Map != nullptr) {
            WidenRow(
                Scale, Source, At, Last - First, [&](int X) { return Map[Source[X] & 15]; }, Black,
                MappedBits, Target + First);
        } else {
            WidenRow(
                Scale, Source, At, Last - First, [&](int X) { return Source[X]; }, 0, AllBits,
                Target + First);
        }
    }
}

} // namespace

void ScreenPixels(const std::uint8_t *Picture, int Width, int Height, const Placement &Placement,
                  const Rect &Rect, const std::uint8_t *Map, std::vector<std::uint8_t> &Out) {
    Build(Picture, Width, Height, Placement, Rect, Map, Out);
}

std::vector<std::uint8_t> ScreenPixels(const std::uint8_t *Picture, int Width, int Height,
                                       const Placement &Placement, const Rect &Rect,
                                       const std::uint8_t *Map) {
    std::vector<std::uint8_t> Out;
    ScreenPixels(Picture, Width, Height, Placement, Rect, Map, Out);
    return Out;
}

std::uint16_t ColoursShown(const std::uint8_t *Picture, int Width, int Height,
                           const Placement &Placement, const Rect &Rect) {
    if (Rect.Empty()) {
        return 0;
    }
    if (Placement.Scale <= 0) {
        return 1;
    }
    // The rectangle in the picture's own pixels, and whether it reaches past the picture.
    const int Scale = Placement.Scale;
    const int Left = Rect.X - Placement.Left;
    const int Top = Rect.Y - Placement.Top;
    const int Right = Left + Rect.Width;  // past the last
    const int Bottom = Top + Rect.Height; // past the last
    std::uint16_t Shown =
        Left < 0 || Top < 0 || Right > Placement.Width || Bottom > Placement.Height ? 1 : 0;
    const int FirstCol = std::max(0, Left) / Scale;
    const int EndCol = std::min({Width, (std::min(Right, Placement.Width) + Scale - 1) / Scale});
    const int FirstRow = std::max(0, Top) / Scale;
    const int EndRow = std::min({Height, (std::min(Bottom, Placement.Height) + Scale - 1) / Scale});
    // A flag for each index, set without a chain from one pixel to the next; eight black pixels
    // at a time, as most of a picture is.
    std::uint8_t Seen[16] = {};
    for (int Y = FirstRow; Y < EndRow; ++Y) {
        const std::uint8_t *Row = Picture + static_cast<std::size_t>(Y) * Width;
        int X = FirstCol;
        for (; X + 8 <= EndCol; X += 8) {
            std::uint64_t Eight = 0;
            std::memcpy(&Eight, Row + X, 8);
            if ((Eight & 0x0F0F0F0F0F0F0F0FULL) == 0) {
                Seen[0] = 1;
                continue;
            }
            for (int K = 0; K < 8; ++K) {
                Seen[Row[X + K] & 15] = 1;
            }
        }
        for (; X < EndCol; ++X) {
            Seen[Row[X] & 15] = 1;
        }
    }
    for (int I = 0; I < 16; ++I) {
        Shown |= static_cast<std::uint16_t>(Seen[I] << I);
    }
    return Shown;
}

Colours NumberColours(std::uint16_t Shown, const std::uint8_t (*Palette)[3]) {
    Colours Colours;
    for (int I = 0; I < 16; ++I) {
        if ((Shown >> I) & 1) {
            Colours.Map[I] = static_cast<std::uint8_t>(Colours.Count);
            std::memcpy(Colours.Rgb[Colours.Count], Palette[I], 3);
            ++Colours.Count;
        }
    }
    return Colours;
}

} // namespace terminal

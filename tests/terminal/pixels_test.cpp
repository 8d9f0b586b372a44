#include "platform/drivers/terminal/pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using terminal::AreaFromPixels;
using terminal::PixelArea;
using terminal::Placement;
using terminal::Rect;

constexpr int W = 640;
constexpr int H = 480;

struct FitCase {
    const char *Name;
    int Cols, Rows, PixelWidth, PixelHeight;
    int CellWidth, CellHeight;
    Placement Expected;
};

TEST(PlacePicture, TheLargestWholeScaleCentredInWholeCells) {
    const FitCase Cases[] = {
        // xterm counts its 2-pixel border in: 724x524 for 120x40 cells of 6x13.
        {"xterm 120x40", 120, 40, 724, 524, 6, 13, {1, 40, 20, 640, 480}},
        {"exactly the picture", 80, 30, 640, 480, 8, 16, {1, 0, 0, 640, 480}},
        {"twice over", 160, 60, 1280, 960, 8, 16, {2, 0, 0, 1280, 960}},
        {"wide: the height decides", 300, 40, 2400, 1000, 8, 25, {2, 560, 20, 1280, 960}},
        {"one pixel short of twice", 200, 60, 1600, 959, 8, 15, {1, 480, 210, 640, 480}},
        // A terminal that claims to be huge gets the largest scale, centred.
        {"huge", 1000, 500, 8000, 8000, 8, 16, {8, 1440, 2080, 5120, 3840}},
        // Too small for one pixel a pixel: cells are used.
        {"too narrow", 79, 30, 632, 480, 8, 16, {}},
        {"too low", 80, 30, 640, 479, 8, 15, {}},
        // A terminal that tells no pixel size.
        {"no pixel size", 200, 60, 0, 0, 0, 0, {}},
        // A window claimed far larger than its cells: the cells are held to 1024 pixels.
        {"65535 pixels on 3x2 cells", 3, 2, 65535, 65535, 1024, 1024, {4, 256, 64, 2560, 1920}},
        {"65535 pixels on 65535 cells",
         65535,
         65535,
         65535,
         65535,
         1,
         1,
         {8, 30207, 30847, 5120, 3840}},
    };
    for (const FitCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        const PixelArea Area = AreaFromPixels(C.Cols, C.Rows, C.PixelWidth, C.PixelHeight);
        EXPECT_EQ(Area.CellWidth, C.CellWidth);
        EXPECT_EQ(Area.CellHeight, C.CellHeight);
        EXPECT_EQ(terminal::PlacePicture(W, H, Area), C.Expected);
    }
}

// Cell sizes as a terminal answers them, in any amount: held to what a cell can be, and
// nothing for a size not said.
TEST(AreaFromCells, HoldsEachCellToTheLargestACellCanBe) {
    const struct {
        int Cols, Rows;
        long long CellWidth, CellHeight;
        PixelArea Expected;
    } Cases[] = {
        {80, 24, 8, 16, {80, 24, 8, 16}},
        {80, 24, 100000, 100000, {80, 24, 1024, 1024}},
        {30000, 24, 100000, 6, {30000, 24, 1024, 6}},
        {80, 24, 1LL << 40, 1LL << 40, {80, 24, 1024, 1024}},
        {80, 24, 0, 16, {80, 24, 0, 0}},
        {80, 24, -8, 16, {80, 24, 0, 0}},
        {0, 24, 8, 16, {0, 24, 0, 0}},
        {100000, 100000, 8, 16, {65535, 65535, 8, 16}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Cols << "x" << C.Rows << " cells of " << C.CellWidth
                                        << "x" << C.CellHeight);
        EXPECT_EQ(terminal::AreaFromCells(C.Cols, C.Rows, C.CellWidth, C.CellHeight), C.Expected);
    }
}

TEST(Rects, UnionOnScreenAndFromTheCellCorner) {
    EXPECT_EQ(driverkit::Union({}, {1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(driverkit::Union({0, 0, 2, 2}, {5, 1, 1, 4}), (Rect{0, 0, 6, 5}));

    const Placement Scale2{2, 8, 14, 1280, 960};
    EXPECT_EQ(terminal::OnScreen({10, 20, 3, 1}, Scale2), (Rect{28, 54, 6, 2}));

    const PixelArea Area{120, 40, 6, 13};
    // Grown left and up to the corner of the cell it starts in, cut at the area's edge.
    EXPECT_EQ(terminal::FromCellCorner({40, 20, 640, 480}, Area), (Rect{36, 13, 644, 487}));
    EXPECT_EQ(terminal::FromCellCorner({700, 500, 100, 100}, Area), (Rect{696, 494, 24, 26}));
    EXPECT_TRUE(terminal::FromCellCorner({800, 0, 10, 10}, Area).Empty());
}

TEST(SplitIntoPieces, EachWithinTheLimitAndStartingOnACellCorner) {
    // A picture at scale 2 in xterm: wider than the 1000 pixels xterm shows at once.
    const PixelArea Area{216, 76, 6, 13};
    const Rect Screen{6, 13, 1282, 961};
    const std::vector<Rect> Pieces = terminal::SplitIntoPieces(Screen, Area, 1000, 1000);
    ASSERT_EQ(Pieces.size(), 2u);
    EXPECT_EQ(Pieces[0], (Rect{6, 13, 996, 961}));
    EXPECT_EQ(Pieces[1], (Rect{1002, 13, 286, 961}));

    // A smaller stated limit; the pieces cover the rectangle exactly once.
    const std::vector<Rect> Small = terminal::SplitIntoPieces(Screen, Area, 500, 400);
    long Covered = 0;
    for (const Rect &Piece : Small) {
        EXPECT_LE(Piece.Width, 500);
        EXPECT_LE(Piece.Height, 400);
        EXPECT_EQ(Piece.X % Area.CellWidth, 0);
        EXPECT_EQ(Piece.Y % Area.CellHeight, 0);
        Covered += static_cast<long>(Piece.Width) * Piece.Height;
    }
    EXPECT_EQ(Covered, static_cast<long>(Screen.Width) * Screen.Height);
    EXPECT_EQ(Small.size(), 3u * 3u);
}

TEST(ScreenPixels, NearestNeighbourScaledWithBlackAround) {
    // A 3x2 picture at scale 2, placed at (1,1).
    const std::vector<std::uint8_t> Picture = {1, 2, 3, 4, 5, 6};
    const Placement Placed{2, 1, 1, 6, 4};
    const std::vector<std::uint8_t> All =
        terminal::ScreenPixels(Picture.data(), 3, 2, Placed, {0, 0, 8, 6});
    const std::vector<std::uint8_t> Expected = {
        0, 0, 0, 0, 0, 0, 0, 0, //
        0, 1, 1, 2, 2, 3, 3, 0, //
        0, 1, 1, 2, 2, 3, 3, 0, //
        0, 4, 4, 5, 5, 6, 6, 0, //
        0, 4, 4, 5, 5, 6, 6, 0, //
        0, 0, 0, 0, 0, 0, 0, 0, //
    };
    EXPECT_EQ(All, Expected);
    // A part of it, starting inside a scaled pixel.
    EXPECT_EQ(terminal::ScreenPixels(Picture.data(), 3, 2, Placed, {2, 2, 3, 2}),
              (std::vector<std::uint8_t>{1, 2, 2, 4, 5, 5}));
}

// Any rectangle of the screen at any scale, against the rule itself: screen pixel (x, y) shows
// picture pixel ((x - left) / scale, (y - top) / scale), and black off the picture. The colours
// said to be shown there, worked out on the picture, are those pixels' colours and no other,
// and numbered they come out in the palette's order.
TEST(ScreenPixels, EveryRectangleAtEveryScaleHoldsThePixelsOfTheRule) {
    // Black runs of more than eight pixels among the colours, as in a real picture.
    constexpr int PictureWidth = 29, PictureHeight = 7;
    std::vector<std::uint8_t> Picture(PictureWidth * PictureHeight);
    for (std::size_t I = 0; I < Picture.size(); ++I) {
        Picture[I] = I % 29 < 11 ? 0 : static_cast<std::uint8_t>(1 + I % 15);
    }
    std::uint8_t Palette[16][3];
    for (int I = 0; I < 16; ++I) {
        Palette[I][0] = static_cast<std::uint8_t>(I * 16);
        Palette[I][1] = static_cast<std::uint8_t>(255 - I);
        Palette[I][2] = static_cast<std::uint8_t>(I);
    }
    std::mt19937 Random(7);
    for (int Scale = 1; Scale <= terminal::MaxScale; ++Scale) {
        const Placement Placed{Scale, 5, 3, PictureWidth * Scale, PictureHeight * Scale};
        const int ScreenWidth = Placed.Left + Placed.Width + 6;
        const int ScreenHeight = Placed.Top + Placed.Height + 4;
        for (int Trial = 0; Trial < 50; ++Trial) {
            std::uniform_int_distribution<int> X(0, ScreenWidth - 1), Y(0, ScreenHeight - 1);
            const int Left = X(Random), Top = Y(Random);
            const Rect Part{Left, Top, 1 + X(Random) % (ScreenWidth - Left),
                            1 + Y(Random) % (ScreenHeight - Top)};
            SCOPED_TRACE(testing::Message() << "scale " << Scale << ", " << Part.X << "," << Part.Y
                                            << " " << Part.Width << "x" << Part.Height);
            const std::vector<std::uint8_t> Got =
                terminal::ScreenPixels(Picture.data(), PictureWidth, PictureHeight, Placed, Part);
            ASSERT_EQ(Got.size(), static_cast<std::size_t>(Part.Width * Part.Height));
            std::uint16_t Shown = 0;
            for (std::uint8_t Index : Got) {
                Shown = static_cast<std::uint16_t>(Shown | (1u << Index));
            }
            ASSERT_EQ(
                terminal::ColoursShown(Picture.data(), PictureWidth, PictureHeight, Placed, Part),
                Shown);
            const terminal::Colours Numbered = terminal::NumberColours(Shown, Palette);
            const std::vector<std::uint8_t> Numbers = terminal::ScreenPixels(
                Picture.data(), PictureWidth, PictureHeight, Placed, Part, Numbered.Map);
            for (std::size_t I = 0; I < Got.size(); ++I) {
                ASSERT_LT(Numbers[I], Numbered.Count);
                ASSERT_EQ(std::vector<std::uint8_t>(Numbered.Rgb[Numbers[I]],
                                                    Numbered.Rgb[Numbers[I]] + 3),
                          std::vector<std::uint8_t>(Palette[Got[I]], Palette[Got[I]] + 3));
                if (I > 0 && Got[I] < Got[I - 1]) {
                    ASSERT_LT(Numbers[I], Numbers[I - 1]);
                }
            }
            for (int Row = 0; Row < Part.Height; ++Row) {
                for (int Col = 0; Col < Part.Width; ++Col) {
                    const int PX = Part.X + Col - Placed.Left, PY = Part.Y + Row - Placed.Top;
                    const bool On = PX >= 0 && PY >= 0 && PX < Placed.Width && PY < Placed.Height;
                    const std::size_t At = static_cast<std::size_t>(PY / Scale) * PictureWidth +
                                           static_cast<std::size_t>(PX / Scale);
                    const std::uint8_t Want = On ? Picture[At] : 0;
                    ASSERT_EQ(Got[static_cast<std::size_t>(Row * Part.Width + Col)], Want)
                        << "at " << Col << "," << Row;
                }
            }
        }
    }
}

} // namespace

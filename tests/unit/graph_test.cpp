#include "platform/changed.h"
#include "platform/graph.h"
#include "tests/support/fake_driver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace {

using Pixel = std::pair<int, int>;

// Every pixel of the whole line, on screen or not: along the major axis, step i sets the
// pixel at the ideal minor offset i * m / n, ties rounded away from the start.
std::vector<Pixel> UnclippedLine(int X1, int Y1, int X2, int Y2) {
    const long long Dx = X2 - X1;
    const long long Dy = Y2 - Y1;
    const long long N = std::max(std::llabs(Dx), std::llabs(Dy));
    std::vector<Pixel> Pixels;
    for (long long I = 0; I <= N; ++I) {
        auto Along = [&](long long D) {
            if (N == 0) {
                return 0LL;
            }
            const long long Num = 2 * I * std::llabs(D) + N;
            const long long Offset = Num / (2 * N);
            return D < 0 ? -Offset : Offset;
        };
        Pixels.emplace_back(X1 + static_cast<int>(Along(Dx)), Y1 + static_cast<int>(Along(Dy)));
    }
    return Pixels;
}

std::set<Pixel> LitPixels() {
    std::set<Pixel> Lit;
    const graph::Framebuffer &Pixels = graph::Pixels();
    for (int Y = 0; Y < graph::Height; ++Y) {
        for (int X = 0; X < graph::Width; ++X) {
            if (Pixels[static_cast<std::size_t>(Y) * graph::Width + static_cast<std::size_t>(X)] !=
                0) {
                Lit.insert({X, Y});
            }
        }
    }
    return Lit;
}

std::set<Pixel> OnScreen(const std::vector<Pixel> &Line) {
    std::set<Pixel> Result;
    for (const Pixel &P : Line) {
        if (P.first >= 0 && P.first < graph::Width && P.second >= 0 && P.second < graph::Height) {
            Result.insert(P);
        }
    }
    return Result;
}

class Kernel : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::OpenGraph();
    }
    void TearDown() override {
        CloseGraph();
    }
};

struct LineCase {
    const char *Name;
    int X1, Y1, X2, Y2;
};

// One line into each octant from the same start, the axes and diagonals, and a point.
const LineCase Octants[] = {
    {"east-north-east", 320, 240, 400, 203},
    {"north-north-east", 320, 240, 351, 150},
    {"north-north-west", 320, 240, 289, 150},
    {"west-north-west", 320, 240, 240, 203},
    {"west-south-west", 320, 240, 240, 277},
    {"south-south-west", 320, 240, 289, 330},
    {"south-south-east", 320, 240, 351, 330},
    {"east-south-east", 320, 240, 400, 277},
    {"horizontal", 10, 5, 600, 5},
    {"vertical", 7, 470, 7, 3},
    {"diagonal", 100, 100, 0, 0},
    {"single point", 639, 479, 639, 479},
    {"tie at half a step", 0, 0, 4, 2},
};

TEST_F(Kernel, LinesSetBothEndsAndStayWithinHalfAPixelOfTheIdealLine) {
    for (const LineCase &C : Octants) {
        SCOPED_TRACE(C.Name);
        fake::OpenGraph();
        SetColor(15);
        Line(C.X1, C.Y1, C.X2, C.Y2);
        const std::set<Pixel> Lit = LitPixels();

        const int N = std::max(std::abs(C.X2 - C.X1), std::abs(C.Y2 - C.Y1));
        EXPECT_EQ(Lit.size(), static_cast<std::size_t>(N + 1));
        EXPECT_EQ(Lit.count({C.X1, C.Y1}), 1u);
        EXPECT_EQ(Lit.count({C.X2, C.Y2}), 1u);
        for (const Pixel &P : Lit) {
            // Distance along the minor axis from the ideal line, in pixels.
            const double Dx = C.X2 - C.X1;
            const double Dy = C.Y2 - C.Y1;
            const double Off = std::abs(Dx) >= std::abs(Dy)
                                   ? (P.second - C.Y1) - Dy * (P.first - C.X1) / Dx
                                   : (P.first - C.X1) - Dx * (P.second - C.Y1) / Dy;
            EXPECT_LE(std::abs(N == 0 ? 0 : Off), 0.5) << P.first << "," << P.second;
        }
        EXPECT_EQ(Lit, OnScreen(UnclippedLine(C.X1, C.Y1, C.X2, C.Y2)));
    }
}

TEST_F(Kernel, ClippingSetsExactlyTheOnScreenPixelsOfTheWholeLine) {
    std::mt19937 Random(20261222);
    std::uniform_int_distribution<int> Near(-700, 1300);
    std::uniform_int_distribution<int> Far(-32768, 32767);
    for (int I = 0; I < 300; ++I) {
        // Most lines end near the screen; some run across the whole coordinate range.
        const bool Long = I % 10 == 0;
        const int X1 = Long ? Far(Random) : Near(Random);
        const int Y1 = Long ? Far(Random) : Near(Random);
        const int X2 = Long ? Far(Random) : Near(Random);
        const int Y2 = Long ? Far(Random) : Near(Random);
        SCOPED_TRACE(::testing::Message() << X1 << "," << Y1 << " - " << X2 << "," << Y2);
        fake::OpenGraph();
        SetColor(9);
        Line(static_cast<std::int16_t>(X1), static_cast<std::int16_t>(Y1),
             static_cast<std::int16_t>(X2), static_cast<std::int16_t>(Y2));
        ASSERT_EQ(LitPixels(), OnScreen(UnclippedLine(X1, Y1, X2, Y2)));
    }
}

TEST_F(Kernel, ALaterLineReplacesThePixelsUnderIt) {
    SetColor(10);
    Line(0, 0, 100, 0);
    SetColor(7);
    Line(50, 0, 150, 0);
    SetColor(0);
    Line(60, 0, 60, 0);
    const graph::Framebuffer &P = graph::Pixels();
    EXPECT_EQ(P[49], 10);
    EXPECT_EQ(P[50], 7);
    EXPECT_EQ(P[60], 0);
    EXPECT_EQ(P[150], 7);
}

TEST_F(Kernel, ShowsAChangedPictureOnlyWhenNoKeyIsWaiting) {
    fake::Record &Driver = fake::Driver();
    Driver.Keys = {'a', 'b', 'c'};
    SetColor(14);
    Line(1, 1, 5, 1);

    Driver.Pending = true;
    EXPECT_EQ(graph::ReadKey(), 'a');
    EXPECT_TRUE(Driver.Presented.empty());

    Driver.Pending = false;
    EXPECT_EQ(graph::ReadKey(), 'b');
    ASSERT_EQ(Driver.Presented.size(), 1u);
    EXPECT_EQ(Driver.Presented[0], graph::Pixels());

    // Drawing the same picture again shows nothing new.
    Line(1, 1, 5, 1);
    EXPECT_EQ(graph::ReadKey(), 'c');
    EXPECT_EQ(Driver.Presented.size(), 1u);

    // The picture at close is shown once more, then the driver closes.
    SetColor(0);
    Line(1, 1, 5, 1);
    CloseGraph();
    ASSERT_EQ(Driver.Presented.size(), 2u);
    EXPECT_EQ(Driver.Presented[1], graph::Framebuffer{});
    EXPECT_EQ(Driver.Closed, 1);
}

// Each picture comes with the smallest rectangle that holds every pixel changed since the one
// before (the whole screen the first time), however the lines that changed it lie: partly off
// the screen, drawn over in the colour already there, or erased.
TEST_F(Kernel, APictureComesWithTheRectangleThatChanged) {
    fake::Record &Driver = fake::Driver();
    // Only the picture before is needed to check the next: a page's memory holds few pictures.
    Driver.Keep = 2;
    std::mt19937 Random(20261224);
    std::uniform_int_distribution<int> Near(-300, 900);
    std::uniform_int_distribution<int> Colour(0, 15);
    std::uniform_int_distribution<int> Lines(1, 4);
    std::size_t Shown = 0;
    const auto CheckShown = [&](int Picture) {
        const std::size_t Told = Driver.Told.size();
        if (Told == Shown) {
            return;
        }
        ASSERT_EQ(Told, Shown + 1) << "picture " << Picture;
        Shown = Told;
        // What is shown is the picture drawn, all of it.
        ASSERT_EQ(Driver.Presented.back(), graph::Pixels()) << "picture " << Picture;
        const graph::Rectangle Got = Driver.Told.back();
        const graph::Rectangle Want =
            Shown == 1 ? graph::Rectangle{0, 0, graph::Width, graph::Height}
                       : graph::Changed(Driver.Presented.back(), Driver.Presented.front());
        ASSERT_GT(Want.Width, 0);
        ASSERT_EQ(std::vector<int>({Got.X, Got.Y, Got.Width, Got.Height}),
                  std::vector<int>({Want.X, Want.Y, Want.Width, Want.Height}))
            << "picture " << Picture;
    };
    for (int Picture = 0; Picture < 200; ++Picture) {
        for (int I = Lines(Random); I > 0; --I) {
            SetColor(Colour(Random));
            Line(static_cast<std::int16_t>(Near(Random)), static_cast<std::int16_t>(Near(Random)),
                 static_cast<std::int16_t>(Near(Random)), static_cast<std::int16_t>(Near(Random)));
        }
        // The same line drawn twice: the second changes nothing.
        if (Picture % 7 == 0) {
            SetColor(3);
            Line(10, 10, 200, 40);
            Driver.Keys = {'x'};
            graph::ReadKey();
            ASSERT_NO_FATAL_FAILURE(CheckShown(Picture));
            Line(10, 10, 200, 40);
        }
        Driver.Keys = {'x'};
        graph::ReadKey();
        ASSERT_NO_FATAL_FAILURE(CheckShown(Picture));
    }
    EXPECT_GT(Shown, 100u);
}

// Bringing the picture shown up to the one drawn finds the rectangle that looking alone finds,
// and leaves the two the same: rows that differ with rows between them that do not, changes in
// a box's first and last columns, a box of one pixel, and pictures that do not differ at all.
TEST(ChangedRectangle, CatchingUpFindsWhatLookingFindsAndLeavesThePicturesTheSame) {
    const auto Now = std::make_unique<graph::Framebuffer>();
    const auto Shown = std::make_unique<graph::Framebuffer>();
    std::mt19937 Random(20270105);
    std::uniform_int_distribution<int> Column(0, graph::Width - 1);
    std::uniform_int_distribution<int> Row(0, graph::Height - 1);
    std::uniform_int_distribution<int> Colour(0, 15);
    std::uniform_int_distribution<int> Changes(0, 6);
    for (int Round = 0; Round < 300; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        const int X = Column(Random), Y = Row(Random);
        const int Width = 1 + (Round % 3 == 0 ? 0 : Column(Random) % (graph::Width - X));
        const int Height = 1 + (Round % 5 == 0 ? 0 : Row(Random) % (graph::Height - Y));
        const graph::Rectangle Box{X, Y, Width, Height};
        for (int I = 0; I < graph::Width * graph::Height; I += 97) {
            (*Shown)[static_cast<std::size_t>(I)] = static_cast<std::uint8_t>(Colour(Random));
        }
        *Now = *Shown;
        // Changes inside the box only, among them its corners.
        const auto Change = [&](int At, int Down) {
            auto &P = (*Now)[static_cast<std::size_t>(Y + Down) * graph::Width + X + At];
            P = static_cast<std::uint8_t>((P + 1 + Colour(Random) % 15) % 16);
        };
        for (int I = Changes(Random); I > 0; --I) {
            Change(Column(Random) % Width, Row(Random) % Height);
        }
        if (Round % 4 == 1) {
            Change(0, Height - 1);
            Change(Width - 1, 0);
        }
        const graph::Rectangle Want = graph::ChangedWithin(*Now, *Shown, Box);
        const graph::Rectangle Got = graph::CatchUpWithin(*Now, *Shown, Box);
        EXPECT_EQ(std::vector<int>({Got.X, Got.Y, Got.Width, Got.Height}),
                  std::vector<int>({Want.X, Want.Y, Want.Width, Want.Height}));
        ASSERT_TRUE(*Shown == *Now);
    }
}

TEST_F(Kernel, EndOfInputReadsAsEsc) {
    EXPECT_EQ(graph::ReadKey(), 27);
}

TEST_F(Kernel, KeysFrom0To255AreReadAsTheyCame) {
    fake::Driver().Keys = {0, 255, '1'};
    EXPECT_EQ(graph::ReadKey(), '\0');
    EXPECT_EQ(graph::ReadKey(), '\xFF');
    EXPECT_EQ(graph::ReadKey(), '1');
}

TEST_F(Kernel, OpeningStartsFromABlackScreen) {
    SetColor(4);
    Line(0, 0, 639, 479);
    fake::OpenGraph();
    EXPECT_EQ(graph::Pixels(), graph::Framebuffer{});
}

// A run that ends is watched from another process, which a web page does not have.
#if GTEST_HAS_DEATH_TEST
using KernelDeathTest = Kernel;

TEST_F(KernelDeathTest, ALostDeviceEndsTheProgramWithoutShowingAnythingMore) {
    fake::Driver().Keys = {CUBE3D_KEY_FAILED};
    fake::Driver().ReportOnClose = true;
    SetColor(14);
    fake::Driver().Pending = true;
    Line(1, 1, 5, 1);
    EXPECT_EXIT(graph::ReadKey(), ::testing::ExitedWithCode(1), "closed after 0 pictures");
}

// A picture the device cannot show, at a key or at the close, ends the run once the driver is
// closed: exit code 1, never a run that passes for complete.
TEST_F(KernelDeathTest, APictureThatCannotBeShownEndsTheProgramAfterClosing) {
    const struct {
        const char *Name;
        void (*Step)();
    } Cases[] = {
        {"while keys are read", [] { graph::ReadKey(); }},
        {"at the close", [] { CloseGraph(); }},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        fake::OpenGraph();
        fake::Driver().Keys = {'1'};
        fake::Driver().FailToPresent = true;
        fake::Driver().ReportOnClose = true;
        SetColor(14);
        Line(1, 1, 5, 1);
        EXPECT_EXIT(C.Step(), ::testing::ExitedWithCode(1),
                    "the picture cannot be shown\nclosed after 0 pictures\n$");
        // Only the child ended: this process closes as usual.
        fake::Driver().FailToPresent = false;
    }
}

// A key outside the protocol is the driver's failure, said once the device is given back; a
// driver that gave it for ever would otherwise hold the run in a loop, and 0x131 would be '1'.
TEST_F(KernelDeathTest, AKeyOutsideTheProtocolEndsTheProgramWithTheReason) {
    for (const int Key : {-7, -3, 256, 0x131, INT_MIN}) {
        SCOPED_TRACE(Key);
        fake::OpenGraph();
        fake::Driver().Keys = {Key};
        fake::Driver().Pending = true;
        fake::Driver().ReportOnClose = true;
        EXPECT_EXIT(graph::ReadKey(), ::testing::ExitedWithCode(1),
                    "closed after 0 pictures\ncube3d: the fake driver gave a key outside 0 to "
                    "255: " +
                        std::to_string(Key) + "\n$");
    }
}

TEST_F(KernelDeathTest, DrawingBeforeTheScreenOpensEndsTheProgram) {
    CloseGraph();
    EXPECT_EXIT(SetColor(10), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(Line(0, 0, 1, 1), ::testing::ExitedWithCode(1), "");
}

#endif

} // namespace

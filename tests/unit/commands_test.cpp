#include "app/cube3d.h"
#include "platform/graph.h"
#include "scene/cube.h"
#include "tests/support/fake_driver.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The program's state right after its start picture is drawn.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::OpenGraph();
        PlaceCube();
        AngleVector = {0, 0, 0};
        DrawCube();
    }
    void TearDown() override {
        CloseGraph();
    }

    static void Press(const std::string &Keys) {
        for (const char K : Keys) {
            DispatchCommand(K);
        }
    }

    static void ExpectVertices(const Point3 (&Expected)[VertexCount], double Tolerance) {
        for (int I = 1; I <= VertexCount; ++I) {
            SCOPED_TRACE(::testing::Message() << "vertex " << I);
            EXPECT_NEAR(Vertices[I].X, Expected[I - 1].X, Tolerance);
            EXPECT_NEAR(Vertices[I].Y, Expected[I - 1].Y, Tolerance);
            EXPECT_NEAR(Vertices[I].Z, Expected[I - 1].Z, Tolerance);
        }
    }

    static bool SameVertices(const Point3 (&A)[VertexCount + 1],
                             const Point3 (&B)[VertexCount + 1]) {
        // Bit for bit: the same sums give the same bits, the sign of a zero included.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        return std::memcmp(A, B, sizeof A) == 0;
    }
};

struct KeyCase {
    char Key;
    Point3 Vertex1;
};

// Vertex 1 starts at (250, 250, 250), 50 from the centre on each axis.
const KeyCase OnePress[] = {
    {'1', {248.674019, 251.291714, 250}},
    {'2', {251.291714, 248.674019, 250}},
    {'3', {248.674019, 250, 251.291714}},
    {'4', {251.291714, 250, 248.674019}},
    {'5', {250, 248.674019, 251.291714}},
    {'6', {250, 251.291714, 248.674019}},
    {'7', {255, 255, 255}},
    {'8', {245, 245, 245}},
};

TEST_F(Commands, EachKeyMovesVertexOneAboutTheCentre) {
    for (const KeyCase &C : OnePress) {
        SCOPED_TRACE(::testing::Message() << "key " << C.Key);
        SetUp();
        Press(std::string(1, C.Key));
        EXPECT_NEAR(Vertices[1].X, C.Vertex1.X, 5e-6);
        EXPECT_NEAR(Vertices[1].Y, C.Vertex1.Y, 5e-6);
        EXPECT_NEAR(Vertices[1].Z, C.Vertex1.Z, 5e-6);
        EXPECT_NEAR(CubeRadius(),
                    C.Key == '7'   ? 55 * std::sqrt(3.0)
                    : C.Key == '8' ? 45 * std::sqrt(3.0)
                                   : 50 * std::sqrt(3.0),
                    1e-9);
        EXPECT_EQ(ShiftVector.X, 200);
    }
}

TEST_F(Commands, OneTurnAboutZTiltsTheSquareClockwise) {
    Press("1");
    const int Corners[VertexCount][2] = {{248, 251}, {248, 251}, {251, 151}, {251, 151},
                                         {148, 248}, {148, 248}, {151, 148}, {151, 148}};
    const graph::Framebuffer &P = graph::Pixels();
    for (int I = 1; I <= VertexCount; ++I) {
        EXPECT_EQ(static_cast<int>(Vertices[I].X), Corners[I - 1][0]) << I;
        EXPECT_EQ(static_cast<int>(Vertices[I].Y), Corners[I - 1][1]) << I;
        // Every corner belongs to a grey edge, drawn last.
        EXPECT_EQ(P[static_cast<std::size_t>(Corners[I - 1][1] * graph::Width + Corners[I - 1][0])],
                  7);
    }
    // The green side now runs from (248, 251) up to (251, 151).
    EXPECT_EQ(P[static_cast<std::size_t>(200 * graph::Width + 250)], 10);
}

TEST_F(Commands, OppositeKeysAndFullTurnsBringTheStartPictureBack) {
    const Point3 Start[VertexCount] = {{250, 250, 250}, {250, 250, 150}, {250, 150, 150},
                                       {250, 150, 250}, {150, 250, 250}, {150, 250, 150},
                                       {150, 150, 150}, {150, 150, 250}};
    const std::string Sequences[] = {"12",
                                     "21",
                                     "34",
                                     "43",
                                     "56",
                                     "65",
                                     std::string(240, '1'),
                                     std::string(240, '4'),
                                     std::string(240, '5')};
    for (const std::string &Keys : Sequences) {
        SCOPED_TRACE(Keys.substr(0, 4) + " x" + std::to_string(Keys.size()));
        SetUp();
        Press(Keys);
        ExpectVertices(Start, 1e-9);
        // A full turn may leave 250 as 249.999..., which truncates to another pixel; one
        // turn and its opposite land back on the very pixels.
        if (Keys.size() == 2) {
            EXPECT_EQ(graph::Pixels(), testsupport::StartPicture());
        }
    }
}

TEST_F(Commands, ZoomInThenOutLeavesTheCubeAlmostItsSize) {
    Press("78");
    EXPECT_NEAR(Vertices[1].X, 200 + 50 * 0.99, 1e-9);
    EXPECT_NEAR(Vertices[7].Y, 200 - 50 * 0.99, 1e-9);
}

TEST_F(Commands, OtherKeysChangeNothing) {
    Point3 Before[VertexCount + 1];
    std::memcpy(Before, Vertices, sizeof Before);
    const graph::Framebuffer Picture = graph::Pixels();
    for (const char K : std::string("\x1b"
                                    "09a \r\x00",
                                    7)) {
        DispatchCommand(K);
    }
    EXPECT_TRUE(SameVertices(Vertices, Before));
    EXPECT_EQ(graph::Pixels(), Picture);
}

TEST_F(Commands, ZoomingInStopsBeforeCoordinatesLeaveTheScreenRange) {
    int Refused = 0;
    for (int I = 0; I < 200; ++I) {
        Point3 Before[VertexCount + 1];
        std::memcpy(Before, Vertices, sizeof Before);
        const graph::Framebuffer Picture = graph::Pixels();
        Press(I % 5 == 0 ? "7135" : "7");
        if (I % 5 != 0 && SameVertices(Vertices, Before)) {
            Refused += 1;
            EXPECT_EQ(graph::Pixels(), Picture);
        }
        ASSERT_LE(CubeRadius(), MaxCubeRadius);
        for (int V = 1; V <= VertexCount; ++V) {
            ASSERT_LE(200 + CubeRadius(), 32767);
            ASSERT_GE(Vertices[V].X, -32768);
            ASSERT_LE(Vertices[V].X, 32767);
            ASSERT_GE(Vertices[V].Y, -32768);
            ASSERT_LE(Vertices[V].Y, 32767);
        }
    }
    EXPECT_GT(Refused, 100);
    // The largest cube still turns: a refused zoom leaves the other keys working.
    Point3 Before[VertexCount + 1];
    std::memcpy(Before, Vertices, sizeof Before);
    Press("1");
    EXPECT_FALSE(SameVertices(Vertices, Before));
}

// Edge lengths of a clean cube are all equal, and so are its four space diagonals.
void ExpectCleanCube(double Tolerance) {
    auto Distance = [](int A, int B) {
        const Real Dx = Vertices[A].X - Vertices[B].X;
        const Real Dy = Vertices[A].Y - Vertices[B].Y;
        const Real Dz = Vertices[A].Z - Vertices[B].Z;
        return std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz);
    };
    const Real EdgeLength = Distance(Edges[1].From, Edges[1].To);
    for (int E = 1; E <= EdgeCount; ++E) {
        EXPECT_NEAR(Distance(Edges[E].From, Edges[E].To) / EdgeLength, 1, Tolerance) << E;
    }
    const int Diagonals[][2] = {{1, 7}, {2, 8}, {3, 5}, {4, 6}};
    for (const auto &D : Diagonals) {
        EXPECT_NEAR(Distance(D[0], D[1]) / EdgeLength, std::sqrt(3.0), Tolerance);
    }
}

TEST_F(Commands, HoldingZoomOutThenZoomInBringsACleanCubeBack) {
    Press("135");
    Press(std::string(1000, '8'));
    EXPECT_GE(CubeRadius(), MinCubeRadius);
    EXPECT_LT(CubeRadius(), MinCubeRadius / ZoomOut);
    ExpectCleanCube(1e-6);

    int Presses = 0;
    while (CubeRadius() < 50 * std::sqrt(3.0) && Presses < 1000) {
        Press("7");
        Presses += 1;
    }
    EXPECT_LT(Presses, 200);
    ExpectCleanCube(1e-9);
    EXPECT_NEAR(ShiftVector.X, 200, 0);
}

} // namespace

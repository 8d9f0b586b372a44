#include "platform/graph.h"
#include "scene/cube.h"
#include "tests/support/fake_driver.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

namespace {

class Scene : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::OpenGraph();
        InitCube();
        for (int I = 1; I <= VertexCount; ++I) {
            Scale(Vertices[I], {5, 5, 5}, Vertices[I]);
            Translate(Vertices[I], {200, 200, 200}, Vertices[I]);
        }
    }
    void TearDown() override {
        CloseGraph();
    }
};

TEST_F(Scene, StartPictureIsTheColouredSquare) {
    DrawCube();
    EXPECT_EQ(graph::Pixels(), testsupport::StartPicture());
}

// Vertex placements whose erasure must leave nothing behind, lines off screen included.
const Point3 Placements[][VertexCount] = {
    {{250, 250, 0},
     {250, 250, 0},
     {250, 150, 0},
     {250, 150, 0},
     {150, 250, 0},
     {150, 250, 0},
     {150, 150, 0},
     {150, 150, 0}},
    {{248.674, 251.29, 0},
     {248.9, 251.7, 0},
     {251.3, 151.3, 0},
     {251.3, 151.3, 0},
     {148.7, 248.7, 0},
     {148.7, 248.7, 0},
     {151.3, 148.7, 0},
     {151.3, 148.7, 0}},
    {{30000.5, -29000.2, 0},
     {-31000.9, 32000.1, 0},
     {320.5, 240.5, 0},
     {-0.5, -0.9, 0},
     {639.9, 479.9, 0},
     {-20000, 100, 0},
     {100, 20000, 0},
     {32767, -32768, 0}},
};

TEST_F(Scene, EraseAfterDrawLeavesTheScreenBlack) {
    for (const auto &Placement : Placements) {
        for (int I = 1; I <= VertexCount; ++I) {
            Vertices[I] = Placement[I - 1];
        }
        DrawCube();
        ASSERT_NE(graph::Pixels(), graph::Framebuffer{});
        EraseCube();
        EXPECT_EQ(graph::Pixels(), graph::Framebuffer{});
    }
}

TEST_F(Scene, EraseThenDrawWithTheSameVerticesKeepsThePicture) {
    Vertices[1] = {248.674, 251.29, 250};
    DrawCube();
    const graph::Framebuffer Before = graph::Pixels();
    EraseCube();
    DrawCube();
    EXPECT_EQ(graph::Pixels(), Before);
}

TEST_F(Scene, CoordinatesTruncateTowardZero) {
    for (int I = 1; I <= VertexCount; ++I) {
        Vertices[I] = {-0.5, 10.99, 0};
    }
    Vertices[2] = {3.7, 10.2, 0};
    DrawCube();
    // Edge 1 runs from (-0.5, 10.99) to (3.7, 10.2): pixels (0,10) to (3,10).
    const graph::Framebuffer &P = graph::Pixels();
    for (int X = 0; X <= 3; ++X) {
        EXPECT_NE(P[static_cast<std::size_t>(10 * graph::Width + X)], 0) << X;
    }
    EXPECT_EQ(P[static_cast<std::size_t>(10 * graph::Width + 4)], 0);
}

} // namespace

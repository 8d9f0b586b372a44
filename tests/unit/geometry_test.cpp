#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr Real Step = 3.14159265358979323846 / 120;

struct TransformCase {
    const char *Name;
    void (*Apply)(Point3 P, Point3 &R);
    Point3 From;
    Point3 Expected;
    Real Tolerance;
};

const TransformCase TransformCases[] = {
    {"translate",
     [](Point3 P, Point3 &R) {
         Translate(P, {200, 200, 200}, R);
     },
     {10, 10, 10},
     {210, 210, 210},
     0},
    {"translate back",
     [](Point3 P, Point3 &R) {
         Translate(P, {-200, -200, -200}, R);
     },
     {210, 210, 210},
     {10, 10, 10},
     0},
    {"scale",
     [](Point3 P, Point3 &R) {
         Scale(P, {5, 5, 5}, R);
     },
     {10, -10, 10},
     {50, -50, 50},
     0},
    {"scale per axis",
     [](Point3 P, Point3 &R) {
         Scale(P, {2, 3, -1}, R);
     },
     {1, 1, 1},
     {2, 3, -1},
     0},
    {"rotate z",
     [](Point3 P, Point3 &R) { RotateZ(P, Step, R); },
     {50, 50, 50},
     {48.674019, 51.291714, 50},
     5e-7},
    {"rotate y",
     [](Point3 P, Point3 &R) { RotateY(P, Step, R); },
     {50, 50, 50},
     {48.674019, 50, 51.291714},
     5e-7},
    {"rotate x",
     [](Point3 P, Point3 &R) { RotateX(P, Step, R); },
     {50, 50, 50},
     {50, 48.674019, 51.291714},
     5e-7},
    // About Y a positive angle turns +X toward +Z, the reverse of the textbook rotation.
    {"rotate y turns x toward z",
     [](Point3 P, Point3 &R) { RotateY(P, Step, R); },
     {1, 0, 0},
     {std::cos(Step), 0, std::sin(Step)},
     0},
    {"rotate z turns x toward y",
     [](Point3 P, Point3 &R) { RotateZ(P, Step, R); },
     {1, 0, 0},
     {std::cos(Step), std::sin(Step), 0},
     0},
    {"rotate x turns y toward z",
     [](Point3 P, Point3 &R) { RotateX(P, Step, R); },
     {0, 1, 0},
     {0, std::cos(Step), std::sin(Step)},
     0},
    {"zero angle", [](Point3 P, Point3 &R) { RotateX(P, 0, R); }, {3, -4, 5}, {3, -4, 5}, 0},
};

TEST(Transforms, MoveThePointAsTabled) {
    for (const TransformCase &C : TransformCases) {
        SCOPED_TRACE(C.Name);
        Point3 Separate{};
        C.Apply(C.From, Separate);
        EXPECT_NEAR(Separate.X, C.Expected.X, C.Tolerance);
        EXPECT_NEAR(Separate.Y, C.Expected.Y, C.Tolerance);
        EXPECT_NEAR(Separate.Z, C.Expected.Z, C.Tolerance);

        // Writing the result over the source gives the very same bits.
        Point3 InPlace = C.From;
        C.Apply(InPlace, InPlace);
        EXPECT_EQ(InPlace.X, Separate.X);
        EXPECT_EQ(InPlace.Y, Separate.Y);
        EXPECT_EQ(InPlace.Z, Separate.Z);
    }
}

TEST(Transforms, OppositeRotationsReturnThePoint) {
    void (*const Rotations[])(Point3, Real, Point3 &) = {RotateX, RotateY, RotateZ};
    for (auto Rotate : Rotations) {
        Point3 P{48.5, -12.25, 7};
        Rotate(P, Step, P);
        Rotate(P, -Step, P);
        EXPECT_NEAR(P.X, 48.5, 1e-12);
        EXPECT_NEAR(P.Y, -12.25, 1e-12);
        EXPECT_NEAR(P.Z, 7, 1e-12);
    }
}

} // namespace

#include "geometry/geometry.h"

#include <cmath>

namespace {

Matrix4 Identity() {
    Matrix4 M;
    for (int R = 0; R < 4; ++R) {
        for (int C = 0; C < 4; ++C) {
            M.M[R][C] = R == C ? 1 : 0;
        }
    }
    return M;
}

// All nine products and sums are carried out, with the grouping written here, even where an
// entry is 0 or 1: the last digits of the cube's slow drift depend on it. Row 4 is never read.
void Apply(const Matrix4 &M, Point3 P, Point3 &R) {
    Point3 Result;
    Result.X = ((M.M[0][0] * P.X + M.M[0][1] * P.Y) + M.M[0][2] * P.Z) + M.M[0][3];
    Result.Y = ((M.M[1][0] * P.X + M.M[1][1] * P.Y) + M.M[1][2] * P.Z) + M.M[1][3];
    Result.Z = ((M.M[2][0] * P.X + M.M[2][1] * P.Y) + M.M[2][2] * P.Z) + M.M[2][3];
    R = Result;
}

} // namespace

Matrix4 TranslationMatrix(Point3 D) {
    Matrix4 M = Identity();
    M.M[0][3] = D.X;
    M.M[1][3] = D.Y;
    M.M[2][3] = D.Z;
    return M;
}

Matrix4 ScalingMatrix(Point3 F) {
    Matrix4 M = Identity();
    M.M[0][0] = F.X;
    M.M[1][1] = F.Y;
    M.M[2][2] = F.Z;
    return M;
}

// Each rotation evaluates cos, sin, sin, cos in this order, one call per entry.
Matrix4 RotationXMatrix(Real Angle) {
    Matrix4 M = Identity();
    M.M[1][1] = std::cos(Angle);
    M.M[1][2] = -std::sin(Angle);
    M.M[2][1] = std::sin(Angle);
    M.M[2][2] = std::cos(Angle);
    return M;
}

Matrix4 RotationYMatrix(Real Angle) {
    Matrix4 M = Identity();
    M.M[0][0] = std::cos(Angle);
    M.M[0][2] = -std::sin(Angle);
    M.M[2][0] = std::sin(Angle);
    M.M[2][2] = std::cos(Angle);
    return M;
}

Matrix4 RotationZMatrix(Real Angle) {
    Matrix4 M = Identity();
    M.M[0][0] = std::cos(Angle);
    M.M[0][1] = -std::sin(Angle);
    M.M[1][0] = std::sin(Angle);
    M.M[1][1] = std::cos(Angle);
    return M;
}

void Translate(Point3 P, Point3 D, Point3 &R) {
    Apply(TranslationMatrix(D), P, R);
}

void Scale(Point3 P, Point3 F, Point3 &R) {
    Apply(ScalingMatrix(F), P, R);
}

void RotateX(Point3 P, Real Angle, Point3 &R) {
    Apply(RotationXMatrix(Angle), P, R);
}

void RotateY(Point3 P, Real Angle, Point3 &R) {
    Apply(RotationYMatrix(Angle), P, R);
}

void RotateZ(Point3 P, Real Angle, Point3 &R) {
    Apply(RotationZMatrix(Angle), P, R);
}

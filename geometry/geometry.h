// Point transforms of the cube.
//
// Conventions, once for all of this file:
// - A point is the column vector (X, Y, Z, 1); a matrix multiplies it from the left.
// - Matrix4 is held row by row; element M[r][c] here is the matrix's row r + 1, column c + 1.
// - Angles are in radians; a positive angle turns +X toward +Y about Z, +Y toward +Z about X,
//   and +X toward +Z about Y (the sine stands above the diagonal with a minus sign in all three).
// - Screen y grows downward, so a positive RotateZ turns the picture clockwise.
//
// Every transform takes its inputs by value and writes the result through R, so R may be the
// very point that was passed as P.
#pragma once

using Real = double;

struct Point3 {
    Real X;
    Real Y;
    Real Z;
};

struct Matrix4 {
    Real M[4][4];
};

// Each transform is its matrix, built afresh for every point, applied to the point. The matrices
// are built by these, the very ones the transforms below call, so that what they give can be
// shown as the transform used it.
Matrix4 TranslationMatrix(Point3 D);
Matrix4 ScalingMatrix(Point3 F);
Matrix4 RotationXMatrix(Real Angle);
Matrix4 RotationYMatrix(Real Angle);
Matrix4 RotationZMatrix(Real Angle);

void Translate(Point3 P, Point3 D, Point3 &R);
void Scale(Point3 P, Point3 F, Point3 &R);
void RotateX(Point3 P, Real Angle, Point3 &R);
void RotateY(Point3 P, Real Angle, Point3 &R);
void RotateZ(Point3 P, Real Angle, Point3 &R);

#include "app/cube3d.h"

#include "scene/cube.h"

#include <algorithm>
#include <cmath>

namespace {

void TranslateAll() {
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Translate(Vertices[VertexIndex], ShiftVector, Vertices[VertexIndex]);
    }
}

void NegateShift() {
    ShiftVector.X = -ShiftVector.X;
    ShiftVector.Y = -ShiftVector.Y;
    ShiftVector.Z = -ShiftVector.Z;
}

// Every command works about the cube's centre: erase, move the centre to the origin, ...
void BeginCommand() {
    EraseCube();
    NegateShift();
    TranslateAll();
}

// ... transform, move the centre back and draw.
void EndCommand() {
    NegateShift();
    TranslateAll();
    DrawCube();
}

void Rotate(void (*Rotation)(Point3, Real, Point3 &), Real &Angle, Real Value) {
    BeginCommand();
    Angle = Value;
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Rotation(Vertices[VertexIndex], Angle, Vertices[VertexIndex]);
    }
    EndCommand();
}

bool ZoomAllowed(Real Factor) {
    const Real Radius = CubeRadius() * Factor;
    const Real Low = std::min({ShiftVector.X, ShiftVector.Y, ShiftVector.Z}) - Radius;
    const Real High = std::max({ShiftVector.X, ShiftVector.Y, ShiftVector.Z}) + Radius;
    return Radius >= MinCubeRadius && Radius <= MaxCubeRadius && Low >= -32768 && High <= 32767;
}

void Zoom(Real Factor) {
    if (!ZoomAllowed(Factor)) {
        return;
    }
    BeginCommand();
    ScaleVector = {Factor, Factor, Factor};
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Scale(Vertices[VertexIndex], ScaleVector, Vertices[VertexIndex]);
    }
    EndCommand();
}

} // namespace

Real CubeRadius() {
    Real Radius = 0;
    for (int I = 1; I <= VertexCount; ++I) {
        const Real Dx = Vertices[I].X - ShiftVector.X;
        const Real Dy = Vertices[I].Y - ShiftVector.Y;
        const Real Dz = Vertices[I].Z - ShiftVector.Z;
        Radius = std::max(Radius, std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz));
    }
    return Radius;
}

void DispatchCommand(char Key) {
    if (Key == '1') {
        Rotate(RotateZ, AngleVector.Z, AngleStep);
    }
    if (Key == '2') {
        Rotate(RotateZ, AngleVector.Z, -AngleStep);
    }
    if (Key == '3') {
        Rotate(RotateY, AngleVector.Y, AngleStep);
    }
    if (Key == '4') {
        Rotate(RotateY, AngleVector.Y, -AngleStep);
    }
    if (Key == '5') {
        Rotate(RotateX, AngleVector.X, AngleStep);
    }
    if (Key == '6') {
        Rotate(RotateX, AngleVector.X, -AngleStep);
    }
    if (Key == '7') {
        Zoom(ZoomIn);
    }
    if (Key == '8') {
        Zoom(ZoomOut);
    }
}

#include "app/cube3d.h"

#include "platform/keys.h"
#include "scene/cube.h"

#include <algorithm>
#include <cmath>

bool NotingCommands = false;
CommandNote LastCommand;

namespace {

const struct {
    char Key;
    const char *Name;
} CommandNames[] = {
    {'1', "rotate +z"}, {'2', "rotate -z"}, {'3', "rotate +y"},
    {'4', "rotate -y"}, {'5', "rotate +x"}, {'6', "rotate -x"},
    {'7', "zoom in"},   {'8', "zoom out"},  {static_cast<char>(keys::Esc), "exit"},
};

// Kept beside the computation, never in it: the matrix is built again from the same inputs by
// the same function the transform calls, after the transform has run.
void NoteStep(const char *Transform, int ParameterCount, Point3 Parameter, const Matrix4 &M) {
    if (!NotingCommands || LastCommand.StepCount == MaxCommandSteps) {
        return;
    }
    CommandStep &Step = LastCommand.Steps[LastCommand.StepCount++];
    Step.Transform = Transform;
    Step.ParameterCount = ParameterCount;
    Step.Parameter = Parameter;
    Step.Matrix = M;
}

void TranslateAll() {
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Translate(Vertices[VertexIndex], ShiftVector, Vertices[VertexIndex]);
    }
    NoteStep("Translate", 3, ShiftVector, TranslationMatrix(ShiftVector));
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

// A rotation's transform, the function that builds its matrix, and its name in the trace.
struct Rotation {
    void (*Transform)(Point3, Real, Point3 &);
    Matrix4 (*Matrix)(Real);
    const char *Name;
};

constexpr Rotation AboutX{RotateX, RotationXMatrix, "RotateX"};
constexpr Rotation AboutY{RotateY, RotationYMatrix, "RotateY"};
constexpr Rotation AboutZ{RotateZ, RotationZMatrix, "RotateZ"};

void Rotate(const Rotation &How, Real &Angle, Real Value) {
    BeginCommand();
    Angle = Value;
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        How.Transform(Vertices[VertexIndex], Angle, Vertices[VertexIndex]);
    }
    NoteStep(How.Name, 1, {Angle, 0, 0}, How.Matrix(Angle));
    EndCommand();
}

bool ZoomAllowed(Real Factor) {
    const Real Radius = CubeRadius() * Factor;
    return Radius >= MinCubeRadius && Radius <= MaxCubeRadius;
}

void Zoom(Real Factor) {
    if (!ZoomAllowed(Factor)) {
        LastCommand.Refused = true;
        return;
    }
    BeginCommand();
    ScaleVector = {Factor, Factor, Factor};
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Scale(Vertices[VertexIndex], ScaleVector, Vertices[VertexIndex]);
    }
    NoteStep("Scale", 3, ScaleVector, ScalingMatrix(ScaleVector));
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

const char *CommandName(char Key) {
    for (const auto &Command : CommandNames) {
        if (Command.Key == Key) {
            return Command.Name;
        }
    }
    return nullptr;
}

void DispatchCommand(char Key) {
    LastCommand.Name = CommandName(Key);
    LastCommand.Refused = false;
    LastCommand.StepCount = 0;
    if (Key == '1') {
        Rotate(AboutZ, AngleVector.Z, AngleStep);
    }
    if (Key == '2') {
        Rotate(AboutZ, AngleVector.Z, -AngleStep);
    }
    if (Key == '3') {
        Rotate(AboutY, AngleVector.Y, AngleStep);
    }
    if (Key == '4') {
        Rotate(AboutY, AngleVector.Y, -AngleStep);
    }
    if (Key == '5') {
        Rotate(AboutX, AngleVector.X, AngleStep);
    }
    if (Key == '6') {
        Rotate(AboutX, AngleVector.X, -AngleStep);
    }
    if (Key == '7') {
        Zoom(ZoomIn);
    }
    if (Key == '8') {
        Zoom(ZoomOut);
    }
}

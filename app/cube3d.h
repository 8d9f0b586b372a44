// The program: its global state, its main routine and the command keys.
#pragma once

#include "geometry/geometry.h"

#include <cstdint>

extern std::int16_t GraphDriver;
extern std::int16_t GraphMode;
extern char Key;
extern std::uint8_t VertexIndex;
// The cube's centre between commands.
extern Point3 ShiftVector;
extern Point3 ScaleVector;
// Angles about X, Y and Z, in this order.
extern Point3 AngleVector;

// 1.5 degrees: one press of a rotation key.
constexpr Real AngleStep = 3.14159265358979323846 / 120;
constexpr Real ZoomIn = 1.1;
constexpr Real ZoomOut = 0.9;

// The screen coordinates Line takes, 16 bits with a sign.
constexpr Real LowestCoordinate = -32768;
constexpr Real HighestCoordinate = 32767;

// Where PlaceCube puts the cube's centre, on each axis. Every command turns or zooms about the
// centre, so it stays there.
constexpr Real CubeCentre = 200;

// A zoom is refused, with nothing erased or redrawn, when afterwards the cube's radius lies
// outside [MinCubeRadius, MaxCubeRadius]. Beyond MaxCubeRadius some vertex turned any way about
// the centre could leave the screen coordinates; below MinCubeRadius the rounding of coordinates
// near the centre (about 3e-14 at CubeCentre) reaches a billionth of the cube's size, after
// which zooming in could not bring a clean cube back.
constexpr Real MaxCubeRadius = HighestCoordinate - CubeCentre;
constexpr Real MinCubeRadius = 1e-4;
// The centre is nearer the highest coordinate than the lowest, so the radius that keeps a vertex
// below the one keeps it above the other.
static_assert(CubeCentre - MaxCubeRadius >= LowestCoordinate);

// What the last key read did, noted for the trace while NotingCommands is set: the command's
// name (null for a key that does nothing), whether its zoom was refused, and each transform in
// the order applied with its parameter (an angle, or a vector) and its matrix as built.
struct CommandStep {
    const char *Transform;
    int ParameterCount;
    Point3 Parameter;
    Matrix4 Matrix;
};

constexpr int MaxCommandSteps = 3;

struct CommandNote {
    const char *Name;
    bool Refused;
    int StepCount;
    CommandStep Steps[MaxCommandSteps];
};

extern bool NotingCommands;
extern CommandNote LastCommand;

// The name of the command a key runs ("rotate +z", ..., "zoom out", and "exit" for Esc), or
// null for a key that does nothing.
const char *CommandName(char Key);

// The greatest distance of a vertex from the centre.
Real CubeRadius();

// Builds the cube and places it: edge length 100, centred at ShiftVector = CubeCentre on each
// axis.
void PlaceCube();

// Runs the command of one key read in the key loop; any other key does nothing.
void DispatchCommand(char Key);

// On the open screen: the cube drawn, each key read run as a command until Esc, the cube
// erased.
void RunKeyLoop();

// The whole run: legend, Enter, the cube, the key loop until Esc. Returns the exit code.
int RunCube3d();

// The program started with arguments: --help or --version, else a usage error. Returns the
// exit code.
int RunCommandLine(int ArgumentCount, char **Arguments);

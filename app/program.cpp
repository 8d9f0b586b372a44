#include "app/cube3d.h"

#include "app/trace.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "scene/cube.h"

#include <cstdio>
#include <string>

std::int16_t GraphDriver;
std::int16_t GraphMode;
char Key;
std::uint8_t VertexIndex;
Point3 ShiftVector;
Point3 ScaleVector;
Point3 AngleVector;

namespace {

// The key legend, held in code page 866 as the DOS console showed it.
constexpr auto Legend1 = Cp866("1-2 Вращение по оси OZ");
constexpr auto Legend2 = Cp866("3-4 Вращение по оси OY");
constexpr auto Legend3 = Cp866("5-6 Вращение по оси OX");
constexpr auto Legend4 = Cp866("7-8 Приблизить | Отдалить объект");

constexpr const char *DriverPath = "c:\\tp\\bgi\\";

} // namespace

void PlaceCube() {
    InitCube();
    ScaleVector = {5, 5, 5};
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Scale(Vertices[VertexIndex], ScaleVector, Vertices[VertexIndex]);
    }
    ShiftVector = {CubeCentre, CubeCentre, CubeCentre};
    for (VertexIndex = 1; VertexIndex <= VertexCount; ++VertexIndex) {
        Translate(Vertices[VertexIndex], ShiftVector, Vertices[VertexIndex]);
    }
}

int RunCube3d() {
    ClearTextScreen();
    WriteTextLine(Legend1.View());
    WriteTextLine(Legend2.View());
    WriteTextLine(Legend3.View());
    WriteTextLine(Legend4.View());
    // While the user reads the legend, the driver that InitGraph will try first is loaded
    // (loaded only: the screen opens at Enter), so that Enter need not wait for its libraries.
    FlushText();
    graph::LoadDriverAhead(DriverPath);
    ReadTextLine();

    PlaceCube();
    if (std::string Why; !OpenTrace(Why)) {
        std::fprintf(stderr, "cube3d: %s\n", Why.c_str());
        return 1;
    }

    // A screen that does not open is not checked for here: the kernel has said why on stderr,
    // and the first drawing call (DrawCube, in the key loop) ends the run with its error line and
    // exit code 1.
    GraphDriver = Detect;
    InitGraph(GraphDriver, GraphMode, DriverPath);
    RunKeyLoop();
    CloseGraph();
    return CloseTrace(0);
}

void RunKeyLoop() {
    DrawCube();

    Key = ' ';
    while (Key != static_cast<char>(keys::Esc)) {
        Key = graph::ReadKey();
        DispatchCommand(Key);
        TraceKey(Key);
    }

    EraseCube();
}

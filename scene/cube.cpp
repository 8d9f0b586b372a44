#include "scene/cube.h"

#include "platform/graph.h"

Point3 Vertices[VertexCount + 1];
Edge Edges[EdgeCount + 1];

std::int16_t ScreenCoordinate(Real Value) {
    return static_cast<std::int16_t>(static_cast<int>(Value));
}

namespace {

void DrawEdge(const Edge &E) {
    const std::int16_t X1 = ScreenCoordinate(Vertices[E.From].X);
    const std::int16_t Y1 = ScreenCoordinate(Vertices[E.From].Y);
    const std::int16_t X2 = ScreenCoordinate(Vertices[E.To].X);
    const std::int16_t Y2 = ScreenCoordinate(Vertices[E.To].Y);
    Line(X1, Y1, X2, Y2);
}

} // namespace

void InitCube() {
    for (int I = 1; I <= VertexCount; ++I) {
        Vertices[I] = StartVertices[I - 1];
    }
    for (int I = 1; I <= EdgeCount; ++I) {
        Edges[I] = StartEdges[I - 1];
    }
}

void DrawCube() {
    for (int I = 1; I <= EdgeCount; ++I) {
        SetColor(Edges[I].Color);
        DrawEdge(Edges[I]);
    }
}

void EraseCube() {
    SetColor(0);
    for (int I = 1; I <= EdgeCount; ++I) {
        DrawEdge(Edges[I]);
    }
}

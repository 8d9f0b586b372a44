// The cube: eight vertices, twelve coloured edges, and its wire frame on the graphics screen.
#pragma once

#include "geometry/geometry.h"

#include <cstdint>

constexpr int VertexCount = 8;
constexpr int EdgeCount = 12;

struct Edge {
    std::int16_t From;
    std::int16_t To;
    std::int16_t Color;
};

// Both tables count from 1, as the edges' From and To do; element 0 is never used.
extern Point3 Vertices[VertexCount + 1];
extern Edge Edges[EdgeCount + 1];

// A cube of edge 20 centred on the origin; vertices 1-4 form the face X = +10, 5-8 the face
// X = -10, and vertex k + 4 lies opposite vertex k.
constexpr Point3 StartVertices[VertexCount] = {
    // X    Y    Z
    {10, 10, 10},    // 1
    {10, 10, -10},   // 2
    {10, -10, -10},  // 3
    {10, -10, 10},   // 4
    {-10, 10, 10},   // 5
    {-10, 10, -10},  // 6
    {-10, -10, -10}, // 7
    {-10, -10, 10},  // 8
};

// Face 1-4 light green, face 5-8 light magenta, the edges between them light grey. The grey
// ones come last, so they colour the shared corners.
constexpr Edge StartEdges[EdgeCount] = {
    // From To Color
    {1, 2, 10}, // 1
    {2, 3, 10}, // 2
    {3, 4, 10}, // 3
    {4, 1, 10}, // 4
    {5, 6, 13}, // 5
    {6, 7, 13}, // 6
    {7, 8, 13}, // 7
    {8, 5, 13}, // 8
    {1, 5, 7},  // 9
    {2, 6, 7},  // 10
    {3, 7, 7},  // 11
    {4, 8, 7},  // 12
};

void InitCube();

// The screen column or row of a coordinate: truncated toward zero, so 248.67 gives 248 and
// -0.5 gives 0.
std::int16_t ScreenCoordinate(Real Value);

// Draws every edge in its colour. Z is dropped; X and Y, truncated toward zero, are the
// screen column and row.
void DrawCube();

// Draws the same lines in black, so it must run before the vertices change.
void EraseCube();

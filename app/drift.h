// The drift meter: a shadow cube that follows the same commands as the real one in exact
// arithmetic (the true 1.5 degrees and the true factors 1.1 and 0.9, carried in about twice the
// precision of a double, with only additions, multiplications, divisions and square roots, which
// every host rounds alike), and how far the real cube has come from it.
#pragma once

#include "geometry/geometry.h"
#include "scene/cube.h"

struct DriftFigures {
    // The largest difference of a real coordinate from the shadow's, of the 24.
    Real LargestDifference;
    // The same in units in the last place of the shadow's coordinate, the largest of the 24.
    Real LargestDifferenceUlps;
    // How many of the 16 screen coordinates (X and Y of each vertex) truncate otherwise than the
    // shadow's, a shadow coordinate first rounded to the nearest 1e-9 (so that an exact 250 is
    // 250, not 249.999...).
    int Moved;
    // The real cube's longest edge over its shortest, less 1.
    Real EdgeSpread;
    // The largest difference of an angle between two edges at a corner from 90 degrees, in
    // degrees.
    Real LargestAngleError;
    // The real cube's mean edge over the start's.
    Real Size;
    // The shadow's: the product of the zoom factors applied.
    Real ShadowSize;
};

// Starts the shadow at the real cube as it stands, about ShiftVector.
void StartShadow();

// Runs the command of Key on the shadow; a zoom that the program refused (Refused) is refused
// here too, and any other key does nothing.
void FollowKey(char Key, bool Refused);

// The shadow's vertex I (1 to 8), rounded to the nearest double.
Point3 ShadowVertex(int I);

// The figures for the real cube (Vertices) against the shadow.
DriftFigures MeasureDrift();

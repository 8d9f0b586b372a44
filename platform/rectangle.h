// A rectangle of pixels, as the kernel tells a driver what changed and as a driver works out
// what it must show again. Part of the driver kit.
#pragma once

#include <algorithm>

namespace driverkit {

// Its top-left pixel and its size; empty when either side is 0 or less.
struct Rectangle {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;

    bool Empty() const {
        return Width <= 0 || Height <= 0;
    }
    bool operator==(const Rectangle &Other) const {
        return X == Other.X && Y == Other.Y && Width == Other.Width && Height == Other.Height;
    }
};

// The smallest rectangle holding both; an empty one adds nothing.
inline Rectangle Union(const Rectangle &A, const Rectangle &B) {
    if (A.Empty()) {
        return B;
    }
    if (B.Empty()) {
        return A;
    }
    const int Left = std::min(A.X, B.X);
    const int Top = std::min(A.Y, B.Y);
    const int Right = std::max(A.X + A.Width, B.X + B.Width);
    const int Bottom = std::max(A.Y + A.Height, B.Y + B.Height);
    return {Left, Top, Right - Left, Bottom - Top};
}

} // namespace driverkit

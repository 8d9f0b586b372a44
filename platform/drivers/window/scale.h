// The window's scale, the same for every window driver: the setting that fixes it, and where
// the picture stands in a window of any size.
#pragma once

#include <optional>
#include <string>

namespace window {

// The largest whole factor CUBE3D_SCALE may ask for.
constexpr int MaxScale = 16;

// CUBE3D_SCALE as a factor, 0 when unset; nothing when it is not a factor that can be used.
std::optional<int> ScaleSetting();

// Why the setting is refused, when ScaleSetting gives nothing.
std::string ScaleRefused();

// The picture at the largest whole factor (at least 1) that fits the window, centred: the
// factor and the picture's top-left corner in the window.
struct Fit {
    int Scale;
    int Left;
    int Top;
};
Fit Centred(int PictureWidth, int PictureHeight, int WindowWidth, int WindowHeight);

} // namespace window

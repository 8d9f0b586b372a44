/*
 * Reads the scale setting from the environment, words its refusal, and places a scaled picture in
 * a window.
 */
#include "scale.h"

#include "platform/driver_kit.h"

#include <algorithm>
#include <cstdlib>

namespace window {

std::optional<int> ScaleSetting() {
    const char *Value = std::getenv("CUBE3D_SCALE");
    if (Value == nullptr || Value[0] == '\0') {
        return 0;
    }
    const auto N = driverkit::ParseWholeNumber(Value, 1, MaxScale);
    if (!N) {
        return std::nullopt;
    }
    return static_cast<int>(*N);
}

std::string ScaleRefused() {
    const char *Value = std::getenv("CUBE3D_SCALE");
    return std::string("CUBE3D_SCALE=") + (Value != nullptr ? Value : "") +
           " is refused: the scale is a whole number from 1 to " + std::to_string(MaxScale);
}

Fit Centred(int PictureWidth, int PictureHeight, int WindowWidth, int WindowHeight) {
    // Division rounds down: a 640x400 picture in a 1920x1000 window gets min(3, 2) = 2 and its
    // corner at (320, 100). In a window smaller than the picture the factor stays 1 and the corner
    // goes negative.
    const int K = std::max(1, std::min(WindowWidth / PictureWidth, WindowHeight / PictureHeight));
    return {K, (WindowWidth - PictureWidth * K) / 2, (WindowHeight - PictureHeight * K) / 2};
}

} // namespace window

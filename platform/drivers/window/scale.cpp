#include "scale.h"

#include "platform/driver_kit.h"

#include <algorithm>
#include <cstdlib>

namespace window {

std::optional<int> ScaleSetting() {
    const char *value = std::getenv("CUBE3D_SCALE");
    if (value == nullptr || value[0] == '\0') {
        return 0;
    }
    const auto n = driverkit::ParseWholeNumber(value, 1, MaxScale);
    if (!n) {
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

std::string ScaleRefused() {
    const char *value = std::getenv("CUBE3D_SCALE");
    return std::string("CUBE3D_SCALE=") + (value != nullptr ? value : "") +
           " is refused: the scale is a whole number from 1 to " + std::to_string(MaxScale);
}

Fit Centred(int picture_width, int picture_height, int window_width, int window_height) {
    const int k =
        std::max(1, std::min(window_width / picture_width, window_height / picture_height));
    return {k, (window_width - picture_width * k) / 2, (window_height - picture_height * k) / 2};
}

} // namespace window

/*
 * Compares each frame's size and palette with the remembered ones to choose between the whole
 * frame and the kernel's rectangle.
 */
#include "frame_changes.h"

#include <cstring>

namespace window {

Area FrameChanges::Take(const Cube3dFrame &Frame) {
    const bool Same = Holds_ && Frame.width == Width_ && Frame.height == Height_ &&
                      std::memcmp(Frame.palette, Palette_, sizeof Palette_) == 0;
    // Stored only after the comparison, which needs the previous frame's values.
    Holds_ = true;
    Width_ = Frame.width;
    Height_ = Frame.height;
    std::memcpy(Palette_, Frame.palette, sizeof Palette_);
    if (!Same) {
        return {0, 0, Frame.width, Frame.height};
    }
    return {Frame.changed_left, Frame.changed_top, Frame.changed_width, Frame.changed_height};
}

} // namespace window

#include "platform/changed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace graph {

namespace {

// The changed rectangle within Box, with Differs(Y) called for each row of Box in which the two
// pictures differ, once that row has been looked at.
template <typename OnRow>
Rectangle FindChanged(const Framebuffer &Now, const Framebuffer &Before, const Rectangle &Box,
                      OnRow &&Differs) {
    const int First = Box.X;
    const int End = Box.X + Box.Width;
    int Left = End, Right = First - 1, Top = -1, Bottom = -1;
    for (int Y = Box.Y; Y < Box.Y + Box.Height; ++Y) {
        const std::uint8_t *New = &Now[static_cast<std::size_t>(Y) * Width];
        const std::uint8_t *Old = &Before[static_cast<std::size_t>(Y) * Width];
        if (std::memcmp(New + First, Old + First, static_cast<std::size_t>(Box.Width)) == 0) {
            continue;
        }
        Top = Top < 0 ? Y : Top;
        Bottom = Y;
        // Only the columns outside the rectangle so far need looking at, eight at a time.
        int X = First;
        while (X + 8 <= Left && std::memcmp(New + X, Old + X, 8) == 0) {
            X += 8;
        }
        while (X < Left && New[X] == Old[X]) {
            ++X;
        }
        Left = std::min(Left, X);
        X = End;
        while (X - 8 > Right && std::memcmp(New + X - 8, Old + X - 8, 8) == 0) {
            X -= 8;
        }
        while (X - 1 > Right && New[X - 1] == Old[X - 1]) {
            --X;
        }
        Right = std::max(Right, X - 1);
        Differs(Y);
    }
    if (Bottom < 0) {
        return {0, 0, 0, 0};
    }
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

} // namespace

Rectangle ChangedWithin(const Framebuffer &Now, const Framebuffer &Before, const Rectangle &Box) {
    return FindChanged(Now, Before, Box, [](int) {});
}

Rectangle CatchUpWithin(const Framebuffer &Now, Framebuffer &Shown, const Rectangle &Box) {
    // A row that differs is copied while it is still at hand, the whole of its part in Box:
    // the columns of it outside the rectangle are the same in both.
    return FindChanged(Now, Shown, Box, [&](int Y) {
        const std::size_t Row =
            static_cast<std::size_t>(Y) * Width + static_cast<std::size_t>(Box.X);
        std::memcpy(Shown.data() + Row, Now.data() + Row, static_cast<std::size_t>(Box.Width));
    });
}

Rectangle Changed(const Framebuffer &Now, const Framebuffer &Before) {
    return ChangedWithin(Now, Before, {0, 0, Width, Height});
}

} // namespace graph

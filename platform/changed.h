// The changed rectangle: where two pictures of the screen differ, which is all that the kernel
// copies into the picture shown and all that a driver is told to show again.
#pragma once

#include "platform/graph.h"

namespace graph {

// The smallest rectangle holding every pixel in which the two pictures differ, looked for only
// inside Box: outside it they are known to be the same. Empty when they are the same.
Rectangle ChangedWithin(const Framebuffer &Now, const Framebuffer &Before, const Rectangle &Box);

// The same rectangle, found as Shown is brought up to Now: afterwards the two are the same
// everywhere, given that outside Box they are already.
Rectangle CatchUpWithin(const Framebuffer &Now, Framebuffer &Shown, const Rectangle &Box);

} // namespace graph

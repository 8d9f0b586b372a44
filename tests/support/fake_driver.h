// A display driver held by the test itself: it records every picture it is shown and hands
// out keys from a script.
#pragma once

#include "platform/graph.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace fake {

struct Record {
    std::vector<graph::Framebuffer> Presented;
    // The changed rectangle each picture came with, for every picture shown.
    std::vector<graph::Rectangle> Told;
    // Only the last pictures shown are kept, this many at most.
    std::size_t Keep = SIZE_MAX;
    std::deque<int> Keys;
    bool Pending = false;
    int Closed = 0;
    // Writes how many pictures it was shown on standard error when it closes, for tests whose
    // driver closes in a process that ends.
    bool ReportOnClose = false;
    // Every picture fails to be shown, as on a device that is gone.
    bool FailToPresent = false;
};

Record &Driver();

// Opens the kernel on the fake driver with a fresh record.
void OpenGraph();

const Cube3dDriver &Table();

} // namespace fake

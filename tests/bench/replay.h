// The image adapter replaying 10,000 keys, each a picture and so a PNG frame: as it is, recorded
// into a GIF as well, and against a plain writer of the same PNGs (the program's own key loop in
// a process of its own, each picture coded by the kit's PNG writer as the adapter codes it and
// written as a file by open, write and close, nothing else). The three kinds of run take turns,
// so that a machine busy with other work slows them alike; each is timed by its processor time
// (user and system), the medians are kept, and each ratio is taken round by round, its median
// kept.
#pragma once

#include <cstddef>
#include <string>

namespace benchreplay {

struct Figures {
    int Rounds = 0;
    // Seconds of processor time, medians of the rounds.
    double Adapter = 0;
    double Recorded = 0;
    double PlainWriter = 0;
    // Recorded over Adapter, and Adapter over PlainWriter: medians of the rounds' ratios.
    double RecordedRatio = 0;
    double PlainRatio = 0;
    std::size_t Frames = 0;
    std::size_t GifBytes = 0;
    // Whether the plain writer's frames were the adapter's, byte for byte.
    bool SameFrames = false;
};

Figures Measure(const std::string &Program, int Rounds);

} // namespace benchreplay

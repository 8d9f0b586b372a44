// The image adapter replaying 10,000 keys, each a picture and so a PNG frame: as it is, recorded
// into a GIF as well, and against a plain writer of the same PNGs (the program's own key loop in
// a process of its own, each picture coded by the kit's PNG writer as the adapter codes it and
// written as a file by open, write and close, nothing else). The three kinds of run take turns, so
// that a machine busy with other work slows them alike; the best processor time (user and system)
// of each is kept.
#pragma once

#include <cstddef>
#include <string>

namespace benchreplay {

struct Figures {
    int Rounds = 0;
    // Seconds of processor time, the best of the rounds.
    double Adapter = 0;
    double Recorded = 0;
    double PlainWriter = 0;
    std::size_t Frames = 0;
    std::size_t GifBytes = 0;
    // Whether the plain writer's frames were the adapter's, byte for byte.
    bool SameFrames = false;
};

Figures Measure(const std::string &Program, int Rounds);

} // namespace benchreplay

// Reading what a terminal answers when asked what it can show: the kitty graphics query, the
// sixel limits (XTSMGRAPHICS), the cell and text area sizes, and the primary device
// attributes. Every terminal answers the attributes request, and in order, so its answer ends
// the asking. The reader takes the sequences that are answers (sequences.h splits the input);
// the rest are the key decoder's.
#pragma once

#include "sequences.h"

#include <string>

namespace terminal {

// What is sent, in this order: the kitty graphics query (when asked for), the sixel limits,
// the cell size, the text area size, and the attributes request last.
std::string TerminalQuestions(bool AskKitty);

// A sixel limit below the smallest picture shown in pixels at all (640x480) is too small to be
// a real one, and is taken as not said: kept to, a limit of 1x1 cuts the picture into a piece a
// cell, each with its own cursor move and colour registers (docs/benchmarks.md gives the cost).
constexpr int MinSixelLimitWidth = 640;
constexpr int MinSixelLimitHeight = 480;

struct TerminalAnswers {
    bool Kitty = false;      // the kitty graphics query came back OK
    bool Attributes = false; // the device attributes arrived
    bool Sixel = false;      // attribute 4 among them
    int SixelMaxWidth = 0;   // from XTSMGRAPHICS, 0 when not said
    int SixelMaxHeight = 0;
    // The sizes as said, up to MaxParameter; 0 when not said. Where they become a pixel area
    // they are held to what a terminal can have (pixels.h).
    int CellWidth = 0; // from the cell size report
    int CellHeight = 0;
    int TextWidth = 0; // from the text area report
    int TextHeight = 0;
};

class AnswerReader {
  public:
    // True when the sequence is an answer to one of the questions, whole or cut off; what a
    // whole one says is kept.
    bool Take(const Sequence &Sequence);
    // The attributes arrived: nothing more is to be waited for.
    bool Done() const {
        return Answers_.Attributes;
    }
    const TerminalAnswers &Answers() const {
        return Answers_;
    }

  private:
    bool TakeCsi(const Sequence &Sequence);
    bool TakeString(const Sequence &Sequence);

    TerminalAnswers Answers_;
};

} // namespace terminal

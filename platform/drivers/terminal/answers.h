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
std::string TerminalQuestions(bool kitty_query);

// A sixel limit below the smallest picture shown in pixels at all (640x480) is too small to be
// a real one, and is taken as not said: kept to, a limit of 1x1 cuts the picture into a piece a
// cell (650 KB for the first picture instead of 2.7 KB).
constexpr int MinSixelLimitWidth = 640;
constexpr int MinSixelLimitHeight = 480;

struct TerminalAnswers {
    bool kitty = false;      // the kitty graphics query came back OK
    bool attributes = false; // the device attributes arrived
    bool sixel = false;      // attribute 4 among them
    int sixel_max_width = 0; // from XTSMGRAPHICS, 0 when not said
    int sixel_max_height = 0;
    // The sizes as said, up to MaxParameter; 0 when not said. Where they become a pixel area
    // they are held to what a terminal can have (pixels.h).
    int cell_width = 0; // from the cell size report
    int cell_height = 0;
    int text_width = 0; // from the text area report
    int text_height = 0;
};

class AnswerReader {
  public:
    // True when the sequence is an answer to one of the questions, whole or cut off; what a
    // whole one says is kept.
    bool Take(const Sequence &sequence);
    // The attributes arrived: nothing more is to be waited for.
    bool Done() const {
        return answers_.attributes;
    }
    const TerminalAnswers &Answers() const {
        return answers_;
    }

  private:
    bool TakeCsi(const Sequence &sequence);
    bool TakeString(const Sequence &sequence);

    TerminalAnswers answers_;
};

} // namespace terminal

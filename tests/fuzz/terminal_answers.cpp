// The reading of terminal answers on any bytes, through the terminal's input as the driver
// reads it while it waits for them. The first byte says where the rest is split in two reads,
// as a terminal's answer may arrive in pieces.
//
// Rules checked: the answers and the keys left do not depend on how the bytes were split;
// the sizes read are never negative; a sixel limit is either not said or at least the
// smallest real one.
#include "platform/drivers/terminal/input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Outcome {
    terminal::TerminalAnswers Answers;
    bool Done = false;
    std::vector<int> Keys;
};

Outcome Read(const std::uint8_t *Bytes, std::size_t Count, std::size_t Split) {
    terminal::TerminalInput Input(true);
    Input.Feed(Bytes, Split, terminal::Millis(0));
    Input.Feed(Bytes + Split, Count - Split, terminal::Millis(0));
    Outcome Out{Input.Answers(), Input.AnswersDone(), {}};
    Input.Finish();
    while (Input.HasKey()) {
        Out.Keys.push_back(Input.PopKey());
    }
    return Out;
}

bool Same(const terminal::TerminalAnswers &A, const terminal::TerminalAnswers &B) {
    return A.Kitty == B.Kitty && A.Attributes == B.Attributes && A.Sixel == B.Sixel &&
           A.SixelMaxWidth == B.SixelMaxWidth && A.SixelMaxHeight == B.SixelMaxHeight &&
           A.CellWidth == B.CellWidth && A.CellHeight == B.CellHeight &&
           A.TextWidth == B.TextWidth && A.TextHeight == B.TextHeight;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const std::uint8_t *Bytes = Data + 1;
    const std::size_t Count = Size - 1;
    const std::size_t Split = Count == 0 ? 0 : Data[0] % (Count + 1);

    const Outcome Whole = Read(Bytes, Count, Count);
    const Outcome Pieces = Read(Bytes, Count, Split);
    if (!Same(Whole.Answers, Pieces.Answers) || Whole.Done != Pieces.Done ||
        Whole.Keys != Pieces.Keys) {
        std::abort();
    }
    const terminal::TerminalAnswers &A = Whole.Answers;
    if (A.SixelMaxWidth < 0 || A.SixelMaxHeight < 0 || A.CellWidth < 0 || A.CellHeight < 0 ||
        A.TextWidth < 0 || A.TextHeight < 0) {
        std::abort();
    }
    if ((A.SixelMaxWidth != 0 || A.SixelMaxHeight != 0) &&
        (A.SixelMaxWidth < terminal::MinSixelLimitWidth ||
         A.SixelMaxHeight < terminal::MinSixelLimitHeight)) {
        std::abort();
    }
    return 0;
}

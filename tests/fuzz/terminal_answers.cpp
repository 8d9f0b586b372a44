// The reader of terminal answers on any bytes. The first byte says where the rest is split in
// two reads, as a terminal's answer may arrive in pieces.
//
// Rules checked: the answers and the bytes left for the keys do not depend on how the bytes
// were split; the bytes left for the keys are bytes of the input, in the order they came; the
// sizes read are never negative.
#include "platform/drivers/terminal/answers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    terminal::TerminalAnswers Answers;
    std::string Typed;
};

Outcome Read(const std::uint8_t *Bytes, std::size_t Count, std::size_t Split) {
    terminal::AnswerReader Reader;
    Reader.Feed(Bytes, Split);
    Reader.Feed(Bytes + Split, Count - Split);
    Reader.Finish();
    return {Reader.Answers(), Reader.TakeTyped()};
}

bool Same(const terminal::TerminalAnswers &A, const terminal::TerminalAnswers &B) {
    return A.kitty == B.kitty && A.attributes == B.attributes && A.sixel == B.sixel &&
           A.sixel_max_width == B.sixel_max_width && A.sixel_max_height == B.sixel_max_height &&
           A.cell_width == B.cell_width && A.cell_height == B.cell_height &&
           A.text_width == B.text_width && A.text_height == B.text_height;
}

// True when Part is Whole with some bytes left out.
bool IsSubsequence(const std::string &Part, const std::uint8_t *Whole, std::size_t Count) {
    std::size_t At = 0;
    for (std::size_t I = 0; I < Count && At < Part.size(); ++I) {
        if (static_cast<std::uint8_t>(Part[At]) == Whole[I]) {
            ++At;
        }
    }
    return At == Part.size();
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
    if (!Same(Whole.Answers, Pieces.Answers) || Whole.Typed != Pieces.Typed) {
        std::abort();
    }
    if (!IsSubsequence(Whole.Typed, Bytes, Count)) {
        std::abort();
    }
    const terminal::TerminalAnswers &A = Whole.Answers;
    if (A.sixel_max_width < 0 || A.sixel_max_height < 0 || A.cell_width < 0 || A.cell_height < 0 ||
        A.text_width < 0 || A.text_height < 0) {
        std::abort();
    }
    return 0;
}

// Reading what a terminal answers when asked what it can show: the kitty graphics query, the
// sixel limits (XTSMGRAPHICS), the cell and text area sizes, and the primary device
// attributes. Every terminal answers the attributes request, and in order, so its answer ends
// the asking. Bytes that are no answer (keys typed meanwhile) are kept for the key decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace terminal {

// What is sent, in this order: the attributes request goes last.
extern const char TerminalQuestions[];

struct TerminalAnswers {
    bool kitty = false;      // the kitty graphics query came back OK
    bool attributes = false; // the device attributes arrived
    bool sixel = false;      // attribute 4 among them
    int sixel_max_width = 0; // from XTSMGRAPHICS, 0 when not said
    int sixel_max_height = 0;
    int cell_width = 0; // from the cell size report, 0 when not said
    int cell_height = 0;
    int text_width = 0; // from the text area report, 0 when not said
    int text_height = 0;
};

class AnswerReader {
  public:
    void Feed(const std::uint8_t *data, std::size_t size);
    // The attributes arrived: nothing more is to be waited for.
    bool Done() const {
        return answers_.attributes;
    }
    // The wait is over: an unfinished sequence is no answer and goes to the keys as it is.
    void Finish();

    const TerminalAnswers &Answers() const {
        return answers_;
    }
    // Bytes that were no answer, in the order they came; taking them empties the store.
    std::string TakeTyped();

  private:
    enum class State { Ground, Esc, Csi, Apc, ApcEsc };

    void FinishCsi(std::uint8_t final_byte);
    void FinishApc();

    State state_ = State::Ground;
    std::string sequence_; // the bytes of the unfinished sequence, from its Esc
    std::string typed_;
    TerminalAnswers answers_;
};

} // namespace terminal

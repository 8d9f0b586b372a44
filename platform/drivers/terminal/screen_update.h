// Writing cells to the terminal ourselves: curses keeps the terminal's modes and the alternate
// screen, but sends the colour pair's background again with every change of pair and resets
// the colours after every update, which for a few changed cells costs more than the cells.
// Here only the changed cells are written, reached the shortest way, the background is set
// once an update and the foreground only when it changes.
#pragma once

#include "cells.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace terminal {

// A control that only prints its values in decimal between texts of its own, as the moves of
// most terminals do ("\E[%i%p1%d;%p2%dH"): its bytes are worked out as they are written, with
// no table of them to look up (which, for every row and column, is larger than the caches keep
// between two keys).
class DecimalForm {
  public:
    // The form of a terminfo capability; none when it does more than print its values in
    // decimal (%p1%d, %p2%d), add one to them (%i) and show a % (%%), or asks for padding.
    static std::optional<DecimalForm> Of(std::string_view Capability);

    std::size_t Size(int First, int Second = 0) const;
    void AppendTo(std::string &Out, int First, int Second = 0) const;

  private:
    // Text, then what follows it: a value printed, both values one more (%i), or nothing.
    struct Step {
        enum class Then { Nothing, PrintFirst, PrintSecond, Increment };
        std::string Text;
        Then Next = Then::Nothing;
    };
    // Goes through the form: Text for each text, Value for each value printed.
    template <typename OnText, typename OnValue>
    void Walk(int First, int Second, OnText Text, OnValue Value) const;

    std::vector<Step> Steps_;
    std::size_t TextSize_ = 0;
};

// A control string with parameters, from the terminal's description: given as its decimal
// form, or as a function whose string is worked out once for each value and kept, as an update
// asks for the same few moves again and again. Empty, and an empty string for every value, when
// the terminal lacks the control.
template <typename... Values> class Parameterised {
  public:
    Parameterised() = default;
    template <typename Make,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Make>, Parameterised> &&
                                          std::is_invocable_r_v<std::string, Make, Values...>>>
    // NOLINTNEXTLINE(google-explicit-constructor): a control is given as its function.
    Parameterised(Make Function) : Make_(std::move(Function)) {}
    // NOLINTNEXTLINE(google-explicit-constructor): or as its form.
    Parameterised(DecimalForm Form) : Form_(std::move(Form)) {}

    explicit operator bool() const {
        return Form_ || Make_;
    }
    // The length of the string for these values, and the string written at the end of Out.
    std::size_t Size(Values... Of) const {
        return Form_ ? Form_->Size(Of...) : (*this)(Of...).size();
    }
    void AppendTo(std::string &Out, Values... Of) const {
        if (Form_) {
            Form_->AppendTo(Out, Of...);
        } else {
            Out += (*this)(Of...);
        }
    }
    // The string, which holds until the next call.
    const std::string &operator()(Values... Of) const {
        if (Form_) {
            Spare_.clear();
            Form_->AppendTo(Spare_, Of...);
            return Spare_;
        }
        if (!Make_) {
            return Nothing;
        }
        const auto [Outer, Inner] = Place(Of...);
        if (Outer >= Side || Inner >= Side) {
            Spare_ = Make_(Of...);
            return Spare_;
        }
        if (Outer >= Kept_.size()) {
            Kept_.resize(Outer + 1);
        }
        std::vector<Entry> &Row = Kept_[Outer];
        if (Inner >= Row.size()) {
            Row.resize(Inner + 1);
        }
        Entry &Kept = Row[Inner];
        if (!Kept.Made) {
            Kept.Text = Make_(Of...);
            Kept.Made = true;
        }
        return Kept.Text;
    }

  private:
    // Values on a screen: rows and columns of the largest terminals are below Side. The
    // strings are kept by row, so that only the rows and columns asked for take room.
    static constexpr std::size_t Side = 1024;
    static std::pair<std::size_t, std::size_t> Place(int Value) {
        return {0, Value < 0 ? Side : static_cast<std::size_t>(Value)};
    }
    static std::pair<std::size_t, std::size_t> Place(int Row, int Col) {
        return {Row < 0 ? Side : static_cast<std::size_t>(Row),
                Col < 0 ? Side : static_cast<std::size_t>(Col)};
    }

    struct Entry {
        std::string Text;
        bool Made = false;
    };

    std::optional<DecimalForm> Form_;
    std::function<std::string(Values...)> Make_;
    mutable std::vector<std::vector<Entry>> Kept_;
    mutable std::string Spare_;
    inline static const std::string Nothing;
};

// The terminal's own control strings, from its terminfo description. An empty string, an
// empty function or an empty result is a control the terminal lacks; cursor_to it must have.
struct Controls {
    Parameterised<int, int> CursorTo; // cup, by row and column
    Parameterised<int> RowTo;         // vpa
    Parameterised<int> ColumnTo;      // hpa
    Parameterised<int> Down;          // cud, by count
    Parameterised<int> Up;            // cuu
    Parameterised<int> Right;         // cuf
    Parameterised<int> Left;          // cub
    // Blanks that many cells from the cursor on, leaving it where it is (ech).
    Parameterised<int> Erase;
    std::string Back;      // cub1
    std::string LineStart; // cr
    std::string Clear;     // clear, which homes the cursor
    // Normal attributes and the terminal's own colours (op and sgr0).
    std::string Reset;
    std::string Bold;
    // Clearing paints the background colour set at the time (bce).
    bool ClearPaintsBackground = false;
    // Writing the last cell of the screen scrolls it (am without xenl); the margins are
    // turned off for that cell where the terminal can (rmam, smam), else it is left out.
    bool LastCellScrolls = false;
    std::string MarginsOff;
    std::string MarginsOn;
};

// How the palette's colours are shown: palette colour 0 is the background of every cell.
struct Pens {
    std::string Background;                 // empty on a terminal without colours
    std::array<std::string, 16> Foreground; // the same
    std::array<bool, 16> Bold{};            // bright colours through bold
};

// The bytes of each cell's glyph in the terminal's character set, by the cell's dots.
using GlyphBytes = std::array<std::string, 256>;

// The attributes an update leaves set on the terminal, for the next to start from: the
// background set, the foreground (empty for none) and bold.
struct Attributes {
    bool Background = false;
    std::string Foreground;
    bool Bold = false;
};

// The bytes that turn a screen showing `shown` into one showing `next`, whose top-left cell
// goes to the screen cell its layout's origin names. Without `shown`, or when it is laid out
// differently (or placed elsewhere), the whole screen is cleared and everything written.
// Nothing when nothing changed. With Area, only its cells may differ between the two grids:
// no other is looked at. The changed cells are grouped by colour, each colour set once.
// The attributes are reset at the end, as the terminal had them, but for the changes to a
// screen shown with Left: they stay set and Left says what is, for the next update, which
// takes it as the terminal's (whatever else writes to the terminal resets them first:
// EndAttributes).
std::string UpdateBytes(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
                        const Controls &Controls, const Pens &Pens, const CellRect *Area = nullptr,
                        Attributes *Left = nullptr);

// The room an update works in, kept from one update to the next so that an update allocates
// nothing: its bytes and the changed cells, by row and column.
struct UpdateRoom {
    std::string Bytes;
    std::vector<std::pair<int, int>> Changed;
};

// The same bytes, written in Room's; they hold until its next update.
const std::string &UpdateBytes(UpdateRoom &Room, const CellGrid *Shown, const CellGrid &Next,
                               const GlyphBytes &Glyphs, const Controls &Controls, const Pens &Pens,
                               const CellRect *Area = nullptr, Attributes *Left = nullptr);

// The reset of what Left says an update left set, if anything; Left then says nothing is.
std::string EndAttributes(Attributes &Left, const Controls &Controls);

} // namespace terminal

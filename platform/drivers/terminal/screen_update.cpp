#include "screen_update.h"

#include <cstddef>

namespace terminal {

namespace {

// Cells that are rewritten rather than moved over are few; past this a move is shorter.
constexpr int RewriteLimit = 8;

std::string Call(const std::function<std::string(int)> &Control, int Value) {
    return Control ? Control(Value) : std::string();
}

// Keeps the shorter of best and candidate; an empty candidate is a control the terminal lacks.
void Shorter(std::string &Best, bool &Found, std::string Candidate) {
    if (Candidate.empty()) {
        return;
    }
    if (!Found || Candidate.size() < Best.size()) {
        Best = std::move(Candidate);
        Found = true;
    }
}

class Update {
  public:
    Update(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
           const Controls &Controls, const Pens &Pens)
        : next_(Next), glyphs_(Glyphs), controls_(Controls), pens_(Pens),
          full_(Shown == nullptr || !(Shown->layout == Next.layout) ||
                Shown->cells.size() != Next.cells.size()),
          shown_(Shown) {}

    std::string Bytes() {
        const Layout &Layout = next_.layout;
        // Blank cells need writing after a clear only where it leaves them in another colour
        // than the background, or where there is no clear at all.
        bool WriteBlanks = false;
        if (full_) {
            out_ += controls_.reset;
            out_ += pens_.background;
            started_ = true;
            if (controls_.clear.empty()) {
                WriteBlanks = true;
            } else {
                out_ += controls_.clear;
                // The clear homes the cursor, which is a cell of ours only when the grid
                // starts at the screen's corner.
                if (Layout.origin_col == 0 && Layout.origin_row == 0) {
                    row_ = 0;
                    col_ = 0;
                }
                WriteBlanks = !pens_.background.empty() && !controls_.clear_paints_background;
            }
        }
        for (int Row = 0; Row < Layout.rows; ++Row) {
            for (int Col = 0; Col < Layout.cols; ++Col) {
                const Cell &Cell = next_.At(Col, Row);
                const bool Changed =
                    full_ ? Cell.dots != 0 || WriteBlanks : Cell != shown_->At(Col, Row);
                if (!Changed) {
                    continue;
                }
                if (!full_ && Cell.dots == 0) {
                    Col += Erase(Row, Col) - 1;
                } else {
                    Write(Row, Col, Cell);
                }
            }
        }
        if (started_) {
            out_ += controls_.reset;
        }
        return std::move(out_);
    }

  private:
    // Blanks the changed blank cells from col on, in one go where that is shorter than
    // writing them; returns how many cells it took.
    int Erase(int Row, int Col) {
        const Layout &Layout = next_.layout;
        int Count = 1;
        while (Col + Count < Layout.cols && next_.At(Col + Count, Row).dots == 0 &&
               shown_->At(Col + Count, Row).dots != 0) {
            ++Count;
        }
        const std::string Erase =
            controls_.clear_paints_background ? Call(controls_.erase, Count) : std::string();
        if (Erase.empty() || Erase.size() >= static_cast<std::size_t>(Count)) {
            Write(Row, Col, next_.At(Col, Row));
            return 1;
        }
        if (!started_) {
            out_ += pens_.background;
            started_ = true;
        }
        MoveTo(Row, Col);
        out_ += Erase;
        return Count;
    }

    void Write(int Row, int Col, const Cell &Cell) {
        const Layout &Layout = next_.layout;
        // A grid placed away from the top-left corner ends before the screen's last cell.
        const bool LastCell = Row == Layout.rows - 1 && Col == Layout.cols - 1 &&
                              Layout.origin_col == 0 && Layout.origin_row == 0;
        if (LastCell && controls_.last_cell_scrolls && controls_.margins_off.empty()) {
            return;
        }
        if (!started_) {
            out_ += pens_.background;
            started_ = true;
        }
        if (Cell.dots != 0) {
            const bool Bold = pens_.bold[Cell.colour];
            // Bold ends only with everything else.
            if (bold_ && !Bold) {
                out_ += controls_.reset;
                out_ += pens_.background;
                bold_ = false;
                foreground_.clear();
            }
            if (Bold && !bold_) {
                out_ += controls_.bold;
                bold_ = true;
            }
            if (foreground_ != pens_.foreground[Cell.colour]) {
                foreground_ = pens_.foreground[Cell.colour];
                out_ += foreground_;
            }
        }
        MoveTo(Row, Col);
        if (LastCell && controls_.last_cell_scrolls) {
            out_ += controls_.margins_off;
        }
        out_ += glyphs_[Cell.dots];
        if (LastCell && controls_.last_cell_scrolls) {
            out_ += controls_.margins_on;
        }
        // After the last column the cursor is where the terminal's wrapping rules put it.
        if (++col_ >= Layout.cols) {
            row_ = -1;
            col_ = -1;
        }
    }

    // A cell already on the screen can be written again in the attributes set now, as a way
    // of moving over it, when it looks the same in them.
    bool Rewritable(const Cell &Cell) const {
        if (Cell.dots == 0) {
            return true;
        }
        return bold_ == pens_.bold[Cell.colour] && foreground_ == pens_.foreground[Cell.colour];
    }

    // The shortest way along the row from column `from` to `to`; false when there is none.
    bool Across(int Row, int From, int To, std::string &Best) const {
        if (From == To) {
            Best.clear();
            return true;
        }
        bool Found = false;
        Shorter(Best, Found, Call(controls_.column_to, next_.layout.origin_col + To));
        if (To > From) {
            Shorter(Best, Found, Call(controls_.right, To - From));
            if (To - From <= RewriteLimit) {
                std::string Cells;
                bool All = true;
                for (int Col = From; Col < To && All; ++Col) {
                    const Cell &Cell = next_.At(Col, Row);
                    All = Rewritable(Cell);
                    Cells += glyphs_[Cell.dots];
                }
                if (All) {
                    Shorter(Best, Found, Cells);
                }
            }
        } else {
            Shorter(Best, Found, Call(controls_.left, From - To));
            if (!controls_.back.empty() && From - To <= RewriteLimit) {
                std::string Backs;
                for (int I = From; I > To; --I) {
                    Backs += controls_.back;
                }
                Shorter(Best, Found, Backs);
            }
        }
        return Found;
    }

    // From the start of the line to column `to` of the grid; false when there is no way.
    bool FromLineStart(int Row, int To, std::string &Best) const {
        if (controls_.line_start.empty()) {
            return false;
        }
        // The line starts left of the grid when it has an origin: no cells of ours lie between.
        const int OriginCol = next_.layout.origin_col;
        std::string Sideways;
        if (OriginCol == 0) {
            if (!Across(Row, 0, To, Sideways)) {
                return false;
            }
        } else {
            Sideways = Call(controls_.right, OriginCol + To);
            if (Sideways.empty()) {
                return false;
            }
        }
        Best = controls_.line_start + Sideways;
        return true;
    }

    // Moves to a cell of the grid; the absolute moves add the grid's origin on the screen.
    void MoveTo(int Row, int Col) {
        if (Row == row_ && Col == col_) {
            return;
        }
        const Layout &Layout = next_.layout;
        std::string Best = controls_.cursor_to(Layout.origin_row + Row, Layout.origin_col + Col);
        if (row_ >= 0) {
            std::string Down;
            bool Found = Row == row_;
            if (!Found) {
                Shorter(Down, Found, Call(controls_.row_to, Layout.origin_row + Row));
                Shorter(Down, Found,
                        Row > row_ ? Call(controls_.down, Row - row_)
                                   : Call(controls_.up, row_ - Row));
            }
            std::string Sideways;
            std::string FromStart;
            const bool HaveAcross = Across(Row, col_, Col, Sideways);
            const bool HaveFromStart = FromLineStart(Row, Col, FromStart);
            if (HaveFromStart && (!HaveAcross || FromStart.size() < Sideways.size())) {
                Sideways = FromStart;
            }
            if (Found && (HaveAcross || HaveFromStart) &&
                Down.size() + Sideways.size() < Best.size()) {
                Best = Down + Sideways;
            }
        }
        out_ += Best;
        row_ = Row;
        col_ = Col;
    }

    const CellGrid &next_;
    const GlyphBytes &glyphs_;
    const Controls &controls_;
    const Pens &pens_;
    const bool full_;
    const CellGrid *shown_;
    std::string out_;
    bool started_ = false;
    int row_ = -1; // the cursor; -1 when not known
    int col_ = -1;
    std::string foreground_; // the foreground set; empty for none
    bool bold_ = false;
};

} // namespace

std::string UpdateBytes(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
                        const Controls &Controls, const Pens &Pens) {
    return Update(Shown, Next, Glyphs, Controls, Pens).Bytes();
}

} // namespace terminal

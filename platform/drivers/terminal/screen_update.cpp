#include "screen_update.h"

#include <cstddef>

namespace terminal {

namespace {

// Cells that are rewritten rather than moved over are few; past this a move is shorter.
constexpr int RewriteLimit = 8;

std::string Call(const std::function<std::string(int)> &control, int value) {
    return control ? control(value) : std::string();
}

// Keeps the shorter of best and candidate; an empty candidate is a control the terminal lacks.
void Shorter(std::string &best, bool &found, std::string candidate) {
    if (candidate.empty()) {
        return;
    }
    if (!found || candidate.size() < best.size()) {
        best = std::move(candidate);
        found = true;
    }
}

class Update {
  public:
    Update(const CellGrid *shown, const CellGrid &next, const GlyphBytes &glyphs,
           const Controls &controls, const Pens &pens)
        : next_(next), glyphs_(glyphs), controls_(controls), pens_(pens),
          full_(shown == nullptr || !(shown->layout == next.layout) ||
                shown->cells.size() != next.cells.size()),
          shown_(shown) {}

    std::string Bytes() {
        const Layout &layout = next_.layout;
        // Blank cells need writing after a clear only where it leaves them in another colour
        // than the background, or where there is no clear at all.
        bool write_blanks = false;
        if (full_) {
            out_ += controls_.reset;
            out_ += pens_.background;
            started_ = true;
            if (controls_.clear.empty()) {
                write_blanks = true;
            } else {
                out_ += controls_.clear;
                // The clear homes the cursor, which is a cell of ours only when the grid
                // starts at the screen's corner.
                if (layout.origin_col == 0 && layout.origin_row == 0) {
                    row_ = 0;
                    col_ = 0;
                }
                write_blanks = !pens_.background.empty() && !controls_.clear_paints_background;
            }
        }
        for (int row = 0; row < layout.rows; ++row) {
            for (int col = 0; col < layout.cols; ++col) {
                const Cell &cell = next_.At(col, row);
                const bool changed =
                    full_ ? cell.dots != 0 || write_blanks : cell != shown_->At(col, row);
                if (!changed) {
                    continue;
                }
                if (!full_ && cell.dots == 0) {
                    col += Erase(row, col) - 1;
                } else {
                    Write(row, col, cell);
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
    int Erase(int row, int col) {
        const Layout &layout = next_.layout;
        int count = 1;
        while (col + count < layout.cols && next_.At(col + count, row).dots == 0 &&
               shown_->At(col + count, row).dots != 0) {
            ++count;
        }
        const std::string erase =
            controls_.clear_paints_background ? Call(controls_.erase, count) : std::string();
        if (erase.empty() || erase.size() >= static_cast<std::size_t>(count)) {
            Write(row, col, next_.At(col, row));
            return 1;
        }
        if (!started_) {
            out_ += pens_.background;
            started_ = true;
        }
        MoveTo(row, col);
        out_ += erase;
        return count;
    }

    void Write(int row, int col, const Cell &cell) {
        const Layout &layout = next_.layout;
        // A grid placed away from the top-left corner ends before the screen's last cell.
        const bool last_cell = row == layout.rows - 1 && col == layout.cols - 1 &&
                               layout.origin_col == 0 && layout.origin_row == 0;
        if (last_cell && controls_.last_cell_scrolls && controls_.margins_off.empty()) {
            return;
        }
        if (!started_) {
            out_ += pens_.background;
            started_ = true;
        }
        if (cell.dots != 0) {
            const bool bold = pens_.bold[cell.colour];
            // Bold ends only with everything else.
            if (bold_ && !bold) {
                out_ += controls_.reset;
                out_ += pens_.background;
                bold_ = false;
                foreground_.clear();
            }
            if (bold && !bold_) {
                out_ += controls_.bold;
                bold_ = true;
            }
            if (foreground_ != pens_.foreground[cell.colour]) {
                foreground_ = pens_.foreground[cell.colour];
                out_ += foreground_;
            }
        }
        MoveTo(row, col);
        if (last_cell && controls_.last_cell_scrolls) {
            out_ += controls_.margins_off;
        }
        out_ += glyphs_[cell.dots];
        if (last_cell && controls_.last_cell_scrolls) {
            out_ += controls_.margins_on;
        }
        // After the last column the cursor is where the terminal's wrapping rules put it.
        if (++col_ >= layout.cols) {
            row_ = -1;
            col_ = -1;
        }
    }

    // A cell already on the screen can be written again in the attributes set now, as a way
    // of moving over it, when it looks the same in them.
    bool Rewritable(const Cell &cell) const {
        if (cell.dots == 0) {
            return true;
        }
        return bold_ == pens_.bold[cell.colour] && foreground_ == pens_.foreground[cell.colour];
    }

    // The shortest way along the row from column `from` to `to`; false when there is none.
    bool Across(int row, int from, int to, std::string &best) const {
        if (from == to) {
            best.clear();
            return true;
        }
        bool found = false;
        Shorter(best, found, Call(controls_.column_to, next_.layout.origin_col + to));
        if (to > from) {
            Shorter(best, found, Call(controls_.right, to - from));
            if (to - from <= RewriteLimit) {
                std::string cells;
                bool all = true;
                for (int col = from; col < to && all; ++col) {
                    const Cell &cell = next_.At(col, row);
                    all = Rewritable(cell);
                    cells += glyphs_[cell.dots];
                }
                if (all) {
                    Shorter(best, found, cells);
                }
            }
        } else {
            Shorter(best, found, Call(controls_.left, from - to));
            if (!controls_.back.empty() && from - to <= RewriteLimit) {
                std::string backs;
                for (int i = from; i > to; --i) {
                    backs += controls_.back;
                }
                Shorter(best, found, backs);
            }
        }
        return found;
    }

    // From the start of the line to column `to` of the grid; false when there is no way.
    bool FromLineStart(int row, int to, std::string &best) const {
        if (controls_.line_start.empty()) {
            return false;
        }
        // The line starts left of the grid when it has an origin: no cells of ours lie between.
        const int origin_col = next_.layout.origin_col;
        std::string across;
        if (origin_col == 0) {
            if (!Across(row, 0, to, across)) {
                return false;
            }
        } else {
            across = Call(controls_.right, origin_col + to);
            if (across.empty()) {
                return false;
            }
        }
        best = controls_.line_start + across;
        return true;
    }

    // Moves to a cell of the grid; the absolute moves add the grid's origin on the screen.
    void MoveTo(int row, int col) {
        if (row == row_ && col == col_) {
            return;
        }
        const Layout &layout = next_.layout;
        std::string best = controls_.cursor_to(layout.origin_row + row, layout.origin_col + col);
        if (row_ >= 0) {
            std::string down;
            bool found = row == row_;
            if (!found) {
                Shorter(down, found, Call(controls_.row_to, layout.origin_row + row));
                Shorter(down, found,
                        row > row_ ? Call(controls_.down, row - row_)
                                   : Call(controls_.up, row_ - row));
            }
            std::string across;
            std::string from_start;
            const bool have_across = Across(row, col_, col, across);
            const bool have_from_start = FromLineStart(row, col, from_start);
            if (have_from_start && (!have_across || from_start.size() < across.size())) {
                across = from_start;
            }
            if (found && (have_across || have_from_start) &&
                down.size() + across.size() < best.size()) {
                best = down + across;
            }
        }
        out_ += best;
        row_ = row;
        col_ = col;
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

std::string UpdateBytes(const CellGrid *shown, const CellGrid &next, const GlyphBytes &glyphs,
                        const Controls &controls, const Pens &pens) {
    return Update(shown, next, glyphs, controls, pens).Bytes();
}

} // namespace terminal

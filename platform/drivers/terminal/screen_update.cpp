#include "screen_update.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace terminal {

namespace {

// Cells that are rewritten rather than moved over are few; past this a move is shorter.
constexpr int RewriteLimit = 8;

// Keeps the shorter of best and candidate; an empty candidate is a control the terminal lacks.
void Shorter(std::string &Best, bool &Found, const std::string &Candidate) {
    if (Candidate.empty()) {
        return;
    }
    if (!Found || Candidate.size() < Best.size()) {
        Best = Candidate;
        Found = true;
    }
}

class Update {
  public:
    Update(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
           const Controls &Controls, const Pens &Pens, const CellRect *Area, Attributes *Left)
        : Next_(Next), Glyphs_(Glyphs), Controls_(Controls), Pens_(Pens),
          Full_(Shown == nullptr || !(Shown->Layout == Next.Layout) ||
                Shown->Cells.size() != Next.Cells.size()),
          Shown_(Shown),
          Area_(Area == nullptr || Full_ ? CellRect{0, 0, Next.Layout.Cols, Next.Layout.Rows}
                                         : *Area),
          Left_(Left) {
        // What the last update left set still holds, unless everything starts again.
        if (Left_ != nullptr && !Full_) {
            Started_ = Left_->Background;
            Foreground_ = Left_->Foreground;
            Bold_ = Left_->Bold;
        }
    }

    std::string Bytes() {
        const Layout &Layout = Next_.Layout;
        // Blank cells need writing after a clear only where it leaves them in another colour
        // than the background, or where there is no clear at all.
        bool WriteBlanks = false;
        if (Full_) {
            Out_ += Controls_.Reset;
            Out_ += Pens_.Background;
            Started_ = true;
            if (Controls_.Clear.empty()) {
                WriteBlanks = true;
            } else {
                Out_ += Controls_.Clear;
                // The clear homes the cursor, which is a cell of ours only when the grid
                // starts at the screen's corner.
                if (Layout.OriginCol == 0 && Layout.OriginRow == 0) {
                    Row_ = 0;
                    Col_ = 0;
                }
                WriteBlanks = !Pens_.Background.empty() && !Controls_.ClearPaintsBackground;
            }
        }
        if (Full_) {
            WriteAll(WriteBlanks);
        } else {
            WriteChanged();
        }
        // A whole screen ends as the terminal had its attributes, so that it is one piece
        // from the clear to the reset; the changes after it leave theirs set where they are
        // kept.
        if (Left_ != nullptr && !Full_) {
            *Left_ = {Started_, Foreground_, Bold_};
        } else {
            if (Started_) {
                Out_ += Controls_.Reset;
            }
            if (Left_ != nullptr) {
                *Left_ = {};
            }
        }
        return std::move(Out_);
    }

  private:
    // Every lit cell row by row, and the blank ones where asked.
    void WriteAll(bool WriteBlanks) {
        for (int Row = 0; Row < Next_.Layout.Rows; ++Row) {
            for (int Col = 0; Col < Next_.Layout.Cols; ++Col) {
                const Cell &Cell = Next_.At(Col, Row);
                if (Cell.Dots != 0 || WriteBlanks) {
                    Write(Row, Col, Cell);
                }
            }
        }
    }

    // The changed cells of the area, grouped by how they look, so that each colour is set
    // once: the blanks first, which need none, then the colours that are not bold, the one set
    // already first, and those in bold last, since bold ends only with everything else. Each
    // group goes row by row.
    void WriteChanged() {
        // Each colour's group is that of the first colour written with the same pens.
        std::array<int, 16> Group{};
        for (int C = 0; C < 16; ++C) {
            Group[C] = C;
            for (int Before = 0; Before < C; ++Before) {
                if (Pens_.Foreground[C] == Pens_.Foreground[Before] &&
                    Pens_.Bold[C] == Pens_.Bold[Before]) {
                    Group[C] = Group[Before];
                    break;
                }
            }
        }
        Changed_.clear();
        std::array<bool, 16> Used{};
        for (int Row = Area_.Y; Row < Area_.Y + Area_.Height; ++Row) {
            for (int Col = Area_.X; Col < Area_.X + Area_.Width; ++Col) {
                const Cell &Cell = Next_.At(Col, Row);
                if (Cell != Shown_->At(Col, Row)) {
                    Changed_.push_back({Row, Col});
                    if (Cell.Dots != 0) {
                        Used[Group[Cell.Colour]] = true;
                    }
                }
            }
        }
        for (std::size_t I = 0; I < Changed_.size();) {
            const auto [Row, Col] = Changed_[I];
            if (Next_.At(Col, Row).Dots != 0) {
                ++I;
                continue;
            }
            const int Count = Erase(Row, Col);
            // The changed blanks after it in the row that the erase took.
            for (++I; I < Changed_.size() && Changed_[I].first == Row &&
                      Changed_[I].second < Col + Count;
                 ++I) {
            }
        }
        std::array<int, 16> Order{};
        int Groups = 0;
        auto Add = [&](int C) {
            if (Used[C]) {
                Order[Groups++] = C;
                Used[C] = false;
            }
        };
        for (int C = 0; C < 16; ++C) {
            if (Group[C] == C && Pens_.Bold[C] == Bold_ && Pens_.Foreground[C] == Foreground_) {
                Add(C);
            }
        }
        for (const bool Bold : {false, true}) {
            for (int C = 0; C < 16; ++C) {
                if (Pens_.Bold[C] == Bold) {
                    Add(C);
                }
            }
        }
        for (int G = 0; G < Groups; ++G) {
            for (const auto &[Row, Col] : Changed_) {
                const Cell &Cell = Next_.At(Col, Row);
                if (Cell.Dots != 0 && Group[Cell.Colour] == Order[G]) {
                    Write(Row, Col, Cell);
                }
            }
        }
    }

    // Blanks the changed blank cells from col on, in one go where that is shorter than
    // writing them; returns how many cells it took.
    int Erase(int Row, int Col) {
        const Layout &Layout = Next_.Layout;
        int Count = 1;
        while (Col + Count < Layout.Cols && Next_.At(Col + Count, Row).Dots == 0 &&
               Shown_->At(Col + Count, Row).Dots != 0) {
            ++Count;
        }
        const std::string Erase =
            Controls_.ClearPaintsBackground ? Controls_.Erase(Count) : std::string();
        if (Erase.empty() || Erase.size() >= static_cast<std::size_t>(Count)) {
            Write(Row, Col, Next_.At(Col, Row));
            return 1;
        }
        if (!Started_) {
            Out_ += Pens_.Background;
            Started_ = true;
        }
        MoveTo(Row, Col);
        Out_ += Erase;
        return Count;
    }

    void Write(int Row, int Col, const Cell &Cell) {
        const Layout &Layout = Next_.Layout;
        // A grid placed away from the top-left corner ends before the screen's last cell.
        const bool LastCell = Row == Layout.Rows - 1 && Col == Layout.Cols - 1 &&
                              Layout.OriginCol == 0 && Layout.OriginRow == 0;
        if (LastCell && Controls_.LastCellScrolls && Controls_.MarginsOff.empty()) {
            return;
        }
        if (!Started_) {
            Out_ += Pens_.Background;
            Started_ = true;
        }
        if (Cell.Dots != 0) {
            const bool Bold = Pens_.Bold[Cell.Colour];
            // Bold ends only with everything else.
            if (Bold_ && !Bold) {
                Out_ += Controls_.Reset;
                Out_ += Pens_.Background;
                Bold_ = false;
                Foreground_.clear();
            }
            if (Bold && !Bold_) {
                Out_ += Controls_.Bold;
                Bold_ = true;
            }
            if (Foreground_ != Pens_.Foreground[Cell.Colour]) {
                Foreground_ = Pens_.Foreground[Cell.Colour];
                Out_ += Foreground_;
            }
        }
        MoveTo(Row, Col);
        if (LastCell && Controls_.LastCellScrolls) {
            Out_ += Controls_.MarginsOff;
        }
        Out_ += Glyphs_[Cell.Dots];
        if (LastCell && Controls_.LastCellScrolls) {
            Out_ += Controls_.MarginsOn;
        }
        // After the last column the cursor is where the terminal's wrapping rules put it.
        if (++Col_ >= Layout.Cols) {
            Row_ = -1;
            Col_ = -1;
        }
    }

    // A cell already on the screen can be written again in the attributes set now, as a way
    // of moving over it, when it looks the same in them.
    bool Rewritable(const Cell &Cell) const {
        if (Cell.Dots == 0) {
            return true;
        }
        return Bold_ == Pens_.Bold[Cell.Colour] && Foreground_ == Pens_.Foreground[Cell.Colour];
    }

    // The shortest way along the row from column `from` to `to`; false when there is none.
    bool Across(int Row, int From, int To, std::string &Best) const {
        if (From == To) {
            Best.clear();
            return true;
        }
        bool Found = false;
        Shorter(Best, Found, Controls_.ColumnTo(Next_.Layout.OriginCol + To));
        if (To > From) {
            Shorter(Best, Found, Controls_.Right(To - From));
            if (To - From <= RewriteLimit) {
                std::string Cells;
                bool All = true;
                for (int Col = From; Col < To && All; ++Col) {
                    const Cell &Cell = Next_.At(Col, Row);
                    All = Rewritable(Cell);
                    Cells += Glyphs_[Cell.Dots];
                }
                if (All) {
                    Shorter(Best, Found, Cells);
                }
            }
        } else {
            Shorter(Best, Found, Controls_.Left(From - To));
            if (!Controls_.Back.empty() && From - To <= RewriteLimit) {
                std::string Backs;
                for (int I = From; I > To; --I) {
                    Backs += Controls_.Back;
                }
                Shorter(Best, Found, Backs);
            }
        }
        return Found;
    }

    // From the start of the line to column `to` of the grid; false when there is no way.
    bool FromLineStart(int Row, int To, std::string &Best) const {
        if (Controls_.LineStart.empty()) {
            return false;
        }
        // The line starts left of the grid when it has an origin: no cells of ours lie between.
        const int OriginCol = Next_.Layout.OriginCol;
        std::string Sideways;
        if (OriginCol == 0) {
            if (!Across(Row, 0, To, Sideways)) {
                return false;
            }
        } else {
            Sideways = Controls_.Right(OriginCol + To);
            if (Sideways.empty()) {
                return false;
            }
        }
        Best = Controls_.LineStart + Sideways;
        return true;
    }

    // Moves to a cell of the grid; the absolute moves add the grid's origin on the screen.
    void MoveTo(int Row, int Col) {
        if (Row == Row_ && Col == Col_) {
            return;
        }
        const Layout &Layout = Next_.Layout;
        std::string Best = Controls_.CursorTo(Layout.OriginRow + Row, Layout.OriginCol + Col);
        if (Row_ >= 0) {
            std::string Down;
            bool Found = Row == Row_;
            if (!Found) {
                Shorter(Down, Found, Controls_.RowTo(Layout.OriginRow + Row));
                Shorter(Down, Found,
                        Row > Row_ ? Controls_.Down(Row - Row_) : Controls_.Up(Row_ - Row));
            }
            std::string Sideways;
            std::string FromStart;
            const bool HaveAcross = Across(Row, Col_, Col, Sideways);
            const bool HaveFromStart = FromLineStart(Row, Col, FromStart);
            if (HaveFromStart && (!HaveAcross || FromStart.size() < Sideways.size())) {
                Sideways = FromStart;
            }
            if (Found && (HaveAcross || HaveFromStart) &&
                Down.size() + Sideways.size() < Best.size()) {
                Best = Down + Sideways;
            }
        }
        Out_ += Best;
        Row_ = Row;
        Col_ = Col;
    }

    const CellGrid &Next_;
    const GlyphBytes &Glyphs_;
    const Controls &Controls_;
    const Pens &Pens_;
    const bool Full_;
    const CellGrid *Shown_;
    // The cells that may have changed.
    const CellRect Area_;
    // What the update leaves set, where the caller keeps it.
    Attributes *Left_;
    // The changed cells of the area, by row and column.
    std::vector<std::pair<int, int>> Changed_;
    std::string Out_;
    bool Started_ = false;
    int Row_ = -1; // the cursor; -1 when not known
    int Col_ = -1;
    std::string Foreground_; // the foreground set; empty for none
    bool Bold_ = false;
};

} // namespace

std::string UpdateBytes(const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
                        const Controls &Controls, const Pens &Pens, const CellRect *Area,
                        Attributes *Left) {
    return Update(Shown, Next, Glyphs, Controls, Pens, Area, Left).Bytes();
}

std::string EndAttributes(Attributes &Left, const Controls &Controls) {
    const bool Set = Left.Background || Left.Bold || !Left.Foreground.empty();
    Left = {};
    return Set ? Controls.Reset : std::string();
}

} // namespace terminal

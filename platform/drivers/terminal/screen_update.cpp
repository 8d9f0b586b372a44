#include "screen_update.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace terminal {

std::optional<DecimalForm> DecimalForm::Of(std::string_view Capability) {
    DecimalForm Form;
    Form.Steps_.emplace_back();
    for (std::size_t At = 0; At < Capability.size(); ++At) {
        const char C = Capability[At];
        // Padding is curses' to take out.
        if (C == '$' && Capability.substr(At + 1, 1) == "<") {
            return std::nullopt;
        }
        if (C != '%') {
            Form.Steps_.back().Text += C;
            continue;
        }
        const std::string_view Rest = Capability.substr(At + 1);
        Step::Then Next = Step::Then::Nothing;
        if (Rest.substr(0, 1) == "%") {
            Form.Steps_.back().Text += '%';
            ++At;
            continue;
        }
        if (Rest.substr(0, 1) == "i") {
            Next = Step::Then::Increment;
            At += 1;
        } else if (Rest.substr(0, 4) == "p1%d") {
            Next = Step::Then::PrintFirst;
            At += 4;
        } else if (Rest.substr(0, 4) == "p2%d") {
            Next = Step::Then::PrintSecond;
            At += 4;
        } else {
            return std::nullopt;
        }
        Form.Steps_.back().Next = Next;
        Form.Steps_.emplace_back();
    }
    for (const Step &Step : Form.Steps_) {
        Form.TextSize_ += Step.Text.size();
    }
    return Form;
}

namespace {

// The decimal digits of a value, and its sign.
std::size_t DecimalSize(int Value) {
    std::size_t Size = Value < 0 ? 2 : 1;
    for (long Rest = std::labs(static_cast<long>(Value)); Rest >= 10; Rest /= 10) {
        ++Size;
    }
    return Size;
}

} // namespace

template <typename OnText, typename OnValue>
void DecimalForm::Walk(int First, int Second, OnText Text, OnValue Value) const {
    for (const Step &Step : Steps_) {
        Text(Step.Text);
        switch (Step.Next) {
        case Step::Then::Nothing:
            break;
        case Step::Then::PrintFirst:
            Value(First);
            break;
        case Step::Then::PrintSecond:
            Value(Second);
            break;
        case Step::Then::Increment:
            ++First;
            ++Second;
            break;
        }
    }
}

std::size_t DecimalForm::Size(int First, int Second) const {
    std::size_t Size = TextSize_;
    Walk(
        First, Second, [](const std::string &) {},
        [&Size](int Value) { Size += DecimalSize(Value); });
    return Size;
}

void DecimalForm::AppendTo(std::string &Out, int First, int Second) const {
    std::array<char, 16> Digits{};
    Walk(
        First, Second, [&Out](const std::string &Text) { Out += Text; },
        [&Out, &Digits](int Value) {
            const std::to_chars_result Printed =
                std::to_chars(Digits.data(), Digits.data() + Digits.size(), Value);
            Out.append(Digits.data(), Printed.ptr);
        });
}

namespace {

// Cells are compared as their bytes where many are passed over at once.
static_assert(sizeof(Cell) == 2 * sizeof(std::uint8_t), "a cell is its dots and its colour");

// Cells that are rewritten rather than moved over are few; past this a move is shorter.
constexpr int RewriteLimit = 8;

class Update {
  public:
    Update(UpdateRoom &Room, const CellGrid *Shown, const CellGrid &Next, const GlyphBytes &Glyphs,
           const Controls &Controls, const Pens &Pens, const CellRect *Area, Attributes *Left)
        : Out_(Room.Bytes), Changed_(Room.Changed), Next_(Next), Glyphs_(Glyphs),
          Controls_(Controls), Pens_(Pens),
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

    void WriteUpdate() {
        Out_.clear();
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
        const int AreaEnd = Area_.X + Area_.Width;
        for (int Row = Area_.Y; Row < Area_.Y + Area_.Height; ++Row) {
            for (int Col = Area_.X; Col < AreaEnd; ++Col) {
                // Most of the area is as it was: four cells are passed over at once.
                while (Col + 4 <= AreaEnd && std::memcmp(&Next_.At(Col, Row), &Shown_->At(Col, Row),
                                                         4 * sizeof(Cell)) == 0) {
                    Col += 4;
                }
                if (Col >= AreaEnd) {
                    break;
                }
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
        const std::size_t EraseSize =
            Controls_.ClearPaintsBackground ? Controls_.Erase.Size(Count) : 0;
        if (EraseSize == 0 || EraseSize >= static_cast<std::size_t>(Count)) {
            Write(Row, Col, Next_.At(Col, Row));
            return 1;
        }
        if (!Started_) {
            Out_ += Pens_.Background;
            Started_ = true;
        }
        MoveTo(Row, Col);
        Controls_.Erase.AppendTo(Out_, Count);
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

    // One way of moving the cursor, kept as what to send rather than as the bytes, so that
    // the ways are compared by their lengths and only the shortest is written: nothing, a
    // control with its value, the cells from From to To written again, or that many backs.
    struct Way {
        enum class By { Nothing, Control, Rewrite, Backs };
        By How = By::Nothing;
        const Parameterised<int> *Control = nullptr;
        int Value = 0;
        int From = 0;
        int To = 0;
        std::size_t Size = 0;
    };

    // Keeps the shorter of best and candidate; an empty candidate is a way the terminal lacks.
    static void Shorter(Way &Best, bool &Found, const Way &Candidate) {
        if (Candidate.Size == 0) {
            return;
        }
        if (!Found || Candidate.Size < Best.Size) {
            Best = Candidate;
            Found = true;
        }
    }

    static Way ByControl(const Parameterised<int> &Control, int Value) {
        return {Way::By::Control, &Control, Value, 0, 0, Control.Size(Value)};
    }

    // Sends a way of moving along Row.
    void Send(const Way &Way, int Row) {
        switch (Way.How) {
        case Way::By::Nothing:
            break;
        case Way::By::Control:
            Way.Control->AppendTo(Out_, Way.Value);
            break;
        case Way::By::Rewrite:
            for (int Col = Way.From; Col < Way.To; ++Col) {
                Out_ += Glyphs_[Next_.At(Col, Row).Dots];
            }
            break;
        case Way::By::Backs:
            for (int I = Way.From; I > Way.To; --I) {
                Out_ += Controls_.Back;
            }
            break;
        }
    }

    // The shortest way along the row from column `from` to `to`; false when there is none.
    bool Across(int Row, int From, int To, Way &Best) const {
        Best = {};
        if (From == To) {
            return true;
        }
        bool Found = false;
        Shorter(Best, Found, ByControl(Controls_.ColumnTo, Next_.Layout.OriginCol + To));
        if (To > From) {
            Shorter(Best, Found, ByControl(Controls_.Right, To - From));
            if (To - From <= RewriteLimit) {
                std::size_t Size = 0;
                bool All = true;
                for (int Col = From; Col < To && All; ++Col) {
                    const Cell &Cell = Next_.At(Col, Row);
                    All = Rewritable(Cell);
                    Size += Glyphs_[Cell.Dots].size();
                }
                if (All) {
                    Shorter(Best, Found, {Way::By::Rewrite, nullptr, 0, From, To, Size});
                }
            }
        } else {
            Shorter(Best, Found, ByControl(Controls_.Left, From - To));
            if (!Controls_.Back.empty() && From - To <= RewriteLimit) {
                Shorter(Best, Found,
                        {Way::By::Backs, nullptr, 0, From, To,
                         Controls_.Back.size() * static_cast<std::size_t>(From - To)});
            }
        }
        return Found;
    }

    // From the start of the line to column `to` of the grid (after the line start itself);
    // false when there is no way.
    bool FromLineStart(int Row, int To, Way &Best) const {
        if (Controls_.LineStart.empty()) {
            return false;
        }
        // The line starts left of the grid when it has an origin: no cells of ours lie between.
        const int OriginCol = Next_.Layout.OriginCol;
        if (OriginCol == 0) {
            return Across(Row, 0, To, Best);
        }
        Best = ByControl(Controls_.Right, OriginCol + To);
        return Best.Size != 0;
    }

    // Moves to a cell of the grid; the absolute moves add the grid's origin on the screen.
    void MoveTo(int Row, int Col) {
        if (Row == Row_ && Col == Col_) {
            return;
        }
        const Layout &Layout = Next_.Layout;
        const int ScreenRow = Layout.OriginRow + Row;
        const int ScreenCol = Layout.OriginCol + Col;
        const std::size_t Direct = Controls_.CursorTo.Size(ScreenRow, ScreenCol);
        if (Row_ >= 0) {
            Way Down;
            bool Found = Row == Row_;
            if (!Found) {
                Shorter(Down, Found, ByControl(Controls_.RowTo, ScreenRow));
                Shorter(Down, Found,
                        Row > Row_ ? ByControl(Controls_.Down, Row - Row_)
                                   : ByControl(Controls_.Up, Row_ - Row));
            }
            Way Sideways;
            Way FromStart;
            const bool HaveAcross = Across(Row, Col_, Col, Sideways);
            const bool HaveFromStart = FromLineStart(Row, Col, FromStart);
            const std::size_t StartSize = Controls_.LineStart.size() + FromStart.Size;
            const bool ByLineStart = HaveFromStart && (!HaveAcross || StartSize < Sideways.Size);
            const std::size_t SidewaysSize = ByLineStart ? StartSize : Sideways.Size;
            if (Found && (HaveAcross || HaveFromStart) && Down.Size + SidewaysSize < Direct) {
                Send(Down, Row);
                if (ByLineStart) {
                    Out_ += Controls_.LineStart;
                    Send(FromStart, Row);
                } else {
                    Send(Sideways, Row);
                }
                Row_ = Row;
                Col_ = Col;
                return;
            }
        }
        Controls_.CursorTo.AppendTo(Out_, ScreenRow, ScreenCol);
        Row_ = Row;
        Col_ = Col;
    }

    std::string &Out_;
    // The changed cells of the area, by row and column.
    std::vector<std::pair<int, int>> &Changed_;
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
    UpdateRoom Room;
    UpdateBytes(Room, Shown, Next, Glyphs, Controls, Pens, Area, Left);
    return std::move(Room.Bytes);
}

const std::string &UpdateBytes(UpdateRoom &Room, const CellGrid *Shown, const CellGrid &Next,
                               const GlyphBytes &Glyphs, const Controls &Controls, const Pens &Pens,
                               const CellRect *Area, Attributes *Left) {
    Update(Room, Shown, Next, Glyphs, Controls, Pens, Area, Left).WriteUpdate();
    return Room.Bytes;
}

std::string EndAttributes(Attributes &Left, const Controls &Controls) {
    const bool Set = Left.Background || Left.Bold || !Left.Foreground.empty();
    Left = {};
    return Set ? Controls.Reset : std::string();
}

} // namespace terminal

// The terminal display driver: shows the framebuffer on the alternate screen of the terminal
// on standard input and output, as coloured braille or ASCII cells, or as kitty or sixel
// pictures where the terminal answers that it shows them, and reads its keys raw.
//
// ncursesw sets the terminal up, reads its description and gives it back; the picture-to-cells
// conversion, the screen updates, the pictures and the key decoding are our own (cells.h,
// screen_update.h, graphics.h, keymap.h), so that an update costs only what changed and the
// keys come out as the PC keyboard delivered them whatever the terminal sends.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include "cells.h"
#include "colours.h"
#include "graphics.h"
#include "input.h"
#include "output.h"
#include "refusals.h"
#include "screen_update.h"
#include "signals.h"
#include "terminfo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using terminal::Capability;
using terminal::CellGrid;
using terminal::ColourDepth;
using terminal::Glyphs;
using terminal::Layout;
using terminal::WithoutPadding;

constexpr int InFd = STDIN_FILENO;
constexpr int OutFd = STDOUT_FILENO;

// The largest screen curses is given: what the picture needs at most, one cell for each
// cell's dots a pixel (320x120 braille cells). A larger terminal shows this much of it in its
// middle, the picture centred in that, so that a huge size costs nothing.
int MaxCols(Glyphs Glyphs) {
    const int Dots = Glyphs == Glyphs::Braille ? 2 : 1;
    return (CUBE3D_SCREEN_WIDTH + Dots - 1) / Dots;
}

int MaxRows(Glyphs Glyphs) {
    const int Dots = Glyphs == Glyphs::Braille ? 4 : 2;
    return (CUBE3D_SCREEN_HEIGHT + Dots - 1) / Dots;
}

bool LocaleShowsBraille() {
    if (MB_CUR_MAX <= 1) {
        return false;
    }
    char Bytes[MB_LEN_MAX];
    std::mbstate_t State{};
    return std::wcrtomb(Bytes, static_cast<wchar_t>(0x2800), &State) != static_cast<size_t>(-1);
}

// An environment variable set to a value, or unset where it is empty, until this ends; then
// as it was.
class ScopedVariable {
  public:
    ScopedVariable(const char *Name, const std::string &Value) : Name_(Name) {
        if (const char *Old = std::getenv(Name)) {
            Old_ = Old;
        }
        Set(Value.empty() ? nullptr : Value.c_str());
    }
    ~ScopedVariable() {
        Set(Old_ ? Old_->c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    void Set(const char *Value) {
        if (Value != nullptr) {
            setenv(Name_, Value, 1);
        } else {
            unsetenv(Name_);
        }
    }

    const char *Name_;
    std::optional<std::string> Old_;
};

struct PipeEnds {
    int Read = -1;
    int Write = -1;
};

class Terminal {
  public:
    ~Terminal();

    bool Open(std::string &Why);
    // Always true: a terminal that goes away is found by the key reads.
    bool Present(const Cube3dFrame &Frame);
    bool KeyPending();
    int ReadKey();

  private:
    // Empty when open, else why not.
    std::string OpenDevice();
    // The phases of the open, in this order; those that may fail say why, empty when they did
    // not, and leave what they set up to Cleanup.
    void TakeUsersCharacters();
    std::string StartSignals();
    std::string StartCurses(const char *Term);
    void TakeTerminal();
    std::string AskTerminal();
    void Cleanup();
    void SetUpControls();
    void SetUpColours(const std::uint8_t (*Palette)[3]);
    // Waits for the answers to the questions asked at open, once.
    void WaitForAnswers();
    // Lays the picture out for the terminal's present size; the first time, once the answers
    // arrived, since the mode decides what fits.
    void Relayout();
    // Shows the picture, the one kept or one of the same size; changed is the part that differs
    // from the last picture shown.
    void Draw(bool Everything, const terminal::Rect &Changed, const std::uint8_t *Pixels);
    // Redraws everything after a resize or a return from the background; true when it did.
    bool HandleWakeups();
    // Reads what the terminal has sent without waiting, from a first read at once when poll has
    // just said there is something; false at the end of input.
    bool Drain(bool Ready = false);

    SCREEN *Screen_ = nullptr;
    std::string SavedLocale_;
    bool LocaleChanged_ = false;
    termios User_{}; // the terminal's settings before open
    PipeEnds Wake_;
    std::unique_ptr<terminal::Signals> Signals_;
    // What gives the terminal back, and what takes it again after fg.
    std::string Leave_;
    std::string Enter_;

    Glyphs Glyphs_ = Glyphs::Braille;
    ColourDepth Depth_ = ColourDepth::None;
    terminal::Graphics Graphics_;
    std::unique_ptr<terminal::TerminalInput> Input_;
    bool InputEnded_ = false;
    int ReadError_ = 0; // errno of a read of the terminal that failed

    // The picture last presented, kept for what is drawn again later (a resize, a return from
    // the background).
    std::vector<std::uint8_t> Pixels_;
    int Width_ = 0;
    int Height_ = 0;
    std::array<std::array<std::uint8_t, 3>, CUBE3D_PALETTE_SIZE> Palette_{};
    bool HavePalette_ = false;
    terminal::Controls Controls_;
    terminal::Pens Pens_;
    terminal::GlyphBytes GlyphBytes_;
    Layout Layout_;
    bool LaidOut_ = false;
    CellGrid Shown_;
    // The cells worked out for the next picture, kept from one to the next, and what the last
    // update left set on the terminal.
    CellGrid Next_;
    terminal::Attributes Attributes_;
    bool ShownValid_ = false;
    // The room the cells and their update are worked out in, kept so that a key allocates
    // nothing.
    terminal::CellsWork CellsWork_;
    terminal::UpdateRoom UpdateRoom_;
};

Terminal::~Terminal() {
    Cleanup();
}

bool Terminal::Open(std::string &Why) {
    Why = OpenDevice();
    return Why.empty();
}

std::string Terminal::OpenDevice() {
    if (const char *NotThere = devices::NotAdvertised(devices::Device::Terminal)) {
        return NotThere;
    }
    const char *Term = std::getenv("TERM");
    if (Term == nullptr || *Term == '\0') {
        return "TERM is not set, so the terminal's type is unknown";
    }
    if (tcgetattr(InFd, &User_) != 0) {
        return std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    }
    TakeUsersCharacters();
    std::string Why = StartSignals();
    if (Why.empty()) {
        Why = StartCurses(Term);
    }
    if (Why.empty()) {
        TakeTerminal();
        Why = AskTerminal();
    }
    if (!Why.empty()) {
        Cleanup();
        return Why;
    }
    // The cells set their colours themselves (SetUpColours) and curses draws nothing, so its
    // colour pairs are not set up: the terminal's description says how many colours it has.
    if (has_colors()) {
        Depth_ = terminal::ChooseDepth(terminal::Number("colors"), terminal::HasRgbCapability());
    }

    // Curses is never asked to draw: the first picture clears the screen curses has opened, and
    // the cells are written by us (Draw).
    SetUpControls();
    return {};
}

void Terminal::TakeUsersCharacters() {
    // Wide characters need the user's character set, which a program that never set its locale
    // does not have yet.
    SavedLocale_ = std::setlocale(LC_CTYPE, nullptr);
    if (SavedLocale_ == "C" || SavedLocale_ == "POSIX") {
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            LocaleChanged_ = true;
        }
    }
    Glyphs_ = LocaleShowsBraille() ? Glyphs::Braille : Glyphs::Ascii;
}

std::string Terminal::StartSignals() {
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return std::string("cannot make a pipe: ") + std::strerror(errno);
    }
    Wake_ = {Fds[0], Fds[1]};
    // Our handlers go in before curses starts, so that it leaves these signals to us.
    Signals_ = std::make_unique<terminal::Signals>(Wake_.Write);
    return {};
}

std::string Terminal::StartCurses(const char *Term) {
    // Curses takes its first size from LINES and COLUMNS, which may say anything (a huge size
    // would have it allocate a screen that large), else from terminfo, which gives none for
    // some types (the Linux console's). It is told the terminal's own size, capped as Relayout
    // caps it; where the terminal tells none, it takes terminfo's, else 80x24.
    winsize Size{};
    const bool Sized = ioctl(OutFd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0 && Size.ws_row > 0;
    std::fflush(stdout);
    TERMINAL *const Before = cur_term;
    int Error = 0;
    {
        const ScopedVariable StartLines(
            "LINES", Sized ? std::to_string(std::min<int>(Size.ws_row, MaxRows(Glyphs_))) : "");
        const ScopedVariable StartColumns(
            "COLUMNS", Sized ? std::to_string(std::min<int>(Size.ws_col, MaxCols(Glyphs_))) : "");
        errno = 0;
        Screen_ = newterm(nullptr, stdout, stdin);
        Error = errno;
    }
    if (Screen_ == nullptr) {
        terminal::DropRejected(Before);
        return terminal::WhyNoScreen(Term, OutFd, Error);
    }
    set_term(Screen_);
    if (Capability("cup").empty()) {
        return std::string("the terminal type \"") + Term + "\" cannot place the cursor";
    }
    return {};
}

void Terminal::TakeTerminal() {
    // From here on a signal that ends or stops the program gives the terminal back first.
    Leave_ = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
    Enter_ = Capability("smcup") + Capability("civis");
    Signals_->Arm(User_, Leave_, Enter_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    // A picture cut short by pending input would stay cut short if those keys change nothing.
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);
    terminal::WholeScreenScrolls(OutFd);
}

std::string Terminal::AskTerminal() {
    // One reader of the terminal's input from here on: the answers to the questions asked now
    // and the keys typed meanwhile and after.
    Input_ =
        std::make_unique<terminal::TerminalInput>(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    // Asked with the terminal raw, before the first clear wipes anything an answer left. The
    // answers are waited for only where the mode is first needed (WaitForAnswers): the terminal
    // answers while the rest is set up and the first picture is made.
    return Graphics_.Ask(OutFd, std::getenv("CUBE3D_TERMINAL_GRAPHICS"),
                         terminal::KittyQueryIsSafe(std::getenv("TERM"), std::getenv("TMUX")));
}

void Terminal::WaitForAnswers() {
    if (!Graphics_.Asking()) {
        return;
    }
    Graphics_.Answer(InFd, *Input_);
    // A signal now also takes the pictures off the screen. What the user is told of the mode
    // is told as the terminal is given back, where it stays in sight.
    Signals_->Arm(User_, Graphics_.LeaveBytes() + Leave_, Enter_);
    Signals_->SayAtEnd(Graphics_.Unconfirmed());
}

void Terminal::Cleanup() {
    if (Screen_ != nullptr) {
        // Answers still on their way would reach whoever reads the terminal next.
        if (Graphics_.Asking()) {
            Graphics_.Answer(InFd, *Input_);
        }
        Signals_->Disarm();
        // The cells' colours stay set between pictures: the terminal is given back without them.
        const std::string Reset = terminal::EndAttributes(Attributes_, Controls_);
        terminal::WriteAll(OutFd, Reset.data(), Reset.size());
        Graphics_.Leave();
        curs_set(1);
        endwin();
        delscreen(Screen_);
        Screen_ = nullptr;
        // endwin gives back the modes it saw at start; this makes sure every setting is as the
        // user had it, whatever curses keeps.
        tcsetattr(InFd, TCSADRAIN, &User_);
        if (!Graphics_.Unconfirmed().empty()) {
            std::fprintf(stderr, "%s\n", Graphics_.Unconfirmed().c_str());
        }
    }
    Signals_.reset();
    if (Wake_.Read >= 0) {
        ::close(Wake_.Read);
        ::close(Wake_.Write);
        Wake_ = {};
    }
    if (LocaleChanged_) {
        std::setlocale(LC_CTYPE, SavedLocale_.c_str());
        LocaleChanged_ = false;
    }
}

void Terminal::SetUpColours(const std::uint8_t (*Palette)[3]) {
    bool Same = HavePalette_;
    for (int I = 0; I < CUBE3D_PALETTE_SIZE && Same; ++I) {
        for (int C = 0; C < 3; ++C) {
            Same = Same && Palette_[I][C] == Palette[I][C];
        }
    }
    if (Same) {
        return;
    }
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        for (int C = 0; C < 3; ++C) {
            Palette_[I][C] = Palette[I][C];
        }
    }
    HavePalette_ = true;
    // The terminal's colour numbers go to setaf and setab, or to the older setf and setb,
    // which number red and blue the other way round.
    const std::string Setaf = Capability("setaf");
    const std::string Setab = Capability("setab");
    const bool Ansi = !Setaf.empty() && !Setab.empty();
    auto Colour = [&](const std::string &AnsiForm, const char *OldName, int Number) {
        if (Ansi) {
            return terminal::WithParameters(AnsiForm, Number);
        }
        const int Swapped =
            Number < 16 ? (Number & ~5) | ((Number & 1) << 2) | ((Number & 4) >> 2) : Number;
        return terminal::WithParameters(Capability(OldName), Swapped);
    };
    Pens_ = {};
    const terminal::TermColour Background =
        terminal::ToTerminal(Palette[0][0], Palette[0][1], Palette[0][2], Depth_);
    if (Depth_ != ColourDepth::None) {
        Pens_.Background = Colour(Setab, "setb", Background.Number);
    }
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        const terminal::TermColour Fg =
            terminal::ToTerminal(Palette[I][0], Palette[I][1], Palette[I][2], Depth_);
        if (Depth_ != ColourDepth::None) {
            Pens_.Foreground[static_cast<std::size_t>(I)] = Colour(Setaf, "setf", Fg.Number);
        }
        Pens_.Bold[static_cast<std::size_t>(I)] = Fg.Bold;
    }
    ShownValid_ = false;
}

// A control of the terminal's description: printed by the driver where it only prints its
// values in decimal, else expanded by curses (and kept); empty when there is none.
template <typename... Values> terminal::Parameterised<Values...> Control(const char *Name) {
    std::string Text = Capability(Name);
    if (Text.empty()) {
        return {};
    }
    if (std::optional<terminal::DecimalForm> Form = terminal::DecimalForm::Of(Text)) {
        return std::move(*Form);
    }
    return [Text = std::move(Text)](Values... Of) { return terminal::WithParameters(Text, Of...); };
}

void Terminal::SetUpControls() {
    Controls_.CursorTo = Control<int, int>("cup");
    Controls_.RowTo = Control<int>("vpa");
    Controls_.ColumnTo = Control<int>("hpa");
    Controls_.Down = Control<int>("cud");
    Controls_.Up = Control<int>("cuu");
    Controls_.Right = Control<int>("cuf");
    Controls_.Left = Control<int>("cub");
    Controls_.Erase = Control<int>("ech");
    Controls_.Back = WithoutPadding(Capability("cub1").c_str());
    Controls_.LineStart = WithoutPadding(Capability("cr").c_str());
    Controls_.Clear = WithoutPadding(Capability("clear").c_str());
    const std::string OriginalColours = Depth_ != ColourDepth::None ? Capability("op") : "";
    Controls_.Reset = WithoutPadding((OriginalColours + Capability("sgr0")).c_str());
    Controls_.Bold = WithoutPadding(Capability("bold").c_str());
    Controls_.ClearPaintsBackground = terminal::Flag("bce");
    Controls_.LastCellScrolls = terminal::Flag("am") && !terminal::Flag("xenl");
    Controls_.MarginsOff = WithoutPadding(Capability("rmam").c_str());
    Controls_.MarginsOn = WithoutPadding(Capability("smam").c_str());
    if (Controls_.MarginsOn.empty()) {
        Controls_.MarginsOff.clear();
    }
    // Each glyph in the character set of the locale curses was started in.
    for (std::size_t Dots = 0; Dots < GlyphBytes_.size(); ++Dots) {
        terminal::Cell Cell;
        Cell.Dots = static_cast<std::uint8_t>(Dots);
        char Bytes[MB_LEN_MAX];
        std::mbstate_t State{};
        const std::size_t N =
            std::wcrtomb(Bytes, static_cast<wchar_t>(terminal::Glyph(Cell, Glyphs_)), &State);
        GlyphBytes_[Dots] =
            N == static_cast<std::size_t>(-1) ? std::string("?") : std::string(Bytes, N);
    }
}

void Terminal::Relayout() {
    WaitForAnswers();
    LaidOut_ = true;
    winsize Size{};
    if (ioctl(OutFd, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0 && Size.ws_row > 0) {
        const int Cols = std::min<int>(Size.ws_col, MaxCols(Glyphs_));
        const int Rows = std::min<int>(Size.ws_row, MaxRows(Glyphs_));
        if (Cols != COLS || Rows != LINES) {
            resizeterm(Rows, Cols);
        }
    }
    // Pictures are placed in the terminal's own cells, however many there are; curses keeps
    // to those the cells need.
    Graphics_.Resize(Size.ws_col > 0 ? Size.ws_col : COLS, Size.ws_row > 0 ? Size.ws_row : LINES,
                     Size.ws_xpixel, Size.ws_ypixel);
    Layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, COLS, LINES, Glyphs_);
    // The cells curses keeps to go in the middle of the terminal's own.
    Layout_.OriginCol = Size.ws_col > COLS ? (Size.ws_col - COLS) / 2 : 0;
    Layout_.OriginRow = Size.ws_row > LINES ? (Size.ws_row - LINES) / 2 : 0;
    ShownValid_ = false;
}

void Terminal::Draw(bool Everything, const terminal::Rect &Changed, const std::uint8_t *Pixels) {
    if (Graphics_.ShowsPixels()) {
        Graphics_.Present(Pixels, Width_, Height_, Palette_, Changed, Everything);
        return;
    }
    // Everything again, on a cleared screen, after a resize, a return from the background or
    // a new palette; else only the cells the change reaches are worked out again and compared.
    const bool All = Everything || !ShownValid_;
    terminal::CellRect Area;
    if (All) {
        Next_ = terminal::ToCells(Pixels, Width_, Height_, Layout_);
    } else {
        Area = terminal::CellsReached(Layout_, Width_, Height_, Changed.X, Changed.Y, Changed.Width,
                                      Changed.Height);
        terminal::ToCellsIn(Next_, Pixels, Width_, Height_, Area, CellsWork_);
    }
    const std::string &Bytes =
        terminal::UpdateBytes(UpdateRoom_, All ? nullptr : &Shown_, Next_, GlyphBytes_, Controls_,
                              Pens_, All ? nullptr : &Area, &Attributes_);
    terminal::WriteAll(OutFd, Bytes.data(), Bytes.size());
    if (All) {
        Shown_ = Next_;
    } else {
        terminal::CopyCells(Shown_, Next_, Area);
    }
    ShownValid_ = true;
}

bool Terminal::Present(const Cube3dFrame &Frame) {
    terminal::Rect Changed{Frame.changed_left, Frame.changed_top, Frame.changed_width,
                           Frame.changed_height};
    const std::size_t Count = static_cast<std::size_t>(Frame.width) * Frame.height;
    SetUpColours(Frame.palette);
    if (!LaidOut_) {
        Relayout();
    }
    if (Frame.width != Width_ || Pixels_.size() != Count) {
        // The first picture of a size is drawn from the frame itself and kept after, so that
        // copying it (into memory not touched yet) does not hold the picture up. A resize or a
        // return from the background meanwhile draws it again.
        Width_ = Frame.width;
        Height_ = Frame.height;
        Draw(false, {0, 0, Width_, Height_}, Frame.pixels);
        Pixels_.assign(Frame.pixels, Frame.pixels + Count);
        HandleWakeups();
        return true;
    }
    // Outside the rectangle the picture is the one kept already.
    for (int Y = Changed.Y; Y < Changed.Y + Changed.Height; ++Y) {
        const std::size_t At = static_cast<std::size_t>(Y) * Width_ + Changed.X;
        std::memcpy(Pixels_.data() + At, Frame.pixels + At,
                    static_cast<std::size_t>(Changed.Width));
    }
    if (!HandleWakeups()) {
        Draw(false, Changed, Pixels_.data());
    }
    return true;
}

bool Terminal::HandleWakeups() {
    // Most pictures come with no signal since the last: nothing to read.
    if (!Signals_->TakeWakeUp()) {
        return false;
    }
    char Events[64];
    bool Redraw = false;
    for (;;) {
        const ssize_t N = read(Wake_.Read, Events, sizeof Events);
        if (N <= 0) {
            break;
        }
        Redraw = true;
    }
    if (!Redraw) {
        return false;
    }
    // After a resize or a return from the background the whole screen is drawn again: the
    // terminal may have lost or moved what was on it.
    Relayout();
    if (!Pixels_.empty()) {
        Draw(true, {0, 0, Width_, Height_}, Pixels_.data());
    }
    return true;
}

bool Terminal::Drain(bool Ready) {
    std::uint8_t Buffer[4096];
    for (;; Ready = false) {
        pollfd In{InFd, POLLIN, 0};
        if (!Ready && poll(&In, 1, 0) <= 0) {
            return true;
        }
        const ssize_t N = read(InFd, Buffer, sizeof Buffer);
        if (N < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A terminal that went away without a hangup signal (it was not the controlling
        // terminal) reads as empty or fails (EIO); its settings can no longer be read either.
        // That is a lost device, not the end of input.
        if (N < 0) {
            ReadError_ = errno;
            return false;
        }
        if (N == 0) {
            termios Now{};
            if (tcgetattr(InFd, &Now) != 0) {
                ReadError_ = errno;
            }
            return false;
        }
        Input_->Feed(Buffer, static_cast<std::size_t>(N), terminal::SteadyNow());
        if (N < static_cast<ssize_t>(sizeof Buffer)) {
            return true;
        }
    }
}

bool Terminal::KeyPending() {
    if (Input_->HasKey()) {
        return true;
    }
    if (!InputEnded_ && !Drain()) {
        InputEnded_ = true;
    }
    return Input_->HasKey() || Input_->KeyMayFollow();
}

int Terminal::ReadKey() {
    for (;;) {
        if (Input_->HasKey()) {
            return Input_->PopKey();
        }
        if (InputEnded_) {
            if (Input_->Deadline()) {
                Input_->Finish();
                continue;
            }
            if (ReadError_ != 0) {
                std::fprintf(stderr, "cube3d: cannot read the terminal: %s\n",
                             std::strerror(ReadError_));
                return CUBE3D_KEY_FAILED;
            }
            return CUBE3D_KEY_END;
        }
        // What waits for more bytes waits until its deadline, and no longer.
        int Timeout = -1;
        if (const std::optional<terminal::Millis> Deadline = Input_->Deadline()) {
            Timeout = static_cast<int>(
                std::clamp<long long>((*Deadline - terminal::SteadyNow()).count(), 0, INT_MAX));
        }
        pollfd Fds[2] = {{InFd, POLLIN, 0}, {Wake_.Read, POLLIN, 0}};
        const int Ready = poll(Fds, 2, Timeout);
        if (Ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "terminal: waiting for a key failed: %s\n", std::strerror(errno));
            return CUBE3D_KEY_FAILED;
        }
        if (Ready == 0) {
            Input_->Tick(terminal::SteadyNow());
            continue;
        }
        if (Fds[1].revents != 0) {
            HandleWakeups();
        }
        if (Fds[0].revents != 0 && !Drain(true)) {
            InputEnded_ = true;
        }
    }
}

} // namespace

CUBE3D_EXPORT_DRIVER(Terminal, "terminal")

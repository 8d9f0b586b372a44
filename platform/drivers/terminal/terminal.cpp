// The terminal display driver: shows the framebuffer as coloured braille cells on the
// alternate screen of the terminal on standard input and output, and reads its keys raw.
//
// ncursesw sets the terminal up, reads its description and gives it back; the picture-to-cells
// conversion, the screen updates and the key decoding are our own (cells.h, screen_update.h,
// keymap.h), so that an update costs only what changed and the keys come out as the PC
// keyboard delivered them whatever the terminal sends.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include "cells.h"
#include "colours.h"
#include "graphics.h"
#include "input.h"
#include "output.h"
#include "screen_update.h"
#include "signals.h"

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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

using terminal::CellGrid;
using terminal::ColourDepth;
using terminal::Glyphs;
using terminal::Layout;

constexpr int InFd = STDIN_FILENO;
constexpr int OutFd = STDOUT_FILENO;

// The largest screen curses is given: what the picture needs at most, one cell for each
// cell's dots a pixel (320x120 braille cells). A larger terminal shows this much of it in its
// middle, the picture centred in that, so that a huge size costs nothing.
int MaxCols(Glyphs glyphs) {
    const int dots = glyphs == Glyphs::Braille ? 2 : 1;
    return (CUBE3D_SCREEN_WIDTH + dots - 1) / dots;
}

int MaxRows(Glyphs glyphs) {
    const int dots = glyphs == Glyphs::Braille ? 4 : 2;
    return (CUBE3D_SCREEN_HEIGHT + dots - 1) / dots;
}

bool LocaleShowsBraille() {
    if (MB_CUR_MAX <= 1) {
        return false;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(0x2800), &state) != static_cast<size_t>(-1);
}

std::string Capability(const char *name) {
    char *value = tigetstr(const_cast<char *>(name));
    if (value == nullptr || value == reinterpret_cast<char *>(-1)) {
        return {};
    }
    return value;
}

// Capabilities are sent as they are, without the delays some descriptions ask for: "$<5>".
std::string WithoutPadding(const char *bytes) {
    std::string out;
    for (const char *at = bytes; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char *end = std::strchr(at, '>');
            if (end != nullptr) {
                at = end;
                continue;
            }
        }
        out += *at;
    }
    return out;
}

std::string WithParameters(const std::string &capability, int first, int second = 0) {
    if (capability.empty()) {
        return {};
    }
    const char *bytes = tiparm(capability.c_str(), first, second);
    return bytes == nullptr ? std::string() : WithoutPadding(bytes);
}

// A capability with parameters, expanded by curses once for each set of values and kept: a
// picture's update asks for the same few moves over and over, and an expansion costs more than
// writing the cell.
class Expansions {
  public:
    explicit Expansions(std::string capability) : capability_(std::move(capability)) {}

    std::string operator()(int first, int second = 0) {
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first)) << 32) |
            static_cast<std::uint32_t>(second);
        auto found = kept_.find(key);
        if (found == kept_.end()) {
            found = kept_.emplace(key, WithParameters(capability_, first, second)).first;
        }
        return found->second;
    }

  private:
    std::string capability_;
    std::unordered_map<std::uint64_t, std::string> kept_;
};

std::function<std::string(int)> OneParameter(const char *name) {
    std::string capability = Capability(name);
    if (capability.empty()) {
        return {};
    }
    auto expansions = std::make_shared<Expansions>(std::move(capability));
    return [expansions](int value) { return (*expansions)(value); };
}

// A numeric capability; 0 when the description has none.
int Number(const char *name) {
    return std::max(0, tigetnum(const_cast<char *>(name)));
}

bool Flag(const char *name) {
    return tigetflag(const_cast<char *>(name)) > 0;
}

// Curses starts at the size it is given (OpenDevice), at most what the picture needs, and sets
// the terminal's scrolling region to that many lines; the sizes it is told later leave the
// region alone. The whole screen scrolls again, as the user had it: a picture taller than the
// region would scroll it, and so would the shell after the program ends.
void WholeScreenScrolls() {
    winsize size{};
    const std::string region = Capability("csr");
    if (region.empty() || ioctl(OutFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
        return;
    }
    const char *bytes = tiparm(region.c_str(), 0, size.ws_row - 1);
    if (bytes == nullptr) {
        return;
    }
    std::fflush(stdout);
    terminal::WriteAll(OutFd, bytes, std::strlen(bytes));
}

bool HasRgbCapability() {
    char name[] = "RGB";
    if (tigetflag(name) > 0 || tigetnum(name) > 0) {
        return true;
    }
    char *value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char *>(-1);
}

// An environment variable set to a value, or unset where it is empty, until this ends; then
// as it was.
class ScopedVariable {
  public:
    ScopedVariable(const char *name, const std::string &value) : name_(name) {
        if (const char *old = std::getenv(name)) {
            old_ = old;
        }
        Set(value.empty() ? nullptr : value.c_str());
    }
    ~ScopedVariable() {
        Set(old_ ? old_->c_str() : nullptr);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    void Set(const char *value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }

    const char *name_;
    std::optional<std::string> old_;
};

// curses keeps what it read of a type it then rejected (a hard-copy one) as its current
// terminal; this gives that back and puts back the one there was before.
void DropRejected(TERMINAL *before) {
    if (cur_term != nullptr && cur_term != before) {
        del_curterm(cur_term);
    }
    set_curterm(before);
}

// Why newterm gave no screen. error is errno after newterm, which the searches of the terminfo
// directories leave set to whatever their last miss was; only an allocation that failed is a
// reason.
std::string WhyNoScreen(const char *term, int error) {
    TERMINAL *const before = cur_term;
    int found = 0;
    const bool usable = setupterm(term, OutFd, &found) == OK;
    DropRejected(before);
    if (usable) {
        // terminfo has the type and curses was given a size: what failed is making its screen.
        return std::string("curses cannot make its screen for the terminal \"") + term + "\"" +
               (error == ENOMEM ? std::string(": ") + std::strerror(error) : std::string());
    }
    if (found < 0) {
        return "the terminfo database cannot be found";
    }
    if (found > 0) {
        return std::string("terminfo describes the terminal type \"") + term +
               "\" as a hard-copy or generic terminal, which curses cannot drive";
    }
    return std::string("the terminal type \"") + term + "\" is not known to terminfo";
}

struct PipeEnds {
    int read = -1;
    int write = -1;
};

class Terminal {
  public:
    ~Terminal();

    bool Open(std::string &why);
    // Always true: a terminal that goes away is found by the key reads.
    bool Present(const Cube3dFrame &frame);
    bool KeyPending();
    int ReadKey();

  private:
    // Empty when open, else why not.
    std::string OpenDevice();
    void Cleanup();
    void SetUpControls();
    void SetUpColours(const std::uint8_t (*palette)[3]);
    // Waits for the answers to the questions asked at open, once.
    void Answered();
    // Lays the picture out for the terminal's present size; the first time, once the answers
    // arrived, since the mode decides what fits.
    void Relayout();
    // Shows the picture, the one kept or one of the same size; changed is the part that differs
    // from the last picture shown.
    void Draw(bool everything, const terminal::Rect &changed, const std::uint8_t *pixels);
    // Redraws everything after a resize or a return from the background; true when it did.
    bool HandleWakeups();
    // Reads what the terminal has sent without waiting, from a first read at once when poll has
    // just said there is something; false at the end of input.
    bool Drain(bool ready = false);

    SCREEN *screen_ = nullptr;
    std::string saved_locale_;
    bool locale_changed_ = false;
    termios user_{}; // the terminal's settings before open
    PipeEnds wake_;
    std::unique_ptr<terminal::Signals> signals_;
    // What gives the terminal back, and what takes it again after fg.
    std::string leave_;
    std::string enter_;

    Glyphs glyphs_ = Glyphs::Braille;
    ColourDepth depth_ = ColourDepth::None;
    terminal::Graphics graphics_;
    std::unique_ptr<terminal::TerminalInput> input_;
    bool input_ended_ = false;
    int read_error_ = 0; // errno of a read of the terminal that failed

    // The picture last presented, kept for what is drawn again later (a resize, a return from
    // the background).
    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::array<std::array<std::uint8_t, 3>, CUBE3D_PALETTE_SIZE> palette_{};
    bool have_palette_ = false;
    terminal::Controls controls_;
    terminal::Pens pens_;
    terminal::GlyphBytes glyph_bytes_;
    Layout layout_;
    bool laid_out_ = false;
    CellGrid shown_;
    bool shown_valid_ = false;
};

Terminal::~Terminal() {
    Cleanup();
}

bool Terminal::Open(std::string &why) {
    why = OpenDevice();
    return why.empty();
}

std::string Terminal::OpenDevice() {
    if (const char *not_there = devices::NotAdvertised(devices::Device::Terminal)) {
        return not_there;
    }
    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so the terminal's type is unknown";
    }
    if (tcgetattr(InFd, &user_) != 0) {
        return std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    }

    // Wide characters need the user's character set, which a program that never set its locale
    // does not have yet.
    saved_locale_ = std::setlocale(LC_CTYPE, nullptr);
    if (saved_locale_ == "C" || saved_locale_ == "POSIX") {
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            locale_changed_ = true;
        }
    }
    glyphs_ = LocaleShowsBraille() ? Glyphs::Braille : Glyphs::Ascii;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::string why = std::string("cannot make a pipe: ") + std::strerror(errno);
        Cleanup();
        return why;
    }
    wake_ = {fds[0], fds[1]};
    // Our handlers go in before curses starts, so that it leaves these signals to us.
    signals_ = std::make_unique<terminal::Signals>(wake_.write);

    // Curses takes its first size from LINES and COLUMNS, which may say anything (a huge size
    // would have it allocate a screen that large), else from terminfo, which gives none for
    // some types (the Linux console's). It is told the terminal's own size, capped as Relayout
    // caps it; where the terminal tells none, it takes terminfo's, else 80x24.
    winsize size{};
    const bool sized = ioctl(OutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    std::fflush(stdout);
    TERMINAL *const before = cur_term;
    int error = 0;
    {
        const ScopedVariable start_lines(
            "LINES", sized ? std::to_string(std::min<int>(size.ws_row, MaxRows(glyphs_))) : "");
        const ScopedVariable start_columns(
            "COLUMNS", sized ? std::to_string(std::min<int>(size.ws_col, MaxCols(glyphs_))) : "");
        errno = 0;
        screen_ = newterm(nullptr, stdout, stdin);
        error = errno;
    }
    if (screen_ == nullptr) {
        DropRejected(before);
        std::string why = WhyNoScreen(term, error);
        Cleanup();
        return why;
    }
    set_term(screen_);
    if (Capability("cup").empty()) {
        Cleanup();
        return std::string("the terminal type \"") + term + "\" cannot place the cursor";
    }
    // From here on a signal that ends or stops the program gives the terminal back first.
    leave_ = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
    enter_ = Capability("smcup") + Capability("civis");
    signals_->Arm(user_, leave_, enter_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    // A picture cut short by pending input would stay cut short if those keys change nothing.
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);
    WholeScreenScrolls();
    // One reader of the terminal's input from here on: the answers to the questions asked now
    // and the keys typed meanwhile and after.
    input_ =
        std::make_unique<terminal::TerminalInput>(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    // Asked with the terminal raw, before the first clear wipes anything an answer left. The
    // answers are waited for only where the mode is first needed (Answered): the terminal
    // answers while the rest is set up and the first picture is made.
    if (std::string why =
            graphics_.Ask(OutFd, std::getenv("CUBE3D_TERMINAL_GRAPHICS"),
                          terminal::KittyQueryIsSafe(std::getenv("TERM"), std::getenv("TMUX")));
        !why.empty()) {
        Cleanup();
        return why;
    }
    // The cells set their colours themselves (SetUpColours) and curses draws nothing, so its
    // colour pairs are not set up: the terminal's description says how many colours it has.
    if (has_colors()) {
        depth_ = terminal::ChooseDepth(Number("colors"), HasRgbCapability());
    }

    // Curses is never asked to draw: the first picture clears the screen curses has opened, and
    // the cells are written by us (Draw).
    SetUpControls();
    return {};
}

void Terminal::Answered() {
    if (!graphics_.Asking()) {
        return;
    }
    graphics_.Answer(InFd, *input_);
    // A signal now also takes the pictures off the screen. What the user is told of the mode
    // is told as the terminal is given back, where it stays in sight.
    signals_->Arm(user_, graphics_.LeaveBytes() + leave_, enter_);
    signals_->SayAtEnd(graphics_.Unconfirmed());
}

void Terminal::Cleanup() {
    if (screen_ != nullptr) {
        // Answers still on their way would reach whoever reads the terminal next.
        if (graphics_.Asking()) {
            graphics_.Answer(InFd, *input_);
        }
        signals_->Disarm();
        graphics_.Leave();
        curs_set(1);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        // endwin gives back the modes it saw at start; this makes sure every setting is as the
        // user had it, whatever curses keeps.
        tcsetattr(InFd, TCSADRAIN, &user_);
        if (!graphics_.Unconfirmed().empty()) {
            std::fprintf(stderr, "%s\n", graphics_.Unconfirmed().c_str());
        }
    }
    signals_.reset();
    if (wake_.read >= 0) {
        ::close(wake_.read);
        ::close(wake_.write);
        wake_ = {};
    }
    if (locale_changed_) {
        std::setlocale(LC_CTYPE, saved_locale_.c_str());
        locale_changed_ = false;
    }
}

void Terminal::SetUpColours(const std::uint8_t (*palette)[3]) {
    bool same = have_palette_;
    for (int i = 0; i < CUBE3D_PALETTE_SIZE && same; ++i) {
        for (int c = 0; c < 3; ++c) {
            same = same && palette_[i][c] == palette[i][c];
        }
    }
    if (same) {
        return;
    }
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        for (int c = 0; c < 3; ++c) {
            palette_[i][c] = palette[i][c];
        }
    }
    have_palette_ = true;
    // The terminal's colour numbers go to setaf and setab, or to the older setf and setb,
    // which number red and blue the other way round.
    const std::string setaf = Capability("setaf");
    const std::string setab = Capability("setab");
    const bool ansi = !setaf.empty() && !setab.empty();
    auto colour = [&](const std::string &ansi_form, const char *old_name, int number) {
        if (ansi) {
            return WithParameters(ansi_form, number);
        }
        const int swapped =
            number < 16 ? (number & ~5) | ((number & 1) << 2) | ((number & 4) >> 2) : number;
        return WithParameters(Capability(old_name), swapped);
    };
    pens_ = {};
    const terminal::TermColour background =
        terminal::ToTerminal(palette[0][0], palette[0][1], palette[0][2], depth_);
    if (depth_ != ColourDepth::None) {
        pens_.background = colour(setab, "setb", background.number);
    }
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        const terminal::TermColour fg =
            terminal::ToTerminal(palette[i][0], palette[i][1], palette[i][2], depth_);
        if (depth_ != ColourDepth::None) {
            pens_.foreground[static_cast<std::size_t>(i)] = colour(setaf, "setf", fg.number);
        }
        pens_.bold[static_cast<std::size_t>(i)] = fg.bold;
    }
    shown_valid_ = false;
}

void Terminal::SetUpControls() {
    auto cup = std::make_shared<Expansions>(Capability("cup"));
    controls_.cursor_to = [cup](int row, int col) { return (*cup)(row, col); };
    controls_.row_to = OneParameter("vpa");
    controls_.column_to = OneParameter("hpa");
    controls_.down = OneParameter("cud");
    controls_.up = OneParameter("cuu");
    controls_.right = OneParameter("cuf");
    controls_.left = OneParameter("cub");
    controls_.erase = OneParameter("ech");
    controls_.back = WithoutPadding(Capability("cub1").c_str());
    controls_.line_start = WithoutPadding(Capability("cr").c_str());
    controls_.clear = WithoutPadding(Capability("clear").c_str());
    const std::string original_colours = depth_ != ColourDepth::None ? Capability("op") : "";
    controls_.reset = WithoutPadding((original_colours + Capability("sgr0")).c_str());
    controls_.bold = WithoutPadding(Capability("bold").c_str());
    controls_.clear_paints_background = Flag("bce");
    controls_.last_cell_scrolls = Flag("am") && !Flag("xenl");
    controls_.margins_off = WithoutPadding(Capability("rmam").c_str());
    controls_.margins_on = WithoutPadding(Capability("smam").c_str());
    if (controls_.margins_on.empty()) {
        controls_.margins_off.clear();
    }
    // Each glyph in the character set of the locale curses was started in.
    for (std::size_t dots = 0; dots < glyph_bytes_.size(); ++dots) {
        terminal::Cell cell;
        cell.dots = static_cast<std::uint8_t>(dots);
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n =
            std::wcrtomb(bytes, static_cast<wchar_t>(terminal::Glyph(cell, glyphs_)), &state);
        glyph_bytes_[dots] =
            n == static_cast<std::size_t>(-1) ? std::string("?") : std::string(bytes, n);
    }
}

void Terminal::Relayout() {
    Answered();
    laid_out_ = true;
    winsize size{};
    if (ioctl(OutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        const int cols = std::min<int>(size.ws_col, MaxCols(glyphs_));
        const int rows = std::min<int>(size.ws_row, MaxRows(glyphs_));
        if (cols != COLS || rows != LINES) {
            resizeterm(rows, cols);
        }
    }
    // Pictures are placed in the terminal's own cells, however many there are; curses keeps
    // to those the cells need.
    graphics_.Resize(size.ws_col > 0 ? size.ws_col : COLS, size.ws_row > 0 ? size.ws_row : LINES,
                     size.ws_xpixel, size.ws_ypixel);
    layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, COLS, LINES, glyphs_);
    // The cells curses keeps to go in the middle of the terminal's own.
    layout_.origin_col = size.ws_col > COLS ? (size.ws_col - COLS) / 2 : 0;
    layout_.origin_row = size.ws_row > LINES ? (size.ws_row - LINES) / 2 : 0;
    shown_valid_ = false;
}

void Terminal::Draw(bool everything, const terminal::Rect &changed, const std::uint8_t *pixels) {
    if (graphics_.ShowsPixels()) {
        graphics_.Present(pixels, width_, height_, palette_, changed, everything);
        return;
    }
    CellGrid grid = terminal::ToCells(pixels, width_, height_, layout_);
    // Everything again, on a cleared screen, after a resize, a return from the background or
    // a new palette.
    const bool all = everything || !shown_valid_;
    const std::string bytes =
        terminal::UpdateBytes(all ? nullptr : &shown_, grid, glyph_bytes_, controls_, pens_);
    terminal::WriteAll(OutFd, bytes.data(), bytes.size());
    shown_ = std::move(grid);
    shown_valid_ = true;
}

bool Terminal::Present(const Cube3dFrame &frame) {
    terminal::Rect changed{frame.changed_left, frame.changed_top, frame.changed_width,
                           frame.changed_height};
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    SetUpColours(frame.palette);
    if (!laid_out_) {
        Relayout();
    }
    if (frame.width != width_ || pixels_.size() != count) {
        // The first picture of a size is drawn from the frame itself and kept after, so that
        // copying it (into memory not touched yet) does not hold the picture up. A resize or a
        // return from the background meanwhile draws it again.
        width_ = frame.width;
        height_ = frame.height;
        Draw(false, {0, 0, width_, height_}, frame.pixels);
        pixels_.assign(frame.pixels, frame.pixels + count);
        HandleWakeups();
        return true;
    }
    // Outside the rectangle the picture is the one kept already.
    for (int y = changed.y; y < changed.y + changed.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * width_ + changed.x;
        std::memcpy(pixels_.data() + at, frame.pixels + at,
                    static_cast<std::size_t>(changed.width));
    }
    if (!HandleWakeups()) {
        Draw(false, changed, pixels_.data());
    }
    return true;
}

bool Terminal::HandleWakeups() {
    // Most pictures come with no signal since the last: nothing to read.
    if (!signals_->TakeWakeUp()) {
        return false;
    }
    char events[64];
    bool redraw = false;
    for (;;) {
        const ssize_t n = read(wake_.read, events, sizeof events);
        if (n <= 0) {
            break;
        }
        redraw = true;
    }
    if (!redraw) {
        return false;
    }
    // After a resize or a return from the background the whole screen is drawn again: the
    // terminal may have lost or moved what was on it.
    Relayout();
    if (!pixels_.empty()) {
        Draw(true, {0, 0, width_, height_}, pixels_.data());
    }
    return true;
}

bool Terminal::Drain(bool ready) {
    std::uint8_t buffer[4096];
    for (;; ready = false) {
        pollfd in{InFd, POLLIN, 0};
        if (!ready && poll(&in, 1, 0) <= 0) {
            return true;
        }
        const ssize_t n = read(InFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A terminal that went away without a hangup signal (it was not the controlling
        // terminal) reads as empty or fails (EIO); its settings can no longer be read either.
        // That is a lost device, not the end of input.
        if (n < 0) {
            read_error_ = errno;
            return false;
        }
        if (n == 0) {
            termios now{};
            if (tcgetattr(InFd, &now) != 0) {
                read_error_ = errno;
            }
            return false;
        }
        input_->Feed(buffer, static_cast<std::size_t>(n), terminal::SteadyNow());
        if (n < static_cast<ssize_t>(sizeof buffer)) {
            return true;
        }
    }
}

bool Terminal::KeyPending() {
    if (input_->HasKey()) {
        return true;
    }
    if (!input_ended_ && !Drain()) {
        input_ended_ = true;
    }
    return input_->HasKey() || input_->KeyMayFollow();
}

int Terminal::ReadKey() {
    for (;;) {
        if (input_->HasKey()) {
            return input_->PopKey();
        }
        if (input_ended_) {
            if (input_->Deadline()) {
                input_->Finish();
                continue;
            }
            if (read_error_ != 0) {
                std::fprintf(stderr, "cube3d: cannot read the terminal: %s\n",
                             std::strerror(read_error_));
                return CUBE3D_KEY_FAILED;
            }
            return CUBE3D_KEY_END;
        }
        // What waits for more bytes waits until its deadline, and no longer.
        int timeout = -1;
        if (const std::optional<terminal::Millis> deadline = input_->Deadline()) {
            timeout = static_cast<int>(
                std::clamp<long long>((*deadline - terminal::SteadyNow()).count(), 0, INT_MAX));
        }
        pollfd fds[2] = {{InFd, POLLIN, 0}, {wake_.read, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "terminal: waiting for a key failed: %s\n", std::strerror(errno));
            return CUBE3D_KEY_FAILED;
        }
        if (ready == 0) {
            input_->Tick(terminal::SteadyNow());
            continue;
        }
        if (fds[1].revents != 0) {
            HandleWakeups();
        }
        if (fds[0].revents != 0 && !Drain(true)) {
            input_ended_ = true;
        }
    }
}

} // namespace

CUBE3D_EXPORT_DRIVER(Terminal, "terminal")

// The terminal display driver: shows the framebuffer as coloured braille cells on the
// alternate screen of the terminal on standard input and output, and reads its keys raw.
//
// ncursesw sets the terminal up and sends the screen updates (only the cells that changed);
// the picture-to-cells conversion and the key decoding are our own (cells.h, keymap.h), so the
// keys come out as the PC keyboard delivered them whatever the terminal sends.
#include "platform/driver.h"
#include "platform/drivers/terminal/cells.h"
#include "platform/drivers/terminal/colours.h"
#include "platform/drivers/terminal/graphics.h"
#include "platform/drivers/terminal/keymap.h"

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

using terminal::CellGrid;
using terminal::ColourDepth;
using terminal::Glyphs;
using terminal::Layout;

constexpr int InFd = STDIN_FILENO;
constexpr int OutFd = STDOUT_FILENO;

// What the signal handlers need, kept where a handler can reach it without locks or
// allocation. The handlers only write fixed bytes, set terminal modes and raise.
struct SignalState {
    volatile sig_atomic_t active = 0;
    termios user{};    // the terminal's settings before open
    termios program{}; // the settings while the picture was shown, kept while stopped
    char leave[256] = {};
    std::size_t leave_size = 0;
    char enter[256] = {};
    std::size_t enter_size = 0;
    int wake_fd = -1; // write end of the pipe that wakes read_key
};
SignalState g_signal;

constexpr int AllSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

void WriteAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Wake(char what) {
    if (g_signal.wake_fd >= 0) {
        const int saved = errno;
        (void)!write(g_signal.wake_fd, &what, 1);
        errno = saved;
    }
}

void GiveTerminalBack() {
    WriteAll(OutFd, g_signal.leave, g_signal.leave_size);
    tcsetattr(InFd, TCSADRAIN, &g_signal.user);
}

void OnFatal(int sig) {
    if (g_signal.active) {
        GiveTerminalBack();
    }
    // The default action then ends the process, so its status tells which signal it was.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void OnStop(int) {
    const int saved = errno;
    if (g_signal.active) {
        tcgetattr(InFd, &g_signal.program);
        GiveTerminalBack();
    }
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Here again after fg.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction again {};
    again.sa_handler = OnStop;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    if (g_signal.active) {
        tcsetattr(InFd, TCSADRAIN, &g_signal.program);
        WriteAll(OutFd, g_signal.enter, g_signal.enter_size);
        Wake('c');
    }
    errno = saved;
}

void OnContinue(int) {
    Wake('c');
}

void OnResize(int) {
    Wake('w');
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

bool HasRgbCapability() {
    char name[] = "RGB";
    if (tigetflag(name) > 0 || tigetnum(name) > 0) {
        return true;
    }
    char *value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char *>(-1);
}

struct PipeEnds {
    int read = -1;
    int write = -1;
};

class Terminal {
  public:
    ~Terminal();

    // Empty when open, else why not.
    std::string Open();
    void Present(const Cube3dFrame &frame);
    bool KeyPending();
    int ReadKey();

  private:
    void Cleanup();
    void SetUpColours(const std::uint8_t (*palette)[3]);
    void Relayout();
    void Draw(bool everything);
    void HandleWakeups();
    // Reads what the terminal has sent without waiting; false at the end of input.
    bool Drain();

    SCREEN *screen_ = nullptr;
    std::string saved_locale_;
    bool locale_changed_ = false;
    PipeEnds wake_;
    std::array<struct sigaction, std::size(AllSignals)> old_actions_{};
    bool handlers_installed_ = false;

    Glyphs glyphs_ = Glyphs::Braille;
    ColourDepth depth_ = ColourDepth::None;
    terminal::Graphics graphics_;
    std::unique_ptr<terminal::KeyDecoder> decoder_;
    bool input_ended_ = false;

    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    std::array<std::array<std::uint8_t, 3>, CUBE3D_PALETTE_SIZE> palette_{};
    bool have_palette_ = false;
    std::array<attr_t, CUBE3D_PALETTE_SIZE> bold_{};
    Layout layout_;
    CellGrid shown_;
    bool shown_valid_ = false;
};

Terminal::~Terminal() {
    Cleanup();
}

std::string Terminal::Open() {
    if (!isatty(InFd)) {
        return "standard input is not a terminal";
    }
    if (!isatty(OutFd)) {
        return "standard output is not a terminal";
    }
    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so the terminal's type is unknown";
    }
    if (tcgetattr(InFd, &g_signal.user) != 0) {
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
        const std::string why = std::string("cannot make a pipe: ") + std::strerror(errno);
        Cleanup();
        return why;
    }
    wake_ = {fds[0], fds[1]};
    g_signal.wake_fd = wake_.write;

    // Our handlers go in before curses starts, so that it leaves these signals to us.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(AllSignals); ++i) {
        const int sig = AllSignals[i];
        action.sa_handler = sig == SIGTSTP    ? OnStop
                            : sig == SIGCONT  ? OnContinue
                            : sig == SIGWINCH ? OnResize
                                              : OnFatal;
        action.sa_flags = (sig == SIGCONT || sig == SIGWINCH) ? SA_RESTART : 0;
        sigaction(sig, &action, &old_actions_[i]);
    }
    handlers_installed_ = true;

    std::fflush(stdout);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        Cleanup();
        return std::string("the terminal type \"") + term + "\" is not known to terminfo";
    }
    set_term(screen_);
    if (Capability("cup").empty()) {
        Cleanup();
        return std::string("the terminal type \"") + term + "\" cannot place the cursor";
    }
    // From here on a signal that ends or stops the program gives the terminal back first.
    const std::string leave = Capability("sgr0") + Capability("cnorm") + Capability("rmcup");
    const std::string enter = Capability("smcup") + Capability("civis");
    g_signal.leave_size = std::min(leave.size(), sizeof g_signal.leave);
    std::memcpy(g_signal.leave, leave.data(), g_signal.leave_size);
    g_signal.enter_size = std::min(enter.size(), sizeof g_signal.enter);
    std::memcpy(g_signal.enter, enter.data(), g_signal.enter_size);
    g_signal.active = 1;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    // A picture cut short by pending input would stay cut short if those keys change nothing.
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);
    // Asked with the terminal raw, before the first clear wipes anything an answer left.
    if (const std::string why =
            graphics_.Open(InFd, OutFd, std::getenv("CUBE3D_TERMINAL_GRAPHICS"));
        !why.empty()) {
        Cleanup();
        return why;
    }
    const std::string leave_pictures = graphics_.LeaveBytes() + leave;
    g_signal.leave_size = std::min(leave_pictures.size(), sizeof g_signal.leave);
    std::memcpy(g_signal.leave, leave_pictures.data(), g_signal.leave_size);
    if (has_colors()) {
        start_color();
        // Our pairs set both colours; curses then resets to the terminal's own colours
        // rather than to white on black after each update.
        use_default_colors();
        // One colour pair for each palette colour, or none at all.
        if (COLOR_PAIRS > CUBE3D_PALETTE_SIZE) {
            depth_ = terminal::ChooseDepth(COLORS, HasRgbCapability());
        }
    }

    // The alternate screen, cleared, before the first picture.
    erase();
    refresh();

    decoder_ =
        std::make_unique<terminal::KeyDecoder>(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
    for (const char byte : graphics_.TakeTyped()) {
        decoder_->Feed(static_cast<std::uint8_t>(byte));
    }
    Relayout();
    return {};
}

void Terminal::Cleanup() {
    if (screen_ != nullptr) {
        g_signal.active = 0;
        const std::string pictures = graphics_.LeaveBytes();
        WriteAll(OutFd, pictures.data(), pictures.size());
        curs_set(1);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        // endwin gives back the modes it saw at start; this makes sure every setting is as the
        // user had it, whatever curses keeps.
        tcsetattr(InFd, TCSADRAIN, &g_signal.user);
    }
    if (handlers_installed_) {
        for (std::size_t i = 0; i < std::size(AllSignals); ++i) {
            sigaction(AllSignals[i], &old_actions_[i], nullptr);
        }
        handlers_installed_ = false;
    }
    g_signal.wake_fd = -1;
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
    if (depth_ == ColourDepth::None) {
        for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
            bold_[i] =
                terminal::ToTerminal(palette[i][0], palette[i][1], palette[i][2], depth_).bold
                    ? A_BOLD
                    : A_NORMAL;
        }
        shown_valid_ = false;
        return;
    }
    // Pair i + 1 draws palette colour i on the screen's background colour, palette colour 0.
    const terminal::TermColour background =
        terminal::ToTerminal(palette[0][0], palette[0][1], palette[0][2], depth_);
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        const terminal::TermColour fg =
            terminal::ToTerminal(palette[i][0], palette[i][1], palette[i][2], depth_);
        init_extended_pair(i + 1, fg.number, background.number);
        bold_[i] = fg.bold ? A_BOLD : A_NORMAL;
    }
    shown_valid_ = false;
}

void Terminal::Relayout() {
    winsize size{};
    if (ioctl(OutFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        if (size.ws_col != COLS || size.ws_row != LINES) {
            resizeterm(size.ws_row, size.ws_col);
        }
    }
    graphics_.Resize(COLS, LINES, size.ws_xpixel, size.ws_ypixel);
    layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, COLS, LINES, glyphs_);
    shown_valid_ = false;
}

void Terminal::Draw(bool everything) {
    if (pixels_.empty()) {
        return;
    }
    if (graphics_.ShowsPixels()) {
        graphics_.Present(pixels_.data(), width_, height_, palette_, everything);
        return;
    }
    CellGrid grid = terminal::ToCells(pixels_.data(), width_, height_, layout_);
    const bool all = everything || !shown_valid_ || !(shown_.layout == grid.layout);
    if (everything) {
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < layout_.rows; ++row) {
        for (int col = 0; col < layout_.cols; ++col) {
            const terminal::Cell &cell = grid.At(col, row);
            if (!all && cell == shown_.At(col, row)) {
                continue;
            }
            const wchar_t text[2] = {static_cast<wchar_t>(terminal::Glyph(cell, glyphs_)), 0};
            const int pair = depth_ == ColourDepth::None ? 0 : cell.colour + 1;
            const attr_t attr = cell.dots != 0 ? bold_[cell.colour] : A_NORMAL;
            cchar_t cc;
            setcchar(&cc, text, attr, static_cast<short>(pair), nullptr);
            mvadd_wch(row, col, &cc);
        }
    }
    refresh();
    shown_ = std::move(grid);
    shown_valid_ = true;
}

void Terminal::Present(const Cube3dFrame &frame) {
    width_ = frame.width;
    height_ = frame.height;
    pixels_.assign(frame.pixels,
                   frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    SetUpColours(frame.palette);
    HandleWakeups();
    Draw(false);
}

void Terminal::HandleWakeups() {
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
        return;
    }
    // After a resize or a return from the background the whole screen is drawn again: the
    // terminal may have lost or moved what was on it.
    Relayout();
    Draw(true);
}

bool Terminal::Drain() {
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd in{InFd, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) {
            return true;
        }
        const ssize_t n = read(InFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) {
            decoder_->Feed(buffer[i]);
        }
        if (n < static_cast<ssize_t>(sizeof buffer)) {
            return true;
        }
    }
}

bool Terminal::KeyPending() {
    if (decoder_->HasKey()) {
        return true;
    }
    if (!input_ended_ && !Drain()) {
        input_ended_ = true;
    }
    return decoder_->HasKey() || decoder_->Waiting();
}

int Terminal::ReadKey() {
    for (;;) {
        if (decoder_->HasKey()) {
            return decoder_->PopKey();
        }
        if (input_ended_) {
            if (decoder_->Waiting()) {
                decoder_->Expire();
                continue;
            }
            return CUBE3D_KEY_END;
        }
        pollfd fds[2] = {{InFd, POLLIN, 0}, {wake_.read, POLLIN, 0}};
        const int ready = poll(fds, 2, decoder_->Waiting() ? terminal::EscDelayMs : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "terminal: waiting for a key failed: %s\n", std::strerror(errno));
            return CUBE3D_KEY_FAILED;
        }
        if (ready == 0) {
            decoder_->Expire();
            continue;
        }
        if (fds[1].revents != 0) {
            HandleWakeups();
        }
        if (fds[0].revents != 0 && !Drain()) {
            input_ended_ = true;
        }
    }
}

std::unique_ptr<Terminal> g_terminal;

int DriverOpen(char *why, size_t why_size) {
    auto device = std::make_unique<Terminal>();
    const std::string reason = device->Open();
    if (!reason.empty()) {
        if (why != nullptr && why_size > 0) {
            std::snprintf(why, why_size, "%s", reason.c_str());
        }
        return 1;
    }
    g_terminal = std::move(device);
    return 0;
}

void DriverPresent(const Cube3dFrame *frame) {
    if (g_terminal && frame != nullptr) {
        g_terminal->Present(*frame);
    }
}

int DriverKeyPending(void) {
    return g_terminal && g_terminal->KeyPending() ? 1 : 0;
}

int DriverReadKey(void) {
    return g_terminal ? g_terminal->ReadKey() : CUBE3D_KEY_FAILED;
}

void DriverClose(void) {
    g_terminal.reset();
}

constexpr Cube3dDriver Table = {CUBE3D_DRIVER_ABI, "terminal",    DriverOpen, DriverPresent,
                                DriverKeyPending,  DriverReadKey, DriverClose};

} // namespace

extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(void) {
    return &Table;
}

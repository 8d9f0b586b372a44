// The terminal display driver on Windows: the framebuffer as coloured braille cells in the
// console the program runs in, keys from its input.
//
// The cells are the terminal driver's own (cells.h: the layout, the dots, each cell's colour);
// what differs is the device. The console is written cell by cell with its own API
// (WriteConsoleOutputW, console_screen.h), only the cells that changed; keys come from
// ReadConsoleInputW (console_keys.h), a resize from its WINDOW_BUFFER_SIZE_EVENT. The picture
// is drawn over the console's window, whose cells are kept and put back, with the cursor, the
// colours and the console's modes, when the driver closes, and on Ctrl+C, Ctrl+Break or the
// console closing, from the handler Windows runs for them before the process ends.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/files.h"

#include "cells.h"
#include "console_keys.h"
#include "console_screen.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

using terminal::CellGrid;
using terminal::Glyphs;
using terminal::Layout;

// The most cells the picture needs: a larger console shows it in its middle, in this many.
constexpr int MaxCols = CUBE3D_SCREEN_WIDTH / 2;
constexpr int MaxRows = CUBE3D_SCREEN_HEIGHT / 4;

class Console {
  public:
    Console() = default;
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    bool Open(std::string &Why);
    bool Present(const Cube3dFrame &Frame);
    bool KeyPending();
    int ReadKey();

  private:
    static BOOL WINAPI OnEnding(DWORD Event);

    // Puts the console back as it was; once only, from the driver or from the handler.
    void GiveBack();
    // Reads the events waiting, with wait at least one; false when the console cannot be read.
    bool Read(bool Wait);
    // Whether the console's window is no longer the size laid out for.
    bool SizeChanged() const;
    void Relayout();
    // Draws the picture, everything or what changed; false, said, when the console cannot be
    // written.
    bool Draw(bool Everything);
    bool Redrawn();

    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    DWORD in_mode_ = 0;
    DWORD out_mode_ = 0;
    CONSOLE_CURSOR_INFO cursor_{};
    CONSOLE_SCREEN_BUFFER_INFO before_{};
    // The cells of the console's window as they were, put back at the end.
    std::vector<CHAR_INFO> saved_;
    bool handler_set_ = false;

    // Held while the console is written or given back, so that the handler, which runs in a
    // thread of its own, never puts the console back in the middle of a write, nor is written
    // over after.
    std::mutex console_lock_;
    bool given_back_ = true;

    Layout layout_;
    CellGrid shown_;
    bool shown_valid_ = false;
    // The console's window: where its top-left cell is in the console's buffer, and its size.
    SMALL_RECT window_{};
    int cols_ = 0;
    int rows_ = 0;

    std::vector<std::uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;

    std::deque<std::uint8_t> keys_;
    bool resized_ = false;
};

// The console open, for the handler of a run ended from outside.
std::atomic<Console *> GOpen{nullptr};

std::string LastErrorText() {
    return files::ErrorText(files::LastError());
}

bool Console::Open(std::string &Why) {
    if (const char *NotThere = devices::NotAdvertised(devices::Device::Terminal)) {
        Why = NotThere;
        return false;
    }
    const char *Graphics = std::getenv("CUBE3D_TERMINAL_GRAPHICS");
    if (Graphics != nullptr && *Graphics != '\0' && std::strcmp(Graphics, "auto") != 0 &&
        std::strcmp(Graphics, "cells") != 0) {
        Why = std::string("CUBE3D_TERMINAL_GRAPHICS is \"") + Graphics +
              "\"; the Windows console shows cells only (auto or cells)";
        return false;
    }
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(in_, &in_mode_) == 0 || GetConsoleMode(out_, &out_mode_) == 0 ||
        GetConsoleCursorInfo(out_, &cursor_) == 0 ||
        GetConsoleScreenBufferInfo(out_, &before_) == 0) {
        Why = "cannot read the console's settings: " + LastErrorText();
        return false;
    }
    window_ = before_.srWindow;
    const COORD Size{static_cast<SHORT>(window_.Right - window_.Left + 1),
                     static_cast<SHORT>(window_.Bottom - window_.Top + 1)};
    saved_.resize(static_cast<std::size_t>(Size.X) * static_cast<std::size_t>(Size.Y));
    SMALL_RECT Read = window_;
    if (ReadConsoleOutputW(out_, saved_.data(), Size, {0, 0}, &Read) == 0) {
        Why = "cannot read the console's screen: " + LastErrorText();
        return false;
    }
    // Keys one event a key, as they are pressed; Ctrl+C stays the console's signal.
    const DWORD Keep =
        in_mode_ & (ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    if (SetConsoleMode(in_, Keep | ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT) == 0) {
        Why = "cannot set the console's input up: " + LastErrorText();
        return false;
    }
    {
        const std::lock_guard<std::mutex> Hold(console_lock_);
        given_back_ = false;
    }
    GOpen = this;
    SetConsoleCtrlHandler(&Console::OnEnding, TRUE);
    handler_set_ = true;
    std::fflush(stdout);
    CONSOLE_CURSOR_INFO Hidden = cursor_;
    Hidden.bVisible = FALSE;
    SetConsoleCursorInfo(out_, &Hidden);
    Relayout();
    return true;
}

Console::~Console() {
    GiveBack();
    if (handler_set_) {
        SetConsoleCtrlHandler(&Console::OnEnding, FALSE);
    }
    GOpen = nullptr;
}

BOOL WINAPI Console::OnEnding(DWORD Event) {
    if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT || Event == CTRL_CLOSE_EVENT) {
        if (Console *Open = GOpen.load(); Open != nullptr) {
            Open->GiveBack();
        }
    }
    // What was to happen goes on: the program ends.
    return FALSE;
}

void Console::GiveBack() {
    const std::lock_guard<std::mutex> Hold(console_lock_);
    if (given_back_) {
        return;
    }
    given_back_ = true;
    const COORD Size{static_cast<SHORT>(before_.srWindow.Right - before_.srWindow.Left + 1),
                     static_cast<SHORT>(before_.srWindow.Bottom - before_.srWindow.Top + 1)};
    SMALL_RECT Back = before_.srWindow;
    WriteConsoleOutputW(out_, saved_.data(), Size, {0, 0}, &Back);
    SetConsoleTextAttribute(out_, before_.wAttributes);
    SetConsoleCursorPosition(out_, before_.dwCursorPosition);
    SetConsoleCursorInfo(out_, &cursor_);
    SetConsoleMode(out_, out_mode_);
    SetConsoleMode(in_, in_mode_);
}

bool Console::SizeChanged() const {
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (GetConsoleScreenBufferInfo(out_, &Info) == 0) {
        return false;
    }
    return Info.srWindow.Left != window_.Left || Info.srWindow.Top != window_.Top ||
           Info.srWindow.Right != window_.Right || Info.srWindow.Bottom != window_.Bottom;
}

void Console::Relayout() {
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (GetConsoleScreenBufferInfo(out_, &Info) != 0) {
        window_ = Info.srWindow;
    }
    cols_ = std::max(1, window_.Right - window_.Left + 1);
    rows_ = std::max(1, window_.Bottom - window_.Top + 1);
    const int Cols = std::min(cols_, MaxCols);
    const int Rows = std::min(rows_, MaxRows);
    layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, Cols, Rows,
                                   Glyphs::Braille);
    // The cells the picture needs go in the middle of a larger console.
    layout_.origin_col = (cols_ - Cols) / 2;
    layout_.origin_row = (rows_ - Rows) / 2;
    shown_valid_ = false;
}

bool Console::Draw(bool Everything) {
    if (pixels_.empty()) {
        return true;
    }
    CellGrid Grid = terminal::ToCells(pixels_.data(), width_, height_, layout_);
    const bool All = Everything || !shown_valid_;
    const std::vector<console::Run> Runs = console::Changes(All ? nullptr : &shown_, Grid);
    shown_ = std::move(Grid);
    shown_valid_ = true;
    const std::lock_guard<std::mutex> Hold(console_lock_);
    if (given_back_) {
        return true;
    }
    bool Written = true;
    if (All) {
        // The window cleared to black, row by row of the buffer.
        for (int Row = 0; Row < rows_ && Written; ++Row) {
            const COORD At{window_.Left, static_cast<SHORT>(window_.Top + Row)};
            DWORD Count = 0;
            Written =
                FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(cols_), At, &Count) !=
                    0 &&
                FillConsoleOutputAttribute(out_, 0, static_cast<DWORD>(cols_), At, &Count) != 0;
        }
    }
    std::vector<CHAR_INFO> Cells;
    for (const console::Run &Run : Runs) {
        if (!Written) {
            break;
        }
        Cells.resize(Run.cells.size());
        for (std::size_t I = 0; I < Run.cells.size(); ++I) {
            Cells[I].Char.UnicodeChar = static_cast<WCHAR>(Run.cells[I].glyph);
            Cells[I].Attributes = Run.cells[I].attribute;
        }
        const SHORT Left = static_cast<SHORT>(window_.Left + layout_.origin_col + Run.col);
        const SHORT Top = static_cast<SHORT>(window_.Top + layout_.origin_row + Run.row);
        SMALL_RECT Place{Left, Top, static_cast<SHORT>(Left + Run.cells.size() - 1), Top};
        Written = WriteConsoleOutputW(out_, Cells.data(), {static_cast<SHORT>(Cells.size()), 1},
                                      {0, 0}, &Place) != 0;
    }
    if (!Written) {
        std::fprintf(stderr, "cube3d: cannot write the console: %s\n", LastErrorText().c_str());
    }
    return Written;
}

// After a resize the whole picture is drawn again, to fit.
bool Console::Redrawn() {
    if (!resized_ || pixels_.empty()) {
        return true;
    }
    resized_ = false;
    Relayout();
    return Draw(true);
}

bool Console::Present(const Cube3dFrame &Frame) {
    width_ = Frame.width;
    height_ = Frame.height;
    pixels_.assign(Frame.pixels,
                   Frame.pixels + static_cast<std::size_t>(Frame.width) * Frame.height);
    // A resize said while no key was read, or one the console never said.
    Read(false);
    const bool Everything = resized_ || SizeChanged();
    if (Everything) {
        Relayout();
    }
    resized_ = false;
    return Draw(Everything);
}

bool Console::Read(bool Wait) {
    DWORD Waiting = 0;
    if (!Wait && (GetNumberOfConsoleInputEvents(in_, &Waiting) == 0 || Waiting == 0)) {
        return true;
    }
    INPUT_RECORD Records[64];
    DWORD Got = 0;
    if (ReadConsoleInputW(in_, Records, static_cast<DWORD>(std::size(Records)), &Got) == 0) {
        return false;
    }
    std::vector<std::uint8_t> Bytes;
    for (DWORD I = 0; I < Got; ++I) {
        const INPUT_RECORD &Record = Records[I];
        if (Record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD &Key = Record.Event.KeyEvent;
            console::KeyEvent Event;
            Event.down = Key.bKeyDown != 0;
            Event.repeat = Key.wRepeatCount;
            Event.virtual_key = Key.wVirtualKeyCode;
            Event.scan_code = Key.wVirtualScanCode;
            Event.character = static_cast<char16_t>(Key.uChar.UnicodeChar);
            Event.state = Key.dwControlKeyState;
            console::Decode(Event, Bytes);
        } else if (Record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized_ = true;
        }
    }
    keys_.insert(keys_.end(), Bytes.begin(), Bytes.end());
    return true;
}

bool Console::KeyPending() {
    if (keys_.empty()) {
        Read(false);
    }
    Redrawn();
    return !keys_.empty();
}

int Console::ReadKey() {
    while (keys_.empty()) {
        // Waiting is the console's: ReadConsoleInputW returns only once there is an event.
        if (!Read(true)) {
            std::fprintf(stderr, "cube3d: cannot read the console: %s\n", LastErrorText().c_str());
            return CUBE3D_KEY_FAILED;
        }
        if (!Redrawn()) {
            return CUBE3D_KEY_FAILED;
        }
    }
    const int Key = keys_.front();
    keys_.pop_front();
    return Key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Console, "terminal")

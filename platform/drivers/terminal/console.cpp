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

    bool Open(std::string &why);
    bool Present(const Cube3dFrame &frame);
    bool KeyPending();
    int ReadKey();

  private:
    static BOOL WINAPI OnEnding(DWORD event);

    // Puts the console back as it was; once only, from the driver or from the handler.
    void GiveBack();
    // Reads the events waiting, with wait at least one; false when the console cannot be read.
    bool Read(bool wait);
    // Whether the console's window is no longer the size laid out for.
    bool SizeChanged() const;
    void Relayout();
    // Draws the picture, everything or what changed; false, said, when the console cannot be
    // written.
    bool Draw(bool everything);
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
std::atomic<Console *> g_open{nullptr};

std::string LastErrorText() {
    return files::ErrorText(files::LastError());
}

bool Console::Open(std::string &why) {
    if (const char *not_there = devices::NotAdvertised(devices::Device::Terminal)) {
        why = not_there;
        return false;
    }
    const char *graphics = std::getenv("CUBE3D_TERMINAL_GRAPHICS");
    if (graphics != nullptr && *graphics != '\0' && std::strcmp(graphics, "auto") != 0 &&
        std::strcmp(graphics, "cells") != 0) {
        why = std::string("CUBE3D_TERMINAL_GRAPHICS is \"") + graphics +
              "\"; the Windows console shows cells only (auto or cells)";
        return false;
    }
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(in_, &in_mode_) == 0 || GetConsoleMode(out_, &out_mode_) == 0 ||
        GetConsoleCursorInfo(out_, &cursor_) == 0 ||
        GetConsoleScreenBufferInfo(out_, &before_) == 0) {
        why = "cannot read the console's settings: " + LastErrorText();
        return false;
    }
    window_ = before_.srWindow;
    const COORD size{static_cast<SHORT>(window_.Right - window_.Left + 1),
                     static_cast<SHORT>(window_.Bottom - window_.Top + 1)};
    saved_.resize(static_cast<std::size_t>(size.X) * static_cast<std::size_t>(size.Y));
    SMALL_RECT read = window_;
    if (ReadConsoleOutputW(out_, saved_.data(), size, {0, 0}, &read) == 0) {
        why = "cannot read the console's screen: " + LastErrorText();
        return false;
    }
    // Keys one event a key, as they are pressed; Ctrl+C stays the console's signal.
    const DWORD keep =
        in_mode_ & (ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    if (SetConsoleMode(in_, keep | ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT) == 0) {
        why = "cannot set the console's input up: " + LastErrorText();
        return false;
    }
    {
        const std::lock_guard<std::mutex> hold(console_lock_);
        given_back_ = false;
    }
    g_open = this;
    SetConsoleCtrlHandler(&Console::OnEnding, TRUE);
    handler_set_ = true;
    std::fflush(stdout);
    CONSOLE_CURSOR_INFO hidden = cursor_;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(out_, &hidden);
    Relayout();
    return true;
}

Console::~Console() {
    GiveBack();
    if (handler_set_) {
        SetConsoleCtrlHandler(&Console::OnEnding, FALSE);
    }
    g_open = nullptr;
}

BOOL WINAPI Console::OnEnding(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        if (Console *open = g_open.load(); open != nullptr) {
            open->GiveBack();
        }
    }
    // What was to happen goes on: the program ends.
    return FALSE;
}

void Console::GiveBack() {
    const std::lock_guard<std::mutex> hold(console_lock_);
    if (given_back_) {
        return;
    }
    given_back_ = true;
    const COORD size{static_cast<SHORT>(before_.srWindow.Right - before_.srWindow.Left + 1),
                     static_cast<SHORT>(before_.srWindow.Bottom - before_.srWindow.Top + 1)};
    SMALL_RECT back = before_.srWindow;
    WriteConsoleOutputW(out_, saved_.data(), size, {0, 0}, &back);
    SetConsoleTextAttribute(out_, before_.wAttributes);
    SetConsoleCursorPosition(out_, before_.dwCursorPosition);
    SetConsoleCursorInfo(out_, &cursor_);
    SetConsoleMode(out_, out_mode_);
    SetConsoleMode(in_, in_mode_);
}

bool Console::SizeChanged() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) == 0) {
        return false;
    }
    return info.srWindow.Left != window_.Left || info.srWindow.Top != window_.Top ||
           info.srWindow.Right != window_.Right || info.srWindow.Bottom != window_.Bottom;
}

void Console::Relayout() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info) != 0) {
        window_ = info.srWindow;
    }
    cols_ = std::max(1, window_.Right - window_.Left + 1);
    rows_ = std::max(1, window_.Bottom - window_.Top + 1);
    const int cols = std::min(cols_, MaxCols);
    const int rows = std::min(rows_, MaxRows);
    layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, cols, rows,
                                   Glyphs::Braille);
    // The cells the picture needs go in the middle of a larger console.
    layout_.origin_col = (cols_ - cols) / 2;
    layout_.origin_row = (rows_ - rows) / 2;
    shown_valid_ = false;
}

bool Console::Draw(bool everything) {
    if (pixels_.empty()) {
        return true;
    }
    CellGrid grid = terminal::ToCells(pixels_.data(), width_, height_, layout_);
    const bool all = everything || !shown_valid_;
    const std::vector<console::Run> runs = console::Changes(all ? nullptr : &shown_, grid);
    shown_ = std::move(grid);
    shown_valid_ = true;
    const std::lock_guard<std::mutex> hold(console_lock_);
    if (given_back_) {
        return true;
    }
    bool written = true;
    if (all) {
        // The window cleared to black, row by row of the buffer.
        for (int row = 0; row < rows_ && written; ++row) {
            const COORD at{window_.Left, static_cast<SHORT>(window_.Top + row)};
            DWORD count = 0;
            written =
                FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(cols_), at, &count) !=
                    0 &&
                FillConsoleOutputAttribute(out_, 0, static_cast<DWORD>(cols_), at, &count) != 0;
        }
    }
    std::vector<CHAR_INFO> cells;
    for (const console::Run &run : runs) {
        if (!written) {
            break;
        }
        cells.resize(run.cells.size());
        for (std::size_t i = 0; i < run.cells.size(); ++i) {
            cells[i].Char.UnicodeChar = static_cast<WCHAR>(run.cells[i].glyph);
            cells[i].Attributes = run.cells[i].attribute;
        }
        const SHORT left = static_cast<SHORT>(window_.Left + layout_.origin_col + run.col);
        const SHORT top = static_cast<SHORT>(window_.Top + layout_.origin_row + run.row);
        SMALL_RECT place{left, top, static_cast<SHORT>(left + run.cells.size() - 1), top};
        written = WriteConsoleOutputW(out_, cells.data(), {static_cast<SHORT>(cells.size()), 1},
                                      {0, 0}, &place) != 0;
    }
    if (!written) {
        std::fprintf(stderr, "cube3d: cannot write the console: %s\n", LastErrorText().c_str());
    }
    return written;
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

bool Console::Present(const Cube3dFrame &frame) {
    width_ = frame.width;
    height_ = frame.height;
    pixels_.assign(frame.pixels,
                   frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    // A resize said while no key was read, or one the console never said.
    Read(false);
    const bool everything = resized_ || SizeChanged();
    if (everything) {
        Relayout();
    }
    resized_ = false;
    return Draw(everything);
}

bool Console::Read(bool wait) {
    DWORD waiting = 0;
    if (!wait && (GetNumberOfConsoleInputEvents(in_, &waiting) == 0 || waiting == 0)) {
        return true;
    }
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (ReadConsoleInputW(in_, records, static_cast<DWORD>(std::size(records)), &got) == 0) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD &record = records[i];
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
            console::KeyEvent event;
            event.down = key.bKeyDown != 0;
            event.repeat = key.wRepeatCount;
            event.virtual_key = key.wVirtualKeyCode;
            event.scan_code = key.wVirtualScanCode;
            event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
            event.state = key.dwControlKeyState;
            console::Decode(event, bytes);
        } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized_ = true;
        }
    }
    keys_.insert(keys_.end(), bytes.begin(), bytes.end());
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
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Console, "terminal")

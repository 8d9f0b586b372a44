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

    HANDLE In_ = INVALID_HANDLE_VALUE;
    HANDLE Out_ = INVALID_HANDLE_VALUE;
    DWORD InMode_ = 0;
    DWORD OutMode_ = 0;
    CONSOLE_CURSOR_INFO Cursor_{};
    CONSOLE_SCREEN_BUFFER_INFO Before_{};
    // The cells of the console's window as they were, put back at the end.
    std::vector<CHAR_INFO> Saved_;
    bool HandlerSet_ = false;

    // Held while the console is written or given back, so that the handler, which runs in a
    // thread of its own, never puts the console back in the middle of a write, nor is written
    // over after.
    std::mutex ConsoleLock_;
    bool GivenBack_ = true;

    Layout Layout_;
    CellGrid Shown_;
    bool ShownValid_ = false;
    // The console's window: where its top-left cell is in the console's buffer, and its size.
    SMALL_RECT Window_{};
    int Cols_ = 0;
    int Rows_ = 0;

    std::vector<std::uint8_t> Pixels_;
    int Width_ = 0;
    int Height_ = 0;

    std::deque<std::uint8_t> Keys_;
    bool Resized_ = false;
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
    In_ = GetStdHandle(STD_INPUT_HANDLE);
    Out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(In_, &InMode_) == 0 || GetConsoleMode(Out_, &OutMode_) == 0 ||
        GetConsoleCursorInfo(Out_, &Cursor_) == 0 ||
        GetConsoleScreenBufferInfo(Out_, &Before_) == 0) {
        Why = "cannot read the console's settings: " + LastErrorText();
        return false;
    }
    Window_ = Before_.srWindow;
    const COORD Size{static_cast<SHORT>(Window_.Right - Window_.Left + 1),
                     static_cast<SHORT>(Window_.Bottom - Window_.Top + 1)};
    Saved_.resize(static_cast<std::size_t>(Size.X) * static_cast<std::size_t>(Size.Y));
    SMALL_RECT Read = Window_;
    if (ReadConsoleOutputW(Out_, Saved_.data(), Size, {0, 0}, &Read) == 0) {
        Why = "cannot read the console's screen: " + LastErrorText();
        return false;
    }
    // Keys one event a key, as they are pressed; Ctrl+C stays the console's signal.
    const DWORD Keep =
        InMode_ & (ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
    if (SetConsoleMode(In_, Keep | ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT) == 0) {
        Why = "cannot set the console's input up: " + LastErrorText();
        return false;
    }
    {
        const std::lock_guard<std::mutex> Hold(ConsoleLock_);
        GivenBack_ = false;
    }
    GOpen = this;
    SetConsoleCtrlHandler(&Console::OnEnding, TRUE);
    HandlerSet_ = true;
    std::fflush(stdout);
    CONSOLE_CURSOR_INFO Hidden = Cursor_;
    Hidden.bVisible = FALSE;
    SetConsoleCursorInfo(Out_, &Hidden);
    Relayout();
    return true;
}

Console::~Console() {
    GiveBack();
    if (HandlerSet_) {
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
    const std::lock_guard<std::mutex> Hold(ConsoleLock_);
    if (GivenBack_) {
        return;
    }
    GivenBack_ = true;
    const COORD Size{static_cast<SHORT>(Before_.srWindow.Right - Before_.srWindow.Left + 1),
                     static_cast<SHORT>(Before_.srWindow.Bottom - Before_.srWindow.Top + 1)};
    SMALL_RECT Back = Before_.srWindow;
    WriteConsoleOutputW(Out_, Saved_.data(), Size, {0, 0}, &Back);
    SetConsoleTextAttribute(Out_, Before_.wAttributes);
    SetConsoleCursorPosition(Out_, Before_.dwCursorPosition);
    SetConsoleCursorInfo(Out_, &Cursor_);
    SetConsoleMode(Out_, OutMode_);
    SetConsoleMode(In_, InMode_);
}

bool Console::SizeChanged() const {
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (GetConsoleScreenBufferInfo(Out_, &Info) == 0) {
        return false;
    }
    return Info.srWindow.Left != Window_.Left || Info.srWindow.Top != Window_.Top ||
           Info.srWindow.Right != Window_.Right || Info.srWindow.Bottom != Window_.Bottom;
}

void Console::Relayout() {
    CONSOLE_SCREEN_BUFFER_INFO Info{};
    if (GetConsoleScreenBufferInfo(Out_, &Info) != 0) {
        Window_ = Info.srWindow;
    }
    Cols_ = std::max(1, Window_.Right - Window_.Left + 1);
    Rows_ = std::max(1, Window_.Bottom - Window_.Top + 1);
    const int Cols = std::min(Cols_, MaxCols);
    const int Rows = std::min(Rows_, MaxRows);
    Layout_ = terminal::FitPicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, Cols, Rows,
                                   Glyphs::Braille);
    // The cells the picture needs go in the middle of a larger console.
    Layout_.OriginCol = (Cols_ - Cols) / 2;
    Layout_.OriginRow = (Rows_ - Rows) / 2;
    ShownValid_ = false;
}

bool Console::Draw(bool Everything) {
    if (Pixels_.empty()) {
        return true;
    }
    CellGrid Grid = terminal::ToCells(Pixels_.data(), Width_, Height_, Layout_);
    const bool All = Everything || !ShownValid_;
    const std::vector<console::Run> Runs = console::Changes(All ? nullptr : &Shown_, Grid);
    Shown_ = std::move(Grid);
    ShownValid_ = true;
    const std::lock_guard<std::mutex> Hold(ConsoleLock_);
    if (GivenBack_) {
        return true;
    }
    bool Written = true;
    if (All) {
        // The window cleared to black, row by row of the buffer.
        for (int Row = 0; Row < Rows_ && Written; ++Row) {
            const COORD At{Window_.Left, static_cast<SHORT>(Window_.Top + Row)};
            DWORD Count = 0;
            Written =
                FillConsoleOutputCharacterW(Out_, L' ', static_cast<DWORD>(Cols_), At, &Count) !=
                    0 &&
                FillConsoleOutputAttribute(Out_, 0, static_cast<DWORD>(Cols_), At, &Count) != 0;
        }
    }
    std::vector<CHAR_INFO> Cells;
    for (const console::Run &Run : Runs) {
        if (!Written) {
            break;
        }
        Cells.resize(Run.Cells.size());
        for (std::size_t I = 0; I < Run.Cells.size(); ++I) {
            Cells[I].Char.UnicodeChar = static_cast<WCHAR>(Run.Cells[I].Glyph);
            Cells[I].Attributes = Run.Cells[I].Attribute;
        }
        const SHORT Left = static_cast<SHORT>(Window_.Left + Layout_.OriginCol + Run.Col);
        const SHORT Top = static_cast<SHORT>(Window_.Top + Layout_.OriginRow + Run.Row);
        SMALL_RECT Place{Left, Top, static_cast<SHORT>(Left + Run.Cells.size() - 1), Top};
        Written = WriteConsoleOutputW(Out_, Cells.data(), {static_cast<SHORT>(Cells.size()), 1},
                                      {0, 0}, &Place) != 0;
    }
    if (!Written) {
        std::fprintf(stderr, "cube3d: cannot write the console: %s\n", LastErrorText().c_str());
    }
    return Written;
}

// After a resize the whole picture is drawn again, to fit.
bool Console::Redrawn() {
    if (!Resized_ || Pixels_.empty()) {
        return true;
    }
    Resized_ = false;
    Relayout();
    return Draw(true);
}

bool Console::Present(const Cube3dFrame &Frame) {
    Width_ = Frame.width;
    Height_ = Frame.height;
    Pixels_.assign(Frame.pixels,
                   Frame.pixels + static_cast<std::size_t>(Frame.width) * Frame.height);
    // A resize said while no key was read, or one the console never said.
    Read(false);
    const bool Everything = Resized_ || SizeChanged();
    if (Everything) {
        Relayout();
    }
    Resized_ = false;
    return Draw(Everything);
}

bool Console::Read(bool Wait) {
    DWORD Waiting = 0;
    if (!Wait && (GetNumberOfConsoleInputEvents(In_, &Waiting) == 0 || Waiting == 0)) {
        return true;
    }
    INPUT_RECORD Records[64];
    DWORD Got = 0;
    if (ReadConsoleInputW(In_, Records, static_cast<DWORD>(std::size(Records)), &Got) == 0) {
        return false;
    }
    std::vector<std::uint8_t> Bytes;
    for (DWORD I = 0; I < Got; ++I) {
        const INPUT_RECORD &Record = Records[I];
        if (Record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD &Key = Record.Event.KeyEvent;
            console::KeyEvent Event;
            Event.Down = Key.bKeyDown != 0;
            Event.Repeat = Key.wRepeatCount;
            Event.VirtualKey = Key.wVirtualKeyCode;
            Event.ScanCode = Key.wVirtualScanCode;
            Event.Character = static_cast<char16_t>(Key.uChar.UnicodeChar);
            Event.State = Key.dwControlKeyState;
            console::Decode(Event, Bytes);
        } else if (Record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            Resized_ = true;
        }
    }
    Keys_.insert(Keys_.end(), Bytes.begin(), Bytes.end());
    return true;
}

bool Console::KeyPending() {
    if (Keys_.empty()) {
        Read(false);
    }
    Redrawn();
    return !Keys_.empty();
}

int Console::ReadKey() {
    while (Keys_.empty()) {
        // Waiting is the console's: ReadConsoleInputW returns only once there is an event.
        if (!Read(true)) {
            std::fprintf(stderr, "cube3d: cannot read the console: %s\n", LastErrorText().c_str());
            return CUBE3D_KEY_FAILED;
        }
        if (!Redrawn()) {
            return CUBE3D_KEY_FAILED;
        }
    }
    const int Key = Keys_.front();
    Keys_.pop_front();
    return Key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Console, "terminal")

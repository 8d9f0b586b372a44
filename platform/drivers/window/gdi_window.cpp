// The window display driver on Windows: the framebuffer in a window of its own, drawn with GDI,
// keys from that window.
//
// The picture is an 8-bit top-down DIB whose colour table is the frame's palette, stretched by
// a whole factor with COLORONCOLOR (each pixel becomes a square of its own colour, nothing
// blended) and centred, black around it. The driver keeps the last frame, so that it redraws
// on its own whenever Windows asks (uncovered, resized, restored, full screen with F11). Of each
// frame only the rectangle that changed is copied and painted, and a paint draws only the part
// of the picture Windows asks for. The window lives on the thread that opened it, the
// program's: its messages are handled while the kernel waits for a key, and waiting is
// GetMessage, which uses no processor time.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/files.h"

#include "frame_changes.h"
#include "gdi_keymap.h"
#include "scale.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int Width = CUBE3D_SCREEN_WIDTH;
constexpr int Height = CUBE3D_SCREEN_HEIGHT;
using window::MaxScale;
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW;
constexpr wchar_t ClassName[] = L"cube3d window";

// The size of a window whose inside is Width x Height times the factor, frame and title bar
// included.
SIZE OuterSize(int Scale) {
    RECT Rect{0, 0, Width * Scale, Height * Scale};
    AdjustWindowRectEx(&Rect, WindowStyle, FALSE, 0);
    return {Rect.right - Rect.left, Rect.bottom - Rect.top};
}

// The largest whole factor at which the window, its frame included, fits the work area (the
// screen less the task bar).
int FittingScale(const RECT &Work) {
    int K = 1;
    while (K < MaxScale) {
        const SIZE Next = OuterSize(K + 1);
        if (Next.cx > Work.right - Work.left || Next.cy > Work.bottom - Work.top) {
            break;
        }
        ++K;
    }
    return K;
}

std::string SystemReason(DWORD Error) {
    return files::ErrorText(static_cast<int>(Error));
}

// The modifiers held as the message's key was pressed.
unsigned HeldModifiers() {
    constexpr struct {
        int Key;
        windowskeys::Held Flag;
    } Modifiers[] = {{VK_SHIFT, windowskeys::Shift},
                     {VK_LCONTROL, windowskeys::LeftCtrl},
                     {VK_RCONTROL, windowskeys::RightCtrl},
                     {VK_LMENU, windowskeys::LeftAlt},
                     {VK_RMENU, windowskeys::RightAlt}};
    unsigned Held = windowskeys::None;
    for (const auto &Modifier : Modifiers) {
        if ((GetKeyState(Modifier.Key) & 0x8000) != 0) {
            Held |= Modifier.Flag;
        }
    }
    return Held;
}

// Windows scales the windows of a program that says nothing about DPI as a bitmap, which would
// blur the picture; this window's pixels are the display's own.
void UseDisplayPixels() {
    using SetContextFunction = HANDLE(WINAPI *)(HANDLE);
    const HMODULE User = GetModuleHandleW(L"user32.dll");
    const auto SetContext = reinterpret_cast<SetContextFunction>(reinterpret_cast<void (*)()>(
        User != nullptr ? GetProcAddress(User, "SetThreadDpiAwarenessContext") : nullptr));
    if (SetContext != nullptr) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, from Windows 10 1703 on.
        SetContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    }
}

class Screen {
  public:
    Screen() = default;
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool Open(std::string &Why);
    bool Present(const Cube3dFrame &Frame);
    bool KeyPending();
    int ReadKey();

  private:
    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM Wparam, LPARAM Lparam);
    LRESULT Handle(UINT Message, WPARAM Wparam, LPARAM Lparam);
    // Feeds a keyboard message to the decoder; true when the system is to have it too.
    bool Key(const gdi::Message &Message);
    void Paint();
    // Where the picture stands in the window now.
    window::Fit Placed() const;
    void ToggleFullScreen();
    // The monitor the window is on, all of it.
    RECT MonitorRect() const;
    // Handles what is waiting; with wait, first waits for at least one message. False when
    // waiting failed.
    bool Pump(bool Wait);
    // True once the window is gone without the driver closing it; says so the first time.
    bool Gone();

    HINSTANCE Instance_ = nullptr;
    bool Registered_ = false;
    HWND Window_ = nullptr;
    // Set while the driver itself destroys the window.
    bool Closing_ = false;
    bool Destroyed_ = false;
    // Destroyed, and not by the driver.
    bool Gone_ = false;
    bool GoneSaid_ = false;

    BITMAPINFO *Info_ = nullptr;
    std::vector<unsigned char> InfoBytes_;
    std::vector<std::uint8_t> Pixels_;
    int FrameWidth_ = Width;
    int FrameHeight_ = Height;
    window::FrameChanges Changes_;

    bool FullScreen_ = false;
    // Times the full-screen size may yet be asked for again when the window turns out another.
    int RefitsLeft_ = 0;
    WINDOWPLACEMENT Placement_{};

    gdi::KeyDecoder Decoder_;
    std::deque<std::uint8_t> Keys_;
    bool Closed_ = false;
};

bool Screen::Open(std::string &Why) {
    if (const char *NotThere = devices::NotAdvertised(devices::Device::Display)) {
        Why = NotThere;
        return false;
    }
    const std::optional<int> Scale = window::ScaleSetting();
    if (!Scale) {
        Why = window::ScaleRefused();
        return false;
    }
    UseDisplayPixels();

    // The class belongs to this module: its window procedure is code of this DLL.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Screen::Procedure), &Instance_);
    WNDCLASSEXW WindowClass{};
    WindowClass.cbSize = sizeof WindowClass;
    WindowClass.style = CS_HREDRAW | CS_VREDRAW;
    WindowClass.lpfnWndProc = &Screen::Procedure;
    WindowClass.hInstance = Instance_;
    WindowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    WindowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    WindowClass.lpszClassName = ClassName;
    if (RegisterClassExW(&WindowClass) == 0) {
        Why = "cannot open a window: " + SystemReason(GetLastError());
        return false;
    }
    Registered_ = true;

    // The window goes on the main monitor, in its work area.
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &Monitor);
    const RECT &Work = Monitor.rcWork;
    const int K = *Scale != 0 ? *Scale : FittingScale(Work);
    const SIZE Outer = OuterSize(K);
    const int Left = Work.left + std::max(0L, (Work.right - Work.left - Outer.cx) / 2);
    const int Top = Work.top + std::max(0L, (Work.bottom - Work.top - Outer.cy) / 2);

    const std::size_t InfoSize = sizeof(BITMAPINFOHEADER) + CUBE3D_PALETTE_SIZE * sizeof(RGBQUAD);
    InfoBytes_.assign(InfoSize, 0);
    Info_ = reinterpret_cast<BITMAPINFO *>(InfoBytes_.data());
    Pixels_.assign(static_cast<std::size_t>(Width) * Height, 0);

    SetLastError(0);
    Window_ = CreateWindowExW(0, ClassName, L"cube3d", WindowStyle, Left, Top, Outer.cx, Outer.cy,
                              nullptr, nullptr, Instance_, this);
    if (Window_ == nullptr) {
        Why = "cannot open a window: " + SystemReason(GetLastError());
        return false;
    }
    ShowWindow(Window_, SW_SHOWNORMAL);
    SetForegroundWindow(Window_);
    SetFocus(Window_);
    UpdateWindow(Window_);
    return true;
}

Screen::~Screen() {
    if (Window_ != nullptr && !Destroyed_) {
        Closing_ = true;
        DestroyWindow(Window_);
    }
    if (Registered_) {
        UnregisterClassW(ClassName, Instance_);
    }
}

LRESULT CALLBACK Screen::Procedure(HWND Window, UINT Message, WPARAM Wparam, LPARAM Lparam) {
    if (Message == WM_NCCREATE) {
        const auto *Create = reinterpret_cast<const CREATESTRUCTW *>(Lparam);
        SetWindowLongPtrW(Window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
    }
    auto *Self = reinterpret_cast<Screen *>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (Self == nullptr || Self->Window_ != Window) {
        // Before CreateWindowExW returns, the window is not yet the screen's.
        if (Self != nullptr && Message == WM_GETMINMAXINFO) {
            return Self->Handle(Message, Wparam, Lparam);
        }
        return DefWindowProcW(Window, Message, Wparam, Lparam);
    }
    return Self->Handle(Message, Wparam, Lparam);
}

bool Screen::Key(const gdi::Message &Message) {
    const gdi::Decoded D = Decoder_.Feed(Message);
    switch (D.Do) {
    case gdi::Decoded::Action::Keys:
        if (!Closed_) {
            Keys_.insert(Keys_.end(), D.Bytes, D.Bytes + D.Count);
        }
        break;
    case gdi::Decoded::Action::ToggleFullScreen:
        ToggleFullScreen();
        break;
    case gdi::Decoded::Action::ToSystem:
        return true;
    case gdi::Decoded::Action::None:
        break;
    }
    return false;
}

LRESULT Screen::Handle(UINT Message, WPARAM Wparam, LPARAM Lparam) {
    switch (Message) {
    case WM_GETMINMAXINFO: {
        // Never smaller inside than the screen it shows.
        auto *Limits = reinterpret_cast<MINMAXINFO *>(Lparam);
        const SIZE Least = OuterSize(1);
        Limits->ptMinTrackSize = {Least.cx, Least.cy};
        return 0;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint covers every pixel; erasing first would flash.
        return 1;
    case WM_SIZE:
        // A window manager under wine, busy, may undo the full-screen size it was just given,
        // leaving the window frameless at the monitor's corner in its earlier size: asked
        // once more. On Windows the size stays and this never asks.
        if (FullScreen_ && RefitsLeft_ > 0) {
            const RECT All = MonitorRect();
            if (LOWORD(Lparam) != All.right - All.left || HIWORD(Lparam) != All.bottom - All.top) {
                --RefitsLeft_;
                SetWindowPos(Window_, HWND_TOP, All.left, All.top, All.right - All.left,
                             All.bottom - All.top, SWP_NOOWNERZORDER);
            }
        }
        InvalidateRect(Window_, nullptr, FALSE);
        return 0;
    case WM_CLOSE:
        // Closing the window ends the input, which the kernel reads as Esc; what was typed
        // before it still comes first. The window stays until the driver is closed.
        Closed_ = true;
        return 0;
    case WM_DESTROY:
        Destroyed_ = true;
        Gone_ = !Closing_;
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        gdi::Message M;
        M.Type = Message == WM_KEYDOWN || Message == WM_SYSKEYDOWN ? gdi::Message::Kind::KeyDown
                                                                   : gdi::Message::Kind::KeyUp;
        M.Key.VirtualKey = static_cast<unsigned>(Wparam);
        M.Key.ScanCode = static_cast<unsigned>(Lparam >> 16) & 0xFFu;
        M.Key.Extended = (Lparam & (1L << 24)) != 0;
        M.Key.Modifiers = HeldModifiers();
        // The system's own keys (F10, Alt) would open a window menu there is none of; Alt+F4
        // goes on to close the window.
        if (Key(M)) {
            return DefWindowProcW(Window_, Message, Wparam, Lparam);
        }
        return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        gdi::Message M;
        M.Type = gdi::Message::Kind::Character;
        M.Unit = static_cast<char16_t>(Wparam);
        Key(M);
        return 0;
    }
    default:
        return DefWindowProcW(Window_, Message, Wparam, Lparam);
    }
}

window::Fit Screen::Placed() const {
    RECT Client;
    GetClientRect(Window_, &Client);
    return window::Centred(FrameWidth_, FrameHeight_, Client.right - Client.left,
                           Client.bottom - Client.top);
}

void Screen::Paint() {
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Window_, &Paint);
    if (Dc == nullptr) {
        return;
    }
    RECT Client;
    GetClientRect(Window_, &Client);
    const int W = Client.right - Client.left;
    const int H = Client.bottom - Client.top;
    const window::Fit Fit = Placed();
    const int K = Fit.Scale;
    const int Left = Fit.Left;
    const int Top = Fit.Top;
    const int Right = Left + FrameWidth_ * K;
    const int Bottom = Top + FrameHeight_ * K;

    // Black around the picture, each side a rectangle of its own so that no pixel of the
    // picture is painted twice.
    const auto Black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT Sides[] = {
        {0, 0, W, Top}, {0, Bottom, W, H}, {0, Top, Left, Bottom}, {Right, Top, W, Bottom}};
    for (const RECT &Side : Sides) {
        if (Side.right > Side.left && Side.bottom > Side.top) {
            FillRect(Dc, &Side, Black);
        }
    }
    // The frame's pixels that cover the part of the window to paint. Its rows are handed over
    // as a picture of their own, from the first row wanted: the source then starts at its top,
    // where top-down and bottom-up pictures agree.
    const int FromX = std::clamp((static_cast<int>(Paint.rcPaint.left) - Left) / K, 0, FrameWidth_);
    const int ToX =
        std::clamp((static_cast<int>(Paint.rcPaint.right) - Left + K - 1) / K, 0, FrameWidth_);
    const int FromY = std::clamp((static_cast<int>(Paint.rcPaint.top) - Top) / K, 0, FrameHeight_);
    const int ToY =
        std::clamp((static_cast<int>(Paint.rcPaint.bottom) - Top + K - 1) / K, 0, FrameHeight_);
    if (ToX > FromX && ToY > FromY) {
        Info_->bmiHeader.biHeight = -(ToY - FromY);
        SetStretchBltMode(Dc, COLORONCOLOR);
        StretchDIBits(Dc, Left + FromX * K, Top + FromY * K, (ToX - FromX) * K, (ToY - FromY) * K,
                      FromX, 0, ToX - FromX, ToY - FromY,
                      &Pixels_[static_cast<std::size_t>(FromY) * FrameWidth_], Info_,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(Window_, &Paint);
}

bool Screen::Present(const Cube3dFrame &Frame) {
    if (Gone()) {
        return false;
    }
    if (Frame.width <= 0 || Frame.height <= 0 || Frame.width % 4 != 0) {
        return true;
    }
    FrameWidth_ = Frame.width;
    FrameHeight_ = Frame.height;
    BITMAPINFOHEADER &Header = Info_->bmiHeader;
    Header.biSize = sizeof Header;
    Header.biWidth = Frame.width;
    // Negative: the rows go from the top, as the frame's do. Paint sets how many it hands over.
    Header.biHeight = -Frame.height;
    Header.biPlanes = 1;
    Header.biBitCount = 8;
    Header.biCompression = BI_RGB;
    Header.biClrUsed = CUBE3D_PALETTE_SIZE;
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Info_->bmiColors[I] = {Frame.palette[I][2], Frame.palette[I][1], Frame.palette[I][0], 0};
    }
    Pixels_.resize(static_cast<std::size_t>(Frame.width) * Frame.height);
    static constexpr std::uint8_t Indices[CUBE3D_PALETTE_SIZE] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                                  8, 9, 10, 11, 12, 13, 14, 15};
    const window::Area Changed = Changes_.Take(Frame);
    window::Convert(Frame, Changed, Indices, Pixels_.data());
    const window::Fit Fit = Placed();
    const RECT Shown{Fit.Left + Changed.X * Fit.Scale, Fit.Top + Changed.Y * Fit.Scale,
                     Fit.Left + (Changed.X + Changed.Width) * Fit.Scale,
                     Fit.Top + (Changed.Y + Changed.Height) * Fit.Scale};
    InvalidateRect(Window_, &Shown, FALSE);
    UpdateWindow(Window_);
    return !Gone();
}

RECT Screen::MonitorRect() const {
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    GetMonitorInfoW(MonitorFromWindow(Window_, MONITOR_DEFAULTTONEAREST), &Monitor);
    return Monitor.rcMonitor;
}

void Screen::ToggleFullScreen() {
    if (!FullScreen_) {
        Placement_.length = sizeof Placement_;
        GetWindowPlacement(Window_, &Placement_);
        const RECT All = MonitorRect();
        RefitsLeft_ = 2;
        SetWindowLongPtrW(Window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(Window_, HWND_TOP, All.left, All.top, All.right - All.left,
                     All.bottom - All.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        RefitsLeft_ = 0;
        SetWindowLongPtrW(Window_, GWL_STYLE, WindowStyle | WS_VISIBLE);
        SetWindowPlacement(Window_, &Placement_);
        SetWindowPos(Window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    FullScreen_ = !FullScreen_;
    InvalidateRect(Window_, nullptr, FALSE);
}

bool Screen::Gone() {
    if (!Gone_) {
        return false;
    }
    if (!GoneSaid_) {
        std::fprintf(stderr, "cube3d: the window was destroyed by another program\n");
        GoneSaid_ = true;
    }
    return true;
}

bool Screen::Pump(bool Wait) {
    MSG Message;
    if (Wait) {
        const BOOL Got = GetMessageW(&Message, nullptr, 0, 0);
        if (Got == -1) {
            return false;
        }
        // Asked to quit, the program ends as on Esc.
        if (Got == 0) {
            Closed_ = true;
            return true;
        }
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    while (!Destroyed_ && PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (Message.message == WM_QUIT) {
            Closed_ = true;
            break;
        }
        TranslateMessage(&Message);
        DispatchMessageW(&Message);
    }
    return true;
}

bool Screen::KeyPending() {
    if (Keys_.empty() && !Destroyed_) {
        Pump(false);
    }
    return !Keys_.empty() || Closed_ || Gone();
}

int Screen::ReadKey() {
    // Keys typed into a window that is gone end with it: the run did not end as the user asked.
    while (Keys_.empty()) {
        if (Gone()) {
            return CUBE3D_KEY_FAILED;
        }
        if (Closed_) {
            return CUBE3D_KEY_END;
        }
        if (!Pump(true)) {
            std::fprintf(stderr, "cube3d: waiting for a key in the window failed: %s\n",
                         SystemReason(GetLastError()).c_str());
            return CUBE3D_KEY_FAILED;
        }
    }
    if (Gone()) {
        return CUBE3D_KEY_FAILED;
    }
    const int Key = Keys_.front();
    Keys_.pop_front();
    return Key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Screen, "window")

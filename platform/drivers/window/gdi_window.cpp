// The window display driver on Windows: the framebuffer in a window of its own, drawn with GDI,
// keys from that window.
//
// The picture is an 8-bit top-down DIB whose colour table is the frame's palette, stretched by
// a whole factor with COLORONCOLOR (each pixel becomes a square of its own colour, nothing
// blended) and centred, black around it. The driver keeps the last frame, so that it redraws
// on its own whenever Windows asks (uncovered, resized, restored, full screen with F11). The
// window lives on the thread that opened it, the program's: its messages are handled while the
// kernel waits for a key, and waiting is GetMessage, which uses no processor time.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/files.h"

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
SIZE OuterSize(int scale) {
    RECT rect{0, 0, Width * scale, Height * scale};
    AdjustWindowRectEx(&rect, WindowStyle, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The largest whole factor at which the window, its frame included, fits the work area (the
// screen less the task bar).
int FittingScale(const RECT &work) {
    int k = 1;
    while (k < MaxScale) {
        const SIZE next = OuterSize(k + 1);
        if (next.cx > work.right - work.left || next.cy > work.bottom - work.top) {
            break;
        }
        ++k;
    }
    return k;
}

std::string SystemReason(DWORD error) {
    return files::ErrorText(static_cast<int>(error));
}

// The modifiers held as the message's key was pressed.
unsigned HeldModifiers() {
    constexpr struct {
        int key;
        windowskeys::Held flag;
    } Modifiers[] = {{VK_SHIFT, windowskeys::Shift},
                     {VK_LCONTROL, windowskeys::LeftCtrl},
                     {VK_RCONTROL, windowskeys::RightCtrl},
                     {VK_LMENU, windowskeys::LeftAlt},
                     {VK_RMENU, windowskeys::RightAlt}};
    unsigned held = windowskeys::None;
    for (const auto &modifier : Modifiers) {
        if ((GetKeyState(modifier.key) & 0x8000) != 0) {
            held |= modifier.flag;
        }
    }
    return held;
}

// Windows scales the windows of a program that says nothing about DPI as a bitmap, which would
// blur the picture; this window's pixels are the display's own.
void UseDisplayPixels() {
    using SetContext = HANDLE(WINAPI *)(HANDLE);
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto set_context = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
        user != nullptr ? GetProcAddress(user, "SetThreadDpiAwarenessContext") : nullptr));
    if (set_context != nullptr) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, from Windows 10 1703 on.
        set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    }
}

class Screen {
  public:
    Screen() = default;
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool Open(std::string &why);
    bool Present(const Cube3dFrame &frame);
    bool KeyPending();
    int ReadKey();

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
    // Feeds a keyboard message to the decoder; true when the system is to have it too.
    bool Key(const gdi::Message &message);
    void Paint();
    void ToggleFullScreen();
    // The monitor the window is on, all of it.
    RECT MonitorRect() const;
    // Handles what is waiting; with wait, first waits for at least one message. False when
    // waiting failed.
    bool Pump(bool wait);
    // True once the window is gone without the driver closing it; says so the first time.
    bool Gone();

    HINSTANCE instance_ = nullptr;
    bool registered_ = false;
    HWND window_ = nullptr;
    // Set while the driver itself destroys the window.
    bool closing_ = false;
    bool destroyed_ = false;
    // Destroyed, and not by the driver.
    bool gone_ = false;
    bool gone_said_ = false;

    BITMAPINFO *info_ = nullptr;
    std::vector<unsigned char> info_bytes_;
    std::vector<std::uint8_t> pixels_;
    int frame_width_ = Width;
    int frame_height_ = Height;

    bool full_screen_ = false;
    // Times the full-screen size may yet be asked for again when the window turns out another.
    int refits_left_ = 0;
    WINDOWPLACEMENT placement_{};

    gdi::KeyDecoder decoder_;
    std::deque<std::uint8_t> keys_;
    bool closed_ = false;
};

bool Screen::Open(std::string &why) {
    if (const char *not_there = devices::NotAdvertised(devices::Device::Display)) {
        why = not_there;
        return false;
    }
    const std::optional<int> scale = window::ScaleSetting();
    if (!scale) {
        why = window::ScaleRefused();
        return false;
    }
    UseDisplayPixels();

    // The class belongs to this module: its window procedure is code of this DLL.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Screen::Procedure), &instance_);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &Screen::Procedure;
    window_class.hInstance = instance_;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    window_class.lpszClassName = ClassName;
    if (RegisterClassExW(&window_class) == 0) {
        why = "cannot open a window: " + SystemReason(GetLastError());
        return false;
    }
    registered_ = true;

    // The window goes on the main monitor, in its work area.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT &work = monitor.rcWork;
    const int k = *scale != 0 ? *scale : FittingScale(work);
    const SIZE outer = OuterSize(k);
    const int left = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
    const int top = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);

    const std::size_t info_size = sizeof(BITMAPINFOHEADER) + CUBE3D_PALETTE_SIZE * sizeof(RGBQUAD);
    info_bytes_.assign(info_size, 0);
    info_ = reinterpret_cast<BITMAPINFO *>(info_bytes_.data());
    pixels_.assign(static_cast<std::size_t>(Width) * Height, 0);

    SetLastError(0);
    window_ = CreateWindowExW(0, ClassName, L"cube3d", WindowStyle, left, top, outer.cx, outer.cy,
                              nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        why = "cannot open a window: " + SystemReason(GetLastError());
        return false;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    SetFocus(window_);
    UpdateWindow(window_);
    return true;
}

Screen::~Screen() {
    if (window_ != nullptr && !destroyed_) {
        closing_ = true;
        DestroyWindow(window_);
    }
    if (registered_) {
        UnregisterClassW(ClassName, instance_);
    }
}

LRESULT CALLBACK Screen::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *screen = reinterpret_cast<Screen *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (screen == nullptr || screen->window_ != window) {
        // Before CreateWindowExW returns, the window is not yet the screen's.
        if (screen != nullptr && message == WM_GETMINMAXINFO) {
            return screen->Handle(message, wparam, lparam);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return screen->Handle(message, wparam, lparam);
}

bool Screen::Key(const gdi::Message &message) {
    const gdi::Decoded d = decoder_.Feed(message);
    switch (d.action) {
    case gdi::Decoded::Action::Keys:
        if (!closed_) {
            keys_.insert(keys_.end(), d.bytes, d.bytes + d.count);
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

LRESULT Screen::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_GETMINMAXINFO: {
        // Never smaller inside than the screen it shows.
        auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
        const SIZE least = OuterSize(1);
        limits->ptMinTrackSize = {least.cx, least.cy};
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
        if (full_screen_ && refits_left_ > 0) {
            const RECT all = MonitorRect();
            if (LOWORD(lparam) != all.right - all.left || HIWORD(lparam) != all.bottom - all.top) {
                --refits_left_;
                SetWindowPos(window_, HWND_TOP, all.left, all.top, all.right - all.left,
                             all.bottom - all.top, SWP_NOOWNERZORDER);
            }
        }
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    case WM_CLOSE:
        // Closing the window ends the input, which the kernel reads as Esc; what was typed
        // before it still comes first. The window stays until the driver is closed.
        closed_ = true;
        return 0;
    case WM_DESTROY:
        destroyed_ = true;
        gone_ = !closing_;
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        gdi::Message m;
        m.kind = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? gdi::Message::Kind::KeyDown
                                                                   : gdi::Message::Kind::KeyUp;
        m.key.VirtualKey = static_cast<unsigned>(wparam);
        m.key.ScanCode = static_cast<unsigned>(lparam >> 16) & 0xFFu;
        m.key.Extended = (lparam & (1L << 24)) != 0;
        m.key.Modifiers = HeldModifiers();
        // The system's own keys (F10, Alt) would open a window menu there is none of; Alt+F4
        // goes on to close the window.
        if (Key(m)) {
            return DefWindowProcW(window_, message, wparam, lparam);
        }
        return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        gdi::Message m;
        m.kind = gdi::Message::Kind::Character;
        m.unit = static_cast<char16_t>(wparam);
        Key(m);
        return 0;
    }
    default:
        return DefWindowProcW(window_, message, wparam, lparam);
    }
}

void Screen::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (dc == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(window_, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    const window::Fit fit = window::Centred(frame_width_, frame_height_, w, h);
    const int k = fit.scale;
    const int left = fit.left;
    const int top = fit.top;
    const int right = left + frame_width_ * k;
    const int bottom = top + frame_height_ * k;

    // Black around the picture, each side a rectangle of its own so that no pixel of the
    // picture is painted twice.
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT sides[] = {
        {0, 0, w, top}, {0, bottom, w, h}, {0, top, left, bottom}, {right, top, w, bottom}};
    for (const RECT &side : sides) {
        if (side.right > side.left && side.bottom > side.top) {
            FillRect(dc, &side, black);
        }
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, left, top, frame_width_ * k, frame_height_ * k, 0, 0, frame_width_,
                  frame_height_, pixels_.data(), info_, DIB_RGB_COLORS, SRCCOPY);
    EndPaint(window_, &paint);
}

bool Screen::Present(const Cube3dFrame &frame) {
    if (Gone()) {
        return false;
    }
    if (frame.width <= 0 || frame.height <= 0 || frame.width % 4 != 0) {
        return true;
    }
    frame_width_ = frame.width;
    frame_height_ = frame.height;
    BITMAPINFOHEADER &header = info_->bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = frame.width;
    // Negative: the rows go from the top, as the frame's do.
    header.biHeight = -frame.height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biClrUsed = CUBE3D_PALETTE_SIZE;
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        info_->bmiColors[i] = {frame.palette[i][2], frame.palette[i][1], frame.palette[i][0], 0};
    }
    const std::size_t n = static_cast<std::size_t>(frame.width) * frame.height;
    pixels_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        pixels_[i] = frame.pixels[i] % CUBE3D_PALETTE_SIZE;
    }
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    return !Gone();
}

RECT Screen::MonitorRect() const {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcMonitor;
}

void Screen::ToggleFullScreen() {
    if (!full_screen_) {
        placement_.length = sizeof placement_;
        GetWindowPlacement(window_, &placement_);
        const RECT all = MonitorRect();
        refits_left_ = 2;
        SetWindowLongPtrW(window_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(window_, HWND_TOP, all.left, all.top, all.right - all.left,
                     all.bottom - all.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        refits_left_ = 0;
        SetWindowLongPtrW(window_, GWL_STYLE, WindowStyle | WS_VISIBLE);
        SetWindowPlacement(window_, &placement_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    full_screen_ = !full_screen_;
    InvalidateRect(window_, nullptr, FALSE);
}

bool Screen::Gone() {
    if (!gone_) {
        return false;
    }
    if (!gone_said_) {
        std::fprintf(stderr, "cube3d: the window was destroyed by another program\n");
        gone_said_ = true;
    }
    return true;
}

bool Screen::Pump(bool wait) {
    MSG message;
    if (wait) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) {
            return false;
        }
        // Asked to quit, the program ends as on Esc.
        if (got == 0) {
            closed_ = true;
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    while (!destroyed_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (message.message == WM_QUIT) {
            closed_ = true;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

bool Screen::KeyPending() {
    if (keys_.empty() && !destroyed_) {
        Pump(false);
    }
    return !keys_.empty() || closed_ || Gone();
}

int Screen::ReadKey() {
    // Keys typed into a window that is gone end with it: the run did not end as the user asked.
    while (keys_.empty()) {
        if (Gone()) {
            return CUBE3D_KEY_FAILED;
        }
        if (closed_) {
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
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Screen, "window")

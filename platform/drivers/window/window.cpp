// The window display driver: the framebuffer in an SDL2 window, keys from that window.
//
// The window shows the frame at a whole scale factor, nearest-neighbour, centred with black
// around it; it keeps its own copy of the last frame so that it can redraw on its own whenever
// the window is uncovered, resized, restored or put in full screen (F11).
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include "keymap.h"
#include "scale.h"
#include "wayland_connection.h"
#include "x11_safety.h"
#include "x11_window_manager.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int Width = CUBE3D_SCREEN_WIDTH;
constexpr int Height = CUBE3D_SCREEN_HEIGHT;
using window::MaxScale;

struct WindowDeleter {
    void operator()(SDL_Window *W) const {
        SDL_DestroyWindow(W);
    }
};
struct RendererDeleter {
    void operator()(SDL_Renderer *R) const {
        SDL_DestroyRenderer(R);
    }
};
struct TextureDeleter {
    void operator()(SDL_Texture *T) const {
        SDL_DestroyTexture(T);
    }
};

// SDL's video subsystem, and nothing else of SDL, for as long as the driver is open. SDL is
// shut down completely afterwards, as nothing else in the process uses it.
class VideoSubsystem {
  public:
    VideoSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoSubsystem() {
        Quit();
    }
    VideoSubsystem(const VideoSubsystem &) = delete;
    VideoSubsystem &operator=(const VideoSubsystem &) = delete;

    bool Ok() const {
        return ok_;
    }

    void Quit() {
        if (!live_) {
            return;
        }
        // Marked before SDL is shut down, so that a display lost meanwhile cannot lead here again.
        live_ = false;
        if (ok_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        SDL_Quit();
    }

    // For a display that is gone: SDL's state refers to it and must be left alone.
    void Abandon() {
        live_ = false;
    }

  private:
    bool ok_;
    bool live_ = true;
};

bool HasText(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value != nullptr && Value[0] != '\0';
}

// The largest whole factor at which the window and its frame fit the display's usable area.
int FittingScale() {
    // Room left for the window manager's frame and title bar.
    constexpr int FrameAllowanceX = 32;
    constexpr int FrameAllowanceY = 64;
    SDL_Rect Usable;
    if (SDL_GetDisplayUsableBounds(0, &Usable) != 0) {
        return 1;
    }
    int K = std::min((Usable.w - FrameAllowanceX) / Width, (Usable.h - FrameAllowanceY) / Height);
    return std::clamp(K, 1, MaxScale);
}

class Screen {
  public:
    Screen() = default;
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool Open(std::string &Why);
    // False when the display or the window is gone.
    bool Present(const Cube3dFrame &Frame);
    bool KeyPending();
    int ReadKey();

  private:
    // Runs work with the display guarded, unless SDL's objects were abandoned; after the X
    // server is lost, abandons them, marks the screen lost and says so.
    template <class Job> void Guarded(Job &&Work);
    void Abandon();
    // Marks the screen lost, saying why once.
    void Lose(const std::string &Reason);
    // True once another program has destroyed the window; says so the first time.
    bool WindowGone();

    void Handle(const SDL_Event &Event);
    void Drain();
    void WaitForEvent();
    void Redraw();
    void Upload();
    void Show(const Cube3dFrame &Frame);
    void ToggleFullScreen();

    // Declared first so that they outlive SDL's teardown, which may still meet a dead display
    // or the answer to an event sent to a window that is gone.
    std::optional<window::SendEventErrorFilter> error_filter_;
    std::optional<window::WindowDestroyWatch> destroy_watch_;
    std::optional<window::DisplayLossGuard> loss_guard_;
    std::optional<window::WaylandConnection> wayland_;
    std::optional<VideoSubsystem> video_;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;

    std::vector<Uint32> pixels_;
    int frame_width_ = Width;
    int frame_height_ = Height;

    window::KeyDecoder decoder_;
    std::deque<std::uint8_t> keys_;
    bool closed_ = false;
    // The display is gone; on X11 SDL's objects were then abandoned too.
    bool lost_ = false;
    bool abandoned_ = false;
    bool wait_failed_ = false;
    bool needs_redraw_ = false;
    bool gone_said_ = false;
};

// Set once SDL has been left behind on a lost display: it cannot be started again in this process.
bool GSdlAbandoned = false;

bool Screen::Open(std::string &Why) {
    if (GSdlAbandoned) {
        Why = "the display was lost earlier in this run";
        return false;
    }
    if (const char *NotThere = devices::NotAdvertised(devices::Device::Display)) {
        Why = NotThere;
        return false;
    }
    const std::optional<int> Scale = window::ScaleSetting();
    if (!Scale) {
        Why = window::ScaleRefused();
        return false;
    }

    // Only the advertised displays: left to itself SDL would go on to a console or an invisible
    // driver, or make Wayland's library complain about a compositor nobody advertised. A
    // driver the user names in SDL_VIDEODRIVER still wins over this.
    const bool X11 = HasText("DISPLAY");
    const bool Wayland = HasText("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, X11 && Wayland ? "x11,wayland" : X11 ? "x11" : "wayland");
    // The program's signals stay the program's: Ctrl+C in the terminal still interrupts it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A program that waits for keys for hours must not hold off the screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Where the video backend keeps a framebuffer for the window (X11), the picture goes
    // straight to it in software: exact pixels, and no OpenGL driver (with its threads and
    // memory) loaded for a 16-colour picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    error_filter_.emplace();
    video_.emplace();
    if (!video_->Ok()) {
        std::string Displays;
        if (X11) {
            Displays = std::getenv("DISPLAY");
        }
        if (Wayland) {
            Displays +=
                std::string(X11 ? " or " : "") + "Wayland " + std::getenv("WAYLAND_DISPLAY");
        }
        Why = "cannot reach the display " + Displays + " (" + SDL_GetError() + ")";
        return false;
    }
    const char *Driver = SDL_GetCurrentVideoDriver();
    if (Driver == nullptr || std::strcmp(Driver, "offscreen") == 0 ||
        std::strcmp(Driver, "dummy") == 0) {
        Why = std::string("SDL offers only the invisible '") + (Driver ? Driver : "?") +
              "' video driver";
        return false;
    }

    const int K = *Scale != 0 ? *Scale : FittingScale();
    window_.reset(SDL_CreateWindow("cube3d", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width * K, Height * K,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        Why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_.get(), Width, Height);
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    // A backend without a framebuffer of its own (SDL 2's Wayland) is drawn through a renderer
    // it has, OpenGL or OpenGL ES over EGL. The picture is still a texture copied at a whole
    // factor: every window pixel's centre then lies inside one texel, never on an edge, and
    // nearest-neighbour sampling shows each pixel exactly.
    if (!renderer_) {
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    }
    if (!renderer_) {
        Why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    pixels_.assign(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
    Upload();
    if (!texture_) {
        Why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    destroy_watch_.emplace(window_.get());
    loss_guard_.emplace(window_.get());
    wayland_.emplace(window_.get());

    // The program only listens for keys; the pointer's comings and goings need not wake it.
    for (Uint32 Type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                        SDL_KEYUP, SDL_TEXTEDITING}) {
        SDL_EventState(Type, SDL_IGNORE);
    }
    SDL_StartTextInput();
    SDL_RaiseWindow(window_.get());
    Redraw();
    return true;
}

// A Wayland connection that broke is closed as usual: what SDL sends on it is dropped.
Screen::~Screen() {
    Guarded([this] {
        texture_.reset();
        renderer_.reset();
        window_.reset();
        wayland_.reset();
        if (video_) {
            video_->Quit();
        }
    });
}

template <class Job> void Screen::Guarded(Job &&Work) {
    if (abandoned_) {
        return;
    }
    if (!loss_guard_) {
        Work();
        return;
    }
    auto Call = [](void *Context) { (*static_cast<Job *>(Context))(); };
    if (!loss_guard_->Run(Call, &Work)) {
        Lose("");
        Abandon();
    }
}

void Screen::Lose(const std::string &Reason) {
    if (!lost_) {
        std::fprintf(stderr, "cube3d: the connection to the display was lost%s\n", Reason.c_str());
    }
    lost_ = true;
}

// SDL's objects on a lost display are let go of, not destroyed: destroying them would talk to
// the display again.
void Screen::Abandon() {
    static_cast<void>(texture_.release());
    static_cast<void>(renderer_.release());
    static_cast<void>(window_.release());
    if (video_) {
        video_->Abandon();
    }
    abandoned_ = true;
    GSdlAbandoned = true;
}

bool Screen::WindowGone() {
    if (!destroy_watch_ || !destroy_watch_->Gone()) {
        return false;
    }
    if (!gone_said_) {
        std::fprintf(stderr, "cube3d: the window was destroyed by another program\n");
        gone_said_ = true;
    }
    return true;
}

// (Re)creates the texture at the frame's size and fills it from the kept copy.
void Screen::Upload() {
    if (!texture_) {
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, frame_width_, frame_height_));
        if (!texture_) {
            return;
        }
        SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(texture_.get(), nullptr, pixels_.data(),
                      frame_width_ * static_cast<int>(sizeof(Uint32)));
}

void Screen::Redraw() {
    needs_redraw_ = false;
    int W = 0;
    int H = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &W, &H);
    const window::Fit Fit = window::Centred(frame_width_, frame_height_, W, H);
    const SDL_Rect Target{Fit.left, Fit.top, frame_width_ * Fit.scale, frame_height_ * Fit.scale};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &Target);
    SDL_RenderPresent(renderer_.get());
}

void Screen::Show(const Cube3dFrame &Frame) {
    if (Frame.width != frame_width_ || Frame.height != frame_height_) {
        frame_width_ = Frame.width;
        frame_height_ = Frame.height;
        texture_.reset();
    }
    Uint32 Colours[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colours[I] = 0xFF000000u | Uint32{Frame.palette[I][0]} << 16 |
                     Uint32{Frame.palette[I][1]} << 8 | Uint32{Frame.palette[I][2]};
    }
    const std::size_t N = static_cast<std::size_t>(frame_width_) * frame_height_;
    pixels_.resize(N);
    for (std::size_t I = 0; I < N; ++I) {
        pixels_[I] = Colours[Frame.pixels[I] % CUBE3D_PALETTE_SIZE];
    }
    Upload();
    Redraw();
}

bool Screen::Present(const Cube3dFrame &Frame) {
    if (Frame.width > 0 && Frame.height > 0 && !lost_ && !WindowGone()) {
        Guarded([&] { Show(Frame); });
    }
    return !lost_ && !WindowGone();
}

void Screen::ToggleFullScreen() {
    const bool Full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    // Asked of nobody who can grant it, full screen would leave the window as it is while SDL
    // drew the screen's size into it; F11 then does nothing. Leaving full screen always works.
    if (!Full && !window::FullScreenCanBeGranted(window_.get())) {
        return;
    }
    SDL_SetWindowFullscreen(window_.get(), Full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_redraw_ = true;
}

void Screen::Handle(const SDL_Event &Event) {
    if (destroy_watch_ && destroy_watch_->Gone(Event)) {
        return;
    }
    if (Event.type == SDL_QUIT && wayland_) {
        if (const std::optional<std::string> Why = wayland_->Broken()) {
            Lose(": " + *Why);
            return;
        }
    }
    if (Event.type == SDL_WINDOWEVENT) {
        switch (Event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            needs_redraw_ = true;
            break;
        default:
            break;
        }
    } else if (Event.type == SDL_RENDER_TARGETS_RESET || Event.type == SDL_RENDER_DEVICE_RESET) {
        if (Event.type == SDL_RENDER_DEVICE_RESET) {
            texture_.reset();
        }
        Upload();
        needs_redraw_ = true;
    }

    const window::Decoded D = decoder_.Feed(Event);
    switch (D.action) {
    case window::Decoded::Action::Keys:
        if (!closed_) {
            keys_.insert(keys_.end(), D.bytes, D.bytes + D.count);
        }
        break;
    case window::Decoded::Action::ToggleFullScreen:
        ToggleFullScreen();
        break;
    case window::Decoded::Action::Close:
        // Closing the window ends the input, which the kernel reads as Esc; what was typed
        // before it still comes first.
        closed_ = true;
        break;
    case window::Decoded::Action::None:
        break;
    }
}

void Screen::Drain() {
    SDL_Event Event;
    while (!lost_ && SDL_PollEvent(&Event) != 0) {
        Handle(Event);
    }
    if (needs_redraw_ && !lost_ && !WindowGone()) {
        Redraw();
    }
}

void Screen::WaitForEvent() {
    SDL_Event Event;
    if (SDL_WaitEvent(&Event) == 0) {
        wait_failed_ = true;
        return;
    }
    Handle(Event);
    Drain();
}

bool Screen::KeyPending() {
    if (keys_.empty() && !lost_) {
        Guarded([this] { Drain(); });
    }
    return !keys_.empty() || closed_ || lost_ || WindowGone();
}

int Screen::ReadKey() {
    // Keys typed into a window that is gone end with it: the run did not end as the user asked.
    if (WindowGone()) {
        return CUBE3D_KEY_FAILED;
    }
    while (keys_.empty()) {
        if (lost_ || WindowGone()) {
            return CUBE3D_KEY_FAILED;
        }
        if (closed_) {
            return CUBE3D_KEY_END;
        }
        Guarded([this] { WaitForEvent(); });
        if (wait_failed_) {
            std::fprintf(stderr, "cube3d: waiting for a key in the window failed: %s\n",
                         SDL_GetError());
            return CUBE3D_KEY_FAILED;
        }
    }
    const int Key = keys_.front();
    keys_.pop_front();
    return Key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Screen, "window")

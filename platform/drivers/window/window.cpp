// The window display driver: the framebuffer in an SDL2 window, keys from that window.
//
// The window shows the frame at a whole scale factor, nearest-neighbour, centred with black
// around it; it keeps its own copy of the last frame so that it can redraw on its own whenever
// the window is uncovered, resized, restored or put in full screen (F11).
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/escape.h"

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
    void operator()(SDL_Window *w) const {
        SDL_DestroyWindow(w);
    }
};
struct RendererDeleter {
    void operator()(SDL_Renderer *r) const {
        SDL_DestroyRenderer(r);
    }
};
struct TextureDeleter {
    void operator()(SDL_Texture *t) const {
        SDL_DestroyTexture(t);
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

bool HasText(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// The largest whole factor at which the window and its frame fit the display's usable area.
int FittingScale() {
    // Room left for the window manager's frame and title bar.
    constexpr int FrameAllowanceX = 32;
    constexpr int FrameAllowanceY = 64;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 1;
    }
    int k = std::min((usable.w - FrameAllowanceX) / Width, (usable.h - FrameAllowanceY) / Height);
    return std::clamp(k, 1, MaxScale);
}

class Screen {
  public:
    Screen() = default;
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    bool Open(std::string &why);
    // False when the display or the window is gone.
    bool Present(const Cube3dFrame &frame);
    bool KeyPending();
    int ReadKey();

  private:
    // Runs work with the display guarded, unless SDL's objects were abandoned; after the X
    // server is lost, abandons them, marks the screen lost and says so.
    template <class Work> void Guarded(Work &&work);
    void Abandon();
    // Marks the screen lost, saying why once.
    void Lose(const std::string &reason);
    // True once another program has destroyed the window; says so the first time.
    bool WindowGone();

    void Handle(const SDL_Event &event);
    void Drain();
    void WaitForEvent();
    void Redraw();
    void Upload();
    void Show(const Cube3dFrame &frame);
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
bool g_sdl_abandoned = false;

bool Screen::Open(std::string &why) {
    if (g_sdl_abandoned) {
        why = "the display was lost earlier in this run";
        return false;
    }
    if (const char *not_there = devices::NotAdvertised(devices::Device::Display)) {
        why = not_there;
        return false;
    }
    const std::optional<int> scale = window::ScaleSetting();
    if (!scale) {
        why = window::ScaleRefused();
        return false;
    }

    // Only the advertised displays: left to itself SDL would go on to a console or an invisible
    // driver, or make Wayland's library complain about a compositor nobody advertised. A
    // driver the user names in SDL_VIDEODRIVER still wins over this.
    const bool x11 = HasText("DISPLAY");
    const bool wayland = HasText("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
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
        std::string displays;
        if (x11) {
            displays = std::getenv("DISPLAY");
        }
        if (wayland) {
            displays +=
                std::string(x11 ? " or " : "") + "Wayland " + std::getenv("WAYLAND_DISPLAY");
        }
        why = "cannot reach the display " + displays + " (" + SDL_GetError() + ")";
        return false;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        why = std::string("SDL offers only the invisible '") + (driver ? driver : "?") +
              "' video driver";
        return false;
    }

    const int k = *scale != 0 ? *scale : FittingScale();
    window_.reset(SDL_CreateWindow("cube3d", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width * k, Height * k,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) {
        why = std::string("cannot open a window: ") + SDL_GetError();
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
        why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    pixels_.assign(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
    Upload();
    if (!texture_) {
        why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    destroy_watch_.emplace(window_.get());
    loss_guard_.emplace(window_.get());
    wayland_.emplace(window_.get());

    // The program only listens for keys; the pointer's comings and goings need not wake it.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                        SDL_KEYUP, SDL_TEXTEDITING}) {
        SDL_EventState(type, SDL_IGNORE);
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

template <class Work> void Screen::Guarded(Work &&work) {
    if (abandoned_) {
        return;
    }
    if (!loss_guard_) {
        work();
        return;
    }
    auto call = [](void *context) { (*static_cast<Work *>(context))(); };
    if (!loss_guard_->Run(call, &work)) {
        Lose("");
        Abandon();
    }
}

void Screen::Lose(const std::string &reason) {
    if (!lost_) {
        std::fprintf(stderr, "cube3d: the connection to the display was lost%s\n",
                     escape::Shown(reason).c_str());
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
    g_sdl_abandoned = true;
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
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    const window::Fit fit = window::Centred(frame_width_, frame_height_, w, h);
    const SDL_Rect target{fit.left, fit.top, frame_width_ * fit.scale, frame_height_ * fit.scale};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
    SDL_RenderPresent(renderer_.get());
}

void Screen::Show(const Cube3dFrame &frame) {
    if (frame.width != frame_width_ || frame.height != frame_height_) {
        frame_width_ = frame.width;
        frame_height_ = frame.height;
        texture_.reset();
    }
    Uint32 colours[CUBE3D_PALETTE_SIZE];
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        colours[i] = 0xFF000000u | Uint32{frame.palette[i][0]} << 16 |
                     Uint32{frame.palette[i][1]} << 8 | Uint32{frame.palette[i][2]};
    }
    const std::size_t n = static_cast<std::size_t>(frame_width_) * frame_height_;
    pixels_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        pixels_[i] = colours[frame.pixels[i] % CUBE3D_PALETTE_SIZE];
    }
    Upload();
    Redraw();
}

bool Screen::Present(const Cube3dFrame &frame) {
    if (frame.width > 0 && frame.height > 0 && !lost_ && !WindowGone()) {
        Guarded([&] { Show(frame); });
    }
    return !lost_ && !WindowGone();
}

void Screen::ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    // Asked of nobody who can grant it, full screen would leave the window as it is while SDL
    // drew the screen's size into it; F11 then does nothing. Leaving full screen always works.
    if (!full && !window::FullScreenCanBeGranted(window_.get())) {
        return;
    }
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_redraw_ = true;
}

void Screen::Handle(const SDL_Event &event) {
    if (destroy_watch_ && destroy_watch_->Gone(event)) {
        return;
    }
    if (event.type == SDL_QUIT && wayland_) {
        if (const std::optional<std::string> why = wayland_->Broken()) {
            Lose(": " + *why);
            return;
        }
    }
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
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
    } else if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        if (event.type == SDL_RENDER_DEVICE_RESET) {
            texture_.reset();
        }
        Upload();
        needs_redraw_ = true;
    }

    const window::Decoded d = decoder_.Feed(event);
    switch (d.action) {
    case window::Decoded::Action::Keys:
        if (!closed_) {
            keys_.insert(keys_.end(), d.bytes, d.bytes + d.count);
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
    SDL_Event event;
    while (!lost_ && SDL_PollEvent(&event) != 0) {
        Handle(event);
    }
    if (needs_redraw_ && !lost_ && !WindowGone()) {
        Redraw();
    }
}

void Screen::WaitForEvent() {
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) {
        wait_failed_ = true;
        return;
    }
    Handle(event);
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
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Screen, "window")

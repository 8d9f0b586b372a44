// The window display driver: the framebuffer in an SDL2 window, keys from that window.
//
// The window shows the frame at a whole scale factor, nearest-neighbour, centred with black
// around it; it keeps its own copy of the last frame so that it can redraw on its own whenever
// the window is uncovered, resized, restored or put in full screen (F11). Of each frame only
// the rectangle that changed is converted into that copy and into the texture; the texture is
// still copied to the window whole, as SDL leaves the back buffer undefined after a present.
#include "platform/devices.h"
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/escape.h"

#include "frame_changes.h"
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
    VideoSubsystem() : Ok_(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {}
    ~VideoSubsystem() {
        Quit();
    }
    VideoSubsystem(const VideoSubsystem &) = delete;
    VideoSubsystem &operator=(const VideoSubsystem &) = delete;

    bool Ok() const {
        return Ok_;
    }

    void Quit() {
        if (!Live_) {
            return;
        }
        // Marked before SDL is shut down, so that a display lost meanwhile cannot lead here again.
        Live_ = false;
        if (Ok_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        SDL_Quit();
    }

    // For a display that is gone: SDL's state refers to it and must be left alone.
    void Abandon() {
        Live_ = false;
    }

  private:
    bool Ok_;
    bool Live_ = true;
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
    // Open's steps: SDL's video with the hints it is started with, refusing a display nobody
    // sees; the window at a scale, with its renderer and texture; what the window listens to.
    bool StartVideo(std::string &Why);
    bool MakeWindow(int Scale, std::string &Why);
    void Listen();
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
    // Puts Part of the kept copy into the texture, or all of it into a texture made anew at
    // the frame's size; with no part, all of it.
    void Upload(const window::Area &Part);
    void Upload();
    void Show(const Cube3dFrame &Frame);
    void ToggleFullScreen();

    // Declared first so that they outlive SDL's teardown, which may still meet a dead display
    // or the answer to an event sent to a window that is gone.
    std::optional<window::SendEventErrorFilter> ErrorFilter_;
    std::optional<window::WindowDestroyWatch> DestroyWatch_;
    std::optional<window::DisplayLossGuard> LossGuard_;
    std::optional<window::WaylandConnection> Wayland_;
    std::optional<VideoSubsystem> Video_;
    std::unique_ptr<SDL_Window, WindowDeleter> Window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> Renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> Texture_;

    std::vector<Uint32> Pixels_;
    int FrameWidth_ = Width;
    int FrameHeight_ = Height;
    window::FrameChanges Changes_;

    window::KeyDecoder Decoder_;
    std::deque<std::uint8_t> Keys_;
    bool Closed_ = false;
    // The display is gone; on X11 SDL's objects were then abandoned too.
    bool Lost_ = false;
    bool Abandoned_ = false;
    bool WaitFailed_ = false;
    bool NeedsRedraw_ = false;
    bool GoneSaid_ = false;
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
    if (!StartVideo(Why) || !MakeWindow(*Scale != 0 ? *Scale : FittingScale(), Why)) {
        return false;
    }
    Listen();
    Redraw();
    return true;
}

bool Screen::StartVideo(std::string &Why) {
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

    ErrorFilter_.emplace();
    Video_.emplace();
    if (!Video_->Ok()) {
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
    return true;
}

bool Screen::MakeWindow(int Scale, std::string &Why) {
    Window_.reset(SDL_CreateWindow("cube3d", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   Width * Scale, Height * Scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!Window_) {
        Why = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(Window_.get(), Width, Height);
    Renderer_.reset(SDL_CreateRenderer(Window_.get(), -1, SDL_RENDERER_SOFTWARE));
    // A backend without a framebuffer of its own (SDL 2's Wayland) is drawn through a renderer
    // it has, OpenGL or OpenGL ES over EGL. The picture is still a texture copied at a whole
    // factor: every window pixel's centre then lies inside one texel, never on an edge, and
    // nearest-neighbour sampling shows each pixel exactly.
    if (!Renderer_) {
        Renderer_.reset(SDL_CreateRenderer(Window_.get(), -1, 0));
    }
    if (!Renderer_) {
        Why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    Pixels_.assign(static_cast<std::size_t>(Width) * Height, 0xFF000000u);
    Upload();
    if (!Texture_) {
        Why = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Screen::Listen() {
    DestroyWatch_.emplace(Window_.get());
    LossGuard_.emplace(Window_.get());
    Wayland_.emplace(Window_.get());
    // The program only listens for keys; the pointer's comings and goings need not wake it.
    for (Uint32 Type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                        SDL_KEYUP, SDL_TEXTEDITING}) {
        SDL_EventState(Type, SDL_IGNORE);
    }
    SDL_StartTextInput();
    SDL_RaiseWindow(Window_.get());
}

// A Wayland connection that broke is closed as usual: what SDL sends on it is dropped.
Screen::~Screen() {
    Guarded([this] {
        Texture_.reset();
        Renderer_.reset();
        Window_.reset();
        Wayland_.reset();
        if (Video_) {
            Video_->Quit();
        }
    });
}

template <class Job> void Screen::Guarded(Job &&Work) {
    if (Abandoned_) {
        return;
    }
    if (!LossGuard_) {
        Work();
        return;
    }
    auto Call = [](void *Context) { (*static_cast<Job *>(Context))(); };
    if (!LossGuard_->Run(Call, &Work)) {
        Lose("");
        Abandon();
    }
}

void Screen::Lose(const std::string &Reason) {
    if (!Lost_) {
        std::fprintf(stderr, "cube3d: the connection to the display was lost%s\n",
                     escape::Shown(Reason).c_str());
    }
    Lost_ = true;
}

// SDL's objects on a lost display are let go of, not destroyed: destroying them would talk to
// the display again.
void Screen::Abandon() {
    static_cast<void>(Texture_.release());
    static_cast<void>(Renderer_.release());
    static_cast<void>(Window_.release());
    if (Video_) {
        Video_->Abandon();
    }
    Abandoned_ = true;
    GSdlAbandoned = true;
}

bool Screen::WindowGone() {
    if (!DestroyWatch_ || !DestroyWatch_->Gone()) {
        return false;
    }
    if (!GoneSaid_) {
        std::fprintf(stderr, "cube3d: the window was destroyed by another program\n");
        GoneSaid_ = true;
    }
    return true;
}

void Screen::Upload(const window::Area &Part) {
    window::Area Rect = Part;
    if (!Texture_) {
        Texture_.reset(SDL_CreateTexture(Renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, FrameWidth_, FrameHeight_));
        if (!Texture_) {
            return;
        }
        SDL_SetTextureScaleMode(Texture_.get(), SDL_ScaleModeNearest);
        Rect = {0, 0, FrameWidth_, FrameHeight_};
    }
    const SDL_Rect Target{Rect.X, Rect.Y, Rect.Width, Rect.Height};
    SDL_UpdateTexture(Texture_.get(), &Target,
                      &Pixels_[static_cast<std::size_t>(Rect.Y) * FrameWidth_ + Rect.X],
                      FrameWidth_ * static_cast<int>(sizeof(Uint32)));
}

void Screen::Upload() {
    Upload({0, 0, FrameWidth_, FrameHeight_});
}

void Screen::Redraw() {
    NeedsRedraw_ = false;
    int W = 0;
    int H = 0;
    SDL_GetRendererOutputSize(Renderer_.get(), &W, &H);
    const window::Fit Fit = window::Centred(FrameWidth_, FrameHeight_, W, H);
    const SDL_Rect Target{Fit.Left, Fit.Top, FrameWidth_ * Fit.Scale, FrameHeight_ * Fit.Scale};
    SDL_SetRenderDrawColor(Renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(Renderer_.get());
    SDL_RenderCopy(Renderer_.get(), Texture_.get(), nullptr, &Target);
    SDL_RenderPresent(Renderer_.get());
}

void Screen::Show(const Cube3dFrame &Frame) {
    if (Frame.width != FrameWidth_ || Frame.height != FrameHeight_) {
        FrameWidth_ = Frame.width;
        FrameHeight_ = Frame.height;
        Texture_.reset();
    }
    Uint32 Colours[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colours[I] = 0xFF000000u | Uint32{Frame.palette[I][0]} << 16 |
                     Uint32{Frame.palette[I][1]} << 8 | Uint32{Frame.palette[I][2]};
    }
    Pixels_.resize(static_cast<std::size_t>(FrameWidth_) * FrameHeight_);
    const window::Area Changed = Changes_.Take(Frame);
    window::Convert(Frame, Changed, Colours, Pixels_.data());
    Upload(Changed);
    Redraw();
}

bool Screen::Present(const Cube3dFrame &Frame) {
    if (Frame.width > 0 && Frame.height > 0 && !Lost_ && !WindowGone()) {
        Guarded([&] { Show(Frame); });
    }
    return !Lost_ && !WindowGone();
}

void Screen::ToggleFullScreen() {
    const bool Full = (SDL_GetWindowFlags(Window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
    // Asked of nobody who can grant it, full screen would leave the window as it is while SDL
    // drew the screen's size into it; F11 then does nothing. Leaving full screen always works.
    if (!Full && !window::FullScreenCanBeGranted(Window_.get())) {
        return;
    }
    SDL_SetWindowFullscreen(Window_.get(), Full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    NeedsRedraw_ = true;
}

void Screen::Handle(const SDL_Event &Event) {
    if (DestroyWatch_ && DestroyWatch_->Gone(Event)) {
        return;
    }
    if (Event.type == SDL_QUIT && Wayland_) {
        if (const std::optional<std::string> Why = Wayland_->Broken()) {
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
            NeedsRedraw_ = true;
            break;
        default:
            break;
        }
    } else if (Event.type == SDL_RENDER_TARGETS_RESET || Event.type == SDL_RENDER_DEVICE_RESET) {
        if (Event.type == SDL_RENDER_DEVICE_RESET) {
            Texture_.reset();
        }
        Upload();
        NeedsRedraw_ = true;
    }

    const window::Decoded D = Decoder_.Feed(Event);
    switch (D.Do) {
    case window::Decoded::Action::Keys:
        if (!Closed_) {
            Keys_.insert(Keys_.end(), D.Bytes, D.Bytes + D.Count);
        }
        break;
    case window::Decoded::Action::ToggleFullScreen:
        ToggleFullScreen();
        break;
    case window::Decoded::Action::Close:
        // Closing the window ends the input, which the kernel reads as Esc; what was typed
        // before it still comes first.
        Closed_ = true;
        break;
    case window::Decoded::Action::None:
        break;
    }
}

void Screen::Drain() {
    SDL_Event Event;
    while (!Lost_ && SDL_PollEvent(&Event) != 0) {
        Handle(Event);
    }
    if (NeedsRedraw_ && !Lost_ && !WindowGone()) {
        Redraw();
    }
}

void Screen::WaitForEvent() {
    SDL_Event Event;
    if (SDL_WaitEvent(&Event) == 0) {
        WaitFailed_ = true;
        return;
    }
    Handle(Event);
    Drain();
}

bool Screen::KeyPending() {
    if (Keys_.empty() && !Lost_) {
        Guarded([this] { Drain(); });
    }
    return !Keys_.empty() || Closed_ || Lost_ || WindowGone();
}

int Screen::ReadKey() {
    // Keys typed into a window that is gone end with it: the run did not end as the user asked.
    if (WindowGone()) {
        return CUBE3D_KEY_FAILED;
    }
    while (Keys_.empty()) {
        if (Lost_ || WindowGone()) {
            return CUBE3D_KEY_FAILED;
        }
        if (Closed_) {
            return CUBE3D_KEY_END;
        }
        Guarded([this] { WaitForEvent(); });
        if (WaitFailed_) {
            std::fprintf(stderr, "cube3d: waiting for a key in the window failed: %s\n",
                         SDL_GetError());
            return CUBE3D_KEY_FAILED;
        }
    }
    const int Key = Keys_.front();
    Keys_.pop_front();
    return Key;
}

} // namespace

CUBE3D_EXPORT_DRIVER(Screen, "window")

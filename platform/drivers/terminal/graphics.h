// How the picture reaches the terminal: as character cells (cells.h, written by us), or as
// pixels through the kitty graphics protocol or sixel. The mode is what the terminal says it
// can show when asked at open, or what CUBE3D_TERMINAL_GRAPHICS says; pixels need room for
// the picture at least once over, and cells are used while there is less.
#pragma once

#include "answers.h"
#include "input.h"
#include "kitty.h"
#include "pixels.h"
#include "sixel_encoder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace terminal {

enum class GraphicsMode { Cells, Kitty, Sixel };

using Palette = std::array<std::array<std::uint8_t, 3>, 16>;

// What the setting asks for: nullopt for auto (and when not set).
struct GraphicsSetting {
    bool Valid = true;
    std::optional<GraphicsMode> Forced;
};
GraphicsSetting ParseGraphicsSetting(const char *Value);

// The first mode the terminal can show, in the order kitty, sixel, cells.
GraphicsMode ChooseMode(const TerminalAnswers &Answers);

// Whether the kitty graphics query may be sent to a terminal of this TERM, with this TMUX. tmux
// and GNU screen take an APC for a title (tmux shows it in its status line, and keeps it after
// the run), and pass no kitty graphics through: they are not asked.
bool KittyQueryIsSafe(const char *Term, const char *Tmux);

// How long the terminal is given to answer; every terminal answers the device attributes, so
// only one that never answers waits this long.
constexpr int AnswerWaitMs = 100;

class Graphics {
  public:
    // Reads the setting and, unless it says cells, asks the terminal on out_fd and reads its
    // answers from in_fd (which must be raw) into input, which keeps the keys typed meanwhile
    // and whatever comes after the wait. The kitty query is sent only in auto mode, and only
    // where kitty_query says it is safe. Empty, or why the setting is wrong.
    std::string Open(int InFd, int OutFd, const char *Setting, bool KittyQuery,
                     TerminalInput &Input);
    // Open in two steps, so that other work is done while the terminal answers: Ask reads the
    // setting and sends the questions (empty, or why the setting is wrong); Answer waits for
    // the answers (once, and not at all when nothing was asked) and sets the mode.
    std::string Ask(int OutFd, const char *Setting, bool KittyQuery);
    void Answer(int InFd, TerminalInput &Input);
    // Questions were sent whose answers were not waited for yet.
    bool Asking() const {
        return Asking_;
    }
    // Where the setting forces kitty or sixel and the terminal did not say it shows that, the
    // line for standard error that says so; else empty.
    const std::string &Unconfirmed() const {
        return Unconfirmed_;
    }

    GraphicsMode Mode() const {
        return Mode_;
    }
    // The terminal's size in cells, and in pixels as the terminal reports it (zeros when it
    // does not).
    void Resize(int Cols, int Rows, int PixelWidth, int PixelHeight);
    // Pixels are shown at the present size; else the picture goes out as cells.
    bool ShowsPixels() const {
        return Mode_ != GraphicsMode::Cells && Placement_.Scale > 0;
    }
    // Shows the picture, whose pixels differ from the last one's only in changed (nothing is
    // sent when that is empty); the whole picture when everything is asked for (after a resize
    // or a return from the background, when the terminal may have lost it), and when nothing
    // was shown at the present size or palette.
    void Present(const std::uint8_t *Pixels, int Width, int Height, const Palette &Palette,
                 const Rect &Changed, bool Everything);
    // The bytes that take every picture off the screen, as the terminal is given back.
    std::string LeaveBytes() const;
    // Sends those bytes.
    void Leave();

  private:
    void Send(const std::string &Bytes);
    void SendWhole(const std::uint8_t *Pixels, int Width, int Height);
    void SendRect(const std::uint8_t *Pixels, int Width, int Height, const Rect &Changed);
    void SendSixel(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen);
    // The kitty commands that send a rectangle of the screen, appended to Sent_ (nothing when
    // the picture cannot be written); Once for the first picture, which is sent once.
    void KittyPart(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen,
                   const std::string &Keys, const std::string &More, bool Once);

    int OutFd_ = -1;
    GraphicsSetting Wanted_;
    bool Asking_ = false;
    GraphicsMode Mode_ = GraphicsMode::Cells;
    TerminalAnswers Answers_;
    std::string Unconfirmed_;
    PixelArea Area_;
    Placement Placement_;
    SixelEncoder Sixel_;
    KittyEncoder Kitty_;
    // The part of the screen being sent as sixel, its room kept from one picture to the next.
    std::vector<std::uint8_t> Part_;
    // The bytes of a picture, their room kept from one picture to the next.
    std::string Sent_;
    Palette PaletteRgb_{};
    std::uint8_t Palette_[16][3] = {};
    bool HavePalette_ = false;
    // Whether the terminal shows a picture placed as Placement_ says.
    bool ShownValid_ = false;
};

} // namespace terminal

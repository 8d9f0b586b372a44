#include "graphics.h"

#include "escape_codes.h"
#include "kitty.h"
#include "output.h"
#include "platform/driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace terminal {

namespace {

// The one image kept on a kitty screen; changes are written into it.
constexpr int KittyImage = 1;
// xterm shows no sixel picture larger than this, and says nothing when it drops one.
constexpr int SixelLimit = 1000;

std::string CursorTo(int Col, int Row) {
    std::string Out = escapes::ControlSequence;
    Out += std::to_string(Row + 1);
    Out += escapes::ParameterSeparator;
    Out += std::to_string(Col + 1);
    Out += escapes::CursorPosition;
    return Out;
}

// How a piece Right x Down pixels from the scaled picture's corner (either less than 0 where it
// starts off the picture) stands on the picture's own pixels: how far into the one it starts on.
SixelEncoder::Scaling ScalingAt(int Right, int Down, int Scale) {
    const auto Into = [Scale](int Offset) { return (Offset % Scale + Scale) % Scale; };
    return {Scale, Into(Right), Into(Down)};
}

} // namespace

GraphicsSetting ParseGraphicsSetting(const char *Value) {
    GraphicsSetting Setting;
    if (Value == nullptr || *Value == '\0' || std::strcmp(Value, "auto") == 0) {
        return Setting;
    }
    if (std::strcmp(Value, "kitty") == 0) {
        Setting.Forced = GraphicsMode::Kitty;
    } else if (std::strcmp(Value, "sixel") == 0) {
        Setting.Forced = GraphicsMode::Sixel;
    } else if (std::strcmp(Value, "cells") == 0) {
        Setting.Forced = GraphicsMode::Cells;
    } else {
        Setting.Valid = false;
    }
    return Setting;
}

GraphicsMode ChooseMode(const TerminalAnswers &Answers) {
    if (Answers.Kitty) {
        return GraphicsMode::Kitty;
    }
    if (Answers.Sixel) {
        return GraphicsMode::Sixel;
    }
    return GraphicsMode::Cells;
}

bool KittyQueryIsSafe(const char *Term, const char *Tmux) {
    if (Tmux != nullptr && *Tmux != '\0') {
        return false;
    }
    const std::string Type = Term != nullptr ? Term : "";
    return Type.rfind("screen", 0) != 0 && Type.rfind("tmux", 0) != 0;
}

std::string Graphics::Open(int InFd, int OutFd, const char *Setting, bool KittyQuery,
                           TerminalInput &Input) {
    std::string Why = Ask(OutFd, Setting, KittyQuery);
    if (Why.empty()) {
        Answer(InFd, Input);
    }
    return Why;
}

std::string Graphics::Ask(int OutFd, const char *Setting, bool KittyQuery) {
    OutFd_ = OutFd;
    Wanted_ = ParseGraphicsSetting(Setting);
    if (!Wanted_.Valid) {
        return std::string("CUBE3D_TERMINAL_GRAPHICS is \"") + Setting +
               "\"; it can be auto, kitty, sixel or cells";
    }
    Mode_ = GraphicsMode::Cells;
    if (Wanted_.Forced == GraphicsMode::Cells) {
        return {};
    }
    // A forced mode still asks, for the cell size; forced kitty asks the kitty query too, so
    // that a terminal that does not say it shows kitty graphics can be said to, and forced
    // sixel needs no kitty answer.
    Send(TerminalQuestions(KittyQuery && Wanted_.Forced != GraphicsMode::Sixel));
    Asking_ = true;
    return {};
}

void Graphics::Answer(int InFd, TerminalInput &Input) {
    if (!Asking_) {
        return;
    }
    Asking_ = false;
    const GraphicsSetting Wanted = Wanted_;
    const auto Deadline = std::chrono::steady_clock::now() + Millis(AnswerWaitMs);
    while (!Input.AnswersDone()) {
        const auto Now = std::chrono::steady_clock::now();
        const auto Left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count();
        if (Left <= 0) {
            break;
        }
        pollfd In{InFd, POLLIN, 0};
        const int Ready = poll(&In, 1, static_cast<int>(Left) + 1);
        if (Ready < 0 && errno == EINTR) {
            continue;
        }
        if (Ready <= 0) {
            break;
        }
        std::uint8_t Buffer[512];
        const ssize_t N = read(InFd, Buffer, sizeof Buffer);
        if (N < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (N <= 0) {
            break;
        }
        Input.Feed(Buffer, static_cast<std::size_t>(N), SteadyNow());
    }
    Answers_ = Input.Answers();
    Mode_ = Wanted.Forced ? *Wanted.Forced : ChooseMode(Answers_);
    // A forced mode the terminal does not show leaves the screen black; the user is told why
    // it may be.
    const bool Kitty = Mode_ == GraphicsMode::Kitty;
    if (Wanted.Forced && !(Kitty ? Answers_.Kitty : Answers_.Sixel)) {
        Unconfirmed_ = std::string("cube3d: the terminal did not say it can show ") +
                       (Kitty ? "kitty graphics" : "sixel pictures") +
                       " (CUBE3D_TERMINAL_GRAPHICS=" + (Kitty ? "kitty" : "sixel") +
                       " sends them all the same)";
    }
}

void Graphics::Resize(int Cols, int Rows, int PixelWidth, int PixelHeight) {
    const bool Showed = ShowsPixels();
    // The text area's size, told when asked, gives the cells' size at the size of that time.
    if (Answers_.CellWidth <= 0 && Answers_.TextWidth > 0 && Answers_.TextHeight > 0 && Cols > 0 &&
        Rows > 0) {
        Answers_.CellWidth = Answers_.TextWidth / Cols;
        Answers_.CellHeight = Answers_.TextHeight / Rows;
    }
    // The window's size where the terminal reports it, else the cell size it answered.
    Area_ = PixelWidth > 0 && PixelHeight > 0
                ? AreaFromPixels(Cols, Rows, PixelWidth, PixelHeight)
                : AreaFromCells(Cols, Rows, Answers_.CellWidth, Answers_.CellHeight);
    if (Mode_ == GraphicsMode::Sixel && Area_.Rows > 0) {
        // A terminal moves the cursor to the row below a sixel picture, and scrolls the screen
        // when that row is off it: the last row is never drawn into.
        Area_.Rows -= 1;
    }
    Placement_ = PlacePicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, Area_);
    ShownValid_ = false;
    if (Showed && !ShowsPixels()) {
        Send(LeaveBytes());
    }
}

std::string Graphics::LeaveBytes() const {
    std::string Out;
    if (Mode_ == GraphicsMode::Kitty) {
        Out += KittyDelete(KittyImage);
    }
    if (Mode_ != GraphicsMode::Cells) {
        Out += escapes::ResetAttributes;
        Out += escapes::EraseScreen;
    }
    return Out;
}

void Graphics::Leave() {
    Send(LeaveBytes());
}

void Graphics::Send(const std::string &Bytes) {
    WriteAll(OutFd_, Bytes.data(), Bytes.size());
}

void Graphics::Present(const std::uint8_t *Pixels, int Width, int Height, const Palette &Palette,
                       const Rect &Changed, bool Everything) {
    if (!ShowsPixels()) {
        return;
    }
    if (!HavePalette_ || !(Palette == PaletteRgb_)) {
        PaletteRgb_ = Palette;
        for (std::size_t I = 0; I < Palette.size(); ++I) {
            for (std::size_t C = 0; C < 3; ++C) {
                Palette_[I][C] = Palette[I][C];
            }
        }
        HavePalette_ = true;
        Everything = true;
    }
    if (Everything || !ShownValid_) {
        SendWhole(Pixels, Width, Height);
        ShownValid_ = true;
    } else if (!Changed.Empty()) {
        SendRect(Pixels, Width, Height, Changed);
    }
}

void Graphics::SendWhole(const std::uint8_t *Pixels, int Width, int Height) {
    // The screen black around the picture, then the picture.
    std::string Clear = std::string(escapes::ResetOnBlack) + escapes::EraseScreen;
    if (Mode_ == GraphicsMode::Kitty) {
        Clear = KittyDelete(KittyImage) + Clear;
    }
    Send(Clear);
    const Rect Picture{Placement_.Left, Placement_.Top, Placement_.Width, Placement_.Height};
    if (Mode_ == GraphicsMode::Sixel) {
        SendSixel(Pixels, Width, Height, FromCellCorner(Picture, Area_));
        return;
    }
    // kitty places an image at a cell with an offset inside it, and leaves the cursor there.
    const std::string Keys = "a=T,i=" + std::to_string(KittyImage) +
                             ",C=1,X=" + std::to_string(Picture.X % Area_.CellWidth) +
                             ",Y=" + std::to_string(Picture.Y % Area_.CellHeight);
    Sent_ = CursorTo(Picture.X / Area_.CellWidth, Picture.Y / Area_.CellHeight);
    KittyPart(Pixels, Width, Height, Picture, Keys, "", true);
    Send(Sent_);
}

void Graphics::KittyPart(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen,
                         const std::string &Keys, const std::string &More, bool Once) {
    const Colours Colours =
        NumberColours(ColoursShown(Pixels, Width, Height, Placement_, Screen), Palette_);
    // The rectangle lies on the picture: the encoder is given the picture's own pixels under
    // it, which it widens to the scale and numbers as it packs them.
    const int Scale = Placement_.Scale;
    const int Right = Screen.X - Placement_.Left;
    const int Down = Screen.Y - Placement_.Top;
    const KittyEncoder::Source Source{Pixels + static_cast<std::ptrdiff_t>(Down / Scale) * Width +
                                          Right / Scale,
                                      Screen.Width,
                                      Screen.Height,
                                      Width,
                                      Scale,
                                      Right % Scale,
                                      Down % Scale,
                                      Colours.Map};
    Kitty_.CommandInto(Sent_, Keys, More, Source, Once, Colours.Rgb, Colours.Count);
}

void Graphics::SendRect(const std::uint8_t *Pixels, int Width, int Height, const Rect &Changed) {
    const Rect Screen = OnScreen(Changed, Placement_);
    if (Mode_ == GraphicsMode::Sixel) {
        SendSixel(Pixels, Width, Height, FromCellCorner(Screen, Area_));
        return;
    }
    // Written into the image where it changed.
    const std::string Keys = "a=f,r=1,i=" + std::to_string(KittyImage) +
                             ",x=" + std::to_string(Screen.X - Placement_.Left) +
                             ",y=" + std::to_string(Screen.Y - Placement_.Top);
    Sent_.clear();
    KittyPart(Pixels, Width, Height, Screen, Keys, "a=f,r=1", false);
    Send(Sent_);
}

void Graphics::SendSixel(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen) {
    // The largest picture the terminal states, when it does.
    const int MaxWidth = Answers_.SixelMaxWidth > 0 ? Answers_.SixelMaxWidth : SixelLimit;
    const int MaxHeight = Answers_.SixelMaxHeight > 0 ? Answers_.SixelMaxHeight : SixelLimit;
    std::string &Out = Sent_;
    Out.clear();
    for (Rect Piece : SplitIntoPieces(Screen, Area_, MaxWidth, MaxHeight)) {
        // A piece lower than a band takes in the pixels below it, which are sent as they are.
        Piece.Height =
            std::max(Piece.Height, std::min(SixelEncoder::MinHeight, Area_.Height() - Piece.Y));
        const Colours Colours =
            NumberColours(ColoursShown(Pixels, Width, Height, Placement_, Piece), Palette_);
        // The picture's own pixels under the piece, from the one its corner is on, black off
        // the picture: the encoder scales them up.
        const SixelEncoder::Scaling Scaled =
            ScalingAt(Piece.X - Placement_.Left, Piece.Y - Placement_.Top, Placement_.Scale);
        const Rect Own{(Piece.X - Placement_.Left - Scaled.SkipColumns) / Scaled.Scale,
                       (Piece.Y - Placement_.Top - Scaled.SkipRows) / Scaled.Scale,
                       (Piece.Width - 1 + Scaled.SkipColumns) / Scaled.Scale + 1,
                       (Piece.Height - 1 + Scaled.SkipRows) / Scaled.Scale + 1};
        ScreenPixels(Pixels, Width, Height, {1, 0, 0, Width, Height}, Own, Colours.Map, Part_);
        Out += CursorTo(Piece.X / Area_.CellWidth, Piece.Y / Area_.CellHeight);
        Sixel_.EncodeInto(Out, Part_.data(), Piece.Width, Piece.Height, Scaled, Colours.Rgb,
                          Colours.Count);
    }
    Send(Out);
}

} // namespace terminal

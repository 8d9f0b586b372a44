#include "graphics.h"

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
    return "\x1b[" + std::to_string(Row + 1) + ";" + std::to_string(Col + 1) + "H";
}

} // namespace

GraphicsSetting ParseGraphicsSetting(const char *Value) {
    GraphicsSetting Setting;
    if (Value == nullptr || *Value == '\0' || std::strcmp(Value, "auto") == 0) {
        return Setting;
    }
    if (std::strcmp(Value, "kitty") == 0) {
        Setting.forced = GraphicsMode::Kitty;
    } else if (std::strcmp(Value, "sixel") == 0) {
        Setting.forced = GraphicsMode::Sixel;
    } else if (std::strcmp(Value, "cells") == 0) {
        Setting.forced = GraphicsMode::Cells;
    } else {
        Setting.valid = false;
    }
    return Setting;
}

GraphicsMode ChooseMode(const TerminalAnswers &Answers) {
    if (Answers.kitty) {
        return GraphicsMode::Kitty;
    }
    if (Answers.sixel) {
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
    out_fd_ = OutFd;
    wanted_ = ParseGraphicsSetting(Setting);
    if (!wanted_.valid) {
        return std::string("CUBE3D_TERMINAL_GRAPHICS is \"") + Setting +
               "\"; it can be auto, kitty, sixel or cells";
    }
    mode_ = GraphicsMode::Cells;
    if (wanted_.forced == GraphicsMode::Cells) {
        return {};
    }
    // A forced mode still asks, for the cell size; forced kitty asks the kitty query too, so
    // that a terminal that does not say it shows kitty graphics can be said to, and forced
    // sixel needs no kitty answer.
    Send(TerminalQuestions(KittyQuery && wanted_.forced != GraphicsMode::Sixel));
    asking_ = true;
    return {};
}

void Graphics::Answer(int InFd, TerminalInput &Input) {
    if (!asking_) {
        return;
    }
    asking_ = false;
    const GraphicsSetting Wanted = wanted_;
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
    answers_ = Input.Answers();
    mode_ = Wanted.forced ? *Wanted.forced : ChooseMode(answers_);
    // A forced mode the terminal does not show leaves the screen black; the user is told why
    // it may be.
    const bool Kitty = mode_ == GraphicsMode::Kitty;
    if (Wanted.forced && !(Kitty ? answers_.kitty : answers_.sixel)) {
        unconfirmed_ = std::string("cube3d: the terminal did not say it can show ") +
                       (Kitty ? "kitty graphics" : "sixel pictures") +
                       " (CUBE3D_TERMINAL_GRAPHICS=" + (Kitty ? "kitty" : "sixel") +
                       " sends them all the same)";
    }
}

void Graphics::Resize(int Cols, int Rows, int PixelWidth, int PixelHeight) {
    const bool Showed = ShowsPixels();
    // The text area's size, told when asked, gives the cells' size at the size of that time.
    if (answers_.cell_width <= 0 && answers_.text_width > 0 && answers_.text_height > 0 &&
        Cols > 0 && Rows > 0) {
        answers_.cell_width = answers_.text_width / Cols;
        answers_.cell_height = answers_.text_height / Rows;
    }
    // The window's size where the terminal reports it, else the cell size it answered.
    area_ = PixelWidth > 0 && PixelHeight > 0
                ? AreaFromPixels(Cols, Rows, PixelWidth, PixelHeight)
                : AreaFromCells(Cols, Rows, answers_.cell_width, answers_.cell_height);
    if (mode_ == GraphicsMode::Sixel && area_.rows > 0) {
        // A terminal moves the cursor to the row below a sixel picture, and scrolls the screen
        // when that row is off it: the last row is never drawn into.
        area_.rows -= 1;
    }
    placement_ = PlacePicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, area_);
    shown_valid_ = false;
    if (Showed && !ShowsPixels()) {
        Send(LeaveBytes());
    }
}

std::string Graphics::LeaveBytes() const {
    std::string Out;
    if (mode_ == GraphicsMode::Kitty) {
        Out += KittyDelete(KittyImage);
    }
    if (mode_ != GraphicsMode::Cells) {
        Out += "\x1b[0m\x1b[2J";
    }
    return Out;
}

void Graphics::Leave() {
    Send(LeaveBytes());
}

void Graphics::Send(const std::string &Bytes) {
    WriteAll(out_fd_, Bytes.data(), Bytes.size());
}

void Graphics::Present(const std::uint8_t *Pixels, int Width, int Height, const Palette &Palette,
                       const Rect &Changed, bool Everything) {
    if (!ShowsPixels()) {
        return;
    }
    if (!have_palette_ || !(Palette == palette_rgb_)) {
        palette_rgb_ = Palette;
        for (std::size_t I = 0; I < Palette.size(); ++I) {
            for (std::size_t C = 0; C < 3; ++C) {
                palette_[I][C] = Palette[I][C];
            }
        }
        have_palette_ = true;
        Everything = true;
    }
    if (Everything || !shown_valid_) {
        SendWhole(Pixels, Width, Height);
        shown_valid_ = true;
    } else if (!Changed.Empty()) {
        SendRect(Pixels, Width, Height, Changed);
    }
}

void Graphics::SendWhole(const std::uint8_t *Pixels, int Width, int Height) {
    // The screen black around the picture, then the picture.
    std::string Clear = "\x1b[0;40m\x1b[2J";
    if (mode_ == GraphicsMode::Kitty) {
        Clear = KittyDelete(KittyImage) + Clear;
    }
    Send(Clear);
    const Rect Picture{placement_.left, placement_.top, placement_.width, placement_.height};
    if (mode_ == GraphicsMode::Sixel) {
        SendSixel(Pixels, Width, Height, FromCellCorner(Picture, area_));
        return;
    }
    // kitty places an image at a cell with an offset inside it, and leaves the cursor there.
    const std::string Keys = "a=T,i=" + std::to_string(KittyImage) +
                             ",C=1,X=" + std::to_string(Picture.x % area_.cell_width) +
                             ",Y=" + std::to_string(Picture.y % area_.cell_height);
    sent_ = CursorTo(Picture.x / area_.cell_width, Picture.y / area_.cell_height);
    KittyPart(Pixels, Width, Height, Picture, Keys, "");
    Send(sent_);
}

void Graphics::KittyPart(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen,
                         const std::string &Keys, const std::string &More) {
    const Colours Colours =
        NumberColours(ColoursShown(Pixels, Width, Height, placement_, Screen), palette_);
    // The rows the scale repeats are built once and sent filtered Up.
    PictureRows(Pixels, Width, Height, placement_, Screen, Colours.map, part_);
    const int Scale = placement_.scale;
    kitty_.CommandInto(sent_, Keys, More, part_.data(), Screen.width, Screen.height,
                       {Scale, (Screen.y - placement_.top) % Scale}, Colours.rgb, Colours.count);
}

void Graphics::SendRect(const std::uint8_t *Pixels, int Width, int Height, const Rect &Changed) {
    const Rect Screen = OnScreen(Changed, placement_);
    if (mode_ == GraphicsMode::Sixel) {
        SendSixel(Pixels, Width, Height, FromCellCorner(Screen, area_));
        return;
    }
    // Written into the image where it changed.
    const std::string Keys = "a=f,r=1,i=" + std::to_string(KittyImage) +
                             ",x=" + std::to_string(Screen.x - placement_.left) +
                             ",y=" + std::to_string(Screen.y - placement_.top);
    sent_.clear();
    KittyPart(Pixels, Width, Height, Screen, Keys, "a=f,r=1");
    Send(sent_);
}

void Graphics::SendSixel(const std::uint8_t *Pixels, int Width, int Height, const Rect &Screen) {
    // The largest picture the terminal states, when it does.
    const int MaxWidth = answers_.sixel_max_width > 0 ? answers_.sixel_max_width : SixelLimit;
    const int MaxHeight = answers_.sixel_max_height > 0 ? answers_.sixel_max_height : SixelLimit;
    std::string &Out = sent_;
    Out.clear();
    for (Rect Piece : SplitIntoPieces(Screen, area_, MaxWidth, MaxHeight)) {
        // A piece lower than a band takes in the pixels below it, which are sent as they are.
        Piece.height =
            std::max(Piece.height, std::min(SixelEncoder::MinHeight, area_.Height() - Piece.y));
        const Colours Colours =
            NumberColours(ColoursShown(Pixels, Width, Height, placement_, Piece), palette_);
        ScreenPixels(Pixels, Width, Height, placement_, Piece, Colours.map, part_);
        Out += CursorTo(Piece.x / area_.cell_width, Piece.y / area_.cell_height);
        sixel_.EncodeInto(Out, part_.data(), Piece.width, Piece.height, Colours.rgb, Colours.count);
    }
    Send(Out);
}

} // namespace terminal

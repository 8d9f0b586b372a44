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

std::string CursorTo(int col, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

} // namespace

GraphicsSetting ParseGraphicsSetting(const char *value) {
    GraphicsSetting setting;
    if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0) {
        return setting;
    }
    if (std::strcmp(value, "kitty") == 0) {
        setting.forced = GraphicsMode::Kitty;
    } else if (std::strcmp(value, "sixel") == 0) {
        setting.forced = GraphicsMode::Sixel;
    } else if (std::strcmp(value, "cells") == 0) {
        setting.forced = GraphicsMode::Cells;
    } else {
        setting.valid = false;
    }
    return setting;
}

GraphicsMode ChooseMode(const TerminalAnswers &answers) {
    if (answers.kitty) {
        return GraphicsMode::Kitty;
    }
    if (answers.sixel) {
        return GraphicsMode::Sixel;
    }
    return GraphicsMode::Cells;
}

bool KittyQueryIsSafe(const char *term, const char *tmux) {
    if (tmux != nullptr && *tmux != '\0') {
        return false;
    }
    const std::string type = term != nullptr ? term : "";
    return type.rfind("screen", 0) != 0 && type.rfind("tmux", 0) != 0;
}

std::string Graphics::Open(int in_fd, int out_fd, const char *setting, bool kitty_query,
                           TerminalInput &input) {
    std::string why = Ask(out_fd, setting, kitty_query);
    if (why.empty()) {
        Answer(in_fd, input);
    }
    return why;
}

std::string Graphics::Ask(int out_fd, const char *setting, bool kitty_query) {
    out_fd_ = out_fd;
    wanted_ = ParseGraphicsSetting(setting);
    if (!wanted_.valid) {
        return std::string("CUBE3D_TERMINAL_GRAPHICS is \"") + setting +
               "\"; it can be auto, kitty, sixel or cells";
    }
    mode_ = GraphicsMode::Cells;
    if (wanted_.forced == GraphicsMode::Cells) {
        return {};
    }
    // A forced mode still asks, for the cell size; forced kitty asks the kitty query too, so
    // that a terminal that does not say it shows kitty graphics can be said to, and forced
    // sixel needs no kitty answer.
    Send(TerminalQuestions(kitty_query && wanted_.forced != GraphicsMode::Sixel));
    asking_ = true;
    return {};
}

void Graphics::Answer(int in_fd, TerminalInput &input) {
    if (!asking_) {
        return;
    }
    asking_ = false;
    const GraphicsSetting wanted = wanted_;
    const auto deadline = std::chrono::steady_clock::now() + Millis(AnswerWaitMs);
    while (!input.AnswersDone()) {
        const auto now = std::chrono::steady_clock::now();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0) {
            break;
        }
        pollfd in{in_fd, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(left) + 1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        std::uint8_t buffer[512];
        const ssize_t n = read(in_fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        input.Feed(buffer, static_cast<std::size_t>(n), SteadyNow());
    }
    answers_ = input.Answers();
    mode_ = wanted.forced ? *wanted.forced : ChooseMode(answers_);
    // A forced mode the terminal does not show leaves the screen black; the user is told why
    // it may be.
    const bool kitty = mode_ == GraphicsMode::Kitty;
    if (wanted.forced && !(kitty ? answers_.kitty : answers_.sixel)) {
        unconfirmed_ = std::string("cube3d: the terminal did not say it can show ") +
                       (kitty ? "kitty graphics" : "sixel pictures") +
                       " (CUBE3D_TERMINAL_GRAPHICS=" + (kitty ? "kitty" : "sixel") +
                       " sends them all the same)";
    }
}

void Graphics::Resize(int cols, int rows, int pixel_width, int pixel_height) {
    const bool showed = ShowsPixels();
    // The text area's size, told when asked, gives the cells' size at the size of that time.
    if (answers_.cell_width <= 0 && answers_.text_width > 0 && answers_.text_height > 0 &&
        cols > 0 && rows > 0) {
        answers_.cell_width = answers_.text_width / cols;
        answers_.cell_height = answers_.text_height / rows;
    }
    // The window's size where the terminal reports it, else the cell size it answered.
    area_ = pixel_width > 0 && pixel_height > 0
                ? AreaFromPixels(cols, rows, pixel_width, pixel_height)
                : AreaFromCells(cols, rows, answers_.cell_width, answers_.cell_height);
    if (mode_ == GraphicsMode::Sixel && area_.rows > 0) {
        // A terminal moves the cursor to the row below a sixel picture, and scrolls the screen
        // when that row is off it: the last row is never drawn into.
        area_.rows -= 1;
    }
    placement_ = PlacePicture(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, area_);
    shown_valid_ = false;
    if (showed && !ShowsPixels()) {
        Send(LeaveBytes());
    }
}

std::string Graphics::LeaveBytes() const {
    std::string out;
    if (mode_ == GraphicsMode::Kitty) {
        out += KittyDelete(KittyImage);
    }
    if (mode_ != GraphicsMode::Cells) {
        out += "\x1b[0m\x1b[2J";
    }
    return out;
}

void Graphics::Leave() {
    Send(LeaveBytes());
}

void Graphics::Send(const std::string &bytes) {
    WriteAll(out_fd_, bytes.data(), bytes.size());
}

void Graphics::Present(const std::uint8_t *pixels, int width, int height, const Palette &palette,
                       const Rect &changed, bool everything) {
    if (!ShowsPixels()) {
        return;
    }
    if (!have_palette_ || !(palette == palette_rgb_)) {
        palette_rgb_ = palette;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                palette_[i][c] = palette[i][c];
            }
        }
        have_palette_ = true;
        everything = true;
    }
    if (everything || !shown_valid_) {
        SendWhole(pixels, width, height);
        shown_valid_ = true;
    } else if (!changed.Empty()) {
        SendRect(pixels, width, height, changed);
    }
}

void Graphics::SendWhole(const std::uint8_t *pixels, int width, int height) {
    // The screen black around the picture, then the picture.
    std::string clear = "\x1b[0;40m\x1b[2J";
    if (mode_ == GraphicsMode::Kitty) {
        clear = KittyDelete(KittyImage) + clear;
    }
    Send(clear);
    const Rect picture{placement_.left, placement_.top, placement_.width, placement_.height};
    if (mode_ == GraphicsMode::Sixel) {
        SendSixel(pixels, width, height, FromCellCorner(picture, area_));
        return;
    }
    // kitty places an image at a cell with an offset inside it, and leaves the cursor there.
    const std::string keys = "a=T,i=" + std::to_string(KittyImage) +
                             ",C=1,X=" + std::to_string(picture.x % area_.cell_width) +
                             ",Y=" + std::to_string(picture.y % area_.cell_height);
    sent_ = CursorTo(picture.x / area_.cell_width, picture.y / area_.cell_height);
    KittyPart(pixels, width, height, picture, keys, "");
    Send(sent_);
}

void Graphics::KittyPart(const std::uint8_t *pixels, int width, int height, const Rect &screen,
                         const std::string &keys, const std::string &more) {
    const Colours colours =
        NumberColours(ColoursShown(pixels, width, height, placement_, screen), palette_);
    // The rows the scale repeats are built once and sent filtered Up.
    PictureRows(pixels, width, height, placement_, screen, colours.map, part_);
    const int scale = placement_.scale;
    kitty_.CommandInto(sent_, keys, more, part_.data(), screen.width, screen.height,
                       {scale, (screen.y - placement_.top) % scale}, colours.rgb, colours.count);
}

void Graphics::SendRect(const std::uint8_t *pixels, int width, int height, const Rect &changed) {
    const Rect screen = OnScreen(changed, placement_);
    if (mode_ == GraphicsMode::Sixel) {
        SendSixel(pixels, width, height, FromCellCorner(screen, area_));
        return;
    }
    // Written into the image where it changed.
    const std::string keys = "a=f,r=1,i=" + std::to_string(KittyImage) +
                             ",x=" + std::to_string(screen.x - placement_.left) +
                             ",y=" + std::to_string(screen.y - placement_.top);
    sent_.clear();
    KittyPart(pixels, width, height, screen, keys, "a=f,r=1");
    Send(sent_);
}

void Graphics::SendSixel(const std::uint8_t *pixels, int width, int height, const Rect &screen) {
    // The largest picture the terminal states, when it does.
    const int max_width = answers_.sixel_max_width > 0 ? answers_.sixel_max_width : SixelLimit;
    const int max_height = answers_.sixel_max_height > 0 ? answers_.sixel_max_height : SixelLimit;
    std::string &out = sent_;
    out.clear();
    for (Rect piece : SplitIntoPieces(screen, area_, max_width, max_height)) {
        // A piece lower than a band takes in the pixels below it, which are sent as they are.
        piece.height =
            std::max(piece.height, std::min(SixelEncoder::MinHeight, area_.Height() - piece.y));
        const Colours colours =
            NumberColours(ColoursShown(pixels, width, height, placement_, piece), palette_);
        ScreenPixels(pixels, width, height, placement_, piece, colours.map, part_);
        out += CursorTo(piece.x / area_.cell_width, piece.y / area_.cell_height);
        sixel_.EncodeInto(out, part_.data(), piece.width, piece.height, colours.rgb, colours.count);
    }
    Send(out);
}

} // namespace terminal

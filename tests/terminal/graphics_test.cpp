// The output modes against a scripted terminal on the other end of a socket: what it answers
// chooses the mode, keys typed meanwhile are kept, and after the first picture only the
// rectangle that changed is sent.
#include "platform/drivers/terminal/graphics.h"
#include "platform/drivers/terminal/keymap.h"
#include "platform/drivers/terminal/kitty.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using terminal::Graphics;
using terminal::GraphicsMode;

constexpr int W = 640;
constexpr int H = 480;

// A terminal that answers the questions with the bytes given, or never when there are none.
class ScriptedTerminal {
  public:
    explicit ScriptedTerminal(std::string answer,
                              std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        driver_ = fds[0];
        terminal_ = fds[1];
        answerer_ = std::thread([this, answer, delay] {
            std::string asked;
            const std::string last = "\x1b[c";
            while (asked.find(last) == std::string::npos) {
                char buffer[256];
                const ssize_t n = read(terminal_, buffer, sizeof buffer);
                if (n <= 0) {
                    return;
                }
                asked.append(buffer, static_cast<std::size_t>(n));
            }
            if (!answer.empty()) {
                std::this_thread::sleep_for(delay);
                (void)!write(terminal_, answer.data(), answer.size());
            }
        });
    }
    ~ScriptedTerminal() {
        shutdown(driver_, SHUT_RDWR);
        answerer_.join();
        close(driver_);
        close(terminal_);
    }
    int Fd() const {
        return driver_;
    }
    // What the driver wrote since the questions.
    std::string Output() {
        std::string out;
        for (;;) {
            pollfd in{terminal_, POLLIN, 0};
            if (poll(&in, 1, 0) <= 0) {
                return out;
            }
            char buffer[65536];
            const ssize_t n = read(terminal_, buffer, sizeof buffer);
            if (n <= 0) {
                return out;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    int driver_ = -1;
    int terminal_ = -1;
    std::thread answerer_;
};

struct DetectCase {
    const char *name;
    const char *setting;
    std::string answer;
    GraphicsMode mode;
};

TEST(Graphics, TheModeIsTheFirstTheTerminalSaysItShows) {
    const DetectCase cases[] = {
        {"kitty", nullptr, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", GraphicsMode::Kitty},
        {"kitty that shows sixel too", "auto", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c",
         GraphicsMode::Kitty},
        {"xterm as a VT340", "", "\x1b[?63;1;2;4;6;9;15;16;22;28c", GraphicsMode::Sixel},
        {"tmux", nullptr, "\x1b[?1;2c", GraphicsMode::Cells},
        {"a terminal that never answers", nullptr, "", GraphicsMode::Cells},
        {"forced sixel in silence", "sixel", "", GraphicsMode::Sixel},
        {"forced kitty where sixel is", "kitty", "\x1b[?63;4c", GraphicsMode::Kitty},
        {"forced cells in kitty", "cells", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", GraphicsMode::Cells},
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTerminal terminal(c.answer);
        Graphics graphics;
        EXPECT_EQ(graphics.Open(terminal.Fd(), terminal.Fd(), c.setting), "");
        EXPECT_EQ(graphics.Mode(), c.mode);
    }
}

TEST(Graphics, KeysTypedWhileAskingAreKeptAndAWrongSettingIsNamed) {
    ScriptedTerminal terminal("7\x1b[?62;4c8");
    Graphics graphics;
    EXPECT_EQ(graphics.Open(terminal.Fd(), terminal.Fd(), nullptr), "");
    EXPECT_EQ(graphics.Mode(), GraphicsMode::Sixel);
    EXPECT_EQ(graphics.TakeTyped(), "78");

    Graphics wrong;
    EXPECT_EQ(wrong.Open(-1, -1, "png"),
              "CUBE3D_TERMINAL_GRAPHICS is \"png\"; it can be auto, kitty, sixel or cells");
}

// An answer that comes after the wait is no mode, and no key either: the decoder that reads
// what follows swallows it whole.
TEST(Graphics, AnAnswerAfterTheWaitIsNeitherAModeNorKeys) {
    ScriptedTerminal terminal("\x1b_Gi=31;OK\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c\x1b[6;13;6t",
                              std::chrono::milliseconds(2 * terminal::AnswerWaitMs));
    Graphics graphics;
    EXPECT_EQ(graphics.Open(terminal.Fd(), terminal.Fd(), nullptr), "");
    EXPECT_EQ(graphics.Mode(), GraphicsMode::Cells);

    terminal::KeyDecoder decoder(true);
    for (char byte : graphics.TakeTyped()) {
        decoder.Feed(static_cast<std::uint8_t>(byte));
    }
    // The answer arrives; then a key.
    pollfd in{terminal.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 10000), 1);
    char buffer[256];
    const ssize_t n = read(terminal.Fd(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    for (ssize_t i = 0; i < n; ++i) {
        decoder.Feed(static_cast<std::uint8_t>(buffer[i]));
    }
    decoder.Feed('5');
    ASSERT_TRUE(decoder.HasKey());
    EXPECT_EQ(decoder.PopKey(), '5');
    EXPECT_FALSE(decoder.HasKey());
}

// A frame with one lit pixel at (x, y).
std::vector<std::uint8_t> Dot(int x, int y, std::uint8_t colour) {
    std::vector<std::uint8_t> frame(W * H, 0);
    frame[static_cast<std::size_t>(y) * W + x] = colour;
    return frame;
}

terminal::Palette DefaultPalette() {
    return {{{0, 0, 0},
             {0, 0, 170},
             {0, 170, 0},
             {0, 170, 170},
             {170, 0, 0},
             {170, 0, 170},
             {170, 85, 0},
             {170, 170, 170},
             {85, 85, 85},
             {85, 85, 255},
             {85, 255, 85},
             {85, 255, 255},
             {255, 85, 85},
             {255, 85, 255},
             {255, 255, 85},
             {255, 255, 255}}};
}

TEST(Graphics, KittyGetsTheWholePictureOnceThenTheChangedRectangle) {
    ScriptedTerminal terminal("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
    Graphics graphics;
    ASSERT_EQ(graphics.Open(terminal.Fd(), terminal.Fd(), nullptr), "");
    terminal.Output();
    // 100x40 cells of 8x16: the picture at (80, 80), cell (10, 5).
    graphics.Resize(100, 40, 800, 640);
    ASSERT_TRUE(graphics.ShowsPixels());
    const terminal::Palette palette = DefaultPalette();

    graphics.Present(Dot(10, 20, 7).data(), W, H, palette, false);
    const std::string first = terminal.Output();
    EXPECT_NE(first.find("\x1b[6;11H\x1b_Ga=T,i=1,C=1,X=0,Y=0,f=24,o=z,s=640,v=480,"),
              std::string::npos);

    // The dot moves: the union of where it was and where it is goes out, into the image.
    graphics.Present(Dot(30, 25, 7).data(), W, H, palette, false);
    const std::string second = terminal.Output();
    EXPECT_EQ(second.rfind("\x1b_Ga=f,r=1,i=1,x=10,y=20,f=24,o=z,s=21,v=6,", 0), 0u) << second;

    // Nothing changed: nothing is sent.
    graphics.Present(Dot(30, 25, 7).data(), W, H, palette, false);
    EXPECT_EQ(terminal.Output(), "");

    // Everything, as after a return from the background: the old image goes first.
    graphics.Present(Dot(30, 25, 7).data(), W, H, palette, true);
    EXPECT_EQ(terminal.Output().rfind(terminal::KittyDelete(1), 0), 0u);
}

TEST(Graphics, SixelPiecesStartOnCellCornersAndStayWithinTheLimit) {
    ScriptedTerminal terminal("\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c");
    Graphics graphics;
    ASSERT_EQ(graphics.Open(terminal.Fd(), terminal.Fd(), nullptr), "");
    terminal.Output();
    // The picture keeps off the last row: 480 pixels need 38 rows of 13 below it, not 37.
    graphics.Resize(107, 37, 646, 485);
    EXPECT_FALSE(graphics.ShowsPixels());
    graphics.Resize(107, 38, 646, 498);
    EXPECT_TRUE(graphics.ShowsPixels());

    // xterm at 216x77 cells of 6x13 with its border: scale 2 in the 76 rows above the last,
    // 1282 pixels wide from a corner.
    graphics.Resize(216, 77, 1300, 1005);
    ASSERT_TRUE(graphics.ShowsPixels());
    const terminal::Palette palette = DefaultPalette();

    graphics.Present(Dot(0, 0, 15).data(), W, H, palette, false);
    const std::string first = terminal.Output();
    EXPECT_NE(first.find("\x1b[2;2H\x1bP0;1q\"1;1;996;961"), std::string::npos);
    EXPECT_NE(first.find("\x1b[2;168H\x1bP0;1q\"1;1;286;961"), std::string::npos);

    // One pixel changes at (100, 100): on the screen (208, 214) to (210, 216), from the corner of
    // cell (34, 16).
    std::vector<std::uint8_t> frame = Dot(0, 0, 15);
    frame[100 * W + 100] = 4;
    graphics.Present(frame.data(), W, H, palette, false);
    const std::string second = terminal.Output();
    EXPECT_EQ(second.rfind("\x1b[17;35H\x1bP0;1q\"1;1;6;8", 0), 0u) << second.substr(0, 30);
}

} // namespace

// The output modes against a scripted terminal on the other end of a socket: what it answers
// chooses the mode, keys typed meanwhile are kept, and after the first picture only the
// rectangle that changed is sent.
#include "platform/drivers/terminal/graphics.h"
#include "platform/drivers/terminal/input.h"
#include "platform/drivers/terminal/kitty.h"
#include "tests/terminal/kitty_stream.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <ostream>
#include <regex>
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
    explicit ScriptedTerminal(const std::string &Answer,
                              std::chrono::milliseconds Delay = std::chrono::milliseconds(0)) {
        int Fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Fds), 0);
        Driver_ = Fds[0];
        Terminal_ = Fds[1];
        Answerer_ = std::thread([this, Answer, Delay] {
            std::string Asked;
            const std::string Last = "\x1b[c";
            while (Asked.find(Last) == std::string::npos) {
                char Buffer[256];
                const ssize_t N = read(Terminal_, Buffer, sizeof Buffer);
                if (N <= 0) {
                    AskedPromise_.set_value(Asked);
                    return;
                }
                Asked.append(Buffer, static_cast<std::size_t>(N));
            }
            AskedPromise_.set_value(Asked);
            if (!Answer.empty()) {
                std::this_thread::sleep_for(Delay);
                (void)!write(Terminal_, Answer.data(), Answer.size());
            }
        });
    }
    ~ScriptedTerminal() {
        shutdown(Driver_, SHUT_RDWR);
        Answerer_.join();
        close(Driver_);
        close(Terminal_);
    }
    int Fd() const {
        return Driver_;
    }
    // What the driver asked, up to and with the attributes request; once only.
    std::string Asked() {
        return AskedPromise_.get_future().get();
    }
    // What the driver wrote since the questions.
    std::string Output() {
        std::string Out;
        for (;;) {
            pollfd In{Terminal_, POLLIN, 0};
            if (poll(&In, 1, 0) <= 0) {
                return Out;
            }
            char Buffer[65536];
            const ssize_t N = read(Terminal_, Buffer, sizeof Buffer);
            if (N <= 0) {
                return Out;
            }
            Out.append(Buffer, static_cast<std::size_t>(N));
        }
    }

  private:
    int Driver_ = -1;
    int Terminal_ = -1;
    std::promise<std::string> AskedPromise_;
    std::thread Answerer_;
};

struct DetectCase {
    const char *Name;
    const char *Setting;
    std::string Answer;
    GraphicsMode Mode;
};

TEST(Graphics, TheModeIsTheFirstTheTerminalSaysItShows) {
    const DetectCase Cases[] = {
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
    for (const DetectCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        ScriptedTerminal Terminal(C.Answer);
        Graphics Screen;
        terminal::TerminalInput Input(true);
        EXPECT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), C.Setting, true, Input), "");
        EXPECT_EQ(Screen.Mode(), C.Mode);
    }
}

// A mode forced on a terminal that did not say it shows it is still used, and the user is told
// so in one line; a mode the terminal said it shows, or one it was not forced into, is not
// spoken of.
struct ForcedCase {
    const char *Name;
    const char *Setting;
    std::string Answer;
    GraphicsMode Mode;
    std::string Said;
};

void PrintTo(const ForcedCase &C, std::ostream *Os) {
    *Os << C.Name;
}

const std::string SixelNotSaid = "cube3d: the terminal did not say it can show sixel pictures "
                                 "(CUBE3D_TERMINAL_GRAPHICS=sixel sends them all the same)";
const std::string KittyNotSaid = "cube3d: the terminal did not say it can show kitty graphics "
                                 "(CUBE3D_TERMINAL_GRAPHICS=kitty sends them all the same)";

const ForcedCase ForcedCases[] = {
    {"SixelInSilence", "sixel", "", GraphicsMode::Sixel, SixelNotSaid},
    {"SixelWhereOnlyKittyIs", "sixel", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", GraphicsMode::Sixel,
     SixelNotSaid},
    {"SixelWhereSixelIs", "sixel", "\x1b[?63;1;2;4;6;9;15;16;22;28c", GraphicsMode::Sixel, ""},
    {"KittyWhereOnlySixelIs", "kitty", "\x1b[?63;4c", GraphicsMode::Kitty, KittyNotSaid},
    {"KittyWhereKittyIs", "kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", GraphicsMode::Kitty, ""},
    {"CellsInSilence", "cells", "", GraphicsMode::Cells, ""},
    {"AutoInSilence", "auto", "", GraphicsMode::Cells, ""},
};

class ForcedMode : public testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedMode, IsUsedAndSaidWhenTheTerminalDidNotSayItShowsIt) {
    ScriptedTerminal Terminal(GetParam().Answer);
    Graphics Screen;
    terminal::TerminalInput Input(true);
    EXPECT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), GetParam().Setting, true, Input), "");
    EXPECT_EQ(Screen.Mode(), GetParam().Mode);
    EXPECT_EQ(Screen.Unconfirmed(), GetParam().Said);
}

INSTANTIATE_TEST_SUITE_P(Graphics, ForcedMode, testing::ValuesIn(ForcedCases),
                         [](const testing::TestParamInfo<ForcedCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// The keys the input holds, taken out of it in order.
std::string KeysIn(terminal::TerminalInput &Input) {
    std::string Keys;
    while (Input.HasKey()) {
        Keys += static_cast<char>(Input.PopKey());
    }
    return Keys;
}

TEST(Graphics, KeysTypedWhileAskingAreKeptAndAWrongSettingIsNamed) {
    ScriptedTerminal Terminal("7\x1b[?62;4c8");
    Graphics Screen;
    terminal::TerminalInput Input(true);
    EXPECT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), nullptr, true, Input), "");
    EXPECT_EQ(Screen.Mode(), GraphicsMode::Sixel);
    EXPECT_EQ(KeysIn(Input), "78");

    Graphics Wrong;
    EXPECT_EQ(Wrong.Open(-1, -1, "png", true, Input),
              "CUBE3D_TERMINAL_GRAPHICS is \"png\"; it can be auto, kitty, sixel or cells");
}

// The driver asks at open and waits where the mode is first needed; the key reads between take
// the answers along with the keys, and the answers still choose the mode and are no keys.
TEST(Graphics, AnswersReadWithTheKeysBeforeTheWaitStillChooseTheMode) {
    ScriptedTerminal Terminal("7\x1b[?62;4c8");
    Graphics Screen;
    terminal::TerminalInput Input(true);
    EXPECT_EQ(Screen.Ask(Terminal.Fd(), nullptr, true), "");
    EXPECT_TRUE(Screen.Asking());
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Input.AnswersDone() && std::chrono::steady_clock::now() < Deadline) {
        pollfd In{Terminal.Fd(), POLLIN, 0};
        if (poll(&In, 1, 100) > 0) {
            std::uint8_t Buffer[64];
            const ssize_t N = read(Terminal.Fd(), Buffer, sizeof Buffer);
            ASSERT_GT(N, 0);
            Input.Feed(Buffer, static_cast<std::size_t>(N), terminal::SteadyNow());
        }
    }
    ASSERT_TRUE(Input.AnswersDone());
    Screen.Answer(Terminal.Fd(), Input);
    EXPECT_FALSE(Screen.Asking());
    EXPECT_EQ(Screen.Mode(), GraphicsMode::Sixel);
    EXPECT_EQ(KeysIn(Input), "78");
}

// An answer that comes after the wait is no mode, and no key either: the same input that read
// the wait reads it whole.
TEST(Graphics, AnAnswerAfterTheWaitIsNeitherAModeNorKeys) {
    ScriptedTerminal Terminal("\x1b_Gi=31;OK\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c\x1b[6;13;6t",
                              std::chrono::milliseconds(2 * terminal::AnswerWaitMs));
    Graphics Screen;
    terminal::TerminalInput Input(true);
    EXPECT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), nullptr, true, Input), "");
    EXPECT_EQ(Screen.Mode(), GraphicsMode::Cells);

    // The answer arrives; then a key.
    pollfd In{Terminal.Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&In, 1, 10000), 1);
    std::uint8_t Buffer[256];
    const ssize_t N = read(Terminal.Fd(), Buffer, sizeof Buffer);
    ASSERT_GT(N, 0);
    Input.Feed(Buffer, static_cast<std::size_t>(N), terminal::SteadyNow());
    const std::uint8_t Five = '5';
    Input.Feed(&Five, 1, terminal::SteadyNow());
    ASSERT_TRUE(Input.HasKey());
    EXPECT_EQ(Input.PopKey(), '5');
    EXPECT_FALSE(Input.HasKey());
}

// A frame with one lit pixel at (x, y).
std::vector<std::uint8_t> Dot(int X, int Y, std::uint8_t Colour) {
    std::vector<std::uint8_t> Frame(W * H, 0);
    Frame[static_cast<std::size_t>(Y) * W + X] = Colour;
    return Frame;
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

const terminal::Rect Whole{0, 0, W, H};

TEST(Graphics, KittyGetsTheWholePictureOnceThenTheChangedRectangle) {
    ScriptedTerminal Terminal("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
    Graphics Screen;
    terminal::TerminalInput Input(true);
    ASSERT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), nullptr, true, Input), "");
    Terminal.Output();
    // 100x40 cells of 8x16: the picture at (80, 80), cell (10, 5).
    Screen.Resize(100, 40, 800, 640);
    ASSERT_TRUE(Screen.ShowsPixels());
    const terminal::Palette Palette = DefaultPalette();

    // The first picture goes whole, whatever rectangle it comes with.
    Screen.Present(Dot(10, 20, 7).data(), W, H, Palette, {10, 20, 1, 1}, false);
    const std::string First = Terminal.Output();
    EXPECT_NE(First.find("\x1b[6;11H\x1b_Ga=T,i=1,C=1,X=0,Y=0,f=100,"), std::string::npos);
    const auto Whole = terminaltest::KittyPictures(First);
    ASSERT_EQ(Whole.size(), 1u);
    EXPECT_EQ(terminaltest::PngSize(Whole[0].Png), std::make_pair(640L, 480L));

    // The dot moves: the rectangle given, where it was and where it is, goes into the image.
    Screen.Present(Dot(30, 25, 7).data(), W, H, Palette, {10, 20, 21, 6}, false);
    const std::string Second = Terminal.Output();
    EXPECT_EQ(Second.rfind("\x1b_Ga=f,r=1,i=1,x=10,y=20,f=100,", 0), 0u) << Second;
    const auto Part = terminaltest::KittyPictures(Second);
    ASSERT_EQ(Part.size(), 1u);
    EXPECT_EQ(terminaltest::PngSize(Part[0].Png), std::make_pair(21L, 6L));

    // No rectangle: nothing is sent.
    Screen.Present(Dot(30, 25, 7).data(), W, H, Palette, {}, false);
    EXPECT_EQ(Terminal.Output(), "");

    // Everything, as after a return from the background: the old image goes first.
    Screen.Present(Dot(30, 25, 7).data(), W, H, Palette, {}, true);
    EXPECT_EQ(Terminal.Output().rfind(terminal::KittyDelete(1), 0), 0u);

    // A new size: the whole picture again, though only a rectangle changed.
    Screen.Resize(120, 40, 960, 640);
    Screen.Present(Dot(31, 25, 7).data(), W, H, Palette, {30, 25, 2, 1}, false);
    const auto Again = terminaltest::KittyPictures(Terminal.Output());
    ASSERT_EQ(Again.size(), 1u);
    EXPECT_EQ(Again[0].Keys.rfind("a=T,i=1,C=1,X=0,Y=0,f=100,", 0), 0u) << Again[0].Keys;
    EXPECT_EQ(terminaltest::PngSize(Again[0].Png), std::make_pair(640L, 480L));
}

TEST(Graphics, SixelPiecesStartOnCellCornersAndStayWithinTheLimit) {
    ScriptedTerminal Terminal("\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c");
    Graphics Screen;
    terminal::TerminalInput Input(true);
    ASSERT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), nullptr, true, Input), "");
    Terminal.Output();
    // The picture keeps off the last row: 480 pixels need 38 rows of 13 below it, not 37.
    Screen.Resize(107, 37, 646, 485);
    EXPECT_FALSE(Screen.ShowsPixels());
    Screen.Resize(107, 38, 646, 498);
    EXPECT_TRUE(Screen.ShowsPixels());

    // xterm at 216x77 cells of 6x13 with its border: scale 2 in the 76 rows above the last,
    // 1282 pixels wide from a corner.
    Screen.Resize(216, 77, 1300, 1005);
    ASSERT_TRUE(Screen.ShowsPixels());
    const terminal::Palette Palette = DefaultPalette();

    Screen.Present(Dot(0, 0, 15).data(), W, H, Palette, Whole, false);
    const std::string First = Terminal.Output();
    EXPECT_NE(First.find("\x1b[2;2H\x1bP0;1q\"1;1;996;961"), std::string::npos);
    EXPECT_NE(First.find("\x1b[2;168H\x1bP0;1q\"1;1;286;961"), std::string::npos);

    // One pixel changes at (100, 100): on the screen (208, 214) to (210, 216), from the corner of
    // cell (34, 16).
    std::vector<std::uint8_t> Frame = Dot(0, 0, 15);
    Frame[100 * W + 100] = 4;
    Screen.Present(Frame.data(), W, H, Palette, {100, 100, 1, 1}, false);
    const std::string Second = Terminal.Output();
    EXPECT_EQ(Second.rfind("\x1b[17;35H\x1bP0;1q\"1;1;6;8", 0), 0u) << Second.substr(0, 30);
}

// The kitty query is sent only where it cannot harm: tmux and screen take its APC for the
// pane's title. Forced sixel needs no kitty answer and does not ask for one; forced kitty asks,
// so that a terminal that does not say it shows kitty graphics is said to.
TEST(Graphics, TheKittyQueryGoesOnlyWhereItCannotSetATitle) {
    const struct {
        const char *Term;
        const char *Tmux;
        bool Safe;
    } Terminals[] = {
        {"xterm-256color", nullptr, true},
        {"xterm-kitty", "", true},
        {nullptr, nullptr, true},
        {"xterm-256color", "/tmp/tmux-1000/default,1234,0", false},
        {"tmux-256color", nullptr, false},
        {"screen", nullptr, false},
        {"screen.xterm-256color", nullptr, false},
    };
    for (const auto &T : Terminals) {
        SCOPED_TRACE(T.Term != nullptr ? T.Term : "no TERM");
        EXPECT_EQ(terminal::KittyQueryIsSafe(T.Term, T.Tmux), T.Safe);
    }

    const std::string Query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    const struct {
        const char *Setting;
        bool Safe;
        bool Asked;
    } Cases[] = {
        {nullptr, true, true}, {"auto", false, false},  {nullptr, false, false},
        {"kitty", true, true}, {"kitty", false, false}, {"sixel", true, false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(testing::Message() << (C.Setting != nullptr ? C.Setting : "unset")
                                        << (C.Safe ? ", safe" : ", not safe"));
        ScriptedTerminal Terminal("\x1b[?62c");
        Graphics Screen;
        terminal::TerminalInput Input(true);
        ASSERT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), C.Setting, C.Safe, Input), "");
        const std::string Asked = Terminal.Asked();
        EXPECT_EQ(Asked.find(Query) != std::string::npos, C.Asked) << Asked;
        // The rest is asked all the same, for the sizes.
        EXPECT_NE(Asked.find("\x1b[?2;1S\x1b[16t\x1b[14t\x1b[c"), std::string::npos);
    }
}

// What the driver writes for one picture, sixel or kitty: the size of each image in it.
std::vector<std::pair<long, long>> ImageSizes(const std::string &Bytes) {
    static const std::regex Sixel("\"1;1;([0-9]+);([0-9]+)");
    std::vector<std::pair<long, long>> Sizes;
    for (auto It = std::sregex_iterator(Bytes.begin(), Bytes.end(), Sixel);
         It != std::sregex_iterator(); ++It) {
        Sizes.emplace_back(std::stol((*It)[1]), std::stol((*It)[2]));
    }
    for (const terminaltest::KittyPicture &Picture : terminaltest::KittyPictures(Bytes)) {
        Sizes.push_back(terminaltest::PngSize(Picture.Png));
    }
    return Sizes;
}

// A terminal's claims of size, each beyond anything real.
struct SizeClaim {
    const char *Name;
    const char *Setting;
    std::string Answer;
    int Cols, Rows, PixelWidth, PixelHeight; // the window as Resize is told it
};

void PrintTo(const SizeClaim &C, std::ostream *Os) {
    *Os << C.Name;
}

class ClaimedSize : public testing::TestWithParam<SizeClaim> {};

// Whatever is claimed, the picture is built and sent at no more than the largest picture
// (5120x3840) with less than a cell (MaxCellPixels) around it, and in as many bytes as such a
// picture takes.
TEST_P(ClaimedSize, CostsNoMoreThanTheLargestPicture) {
    const SizeClaim &C = GetParam();
    ScriptedTerminal Terminal(C.Answer);
    Graphics Screen;
    terminal::TerminalInput Input(true);
    ASSERT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), C.Setting, true, Input), "");
    Terminal.Output();
    Screen.Resize(C.Cols, C.Rows, C.PixelWidth, C.PixelHeight);
    ASSERT_TRUE(Screen.ShowsPixels());
    // The largest picture outgrows what the socket holds: it is read while it is written.
    auto Presented = std::async(std::launch::async, [&] {
        Screen.Present(Dot(10, 20, 7).data(), W, H, DefaultPalette(), Whole, false);
        Screen.Present(Dot(30, 25, 7).data(), W, H, DefaultPalette(), {10, 20, 21, 6}, false);
    });
    std::string Sent;
    while (Presented.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        Sent += Terminal.Output();
    }
    Sent += Terminal.Output();
    EXPECT_LE(Sent.size(), 1024u * 1024u);
    const long Most = static_cast<long>(W * terminal::MaxScale + terminal::MaxCellPixels) *
                      (H * terminal::MaxScale + terminal::MaxCellPixels);
    long Built = 0;
    const auto Sizes = ImageSizes(Sent);
    ASSERT_FALSE(Sizes.empty());
    for (const auto &[Width, Height] : Sizes) {
        EXPECT_LE(Width, W * terminal::MaxScale + terminal::MaxCellPixels);
        EXPECT_LE(Height, H * terminal::MaxScale + terminal::MaxCellPixels);
        Built += Width * Height;
    }
    EXPECT_LE(Built, 2 * Most);
}

const std::string Sixel = "\x1b[?63;4c";
const SizeClaim Claims[] = {
    {"cells of 100000 pixels, sixel", "sixel", "\x1b[6;100000;100000t" + Sixel, 80, 24, 0, 0},
    {"cells of 100000 pixels, kitty", "kitty", "\x1b[6;100000;100000t" + Sixel, 80, 24, 0, 0},
    // cell_width * cols is more than an int holds.
    {"cells of 100000 pixels on 30000 columns", "sixel", "\x1b[6;100000;100000t" + Sixel, 30000, 24,
     0, 0},
    {"cells of more pixels than a number holds", "sixel",
     "\x1b[6;99999999999999999999;99999999999999999999t" + Sixel, 80, 24, 0, 0},
    {"a text area of a billion pixels", "sixel", "\x1b[4;999999999;999999999t" + Sixel, 80, 24, 0,
     0},
    {"a window of 65535 pixels on 3x2 cells", "sixel", Sixel, 3, 2, 65535, 65535},
    {"a window of 65535 pixels on 65535 cells", "sixel", Sixel, 65535, 65535, 65535, 65535},
    {"a window of 65535 pixels on 3x2 cells, kitty", "kitty", Sixel, 3, 2, 65535, 65535},
    {"a sixel limit beyond the picture", nullptr,
     "\x1b[?2;0;1000000;1000000S\x1b[6;100000;100000t" + Sixel, 80, 24, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Graphics, ClaimedSize, testing::ValuesIn(Claims),
                         [](const testing::TestParamInfo<SizeClaim> &Info) {
                             std::string Name;
                             for (const char *C = Info.param.Name; *C != '\0'; ++C) {
                                 Name += std::isalnum(static_cast<unsigned char>(*C)) ? *C : '_';
                             }
                             return Name;
                         });

// A sixel limit smaller than the picture itself is no real terminal's: taken, it would cut the
// picture into a piece a cell. Such a limit changes nothing; one that is real is kept to.
TEST(Graphics, ASixelLimitTooSmallToBeRealIsNotTaken) {
    const auto FirstPicture = [](const std::string &Limit) {
        ScriptedTerminal Terminal(Limit + "\x1b[?63;1;2;4;6;9;15;16;22;28c");
        Graphics Screen;
        terminal::TerminalInput Input(true);
        EXPECT_EQ(Screen.Open(Terminal.Fd(), Terminal.Fd(), nullptr, true, Input), "");
        Terminal.Output();
        Screen.Resize(216, 77, 1300, 1005);
        Screen.Present(Dot(0, 0, 15).data(), W, H, DefaultPalette(), Whole, false);
        return Terminal.Output();
    };
    const std::string Unstated = FirstPicture("");
    ASSERT_FALSE(Unstated.empty());
    for (const char *Limit : {"\x1b[?2;0;1;1S", "\x1b[?2;0;639;480S", "\x1b[?2;0;640;479S"}) {
        SCOPED_TRACE(Limit + 1);
        EXPECT_EQ(FirstPicture(Limit), Unstated);
    }
    for (const auto &[Width, Height] : ImageSizes(FirstPicture("\x1b[?2;0;640;480S"))) {
        EXPECT_LE(Width, 640);
        EXPECT_LE(Height, 480);
    }
}

} // namespace

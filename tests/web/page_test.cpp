// The program in a web page, as a user meets it: the page the web build makes (build/web),
// opened from the disk and from a static web server in a headless Chromium, driven over the
// DevTools protocol. Every picture is checked pixel for pixel, both the canvas's own pixels and
// a screenshot of the page, against the image adapter's frames for the same keys.
#include "tests/support/browser.h"
#include "tests/support/case_names.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using testsupport::Chromium;
using testsupport::Differences;
using testsupport::KeyStroke;
using testsupport::Named;
using testsupport::PageTab;
using testsupport::Typed;
using testsupport::With;

namespace {

const fs::path Program = CUBE3D_PROGRAM;

std::string FileUrl(const fs::path &Page) {
    return "file://" + (Page / "index.html").string();
}

// The browser and the page, at a window where the picture is shown at scale 1.
class Page : public testing::Test {
  protected:
    void SetUp() override {
        const std::string Why = testsupport::BrowserTestsCannotRun(testsupport::WebPage());
        if (!Why.empty()) {
            GTEST_SKIP() << Why;
        }
        Browser_.emplace();
        Tab_.emplace(*Browser_, 1100, 720);
    }

    void Open(const fs::path &Page = testsupport::WebPage()) {
        Tab_->Open(FileUrl(Page));
        Tab_->WaitForPhase("legend");
    }

    // The legend, then Enter: the start picture.
    void Start() {
        Open();
        Tab_->Press(Named("Enter"));
        Tab_->WaitForPhase("running");
    }

    void Send(const std::vector<KeyStroke> &Keys) {
        for (const KeyStroke &Key : Keys) {
            Tab_->Press(Key);
        }
        Tab_->WaitForPhase("running");
    }

    // The canvas and the screenshot both show Expected.
    void ExpectShown(const graph::Framebuffer &Expected, const std::string &After) {
        EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected), 0) << "canvas after " << After;
        int Scale = 0;
        EXPECT_EQ(Differences(Tab_->ShownPixels(Scale), Expected), 0)
            << "screenshot after " << After << " at scale " << Scale;
    }

    void TearDown() override {
        if (Tab_) {
            EXPECT_EQ(Tab_->Errors(), std::vector<std::string>{});
        }
    }

    std::optional<Chromium> Browser_;
    std::optional<PageTab> Tab_;
};

// Where the page is opened from: the disk, or a static web server.
struct Source {
    std::string Name;
    bool Served;
};

void PrintTo(const Source &S, std::ostream *Os) {
    *Os << S.Name;
}

class PageFrom : public Page, public testing::WithParamInterface<Source> {};

TEST_P(PageFrom, ShowsTheLegendThenTheCubeTurnsAndEscEndsTheRun) {
    std::optional<testsupport::StaticServer> Server;
    std::string Url = FileUrl(testsupport::WebPage());
    if (GetParam().Served) {
        Server.emplace(testsupport::WebPage());
        ASSERT_NE(Server->Port, 0) << "the static server did not start";
        Url = Server->Url("index.html");
    }
    Tab_->Open(Url);
    Tab_->WaitForPhase("legend");
    EXPECT_EQ(Tab_->Text(), testsupport::Legend);

    const std::string Keys = "1357";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_EQ(Expected.size(), Keys.size() + 2);
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("running");
    ExpectShown(Expected[0], "Enter");
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        Send({Typed(Keys[I])});
        ExpectShown(Expected[I + 1], Keys.substr(0, I + 1));
    }
    Tab_->Press(Named("Escape"));
    Tab_->WaitForPhase("ended");
    ExpectShown(Expected.back(), "Esc");
    EXPECT_EQ(Tab_->State("exitCode"), 0);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('status').textContent"),
              "cube3d ended with exit code 0.");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('again').hidden"), false);
    EXPECT_EQ(Tab_->Text(), testsupport::Legend);

    // Nothing came from anywhere but the page's own folder, and the data the page's own
    // script holds (the program's module).
    const std::string Folder = Url.substr(0, Url.rfind('/') + 1);
    std::vector<std::string> Files;
    for (const std::string &Asked : Tab_->Requests()) {
        if (Asked.rfind("data:", 0) != 0) {
            Files.push_back(Asked.substr(0, 200));
        }
    }
    EXPECT_EQ(Files, (std::vector<std::string>{Folder + "index.html", Folder + "page.css",
                                               Folder + "cube3d.js", Folder + "page.js"}));
}

INSTANTIATE_TEST_SUITE_P(Web, PageFrom,
                         testing::Values(Source{"the disk", false}, Source{"a web server", true}),
                         testsupport::CaseName());

TEST_F(Page, ABurstOfKeysEndsOnTheImageAdaptersPicture) {
    const std::string Keys = "1111222233335555777888861";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_GE(Expected.size(), 2u);
    Start();
    std::vector<KeyStroke> Strokes;
    for (const char C : Keys) {
        Strokes.push_back(Typed(C));
    }
    Send(Strokes);
    ExpectShown(Expected[Expected.size() - 2], Keys);
}

// Extended keys are a zero and a scan code: the program reads the zero, then the scan code as
// a key of its own, so that Alt+N (scan code 0x31, "1") turns the cube as 1 does.
TEST_F(Page, ExtendedKeysAndAltNAreThePcsCodes) {
    const std::vector<KeyStroke> Strokes = {
        Named("ArrowUp"),  With(testsupport::CtrlHeld, Named("Home")),
        Named("F1"),       Named("F12"),
        Named("PageDown"), With(testsupport::AltHeld, Typed('n')),
        Typed('3'),        With(testsupport::AltHeld | testsupport::ShiftHeld, Typed('n')),
    };
    const std::string Bytes = {0, 'H', 0, 'w', 0, ';', 0, '\x86', 0, 'Q', 0, '1', '3', 0, '1'};
    const auto Expected = testsupport::ImageAdapterFrames(Program, Bytes);
    ASSERT_EQ(Expected.size(), 5u) << "the start, 1, 3, 1 and the black screen";
    Start();
    Send(Strokes);
    ExpectShown(Expected[3], "the extended keys");
}

// The keys the page reads are kept from the browser (no scrolling, no shortcut); those it does
// not are left to it.
TEST_F(Page, TheKeysItReadsAreKeptFromTheBrowser) {
    Start();
    Tab_->Evaluate("window.keptFromBrowser = []; window.addEventListener('keydown', e => "
                   "keptFromBrowser.push(e.code + ' ' + e.defaultPrevented))");
    Send({Named("ArrowDown"), Named("PageDown"), Typed('1'), Named("Tab"), Named("F5"),
          With(testsupport::CtrlHeld, Typed('2')), With(testsupport::CtrlHeld, Typed('1')),
          Named("F11")});
    EXPECT_EQ(
        Tab_->Evaluate("keptFromBrowser"),
        testsupport::Json::array({"ArrowDown true", "PageDown true", "Digit1 true", "Tab true",
                                  "F5 true", "Digit2 true", "Digit1 false", "F11 false"}));
}

TEST_F(Page, TheOnScreenKeysTappedGiveTheKeyboardsPictures) {
    Tab_->Resize(390, 844, true, 3);
    Open();
    const std::string Keys = "15738264";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_EQ(Expected.size(), Keys.size() + 2);
    Tab_->Tap("Enter");
    Tab_->WaitForPhase("running");
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[0]), 0) << "after Enter";
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        Tab_->Tap(std::string("Digit") + Keys[I]);
        Tab_->WaitUntil("cube3dPage.pictures === " + std::to_string(I + 2) +
                        " && cube3dPage.waiting");
        EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[I + 1]), 0)
            << "after " << Keys.substr(0, I + 1);
    }
    Tab_->Tap("Escape");
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 0);
    // Enter, on screen too, runs it again.
    Tab_->Tap("Enter");
    Tab_->WaitForPhase("legend");
    EXPECT_EQ(Tab_->State("runs"), 2);
}

TEST_F(Page, ThePictureTakesTheLargestWholeScaleThatFitsAsTheWindowChanges) {
    const std::string Keys = "13";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_EQ(Expected.size(), 4u);
    Start();
    Send({Typed('1'), Typed('3')});
    struct Window {
        int Width, Height, Scale;
    };
    for (const Window W : {Window{1700, 1080, 2}, Window{1100, 720, 1}, Window{2400, 1600, 3},
                           Window{1100, 720, 1}}) {
        Tab_->Resize(W.Width, W.Height);
        Tab_->WaitUntil("cube3dPage.scale === " + std::to_string(W.Scale));
        int Scale = 0;
        EXPECT_EQ(Differences(Tab_->ShownPixels(Scale), Expected[2]), 0)
            << W.Width << "x" << W.Height;
        EXPECT_EQ(Scale, W.Scale) << W.Width << "x" << W.Height;
    }
}

TEST_F(Page, FitsAPhoneUprightAndOnItsSide) {
    struct Phone {
        int Width, Height;
    };
    Open();
    for (const Phone P : {Phone{390, 844}, Phone{844, 390}, Phone{360, 640}, Phone{640, 360}}) {
        Tab_->Resize(P.Width, P.Height, true, 3);
        Tab_->WaitUntil("cube3dPage.scale >= 1");
        const std::string At = std::to_string(P.Width) + "x" + std::to_string(P.Height);
        EXPECT_EQ(Tab_->Evaluate("document.documentElement.scrollWidth <= innerWidth && "
                                 "document.documentElement.scrollHeight <= innerHeight"),
                  true)
            << At << ": the page scrolls";
        const auto Canvas = Tab_->Rectangle("#canvas");
        const auto Keys = Tab_->Rectangle("#keys");
        const auto Text = Tab_->Rectangle("#console");
        const auto Inside = [&](const testsupport::Box &B) {
            return B.X >= 0 && B.Y >= 0 && B.X + B.Width <= P.Width + 0.01 &&
                   B.Y + B.Height <= P.Height + 0.01;
        };
        const auto Apart = [](const testsupport::Box &A, const testsupport::Box &B) {
            return A.X + A.Width <= B.X || B.X + B.Width <= A.X || A.Y + A.Height <= B.Y ||
                   B.Y + B.Height <= A.Y;
        };
        EXPECT_TRUE(Inside(Canvas) && Inside(Keys) && Inside(Text)) << At;
        EXPECT_TRUE(Apart(Canvas, Keys) && Apart(Canvas, Text)) << At;
        const auto Enter = Tab_->Rectangle("#keys button[data-code='Enter']");
        EXPECT_GE(Enter.Height, 44) << At << ": a key too small for a finger";
        EXPECT_GE(Enter.Width, 44) << At << ": a key too small for a finger";
    }
}

// What becomes of the driver file before Enter, and the reason the kernel gives.
struct BrokenDriver {
    std::string Name;
    std::string Change;
    std::string Reason;
};

void PrintTo(const BrokenDriver &B, std::ostream *Os) {
    *Os << B.Name;
}

class PageWithoutItsDriver : public Page, public testing::WithParamInterface<BrokenDriver> {};

TEST_P(PageWithoutItsDriver, GivesTheErrorLineAndExitCode1) {
    Open();
    Tab_->Evaluate("(() => { const fs = cube3dPage.module.FS; const file = "
                   "'/drive_c/tp/bgi/CANVAS.BGI'; " +
                   GetParam().Change + "; return true; })()");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 1);
    EXPECT_EQ(Tab_->Text(), testsupport::Legend +
                                "cube3d: the graphics screen did not open: c:\\tp\\bgi\\" +
                                GetParam().Reason + "\n" + testsupport::GraphError);
}

INSTANTIATE_TEST_SUITE_P(
    Web, PageWithoutItsDriver,
    testing::Values(
        BrokenDriver{"missing", "fs.unlink(file)", "CANVAS.BGI not found (drive C: is /drive_c)"},
        BrokenDriver{"not a module", "fs.writeFile(file, 'MZ not wasm')",
                     "CANVAS.BGI does not load: it is not a WebAssembly module"},
        BrokenDriver{"cut short", "fs.writeFile(file, fs.readFile(file).subarray(0, 4000))",
                     "CANVAS.BGI does not load: a section lies beyond the end of "
                     "the file (a cut-off copy?)"},
        BrokenDriver{"a folder", "fs.unlink(file); fs.mkdir(file)",
                     "CANVAS.BGI does not load: it is a directory, not a regular file"}),
    testsupport::CaseName());

// A driver that breaks the table's rules (tests/kit/broken_driver.cpp, built by the web build),
// put in the place of the canvas driver before Enter: the run ends with exit code 1 and the
// reason, never a tab that hangs or a trap.
struct BrokenModule {
    std::string Name;
    std::string File; // in the web build's tests/kit/modules
    std::string Said; // what follows the legend
};

void PrintTo(const BrokenModule &B, std::ostream *Os) {
    *Os << B.Name;
}

class PageWithABrokenDriver : public Page, public testing::WithParamInterface<BrokenModule> {};

TEST_P(PageWithABrokenDriver, EndsTheRunWithTheReason) {
    const fs::path Module =
        fs::path(CUBE3D_WASM_BUILD) / "tests" / "kit" / "modules" / GetParam().File;
    if (!fs::exists(Module)) {
        GTEST_SKIP() << Module << " is not built: cmake --build --preset web";
    }
    std::string Bytes;
    for (const char C : testsupport::ReadFile(Module)) {
        Bytes += (Bytes.empty() ? "" : ",") + std::to_string(static_cast<unsigned char>(C));
    }
    Open();
    Tab_->Evaluate("(() => { cube3dPage.module.FS.writeFile('/drive_c/tp/bgi/CANVAS.BGI', "
                   "new Uint8Array([" +
                   Bytes + "])); return true; })()");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 1);
    EXPECT_EQ(Tab_->Text(), testsupport::Legend + GetParam().Said);
}

INSTANTIATE_TEST_SUITE_P(
    Web, PageWithABrokenDriver,
    testing::Values(
        BrokenModule{"a key of minus 7 pending for ever", "broken_minus7.wasm",
                     "cube3d: the canvas driver gave a key outside 0 to 255: -7\n"},
        BrokenModule{"a table beyond the memory", "broken_far.wasm",
                     "cube3d: the graphics screen did not open: c:\\tp\\bgi\\CANVAS.BGI is not a "
                     "cube3d display driver: its table lies outside the module\n" +
                         testsupport::GraphError}),
    testsupport::CaseName());

TEST_F(Page, RecordingDownloadsAGifOfTheImageAdaptersFrames) {
    const std::string Keys = "1357";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    Open();
    Tab_->Evaluate("document.getElementById('record').click()");
    Tab_->WaitForPhase("legend");
    EXPECT_EQ(Tab_->State("recordArmed"), true);
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("running");
    for (const char C : Keys) {
        Send({Typed(C)});
    }
    Tab_->Press(Named("Escape"));
    Tab_->WaitForPhase("ended");
    const fs::path Gif = Browser_->Downloads() / "cube3d.gif";
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Gif); })) << "no download";
    const testsupport::Gif Recorded = testsupport::ReadGif(Gif);
    ASSERT_EQ(Recorded.Error, "");
    // Every picture shown but the screen erased at Esc, which the recording leaves out.
    EXPECT_EQ(testsupport::Pictures(Recorded),
              std::vector<graph::Framebuffer>(Expected.begin(), Expected.end() - 1));
}

// A run whose screen never opened has nothing to hand over, and says so beside its exit code.
TEST_F(Page, RecordingOfARunWhoseScreenNeverOpenedSaysThereIsNone) {
    Open();
    Tab_->Evaluate("document.getElementById('record').click()");
    Tab_->WaitForPhase("legend");
    Tab_->Evaluate("cube3dPage.module.FS.unlink('/drive_c/tp/bgi/CANVAS.BGI')");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('status').textContent"),
              "cube3d ended with exit code 1. No recording: the screen showed no picture.");
    EXPECT_EQ(Tab_->State("recordings"), 0);
}

// Pressed again while the cube runs, the control hands over the GIF at once: the frames shown
// so far. The run's end then hands nothing more (a browser would ask before a second download
// from the page anyway; headless, it refuses it).
TEST_F(Page, RecordingPressedAgainHandsTheGifAtOnce) {
    const std::string Keys = "13";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_EQ(Expected.size(), 4u);
    Open();
    Tab_->Evaluate("document.getElementById('record').click()");
    Tab_->WaitForPhase("legend");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("running");
    Send({Typed('1'), Typed('3')});
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('record').textContent"), "Save GIF");
    Tab_->Evaluate("document.getElementById('record').click()");
    EXPECT_EQ(Tab_->State("recordings"), 1);
    const fs::path Gif = Browser_->Downloads() / "cube3d.gif";
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Gif); })) << "no download";
    const testsupport::Gif Recorded = testsupport::ReadGif(Gif);
    ASSERT_EQ(Recorded.Error, "");
    EXPECT_EQ(testsupport::Pictures(Recorded),
              std::vector<graph::Framebuffer>(Expected.begin(), Expected.end() - 1));
    Tab_->Press(Named("Escape"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("recordings"), 1) << "the run's end handed a second GIF";
}

// The same page with the runtime's own checks: every symbol the driver takes from the program
// is there, and nothing the program does trips a check.
TEST_F(Page, RunsWithTheRuntimesChecks) {
    if (!fs::exists(testsupport::CheckedWebPage() / "cube3d.js")) {
        GTEST_SKIP() << testsupport::CheckedWebPage() << " is not built (the web build makes it)";
    }
    const std::string Keys = "17";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_EQ(Expected.size(), 4u);
    Open(testsupport::CheckedWebPage());
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("running");
    Send({Typed('1'), Typed('7')});
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[2]), 0);
    Tab_->Press(Named("Escape"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 0);
    EXPECT_EQ(Tab_->Text(), testsupport::Legend);
}

} // namespace

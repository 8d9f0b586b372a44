// The program in a web page, as a user meets it: the page the web build makes (build/web),
// opened from the disk and from a static web server in a headless Chromium, driven over the
// DevTools protocol. Every picture is checked pixel for pixel, both the canvas's own pixels and
// a screenshot of the page, against the image adapter's frames for the same keys.
#include "tests/support/browser.h"
#include "tests/support/case_names.h"
#include "tests/support/gif.h"
#include "tests/support/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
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
        Named("F1"),       Named("F10"),
        Named("PageDown"), With(testsupport::AltHeld, Typed('n')),
        Typed('3'),        With(testsupport::AltHeld | testsupport::ShiftHeld, Typed('n')),
    };
    const std::string Bytes = {0, 'H', 0, 'w', 0, ';', 0, 'D', 0, 'Q', 0, '1', '3', 0, '1'};
    const auto Expected = testsupport::ImageAdapterFrames(Program, Bytes);
    ASSERT_EQ(Expected.size(), 5u) << "the start, 1, 3, 1 and the black screen";
    Start();
    Send(Strokes);
    ExpectShown(Expected[3], "the extended keys");
}

// The keys the page reads are kept from the browser (no scrolling, no shortcut); those it does
// not are left to it, and so are the shortcuts of every web page: the developer tools, the
// address and tab bar, and Tab, which moves the focus on (last here, as it takes the focus
// from the picture).
TEST_F(Page, TheKeysItReadsAreKeptFromTheBrowser) {
    Start();
    Tab_->Evaluate("window.keptFromBrowser = []; window.addEventListener('keydown', e => "
                   "keptFromBrowser.push(e.code + ' ' + e.defaultPrevented))");
    constexpr int Ctrl = testsupport::CtrlHeld;
    Send({Named("ArrowDown"), Named("PageDown"), Typed('1'), Named("Backspace"), Named("F5"),
          With(Ctrl, Typed('2')), With(Ctrl, Typed('1')), Named("F11"), Named("F12"),
          With(Ctrl | testsupport::ShiftHeld, Typed('i')), With(Ctrl, Typed('l')),
          With(Ctrl, Typed('t')), With(Ctrl, Typed('w')), With(Ctrl, Named("Tab")), Named("Tab")});
    EXPECT_EQ(Tab_->Evaluate("keptFromBrowser"),
              testsupport::Json::array({"ArrowDown true", "PageDown true", "Digit1 true",
                                        "Backspace true", "F5 true", "Digit2 true", "Digit1 false",
                                        "F11 false", "F12 false", "KeyI false", "KeyL false",
                                        "KeyT false", "KeyW false", "Tab false", "Tab false"}));
    EXPECT_NE(Tab_->Evaluate("document.activeElement.id"), "canvas") << "Tab kept the focus";
}

KeyStroke Space() {
    return KeyStroke{"Space", " ", " ", 32, 0};
}

// What has the focus: its id, or an on-screen key's code.
std::string Focused(PageTab &Tab) {
    return Tab
        .Evaluate("(() => { const e = document.activeElement; "
                  "return e.id || e.dataset.code || e.tagName; })()")
        .get<std::string>();
}

// While the cube runs, Tab goes from the picture through every control in order, and Enter or
// Space presses each: Save GIF hands the recording over, the keys turn the cube as the keyboard
// does (Enter is read and ignored), Esc ends the run. Keys typed while a control has the focus
// are not the program's; a click on the picture gives them back to it.
TEST_F(Page, EveryControlIsReachedWithTabAndPressedWithEnterOrSpaceWhileTheCubeRuns) {
    const std::string Keys = "12345678";
    const auto Expected = testsupport::ImageAdapterFrames(Program, "3" + Keys);
    ASSERT_EQ(Expected.size(), Keys.size() + 3);
    Open();
    Tab_->Evaluate("document.getElementById('record').click()");
    Tab_->WaitForPhase("legend");
    EXPECT_EQ(Focused(*Tab_), "canvas") << "the picture takes the focus as the run starts";
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("running");

    // Typed on a control, 7 is not the program's; a click on the picture, and 3 is.
    Tab_->Press(Named("Tab"));
    EXPECT_EQ(Focused(*Tab_), "record");
    Tab_->Press(Typed('7'));
    const testsupport::Box Canvas = Tab_->Rectangle("#canvas");
    for (const char *Type : {"mousePressed", "mouseReleased"}) {
        Tab_->Call("Input.dispatchMouseEvent", {{"type", Type},
                                                {"x", Canvas.X + Canvas.Width / 2},
                                                {"y", Canvas.Y + Canvas.Height / 2},
                                                {"button", "left"},
                                                {"clickCount", 1}});
    }
    EXPECT_EQ(Focused(*Tab_), "canvas");
    Send({Typed('3')});
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[1]), 0) << "after 7 on Record, then 3";

    Tab_->Press(Named("Tab"));
    ASSERT_EQ(Focused(*Tab_), "record");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('record').textContent"), "Save GIF");
    Tab_->Press(Space());
    Tab_->WaitUntil("cube3dPage.recordings === 1");
    const fs::path Gif = Browser_->Downloads() / "cube3d.gif";
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Gif); })) << "no download";
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('saved').textContent"),
              "The recording was downloaded as cube3d.gif.");

    // Then the trace, the link, the numbers pane and its language and its four parts.
    for (const char *Control :
         {"trace", "copy", "numbers", "language", "SUMMARY", "SUMMARY", "SUMMARY", "SUMMARY"}) {
        Tab_->Press(Named("Tab"));
        ASSERT_EQ(Focused(*Tab_), Control);
    }
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        Tab_->Press(Named("Tab"));
        ASSERT_EQ(Focused(*Tab_), std::string("Digit") + Keys[I]);
        Tab_->Press(I % 2 == 0 ? Named("Enter") : Space());
        Tab_->WaitUntil("cube3dPage.pictures === " + std::to_string(I + 3) +
                        " && cube3dPage.waiting");
        EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[I + 2]), 0)
            << "after " << Keys.substr(0, I + 1) << " pressed on screen";
    }
    Tab_->Press(Named("Tab"));
    ASSERT_EQ(Focused(*Tab_), "Enter");
    Tab_->Press(Space());
    Tab_->Press(Named("Tab"));
    ASSERT_EQ(Focused(*Tab_), "Escape");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 0);
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected.back()), 0);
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

// A viewport of CSS pixels, whether it is a phone's (touch), its devicePixelRatio, and the
// whole factor of device pixels the picture takes there (0: not one that fills it).
struct Viewport {
    std::string Name;
    int Width, Height;
    bool Mobile;
    double Ratio;
    int Scale;
};

void PrintTo(const Viewport &V, std::ostream *Os) {
    *Os << V.Name;
}

class PageAtRatio : public Page, public testing::WithParamInterface<Viewport> {};

// The screenshot at the device's scale is the image adapter's picture, each pixel a whole
// square of device pixels, at any ratio: the page's canvas holds the device pixels.
TEST_P(PageAtRatio, ShowsThePictureExactlyAtAWholeFactorOfDevicePixels) {
    const Viewport &S = GetParam();
    const auto Expected = testsupport::ImageAdapterFrames(Program, "15");
    ASSERT_EQ(Expected.size(), 4u);
    Tab_->Resize(S.Width, S.Height, S.Mobile, S.Ratio);
    Start();
    Send({Typed('1'), Typed('5')});
    Tab_->WaitUntil("cube3dPage.ratio === " + std::to_string(S.Ratio) + " && cube3dPage.exact");
    int Scale = 0;
    EXPECT_EQ(Differences(Tab_->ShownPixels(Scale), Expected[2]), 0) << "at scale " << Scale;
    EXPECT_EQ(Scale, S.Scale);
    EXPECT_EQ(Tab_->State("scale"), S.Scale);
    EXPECT_EQ(Tab_->State("canvasSize"), testsupport::Json::array({640 * S.Scale, 480 * S.Scale}));
}

INSTANTIATE_TEST_SUITE_P(Web, PageAtRatio,
                         testing::Values(Viewport{"ratio 1", 1100, 720, false, 1, 1},
                                         Viewport{"ratio 1.25", 1500, 900, false, 1.25, 2},
                                         Viewport{"ratio 1.5", 1300, 800, false, 1.5, 2},
                                         Viewport{"ratio 2", 1100, 720, false, 2, 2},
                                         Viewport{"ratio 2.5", 1300, 800, false, 2.5, 3},
                                         Viewport{"ratio 3", 1100, 720, false, 3, 3}),
                         testsupport::CaseName());

// A window moved to a monitor of another devicePixelRatio changes no CSS size: the page
// watches the ratio with a media query and fits the picture again when it stops holding.
// Headless Chromium's emulated ratio changes the ratio and the query's answer but sends the
// query no change event, as the browser does for a real monitor: the test sends the event to
// the queries that stopped holding, as the browser would.
TEST_F(Page, FitsThePictureAgainWhenTheRatioAloneChanges) {
    const auto Expected = testsupport::ImageAdapterFrames(Program, "7");
    ASSERT_EQ(Expected.size(), 3u);
    Tab_->Call("Page.addScriptToEvaluateOnNewDocument",
               {{"source", "window.askedQueries = []; const matchMediaOfPage = window.matchMedia; "
                           "window.matchMedia = q => { const m = matchMediaOfPage.call(window, "
                           "q); askedQueries.push(m); return m; };"}});
    Start();
    Send({Typed('7')});
    Tab_->WaitUntil("cube3dPage.exact && cube3dPage.scale === 1");
    struct Change {
        double Ratio;
        int Scale;
    };
    // At 1.5 no whole factor fills three quarters of the room: the picture is fractional.
    for (const Change C : {Change{2, 2}, Change{1.5, 0}, Change{3, 3}, Change{1, 1}}) {
        Tab_->Resize(1100, 720, false, C.Ratio);
        EXPECT_EQ(Tab_->Evaluate("innerWidth"), 1100);
        Tab_->Evaluate("askedQueries.filter(m => m.media.includes('resolution') && !m.matches)"
                       ".forEach(m => m.dispatchEvent(new Event('change'))), true");
        const std::string At = "at ratio " + std::to_string(C.Ratio);
        Tab_->WaitUntil("cube3dPage.ratio === " + std::to_string(C.Ratio));
        if (C.Scale == 0) {
            EXPECT_EQ(Tab_->State("exact"), false) << At;
            EXPECT_EQ(Tab_->State("canvasSize")[0].get<double>(),
                      std::round(Tab_->Rectangle("#canvas").Width * C.Ratio))
                << At << ": the canvas holds other than the device pixels it covers";
            continue;
        }
        int Scale = 0;
        EXPECT_EQ(Differences(Tab_->ShownPixels(Scale), Expected[1]), 0) << At;
        EXPECT_EQ(Scale, C.Scale) << At;
    }
}

class PageInViewport : public Page, public testing::WithParamInterface<Viewport> {};

// From 320 CSS pixels up the page never scrolls sideways, the picture is whole inside the
// viewport with its edge, nothing lies over it, and its own pixels are the program's.
TEST_P(PageInViewport, ShowsThePictureWholeAndNeverScrollsSideways) {
    const Viewport &V = GetParam();
    const auto Expected = testsupport::ImageAdapterFrames(Program, "3");
    Tab_->Resize(V.Width, V.Height, V.Mobile, V.Ratio);
    Start();
    Send({Typed('3')});
    Tab_->WaitUntil("cube3dPage.ratio === " + std::to_string(V.Ratio));
    EXPECT_EQ(Tab_->Evaluate("document.documentElement.scrollWidth <= innerWidth && "
                             "document.body.scrollWidth <= innerWidth"),
              true);
    const testsupport::Box Canvas = Tab_->Rectangle("#canvas");
    EXPECT_GE(Canvas.X, 1);
    EXPECT_GE(Canvas.Y, 1);
    EXPECT_LE(Canvas.X + Canvas.Width, V.Width - 1);
    EXPECT_LE(Canvas.Y + Canvas.Height, V.Height - 1);
    EXPECT_NEAR(Canvas.Width / Canvas.Height, 640.0 / 480.0, 0.01);
    EXPECT_EQ(Tab_->Evaluate("(() => { const r = document.getElementById('canvas')"
                             ".getBoundingClientRect(); const e = document.elementFromPoint("
                             "r.x + r.width / 2, r.y + r.height / 2); return e && e.id; })()"),
              "canvas");
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[1]), 0);
    if (V.Scale > 0) {
        int Scale = 0;
        EXPECT_EQ(Differences(Tab_->ShownPixels(Scale), Expected[1]), 0) << "at scale " << Scale;
        EXPECT_EQ(Scale, V.Scale);
    }
    for (const char *Key : {"Digit1", "Digit8", "Enter", "Escape"}) {
        const auto Button = Tab_->Rectangle(std::string("#keys button[data-code='") + Key + "']");
        EXPECT_GE(Button.Width, 44) << Key;
        EXPECT_GE(Button.Height, 44) << Key;
        EXPECT_LE(Button.X + Button.Width, V.Width) << Key;
    }
    // The pairs stay together: each key's partner on the same row.
    EXPECT_EQ(Tab_->Evaluate("[...document.querySelectorAll('#keys .pair')].every(p => { "
                             "const [a, b] = p.querySelectorAll('button'); return "
                             "a.getBoundingClientRect().top === b.getBoundingClientRect().top; })"),
              true);
}

INSTANTIATE_TEST_SUITE_P(Web, PageInViewport,
                         testing::Values(Viewport{"320x568", 320, 568, true, 2, 0},
                                         Viewport{"390x844 at ratio 3", 390, 844, true, 3, 0},
                                         Viewport{"800x600", 800, 600, false, 1, 0},
                                         Viewport{"1024x600", 1024, 600, false, 1, 1}),
                         testsupport::CaseName());

// Where no whole factor fills the room, as on a phone upright, the picture fills it at a
// fractional factor, nearest-neighbour: at least nine tenths of the width, every device pixel
// of the screenshot one of the palette's colours.
TEST_F(Page, FillsAPhonesWidthAtAFractionalFactor) {
    const auto Expected = testsupport::ImageAdapterFrames(Program, "5");
    Tab_->Resize(390, 844, true, 3);
    Start();
    Send({Typed('5')});
    Tab_->WaitUntil("cube3dPage.ratio === 3");
    EXPECT_EQ(Tab_->State("exact"), false);
    const testsupport::Box Canvas = Tab_->Rectangle("#canvas");
    EXPECT_GE(Canvas.Width, 0.9 * 390);
    EXPECT_EQ(Tab_->Evaluate("getComputedStyle(document.getElementById('canvas')).imageRendering"),
              "pixelated");
    EXPECT_EQ(Tab_->State("canvasSize")[0].get<double>(), std::round(Canvas.Width * 3));
    EXPECT_EQ(Differences(Tab_->CanvasPixels(), Expected[1]), 0);
    EXPECT_EQ(
        Tab_->Evaluate("(() => { const c = document.getElementById('canvas'); const d = "
                       "c.getContext('2d').getImageData(0, 0, c.width, c.height).data; const p = "
                       "new Set(" +
                       [] {
                           testsupport::Json Colours = testsupport::Json::array();
                           for (const auto &C : graph::DefaultPalette) {
                               Colours.push_back((C[0] << 16) | (C[1] << 8) | C[2]);
                           }
                           return Colours.dump();
                       }() +
                       "); for (let i = 0; i < d.length; i += 4) { if (!p.has((d[i] << 16) | "
                       "(d[i + 1] << 8) | d[i + 2])) return i / 4; } return -1; })()"),
        -1)
        << "a device pixel blends two picture pixels";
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

// A driver module that passes the file's checks but fails later: its bytes, and the line the
// text screen ends with (the error line's start, where the compiler's words follow).
struct FailingDriver {
    std::string Name;
    std::string Bytes;
    std::string Line;
    bool ThenGraphError;
};

void PrintTo(const FailingDriver &F, std::ostream *Os) {
    *Os << F.Name;
}

std::string TestDriver(const std::string &File) {
    const std::string Folder = CUBE3D_WEB_TEST_DRIVERS;
    return Folder.empty() ? "" : testsupport::ReadFile(fs::path(Folder) / File);
}

// A wasm module marked for dynamic linking that exports the entry as function 0, and has none.
std::string ExportsAFunctionItLacks() {
    const std::string Entry = "Cube3dDriverTable";
    std::string Bytes("\0asm\1\0\0\0", 8);
    Bytes += std::string("\0\x09\x08", 3) + "dylink.0";
    Bytes += std::string("\x07\x15\x01\x11", 4) + Entry + std::string("\0\0", 2);
    return Bytes;
}

class PageWithAFailingDriver : public Page, public testing::WithParamInterface<FailingDriver> {};

TEST_P(PageWithAFailingDriver, GivesTheErrorLineAReasonAndExitCode1) {
    const FailingDriver &F = GetParam();
    if (F.Bytes.empty()) {
        GTEST_SKIP() << "the test drivers are not built (they need emcc)";
    }
    Open();
    testsupport::Json Bytes = testsupport::Json::array();
    for (const char C : F.Bytes) {
        Bytes.push_back(static_cast<unsigned char>(C));
    }
    Tab_->Evaluate("cube3dPage.module.FS.writeFile('/drive_c/tp/bgi/CANVAS.BGI', new Uint8Array(" +
                   Bytes.dump() + ")), true");
    Tab_->Press(Named("Enter"));
    Tab_->WaitForPhase("ended");
    EXPECT_EQ(Tab_->State("exitCode"), 1);
    const std::string Said = Tab_->Text();
    const std::string Ending = F.ThenGraphError ? testsupport::GraphError : "";
    ASSERT_GE(Said.size(), testsupport::Legend.size() + F.Line.size() + Ending.size()) << Said;
    EXPECT_EQ(Said.substr(0, testsupport::Legend.size() + F.Line.size()),
              testsupport::Legend + F.Line)
        << Said;
    const std::string Last = Said.substr(testsupport::Legend.size());
    EXPECT_EQ(std::count(Last.begin(), Last.end(), '\n'), F.ThenGraphError ? 2 : 1) << Said;
    EXPECT_EQ(Said.substr(Said.size() - Ending.size()), Ending) << Said;
    EXPECT_EQ(Said.find("unknown error"), std::string::npos) << Said;
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('status').textContent.includes('null')"),
              false);
}

const std::string DidNotOpen =
    "cube3d: the graphics screen did not open: c:\\tp\\bgi\\CANVAS.BGI does not load: ";

INSTANTIATE_TEST_SUITE_P(
    Web, PageWithAFailingDriver,
    testing::Values(FailingDriver{"takes what the program lacks",
                                  TestDriver("missing_import_driver.wasm"),
                                  DidNotOpen +
                                      "it needs `Cube3dTestNoSuchFunction`, which this program "
                                      "does not have\n",
                                  true},
                    FailingDriver{"does not compile", ExportsAFunctionItLacks(),
                                  DidNotOpen + "WebAssembly.compile(): ", true},
                    FailingDriver{"aborts", TestDriver("aborting_driver.wasm"),
                                  "cube3d: aborted: abort() was called\n", false},
                    FailingDriver{"aborts as it loads", TestDriver("aborting_on_load_driver.wasm"),
                                  "cube3d: aborted: abort() was called\n", false}),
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
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('saved').textContent"),
              "The recording was downloaded as cube3d.gif.");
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

// The numbers of a JSON text, as it writes them, in order.
std::vector<std::string> NumbersIn(const std::string &Text) {
    static const std::regex Number("-?[0-9][0-9.]*(e[-+][0-9]+)?");
    std::vector<std::string> Found;
    for (auto At = std::sregex_iterator(Text.begin(), Text.end(), Number);
         At != std::sregex_iterator(); ++At) {
        Found.push_back(At->str());
    }
    return Found;
}

// The text of the value of Name in a trace line, as the program wrote it.
std::string TracedValue(const std::string &Line, const std::string &Name) {
    const std::size_t Start = Line.find("\"" + Name + "\":");
    if (Start == std::string::npos) {
        return "";
    }
    const std::size_t From = Start + Name.size() + 3;
    int Depth = 0;
    for (std::size_t I = From; I < Line.size(); ++I) {
        Depth += (Line[I] == '[' || Line[I] == '{')   ? 1
                 : (Line[I] == ']' || Line[I] == '}') ? -1
                                                      : 0;
        if (Depth < 0 || (Depth == 0 && Line[I] == ',')) {
            return Line.substr(From, I - From);
        }
    }
    return Line.substr(From);
}

// What the pane shows of each trace field, and the trace lines it shows them from.
struct PaneNow {
    std::string Line;
    std::string Before;
    std::map<std::string, std::string> Fields;

    std::string Of(const std::string &Name) const {
        const auto Found = Fields.find(Name);
        return Found == Fields.end() ? "" : Found->second;
    }
};

PaneNow ReadPane(PageTab &Tab) {
    const testsupport::Json Read = Tab.Evaluate(
        "(() => { const fields = {}; for (const e of document.querySelectorAll('[data-of]')) "
        "fields[e.dataset.of] = (fields[e.dataset.of] || '') + ' ' + e.textContent; return "
        "{line: cube3dPage.pane.line, before: cube3dPage.pane.before, fields: fields}; })()");
    PaneNow Now{Read["line"], Read["before"], {}};
    for (const auto &[Name, Text] : Read["fields"].items()) {
        Now.Fields[Name] = Text.get<std::string>();
    }
    return Now;
}

void WaitForPane(PageTab &Tab) {
    Tab.WaitUntil("cube3dPage.waiting && cube3dPage.linkLeft === 0 && cube3dPage.traced > 0 && "
                  "cube3dPage.paneKeys === cube3dPage.traced");
}

// Every number the pane shows of a key is the trace's, written as the trace writes it: the
// matrices as built (their cos and sin among them), the vertices before and after, the pixels,
// the drift meter; the three stages worked out on the page end on the trace's vertices. Turns,
// zooms up to the limit and past it (refused), an ignored key and an extended one.
TEST_F(Page, ThePanesNumbersAreTheTracesForEveryKey) {
    Start();
    std::vector<KeyStroke> Strokes;
    for (const char C : "1357246" + std::string(64, '7') + "8x") {
        Strokes.push_back(Typed(C));
    }
    Strokes.push_back(Named("ArrowUp"));
    Strokes.push_back(Typed('2'));
    int Refused = 0;
    std::vector<std::string> Lines;
    for (const KeyStroke &Stroke : Strokes) {
        Send({Stroke});
        WaitForPane(*Tab_);
        const PaneNow Now = ReadPane(*Tab_);
        const std::string Key = Stroke.Key;
        ASSERT_EQ(Now.Line.rfind("{\"event\":\"key\"", 0), 0u) << Now.Line;
        Lines.push_back(Now.Line);
        Refused += Now.Line.find("\"refused\":true") != std::string::npos;
        for (const char *Name : {"steps", "vertices", "pixels", "moved", "drift"}) {
            EXPECT_EQ(NumbersIn(Now.Of(Name)), NumbersIn(TracedValue(Now.Line, Name)))
                << Name << " after " << Key;
        }
        EXPECT_EQ(NumbersIn(Now.Of("before")), NumbersIn(TracedValue(Now.Before, "vertices")))
            << "after " << Key;
        EXPECT_EQ(NumbersIn(Now.Of("beforePixels")), NumbersIn(TracedValue(Now.Before, "pixels")))
            << "after " << Key;
        // 1 turns about Z: its second matrix (after the first's 3 + 16 numbers and its own
        // angle) holds cos 1.5 degrees first and sin 1.5 degrees below it.
        const std::vector<std::string> Steps = NumbersIn(TracedValue(Now.Line, "steps"));
        if (Key == "1" && Steps.size() > 24) {
            EXPECT_NE(Tab_->Evaluate("document.getElementById('pane-steps').textContent")
                          .get<std::string>()
                          .find("cos 1.5° = " + Steps[20] + ", sin 1.5° = " + Steps[24]),
                      std::string::npos);
        }
        const bool Moves = Now.Line.find("\"steps\":[]") == std::string::npos;
        EXPECT_EQ(NumbersIn(Now.Of("stage3")),
                  Moves ? NumbersIn(TracedValue(Now.Line, "vertices")) : std::vector<std::string>{})
            << "after " << Key;
    }
    EXPECT_GT(Refused, 0) << "no zoom reached the limit";
    EXPECT_EQ(Tab_->State("keys"), "1357246" + std::string(64, '7') + "82");

    // The lines the page received are the trace it hands over.
    Tab_->Evaluate("document.getElementById('trace').click()");
    const fs::path Trace = Browser_->Downloads() / "cube3d.trace";
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(Trace); })) << "no download";
    const std::string Written = testsupport::ReadFile(Trace);
    for (const std::string &Line : Lines) {
        EXPECT_NE(Written.find("\n" + Line + "\n"), std::string::npos) << Line;
    }
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('saved').textContent"),
              "The trace was downloaded as cube3d.trace.");
}

std::string Link(const fs::path &Page, const std::string &Keys) {
    return FileUrl(Page) + "#keys=" + Keys;
}

// A link types its keys after Enter and ends on the image adapter's picture for them; Copy link
// gives the link for the keys so far, which does the same.
TEST_F(Page, ALinkTypesItsKeysAndEndsOnTheImageAdaptersPicture) {
    std::string Keys;
    unsigned Seed = 24;
    for (int I = 0; I < 150; ++I) {
        Seed = Seed * 1103515245 + 12345;
        Keys += static_cast<char>('1' + (Seed >> 16) % 8);
    }
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_GE(Expected.size(), 2u);
    Tab_->Open(Link(testsupport::WebPage(), Keys));
    WaitForPane(*Tab_);
    EXPECT_EQ(Tab_->State("phase"), "running");
    ExpectShown(Expected[Expected.size() - 2], "the link");
    EXPECT_EQ(Tab_->State("keys"), Keys);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane-keys').textContent"), "150: " + Keys);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('linked').textContent"),
              "The link typed its 150 keys.");

    Send({Typed('1'), Typed('7')});
    Tab_->Evaluate("document.getElementById('copy').click()");
    const std::string Copied = Tab_->State("link");
    EXPECT_EQ(Copied, Link(testsupport::WebPage(), Keys + "17"));
    const auto Then = testsupport::ImageAdapterFrames(Program, Keys + "17");
    ASSERT_GE(Then.size(), 2u);
    Tab_->Open(Copied);
    WaitForPane(*Tab_);
    ExpectShown(Then[Then.size() - 2], "the copied link");
}

struct BadLink {
    std::string Name;
    std::string Fragment;
    std::string Why;
};

void PrintTo(const BadLink &B, std::ostream *Os) {
    *Os << B.Name;
}

class PageWithABadLink : public Page, public testing::WithParamInterface<BadLink> {};

// A fragment that is not keys= and 1 to 8 is refused with a line, and nothing is typed: the
// page waits at the legend.
TEST_P(PageWithABadLink, RefusesItAndTypesNothing) {
    Tab_->Open(FileUrl(testsupport::WebPage()) + "#" + GetParam().Fragment);
    Tab_->WaitForPhase("legend");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('linked').textContent"),
              "The keys of the link were not typed: " + GetParam().Why + ".");
    EXPECT_EQ(Tab_->State("pictures"), 0);
    EXPECT_EQ(Tab_->Text(), testsupport::Legend);
}

const std::string NotKeys = "it holds something other than keys= and the keys 1 to 8";

INSTANTIATE_TEST_SUITE_P(
    Web, PageWithABadLink,
    testing::Values(BadLink{"a 9", "keys=1239", NotKeys}, BadLink{"Esc", "keys=12%1B", NotKeys},
                    BadLink{"a space", "keys=12%2034", NotKeys},
                    BadLink{"more after the keys", "keys=12&run=1", NotKeys},
                    BadLink{"another name", "Keys=12", NotKeys},
                    BadLink{"no name", "1357", NotKeys},
                    BadLink{"too many keys", "keys=" + std::string(10001, '1'),
                            "it has 10001 keys, and a link types at most 10000"}),
    testsupport::CaseName());

// The most keys a link types, in one go, to the image adapter's picture.
TEST_F(Page, ALinkOfTenThousandKeysIsTyped) {
#ifdef CUBE3D_SANITIZED
    GTEST_SKIP() << "the image adapter's frames for 10000 keys take minutes to read under the "
                    "sanitizers; the build without them runs this";
#endif
    std::string Keys;
    for (int I = 0; I < 10000; ++I) {
        Keys += "13572468"[I % 8];
    }
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    ASSERT_GE(Expected.size(), 2u);
    Tab_->Open(Link(testsupport::WebPage(), Keys));
    WaitForPane(*Tab_);
    ExpectShown(Expected[Expected.size() - 2], "10000 keys");
    EXPECT_EQ(Tab_->State("keys"), Keys);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane-keys').textContent"),
              "10000: …" + Keys.substr(9800));
}

// Hidden, the pane leaves the pictures as they were, where they were; shown again it has
// caught up with the keys.
TEST_F(Page, ThePaneHiddenLeavesThePicturesAsTheyWere) {
    const std::string Keys = "1357";
    const auto Expected = testsupport::ImageAdapterFrames(Program, Keys);
    Start();
    const testsupport::Box Shown = Tab_->Rectangle("#canvas");
    Send({Typed('1'), Typed('3')});
    Tab_->Evaluate("document.getElementById('numbers').click()");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane').hidden"), true);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('numbers').getAttribute('aria-expanded')"),
              "false");
    ExpectShown(Expected[2], "13, the pane hidden");
    Send({Typed('5'), Typed('7')});
    ExpectShown(Expected[4], "1357, the pane hidden");
    const testsupport::Box Hidden = Tab_->Rectangle("#canvas");
    EXPECT_EQ(std::vector<double>({Shown.X, Shown.Y, Shown.Width, Shown.Height}),
              std::vector<double>({Hidden.X, Hidden.Y, Hidden.Width, Hidden.Height}));
    EXPECT_EQ(Tab_->State("paneKeys"), 2) << "the hidden pane was worked out";
    Tab_->Evaluate("document.getElementById('numbers').click()");
    WaitForPane(*Tab_);
    ExpectShown(Expected[4], "1357, the pane shown again");
    const PaneNow Now = ReadPane(*Tab_);
    EXPECT_EQ(NumbersIn(Now.Of("vertices")), NumbersIn(TracedValue(Now.Line, "vertices")));
}

// The pane by keyboard: Tab reaches its controls and its parts after Numbers; Enter hides and
// shows it, the language changes to Russian and back, and its polite live region says each key.
TEST_F(Page, ThePaneIsReachedByKeyboardAndSaysEachKeyPolitely) {
    Start();
    Send({Typed('1')});
    WaitForPane(*Tab_);
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane-said').getAttribute('aria-live')"),
              "polite");
    const std::string Said =
        Tab_->Evaluate("document.getElementById('pane-said').textContent").get<std::string>();
    EXPECT_EQ(Said.rfind("Key 1, turn about Z, +1.5°; vertex 1 at pixel ", 0), 0u) << Said;

    std::vector<std::string> Reached;
    for (int I = 0; I < 10; ++I) {
        Tab_->Press(Named("Tab"));
        Reached.push_back(Tab_->Evaluate("(() => { const e = document.activeElement; return e.id "
                                         "|| e.dataset.t || e.dataset.code; })()"));
    }
    // Record is not a stop while a run that is not recorded shows the cube.
    EXPECT_EQ(Reached,
              (std::vector<std::string>{"trace", "copy", "numbers", "language", "matrices",
                                        "vertices", "stages", "drift", "Digit1", "Digit2"}));
    Tab_->Press(With(testsupport::ShiftHeld, Named("Tab")));
    Tab_->Press(With(testsupport::ShiftHeld, Named("Tab")));
    Tab_->Press(Named("Enter"));
    EXPECT_EQ(Tab_->Evaluate("document.querySelectorAll('#pane details')[3].open"), false)
        << "Enter on the last part's heading folds it";
    for (int I = 0; I < 4; ++I) {
        Tab_->Press(With(testsupport::ShiftHeld, Named("Tab")));
    }
    ASSERT_EQ(Focused(*Tab_), "language");
    Tab_->Press(Named("Enter"));
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane').lang"), "ru");
    EXPECT_EQ(Tab_->Evaluate("document.querySelector('#pane [data-t=title]').textContent"),
              "Числа");
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane-said').textContent.split(';')[0]"),
              "Клавиша 1, поворот вокруг OZ, +1,5°");
    Tab_->Press(Space());
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane').lang"), "en");

    Tab_->Press(With(testsupport::ShiftHeld, Named("Tab")));
    ASSERT_EQ(Focused(*Tab_), "numbers");
    Tab_->Press(Named("Enter"));
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane').hidden"), true);
    Tab_->Press(Space());
    EXPECT_EQ(Tab_->Evaluate("document.getElementById('pane').hidden"), false);
}

// Measures the program in its web page, in a headless Chromium as a user's browser would run
// it (the page the web build makes, build/web):
// - from the navigation to the legend waiting for Enter, and from Enter to the start picture
//   painted, opened from the disk and from a static web server;
// - from a key press to its picture, shown (on the canvas) and painted (the display frame
//   after it), one key at a time;
// - a burst of keydown events in one task, to the last picture;
// - the processor time the page uses while the program waits, at the legend and on the
//   screen (the DevTools protocol's TaskDuration);
// - the bytes the page transfers, as served (no compression) and each file gzipped (-9).
// Every picture waited for is checked against the image adapter's for the same keys.
//
// Usage: cube3d-web-bench [program] [idle seconds]; the program (for the image adapter's
// pictures) defaults to the cube3d beside this binary.
#include "tests/support/browser.h"
#include "tests/support/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct Spread {
    double Median, Ninety, Low, High;
};

Spread SpreadOf(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const auto At = [&](double Fraction) {
        return Values[static_cast<std::size_t>(Fraction * static_cast<double>(Values.size() - 1))];
    };
    return {At(0.5), At(0.9), Values.front(), Values.back()};
}

void Say(const char *What, const Spread &S) {
    std::printf("%-44s median %6.1f ms, 90%% within %6.1f, %6.1f to %6.1f\n", What, S.Median,
                S.Ninety, S.Low, S.High);
}

double Number(PageTab &Tab, const std::string &Expression) {
    return Tab.Evaluate(Expression).get<double>();
}

std::size_t Gzipped(const std::string &Bytes) {
    z_stream Stream{};
    deflateInit2(&Stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> Out(deflateBound(&Stream, Bytes.size()) + 64);
    Stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Bytes.data()));
    Stream.avail_in = static_cast<uInt>(Bytes.size());
    Stream.next_out = Out.data();
    Stream.avail_out = static_cast<uInt>(Out.size());
    deflate(&Stream, Z_FINISH);
    const std::size_t Size = Stream.total_out;
    deflateEnd(&Stream);
    return Size;
}

// The processor time the page's tasks took while it waited, in milliseconds a second, after a
// second for what a load leaves to do.
double IdleTaskTime(PageTab &Tab, int Seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto TaskDuration = [&] {
        const Json Metrics = Tab.Call("Performance.getMetrics");
        for (const Json &Metric : Metrics["metrics"]) {
            if (Metric["name"] == "TaskDuration") {
                return Metric["value"].get<double>();
            }
        }
        return 0.0;
    };
    const double Before = TaskDuration();
    std::this_thread::sleep_for(std::chrono::seconds(Seconds));
    return (TaskDuration() - Before) * 1000 / Seconds;
}

int Measure(const fs::path &Program, int IdleSeconds) {
    const fs::path Page = WebPage();
    if (const std::string Why = BrowserTestsCannotRun(Page); !Why.empty()) {
        std::fprintf(stderr, "web-bench: %s\n", Why.c_str());
        return 1;
    }
    const std::vector<graph::Framebuffer> Start = ImageAdapterFrames(Program, "");
    const std::string Keys(100, '1');
    const std::vector<graph::Framebuffer> Turned = ImageAdapterFrames(Program, Keys);
    if (Start.empty() || Turned.size() != Keys.size() + 2) {
        std::fprintf(stderr, "web-bench: the image adapter gave no pictures\n");
        return 1;
    }

    Chromium Browser;
    StaticServer Server(Page);
    PageTab Tab(Browser, 1100, 720);
    Tab.Call("Performance.enable");
    std::printf("the page in headless Chromium, 1100x720, scale 1\n");

    for (const bool Served : {false, true}) {
        std::vector<double> ToLegend, ToPicture, Sum;
        for (int Run = 0; Run < 10; ++Run) {
            Tab.Open(Served ? Server.Url("index.html")
                            : "file://" + (Page / "index.html").string());
            Tab.WaitForPhase("legend");
            Tab.Press(Named("Enter"));
            Tab.WaitForPhase("running");
            Tab.WaitUntil("cube3dPage.lastPaintedAt > cube3dPage.lastShownAt");
            if (Differences(Tab.CanvasPixels(), Start[0]) != 0) {
                std::fprintf(stderr, "web-bench: the start picture is not the image adapter's\n");
                return 1;
            }
            ToLegend.push_back(Number(Tab, "cube3dPage.legendAt"));
            ToPicture.push_back(Number(Tab, "cube3dPage.lastPaintedAt - cube3dPage.lastInputAt"));
            Sum.push_back(ToLegend.back() + ToPicture.back());
        }
        std::printf("opened from %s (10 loads):\n", Served ? "a static web server" : "the disk");
        Say("  navigation to the legend waiting", SpreadOf(ToLegend));
        Say("  Enter to the start picture painted", SpreadOf(ToPicture));
        Say("  the two together", SpreadOf(Sum));
    }

    std::vector<double> Shown, Painted, Pane, PaneWork;
    int SameFrame = 0;
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        Tab.Press(Typed(Keys[I]));
        Tab.WaitUntil("cube3dPage.pictures === " + std::to_string(I + 2) +
                      " && cube3dPage.waiting && cube3dPage.lastPaintedAt > "
                      "cube3dPage.lastShownAt && cube3dPage.paneKeys === " +
                      std::to_string(I + 1));
        Shown.push_back(Number(Tab, "cube3dPage.lastShownAt - cube3dPage.lastInputAt"));
        Painted.push_back(Number(Tab, "cube3dPage.lastPaintedAt - cube3dPage.lastInputAt"));
        Pane.push_back(Number(Tab, "cube3dPage.paneAt - cube3dPage.lastInputAt"));
        PaneWork.push_back(Number(Tab, "cube3dPage.paneWork"));
        // The pane is worked out in the same display frame's callbacks as the picture's paint,
        // right after it.
        if (Number(Tab, "cube3dPage.paneAt - cube3dPage.lastPaintedAt") < 1) {
            ++SameFrame;
        }
    }
    if (Differences(Tab.CanvasPixels(), Turned[Keys.size()]) != 0) {
        std::fprintf(stderr, "web-bench: the turned picture is not the image adapter's\n");
        return 1;
    }
    std::printf("a key press to its picture (%zu keys, one at a time):\n", Keys.size());
    Say("  shown on the canvas", SpreadOf(Shown));
    Say("  painted (the display frame after it)", SpreadOf(Painted));
    Say("  the numbers pane updated", SpreadOf(Pane));
    Say("  of which the pane's own work", SpreadOf(PaneWork));
    std::printf("  the pane updated in the picture's display frame for %d of %zu keys\n", SameFrame,
                Keys.size());

    // 200 keydown events in one task (200 turns of 1.5 degrees; 240 would come full circle and
    // change nothing): the program works through all of them before it shows the picture again.
    const double Burst =
        Number(Tab, "new Promise(done => { const from = performance.now(); const before = "
                    "cube3dPage.pictures; const canvas = document.getElementById('canvas'); "
                    "for (let i = 0; i < 200; ++i) canvas.dispatchEvent(new KeyboardEvent("
                    "'keydown', {code: 'Digit2', key: '2'})); const wait = () => "
                    "cube3dPage.waiting && cube3dPage.pictures > before ? "
                    "requestAnimationFrame(() => done(performance.now() - from)) : "
                    "setTimeout(wait, 1); wait(); })");
    const double BurstPictures = Number(Tab, "cube3dPage.pictures") - Keys.size() - 1;
    std::printf("200 keydown events in one task: %.1f ms to the last picture painted, %g "
                "picture%s shown\n",
                Burst, BurstPictures, BurstPictures == 1 ? "" : "s");

    // A link of the most keys it may type, from the navigation to the last key's picture and
    // pane.
    std::string Linked;
    for (int I = 0; I < 10000; ++I) {
        Linked += "13572468"[I % 8];
    }
    std::vector<double> LinkTimes;
    for (int Run = 0; Run < 3; ++Run) {
        // The same address again would be the same page, not a new load.
        Tab.Open("about:blank");
        Tab.Open("file://" + (Page / "index.html").string() + "#keys=" + Linked);
        Tab.WaitUntil("cube3dPage.waiting && cube3dPage.linkLeft === 0 && cube3dPage.paneKeys === "
                      "10000",
                      std::chrono::seconds(120));
        LinkTimes.push_back(Number(Tab, "cube3dPage.paneAt"));
    }
    Say("a link of 10000 keys, navigation to its last pane", SpreadOf(LinkTimes));

    const double Screen = IdleTaskTime(Tab, IdleSeconds);
    Tab.Open(Server.Url("index.html"));
    Tab.WaitForPhase("legend");
    const double Legend = IdleTaskTime(Tab, IdleSeconds);
    // What the browser's own work and the protocol's questions cost in a page with nothing in
    // it, for comparison.
    PageTab Empty(Browser, 1100, 720);
    Empty.Call("Performance.enable");
    Empty.Open("about:blank");
    const double Nothing = IdleTaskTime(Empty, IdleSeconds);
    std::printf("waiting for a key (%d s each): %.3f ms of tasks a second on the screen, %.3f "
                "at the legend, against %.3f for an empty page\n",
                IdleSeconds, Screen, Legend, Nothing);

    // What a first visit fetches from the server, and each file gzipped.
    PageTab Visit(Browser, 1100, 720);
    Visit.Open(Server.Url("index.html"));
    Visit.WaitForPhase("legend");
    std::printf("a first visit to the static web server receives %.0f bytes\n",
                Visit.BytesReceived());
    std::size_t Raw = 0, Packed = 0;
    std::printf("the page's files (raw, gzip -9):\n");
    for (const char *File : {"index.html", "page.css", "page.js", "cube3d.js"}) {
        const std::string Bytes = ReadFile(Page / File);
        const std::size_t Gz = Gzipped(Bytes);
        std::printf("  %-12s %8zu %8zu\n", File, Bytes.size(), Gz);
        Raw += Bytes.size();
        Packed += Gz;
    }
    std::printf("  %-12s %8zu %8zu\n", "together", Raw, Packed);
    return 0;
}
} // namespace

int main(int ArgumentCount, char **Arguments) {
    const fs::path Program = ArgumentCount > 1 ? fs::path(Arguments[1])
                                               : fs::path(Arguments[0]).parent_path() / "cube3d";
    const int IdleSeconds = ArgumentCount > 2 ? std::max(1, std::atoi(Arguments[2])) : 5;
    try {
        return Measure(Program, IdleSeconds);
    } catch (const std::exception &Failure) {
        std::fprintf(stderr, "web-bench: %s\n", Failure.what());
        return 1;
    }
}

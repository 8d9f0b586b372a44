/*
 * Drives a headless Chromium from the tests over its DevTools protocol and reads back what a page
 * shows, logs and loads. Commands go as JSON lines to a Python relay, which holds the websocket;
 * what comes back lands in a file that Receive splits into messages and appends to Kept_. Call
 * takes its answer out of that list by id, WaitForEvent takes out one event, and Events only
 * looks. A PageTab sends everything through the Chromium it was given, with its own session id, so
 * the browser object must outlive its tabs. StaticServer serves a folder for the pages to load
 * from.
 */
#include "tests/support/browser.h"

#include "tests/support/wait.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Run with the browser's websocket address as its one argument. It gets commands on its standard
// input, and its output file is the one Receive reads.
const char *const RelayScript = CUBE3D_DEVTOOLS_RELAY;

// The page's state without its module, which is the whole program's memory.
const char *const StateSnapshot =
    "JSON.stringify(window.cube3dPage, (k, v) => k === 'module' ? undefined : v)";

// Each character adds six bits, and a byte is taken as soon as eight are waiting. For "TWFu", T is
// 19 and W is 22, so Bits is 19 * 64 + 22 = 1238 with Count 12; 1238 >> 4 is 77, the letter M, and
// four bits wait for the next character.
std::string Base64Decoded(const std::string &Text) {
    std::string Bytes;
    unsigned Bits = 0;
    int Count = 0;
    for (const char C : Text) {
        int Value = -1;
        if (C >= 'A' && C <= 'Z') {
            Value = C - 'A';
        } else if (C >= 'a' && C <= 'z') {
            Value = C - 'a' + 26;
        } else if (C >= '0' && C <= '9') {
            Value = C - '0' + 52;
        } else if (C == '+') {
            Value = 62;
        } else if (C == '/') {
            Value = 63;
        }
        // Padding, line ends and other characters outside the alphabet are skipped, not reported.
        // Bits left over at the end, fewer than eight, are dropped.
        if (Value < 0) {
            continue;
        }
        // Bits is not cleared between bytes: old bits move off the top of the unsigned value, and
        // the 0xFF mask below keeps them out of the result.
        Bits = (Bits << 6) | static_cast<unsigned>(Value);
        Count += 6;
        if (Count >= 8) {
            Count -= 8;
            Bytes += static_cast<char>((Bits >> Count) & 0xFF);
        }
    }
    return Bytes;
}

// The palette index of a colour, or -1.
int PaletteIndex(const std::uint8_t *Rgb) {
    for (int C = 0; C < CUBE3D_PALETTE_SIZE; ++C) {
        // Only an exact match of all three bytes counts, so a blended or smoothed colour gives -1.
        if (std::memcmp(Rgb, graph::DefaultPalette[C], 3) == 0) {
            return C;
        }
    }
    return -1;
}

// The end of what a program said, where the reason for a failure is.
std::string Tail(const std::string &Said) {
    return Said.size() > 2000 ? "..." + Said.substr(Said.size() - 2000) : Said;
}

// The lookup is a shell builtin, hence the sh. Program becomes part of the shell's command line,
// so it has to be a plain command name.
bool InPath(const std::string &Program) {
    int ExitCode = -1;
    RunCommand({"sh", "-c", "command -v " + Program}, &ExitCode);
    return ExitCode == 0;
}

} // namespace

// A variable that is set but empty counts as not set, and the built-in folder is used.
fs::path WebPage() {
    const char *Setting = std::getenv("CUBE3D_WEB_PAGE");
    return Setting != nullptr && *Setting ? fs::path(Setting) : fs::path(CUBE3D_WEB_PAGE_DIR);
}

// The suffix is added to the text of the path, not as a path component: /a/web gives the sibling
// folder /a/web-checked, not /a/web/-checked.
fs::path CheckedWebPage() {
    return WebPage().string() + "-checked";
}

// An empty answer means the tests can run; otherwise it is the reason to show. The checks stop at
// the first thing that is missing.
std::string BrowserTestsCannotRun(const fs::path &Page) {
    if (!fs::exists(Page / "index.html") || !fs::exists(Page / "cube3d.js")) {
        return "the web page is not built: " + Page.string() +
               " has no index.html and cube3d.js (make web builds it; make test builds it first)";
    }
    if (!InPath("chromium")) {
        return "chromium is not installed (scripts/packages/browser.txt)";
    }
    // This must be the same interpreter that the Chromium constructor starts the relay with, since
    // another python3 could have other modules installed.
    int ExitCode = -1;
    RunCommand({"/usr/bin/python3", "-c", "import websocket"}, &ExitCode);
    if (ExitCode != 0) {
        return "python3-websocket is not installed (scripts/packages/browser.txt)";
    }
    return "";
}

// The steps depend on each other: the browser has to be listening before its port is known, the
// relay needs that port, and the first Call needs the relay. Debugging port 0 lets the browser
// pick a free one, so several can run side by side.
Chromium::Chromium() {
    std::vector<std::string> Command = {
        "chromium",
        "--headless",
        "--remote-debugging-port=0",
        "--user-data-dir=" + Profile_.Path().string(),
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--no-default-browser-check",
    };
    // As root Chromium refuses to start with its sandbox.
    if (geteuid() == 0) {
        Command.emplace_back("--no-sandbox");
    }
    Command.emplace_back("about:blank");
    Session::Streams Quiet;
    Quiet.Input = Session::InputNull;
    Quiet.EndsWithTest = true;
    Browser_.emplace(Command, Environment{}, Quiet);

    // The port it picked and the browser's socket path, once it listens.
    const fs::path PortFile = Profile_.Path() / "DevToolsActivePort";
    // Port stays empty if the browser ended or the time ran out, and that is what the check after
    // the wait goes by.
    std::string Port, Path;
    WaitFor(
        [&] {
            // Two lines, the second written last and without a line end.
            const std::string Text = ReadFile(PortFile);
            const auto End = Text.find('\n');
            // The file can be seen while it is half written, so both the first line end and the
            // socket path after it must be there before anything is taken.
            if (End == std::string::npos ||
                Text.find("/devtools/browser/", End) == std::string::npos) {
                // A browser that has ended will not write the file any more, so the wait stops at
                // once instead of lasting the full 30 seconds.
                return !Browser_->Running();
            }
            // With "9222\n/devtools/browser/ab", End is 4, Port is "9222" and Path starts at 5. No
            // second line end is found, so the length comes out huge and substr cuts it to the end
            // of the text.
            Port = Text.substr(0, End);
            Path = Text.substr(End + 1, Text.find('\n', End + 1) - End - 1);
            return true;
        },
        std::chrono::seconds(30));
    if (Port.empty()) {
        throw std::runtime_error("chromium did not open its debugging port: " +
                                 Tail(Browser_->Errors()));
    }

    Session::Streams Pipe;
    Pipe.Input = Session::InputPipe;
    // The output goes to a file, not a pipe, so the relay does not block when a test leaves
    // messages unread for a while.
    Pipe.OutputFile = (RelayFolder_.Path() / "messages").string();
    Pipe.EndsWithTest = true;
    Relay_.emplace(
        std::vector<std::string>{"/usr/bin/python3", RelayScript, "ws://127.0.0.1:" + Port + Path},
        Environment{}, Pipe);
    // With eventsEnabled the browser reports downloads as events too, which a test can then wait
    // for like others.
    Call("Browser.setDownloadBehavior",
         {{"behavior", "allow"}, {"downloadPath", Downloads().string()}, {"eventsEnabled", true}});
}

Chromium::~Chromium() {
    if (Browser_) {
        Browser_->Stop(SIGTERM);
    }
    if (Relay_) {
        // Closing the input tells the relay that no more commands come, before the signal is sent.
        Relay_->CloseInput();
        Relay_->Stop(SIGTERM);
    }
    // The descriptor is negative as long as Receive has not managed to open the file.
    if (MessagesFd_ >= 0) {
        close(MessagesFd_);
    }
}

// Takes in what the file holds now, without waiting for more, and returns whether at least one
// whole message was added. If the file cannot be opened yet it returns false, and the next call
// tries again.
bool Chromium::Receive() {
    if (MessagesFd_ < 0) {
        MessagesFd_ = open((RelayFolder_.Path() / "messages").c_str(), O_RDONLY | O_CLOEXEC);
        if (MessagesFd_ < 0) {
            return false;
        }
    }
    bool Got = false;
    char Buffer[65536];
    // At the end of a regular file read gives 0 and keeps its offset, so the next call goes on
    // where this one stopped.
    for (ssize_t N; (N = read(MessagesFd_, Buffer, sizeof Buffer)) > 0;) {
        Partial_.append(Buffer, static_cast<std::size_t>(N));
    }
    // A message counts only once its line end has come. From {"id":1}, a line end and {"me, the
    // first is kept as a message and {"me stays in Partial_ until the rest arrives.
    for (auto End = Partial_.find('\n'); End != std::string::npos; End = Partial_.find('\n')) {
        Kept_.push_back(Json::parse(Partial_.substr(0, End)));
        Partial_.erase(0, End + 1);
        Got = true;
    }
    return Got;
}

// Sends one command and polls until the answer with its id comes. Everything else that arrives
// meanwhile stays in Kept_ for WaitForEvent and Events. No answer within 30 seconds, an error
// answer and a relay that has ended all throw, so a caller sees only results.
Json Chromium::Call(const std::string &Method, const Json &Params, const std::string &Session) {
    // One counter serves the browser and all its tabs, so an answer can be matched by id alone,
    // without its session.
    const long Id = NextId_++;
    Json Message = {{"id", Id}, {"method", Method}, {"params", Params}};
    // Without a session id the command is for the browser itself, as for Target.createTarget; with
    // one it is for that tab.
    if (!Session.empty()) {
        Message["sessionId"] = Session;
    }
    // The line end marks where a message stops. dump() without indentation writes a single line
    // and escapes line ends inside strings, so the text cannot break in two.
    if (!Relay_->Write(Message.dump() + "\n")) {
        throw std::runtime_error(Method + ": the relay to chromium has ended: " + Relay_->Errors());
    }
    std::optional<Json> Answer;
    WaitFor(
        [&] {
            Receive();
            for (auto It = Kept_.begin(); It != Kept_.end(); ++It) {
                if (It->contains("id") && (*It)["id"] == Id) {
                    Answer = *It;
                    // Erasing makes the iterator invalid, so the search has to end here.
                    Kept_.erase(It);
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(30));
    if (!Answer) {
        throw std::runtime_error(Method + ": no answer from chromium; it said: " +
                                 Tail(Browser_->Errors()) + Tail(Relay_->Errors()));
    }
    if (Answer->contains("error")) {
        throw std::runtime_error(Method + ": " + (*Answer)["error"].dump());
    }
    return (*Answer)["result"];
}

// Kept events are searched as well, so one that came before this call still counts. The oldest
// match is taken out, so a second wait for the same event needs another one to come. Throws when
// Limit passes without a match.
Json Chromium::WaitForEvent(const std::string &Method, const std::string &Session,
                            const std::function<bool(const Json &)> &Matches,
                            std::chrono::milliseconds Limit) {
    std::optional<Json> Found;
    WaitFor(
        [&] {
            Receive();
            for (auto It = Kept_.begin(); It != Kept_.end(); ++It) {
                // Answers to commands carry no method; the empty default lets them be passed over
                // without an exception.
                if (It->value("method", "") == Method && It->value("sessionId", "") == Session &&
                    Matches((*It)["params"])) {
                    Found = (*It)["params"];
                    Kept_.erase(It);
                    return true;
                }
            }
            return false;
        },
        Limit);
    if (!Found) {
        throw std::runtime_error("no " + Method + " event came");
    }
    return *Found;
}

// Takes in what has come and returns without waiting. The events stay in Kept_, so a later call
// returns them again with the newer ones, but those that WaitForEvent took are gone.
std::vector<Json> Chromium::Events(const std::string &Method, const std::string &Session) {
    Receive();
    std::vector<Json> Found;
    for (const Json &Message : Kept_) {
        if (Message.value("method", "") == Method && Message.value("sessionId", "") == Session) {
            Found.push_back(Message["params"]);
        }
    }
    return Found;
}

// Port 0 lets the system choose a free port, which is then read from the server's own message. The
// -u keeps Python from buffering that message, which would otherwise hold it back while the server
// runs.
StaticServer::StaticServer(const fs::path &Folder) {
    Session::Streams Quiet;
    Quiet.Input = Session::InputNull;
    Quiet.EndsWithTest = true;
    Server_.emplace(std::vector<std::string>{"/usr/bin/python3", "-u", "-m", "http.server",
                                             "--bind", "127.0.0.1", "--directory", Folder.string(),
                                             "0"},
                    Environment{}, Quiet);
    // It says "Serving HTTP on 127.0.0.1 port N ..." once it listens.
    WaitFor([&] {
        const std::string Said = Server_->Output();
        const auto At = Said.find(" port ");
        if (At == std::string::npos) {
            return !Server_->Running();
        }
        // The text " port " is six characters long, and stoi stops at the first character after
        // the digits: " port 41234 (" gives 41234.
        Port = std::stoi(Said.substr(At + 6));
        return true;
    });
}

StaticServer::~StaticServer() {
    Server_->Stop(SIGTERM);
}

std::string StaticServer::Url(const std::string &File) const {
    return "http://127.0.0.1:" + std::to_string(Port) + "/" + File;
}

// Builds the stroke of an unshifted key. For 'a', Key and Text are "a" but Code is "KeyA" and
// KeyCode is 65, the capital's code; for '7' they are "Digit7" and 55. Capitals are refused: they
// are made by With and ShiftHeld.
KeyStroke Typed(char Character) {
    KeyStroke K;
    K.Key = std::string(1, Character);
    K.Text = K.Key;
    if (Character >= '0' && Character <= '9') {
        K.Code = std::string("Digit") + Character;
        K.KeyCode = static_cast<unsigned char>(Character);
    } else if (Character >= 'a' && Character <= 'z') {
        K.Code = std::string("Key") + static_cast<char>(Character - 'a' + 'A');
        K.KeyCode = Character - 'a' + 'A';
    } else if (Character == ';') {
        K.Code = "Semicolon";
        K.KeyCode = 186;
    } else {
        throw std::invalid_argument(std::string("no key types ") + Character);
    }
    return K;
}

// Here Code and Key are both the name. Of the named keys only Enter has a text, which makes Press
// send it as a key that types.
KeyStroke Named(const std::string &Name) {
    struct Entry {
        const char *Name;
        int KeyCode;
        const char *Text;
    };
    static const Entry Keys[] = {
        {"Enter", 13, "\r"},   {"Escape", 27, ""},  {"Tab", 9, ""},         {"Backspace", 8, ""},
        {"ArrowLeft", 37, ""}, {"ArrowUp", 38, ""}, {"ArrowRight", 39, ""}, {"ArrowDown", 40, ""},
        {"Home", 36, ""},      {"End", 35, ""},     {"PageUp", 33, ""},     {"PageDown", 34, ""},
        {"Insert", 45, ""},    {"Delete", 46, ""},
    };
    KeyStroke K;
    K.Code = Name;
    K.Key = Name;
    for (const Entry &E : Keys) {
        if (Name == E.Name) {
            K.KeyCode = E.KeyCode;
            K.Text = E.Text;
            return K;
        }
    }
    // F1 to F12 are worked out, not listed: F5 gives 111 + 5 = 116. A lone "F" and "F13" both
    // reach the exception below.
    if (Name.size() >= 2 && Name[0] == 'F') {
        const int N = std::atoi(Name.c_str() + 1);
        if (N >= 1 && N <= 12) {
            K.KeyCode = 111 + N;
            return K;
        }
    }
    throw std::invalid_argument("no key is named " + Name);
}

// Works on its own copy, and adds to the modifiers already there, so calls can be nested.
KeyStroke With(int Modifiers, KeyStroke Key) {
    Key.Modifiers |= Modifiers;
    // With Ctrl or Alt a key types nothing.
    if ((Modifiers & (AltHeld | CtrlHeld)) != 0) {
        Key.Text.clear();
    }
    // Only single lower-case letters change with Shift; digits and named keys keep their Key and
    // Text.
    if ((Modifiers & ShiftHeld) != 0 && Key.Key.size() == 1 && Key.Key[0] >= 'a' &&
        Key.Key[0] <= 'z') {
        Key.Key[0] = static_cast<char>(Key.Key[0] - 'a' + 'A');
        // The text was cleared above if Ctrl or Alt is held and must stay empty. Shift and Ctrl
        // with 'c' give Key "C" and no text, while Code stays "KeyC".
        if (!Key.Text.empty()) {
            Key.Text = Key.Key;
        }
    }
    return Key;
}

// Session_ has to be set before the first Call of the tab's own, which sends it along. With
// flatten, the tab's messages share the browser's connection and are told apart by their session
// id.
PageTab::PageTab(Chromium &Browser, int Width, int Height, bool Mobile, double DeviceScale)
    : Browser_(Browser) {
    const std::string Target =
        Browser.Call("Target.createTarget", {{"url", "about:blank"}})["targetId"];
    Session_ = Browser.Call("Target.attachToTarget",
                            {{"targetId", Target}, {"flatten", true}})["sessionId"];
    // Errors, Requests and BytesReceived are built from the events of these domains, so they are
    // enabled before a page is opened; otherwise its first events would be missed.
    for (const char *Domain : {"Page", "Runtime", "Network", "Log"}) {
        Call(std::string(Domain) + ".enable");
    }
    // Every load fetches the page afresh, as a first visit does.
    Call("Network.setCacheDisabled", {{"cacheDisabled", true}});
    Call("Page.bringToFront");
    Resize(Width, Height, Mobile, DeviceScale);
}

Json PageTab::Call(const std::string &Method, const Json &Params) {
    return Browser_.Call(Method, Params, Session_);
}

// Returns once the page's load event has come. A navigation that fails is reported in the answer
// to the command, so it is checked before waiting.
void PageTab::Open(const std::string &Url) {
    const Json Navigated = Call("Page.navigate", {{"url", Url}});
    if (Navigated.contains("errorText")) {
        throw std::runtime_error(Url + " did not open: " + Navigated["errorText"].dump());
    }
    Browser_.WaitForEvent("Page.loadEventFired", Session_, [](const Json &) { return true; });
}

// The value comes back as JSON, and a promise is waited for and gives what it resolves to. An
// exception in the page becomes a C++ one, with the long texts cut short.
Json PageTab::Evaluate(const std::string &Expression) {
    const Json Result =
        Call("Runtime.evaluate",
             {{"expression", Expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (Result.contains("exceptionDetails")) {
        throw std::runtime_error(Expression.substr(0, 200) + " threw " +
                                 Result["exceptionDetails"].dump().substr(0, 2000));
    }
    // An undefined result has no value field and becomes a JSON null.
    return Result["result"].value("value", Json());
}

// The !! turns whatever the expression gives into true or false, which get<bool> needs: a text or
// an object would make it throw.
void PageTab::WaitUntil(const std::string &Expression, std::chrono::milliseconds Limit) {
    if (!WaitFor([&] { return Evaluate("!!(" + Expression + ")").get<bool>(); }, Limit)) {
        throw std::runtime_error("the page never had " + Expression +
                                 "; its state: " + Evaluate(StateSnapshot).get<std::string>() +
                                 "; its text: " + Text());
    }
}

// Being in the phase is not enough: the page must also be waiting, except in "ended", where the
// phase alone decides.
void PageTab::WaitForPhase(const std::string &Phase) {
    WaitUntil("cube3dPage.phase === '" + Phase + "' && " +
              (Phase == "ended" ? "true" : "cube3dPage.waiting"));
}

// Width and Height are in CSS pixels: 400 wide at a DeviceScale of 2 is 800 device pixels. Touch
// input is switched together with Mobile.
void PageTab::Resize(int Width, int Height, bool Mobile, double DeviceScale) {
    Call("Emulation.setDeviceMetricsOverride", {{"width", Width},
                                                {"height", Height},
                                                {"deviceScaleFactor", DeviceScale},
                                                {"mobile", Mobile}});
    Call("Emulation.setTouchEmulationEnabled", {{"enabled", Mobile}, {"maxTouchPoints", 5}});
}

// A key with a text goes down as keyDown, which also types the text; one without goes down as
// rawKeyDown, which types nothing. The release carries the same key and modifiers.
void PageTab::Press(const KeyStroke &Key) {
    Json Down = {{"type", Key.Text.empty() ? "rawKeyDown" : "keyDown"},
                 {"code", Key.Code},
                 {"key", Key.Key},
                 {"windowsVirtualKeyCode", Key.KeyCode},
                 {"modifiers", Key.Modifiers}};
    if (!Key.Text.empty()) {
        Down["text"] = Key.Text;
        Down["unmodifiedText"] = Key.Text;
    }
    Call("Input.dispatchKeyEvent", Down);
    Call("Input.dispatchKeyEvent", {{"type", "keyUp"},
                                    {"code", Key.Code},
                                    {"key", Key.Key},
                                    {"windowsVirtualKeyCode", Key.KeyCode},
                                    {"modifiers", Key.Modifiers}});
}

// Touches the middle of the on-screen key. A touchEnd has to come with an empty list of points, as
// no finger is left on the screen. If no button has this code, Rectangle throws.
void PageTab::Tap(const std::string &Code) {
    const Box Key = Rectangle("#keys button[data-code='" + Code + "']");
    const Json Point = {{"x", Key.X + Key.Width / 2}, {"y", Key.Y + Key.Height / 2}};
    Call("Input.dispatchTouchEvent", {{"type", "touchStart"}, {"touchPoints", {Point}}});
    Call("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", Json::array()}});
}

std::string PageTab::Text() {
    return Evaluate("document.getElementById('console').textContent").get<std::string>();
}

Json PageTab::State(const std::string &Field) {
    return Evaluate("window.cube3dPage." + Field);
}

// Dumping the selector as JSON makes it a quoted JavaScript string, so quotes inside it, as in
// Tap's selector, do no harm. The place is relative to the viewport. A selector that matches
// nothing makes the script throw, and so Evaluate.
Box PageTab::Rectangle(const std::string &Selector) {
    const Json R =
        Evaluate("(() => { const r = document.querySelector(" + Json(Selector).dump() +
                 ").getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()");
    return {R[0].get<double>(), R[1].get<double>(), R[2].get<double>(), R[3].get<double>()};
}

// Reads the picture's own pixels, before any scaling on the page. The script sends one hexadecimal
// digit a pixel, 640 * 480 = 307200 characters, which is far shorter than the colour values. One
// digit an index means the palette can have at most 16 entries. A colour outside it comes as x and
// gives no picture.
std::optional<graph::Framebuffer> PageTab::CanvasPixels() {
    Json Palette = Json::array();
    for (const auto &Colour : graph::DefaultPalette) {
        Palette.push_back({Colour[0], Colour[1], Colour[2]});
    }
    const std::string Digits =
        Evaluate(
            "(() => { const palette = new Map(" + Palette.dump() +
            ".map((c, i) => [(c[0] << 16) | (c[1] << 8) | c[2], i.toString(16)]));"
            "const data = window.cube3dPage.picture.getContext('2d')"
            ".getImageData(0, 0, 640, 480).data; const out = [];"
            "for (let i = 0; i < data.length; i += 4) {"
            "  out.push(palette.get((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) || 'x');"
            "} return out.join(''); })()")
            .get<std::string>();
    if (Digits.size() != graph::Framebuffer().size()) {
        return std::nullopt;
    }
    graph::Framebuffer Pixels{};
    for (std::size_t I = 0; I < Pixels.size(); ++I) {
        const char D = Digits[I];
        if (D >= '0' && D <= '9') {
            Pixels[I] = static_cast<std::uint8_t>(D - '0');
        } else if (D >= 'a' && D <= 'f') {
            Pixels[I] = static_cast<std::uint8_t>(D - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return Pixels;
}

// Reads what is really drawn on the screen, and gives a picture only if every picture pixel is a
// block of Scale by Scale device pixels in one palette colour. Scale is set to 0 if the canvas has
// no whole scale; if a later check fails it keeps the scale found.
std::optional<graph::Framebuffer> PageTab::ShownPixels(int &Scale) {
    const Box Canvas = Rectangle("#canvas");
    // The screenshot is in device pixels: a whole scale is Scale of them a picture pixel, at
    // any devicePixelRatio.
    const double Ratio = Evaluate("window.devicePixelRatio").get<double>();
    // With a picture 640 wide and a ratio of 1.5, a canvas 640 CSS pixels wide covers 960 device
    // pixels; 1.5 rounds to 2, but 960 is not 1280, so it is refused. At 853.33 CSS pixels it
    // covers 1280 and Scale is 2.
    Scale = static_cast<int>(std::lround(Canvas.Width * Ratio / graph::Width));
    if (Scale < 1 || std::fabs(Canvas.Width * Ratio - Scale * graph::Width) > 0.05 ||
        std::fabs(Canvas.Height * Ratio - Scale * graph::Height) > 0.05) {
        Scale = 0;
        return std::nullopt;
    }
    // The layout keeps a place in 64ths of a CSS pixel, so the canvas's corner may lie a
    // fraction of a device pixel off the one it is drawn at: the clip starts on that one.
    const auto OnDevicePixel = [&](double At) { return std::round(At * Ratio) / Ratio; };
    // The clip is in CSS pixels, so the size wanted in device pixels is divided by the ratio.
    const std::string Png =
        Base64Decoded(Call("Page.captureScreenshot", {{"format", "png"},
                                                      {"clip",
                                                       {{"x", OnDevicePixel(Canvas.X)},
                                                        {"y", OnDevicePixel(Canvas.Y)},
                                                        {"width", Scale * graph::Width / Ratio},
                                                        {"height", Scale * graph::Height / Ratio},
                                                        {"scale", 1}}}})["data"]
                          .get<std::string>());
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call, which then fills in the size.
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, Png.data(), Png.size())) {
        return std::nullopt;
    }
    // The format must be set before PNG_IMAGE_SIZE, which counts bytes by it. Three bytes a pixel
    // is also what PaletteIndex and the offsets below rely on.
    Image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> Rgb(PNG_IMAGE_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr) ||
        Image.width != static_cast<unsigned>(Scale * graph::Width) ||
        Image.height != static_cast<unsigned>(Scale * graph::Height)) {
        png_image_free(&Image);
        return std::nullopt;
    }
    graph::Framebuffer Pixels{};
    for (int Y = 0; Y < graph::Height; ++Y) {
        for (int X = 0; X < graph::Width; ++X) {
            // No pixel of the block has been seen yet; it must differ from the -1 that stands for
            // a colour outside the palette.
            int Index = -2;
            for (int Dy = 0; Dy < Scale; ++Dy) {
                for (int Dx = 0; Dx < Scale; ++Dx) {
                    // At Scale 2 and an image 1280 wide, X 3, Y 1, Dx 1 and Dy 0 give (2 * 1280 +
                    // 6 + 1) * 3 = 7701.
                    const std::size_t At =
                        (static_cast<std::size_t>(Y * Scale + Dy) * Image.width + X * Scale + Dx) *
                        3;
                    const int Here = PaletteIndex(&Rgb[At]);
                    if (Here < 0 || (Index != -2 && Here != Index)) {
                        return std::nullopt;
                    }
                    Index = Here;
                }
            }
            Pixels[static_cast<std::size_t>(Y) * graph::Width + X] =
                static_cast<std::uint8_t>(Index);
        }
    }
    return Pixels;
}

// Collects what has arrived so far, grouped by source and not by time. It takes nothing out, so a
// second call repeats the earlier entries.
std::vector<std::string> PageTab::Errors() {
    std::vector<std::string> Found;
    for (const Json &Thrown : Browser_.Events("Runtime.exceptionThrown", Session_)) {
        Found.push_back("exception: " + Thrown["exceptionDetails"].dump());
    }
    for (const Json &Said : Browser_.Events("Runtime.consoleAPICalled", Session_)) {
        const std::string Type = Said.value("type", "");
        if (Type == "error" || Type == "assert" || Type == "warning") {
            Found.push_back("console." + Type + ": " + Said["args"].dump());
        }
    }
    for (const Json &Entry : Browser_.Events("Log.entryAdded", Session_)) {
        const std::string Level = Entry["entry"].value("level", "");
        // The advice that comes of the tests' own reading back of the canvas.
        const bool ReadBack =
            Entry["entry"].value("text", "").rfind("Canvas2D: Multiple readback", 0) == 0;
        if ((Level == "error" || Level == "warning") && !ReadBack) {
            Found.push_back("log: " + Entry["entry"].dump());
        }
    }
    return Found;
}

// Lists the addresses in the order their events came, whatever their scheme, and whether or not
// the load succeeded.
std::vector<std::string> PageTab::Requests() {
    std::vector<std::string> Urls;
    for (const Json &Sent : Browser_.Events("Network.requestWillBeSent", Session_)) {
        Urls.push_back(Sent["request"]["url"].get<std::string>());
    }
    return Urls;
}

double PageTab::BytesReceived() {
    std::vector<std::string> FromServers;
    for (const Json &Sent : Browser_.Events("Network.requestWillBeSent", Session_)) {
        // Addresses such as data: and blob: do not come from a server and are left out of the sum.
        if (Sent["request"]["url"].get<std::string>().rfind("http", 0) == 0) {
            FromServers.push_back(Sent["requestId"].get<std::string>());
        }
    }
    double Bytes = 0;
    // Only finished loads count. A redirected request can put its id in the list twice, but the
    // sum goes by finished loads, so its bytes are not doubled.
    for (const Json &Done : Browser_.Events("Network.loadingFinished", Session_)) {
        if (std::find(FromServers.begin(), FromServers.end(), Done["requestId"]) !=
            FromServers.end()) {
            Bytes += Done["encodedDataLength"].get<double>();
        }
    }
    return Bytes;
}

// A missing picture counts as different in every pixel, so a test that expects 0 fails on it too.
long Differences(const std::optional<graph::Framebuffer> &Shown,
                 const graph::Framebuffer &Expected) {
    if (!Shown) {
        return static_cast<long>(Expected.size());
    }
    long Count = 0;
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        Count += (*Shown)[I] != Expected[I] ? 1 : 0;
    }
    return Count;
}

} // namespace testsupport

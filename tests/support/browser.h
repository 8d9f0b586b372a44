// The web page in a real browser: a headless Chromium of the test's own, driven over the
// DevTools protocol, and the page (index.html of the web build) in a tab of it, with what the
// tests read back: its state, its text screen, the canvas's pixels, a screenshot, the errors
// and the files it asked for. Every wait has a deadline; a protocol error or a missed deadline
// throws, which fails the test with what went wrong.
#pragma once

#include "platform/graph.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Json = nlohmann::json;

// The folder the web build puts the page in (build/web) and the same page with the runtime's
// own checks (build/web-checked); CUBE3D_WEB_PAGE names another.
std::filesystem::path WebPage();
std::filesystem::path CheckedWebPage();

// Why the page's tests cannot run here, or empty: the page is not built, or the browser or the
// protocol's relay is missing.
std::string BrowserTestsCannotRun(const std::filesystem::path &Page);

// A headless Chromium with a user data folder of its own and a debugging port it picks itself
// (--remote-debugging-port=0), ended with the object. The protocol goes through
// devtools_relay.py, one JSON message a line each way.
class Chromium {
  public:
    Chromium();
    ~Chromium();
    Chromium(const Chromium &) = delete;
    Chromium &operator=(const Chromium &) = delete;

    // Sends a command, to the browser or to an attached tab's Session, and waits for its answer.
    Json Call(const std::string &Method, const Json &Params = Json::object(),
              const std::string &Session = "");

    // The first event so far, or to come within Limit, of Method (for Session) that Matches
    // holds for; it is taken from those kept.
    Json WaitForEvent(const std::string &Method, const std::string &Session,
                      const std::function<bool(const Json &)> &Matches,
                      std::chrono::milliseconds Limit = std::chrono::seconds(20));

    // The events of Method (for Session) received so far, kept.
    std::vector<Json> Events(const std::string &Method, const std::string &Session);

    // Where downloads go.
    const std::filesystem::path &Downloads() const {
        return DownloadFolder_.Path();
    }

  private:
    // Reads what the relay has written since; false when nothing new came.
    bool Receive();

    TempFolder Profile_;
    TempFolder DownloadFolder_;
    TempFolder RelayFolder_;
    std::optional<Session> Browser_;
    std::optional<Session> Relay_;
    int MessagesFd_ = -1;
    std::string Partial_;
    std::deque<Json> Kept_;
    long NextId_ = 1;
};

// A key as the protocol sends it: KeyboardEvent.code, .key, the text it types (none for a key
// that types nothing), the Windows key code and the modifiers (Alt 1, Ctrl 2, Meta 4, Shift 8).
struct KeyStroke {
    std::string Code;
    std::string Key;
    std::string Text;
    int KeyCode = 0;
    int Modifiers = 0;
};

// A digit, a letter or ';' as typed on a US layout, without modifiers.
KeyStroke Typed(char Character);
// A key by its name: Enter, Escape, Tab, Backspace, the arrows, Home, End, PageUp, PageDown,
// Insert, Delete, F1 to F12.
KeyStroke Named(const std::string &Name);
constexpr int AltHeld = 1;
constexpr int CtrlHeld = 2;
constexpr int ShiftHeld = 8;
KeyStroke With(int Modifiers, KeyStroke Key);

// A static web server of the test's own on a folder (Python's http.server), on a port it
// picks itself; Port is 0 when it did not start.
class StaticServer {
  public:
    explicit StaticServer(const std::filesystem::path &Folder);
    ~StaticServer();
    StaticServer(const StaticServer &) = delete;
    StaticServer &operator=(const StaticServer &) = delete;
    // http://127.0.0.1:<port>/<File>
    std::string Url(const std::string &File) const;
    int Port = 0;

  private:
    std::optional<Session> Server_;
};

// A rectangle of the page, in CSS pixels.
struct Box {
    double X = 0, Y = 0, Width = 0, Height = 0;
};

// The page in a tab of its own, at a viewport of Width x Height CSS pixels and one device
// pixel each, or a phone's (Mobile: touch, DeviceScale device pixels a CSS pixel).
class PageTab {
  public:
    PageTab(Chromium &Browser, int Width, int Height, bool Mobile = false, double DeviceScale = 1);

    // Opens Url and waits for the load event.
    void Open(const std::string &Url);

    // The value of a JavaScript expression (a promise is awaited).
    Json Evaluate(const std::string &Expression);
    // Waits until a JavaScript expression is true.
    void WaitUntil(const std::string &Expression,
                   std::chrono::milliseconds Limit = std::chrono::seconds(20));
    // Waits until the program waits for input with the page in this phase (legend, running,
    // ended): everything sent so far is worked through and shown.
    void WaitForPhase(const std::string &Phase);

    void Resize(int Width, int Height, bool Mobile = false, double DeviceScale = 1);

    void Press(const KeyStroke &Key);
    // Taps the on-screen key with this KeyboardEvent.code, with a finger.
    void Tap(const std::string &Code);

    // The page's text screen.
    std::string Text();
    // window.cube3dPage.<Field>.
    Json State(const std::string &Field);
    Box Rectangle(const std::string &Selector);

    // The program's own pixels on the page (the 640x480 picture it draws the page's canvas
    // from) as palette indices; nothing when one holds another colour.
    std::optional<graph::Framebuffer> CanvasPixels();
    // A screenshot of the canvas where the page shows it, at the device's scale, read back as
    // palette indices at the scale shown in device pixels (a whole number: each picture pixel
    // a Scale x Scale square of device pixels, at any devicePixelRatio); nothing when a pixel
    // is not one picture pixel's colour or the scale is not whole.
    std::optional<graph::Framebuffer> ShownPixels(int &Scale);

    // Exceptions thrown and errors logged on the page, in order.
    std::vector<std::string> Errors();
    // Every URL the page asked for.
    std::vector<std::string> Requests();
    // The bytes received for what it asked of web servers (as sent: compressed if the server
    // compressed it).
    double BytesReceived();

    Json Call(const std::string &Method, const Json &Params = Json::object());
    Chromium &Owner() {
        return Browser_;
    }

  private:
    Chromium &Browser_;
    std::string Session_;
};

// How many pixels differ; the whole screen when either picture is missing.
long Differences(const std::optional<graph::Framebuffer> &Shown,
                 const graph::Framebuffer &Expected);

} // namespace testsupport

// A private Wayland compositor for a test: weston with its X11 backend on an Xvfb display of its
// own, drawing with pixman (no GPU), its one output a window of the size asked for at the
// display's top left. Its kiosk shell puts every client window full screen on that output, so a
// client's picture lies at a known place: the output's top left, or centred when the client
// keeps to a smaller size. Its socket lies in an XDG_RUNTIME_DIR of its own (mode 0700), and
// its clients see no X display: weston starts no XWayland.
#pragma once

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"
#include "tests/support/xwd.h"

#include <optional>
#include <string>

namespace testsupport {

class Weston {
  public:
    // DISPLAY is set to weston's X display for this process, for the X tools that act on its
    // output window; the output window has the X keyboard focus, so keys sent with xdotool go
    // to the client weston gives its keyboard to.
    Weston(int Width, int Height);
    ~Weston();
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    bool Ok() const {
        return !OutputWindow_.empty();
    }
    // Why it did not start, with what weston said.
    const std::string &Error() const {
        return Why_;
    }
    // The environment changes that make a program a client of this compositor only:
    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR, no DISPLAY, and a pointer that shows nothing (weston
    // draws the client's pointer into the output, over the picture).
    Environment ClientEnvironment() const;
    // The X display weston's output is a window on (":N").
    const std::string &XDisplay() const {
        return X_.Display();
    }
    // What the output shows, as xwd takes it; an empty image when that fails.
    Image Screenshot() const;
    // Ends the compositor at once (SIGKILL), as one that crashes; its X display stays.
    void Kill();
    // What weston has written to its log.
    std::string Log() const;

  private:
    TempFolder Runtime_;
    Xvfb X_;
    std::optional<Session> Server_;
    std::string OutputWindow_;
    std::string Why_;
};

} // namespace testsupport

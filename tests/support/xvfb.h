// A private X display for a test: an Xvfb server on a display number it picks itself.
#pragma once

#include "tests/support/process.h"

#include <optional>
#include <string>

namespace testsupport {

class Xvfb {
  public:
    // DISPLAY is set to the new display for this process and whatever it starts.
    Xvfb(int Width, int Height);
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    bool Ok() const {
        return !Name_.empty();
    }
    // ":N"
    const std::string &Display() const {
        return Name_;
    }
    // Why it did not start.
    const std::string &Error() const {
        return Why_;
    }
    // Ends the server at once, as a display that goes away while in use.
    void Kill();

  private:
    std::optional<Session> Server_;
    std::string Name_;
    std::string Why_;
};

} // namespace testsupport

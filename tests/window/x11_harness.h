// The window's harness under the names the window's and the terminal emulators' tests were
// written with: a private Xvfb display, the X tools, the XWD reader and the runner, all of them
// the test kit's (tests/support/).
#pragma once

#include "platform/graph.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/x_pictures.h"
#include "tests/support/x_tools.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// NOLINTBEGIN(readability-identifier-naming): the names these tests were written against.
namespace x11test {

using namespace std::chrono_literals;

// Pixels as 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    bool operator==(const Image &other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

inline Image FromKit(const testsupport::Image &Kit) {
    return {Kit.Width, Kit.Height, Kit.Rgb};
}

inline testsupport::Image ToKit(const Image &Old) {
    return {Old.width, Old.height, Old.rgb};
}

inline bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit = 20s) {
    return testsupport::WaitFor(ready, limit);
}

class Xvfb : public testsupport::Xvfb {
  public:
    using testsupport::Xvfb::Xvfb;
    bool ok() const {
        return Ok();
    }
    const std::string &display() const {
        return Display();
    }
    const std::string &error() const {
        return Error();
    }
    void kill() {
        Kill();
    }
};

// Runs a command to its end; its standard output, and its exit status in status.
inline std::string run(const std::vector<std::string> &argv, int *status = nullptr) {
    return testsupport::RunCommand(argv, status);
}

// A program running with a pipe for its standard input. extraEnv: NAME=value settings on top
// of this process's environment; a bare NAME unsets.
class Process {
  public:
    Process(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv)
        : session(argv, Changes(extraEnv), testsupport::Session::Streams{}) {}

    void write(const std::string &bytes) {
        session.Write(bytes);
    }
    void closeInput() {
        session.CloseInput();
    }
    // The exit code once it ended (128 + the signal that ended it), or nullopt when it is still
    // running after limit.
    std::optional<int> wait(std::chrono::milliseconds limit = 20s) {
        if (!session.Ended(limit)) {
            return std::nullopt;
        }
        return session.Result()->ExitCode;
    }
    bool running() {
        return session.Running();
    }
    std::string output() {
        return session.Output();
    }
    std::string errors() {
        return session.Errors();
    }
    pid_t pid() const {
        return session.Pid();
    }

  private:
    static testsupport::Environment Changes(const std::vector<std::string> &Settings) {
        testsupport::Environment Result;
        for (const std::string &Setting : Settings) {
            const std::size_t At = Setting.find('=');
            Result[Setting.substr(0, At)] = At == std::string::npos ? "" : Setting.substr(At + 1);
        }
        return Result;
    }

    testsupport::Session session;
};

inline std::optional<std::string> findWindow(const std::string &title) {
    return testsupport::FindWindow(title);
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline std::optional<Geometry> windowGeometry(const std::string &window) {
    const auto Kit = testsupport::GeometryOf(window);
    if (!Kit) {
        return std::nullopt;
    }
    return Geometry{Kit->X, Kit->Y, Kit->Width, Kit->Height};
}

inline void pressKeys(const std::vector<std::string> &keys) {
    testsupport::PressKeys(keys);
}

inline bool addKey(const char *plain, const char *shifted) {
    return testsupport::AddKey(plain, shifted);
}

inline bool windowManagerManages(std::chrono::milliseconds limit = 20s) {
    return testsupport::WindowManagerManages(limit);
}

inline bool requestClose(const std::string &window) {
    return testsupport::RequestClose(window);
}

inline Image screenshot(const std::string &window) {
    return FromKit(testsupport::Screenshot(window));
}

inline Image render(const std::vector<std::uint8_t> &indices, int width, int height,
                    const std::uint8_t (*palette)[3], int scale, int canvasWidth, int canvasHeight,
                    int left, int top) {
    return FromKit(testsupport::Render(indices, width, height, scale, canvasWidth, canvasHeight,
                                       left, top, palette));
}

inline std::string describeDifference(const Image &actual, const Image &expected) {
    return testsupport::DescribeDifference(ToKit(actual), ToKit(expected));
}

// The program's own palette.
inline constexpr const auto &DefaultPalette = graph::DefaultPalette;

} // namespace x11test
// NOLINTEND(readability-identifier-naming)

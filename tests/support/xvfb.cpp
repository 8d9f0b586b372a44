#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace testsupport {

Xvfb::Xvfb(int Width, int Height) {
    // The server writes its display number into the pipe's write end, which it inherits.
    int Ready[2];
    if (pipe(Ready) != 0) {
        Why_ = std::string("pipe failed: ") + std::strerror(errno);
        return;
    }
    fcntl(Ready[0], F_SETFD, FD_CLOEXEC);
    Session::Streams With;
    With.Input = Session::InputNull;
    With.EndsWithTest = true;
    try {
        Server_.emplace(
            std::vector<std::string>{
                "Xvfb", "-displayfd", std::to_string(Ready[1]), "-screen", "0",
                std::to_string(Width) + "x" + std::to_string(Height) + "x24", "-nolisten", "tcp",
                "-noreset",
                // The server's own fonts are all it needs; no font package has to be installed.
                "-fp", "built-ins"},
            Environment{}, With);
    } catch (const std::exception &Failure) {
        Why_ = std::string("cannot start Xvfb: ") + Failure.what();
    }
    close(Ready[1]);
    std::string Number;
    pollfd P{Ready[0], POLLIN, 0};
    while (Server_ && Number.find('\n') == std::string::npos && poll(&P, 1, 20000) > 0) {
        char C[16];
        const ssize_t N = read(Ready[0], C, sizeof C);
        if (N <= 0) {
            break;
        }
        Number.append(C, static_cast<std::size_t>(N));
    }
    close(Ready[0]);
    if (!Server_) {
        return;
    }
    if (Number.find('\n') == std::string::npos) {
        Why_ = "Xvfb did not report a display: " + Server_->Errors();
        Kill();
        return;
    }
    Name_ = ":" + Number.substr(0, Number.find('\n'));
    setenv("DISPLAY", Name_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

void Xvfb::Kill() {
    if (Server_) {
        Server_->Stop(SIGTERM);
    }
}

Xvfb::~Xvfb() {
    Kill();
}

} // namespace testsupport

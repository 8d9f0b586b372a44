#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {

Xvfb::Xvfb(int Width, int Height) {
    int Ready[2];
    if (pipe(Ready) != 0) {
        Why = std::string("pipe failed: ") + std::strerror(errno);
        return;
    }
    fcntl(Ready[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> Words = {
        "Xvfb", "-displayfd", std::to_string(Ready[1]), "-screen", "0",
        std::to_string(Width) + "x" + std::to_string(Height) + "x24", "-nolisten", "tcp",
        "-noreset",
        // The server's own fonts are all it needs; no font package has to be installed.
        "-fp", "built-ins"};
    std::vector<char *> Argv;
    Argv.reserve(Words.size() + 1);
    for (std::string &Word : Words) {
        Argv.push_back(Word.data());
    }
    Argv.push_back(nullptr);
    // Started here rather than by Session: the server must be told a descriptor it keeps, and
    // must go with the test even when the test crashes.
    Pid = fork();
    if (Pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int Null = open("/dev/null", O_RDWR);
        dup2(Null, 0);
        dup2(Null, 1);
        dup2(Null, 2);
        execvp("Xvfb", Argv.data());
        _exit(127);
    }
    close(Ready[1]);
    if (Pid < 0) {
        close(Ready[0]);
        Why = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return;
    }
    std::string Number;
    pollfd P{Ready[0], POLLIN, 0};
    while (Number.find('\n') == std::string::npos && poll(&P, 1, 20000) > 0) {
        char C[16];
        const ssize_t N = read(Ready[0], C, sizeof C);
        if (N <= 0) {
            break;
        }
        Number.append(C, static_cast<std::size_t>(N));
    }
    close(Ready[0]);
    if (Number.find('\n') == std::string::npos) {
        Why = "Xvfb did not report a display";
        Kill();
        return;
    }
    Name = ":" + Number.substr(0, Number.find('\n'));
    setenv("DISPLAY", Name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

void Xvfb::Kill() {
    if (Pid > 0) {
        kill(Pid, SIGTERM);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Pid = -1;
    }
}

Xvfb::~Xvfb() {
    Kill();
}

} // namespace testsupport

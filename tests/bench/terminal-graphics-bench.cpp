// Measures the terminal adapter's output modes in a pseudo-terminal this program plays the
// terminal of: Enter to the first picture (the last byte of it), bytes for each command key at
// scale 1 and 2, and a burst of 10,000 keys; and how long the asking at open takes in a terminal
// that answers at once and in one that never answers.
//
//   build/default/cube3d-terminal-graphics-bench [path/to/cube3d]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Scenario {
    const char *name;
    const char *setting;       // CUBE3D_TERMINAL_GRAPHICS
    const char *answer;        // what the terminal says to the questions; null: nothing
    unsigned short cols, rows; // in cells of 8x16 pixels
};

class Run {
  public:
    Run(const std::string &program, const Scenario &scenario) : scenario_(scenario) {
        winsize size{};
        size.ws_col = scenario.cols;
        size.ws_row = scenario.rows;
        size.ws_xpixel = static_cast<unsigned short>(scenario.cols * 8);
        size.ws_ypixel = static_cast<unsigned short>(scenario.rows * 16);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("CUBE3D_ADAPTER", "terminal", 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("CUBE3D_TERMINAL_GRAPHICS", scenario.setting, 1);
            execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Run() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Reads and answers until nothing came for quiet; returns when the last byte came.
    Clock::time_point Settle(std::chrono::milliseconds quiet, std::string *input = nullptr) {
        Clock::time_point last = Clock::now();
        std::size_t sent = 0;
        for (;;) {
            short events = POLLIN;
            if (input != nullptr && sent < input->size()) {
                events |= POLLOUT;
            }
            pollfd fd{master_, events, 0};
            const auto left =
                quiet - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last);
            if (left.count() <= 0 && (input == nullptr || sent == input->size())) {
                return last;
            }
            poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 1)));
            if (fd.revents & POLLOUT) {
                const ssize_t n = write(master_, input->data() + sent, input->size() - sent);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                }
            }
            if (fd.revents & (POLLIN | POLLHUP)) {
                char buffer[65536];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) {
                    return last;
                }
                last = Clock::now();
                bytes_ += static_cast<std::size_t>(n);
                seen_.append(buffer, static_cast<std::size_t>(n));
                if (seen_.size() > 4096) {
                    seen_.erase(0, seen_.size() - 4096);
                }
                if (!answered_ && seen_.find("\x1b[c") != std::string::npos) {
                    answered_ = true;
                    if (scenario_.answer != nullptr) {
                        Write(scenario_.answer);
                    }
                }
            }
        }
    }

    void Write(const std::string &bytes) {
        std::string copy = bytes;
        Settle(std::chrono::milliseconds(0), &copy);
    }
    bool Saw(const char *text) const {
        return seen_.find(text) != std::string::npos;
    }
    std::size_t Bytes() const {
        return bytes_;
    }

  private:
    Scenario scenario_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::size_t bytes_ = 0;
    std::string seen_;
    bool answered_ = false;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Measure(const std::string &program, const Scenario &scenario) {
    Run run(program, scenario);
    const auto legend_by = Clock::now() + std::chrono::seconds(10);
    while (!run.Saw("OZ") && Clock::now() < legend_by) {
        run.Settle(std::chrono::milliseconds(20));
    }
    const std::size_t before = run.Bytes();
    const auto enter = Clock::now();
    run.Write("\r");
    const auto shown = run.Settle(std::chrono::milliseconds(400));
    const std::size_t first = run.Bytes() - before;

    const char keys[] = "13572468135724681357";
    std::size_t key_bytes = 0, most = 0;
    double key_ms = 0;
    for (const char *key = keys; *key != '\0'; ++key) {
        const std::size_t start = run.Bytes();
        const auto sent = Clock::now();
        run.Write(std::string(1, *key));
        const auto last = run.Settle(std::chrono::milliseconds(150));
        key_bytes += run.Bytes() - start;
        most = std::max(most, run.Bytes() - start);
        key_ms += Ms(last - sent);
    }
    const int count = static_cast<int>(std::strlen(keys));

    std::string burst = std::string(6000, '1') + std::string(3000, '3') + std::string(1000, '5');
    const std::size_t start = run.Bytes();
    const auto began = Clock::now();
    const auto ended = run.Settle(std::chrono::milliseconds(500), &burst);
    std::printf("%-34s first picture %7.1f ms %8zu bytes | a key %7zu bytes (at most %7zu), "
                "%5.1f ms | 10,000 keys %6.0f ms %7zu bytes\n",
                scenario.name, Ms(shown - enter), first, key_bytes / count, most, key_ms / count,
                Ms(ended - began), run.Bytes() - start);
    run.Write("\x1b");
    run.Settle(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char **argv) {
    const std::string program = argc > 1 ? argv[1] : "build/default/cube3d";
    const char *kitty = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
    const char *vt340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
    const char *plain = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    const Scenario scenarios[] = {
        {"cells, 120x40, answers at once", "auto", plain, 120, 40},
        {"cells, 120x40, never answers", "auto", nullptr, 120, 40},
        {"cells, forced (no asking)", "cells", nullptr, 120, 40},
        {"sixel, scale 1 (960x640)", "auto", vt340, 120, 40},
        {"sixel, scale 2 (1600x1120)", "auto", vt340, 200, 70},
        {"kitty, scale 1 (960x640)", "auto", kitty, 120, 40},
        {"kitty, scale 2 (1600x1120)", "auto", kitty, 200, 70},
    };
    for (const Scenario &scenario : scenarios) {
        Measure(program, scenario);
    }
    return 0;
}

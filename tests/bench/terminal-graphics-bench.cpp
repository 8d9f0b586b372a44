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
    const char *Name;
    const char *Setting;       // CUBE3D_TERMINAL_GRAPHICS
    const char *Answer;        // what the terminal says to the questions; null: nothing
    unsigned short Cols, Rows; // in cells of 8x16 pixels
};

class Run {
  public:
    Run(const std::string &Program, const Scenario &Chosen) : Case(Chosen) {
        winsize Size{};
        Size.ws_col = Case.Cols;
        Size.ws_row = Case.Rows;
        Size.ws_xpixel = static_cast<unsigned short>(Case.Cols * 8);
        Size.ws_ypixel = static_cast<unsigned short>(Case.Rows * 16);
        Pid = forkpty(&Master, nullptr, nullptr, &Size);
        if (Pid == 0) {
            setenv("CUBE3D_ADAPTER", "terminal", 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("CUBE3D_TERMINAL_GRAPHICS", Case.Setting, 1);
            execl(Program.c_str(), Program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        fcntl(Master, F_SETFL, O_NONBLOCK);
    }
    ~Run() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
        close(Master);
    }

    // Reads and answers until nothing came for quiet; returns when the last byte came.
    Clock::time_point Settle(std::chrono::milliseconds Quiet, std::string *Input = nullptr) {
        Clock::time_point Last = Clock::now();
        std::size_t Sent = 0;
        for (;;) {
            short Events = POLLIN;
            if (Input != nullptr && Sent < Input->size()) {
                Events |= POLLOUT;
            }
            pollfd Fd{Master, Events, 0};
            const auto Left =
                Quiet - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Last);
            if (Left.count() <= 0 && (Input == nullptr || Sent == Input->size())) {
                return Last;
            }
            poll(&Fd, 1, static_cast<int>(std::max<long>(Left.count(), 1)));
            if (Fd.revents & POLLOUT) {
                const ssize_t N = write(Master, Input->data() + Sent, Input->size() - Sent);
                if (N > 0) {
                    Sent += static_cast<std::size_t>(N);
                }
            }
            if (Fd.revents & (POLLIN | POLLHUP)) {
                char Buffer[65536];
                const ssize_t N = read(Master, Buffer, sizeof Buffer);
                if (N <= 0) {
                    return Last;
                }
                Last = Clock::now();
                ByteCount += static_cast<std::size_t>(N);
                Seen.append(Buffer, static_cast<std::size_t>(N));
                if (Seen.size() > 4096) {
                    Seen.erase(0, Seen.size() - 4096);
                }
                if (!Answered && Seen.find("\x1b[c") != std::string::npos) {
                    Answered = true;
                    if (Case.Answer != nullptr) {
                        Write(Case.Answer);
                    }
                }
            }
        }
    }

    void Write(const std::string &Bytes) {
        std::string Copy = Bytes;
        Settle(std::chrono::milliseconds(0), &Copy);
    }
    bool Saw(const char *Text) const {
        return Seen.find(Text) != std::string::npos;
    }
    std::size_t Bytes() const {
        return ByteCount;
    }

  private:
    Scenario Case;
    pid_t Pid = -1;
    int Master = -1;
    std::size_t ByteCount = 0;
    std::string Seen;
    bool Answered = false;
};

double Ms(Clock::duration Span) {
    return std::chrono::duration<double, std::milli>(Span).count();
}

void Measure(const std::string &Program, const Scenario &Case) {
    Run Terminal(Program, Case);
    const auto LegendBy = Clock::now() + std::chrono::seconds(10);
    while (!Terminal.Saw("OZ") && Clock::now() < LegendBy) {
        Terminal.Settle(std::chrono::milliseconds(20));
    }
    const std::size_t Before = Terminal.Bytes();
    const auto Enter = Clock::now();
    Terminal.Write("\r");
    const auto Shown = Terminal.Settle(std::chrono::milliseconds(400));
    const std::size_t First = Terminal.Bytes() - Before;

    const char Keys[] = "13572468135724681357";
    std::size_t KeyBytes = 0, Most = 0;
    double KeyMs = 0;
    for (const char *Key = Keys; *Key != '\0'; ++Key) {
        const std::size_t Start = Terminal.Bytes();
        const auto Sent = Clock::now();
        Terminal.Write(std::string(1, *Key));
        const auto Last = Terminal.Settle(std::chrono::milliseconds(150));
        KeyBytes += Terminal.Bytes() - Start;
        Most = std::max(Most, Terminal.Bytes() - Start);
        KeyMs += Ms(Last - Sent);
    }
    const int Count = static_cast<int>(std::strlen(Keys));

    std::string Burst = std::string(6000, '1') + std::string(3000, '3') + std::string(1000, '5');
    const std::size_t Start = Terminal.Bytes();
    const auto Began = Clock::now();
    const auto Ended = Terminal.Settle(std::chrono::milliseconds(500), &Burst);
    std::printf("%-34s first picture %7.1f ms %8zu bytes | a key %7zu bytes (at most %7zu), "
                "%5.1f ms | 10,000 keys %6.0f ms %7zu bytes\n",
                Case.Name, Ms(Shown - Enter), First, KeyBytes / Count, Most, KeyMs / Count,
                Ms(Ended - Began), Terminal.Bytes() - Start);
    Terminal.Write("\x1b");
    Terminal.Settle(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char **argv) {
    const std::string Program = argc > 1 ? argv[1] : "build/default/cube3d";
    const char *Kitty = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
    const char *Vt340 = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
    const char *Plain = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    const Scenario Scenarios[] = {
        {"cells, 120x40, answers at once", "auto", Plain, 120, 40},
        {"cells, 120x40, never answers", "auto", nullptr, 120, 40},
        {"cells, forced (no asking)", "cells", nullptr, 120, 40},
        {"sixel, scale 1 (960x640)", "auto", Vt340, 120, 40},
        {"sixel, scale 2 (1600x1120)", "auto", Vt340, 200, 70},
        {"kitty, scale 1 (960x640)", "auto", Kitty, 120, 40},
        {"kitty, scale 2 (1600x1120)", "auto", Kitty, 200, 70},
    };
    for (const Scenario &Case : Scenarios) {
        Measure(Program, Case);
    }
    return 0;
}

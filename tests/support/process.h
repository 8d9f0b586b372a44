// The one way tests start a program: the program under test, a tool (tmux, xdotool, xwd), a
// terminal emulator. Everything a test hands it is given here: the command line, environment
// changes, standard input (bytes, an open descriptor, a terminal), where its output goes, and
// how long to wait for its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Changes to this process's environment for a program started: NAME to its value; an empty
// value unsets NAME.
using Environment = std::map<std::string, std::string>;

struct Run {
    int ExitCode = -1; // the exit status, or 128 + the signal
    int Signal = 0;    // the signal that ended it, 0 when it exited
    std::string Stdout;
    std::string Stderr;
};

// A program started in the background. Its standard output and error go to files of their own
// (so that a program that writes much never waits on the test), read back at any time.
class Session {
  public:
    // Standard input: a pipe that Write feeds.
    static constexpr int InputPipe = -1;
    // Standard input closed.
    static constexpr int InputClosed = -2;
    // Standard input /dev/null.
    static constexpr int InputNull = -3;

    struct Streams {
        // InputPipe, InputClosed, InputNull, or this descriptor, which the test may close once
        // the program has started.
        int Input = InputPipe;
        // Standard output goes to this file instead of being kept for Output.
        std::string OutputFile;
        // Standard output is a pipe whose reading end is closed before the program starts, as
        // `| true` gives once true has ended.
        bool OutputToClosedPipe = false;
        // The most a file the program writes may hold, in bytes; -1 for no limit. Going over
        // it is a write error, "File too large".
        long FileSizeLimit = -1;
        // A terminal (the slave side of a pseudo-terminal) for standard input and output,
        // and for standard error unless ErrorsApart; the program runs in a session of its own.
        int Terminal = -1;
        // The terminal is the program's controlling terminal, as in a terminal emulator.
        bool ControllingTerminal = true;
        bool ErrorsApart = false;
        // The program is sent SIGTERM when the test ends, even when the test crashes: for a
        // server the test starts (Xvfb).
        bool EndsWithTest = false;
    };

    // Command: the program and its arguments; a name without a slash is looked up in PATH.
    Session(const std::vector<std::string> &Command, const Environment &Changes,
            const Streams &With);
    Session(const std::filesystem::path &Program, const Environment &Changes, const Streams &With)
        : Session(std::vector<std::string>{Program.string()}, Changes, With) {}
    Session(const std::filesystem::path &Program, const Environment &Changes)
        : Session(Program, Changes, Streams{}) {}
    // Ends the program (SIGKILL) when it still runs.
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Writes to the input pipe; false when the program no longer reads it.
    bool Write(const std::string &Bytes);
    void CloseInput();
    bool Running();
    // Sends the program this signal and waits for its end.
    void Stop(int Signal);
    // Waits for the end at most Limit; true when the program has ended.
    bool Ended(std::chrono::milliseconds Limit = std::chrono::seconds(20));
    // Closes standard input, waits for the program to end and returns what it wrote.
    Run Wait();
    // The exit as Run holds it, once ended.
    std::optional<Run> Result();
    // What it has written so far.
    std::string Output() const;
    std::string Errors() const;
    pid_t Pid() const {
        return Child_;
    }

  private:
    void Reap(bool Block);

    pid_t Child_ = -1;
    int InputEnd_ = -1;
    int OutputFd_ = -1;
    int ErrorFd_ = -1;
    std::optional<int> Status_;
};

// Runs Program with the environment changes given, feeding Input on standard input (a pipe:
// input beyond what it holds, 64 KiB, waits for the program to read it). Standard input is
// then closed, or, with KeepInputOpen, left open until the program ends, so that a program
// that reads further waits for ever. Arguments follow the program's name.
Run RunProgram(const std::filesystem::path &Program, const std::string &Input,
               const Environment &Changes = {}, bool KeepInputOpen = false,
               const std::vector<std::string> &Arguments = {});

// Runs a tool to its end with nothing on standard input: what it wrote on standard output;
// its exit code (as Run::ExitCode) in ExitCode when given.
std::string RunCommand(const std::vector<std::string> &Command, int *ExitCode = nullptr,
                       const Environment &Changes = {});

// The processor time a running process has used so far, all its threads, those ended too, in
// seconds to the nanosecond; -1 when it cannot be read. The clock ticks of /proc/<pid>/stat
// (10 ms) would hide the fraction of a millisecond one picture takes.
double ProcessorSeconds(pid_t Pid);

} // namespace testsupport

#include "tests/support/process.h"

#include "tests/support/wait.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>

extern char **environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::vector<std::string> MergedEnvironment(const Environment &Changes) {
    std::vector<std::string> Result;
    for (char **Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Text = *Entry;
        if (Changes.count(Text.substr(0, Text.find('='))) == 0) {
            Result.push_back(Text);
        }
    }
    for (const auto &[Name, Value] : Changes) {
        if (!Value.empty()) {
            Result.push_back(Name);
            Result.back().append("=").append(Value);
        }
    }
    return Result;
}

// Pointers for exec, ending in a null pointer; Words must outlive them.
std::vector<char *> Pointers(std::vector<std::string> &Words) {
    std::vector<char *> Result;
    Result.reserve(Words.size() + 1);
    for (std::string &Word : Words) {
        Result.push_back(Word.data());
    }
    Result.push_back(nullptr);
    return Result;
}

// An unnamed temporary file for what a program writes.
int TempFile() {
    char Name[] = "/tmp/cube3d-output-XXXXXX";
    const int Fd = mkostemp(Name, O_CLOEXEC);
    if (Fd < 0) {
        throw std::runtime_error(std::string("mkstemp failed: ") + std::strerror(errno));
    }
    unlink(Name);
    return Fd;
}

std::string ReadBack(int Fd) {
    std::string Text;
    char Buffer[65536];
    for (off_t At = 0;;) {
        const ssize_t N = pread(Fd, Buffer, sizeof Buffer, At);
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            break;
        }
        Text.append(Buffer, static_cast<std::size_t>(N));
        At += N;
    }
    return Text;
}

} // namespace

Session::Session(const std::vector<std::string> &Command, const Environment &Changes,
                 const Streams &With) {
    // A program that ends before taking all its input must not take the test down with it.
    std::signal(SIGPIPE, SIG_IGN);
    int In[2] = {-1, -1};
    if (With.Terminal < 0 && With.Input == InputPipe && pipe2(In, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    OutputFd_ = TempFile();
    ErrorFd_ = TempFile();
    int Output = With.OutputFile.empty()
                     ? OutputFd_
                     : open(With.OutputFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (With.OutputToClosedPipe) {
        int Ends[2] = {-1, -1};
        if (pipe2(Ends, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
        }
        close(Ends[0]);
        Output = Ends[1];
    }
    if (Output < 0) {
        throw std::runtime_error("cannot open " + With.OutputFile + ": " + std::strerror(errno));
    }
    std::vector<std::string> Env = MergedEnvironment(Changes);
    std::vector<char *> EnvPointers = Pointers(Env);
    std::vector<std::string> Words = Command;
    std::vector<char *> Argv = Pointers(Words);

    Child_ = fork();
    if (Child_ == 0) {
        if (With.EndsWithTest) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        }
        if (With.Terminal >= 0) {
            setsid();
            if (With.ControllingTerminal) {
                ioctl(With.Terminal, TIOCSCTTY, 0);
            }
            dup2(With.Terminal, 0);
            dup2(With.Terminal, 1);
            dup2(With.ErrorsApart ? ErrorFd_ : With.Terminal, 2);
        } else {
            const int Input = With.Input == InputPipe   ? In[0]
                              : With.Input == InputNull ? open("/dev/null", O_RDONLY)
                                                        : With.Input;
            if (Input >= 0) {
                dup2(Input, 0);
            } else {
                close(0);
            }
            dup2(Output, 1);
            dup2(ErrorFd_, 2);
        }
        if (With.FileSizeLimit >= 0) {
            // Ignored, a write past the limit fails instead of ending the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit{static_cast<rlim_t>(With.FileSizeLimit),
                               static_cast<rlim_t>(With.FileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &Limit);
        }
        std::signal(SIGPIPE, SIG_DFL);
        execvpe(Argv[0], Argv.data(), EnvPointers.data());
        _exit(127);
    }
    if (Output != OutputFd_) {
        close(Output);
    }
    if (In[0] >= 0) {
        close(In[0]);
    }
    InputEnd_ = In[1];
    if (Child_ < 0) {
        throw std::runtime_error("cannot start " + Command[0] + ": " + std::strerror(errno));
    }
}

Session::~Session() {
    CloseInput();
    if (Child_ > 0 && !Status_) {
        kill(Child_, SIGKILL);
        Reap(true);
    }
    close(OutputFd_);
    close(ErrorFd_);
}

bool Session::Write(const std::string &Bytes) {
    std::size_t Sent = 0;
    while (InputEnd_ >= 0 && Sent < Bytes.size()) {
        const ssize_t N = write(InputEnd_, Bytes.data() + Sent, Bytes.size() - Sent);
        if (N < 0 && errno == EINTR) {
            continue;
        }
        if (N <= 0) {
            return false;
        }
        Sent += static_cast<std::size_t>(N);
    }
    return Sent == Bytes.size();
}

void Session::CloseInput() {
    if (InputEnd_ >= 0) {
        close(InputEnd_);
        InputEnd_ = -1;
    }
}

void Session::Reap(bool Block) {
    if (Status_ || Child_ <= 0) {
        return;
    }
    int Raw = 0;
    pid_t Got = 0;
    while ((Got = waitpid(Child_, &Raw, Block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (Got == Child_) {
        Status_ = Raw;
    }
}

void Session::Stop(int Signal) {
    if (Running()) {
        kill(Child_, Signal);
        Reap(true);
    }
}

bool Session::Running() {
    Reap(false);
    return Child_ > 0 && !Status_;
}

bool Session::Ended(std::chrono::milliseconds Limit) {
    return WaitFor([this] { return !Running(); }, Limit);
}

std::optional<Run> Session::Result() {
    Reap(false);
    if (!Status_) {
        return std::nullopt;
    }
    Run Result;
    if (WIFEXITED(*Status_)) {
        Result.ExitCode = WEXITSTATUS(*Status_);
    } else if (WIFSIGNALED(*Status_)) {
        Result.Signal = WTERMSIG(*Status_);
        Result.ExitCode = 128 + Result.Signal;
    }
    Result.Stdout = Output();
    Result.Stderr = Errors();
    return Result;
}

Run Session::Wait() {
    CloseInput();
    Reap(true);
    return Result().value_or(Run{});
}

std::string Session::Output() const {
    return ReadBack(OutputFd_);
}

std::string Session::Errors() const {
    return ReadBack(ErrorFd_);
}

Run RunProgram(const fs::path &Program, const std::string &Input, const Environment &Changes,
               bool KeepInputOpen, const std::vector<std::string> &Arguments) {
    std::vector<std::string> Command = {Program.string()};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    Session Started(Command, Changes, Session::Streams{});
    Started.Write(Input);
    if (KeepInputOpen) {
        // The test's own time limit stops a program that never ends.
        Started.Ended(std::chrono::hours(24));
    }
    return Started.Wait();
}

std::string RunCommand(const std::vector<std::string> &Command, int *ExitCode,
                       const Environment &Changes) {
    Session::Streams With;
    With.Input = Session::InputNull;
    Session Started(Command, Changes, With);
    const Run Result = Started.Wait();
    if (ExitCode != nullptr) {
        *ExitCode = Result.ExitCode;
    }
    return Result.Stdout;
}

double ProcessorSeconds(pid_t Pid) {
    clockid_t Clock{};
    timespec Used{};
    if (clock_getcpuclockid(Pid, &Clock) != 0 || clock_gettime(Clock, &Used) != 0) {
        return -1;
    }
    return static_cast<double>(Used.tv_sec) + static_cast<double>(Used.tv_nsec) / 1e9;
}

} // namespace testsupport

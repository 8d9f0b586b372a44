#include "tests/support/program.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

class Pipe {
  public:
    Pipe() {
        if (pipe2(Ends.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    int Read() const {
        return Ends[0];
    }
    int Write() const {
        return Ends[1];
    }
    void CloseRead() {
        Close(0);
    }
    void CloseWrite() {
        Close(1);
    }

  private:
    void Close(int I) {
        if (Ends[I] >= 0) {
            close(Ends[I]);
            Ends[I] = -1;
        }
    }
    std::array<int, 2> Ends{-1, -1};
};

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string> &Changes) {
    std::vector<std::string> Result;
    for (char **Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Text = *Entry;
        const std::string Name = Text.substr(0, Text.find('='));
        if (Changes.count(Name) == 0) {
            Result.push_back(Text);
        }
    }
    for (const auto &[Name, Value] : Changes) {
        if (!Value.empty()) {
            Result.push_back(Name + "=" + Value);
        }
    }
    return Result;
}

} // namespace

Run RunProgram(const fs::path &Program, const std::string &Input,
               const std::map<std::string, std::string> &Environment, bool KeepInputOpen,
               const std::vector<std::string> &Arguments) {
    // A program that ends before taking all its input must not take the test down with it.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe In, Out, Err;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In.Read(), 0);
    posix_spawn_file_actions_adddup2(&Actions, Out.Write(), 1);
    posix_spawn_file_actions_adddup2(&Actions, Err.Write(), 2);

    std::vector<std::string> Env = MergedEnvironment(Environment);
    std::vector<char *> EnvPointers;
    for (std::string &Entry : Env) {
        EnvPointers.push_back(Entry.data());
    }
    EnvPointers.push_back(nullptr);
    std::string Path = Program.string();
    std::vector<std::string> Words = Arguments;
    std::vector<char *> Argv = {Path.data()};
    for (std::string &Word : Words) {
        Argv.push_back(Word.data());
    }
    Argv.push_back(nullptr);

    pid_t Child = 0;
    const int Spawned =
        posix_spawn(&Child, Path.c_str(), &Actions, nullptr, Argv.data(), EnvPointers.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0) {
        throw std::runtime_error("cannot start " + Path + ": " + std::strerror(Spawned));
    }
    In.CloseRead();
    Out.CloseWrite();
    Err.CloseWrite();

    // Feed the input while draining both outputs, so that neither side waits on the other.
    Run Result;
    std::size_t Sent = 0;
    if (Input.empty() && !KeepInputOpen) {
        In.CloseWrite();
    }
    bool OutOpen = true;
    bool ErrOpen = true;
    while (OutOpen || ErrOpen) {
        std::vector<pollfd> Fds;
        if (OutOpen) {
            Fds.push_back({Out.Read(), POLLIN, 0});
        }
        if (ErrOpen) {
            Fds.push_back({Err.Read(), POLLIN, 0});
        }
        if (In.Write() >= 0 && Sent < Input.size()) {
            Fds.push_back({In.Write(), POLLOUT, 0});
        }
        if (poll(Fds.data(), Fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (const pollfd &Fd : Fds) {
            if (Fd.revents == 0) {
                continue;
            }
            if (Fd.fd == In.Write()) {
                const ssize_t N = write(Fd.fd, Input.data() + Sent, Input.size() - Sent);
                if (N > 0) {
                    Sent += static_cast<std::size_t>(N);
                }
                if (N < 0 || (Sent == Input.size() && !KeepInputOpen)) {
                    In.CloseWrite();
                }
                continue;
            }
            char Buffer[4096];
            const ssize_t N = read(Fd.fd, Buffer, sizeof Buffer);
            const bool IsOut = Fd.fd == Out.Read();
            if (N <= 0) {
                (IsOut ? OutOpen : ErrOpen) = false;
            } else {
                (IsOut ? Result.Stdout : Result.Stderr).append(Buffer, static_cast<std::size_t>(N));
            }
        }
    }
    In.CloseWrite();
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return Result;
}

namespace {

// An unnamed temporary file for what a program writes.
int TempFile() {
    char Name[] = "/tmp/cube3d-output-XXXXXX";
    const int Fd = mkostemp(Name, O_CLOEXEC);
    if (Fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(Name);
    return Fd;
}

std::string ReadBack(int Fd) {
    std::string Text;
    lseek(Fd, 0, SEEK_SET);
    char Buffer[4096];
    for (ssize_t N; (N = read(Fd, Buffer, sizeof Buffer)) > 0;) {
        Text.append(Buffer, static_cast<std::size_t>(N));
    }
    return Text;
}

} // namespace

Session::Session(const fs::path &Program, const std::map<std::string, std::string> &Environment,
                 const Streams &With) {
    std::signal(SIGPIPE, SIG_IGN);
    int In[2] = {-1, -1};
    if (With.Input == -1 && pipe2(In, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    OutputFd = TempFile();
    ErrorFd = TempFile();
    const int Output =
        With.OutputFile.empty() ? OutputFd : open(With.OutputFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (Output < 0) {
        throw std::runtime_error("cannot open " + With.OutputFile);
    }
    std::vector<std::string> Env = MergedEnvironment(Environment);
    std::vector<char *> EnvPointers;
    for (std::string &Entry : Env) {
        EnvPointers.push_back(Entry.data());
    }
    EnvPointers.push_back(nullptr);
    std::string Path = Program.string();
    char *Argv[] = {Path.data(), nullptr};

    Child = fork();
    if (Child == 0) {
        const int Input = With.Input == -1 ? In[0] : With.Input;
        if (Input >= 0) {
            dup2(Input, 0);
        } else {
            close(0);
        }
        dup2(Output, 1);
        dup2(ErrorFd, 2);
        if (With.FileSizeLimit >= 0) {
            // Ignored, a write past the limit fails instead of ending the program.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit Limit{static_cast<rlim_t>(With.FileSizeLimit),
                               static_cast<rlim_t>(With.FileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &Limit);
        }
        std::signal(SIGPIPE, SIG_DFL);
        execve(Path.c_str(), Argv, EnvPointers.data());
        _exit(127);
    }
    if (Output != OutputFd) {
        close(Output);
    }
    if (In[0] >= 0) {
        close(In[0]);
    }
    InputPipe = In[1];
    if (Child < 0) {
        throw std::runtime_error("cannot start " + Path);
    }
}

Session::~Session() {
    CloseInput();
    if (Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(OutputFd);
    close(ErrorFd);
}

void Session::Write(const std::string &Bytes) {
    std::size_t Sent = 0;
    while (InputPipe >= 0 && Sent < Bytes.size()) {
        const ssize_t N = write(InputPipe, Bytes.data() + Sent, Bytes.size() - Sent);
        if (N <= 0 && errno != EINTR) {
            break;
        }
        Sent += N > 0 ? static_cast<std::size_t>(N) : 0;
    }
}

void Session::CloseInput() {
    if (InputPipe >= 0) {
        close(InputPipe);
        InputPipe = -1;
    }
}

Run Session::Wait() {
    CloseInput();
    Run Result;
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Child = -1;
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    Result.Stdout = ReadBack(OutputFd);
    Result.Stderr = ReadBack(ErrorFd);
    return Result;
}

bool WaitFor(const std::function<bool()> &Ready) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Ready()) {
        if (std::chrono::steady_clock::now() > End) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::optional<graph::Framebuffer> ReadFrame(const fs::path &File) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, File.c_str())) {
        return std::nullopt;
    }
    const bool Palette = (Image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 &&
                         Image.colormap_entries == CUBE3D_PALETTE_SIZE;
    if (!Palette || Image.width != graph::Width || Image.height != graph::Height) {
        png_image_free(&Image);
        return std::nullopt;
    }
    Image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> Rgb(PNG_IMAGE_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr)) {
        return std::nullopt;
    }
    graph::Framebuffer Pixels{};
    for (std::size_t I = 0; I < Pixels.size(); ++I) {
        const std::uint8_t *Colour = &Rgb[I * 3];
        int Index = -1;
        for (int C = 0; C < CUBE3D_PALETTE_SIZE; ++C) {
            if (std::memcmp(Colour, graph::DefaultPalette[C], 3) == 0) {
                Index = C;
            }
        }
        if (Index < 0) {
            return std::nullopt;
        }
        Pixels[I] = static_cast<std::uint8_t>(Index);
    }
    return Pixels;
}

graph::Framebuffer StartPicture() {
    graph::Framebuffer Pixels{};
    auto Set = [&Pixels](int X, int Y, std::uint8_t Colour) {
        Pixels[static_cast<std::size_t>(Y * graph::Width + X)] = Colour;
    };
    for (int I = 150; I <= 250; ++I) {
        Set(150, I, 13); // left side, light magenta
        Set(250, I, 10); // right side, light green
    }
    for (int I = 150; I <= 250; ++I) {
        Set(I, 150, 7); // top and bottom, light grey, corners included
        Set(I, 250, 7);
    }
    return Pixels;
}

TempFolder::TempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "cube3d-test-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    Folder = Pattern;
}

TempFolder::~TempFolder() {
    std::error_code Error;
    fs::remove_all(Folder, Error);
}

} // namespace testsupport

#include "tests/window/x11_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>

extern char **environ;

namespace x11test {

const std::uint8_t DefaultPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

namespace {

std::vector<char *> argvOf(const std::vector<std::string> &args) {
    std::vector<char *> v;
    for (const std::string &a : args) {
        v.push_back(const_cast<char *>(a.c_str()));
    }
    v.push_back(nullptr);
    return v;
}

std::string readAll(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            s.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return s;
}

std::string readFile(int fd) {
    if (fd < 0) {
        return {};
    }
    ::lseek(fd, 0, SEEK_SET);
    return readAll(fd);
}

int tempFile() {
    char name[] = "/tmp/cube3d-window-test-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0) {
        ::unlink(name);
    }
    return fd;
}

std::uint32_t bigEndian32(const std::string &s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// The 8-bit channel that mask selects from a pixel value.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const std::uint32_t max = mask >> shift;
    const std::uint32_t v = (value & mask) >> shift;
    return max == 0xFF ? v : v * 255 / max;
}

// An XWD dump (as xwd writes it) of a true-colour window.
Image parseXwd(const std::string &d) {
    enum {
        HeaderSize,
        Version,
        Format,
        Depth,
        Width,
        Height,
        XOffset,
        ByteOrder,
        BitmapUnit,
        BitOrder,
        BitmapPad,
        BitsPerPixel,
        BytesPerLine,
        VisualClass,
        RedMask,
        GreenMask,
        BlueMask,
        BitsPerRgb,
        ColormapEntries,
        Colours,
        Fields = 25
    };
    if (d.size() < Fields * 4) {
        return {};
    }
    std::uint32_t h[Fields];
    for (int i = 0; i < Fields; ++i) {
        h[i] = bigEndian32(d, static_cast<std::size_t>(i) * 4);
    }
    const std::uint32_t bytesPerPixel = h[BitsPerPixel] / 8;
    if (h[Version] != 7 || h[Format] != 2 || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        return {};
    }
    const std::size_t start = h[HeaderSize] + std::size_t{h[Colours]} * 12;
    Image img;
    img.width = static_cast<int>(h[Width]);
    img.height = static_cast<int>(h[Height]);
    if (d.size() < start + std::size_t{h[BytesPerLine]} * h[Height]) {
        return {};
    }
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::size_t at = start + std::size_t{h[BytesPerLine]} * y + bytesPerPixel * x;
            std::uint32_t v = 0;
            for (std::uint32_t b = 0; b < bytesPerPixel; ++b) {
                const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + b]));
                v |= h[ByteOrder] == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            img.rgb[static_cast<std::size_t>(y) * img.width + x] = channel(v, h[RedMask]) << 16 |
                                                                   channel(v, h[GreenMask]) << 8 |
                                                                   channel(v, h[BlueMask]);
        }
    }
    return img;
}

} // namespace

Xvfb::Xvfb(int width, int height) {
    int ready[2];
    if (::pipe(ready) != 0) {
        error_ = "pipe failed";
        return;
    }
    ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
        "-noreset",
        // The server's own fonts are all it needs; no font package has to be installed.
        "-fp", "built-ins"};
    std::vector<char *> argv = argvOf(args);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server goes with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid_ < 0) {
        ::close(ready[0]);
        error_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return;
    }
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char c[16];
        ssize_t n = ::read(ready[0], c, sizeof c);
        if (n <= 0) {
            break;
        }
        number.append(c, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not report a display";
        kill();
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

void Xvfb::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

Xvfb::~Xvfb() {
    kill();
}

std::string run(const std::vector<std::string> &argv, int *status) {
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args = argvOf(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string result;
    int st = -1;
    if (rc == 0) {
        result = readAll(out[0]);
        ::waitpid(pid, &st, 0);
    }
    ::close(out[0]);
    if (status != nullptr) {
        *status = rc == 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return result;
}

Process::Process(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    for (const std::string &setting : extraEnv) {
        const std::string name = setting.substr(0, setting.find('='));
        for (auto it = env.begin(); it != env.end();) {
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? env.erase(it) : it + 1;
        }
        if (setting.find('=') != std::string::npos) {
            env.push_back(setting);
        }
    }
    int in[2];
    if (::pipe(in) != 0) {
        return;
    }
    ::fcntl(in[1], F_SETFD, FD_CLOEXEC);
    out_ = tempFile();
    err_ = tempFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_adddup2(&actions, out_, 1);
    posix_spawn_file_actions_adddup2(&actions, err_, 2);
    std::vector<char *> args = argvOf(argv);
    std::vector<char *> envp = argvOf(env);
    int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    in_ = in[1];
    if (rc != 0) {
        pid_ = -1;
        code_ = 127;
    }
}

Process::~Process() {
    closeInput();
    if (pid_ > 0 && !code_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) {
        ::close(out_);
    }
    if (err_ >= 0) {
        ::close(err_);
    }
}

void Process::write(const std::string &bytes) {
    if (in_ >= 0) {
        // A program that has already ended is no reason to die of SIGPIPE here.
        signal(SIGPIPE, SIG_IGN);
        ssize_t n = ::write(in_, bytes.data(), bytes.size());
        static_cast<void>(n);
    }
}

void Process::closeInput() {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
}

bool Process::running() {
    if (code_ || pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> Process::wait(std::chrono::milliseconds limit) {
    waitUntil([this] { return !running(); }, limit);
    return code_;
}

std::string Process::output() {
    return readFile(out_);
}

std::string Process::errors() {
    return readFile(err_);
}

std::optional<std::string> findWindow(const std::string &title) {
    std::istringstream tree(run({"xwininfo", "-root", "-tree"}));
    const std::string needle = "\"" + title + "\":";
    for (std::string line; std::getline(tree, line);) {
        if (line.find(needle) != std::string::npos) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
    }
    return std::nullopt;
}

std::optional<Geometry> windowGeometry(const std::string &window) {
    int status = 0;
    std::istringstream info(run({"xwininfo", "-id", window}, &status));
    if (status != 0) {
        return std::nullopt;
    }
    Geometry g;
    int found = 0;
    for (std::string line; std::getline(info, line);) {
        auto value = [&line](const char *label, int &into) {
            const std::size_t at = line.find(label);
            if (at == std::string::npos) {
                return false;
            }
            into = std::atoi(line.c_str() + at + std::strlen(label));
            return true;
        };
        found += value("Absolute upper-left X:", g.x) + value("Absolute upper-left Y:", g.y) +
                 value("Width:", g.width) + value("Height:", g.height);
    }
    return found == 4 ? std::optional<Geometry>(g) : std::nullopt;
}

void pressKeys(const std::vector<std::string> &keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    run(argv);
}

bool windowManagerManages(std::chrono::milliseconds limit) {
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(dpy);
    const auto end = std::chrono::steady_clock::now() + limit;
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < end) {
        const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 8, 8, 0, 0, 0);
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        managed = waitUntil(
            [&] {
                Window r = 0;
                Window parent = 0;
                Window *children = nullptr;
                unsigned n = 0;
                if (XQueryTree(dpy, probe, &r, &parent, &children, &n) == 0) {
                    return false;
                }
                if (children != nullptr) {
                    XFree(children);
                }
                return parent != root;
            },
            500ms);
        XDestroyWindow(dpy, probe);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return managed;
}

bool requestClose(const std::string &window) {
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return false;
    }
    const Window id = std::strtoul(window.c_str(), nullptr, 0);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = id;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(dpy, id, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return sent != 0;
}

bool addKey(const char *plain, const char *shifted) {
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        return false;
    }
    int first = 0;
    int last = 0;
    XDisplayKeycodes(dpy, &first, &last);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
    int spare = -1;
    for (int code = last; code >= first && spare < 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) {
            empty = empty && map[(code - first) * perCode + i] == NoSymbol;
        }
        spare = empty ? code : -1;
    }
    XFree(map);
    if (spare >= 0) {
        KeySym syms[2] = {XStringToKeysym(plain), XStringToKeysym(shifted)};
        XChangeKeyboardMapping(dpy, spare, 2, syms, 1);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return spare >= 0;
}

Image screenshot(const std::string &window) {
    int status = 0;
    std::string dump = run({"xwd", "-silent", "-id", window}, &status);
    if (status != 0) {
        return {};
    }
    return parseXwd(dump);
}

Image render(const std::vector<std::uint8_t> &indices, int width, int height,
             const std::uint8_t (*palette)[3], int scale, int canvasWidth, int canvasHeight,
             int left, int top) {
    Image img;
    img.width = canvasWidth;
    img.height = canvasHeight;
    img.rgb.assign(static_cast<std::size_t>(canvasWidth) * canvasHeight, 0);
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            const int cx = left + x;
            const int cy = top + y;
            if (cx < 0 || cy < 0 || cx >= canvasWidth || cy >= canvasHeight) {
                continue;
            }
            const std::uint8_t *c =
                palette[indices[static_cast<std::size_t>(y / scale) * width + x / scale] % 16];
            img.rgb[static_cast<std::size_t>(cy) * canvasWidth + cx] =
                std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
        }
    }
    return img;
}

std::string describeDifference(const Image &actual, const Image &expected) {
    std::ostringstream s;
    if (actual.width != expected.width || actual.height != expected.height) {
        s << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
          << "x" << expected.height;
        return s.str();
    }
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.rgb.size(); ++i) {
        if (actual.rgb[i] != expected.rgb[i]) {
            if (differing++ == 0) {
                first = i;
            }
        }
    }
    if (differing == 0) {
        return "identical";
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu pixels differ; first at (%zu, %zu): %06X, expected %06X",
                  differing, first % static_cast<std::size_t>(actual.width),
                  first / static_cast<std::size_t>(actual.width),
                  static_cast<unsigned>(actual.rgb[first]),
                  static_cast<unsigned>(expected.rgb[first]));
    return buf;
}

} // namespace x11test

// The headless display: every picture it is shown becomes a numbered palette PNG in the
// CUBE3D_FRAMES folder, and keys are the bytes of standard input. The simplest driver, and
// the pattern for the others: a class with Open, Present, KeyPending and ReadKey, closed by
// its destructor, exported through the driver kit.
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/files.h"
#include "platform/png_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The sixteen colours of the palette, two pixels a byte.
constexpr int BitsAPixel = 4;

bool IsFrameName(const std::string &name) {
    return name.size() == 10 && name.compare(6, 4, ".png") == 0 &&
           std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

// The frame names already in the folder, in order; an error when it cannot be read.
std::vector<std::string> FramesIn(const fs::path &folder, std::error_code &error) {
    std::vector<std::string> frames;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (IsFrameName(name)) {
            frames.push_back(name);
        }
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// The frame is written under a temporary name of its own, made without following links, and
// named only once it is complete: a frame file is never partial or empty, and never replaces
// a file that was there.
int WriteFrame(const files::Folder &folder, const std::string &name,
               const std::vector<std::uint8_t> &bytes) {
    const std::string temporary = "." + name + "." + std::to_string(::getpid());
    int error = 0;
    files::File file = folder.Create(temporary, error);
    if (error != 0) {
        return error;
    }
    error = file.Write(bytes.data(), bytes.size());
    const int close_error = file.Close();
    error = error != 0 ? error : close_error;
    if (error == 0) {
        error = folder.NameWithoutReplacing(temporary, name);
    }
    if (error != 0) {
        folder.Remove(temporary.c_str());
    }
    return error;
}

class Image {
  public:
    bool Open(std::string &why) {
        // Settings and messages are UTF-8 on every host.
        const char *setting = std::getenv("CUBE3D_FRAMES");
        folder_ = setting != nullptr && *setting ? fs::u8path(setting) : fs::path("frames");
        const std::string named = "CUBE3D_FRAMES folder " + folder_.u8string();
        std::error_code error;
        fs::create_directories(folder_, error);
        if (!error && !fs::is_directory(folder_, error)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        std::string problem = error ? error.message() : "";
        if (problem.empty()) {
            int opened = 0;
            folder_fd_ = files::Folder::Open(folder_.u8string(), opened);
            if (opened != 0) {
                problem = files::ErrorText(opened);
            }
        }
        if (!problem.empty()) {
            why = named + " cannot be written: " + problem;
            return false;
        }
        // The frames of another run are neither mixed with this run's nor deleted for it.
        const std::vector<std::string> frames = FramesIn(folder_, error);
        if (error) {
            why = named + " cannot be read: " + error.message();
            return false;
        }
        if (!frames.empty()) {
            why = named + " already holds frames (" + std::to_string(frames.size()) + ", from " +
                  frames.front() + "); name a folder without frames";
            return false;
        }
        return true;
    }

    bool Present(const Cube3dFrame &frame) {
        char name[32];
        std::snprintf(name, sizeof name, "%06u.png", ++written_);
        const std::string path = (folder_ / name).u8string();
        std::string encode_error;
        const palettepng::Picture picture{frame.pixels, frame.width,   frame.height,
                                          frame.width,  frame.palette, CUBE3D_PALETTE_SIZE,
                                          BitsAPixel};
        if (!encoder_.Write(picture, png_, encode_error)) {
            std::fprintf(stderr, "cube3d: cannot write %s: %s\n", path.c_str(),
                         encode_error.c_str());
            return false;
        }
        if (const int error = WriteFrame(folder_fd_, name, png_); error != 0) {
            std::fprintf(stderr, "cube3d: cannot write %s: %s\n", path.c_str(),
                         files::ErrorText(error).c_str());
            return false;
        }
        return true;
    }

    // Standard input may hold more bytes at any time, so nothing is ever said to be waiting:
    // every picture is recorded before the next key is read.
    bool KeyPending() {
        return false;
    }

    int ReadKey() {
        errno = 0;
        const int c = std::getchar();
        if (c != EOF) {
            return c;
        }
        // Input that fails is not input that ended: the run must not pass for a complete one.
        if (std::ferror(stdin)) {
            std::fprintf(stderr, "cube3d: cannot read keys from standard input: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
            return CUBE3D_KEY_FAILED;
        }
        return CUBE3D_KEY_END;
    }

  private:
    fs::path folder_;
    // The folder itself, so that every frame goes where the run began even if the path is
    // changed meanwhile.
    files::Folder folder_fd_;
    unsigned written_ = 0;
    // Kept from one frame to the next, so that a frame allocates nothing.
    palettepng::Writer encoder_;
    std::vector<std::uint8_t> png_;
};

} // namespace

CUBE3D_EXPORT_DRIVER(Image, "image")

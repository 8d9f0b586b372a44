// The headless display: every picture it is shown becomes a numbered palette PNG in the
// CUBE3D_FRAMES folder, and keys are the bytes of standard input. The simplest driver, and
// the pattern for the others: a class with Open, Present, KeyPending and ReadKey, closed by
// its destructor, exported through the driver kit.
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/escape.h"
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

bool IsFrameName(const std::string &Name) {
    return Name.size() == 10 && Name.compare(6, 4, ".png") == 0 &&
           std::all_of(Name.begin(), Name.begin() + 6, [](char C) { return C >= '0' && C <= '9'; });
}

// The frame names already in the folder, in order; 0, or the host's error when it cannot be
// read.
int FramesIn(const fs::path &Folder, std::vector<std::string> &Frames) {
    std::vector<std::string> Names;
    const int Error = files::FolderNames(Folder.u8string(), Names);
    for (const std::string &Name : Names) {
        if (IsFrameName(Name)) {
            Frames.push_back(Name);
        }
    }
    std::sort(Frames.begin(), Frames.end());
    return Error;
}

// The frame is written under a temporary name of its own, made without following links, and
// named only once it is complete: a frame file is never partial or empty, and never replaces
// a file that was there.
int WriteFrame(const files::Folder &Folder, const std::string &Name,
               const std::vector<std::uint8_t> &Bytes) {
    const std::string Temporary = "." + Name + "." + std::to_string(::getpid());
    int Error = 0;
    files::File File = Folder.Create(Temporary, Error);
    if (Error != 0) {
        return Error;
    }
    Error = File.Write(Bytes.data(), Bytes.size());
    const int CloseError = File.Close();
    Error = Error != 0 ? Error : CloseError;
    if (Error == 0) {
        Error = Folder.NameWithoutReplacing(Temporary, Name);
    }
    if (Error != 0) {
        Folder.Remove(Temporary.c_str());
    }
    return Error;
}

class Image {
  public:
    bool Open(std::string &Why) {
        // Settings and messages are UTF-8 on every host.
        const char *Setting = std::getenv("CUBE3D_FRAMES");
        Folder_ = Setting != nullptr && *Setting ? fs::u8path(Setting) : fs::path("frames");
        const std::string Named = "CUBE3D_FRAMES folder " + Folder_.u8string();
        // A name the system takes for a device is no folder, whatever it would make of it.
        if (const int Device = files::PathError(Folder_.u8string()); Device != 0) {
            Why = Named + " cannot be written: " + files::ErrorText(Device);
            return false;
        }
        std::error_code Error;
        fs::create_directories(Folder_, Error);
        if (!Error && !fs::is_directory(Folder_, Error)) {
            Error = std::make_error_code(std::errc::not_a_directory);
        }
        std::string Problem = Error ? Error.message() : "";
        if (Problem.empty()) {
            int Opened = 0;
            FolderFd_ = files::Folder::Open(Folder_.u8string(), Opened);
            if (Opened != 0) {
                Problem = files::ErrorText(Opened);
            }
        }
        if (!Problem.empty()) {
            Why = Named + " cannot be written: " + Problem;
            return false;
        }
        // The frames of another run are neither mixed with this run's nor deleted for it.
        std::vector<std::string> Frames;
        if (const int Listed = FramesIn(Folder_, Frames); Listed != 0) {
            Why = Named + " cannot be read: " + files::ErrorText(Listed);
            return false;
        }
        if (!Frames.empty()) {
            Why = Named + " already holds frames (" + std::to_string(Frames.size()) + ", from " +
                  Frames.front() + "); name a folder without frames";
            return false;
        }
        return true;
    }

    bool Present(const Cube3dFrame &Frame) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "%06u.png", ++Written_);
        const std::string Path = (Folder_ / Name).u8string();
        std::string EncodeError;
        const palettepng::Picture Picture{Frame.pixels, Frame.width,   Frame.height,
                                          Frame.width,  Frame.palette, CUBE3D_PALETTE_SIZE,
                                          BitsAPixel};
        if (!Encoder_.Write(Picture, Png_, EncodeError)) {
            std::fprintf(stderr, "cube3d: cannot write %s: %s\n", escape::Shown(Path).c_str(),
                         EncodeError.c_str());
            return false;
        }
        if (const int Error = WriteFrame(FolderFd_, Name, Png_); Error != 0) {
            std::fprintf(stderr, "cube3d: cannot write %s: %s\n", escape::Shown(Path).c_str(),
                         files::ErrorText(Error).c_str());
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
        const int C = std::getchar();
        if (C != EOF) {
            return C;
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
    fs::path Folder_;
    // The folder itself, so that every frame goes where the run began even if the path is
    // changed meanwhile.
    files::Folder FolderFd_;
    unsigned Written_ = 0;
    // Kept from one frame to the next, so that a frame allocates nothing.
    palettepng::Writer Encoder_;
    std::vector<std::uint8_t> Png_;
};

} // namespace

CUBE3D_EXPORT_DRIVER(Image, "image")

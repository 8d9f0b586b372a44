// The headless display: every picture it is shown becomes a numbered palette PNG in the
// CUBE3D_FRAMES folder, and keys are the bytes of standard input. The simplest driver, and
// the pattern for the others: a class with Open, Present, KeyPending and ReadKey, closed by
// its destructor, exported through the driver kit.
#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/files.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

// What libpng reports goes here instead of to standard error, and ends the encoding.
struct Encoding {
    std::vector<png_byte> bytes;
    std::string error;
    std::jmp_buf failed;
};

void EncodingFailed(png_structp png, png_const_charp message) {
    auto *encoding = static_cast<Encoding *>(png_get_error_ptr(png));
    encoding->error = message;
    std::longjmp(encoding->failed, 1);
}

void EncodingWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto *encoding = static_cast<Encoding *>(png_get_io_ptr(png));
    encoding->bytes.insert(encoding->bytes.end(), data, data + size);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp, so everything that needs cleaning up lives outside this
// function and nothing here has a destructor.
bool EncodePng(Encoding &encoding, const Cube3dFrame &frame, png_structp png, png_infop info) {
    if (setjmp(encoding.failed)) {
        return false;
    }
    png_set_write_fn(png, &encoding, Append, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[CUBE3D_PALETTE_SIZE];
    for (int i = 0; i < CUBE3D_PALETTE_SIZE; ++i) {
        colors[i] = {frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    }
    png_set_PLTE(png, info, colors, CUBE3D_PALETTE_SIZE);
    // A frame is mostly black: the fastest compression is nearly as small and several times
    // quicker, which keeps a long replay short.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // Two pixels a byte, packed here: libpng's own packing costs more than all the rest.
    png_byte row[CUBE3D_SCREEN_WIDTH / 2];
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t *pixels = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.width;
        for (int x = 0; x < frame.width / 2; ++x) {
            row[x] = static_cast<png_byte>((pixels[2 * x] << 4) | (pixels[2 * x + 1] & 0x0F));
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

// The frame as PNG bytes; empty, with the reason in error, when it cannot be encoded.
std::vector<png_byte> PngOf(const Cube3dFrame &frame, std::string &error) {
    Encoding encoding;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, EncodingFailed, EncodingWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool ok = info != nullptr && EncodePng(encoding, frame, png, info);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = encoding.error.empty() ? "out of memory" : encoding.error;
        return {};
    }
    return std::move(encoding.bytes);
}

// The frame is written under a temporary name of its own, made without following links, and
// named only once it is complete: a frame file is never partial or empty, and never replaces
// a file that was there.
int WriteFrame(const files::Folder &folder, const std::string &name,
               const std::vector<png_byte> &bytes) {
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
        folder.Remove(temporary);
    }
    return error;
}

class Image {
  public:
    bool Open(std::string &why) {
        const char *setting = std::getenv("CUBE3D_FRAMES");
        folder_ = setting != nullptr && *setting ? setting : "frames";
        const std::string named = "CUBE3D_FRAMES folder " + folder_.string();
        std::error_code error;
        fs::create_directories(folder_, error);
        if (!error && !fs::is_directory(folder_, error)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (!error && access(folder_.c_str(), W_OK | X_OK) != 0) {
            error = std::error_code(errno, std::generic_category());
        }
        if (!error) {
            int opened = 0;
            folder_fd_ = files::Folder::Open(folder_.string(), opened);
            if (opened != 0) {
                error = std::error_code(opened, std::generic_category());
            }
        }
        if (error) {
            why = named + " cannot be written: " + error.message();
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
        const std::string path = (folder_ / name).string();
        std::string encode_error;
        const std::vector<png_byte> bytes = PngOf(frame, encode_error);
        if (bytes.empty()) {
            std::fprintf(stderr, "cube3d: cannot write %s: %s\n", path.c_str(),
                         encode_error.c_str());
            return false;
        }
        if (const int error = WriteFrame(folder_fd_, name, bytes); error != 0) {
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
};

} // namespace

CUBE3D_EXPORT_DRIVER(Image, "image")

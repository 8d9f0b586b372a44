// The headless display: every picture it is shown becomes a numbered palette PNG in the
// CUBE3D_FRAMES folder, and keys are the bytes of standard input. The simplest driver, and
// the pattern for the others: a class with Open, Present, KeyPending and ReadKey, closed by
// its destructor, exported through the driver kit.
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const {
        std::fclose(file);
    }
};

// libpng reports errors by longjmp, so everything that needs cleaning up lives outside this
// function and nothing here has a destructor.
bool EncodePng(std::FILE *file, const Cube3dFrame &frame, png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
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

bool WritePng(const fs::path &path, const Cube3dFrame &frame) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        std::fprintf(stderr, "cube3d: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && EncodePng(file.get(), frame, png, info);
    png_destroy_write_struct(&png, &info);
    ok = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "cube3d: cannot write %s\n", path.c_str());
    }
    return ok;
}

class Image {
  public:
    bool Open(std::string &why) {
        const char *setting = std::getenv("CUBE3D_FRAMES");
        folder_ = setting != nullptr && *setting ? setting : "frames";
        std::error_code error;
        fs::create_directories(folder_, error);
        if (!error && !fs::is_directory(folder_, error)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (!error && access(folder_.c_str(), W_OK | X_OK) != 0) {
            error = std::error_code(errno, std::generic_category());
        }
        if (error) {
            why = "CUBE3D_FRAMES folder " + folder_.string() +
                  " cannot be written: " + error.message();
            return false;
        }
        return true;
    }

    void Present(const Cube3dFrame &frame) {
        char name[32];
        std::snprintf(name, sizeof name, "%06u.png", ++written_);
        if (!WritePng(folder_ / name, frame)) {
            failed_ = true;
        }
    }

    // Standard input may hold more bytes at any time, so nothing is ever said to be waiting:
    // every picture is recorded before the next key is read.
    bool KeyPending() {
        return false;
    }

    int ReadKey() {
        // A frame that could not be written ends the run rather than go missing unnoticed.
        if (failed_) {
            return CUBE3D_KEY_FAILED;
        }
        const int c = std::getchar();
        return c == EOF ? CUBE3D_KEY_END : c;
    }

  private:
    fs::path folder_;
    unsigned written_ = 0;
    bool failed_ = false;
};

} // namespace

CUBE3D_EXPORT_DRIVER(Image, "image")

// The headless display: every picture it is shown becomes a numbered palette PNG in the
// CUBE3D_FRAMES folder, and keys are the bytes of standard input. The simplest driver, and
// the pattern for the others: open, present, key_pending, read_key, close.
#include "platform/driver.h"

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

struct ImageState {
    fs::path Folder;
    unsigned Written = 0;
    bool Failed = false;
};

ImageState State;

void SayWhy(char *Why, std::size_t Size, const std::string &Text) {
    std::snprintf(Why, Size, "%s", Text.c_str());
}

int Open(char *Why, std::size_t WhySize) {
    const char *Setting = std::getenv("CUBE3D_FRAMES");
    const fs::path Folder = Setting != nullptr && *Setting ? Setting : "frames";
    std::error_code Error;
    fs::create_directories(Folder, Error);
    if (!Error && !fs::is_directory(Folder, Error)) {
        Error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!Error && access(Folder.c_str(), W_OK | X_OK) != 0) {
        Error = std::error_code(errno, std::generic_category());
    }
    if (Error) {
        SayWhy(Why, WhySize,
               "CUBE3D_FRAMES folder " + Folder.string() +
                   " cannot be written: " + Error.message());
        return 1;
    }
    State = ImageState{Folder, 0, false};
    return 0;
}

struct FileCloser {
    void operator()(std::FILE *File) const {
        std::fclose(File);
    }
};

// libpng reports errors by longjmp, so everything that needs cleaning up lives outside this
// function and nothing here has a destructor.
bool EncodePng(std::FILE *File, const Cube3dFrame &Frame, png_structp Png, png_infop Info) {
    if (setjmp(png_jmpbuf(Png))) {
        return false;
    }
    png_init_io(Png, File);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(Frame.width),
                 static_cast<png_uint_32>(Frame.height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color Colors[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colors[I] = {Frame.palette[I][0], Frame.palette[I][1], Frame.palette[I][2]};
    }
    png_set_PLTE(Png, Info, Colors, CUBE3D_PALETTE_SIZE);
    // A frame is mostly black: the fastest compression is nearly as small and several times
    // quicker, which keeps a long replay short.
    png_set_compression_level(Png, 1);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(Png, Info);
    // Two pixels a byte, packed here: libpng's own packing costs more than all the rest.
    png_byte Row[CUBE3D_SCREEN_WIDTH / 2];
    for (int Y = 0; Y < Frame.height; ++Y) {
        const std::uint8_t *Pixels = Frame.pixels + static_cast<std::ptrdiff_t>(Y) * Frame.width;
        for (int X = 0; X < Frame.width / 2; ++X) {
            Row[X] = static_cast<png_byte>((Pixels[2 * X] << 4) | (Pixels[2 * X + 1] & 0x0F));
        }
        png_write_row(Png, Row);
    }
    png_write_end(Png, Info);
    return true;
}

bool WritePng(const fs::path &Path, const Cube3dFrame &Frame) {
    const std::unique_ptr<std::FILE, FileCloser> File(std::fopen(Path.c_str(), "wb"));
    if (!File) {
        std::fprintf(stderr, "cube3d: cannot write %s: %s\n", Path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = Png != nullptr ? png_create_info_struct(Png) : nullptr;
    bool Ok = Info != nullptr && EncodePng(File.get(), Frame, Png, Info);
    png_destroy_write_struct(&Png, &Info);
    Ok = std::fflush(File.get()) == 0 && std::ferror(File.get()) == 0 && Ok;
    if (!Ok) {
        std::fprintf(stderr, "cube3d: cannot write %s\n", Path.c_str());
    }
    return Ok;
}

void Present(const Cube3dFrame *Frame) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%06u.png", ++State.Written);
    if (!WritePng(State.Folder / Name, *Frame)) {
        State.Failed = true;
    }
}

// Standard input may hold more bytes at any time, so nothing is ever said to be waiting: every
// picture is recorded before the next key is read.
int KeyPending() {
    return 0;
}

int ReadKey() {
    // A frame that could not be written ends the run rather than go missing unnoticed.
    if (State.Failed) {
        return CUBE3D_KEY_FAILED;
    }
    const int C = std::getchar();
    return C == EOF ? CUBE3D_KEY_END : C;
}

void Close() {
    State = ImageState{};
}

constexpr Cube3dDriver Table = {CUBE3D_DRIVER_ABI, "image", Open, Present,
                                KeyPending,        ReadKey, Close};

} // namespace

extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(void) {
    return &Table;
}

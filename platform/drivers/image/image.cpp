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

void SayWhy(char *Why, std::size_t Size, const std::string &Text)
{
    std::snprintf(Why, Size, "%s", Text.c_str());
}

int Open(char *Why, std::size_t WhySize)
{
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
               "CUBE3D_FRAMES folder " + Folder.string() + " cannot be written: " +
                   Error.message());
        return 1;
    }
    State = ImageState{Folder, 0, false};
    return 0;
}

bool WritePng(const fs::path &File, const Cube3dFrame &Frame)
{
    png_color Colors[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colors[I] = {Frame.palette[I][0], Frame.palette[I][1], Frame.palette[I][2]};
    }
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Frame.width);
    Image.height = static_cast<png_uint_32>(Frame.height);
    Image.format = PNG_FORMAT_RGB_COLORMAP;
    Image.colormap_entries = CUBE3D_PALETTE_SIZE;
    const int Ok = png_image_write_to_file(&Image, File.c_str(), 0, Frame.pixels, 0, Colors);
    if (!Ok) {
        std::fprintf(stderr, "cube3d: cannot write %s: %s\n", File.c_str(), Image.message);
    }
    png_image_free(&Image);
    return Ok != 0;
}

void Present(const Cube3dFrame *Frame)
{
    char Name[32];
    std::snprintf(Name, sizeof Name, "%06u.png", ++State.Written);
    if (!WritePng(State.Folder / Name, *Frame)) {
        State.Failed = true;
    }
}

// Standard input may hold more bytes at any time, so nothing is ever said to be waiting: every
// picture is recorded before the next key is read.
int KeyPending()
{
    return 0;
}

int ReadKey()
{
    // A frame that could not be written ends the run rather than go missing unnoticed.
    if (State.Failed) {
        return CUBE3D_KEY_FAILED;
    }
    const int C = std::getchar();
    return C == EOF ? CUBE3D_KEY_END : C;
}

void Close()
{
    State = ImageState{};
}

constexpr Cube3dDriver Table = {CUBE3D_DRIVER_ABI, "image", Open, Present, KeyPending,
                                ReadKey, Close};

} // namespace

extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(void)
{
    return &Table;
}

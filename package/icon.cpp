// cube3d-icon PICTURE.png FOLDER SIZE...: the menu entry's icon at each size of the icon theme,
// FOLDER/NxN/apps/cube3d.png, from one of the program's pictures. The cube is a few pixels of a
// 640x480 screen, so the picture is cut down to a square around what is lit first; a size
// smaller than that square takes for each pixel the colour most of the lit pixels under it
// have, so that no one-pixel line is lost, and a larger one repeats pixels.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int MaxColours = 256;

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<png_byte> Pixels;  // indices into Colours
    std::vector<png_byte> Colours; // RGB, three bytes an entry
    int ColourCount = 0;
};

[[noreturn]] void Fail(const std::string &Why) {
    std::fprintf(stderr, "cube3d-icon: %s\n", Why.c_str());
    std::exit(1);
}

Picture ReadPalettePicture(const fs::path &File) {
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, File.c_str())) {
        Fail(File.string() + ": " + Image.message);
    }
    if ((Image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        png_image_free(&Image);
        Fail(File.string() + " is not a palette picture");
    }
    Image.format = PNG_FORMAT_RGB_COLORMAP;
    Picture Result;
    Result.Width = static_cast<int>(Image.width);
    Result.Height = static_cast<int>(Image.height);
    Result.Pixels.resize(PNG_IMAGE_SIZE(Image));
    Result.Colours.resize(PNG_IMAGE_COLORMAP_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Result.Pixels.data(), 0, Result.Colours.data())) {
        Fail(File.string() + ": " + Image.message);
    }
    Result.ColourCount = static_cast<int>(Image.colormap_entries);
    return Result;
}

bool Lit(const Picture &P, png_byte Index) {
    const png_byte *Rgb = &P.Colours[static_cast<std::size_t>(Index) * 3];
    return Rgb[0] != 0 || Rgb[1] != 0 || Rgb[2] != 0;
}

png_byte At(const Picture &P, int X, int Y) {
    return P.Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(P.Width) +
                    static_cast<std::size_t>(X)];
}

// The square cut around the lit pixels: a power of two with at least an eighth of the cube's
// size free on each side (so that the sizes above it are whole multiples), inside the picture.
struct Square {
    int Left = 0;
    int Top = 0;
    int Side = 0;
};

Square AroundTheCube(const Picture &P) {
    int Left = P.Width;
    int Top = P.Height;
    int Right = -1;
    int Bottom = -1;
    for (int Y = 0; Y < P.Height; ++Y) {
        for (int X = 0; X < P.Width; ++X) {
            if (Lit(P, At(P, X, Y))) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
        }
    }
    if (Right < 0) {
        Fail("the picture is black");
    }
    const int Cube = std::max(Right - Left, Bottom - Top) + 1;
    int Side = 1;
    while (Side < Cube + Cube / 4) {
        Side *= 2;
    }
    Side = std::min({Side, P.Width, P.Height});
    const int CentreX = (Left + Right + 1) / 2;
    const int CentreY = (Top + Bottom + 1) / 2;
    return {std::clamp(CentreX - Side / 2, 0, P.Width - Side),
            std::clamp(CentreY - Side / 2, 0, P.Height - Side), Side};
}

// Pixel (X, Y) of the square shown at Size: the colour most of the lit pixels under it have,
// the higher index on a tie, black where none is lit.
png_byte Scaled(const Picture &P, const Square &S, int Size, int X, int Y) {
    const auto Span = [&](int I, int Origin) {
        const int From = I * S.Side / Size;
        return std::array<int, 2>{Origin + From,
                                  Origin + std::max(From + 1, (I + 1) * S.Side / Size)};
    };
    const auto [X0, X1] = Span(X, S.Left);
    const auto [Y0, Y1] = Span(Y, S.Top);
    std::array<int, MaxColours> Count{};
    for (int V = Y0; V < Y1; ++V) {
        for (int U = X0; U < X1; ++U) {
            ++Count[At(P, U, V)];
        }
    }
    png_byte Best = At(P, X0, Y0);
    int BestCount = 0;
    for (int Index = 0; Index < P.ColourCount; ++Index) {
        if (Lit(P, static_cast<png_byte>(Index)) && Count[Index] > 0 && Count[Index] >= BestCount) {
            Best = static_cast<png_byte>(Index);
            BestCount = Count[Index];
        }
    }
    return Best;
}

void WriteIcon(const Picture &P, const Square &S, int Size, const fs::path &File) {
    std::vector<png_byte> Pixels(static_cast<std::size_t>(Size) * static_cast<std::size_t>(Size));
    for (int Y = 0; Y < Size; ++Y) {
        for (int X = 0; X < Size; ++X) {
            Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Size) +
                   static_cast<std::size_t>(X)] = Scaled(P, S, Size, X, Y);
        }
    }
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Size);
    Image.height = static_cast<png_uint_32>(Size);
    Image.format = PNG_FORMAT_RGB_COLORMAP;
    Image.colormap_entries = static_cast<png_uint_32>(P.ColourCount);
    std::error_code Error;
    fs::create_directories(File.parent_path(), Error);
    if (Error) {
        Fail(File.parent_path().string() + " cannot be made: " + Error.message());
    }
    if (!png_image_write_to_file(&Image, File.c_str(), 0, Pixels.data(), 0, P.Colours.data())) {
        Fail(File.string() + ": " + Image.message);
    }
}

} // namespace

int main(int ArgumentCount, char **Arguments) {
    if (ArgumentCount < 4) {
        Fail("usage: cube3d-icon PICTURE.png FOLDER SIZE...");
    }
    const Picture Cube = ReadPalettePicture(Arguments[1]);
    const Square Cut = AroundTheCube(Cube);
    for (int I = 3; I < ArgumentCount; ++I) {
        const std::string Given = Arguments[I];
        const bool Digits = !Given.empty() && Given.size() <= 4 &&
                            Given.find_first_not_of("0123456789") == std::string::npos;
        const int Size = Digits ? std::stoi(Given) : 0;
        if (Size < 1 || Size > 1024) {
            Fail("no icon size: " + Given);
        }
        const std::string Name = std::to_string(Size) + "x" + std::to_string(Size);
        WriteIcon(Cube, Cut, Size, fs::path(Arguments[2]) / Name / "apps" / "cube3d.png");
    }
    return 0;
}

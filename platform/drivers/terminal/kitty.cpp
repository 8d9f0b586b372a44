#include "kitty.h"

#include "escape_codes.h"

#include <algorithm>

namespace terminal {

namespace {

// The protocol's largest chunk of base64 payload, and the bytes it holds.
constexpr std::size_t ChunkSize = 4096;
constexpr std::size_t ChunkBytes = ChunkSize / 4 * 3;

} // namespace

void AppendBase64(std::string &Out, const std::uint8_t *Data, std::size_t Size) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t Start = Out.size();
    Out.resize(Start + (Size + 2) / 3 * 4);
    char *To = &Out[Start];
    std::size_t I = 0;
    for (; I + 2 < Size; I += 3, To += 4) {
        const std::uint32_t N = (Data[I] << 16) | (Data[I + 1] << 8) | Data[I + 2];
        To[0] = Digits[(N >> 18) & 63];
        To[1] = Digits[(N >> 12) & 63];
        To[2] = Digits[(N >> 6) & 63];
        To[3] = Digits[N & 63];
    }
    if (I < Size) {
        const std::uint32_t N = (Data[I] << 16) | (I + 1 < Size ? Data[I + 1] << 8 : 0);
        To[0] = Digits[(N >> 18) & 63];
        To[1] = Digits[(N >> 12) & 63];
        To[2] = I + 1 < Size ? Digits[(N >> 6) & 63] : '=';
        To[3] = '=';
    }
}

std::string Base64(const std::uint8_t *Data, std::size_t Size) {
    std::string Out;
    AppendBase64(Out, Data, Size);
    return Out;
}

std::string KittyEncoder::Command(const std::string &Keys, const std::string &More,
                                  const std::uint8_t *Numbers, int Width, int Height,
                                  const std::uint8_t (*Rgb)[3], int Count) {
    std::string Out;
    CommandInto(Out, Keys, More, {Numbers, Width, Height, Width}, false, Rgb, Count);
    return Out;
}

bool KittyEncoder::CommandInto(std::string &Out, const std::string &Keys, const std::string &More,
                               const Source &Pixels, bool Once, const std::uint8_t (*Rgb)[3],
                               int Count) {
    if (Count < 1 || Count > 16) {
        return false;
    }
    const int Depth = Count <= 2 ? 1 : Count <= 4 ? 2 : 4;
    palettepng::Picture Picture{Pixels.Numbers, Pixels.Width, Pixels.Height, Pixels.Stride, Rgb,
                                Count,          Depth};
    Picture.RowScale = Pixels.Scale;
    Picture.RowPhase = Pixels.RowPhase;
    Picture.ColumnScale = Pixels.Scale;
    Picture.ColumnPhase = Pixels.ColumnPhase;
    Picture.Map = Pixels.Map;
    std::string Why;
    if (!(Once ? Once_ : Writer_).Write(Picture, Png_, Why)) {
        return false;
    }
    // Each chunk's payload is the base64 of the next ChunkBytes of the PNG.
    for (std::size_t At = 0; At < Png_.size() || At == 0; At += ChunkBytes) {
        const bool Last = At + ChunkBytes >= Png_.size();
        Out += escapes::KittyCommand;
        if (At == 0) {
            Out += Keys;
            Out += ",f=100,q=2,";
        } else if (More.empty()) {
            Out += "q=2,";
        } else {
            Out += More;
            Out += ",q=2,";
        }
        Out += Last ? "m=0;" : "m=1;";
        AppendBase64(Out, Png_.data() + At, std::min(ChunkBytes, Png_.size() - At));
        Out += escapes::StringTerminator;
        if (Last) {
            break;
        }
    }
    return true;
}

std::string KittyDelete(int ImageId) {
    std::string Out = escapes::KittyCommand;
    Out += escapes::KittyDeleteImage;
    Out += std::to_string(ImageId);
    Out += ',';
    Out += escapes::KittyQuiet;
    Out += escapes::StringTerminator;
    return Out;
}

} // namespace terminal

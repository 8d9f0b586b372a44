// The test kit's own GIF decoder, for hosts without giflib; on Linux its pictures are checked
// against giflib's for the same files.
#include "tests/support/files.h"
#include "tests/support/gif.h"

#include <cstdint>
#include <string>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

class Reader {
  public:
    explicit Reader(const std::string &Bytes) : Bytes_(Bytes) {}
    bool Has(std::size_t N) const {
        return Bytes_.size() - At_ >= N;
    }
    int Byte() {
        return Has(1) ? static_cast<std::uint8_t>(Bytes_[At_++]) : -1;
    }
    int Word() {
        const int Low = Byte();
        const int High = Byte();
        return Low < 0 || High < 0 ? -1 : Low | High << 8;
    }
    bool Skip(std::size_t N) {
        if (!Has(N)) {
            return false;
        }
        At_ += N;
        return true;
    }
    // The data sub-blocks that follow, joined; false when they run past the end.
    bool SubBlocks(std::string *Into) {
        for (;;) {
            const int Size = Byte();
            if (Size < 0 || !Has(static_cast<std::size_t>(Size))) {
                return false;
            }
            if (Size == 0) {
                return true;
            }
            if (Into != nullptr) {
                Into->append(Bytes_, At_, static_cast<std::size_t>(Size));
            }
            At_ += static_cast<std::size_t>(Size);
        }
    }

  private:
    const std::string &Bytes_;
    std::size_t At_ = 0;
};

// LZW-decodes exactly Count pixels of code size MinimumSize from Data; false when the data do
// not hold them.
bool Decompress(const std::string &Data, int MinimumSize, std::size_t Count,
                std::vector<std::uint8_t> &Pixels) {
    if (MinimumSize < 2 || MinimumSize > 11) {
        return false;
    }
    const int Clear = 1 << MinimumSize;
    const int End = Clear + 1;
    std::vector<int> Prefix(4096, -1);
    std::vector<std::uint8_t> Suffix(4096), First(4096);
    for (int C = 0; C < Clear; ++C) {
        Suffix[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C);
        First[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C);
    }
    int Width = MinimumSize + 1;
    int Next = Clear + 2;
    int Previous = -1;
    std::size_t Bit = 0;
    std::vector<std::uint8_t> Stack;
    Pixels.clear();
    for (;;) {
        if ((Bit + static_cast<std::size_t>(Width) + 7) / 8 > Data.size()) {
            return false;
        }
        int Code = 0;
        for (int I = 0; I < Width; ++I, ++Bit) {
            Code |= ((static_cast<std::uint8_t>(Data[Bit / 8]) >> (Bit % 8)) & 1) << I;
        }
        if (Code == Clear) {
            Width = MinimumSize + 1;
            Next = Clear + 2;
            Previous = -1;
            continue;
        }
        if (Code == End) {
            return Pixels.size() == Count;
        }
        if (Code > Next || (Code == Next && Previous < 0)) {
            return false;
        }
        const bool Known = Code < Next;
        int C = Known ? Code : Previous;
        Stack.clear();
        if (!Known) {
            Stack.push_back(First[static_cast<std::size_t>(Previous)]);
        }
        while (C >= Clear) {
            Stack.push_back(Suffix[static_cast<std::size_t>(C)]);
            C = Prefix[static_cast<std::size_t>(C)];
        }
        Stack.push_back(static_cast<std::uint8_t>(C));
        Pixels.insert(Pixels.end(), Stack.rbegin(), Stack.rend());
        if (Pixels.size() > Count) {
            return false;
        }
        if (Previous >= 0 && Next < 4096) {
            Prefix[static_cast<std::size_t>(Next)] = Previous;
            Suffix[static_cast<std::size_t>(Next)] = Stack.back();
            First[static_cast<std::size_t>(Next)] = First[static_cast<std::size_t>(Previous)];
            ++Next;
            if (Next == 1 << Width && Width < 12) {
                ++Width;
            }
        }
        Previous = Code;
    }
}

} // namespace

Gif ParseGif(const std::string &Bytes) {
    Gif Result;
    Reader In(Bytes);
    if (Bytes.compare(0, 6, "GIF89a") != 0 || !In.Skip(6)) {
        Result.Error = "not a GIF89a file";
        return Result;
    }
    const int ScreenWidth = In.Word();
    const int ScreenHeight = In.Word();
    const int Flags = In.Byte();
    if (!In.Skip(2) || ScreenWidth != graph::Width || ScreenHeight != graph::Height || Flags < 0 ||
        (Flags & 0x80) == 0 || 2 << (Flags & 7) != CUBE3D_PALETTE_SIZE) {
        Result.Error = "not a 640x480 GIF with the default palette as its colour table";
        return Result;
    }
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        for (int C = 0; C < 3; ++C) {
            if (In.Byte() != graph::DefaultPalette[I][C]) {
                Result.Error = "not a 640x480 GIF with the default palette as its colour table";
                return Result;
            }
        }
    }
    graph::Framebuffer Screen{};
    int Delay = -1;
    bool Stays = false;
    for (;;) {
        const int Introducer = In.Byte();
        if (Introducer == ';') {
            return Result;
        }
        if (Introducer == '!') {
            const int Label = In.Byte();
            std::string Block;
            if (!In.SubBlocks(&Block)) {
                break;
            }
            if (Label == 0xF9) {
                if (Block.size() != 4) {
                    break;
                }
                const auto Control = static_cast<std::uint8_t>(Block[0]);
                Stays = (Control >> 2 & 7) == 1 && (Control & 1) == 0;
                Delay = static_cast<std::uint8_t>(Block[1]) | static_cast<std::uint8_t>(Block[2])
                                                                  << 8;
            }
            continue;
        }
        if (Introducer != ',') {
            break;
        }
        const int Left = In.Word();
        const int Top = In.Word();
        const int Width = In.Word();
        const int Height = In.Word();
        const int ImageFlags = In.Byte();
        const int MinimumSize = In.Byte();
        std::string Data;
        const std::string Number = std::to_string(Result.Frames.size() + 1);
        if (MinimumSize < 0 || !In.SubBlocks(&Data)) {
            break;
        }
        if (!Stays || Delay < 0 || ImageFlags != 0 || Left + Width > graph::Width ||
            Top + Height > graph::Height || Width == 0 || Height == 0) {
            Result.Error =
                "frame " + Number + " is not an opaque rectangle of the screen that stays";
            return Result;
        }
        std::vector<std::uint8_t> Pixels;
        if (!Decompress(Data, MinimumSize, static_cast<std::size_t>(Width) * Height, Pixels)) {
            Result.Error = "frame " + Number + " does not decode";
            return Result;
        }
        for (int Y = 0; Y < Height; ++Y) {
            for (int X = 0; X < Width; ++X) {
                Screen[static_cast<std::size_t>(Top + Y) * graph::Width + Left + X] =
                    Pixels[static_cast<std::size_t>(Y) * Width + X];
            }
        }
        Result.Frames.push_back({Screen, Delay, Left, Top, Width, Height});
        Delay = -1;
        Stays = false;
    }
    Result.Error =
        "the file is cut off or malformed after frame " + std::to_string(Result.Frames.size());
    return Result;
}

#ifndef CUBE3D_TEST_GIFLIB
Gif ReadGif(const fs::path &File) {
    return ParseGif(ReadFile(File));
}
#endif

std::vector<graph::Framebuffer> Pictures(const Gif &Recorded) {
    std::vector<graph::Framebuffer> Result;
    for (const GifFrame &Frame : Recorded.Frames) {
        Result.push_back(Frame.Pixels);
    }
    return Result;
}

} // namespace testsupport

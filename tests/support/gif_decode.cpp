#include "tests/support/gif_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace testsupport {

namespace {

struct Source {
    const std::vector<std::uint8_t> *Bytes;
    std::size_t At = 0;
};

int ReadBytes(GifFileType *File, GifByteType *To, int Size) {
    auto &From = *static_cast<Source *>(File->UserData);
    const std::size_t N = std::min(static_cast<std::size_t>(Size), From.Bytes->size() - From.At);
    std::memcpy(To, From.Bytes->data() + From.At, N);
    From.At += N;
    return static_cast<int>(N);
}

struct GifCloser {
    void operator()(GifFileType *File) const {
        int Error = 0;
        DGifCloseFile(File, &Error);
    }
};

// The loop count of a NETSCAPE2.0 extension among an image's extension blocks: its name's
// block, then a sub-block of 1 and the count.
int LoopsIn(const SavedImage &Image) {
    for (int I = 0; I + 1 < Image.ExtensionBlockCount; ++I) {
        const ExtensionBlock &Name = Image.ExtensionBlocks[I];
        const ExtensionBlock &Data = Image.ExtensionBlocks[I + 1];
        if (Name.Function == APPLICATION_EXT_FUNC_CODE && Name.ByteCount == 11 &&
            std::memcmp(Name.Bytes, "NETSCAPE2.0", 11) == 0 &&
            Data.Function == CONTINUE_EXT_FUNC_CODE && Data.ByteCount == 3 && Data.Bytes[0] == 1) {
            return Data.Bytes[1] | (Data.Bytes[2] << 8);
        }
    }
    return -1;
}

// The size of the colour table whose flag and size field stand in Packed, in bytes.
std::size_t ColourTableBytes(std::uint8_t Packed) {
    return (Packed & 0x80) != 0 ? 3U << ((Packed & 7) + 1) : 0;
}

// giflib stops reading an image's codes once it has all of its pixels, so it never sees
// whether the end code is there at the width a decoder reads it. This walks the file's blocks
// and each image's codes, counting the strings a decoder makes as it reads them: every code is
// one the table holds, the codes end with the end code and nothing follows it but the bits
// that fill its byte. Empty when so, else what is wrong.
std::string CheckCodes(const std::vector<std::uint8_t> &Bytes) {
    constexpr unsigned MaxCode = 4096;
    std::size_t At = 13;
    if (Bytes.size() < At) {
        return "no logical screen";
    }
    At += ColourTableBytes(Bytes[10]);
    // The sub-blocks from At on, joined; At is left after the empty one that ends them.
    const auto SubBlocks = [&](std::vector<std::uint8_t> &Data) {
        while (At < Bytes.size() && Bytes[At] != 0) {
            const std::size_t N = Bytes[At];
            if (At + 1 + N > Bytes.size()) {
                return false;
            }
            Data.insert(Data.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(At + 1),
                        Bytes.begin() + static_cast<std::ptrdiff_t>(At + 1 + N));
            At += 1 + N;
        }
        return At++ < Bytes.size();
    };
    for (int Image = 1; At < Bytes.size(); ++Image) {
        const std::uint8_t Block = Bytes[At++];
        std::vector<std::uint8_t> Data;
        if (Block == 0x3B) {
            return "";
        }
        if (Block == 0x21) {
            if (++At > Bytes.size() || !SubBlocks(Data)) {
                return "an extension is cut short";
            }
            continue;
        }
        if (Block != 0x2C || At + 10 > Bytes.size()) {
            return "no image where a block was expected";
        }
        At += 9 + ColourTableBytes(Bytes[At + 8]);
        const std::string Where = "image " + std::to_string(Image) + ": ";
        if (At >= Bytes.size()) {
            return Where + "cut short";
        }
        const int MinCodeSize = Bytes[At++];
        if (MinCodeSize < 2 || MinCodeSize > 8 || !SubBlocks(Data)) {
            return Where + "no image data";
        }
        const unsigned Clear = 1U << MinCodeSize;
        int Width = MinCodeSize + 1;
        unsigned Next = Clear + 2;
        bool AfterClear = true;
        std::size_t Bit = 0;
        for (;;) {
            if (Bit + static_cast<std::size_t>(Width) > Data.size() * 8) {
                return Where + "the codes end without the end code";
            }
            unsigned Code = 0;
            for (int I = 0; I < Width; ++I, ++Bit) {
                Code |= ((Data[Bit / 8] >> (Bit % 8)) & 1U) << I;
            }
            if (Code == Clear) {
                Width = MinCodeSize + 1;
                Next = Clear + 2;
                AfterClear = true;
                continue;
            }
            if (Code == Clear + 1) {
                break;
            }
            if (AfterClear ? Code >= Clear : Code > Next) {
                return Where + "code " + std::to_string(Code) + " is not in the table";
            }
            if (!AfterClear && Next < MaxCode) {
                ++Next;
            }
            AfterClear = false;
            if (Next == 1U << Width && Width < 12) {
                ++Width;
            }
        }
        if ((Bit + 7) / 8 != Data.size()) {
            return Where + "data after the end code";
        }
    }
    return "no trailer";
}

} // namespace

DecodedGif DecodeGif(const std::vector<std::uint8_t> &Bytes) {
    DecodedGif Result;
    Source From{&Bytes};
    int Error = 0;
    const std::unique_ptr<GifFileType, GifCloser> Decoder(DGifOpen(&From, ReadBytes, &Error));
    if (!Decoder) {
        Result.Error = std::string("does not open: ") + GifErrorString(Error);
        return Result;
    }
    if (DGifSlurp(Decoder.get()) != GIF_OK) {
        Result.Error = std::string("does not decode: ") + GifErrorString(Decoder->Error);
        return Result;
    }
    Result.Error = CheckCodes(Bytes);
    if (!Result.Error.empty()) {
        return Result;
    }
    Result.Width = Decoder->SWidth;
    Result.Height = Decoder->SHeight;
    if (const ColorMapObject *Map = Decoder->SColorMap) {
        for (int I = 0; I < Map->ColorCount; ++I) {
            Result.Colours.push_back(
                {Map->Colors[I].Red, Map->Colors[I].Green, Map->Colors[I].Blue});
        }
    }
    for (int I = 0; I < Decoder->ImageCount; ++I) {
        const SavedImage &Image = Decoder->SavedImages[I];
        const GifImageDesc &D = Image.ImageDesc;
        DecodedImage Out;
        Out.Left = D.Left;
        Out.Top = D.Top;
        Out.Width = D.Width;
        Out.Height = D.Height;
        Out.Pixels.assign(Image.RasterBits,
                          Image.RasterBits + static_cast<std::size_t>(D.Width) * D.Height);
        Out.Interlaced = D.Interlace;
        Out.OwnColourTable = D.ColorMap != nullptr;
        GraphicsControlBlock Control{};
        if (DGifSavedExtensionToGCB(Decoder.get(), I, &Control) == GIF_OK &&
            std::any_of(
                Image.ExtensionBlocks, Image.ExtensionBlocks + Image.ExtensionBlockCount,
                [](const ExtensionBlock &B) { return B.Function == GRAPHICS_EXT_FUNC_CODE; })) {
            Out.Delay = Control.DelayTime;
            Out.Disposal = Control.DisposalMode;
            Out.Transparent = Control.TransparentColor;
        }
        if (Result.Loops < 0) {
            Result.Loops = LoopsIn(Image);
        }
        Result.Images.push_back(std::move(Out));
    }
    return Result;
}

} // namespace testsupport

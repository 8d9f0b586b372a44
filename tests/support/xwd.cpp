#include "tests/support/xwd.h"

namespace testsupport {

namespace {

std::uint32_t BigEndian32(const std::string &S, std::size_t At) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(S[At])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(S[At + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(S[At + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(S[At + 3]));
}

// The 8-bit channel that Mask selects from a pixel value.
std::uint32_t Channel(std::uint32_t Value, std::uint32_t Mask) {
    if (Mask == 0) {
        return 0;
    }
    int Shift = 0;
    while (((Mask >> Shift) & 1U) == 0) {
        ++Shift;
    }
    const std::uint32_t Max = Mask >> Shift;
    const std::uint32_t V = (Value & Mask) >> Shift;
    return Max == 0xFF ? V : V * 255 / Max;
}

// The header's fields, 32 bits each, in the order xwd writes them.
enum Field {
    HeaderSize,
    Version,
    Format,
    Depth,
    Width,
    Height,
    XOffset,
    ByteOrder,
    BitmapUnit,
    BitOrder,
    BitmapPad,
    BitsPerPixel,
    BytesPerLine,
    VisualClass,
    RedMask,
    GreenMask,
    BlueMask,
    BitsPerRgb,
    ColormapEntries,
    Colours,
    Fields = 25
};

} // namespace

Image ParseXwd(const std::string &Dump) {
    if (Dump.size() < std::size_t{Fields} * 4) {
        return {};
    }
    std::uint32_t H[Fields];
    for (int I = 0; I < Fields; ++I) {
        H[I] = BigEndian32(Dump, static_cast<std::size_t>(I) * 4);
    }
    const std::uint32_t BytesPerPixel = H[BitsPerPixel] / 8;
    if (H[Version] != 7 || H[Format] != 2 || (BytesPerPixel != 3 && BytesPerPixel != 4)) {
        return {};
    }
    const std::size_t Start = H[HeaderSize] + std::size_t{H[Colours]} * 12;
    if (Dump.size() < Start + std::size_t{H[BytesPerLine]} * H[Height]) {
        return {};
    }
    Image Result;
    Result.Width = static_cast<int>(H[Width]);
    Result.Height = static_cast<int>(H[Height]);
    Result.Rgb.resize(std::size_t{H[Width]} * H[Height]);
    for (std::size_t Y = 0; Y < H[Height]; ++Y) {
        for (std::size_t X = 0; X < H[Width]; ++X) {
            const std::size_t At = Start + std::size_t{H[BytesPerLine]} * Y + BytesPerPixel * X;
            std::uint32_t V = 0;
            for (std::uint32_t B = 0; B < BytesPerPixel; ++B) {
                const auto Byte =
                    static_cast<std::uint32_t>(static_cast<unsigned char>(Dump[At + B]));
                V |= H[ByteOrder] == 0 ? Byte << (8 * B) : Byte << (8 * (BytesPerPixel - 1 - B));
            }
            Result.Rgb[Y * H[Width] + X] = Channel(V, H[RedMask]) << 16 |
                                           Channel(V, H[GreenMask]) << 8 | Channel(V, H[BlueMask]);
        }
    }
    return Result;
}

} // namespace testsupport

// The GIF encoder on small images of any shape and colour table size, against giflib's
// decoder: every frame, coded one after the other by one encoder as the recorder does, decodes
// to the pixels given, and is the plain greedy coder's bytes. An encoder reads no outside input,
// but its code widths, the table's new start and the last code of an image are where a slip shows
// only for some lengths.
//
// The input: colours less one, width less one, height less one, the frame's place on the screen
// and what the screen has beyond it, how long the runs are, how many frames; then pixels, and
// after them more from a generator seeded by the input, in runs of random length.
#include "platform/gif.h"
#include "tests/support/gif_decode.h"
#include "tests/support/gif_lzw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t HeaderSize = 9;

class Pixels {
  public:
    Pixels(const std::uint8_t *Data, std::size_t Size, int LongestRun)
        : Data_(Data), Size_(Size), LongestRun_(LongestRun) {
        for (std::size_t I = 0; I < Size; ++I) {
            State_ = (State_ ^ Data[I]) * 0x100000001B3U;
        }
    }

    std::uint8_t Next() {
        if (At_ < Size_) {
            return Data_[At_++];
        }
        if (Left_ == 0) {
            Value_ = static_cast<std::uint8_t>(Random());
            Left_ = 1 + static_cast<int>(Random() % static_cast<unsigned>(LongestRun_));
        }
        --Left_;
        return Value_;
    }

  private:
    std::uint32_t Random() {
        State_ ^= State_ << 13;
        State_ ^= State_ >> 7;
        State_ ^= State_ << 17;
        return static_cast<std::uint32_t>(State_ >> 32);
    }

    const std::uint8_t *Data_;
    std::size_t Size_;
    std::size_t At_ = 0;
    int LongestRun_;
    std::uint64_t State_ = 0xCBF29CE484222325U;
    std::uint8_t Value_ = 0;
    int Left_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size < HeaderSize) {
        return 0;
    }
    const int Count = 1 + Data[0];
    const gif::Rectangle Box{Data[3] % 8, Data[4] % 8, 1 + Data[1], 1 + Data[2]};
    const int ScreenWidth = Box.Left + Box.Width + Data[5] % 4;
    const int ScreenHeight = Box.Top + Box.Height + Data[6] % 4;
    const int Frames = 1 + Data[8] % 3;
    Pixels Source(Data + HeaderSize, Size - HeaderSize, 1 << (Data[7] % 12));

    int Depth = 1;
    while ((1 << Depth) < gif::TableSize(Count)) {
        ++Depth;
    }
    std::vector<std::vector<std::uint8_t>> Given;
    std::vector<gif::Colour> Colours(static_cast<std::size_t>(Count));
    gif::Bytes Out;
    gif::PutScreen(Out, ScreenWidth, ScreenHeight, Colours.data(), Count);
    gif::PutLoopForever(Out);
    gif::Encoder Coder(Count);
    for (int F = 0; F < Frames; ++F) {
        std::vector<std::uint8_t> Screen(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
        for (auto &P : Screen) {
            P = Source.Next();
        }
        gif::PutControl(Out, gif::Disposal::Keep, F);
        const std::uint8_t *Corner =
            &Screen[static_cast<std::size_t>(Box.Top) * ScreenWidth + Box.Left];
        const std::size_t Start = Out.size();
        Coder.PutImage(Out, Box, Corner, static_cast<std::size_t>(ScreenWidth));
        // After the image descriptor's 10 bytes.
        const std::vector<std::uint8_t> Plain = testsupport::PlainLzw(
            Corner, Box.Width, Box.Height, static_cast<std::size_t>(ScreenWidth), Depth);
        if (!std::equal(Out.begin() + static_cast<std::ptrdiff_t>(Start) + 10, Out.end(),
                        Plain.begin(), Plain.end())) {
            std::abort();
        }
        Given.push_back(std::move(Screen));
    }
    Out.push_back(gif::Trailer);

    const testsupport::DecodedGif Gif = testsupport::DecodeGif(Out);
    if (!Gif.Error.empty() || Gif.Width != ScreenWidth || Gif.Height != ScreenHeight ||
        Gif.Colours.size() != static_cast<std::size_t>(gif::TableSize(Count)) || Gif.Loops != 0 ||
        Gif.Images.size() != Given.size()) {
        std::abort();
    }
    const int Mask = gif::TableSize(Count) - 1;
    for (std::size_t F = 0; F < Given.size(); ++F) {
        const testsupport::DecodedImage &Image = Gif.Images[F];
        if (Image.Left != Box.Left || Image.Top != Box.Top || Image.Width != Box.Width ||
            Image.Height != Box.Height || Image.Delay != static_cast<int>(F)) {
            std::abort();
        }
        for (int Y = 0; Y < Box.Height; ++Y) {
            for (int X = 0; X < Box.Width; ++X) {
                const int Want =
                    Given[F][static_cast<std::size_t>(Box.Top + Y) * ScreenWidth + Box.Left + X] &
                    Mask;
                if (Image.Pixels[static_cast<std::size_t>(Y) * Box.Width + X] != Want) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}

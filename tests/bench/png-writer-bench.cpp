// The driver kit's palette PNG writer against the least any writer of the same PNGs must do,
// and against libpng writing them as the image adapter did before, paired picture by picture
// in one loop so that a machine that changes speed slows all three alike: time a picture,
// the ratios, and bytes a picture, for the replay's frames, zoomed-in frames, noise and
// rectangles of frames.
//
// The plain writer is handed the scanlines already packed and deflates them in one call with
// the writer's own zlib settings, then adds the chunks and their CRCs: what is left of writing
// the PNG once the pixels are in its format. The writer's time over the plain writer's is
// what packing and its strips cost.
#include "app/cube3d.h"
#include "platform/graph.h"
#include "platform/png_writer.h"
#include "scene/cube.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

int Open(char *, std::size_t) {
    return 0;
}
int Present(const Cube3dFrame *) {
    return 0;
}
int KeyPending() {
    return 0;
}
int ReadKey() {
    return CUBE3D_KEY_END;
}
void Close() {}

constexpr Cube3dDriver Silent = {CUBE3D_DRIVER_ABI, "silent", Open, Present,
                                 KeyPending,        ReadKey,  Close};

// The pictures the kernel draws for these keys after the start picture, the start included.
std::vector<graph::Framebuffer> Drawn(const std::string &Setup, const std::string &Keys) {
    char Why[64];
    graph::OpenWithDriver(Silent, Why, sizeof Why);
    PlaceCube();
    DrawCube();
    for (const char K : Setup) {
        DispatchCommand(K);
    }
    std::vector<graph::Framebuffer> Pictures{graph::Pixels()};
    for (const char K : Keys) {
        DispatchCommand(K);
        Pictures.push_back(graph::Pixels());
    }
    CloseGraph();
    return Pictures;
}

std::string ReplayKeys(int Count) {
    std::string Keys;
    for (int I = 0; I < Count; ++I) {
        Keys += "135"[I % 3];
    }
    return Keys;
}

// What is written: pictures in the default palette at 4 bits a pixel, and where they lie.
struct PictureSet {
    std::vector<graph::Framebuffer> Frames;
    std::vector<palettepng::Picture> Pictures;
};

enum class Set { Replay, ZoomedIn, Noise, Rectangles };

PictureSet Make(Set Which) {
    PictureSet S;
    if (Which == Set::Noise) {
        std::mt19937 Random(1);
        S.Frames.emplace_back();
        for (std::uint8_t &Pixel : S.Frames.back()) {
            Pixel = static_cast<std::uint8_t>(Random() % CUBE3D_PALETTE_SIZE);
        }
    } else {
        // Pictures of the replay's keys, as scripts/replay-bench types them, zoomed in by eight
        // presses or not. A few, so that they stay in the cache as the picture just drawn is;
        // hundreds of them would measure the memory instead.
        const std::vector<graph::Framebuffer> Replay =
            Drawn(Which == Set::ZoomedIn ? "77777777" : "", ReplayKeys(299));
        for (std::size_t I = 0; I < Replay.size(); I += 19) {
            S.Frames.push_back(Replay[I]);
        }
    }
    for (const graph::Framebuffer &Frame : S.Frames) {
        palettepng::Picture Picture{Frame.data(),
                                    graph::Width,
                                    graph::Height,
                                    graph::Width,
                                    graph::DefaultPalette,
                                    CUBE3D_PALETTE_SIZE,
                                    4};
        // The square about the turning cube, as a terminal is sent what changed.
        if (Which == Set::Rectangles) {
            Picture.Pixels += 130 * graph::Width + 130;
            Picture.Width = 140;
            Picture.Height = 140;
        }
        S.Pictures.push_back(Picture);
    }
    return S;
}

void PutUint32(std::uint8_t *At, std::uint32_t Value) {
    for (int I = 0; I < 4; ++I) {
        At[I] = static_cast<std::uint8_t>(Value >> (24 - 8 * I));
    }
}

void PutCrc(std::vector<std::uint8_t> &Png, std::size_t TypeAt, std::size_t Length) {
    const uLong Crc = crc32(0L, Png.data() + TypeAt, static_cast<uInt>(Length + 4));
    PutUint32(Png.data() + TypeAt + 4 + Length, static_cast<std::uint32_t>(Crc));
}

// Each writer writes picture I of its set and gives the PNG's size, 0 when it fails.
class KitWriter {
  public:
    explicit KitWriter(const PictureSet &Pictures) : S_(Pictures) {}
    std::size_t Write(std::size_t I) {
        return Writer_.Write(S_.Pictures[I], Png_, Why_) ? Png_.size() : 0;
    }

  private:
    const PictureSet &S_;
    palettepng::Writer Writer_;
    std::vector<std::uint8_t> Png_;
    std::string Why_;
};

class PlainWriter {
  public:
    explicit PlainWriter(const PictureSet &Pictures) : S_(Pictures) {
        // Each picture's scanlines, packed before the clock starts.
        for (const palettepng::Picture &P : S_.Pictures) {
            std::vector<std::uint8_t> Lines;
            for (int Y = 0; Y < P.Height; ++Y) {
                const std::uint8_t *Row = P.Pixels + static_cast<std::ptrdiff_t>(Y) * P.Stride;
                Lines.push_back(0);
                for (int X = 0; X < P.Width; X += 2) {
                    const int Right = X + 1 < P.Width ? Row[X + 1] : 0;
                    Lines.push_back(static_cast<std::uint8_t>(Row[X] << 4 | Right));
                }
            }
            Scanlines_.push_back(std::move(Lines));
        }
        deflateInit2(&Stream_, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE);
        // Room for the largest PNG of the set, made once.
        for (const std::vector<std::uint8_t> &Lines : Scanlines_) {
            Room_ = std::max<std::size_t>(Room_, deflateBound(&Stream_, Lines.size()));
        }
        Png_.resize(101 + Room_ + 4 + 12);
    }
    ~PlainWriter() {
        deflateEnd(&Stream_);
    }
    PlainWriter(const PlainWriter &) = delete;
    PlainWriter &operator=(const PlainWriter &) = delete;

    std::size_t Write(std::size_t I) {
        const palettepng::Picture &P = S_.Pictures[I];
        std::vector<std::uint8_t> &Lines = Scanlines_[I];
        const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::memcpy(Png_.data(), Signature, 8);
        PutUint32(&Png_[8], 13);
        std::memcpy(&Png_[12], "IHDR", 4);
        PutUint32(&Png_[16], static_cast<std::uint32_t>(P.Width));
        PutUint32(&Png_[20], static_cast<std::uint32_t>(P.Height));
        const std::uint8_t Kind[5] = {4, 3, 0, 0, 0};
        std::memcpy(&Png_[24], Kind, 5);
        PutCrc(Png_, 12, 13);
        PutUint32(&Png_[33], 48);
        std::memcpy(&Png_[37], "PLTE", 4);
        std::memcpy(&Png_[41], graph::DefaultPalette, 48);
        PutCrc(Png_, 37, 48);
        deflateReset(&Stream_);
        Stream_.next_in = Lines.data();
        Stream_.avail_in = static_cast<uInt>(Lines.size());
        Stream_.next_out = &Png_[101];
        Stream_.avail_out = static_cast<uInt>(Room_);
        if (deflate(&Stream_, Z_FINISH) != Z_STREAM_END) {
            return 0;
        }
        const std::size_t Idat = Stream_.total_out;
        PutUint32(&Png_[93], static_cast<std::uint32_t>(Idat));
        std::memcpy(&Png_[97], "IDAT", 4);
        PutCrc(Png_, 97, Idat);
        const std::size_t End = 101 + Idat + 4;
        PutUint32(&Png_[End], 0);
        std::memcpy(&Png_[End + 4], "IEND", 4);
        PutCrc(Png_, End + 4, 0);
        benchmark::DoNotOptimize(Png_.data());
        return End + 12;
    }

  private:
    const PictureSet &S_;
    std::vector<std::vector<std::uint8_t>> Scanlines_;
    z_stream Stream_{};
    std::size_t Room_ = 0;
    std::vector<std::uint8_t> Png_;
};

// libpng as the image adapter used it before the kit's writer: deflate level 1 with string
// matching, no filter, rows packed here by a loop over the row's pixels.
struct Encoding {
    std::vector<png_byte> Bytes;
    std::jmp_buf Failed;
};

void EncodingFailed(png_structp Png, png_const_charp) {
    std::longjmp(static_cast<Encoding *>(png_get_error_ptr(Png))->Failed, 1);
}

void Append(png_structp Png, png_bytep Data, png_size_t Size) {
    auto *E = static_cast<Encoding *>(png_get_io_ptr(Png));
    E->Bytes.insert(E->Bytes.end(), Data, Data + Size);
}

void NoFlush(png_structp) {}

bool EncodeWithLibpng(Encoding &E, const palettepng::Picture &P, png_structp Png, png_infop Info) {
    if (setjmp(E.Failed)) {
        return false;
    }
    png_set_write_fn(Png, &E, Append, NoFlush);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(P.Width), static_cast<png_uint_32>(P.Height),
                 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color Colours[CUBE3D_PALETTE_SIZE];
    for (int I = 0; I < CUBE3D_PALETTE_SIZE; ++I) {
        Colours[I] = {P.Palette[I][0], P.Palette[I][1], P.Palette[I][2]};
    }
    png_set_PLTE(Png, Info, Colours, CUBE3D_PALETTE_SIZE);
    png_set_compression_level(Png, 1);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(Png, Info);
    png_byte Row[CUBE3D_SCREEN_WIDTH / 2];
    for (int Y = 0; Y < P.Height; ++Y) {
        const std::uint8_t *Pixels = P.Pixels + static_cast<std::ptrdiff_t>(Y) * P.Stride;
        for (int X = 0; X < P.Width / 2; ++X) {
            Row[X] = static_cast<png_byte>((Pixels[2 * X] << 4) | (Pixels[2 * X + 1] & 0x0F));
        }
        png_write_row(Png, Row);
    }
    png_write_end(Png, Info);
    return true;
}

class LibpngWriter {
  public:
    explicit LibpngWriter(const PictureSet &Pictures) : S_(Pictures) {}
    std::size_t Write(std::size_t I) {
        Encoding E;
        png_structp Png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, &E, EncodingFailed, nullptr);
        png_infop Info = png_create_info_struct(Png);
        const bool Written = EncodeWithLibpng(E, S_.Pictures[I], Png, Info);
        png_destroy_write_struct(&Png, &Info);
        return Written ? E.Bytes.size() : 0;
    }

  private:
    const PictureSet &S_;
};

// The time one call takes, added to Total, and the size it gave.
template <class Writer> std::size_t Timed(Writer &W, std::size_t I, double &Total) {
    const auto Start = std::chrono::steady_clock::now();
    const std::size_t Bytes = W.Write(I);
    Total +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - Start).count();
    return Bytes;
}

void BmPalettePng(benchmark::State &State, Set Which) {
    const PictureSet S = Make(Which);
    PlainWriter Plain(S);
    KitWriter Kit(S);
    LibpngWriter Libpng(S);
    double PlainTime = 0;
    double KitTime = 0;
    double LibpngTime = 0;
    std::size_t Next = 0;
    bool PlainFirst = true;
    for (auto _ : State) {
        // The first of the two runs after libpng has filled the cache with its own: they take
        // turns at it.
        const bool Written =
            PlainFirst ? Timed(Plain, Next, PlainTime) != 0 && Timed(Kit, Next, KitTime) != 0
                       : Timed(Kit, Next, KitTime) != 0 && Timed(Plain, Next, PlainTime) != 0;
        if (!Written || Timed(Libpng, Next, LibpngTime) == 0) {
            State.SkipWithError("a writer failed");
            break;
        }
        PlainFirst = !PlainFirst;
        Next = (Next + 1) % S.Pictures.size();
    }
    // Bytes a picture over the whole set, each written once more after the clock stops.
    double KitBytes = 0;
    double LibpngBytes = 0;
    for (std::size_t I = 0; I < S.Pictures.size(); ++I) {
        KitBytes += static_cast<double>(Kit.Write(I));
        LibpngBytes += static_cast<double>(Libpng.Write(I));
    }
    const auto Pictures = static_cast<double>(S.Pictures.size());
    const auto Iterations = static_cast<double>(State.iterations());
    State.counters["writer_us"] = KitTime / Iterations;
    State.counters["plain_us"] = PlainTime / Iterations;
    State.counters["libpng_us"] = LibpngTime / Iterations;
    State.counters["writer/plain"] = KitTime / PlainTime;
    State.counters["libpng/plain"] = LibpngTime / PlainTime;
    State.counters["writer_bytes"] = KitBytes / Pictures;
    State.counters["libpng_bytes"] = LibpngBytes / Pictures;
}

BENCHMARK_CAPTURE(BmPalettePng, replay_frames, Set::Replay);
BENCHMARK_CAPTURE(BmPalettePng, zoomed_in_frames, Set::ZoomedIn);
BENCHMARK_CAPTURE(BmPalettePng, noise, Set::Noise);
BENCHMARK_CAPTURE(BmPalettePng, rectangles_140x140, Set::Rectangles);

} // namespace

BENCHMARK_MAIN();

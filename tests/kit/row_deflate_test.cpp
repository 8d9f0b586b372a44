// The kit's row coder, checked against zlib's inflate as the independent decoder: every stream
// inflates to the picture's scanlines, each stored scanline as many times as it stands for, and
// its codes are whole codes within deflate's limits.
#include "platform/row_deflate.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the stored scanlines hold, each starting with its filter byte 0 as a PNG's do.
enum class Content {
    Zeros,     // black
    WireFrame, // black with a few lit bytes, each row the one above shifted a byte or two
    Runs,      // runs of one byte value much longer than a match, a few bytes between them
    Noise,     // bytes that repeat nothing
};

struct StreamCase {
    const char *Name;
    std::size_t Line; // bytes a scanline, its filter byte counted
    int Height;       // scanlines of the picture
    int Scale;
    int Phase;
    Content Pixels;
    // The block's type deflate says it is (1 fixed codes, 2 codes of its own), 0 for either.
    int Block = 0;
};

void PrintTo(const StreamCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

int StoredRows(int Height, int Scale, int Phase) {
    return (Height - 1 + Phase) / Scale + 1;
}

Bytes StoredScanlines(const StreamCase &Case) {
    const int Rows = StoredRows(Case.Height, Case.Scale, Case.Phase);
    Bytes Out(Case.Line * static_cast<std::size_t>(Rows), 0);
    std::mt19937 Random(static_cast<unsigned>(Case.Line * 31 + static_cast<std::size_t>(Rows)));
    const std::size_t Row = Case.Line - 1;
    for (int R = 0; R < Rows; ++R) {
        std::uint8_t *Scanline = Out.data() + static_cast<std::size_t>(R) * Case.Line;
        std::uint8_t *Pixels = Scanline + 1;
        switch (Case.Pixels) {
        case Content::Zeros:
            break;
        case Content::WireFrame:
            // Two edges drifting apart a byte a row, and one that wanders.
            for (const std::size_t At : {Row / 3 + static_cast<std::size_t>(R) % (Row / 3 + 1),
                                         2 * Row / 3 - static_cast<std::size_t>(R) % (Row / 3 + 1),
                                         Row / 2 + Random() % 3}) {
                if (At < Row) {
                    Pixels[At] = static_cast<std::uint8_t>(0x30 | R % 4);
                }
            }
            break;
        case Content::Runs:
            for (std::size_t I = 0; I < Row; ++I) {
                Pixels[I] = static_cast<std::uint8_t>(I / 700 % 2 == 0 ? 0xAA : 0x55);
            }
            for (int K = 0; K < 3; ++K) {
                Pixels[Random() % Row] = static_cast<std::uint8_t>(Random());
            }
            break;
        case Content::Noise:
            for (std::size_t I = 0; I < Row; ++I) {
                Pixels[I] = static_cast<std::uint8_t>(Random());
            }
            break;
        }
    }
    return Out;
}

// The scanlines of the whole picture: stored scanline (Y + Phase) / Scale for each Y.
Bytes PictureScanlines(const Bytes &Stored, const StreamCase &Case) {
    Bytes Out;
    for (int Y = 0; Y < Case.Height; ++Y) {
        const auto From = static_cast<std::ptrdiff_t>(
            static_cast<std::size_t>((Y + Case.Phase) / Case.Scale) * Case.Line);
        Out.insert(Out.end(), Stored.begin() + From,
                   Stored.begin() + From + static_cast<std::ptrdiff_t>(Case.Line));
    }
    return Out;
}

// The raw deflate stream inflated by zlib; false when zlib refuses it, does not come to its
// end, or finds bytes after it.
bool Inflated(const Bytes &Stream, std::size_t Expected, Bytes &Out, std::string &Why) {
    z_stream Inflater{};
    if (inflateInit2(&Inflater, -15) != Z_OK) {
        Why = "inflate cannot start";
        return false;
    }
    Out.assign(Expected + 1, 0);
    Inflater.next_in = const_cast<Bytef *>(Stream.data());
    Inflater.avail_in = static_cast<uInt>(Stream.size());
    Inflater.next_out = Out.data();
    Inflater.avail_out = static_cast<uInt>(Out.size());
    const int Status = inflate(&Inflater, Z_FINISH);
    Why = Inflater.msg != nullptr ? Inflater.msg : "inflate said " + std::to_string(Status);
    Out.resize(Inflater.total_out);
    const bool AllRead = Inflater.avail_in == 0;
    inflateEnd(&Inflater);
    if (Status == Z_STREAM_END && !AllRead) {
        Why = "bytes after the end of the stream";
    }
    return Status == Z_STREAM_END && AllRead;
}

// Scanlines past a match's 258 bytes, of one byte and of two (shorter than a match), as long
// as the window takes the one above from and one byte more.
const StreamCase StreamCases[] = {
    {"one scanline of one byte", 1, 1, 1, 0, Content::Zeros, 1},
    {"scanlines of one byte, each repeated", 1, 9, 4, 3, Content::Zeros},
    {"scanlines of two bytes, each repeated", 2, 7, 3, 1, Content::Noise},
    {"scanlines of three bytes, each repeated", 3, 8, 2, 1, Content::Noise},
    {"a black picture", 661, 40, 1, 0, Content::Zeros},
    {"a black picture, every row repeated 8 times", 300, 64, 8, 5, Content::Zeros},
    {"runs past 258 bytes", 2000, 12, 1, 0, Content::Runs},
    {"runs past 258 bytes, repeated", 2000, 12, 3, 2, Content::Runs},
    {"a wire frame", 161, 120, 1, 0, Content::WireFrame},
    {"a wire frame at scale 2", 321, 240, 2, 1, Content::WireFrame},
    {"a wire frame at scale 4", 641, 480, 4, 3, Content::WireFrame},
    {"a wire frame of 258-byte rows", 258, 30, 2, 0, Content::WireFrame},
    {"a wire frame of 259-byte rows", 259, 30, 2, 1, Content::WireFrame},
    {"noise", 101, 57, 1, 0, Content::Noise, 2},
    {"noise at scale 3", 101, 57, 3, 2, Content::Noise},
    {"rows as long as the window takes", 32768, 6, 2, 1, Content::WireFrame},
    {"rows a byte longer", 32769, 6, 2, 0, Content::WireFrame},
    {"rows longer than the window", 40001, 5, 2, 1, Content::Runs},
};

class RowDeflaterStream : public testing::TestWithParam<StreamCase> {};

TEST_P(RowDeflaterStream, InflatesToThePicturesScanlines) {
    const StreamCase &Case = GetParam();
    const Bytes Stored = StoredScanlines(Case);
    const Bytes Expected = PictureScanlines(Stored, Case);
    palettepng::RowDeflater Coder;
    // Written after bytes already there, which stay.
    Bytes Stream = {0xC3};
    std::size_t Used = 1;
    Coder.Deflate(Stored.data(), Case.Line, Case.Height, Case.Scale, Case.Phase, Stream, Used);
    ASSERT_LE(Used, Stream.size());
    EXPECT_EQ(Stream[0], 0xC3);
    Stream.erase(Stream.begin() + static_cast<std::ptrdiff_t>(Used), Stream.end());
    Stream.erase(Stream.begin());
    Bytes Out;
    std::string Why;
    ASSERT_TRUE(Inflated(Stream, Expected.size(), Out, Why)) << Why;
    EXPECT_TRUE(Out == Expected) << "the scanlines differ";
    if (Case.Block != 0) {
        EXPECT_EQ(Stream[0] >> 1 & 3, Case.Block);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, RowDeflaterStream, testing::ValuesIn(StreamCases),
                         testsupport::CaseName());

// One coder for a run of pictures gives each the stream a new coder gives it.
TEST(RowDeflaterAgain, CodesEachPictureAsANewCoderDoes) {
    palettepng::RowDeflater Kept;
    for (const StreamCase &Case : StreamCases) {
        const Bytes Stored = StoredScanlines(Case);
        Bytes Again;
        std::size_t AgainUsed = 0;
        Kept.Deflate(Stored.data(), Case.Line, Case.Height, Case.Scale, Case.Phase, Again,
                     AgainUsed);
        palettepng::RowDeflater Fresh;
        Bytes First;
        std::size_t FirstUsed = 0;
        Fresh.Deflate(Stored.data(), Case.Line, Case.Height, Case.Scale, Case.Phase, First,
                      FirstUsed);
        EXPECT_TRUE(Bytes(Again.begin(), Again.begin() + static_cast<std::ptrdiff_t>(AgainUsed)) ==
                    Bytes(First.begin(), First.begin() + static_cast<std::ptrdiff_t>(FirstUsed)))
            << Case.Name;
    }
}

struct LengthsCase {
    const char *Name;
    int Symbols; // 286 literals and lengths, 30 distances or 19 code lengths
    std::vector<std::uint32_t> Frequencies; // of the first symbols; the others are not used
    int Limit;
};

void PrintTo(const LengthsCase &Case, std::ostream *Out) {
    *Out << Case.Name;
}

std::vector<std::uint32_t> Fibonacci(int Count) {
    std::vector<std::uint32_t> Out = {1, 1};
    while (static_cast<int>(Out.size()) < Count) {
        Out.push_back(Out[Out.size() - 1] + Out[Out.size() - 2]);
    }
    return Out;
}

// Frequencies whose Huffman code is deeper than the limit (each about the sum of all below it),
// so that the limit has to lift the deepest; one symbol and none, which a code of one bit for
// two symbols stands for.
const LengthsCase LengthsCases[] = {
    {"Fibonacci frequencies of 30 literals", 286, Fibonacci(30), 15},
    {"Fibonacci frequencies of 19 code lengths", 19, Fibonacci(19), 7},
    {"Fibonacci frequencies of 30 distances", 30, Fibonacci(30), 15},
    {"a thousand times each of 286 symbols", 286, std::vector<std::uint32_t>(286, 1000), 15},
    {"one symbol", 30, {0, 0, 0, 7}, 15},
    {"one symbol, the first", 30, {7}, 15},
    {"no symbol", 30, {}, 15},
    {"two symbols, one far more often", 286, {1, 0, 1000000}, 15},
};

class CodeLengths : public testing::TestWithParam<LengthsCase> {};

template <int Count> std::vector<std::uint8_t> LengthsOf(const LengthsCase &Case) {
    std::vector<std::uint32_t> Frequencies(Count, 0);
    std::copy(Case.Frequencies.begin(), Case.Frequencies.end(), Frequencies.begin());
    std::vector<std::uint8_t> Lengths(Count, 0xFF);
    palettepng::rowdeflate::CodeLengths<Count>(Frequencies.data(), Case.Limit, Lengths.data());
    return Lengths;
}

TEST_P(CodeLengths, MakeAWholeCodeWithinTheLimitThatGivesTheOftenerTheShorter) {
    const LengthsCase &Case = GetParam();
    const std::vector<std::uint8_t> Lengths = Case.Symbols == 19   ? LengthsOf<19>(Case)
                                              : Case.Symbols == 30 ? LengthsOf<30>(Case)
                                                                   : LengthsOf<286>(Case);
    // The sum of 2^-length over the symbols given a code is 1: no code is left unused.
    std::uint64_t Kraft = 0;
    int Given = 0;
    for (std::size_t S = 0; S < Lengths.size(); ++S) {
        const std::uint32_t Frequency = S < Case.Frequencies.size() ? Case.Frequencies[S] : 0;
        ASSERT_LE(Lengths[S], Case.Limit) << "symbol " << S;
        if (Frequency > 0) {
            EXPECT_GE(Lengths[S], 1) << "symbol " << S << " is used";
        }
        if (Lengths[S] > 0) {
            Kraft += std::uint64_t{1} << (Case.Limit - Lengths[S]);
            ++Given;
        }
        for (std::size_t T = 0; T < Case.Frequencies.size(); ++T) {
            if (Frequency > Case.Frequencies[T] && Case.Frequencies[T] > 0) {
                EXPECT_LE(Lengths[S], Lengths[T]) << "symbols " << S << " and " << T;
            }
        }
    }
    EXPECT_GE(Given, 2);
    EXPECT_EQ(Kraft, std::uint64_t{1} << Case.Limit);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, CodeLengths, testing::ValuesIn(LengthsCases),
                         testsupport::CaseName());

// Every distance the window holds gets the code whose range holds it, the table's.
TEST(DistanceCode, OfEveryDistanceIsTheCodeWhoseRangeHoldsIt) {
    namespace rd = palettepng::rowdeflate;
    for (unsigned Distance = 1; Distance <= rd::Window; ++Distance) {
        const int Code = rd::DistanceCode(Distance);
        ASSERT_GE(Code, 0);
        ASSERT_LT(Code, rd::DistanceSymbols);
        const auto At = static_cast<std::size_t>(Code);
        const unsigned End =
            At + 1 < rd::DistanceBase.size() ? rd::DistanceBase[At + 1] : rd::Window + 1;
        ASSERT_TRUE(rd::DistanceBase[At] <= Distance && Distance < End) << Distance;
    }
}

} // namespace

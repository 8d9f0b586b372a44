// The trace (CUBE3D_TRACE) against a model of the cube written here, with its own matrices and
// its own arithmetic, over key sequences that include refused zooms, ignored bytes and extended
// keys; and its numbers, the shortest decimals that read back.
#include "app/cube3d.h"
#include "app/trace.h"
#include "platform/graph.h"
#include "scene/cube.h"
#include "tests/support/case_names.h"
#include "tests/support/environment.h"
#include "tests/support/fake_driver.h"
#include "tests/support/files.h"
#include "tests/support/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<charconv>)
#include <charconv>
#endif

namespace {

using testsupport::Json;

// The model: the cube as the key loop keeps it, each transform a matrix built here and applied
// with the sums grouped ((m0 x + m1 y) + m2 z) + m3, as the program's transforms promise.
struct Matrix {
    double M[4][4];
};

Matrix Identity() {
    Matrix R{};
    for (int I = 0; I < 4; ++I) {
        R.M[I][I] = 1;
    }
    return R;
}

using Vertex = std::array<double, 3>;

Vertex Apply(const Matrix &M, const Vertex &P) {
    Vertex R{};
    for (int Row = 0; Row < 3; ++Row) {
        R[Row] = ((M.M[Row][0] * P[0] + M.M[Row][1] * P[1]) + M.M[Row][2] * P[2]) + M.M[Row][3];
    }
    return R;
}

Matrix Shift(double D) {
    Matrix M = Identity();
    M.M[0][3] = M.M[1][3] = M.M[2][3] = D;
    return M;
}

// About axis A (0 X, 1 Y, 2 Z): the plane of the two other axes U, V (in the order Y Z, X Z,
// X Y) turns U toward V.
Matrix Turn(int A, double Angle) {
    const int U = A == 0 ? 1 : 0;
    const int V = A == 2 ? 1 : 2;
    Matrix M = Identity();
    M.M[U][U] = std::cos(Angle);
    M.M[U][V] = -std::sin(Angle);
    M.M[V][U] = std::sin(Angle);
    M.M[V][V] = std::cos(Angle);
    return M;
}

Matrix Zoom(double F) {
    Matrix M = Identity();
    M.M[0][0] = M.M[1][1] = M.M[2][2] = F;
    return M;
}

struct Step {
    std::string Transform;
    std::vector<double> Parameter;
    Matrix Built;
};

struct KeyLine {
    int Byte;
    const char *Command;
    bool Refused;
    std::vector<Step> Steps;
    std::array<Vertex, 8> Vertices;
};

constexpr double Step15 = 3.14159265358979323846 / 120;
constexpr double Centre = 200;

struct Model {
    // Edge 100 about (200, 200, 200); vertices 1-4 on the face X = 250.
    std::array<Vertex, 8> Vertices{{{250, 250, 250},
                                    {250, 250, 150},
                                    {250, 150, 150},
                                    {250, 150, 250},
                                    {150, 250, 250},
                                    {150, 250, 150},
                                    {150, 150, 150},
                                    {150, 150, 250}}};

    void ApplyAll(const Matrix &M) {
        for (Vertex &V : Vertices) {
            V = Apply(M, V);
        }
    }

    // Refused when the cube, turned any way about its centre, could leave the 16-bit screen
    // coordinates, or would shrink below 1e-4.
    bool Refuses(double Factor) const {
        double Radius = 0;
        for (const Vertex &V : Vertices) {
            const double Dx = V[0] - Centre;
            const double Dy = V[1] - Centre;
            const double Dz = V[2] - Centre;
            Radius = std::max(Radius, std::sqrt(Dx * Dx + Dy * Dy + Dz * Dz));
        }
        Radius *= Factor;
        return Radius < 1e-4 || Radius > 32567 || Centre - Radius < -32768 ||
               Centre + Radius > 32767;
    }

    KeyLine Press(unsigned char Byte) {
        static const char *const Names[] = {"rotate +z", "rotate -z", "rotate +y", "rotate -y",
                                            "rotate +x", "rotate -x", "zoom in",   "zoom out"};
        KeyLine L{Byte, nullptr, false, {}, {}};
        if (Byte == 27) {
            L.Command = "exit";
        }
        if (Byte >= '1' && Byte <= '8') {
            const int K = Byte - '1';
            L.Command = Names[K];
            const double Factor = K == 6 ? 1.1 : 0.9;
            if (K >= 6 && Refuses(Factor)) {
                L.Refused = true;
            } else {
                L.Steps.push_back({"Translate", {-Centre, -Centre, -Centre}, Shift(-Centre)});
                if (K < 6) {
                    static const char *const Axes[] = {"RotateZ", "RotateY", "RotateX"};
                    const double Angle = K % 2 == 0 ? Step15 : -Step15;
                    L.Steps.push_back({Axes[K / 2], {Angle}, Turn(2 - K / 2, Angle)});
                } else {
                    L.Steps.push_back({"Scale", {Factor, Factor, Factor}, Zoom(Factor)});
                }
                L.Steps.push_back({"Translate", {Centre, Centre, Centre}, Shift(Centre)});
                for (const Step &S : L.Steps) {
                    ApplyAll(S.Built);
                }
            }
        }
        L.Vertices = Vertices;
        return L;
    }
};

std::uint64_t Bits(double D) {
    std::uint64_t B = 0;
    std::memcpy(&B, &D, sizeof B);
    return B;
}

// Bit for bit, the sign of a zero included; the difference when not.
::testing::AssertionResult SameDouble(const Json &Written, double Expected) {
    if (Written.Type != Json::Kind::Number) {
        return ::testing::AssertionFailure() << "no number written, " << Expected << " expected";
    }
    if (Bits(Written.Number) != Bits(Expected)) {
        char Text[96];
        std::snprintf(Text, sizeof Text, "%.17g written, %.17g expected", Written.Number, Expected);
        return ::testing::AssertionFailure() << Text;
    }
    return ::testing::AssertionSuccess();
}

std::vector<Json> ReadTrace(const std::string &Text) {
    std::vector<Json> Lines;
    std::istringstream In(Text);
    std::string Line;
    while (std::getline(In, Line)) {
        std::string Why;
        auto V = testsupport::ParseJson(Line, Why);
        EXPECT_TRUE(V.has_value()) << Why << " in " << Line;
        Lines.push_back(V.value_or(Json{}));
    }
    return Lines;
}

// The trace of the program's own key loop, run in this process on the test's driver, for these
// bytes (their end reads as Esc), as the run writes it: placed, traced, the loop, the screen
// given back, the trace ended.
std::string TraceOf(const std::string &Keys) {
    const testsupport::TempFolder Folder;
    const std::string File = (Folder.Path() / "run.trace").string();
    const testsupport::ScopedEnvironment Setting({{"CUBE3D_TRACE", File}});
    fake::OpenGraph();
    fake::Driver().Keep = 1;
    for (const char K : Keys) {
        fake::Driver().Keys.push_back(static_cast<unsigned char>(K));
    }
    PlaceCube();
    std::string Why;
    EXPECT_TRUE(OpenTrace(Why)) << Why;
    RunKeyLoop();
    CloseGraph();
    EXPECT_EQ(CloseTrace(0), 0);
    return testsupport::ReadFile(File);
}

void ExpectVertices(const Json &Written, const std::array<Vertex, 8> &Expected) {
    ASSERT_EQ(Written.Array.size(), 8u);
    for (std::size_t I = 0; I < 8; ++I) {
        for (std::size_t C = 0; C < 3; ++C) {
            EXPECT_TRUE(SameDouble(Written[I][C], Expected[I][C]))
                << "vertex " << I + 1 << " coordinate "
                << "XYZ"[C];
        }
    }
}

void ExpectPixels(const Json &Written, const std::array<Vertex, 8> &Expected) {
    ASSERT_EQ(Written.Array.size(), 8u);
    for (std::size_t I = 0; I < 8; ++I) {
        EXPECT_EQ(Written[I][0].Number, static_cast<int>(Expected[I][0])) << "vertex " << I + 1;
        EXPECT_EQ(Written[I][1].Number, static_cast<int>(Expected[I][1])) << "vertex " << I + 1;
    }
}

// Checks every line against the model; the number of lines refused, to show that the case
// reached the limits it was written for.
int ExpectTraceOfModel(const std::string &Keys) {
    const std::vector<Json> Lines = ReadTrace(TraceOf(Keys));
    // The start, a line a byte, the Esc the end of the bytes reads as, the end.
    EXPECT_EQ(Lines.size(), Keys.size() + 3);
    if (Lines.size() != Keys.size() + 3) {
        return 0;
    }
    Model Cube;
    EXPECT_EQ(Lines[0]["event"].String, "start");
    ExpectVertices(Lines[0]["vertices"], Cube.Vertices);
    ExpectPixels(Lines[0]["pixels"], Cube.Vertices);
    const int StartEdges[12][3] = {{1, 2, 10}, {2, 3, 10}, {3, 4, 10}, {4, 1, 10},
                                   {5, 6, 13}, {6, 7, 13}, {7, 8, 13}, {8, 5, 13},
                                   {1, 5, 7},  {2, 6, 7},  {3, 7, 7},  {4, 8, 7}};
    for (std::size_t E = 0; E < 12; ++E) {
        for (std::size_t C = 0; C < 3; ++C) {
            EXPECT_EQ(Lines[0]["edges"][E][C].Number, StartEdges[E][C]) << "edge " << E + 1;
        }
    }
    int Refused = 0;
    const std::string Bytes = Keys + '\033';
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
        const Json &Line = Lines[I + 1];
        const KeyLine Expected = Cube.Press(static_cast<unsigned char>(Bytes[I]));
        SCOPED_TRACE(::testing::Message() << "byte " << I + 1 << " (" << Expected.Byte << ")");
        EXPECT_EQ(Line["event"].String, "key");
        EXPECT_EQ(Line["byte"].Number, Expected.Byte);
        if (Expected.Command == nullptr) {
            EXPECT_EQ(Line["command"].Type, Json::Kind::Null);
        } else {
            EXPECT_EQ(Line["command"].String, Expected.Command);
        }
        EXPECT_EQ(Line["refused"].Type, Json::Kind::Bool);
        EXPECT_EQ(Line["refused"].Bool, Expected.Refused);
        Refused += Expected.Refused ? 1 : 0;
        const Json &Steps = Line["steps"];
        EXPECT_EQ(Steps.Type, Json::Kind::Array);
        EXPECT_EQ(Steps.Array.size(), Expected.Steps.size());
        for (std::size_t S = 0; S < std::min(Steps.Array.size(), Expected.Steps.size()); ++S) {
            const Step &E = Expected.Steps[S];
            EXPECT_EQ(Steps[S]["transform"].String, E.Transform) << "step " << S + 1;
            const Json &Parameter = Steps[S]["parameter"];
            if (E.Parameter.size() == 1) {
                EXPECT_TRUE(SameDouble(Parameter, E.Parameter[0])) << "step " << S + 1;
            } else {
                for (std::size_t P = 0; P < 3; ++P) {
                    EXPECT_TRUE(SameDouble(Parameter[P], E.Parameter[P])) << "step " << S + 1;
                }
            }
            for (std::size_t R = 0; R < 4; ++R) {
                for (std::size_t C = 0; C < 4; ++C) {
                    EXPECT_TRUE(SameDouble(Steps[S]["matrix"][R][C], E.Built.M[R][C]))
                        << "step " << S + 1 << " matrix row " << R + 1 << " column " << C + 1;
                }
            }
        }
        ExpectVertices(Line["vertices"], Expected.Vertices);
        ExpectPixels(Line["pixels"], Expected.Vertices);
        EXPECT_EQ(Line["shadow"].Array.size(), 8u);
        EXPECT_EQ(Line["moved"].Type, Json::Kind::Number);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(Lines.back()["event"].String, "end");
    EXPECT_EQ(Lines.back()["exit"].Number, 0);
    return Refused;
}

struct SequenceCase {
    const char *Name;
    std::string Keys;
    // Whether the limits refuse some zoom on the way.
    bool ReachesALimit;
};

void PrintTo(const SequenceCase &C, std::ostream *Out) {
    *Out << C.Name;
}

// Bytes the program reads: the eight commands, bytes that do nothing, and extended keys, whose
// 0 comes first and whose second byte is a scan code (Alt+N's is '1', and turns as 1 does).
std::string RandomKeys(unsigned Seed, std::size_t Count) {
    static const std::string Singles[] = {"1",
                                          "2",
                                          "3",
                                          "4",
                                          "5",
                                          "6",
                                          "7",
                                          "8",
                                          "a",
                                          "9",
                                          "0",
                                          " ",
                                          "\r",
                                          "\xE0",
                                          std::string("\0H", 2),
                                          std::string("\0P", 2),
                                          std::string("\0;", 2),
                                          std::string("\0"
                                                      "1",
                                                      2)};
    std::mt19937 Random(Seed);
    std::string Keys;
    while (Keys.size() < Count) {
        const unsigned Pick = Random() % 24;
        if (Pick == 22) {
            Keys += std::string(70, '7');
        } else if (Pick == 23) {
            Keys += std::string(140, '8');
        } else {
            Keys += Singles[Pick % std::size(Singles)];
        }
    }
    return Keys;
}

const SequenceCase Sequences[] = {
    {"NoKey", "", false},
    {"FullTurnAboutZ", std::string(240, '1'), false},
    {"EightTenTimesThenSevenTenTimes", std::string(10, '8') + std::string(10, '7'), false},
    {"ZoomedInUntilRefused", std::string(80, '7') + "1357", true},
    {"ZoomedOutUntilRefused", std::string(150, '8') + "2468", true},
    {"IgnoredAndExtendedKeys",
     std::string("a\0H9\0"
                 "1\xE0 \r\0P",
                 11),
     false},
    {"Random1", RandomKeys(1, 600), true},
    {"Random2", RandomKeys(2, 600), true},
    {"Random3", RandomKeys(3, 600), true},
};

class TraceOfKeys : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TraceOfKeys, EqualsTheModelBitForBit) {
    const SequenceCase &C = GetParam();
    const int Refused = ExpectTraceOfModel(C.Keys);
    EXPECT_EQ(Refused > 0, C.ReachesALimit);
}

INSTANTIATE_TEST_SUITE_P(Trace, TraceOfKeys, ::testing::ValuesIn(Sequences),
                         testsupport::CaseName());

// The key loop's computation is watched, never changed: the same keys give the same vertices,
// bit for bit, with the trace and without it.
TEST(Trace, LeavesTheVerticesAsTheyAreWithoutIt) {
    const std::string Keys = RandomKeys(4, 400);
    const std::string Traced = TraceOf(Keys);
    const std::vector<Json> Lines = ReadTrace(Traced);
    ASSERT_GE(Lines.size(), 3u);
    fake::OpenGraph();
    fake::Driver().Keep = 1;
    for (const char K : Keys) {
        fake::Driver().Keys.push_back(static_cast<unsigned char>(K));
    }
    PlaceCube();
    RunKeyLoop();
    CloseGraph();
    const Json &Last = Lines[Lines.size() - 2]["vertices"];
    for (int I = 1; I <= VertexCount; ++I) {
        EXPECT_TRUE(SameDouble(Last[I - 1][0], Vertices[I].X)) << "vertex " << I;
        EXPECT_TRUE(SameDouble(Last[I - 1][1], Vertices[I].Y)) << "vertex " << I;
        EXPECT_TRUE(SameDouble(Last[I - 1][2], Vertices[I].Z)) << "vertex " << I;
    }
}

// The same doubles on every host: a full turn about Z brings vertex 1 back to within 5e-13 of
// (250, 250), yet its Y truncates to 249, and 6 of the 16 screen coordinates are a pixel off
// the shadow's.
TEST(Trace, AFullTurnAboutZEndsWithSixScreenCoordinatesMoved) {
    const std::vector<Json> Lines = ReadTrace(TraceOf(std::string(240, '1')));
    ASSERT_EQ(Lines.size(), 243u);
    const Json &Last = Lines[240];
    EXPECT_EQ(Last["vertices"][0][0].Number, 250.00000000000014);
    EXPECT_EQ(Last["vertices"][0][1].Number, 249.99999999999952);
    EXPECT_EQ(Last["pixels"][0][1].Number, 249);
    EXPECT_EQ(Last["shadow"][0][0].Number, 250);
    EXPECT_EQ(Last["shadow"][0][1].Number, 250);
    EXPECT_EQ(Last["moved"].Number, 6);
    EXPECT_EQ(Last["drift"]["shadowSize"].Number, 1);
}

struct DecimalCase {
    const char *Name;
    double Value;
    const char *Text;
};

void PrintTo(const DecimalCase &C, std::ostream *Out) {
    *Out << C.Name;
}

const DecimalCase Decimals[] = {
    {"Zero", 0.0, "0"},
    {"NegativeZero", -0.0, "-0"},
    {"Whole", 200, "200"},
    {"NegativeWhole", -200, "-200"},
    {"SumOfTenthsNeedsSeventeenDigits", 0.1 + 0.2, "0.30000000000000004"},
    {"Tenth", 0.1, "0.1"},
    {"AngleStep", 3.14159265358979323846 / 120, "0.02617993877991494"},
    {"MillionthStaysFixed", 1e-6, "0.000001"},
    {"TenMillionthGoesExponential", 1e-7, "1e-7"},
    {"BelowTenToTheTwentyOneStaysFixed", 1e20, "100000000000000000000"},
    {"TenToTheTwentyOneGoesExponential", 1e21, "1e+21"},
    {"SmallestSubnormal", 4.9406564584124654e-324, "5e-324"},
    {"Largest", 1.7976931348623157e308, "1.7976931348623157e+308"},
    {"NegativeFraction", -1.25e-10, "-1.25e-10"},
    {"AlmostTwoHundredAndFifty", 249.99999999999952, "249.99999999999952"},
};

class ShortestDecimalOf : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ShortestDecimalOf, IsWrittenAsJavaScriptWritesIt) {
    EXPECT_EQ(ShortestDecimal(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Trace, ShortestDecimalOf, ::testing::ValuesIn(Decimals),
                         testsupport::CaseName());

// The significant digits of a decimal as printf or to_chars writes it, without the point, the
// sign, leading or trailing zeros; and the power of ten of the first.
std::pair<std::string, int> Significand(const std::string &Text) {
    std::string Digits;
    int Point = 0;
    bool SeenPoint = false;
    std::size_t I = 0;
    for (; I < Text.size() && Text[I] != 'e'; ++I) {
        if (Text[I] == '.') {
            SeenPoint = true;
        } else if (Text[I] >= '0' && Text[I] <= '9') {
            if (Digits.empty() && Text[I] == '0') {
                Point -= SeenPoint ? 1 : 0;
                continue;
            }
            Digits += Text[I];
            Point += SeenPoint ? 0 : 1;
        }
    }
    if (I < Text.size()) {
        Point += std::atoi(Text.c_str() + I + 1);
    }
    while (!Digits.empty() && Digits.back() == '0') {
        Digits.pop_back();
    }
    return {Digits, Point};
}

// Over doubles of every size: each reads back, and one digit fewer, however rounded, does not;
// where the library has to_chars (not emscripten's), its digits are the same.
TEST(Trace, ShortestDecimalsReadBackAndNoShorterDoes) {
    std::mt19937_64 Random(7);
    for (int N = 0; N < 20000; ++N) {
        std::uint64_t B = Random();
        double Value = 0;
        std::memcpy(&Value, &B, sizeof Value);
        if (!std::isfinite(Value)) {
            continue;
        }
        const std::string Text = ShortestDecimal(Value);
        ASSERT_EQ(Bits(std::strtod(Text.c_str(), nullptr)), Bits(Value)) << Text;
        const auto [Digits, Point] = Significand(Text);
        // Of the decimals with that many digits, the nearest (which printf gives), as to_chars
        // chooses where several read back; on the web the page's JavaScript writes them.
        char Nearest[64];
        std::snprintf(Nearest, sizeof Nearest, "%.*e", static_cast<int>(Digits.size()) - 1, Value);
        ASSERT_EQ(Significand(Nearest), Significand(Text)) << Text << " against " << Nearest;
        if (Digits.size() > 1) {
            char Shorter[64];
            std::snprintf(Shorter, sizeof Shorter, "%.*e", static_cast<int>(Digits.size()) - 2,
                          Value);
            ASSERT_NE(Bits(std::strtod(Shorter, nullptr)), Bits(Value)) << Text;
        }
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        char Library[64];
        const auto Written = std::to_chars(std::begin(Library), std::end(Library), Value,
                                           std::chars_format::scientific);
        ASSERT_EQ(Significand(std::string(Library, Written.ptr)), Significand(Text))
            << Text << " against " << std::string(Library, Written.ptr);
#endif
    }
}

} // namespace

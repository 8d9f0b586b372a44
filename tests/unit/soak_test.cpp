// Random keys by the hundred thousand through the program's key loop and the kernel, with a
// driver that hands them out and shows nothing: after every command the cube must still be
// whole and within the zoom limits, and erasing it must leave the screen black.
// CUBE3D_SOAK_KEYS sets how many keys (make soak runs a million).
#include "app/cube3d.h"
#include "platform/graph.h"
#include "scene/cube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// Keys come in runs of one key, so that zooming reaches both limits and stays there a while;
// most are commands, the rest any byte but Esc, extended keys included.
struct KeySource {
    std::mt19937_64 Random{20261222};
    long Left = 0;
    int Key = 0;
    int RunLeft = 0;
    long Shown = 0;

    int Next() {
        if (Left-- <= 0) {
            return CUBE3D_KEY_END;
        }
        if (RunLeft-- <= 0) {
            const bool Command = Random() % 10 < 8;
            Key = Command ? '1' + static_cast<int>(Random() % 8) : static_cast<int>(Random() % 256);
            Key = Key == 27 ? 0 : Key;
            RunLeft = static_cast<int>(Random() % (Random() % 4 == 0 ? 200 : 8));
        }
        return Key;
    }
};

KeySource Source;

int Open(char *, std::size_t) {
    return 0;
}
int Present(const Cube3dFrame *) {
    ++Source.Shown;
    return 0;
}
// Now and then no key is waiting, so that the kernel shows a picture.
int KeyPending() {
    return Source.Random() % 64 != 0;
}
int ReadKey() {
    return Source.Next();
}
void Close() {}

constexpr Cube3dDriver Soak = {CUBE3D_DRIVER_ABI, "soak",  Open, Present,
                               KeyPending,        ReadKey, Close};

long KeysToRun() {
    const char *Setting = std::getenv("CUBE3D_SOAK_KEYS");
    return Setting != nullptr && *Setting != '\0' ? std::atol(Setting) : 20000;
}

// Why the cube is not sound, or nothing when it is.
std::string Unsound() {
    for (int I = 1; I <= VertexCount; ++I) {
        const Point3 &V = Vertices[I];
        if (!std::isfinite(V.X) || !std::isfinite(V.Y) || !std::isfinite(V.Z)) {
            return "vertex " + std::to_string(I) + " is not finite";
        }
        for (const Real C : {V.X, V.Y, V.Z}) {
            if (C < -32768 || C > 32767) {
                return "vertex " + std::to_string(I) + " is off the 16-bit screen";
            }
        }
    }
    // Turning in place rounds a little each time; far less than this over a million keys.
    const Real Radius = CubeRadius();
    if (Radius < MinCubeRadius * (1 - 1e-6) || Radius > MaxCubeRadius * (1 + 1e-6)) {
        return "radius " + std::to_string(Radius) + " is outside the zoom limits";
    }
    return "";
}

TEST(Soak, RandomKeysKeepTheCubeWholeAndItsEraseClean) {
    const long Keys = KeysToRun();
    Source.Left = Keys;
    char Why[64];
    ASSERT_TRUE(graph::OpenWithDriver(Soak, Why, sizeof Why));
    PlaceCube();
    AngleVector = {0, 0, 0};
    DrawCube();

    static const graph::Framebuffer Black{};
    Real Smallest = CubeRadius();
    Real Largest = Smallest;
    long Commands = 0;
    for (char K = ' '; K != 27;) {
        K = graph::ReadKey();
        DispatchCommand(K);
        ++Commands;
        const std::string Why = Unsound();
        ASSERT_EQ(Why, "") << "after " << Commands << " keys";
        // Erasing and drawing again leaves the picture as it was, so the run goes on unchanged.
        EraseCube();
        ASSERT_TRUE(graph::Pixels() == Black) << "after " << Commands << " keys";
        DrawCube();
        Smallest = std::min(Smallest, CubeRadius());
        Largest = std::max(Largest, CubeRadius());
    }
    EraseCube();
    CloseGraph();

    EXPECT_EQ(Commands, Keys + 1);
    EXPECT_GT(Source.Shown, 0);
    // The walk went to both limits, so the checks above met the extremes.
    if (Keys >= 20000) {
        EXPECT_GT(Largest, MaxCubeRadius / 1.1);
        EXPECT_LT(Smallest, MinCubeRadius / 0.9);
    }
    RecordProperty("smallest radius", std::to_string(Smallest));
    RecordProperty("largest radius", std::to_string(Largest));
}

} // namespace

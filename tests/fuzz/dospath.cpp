// The DOS path resolver on any path, under a drive C: folder made for the run with a few
// folders and files in it. Whatever it resolves lies inside drive C:.
#include "platform/dospath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_root;
fs::path g_drive;
fs::path g_outside;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char name[] = "/tmp/cube3d-fuzz-dospath-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::abort();
    }
    g_root = name;
    std::atexit([] { fs::remove_all(g_root); });
    g_drive = g_root / "drive_c";
    g_outside = g_root / "outside";
    fs::create_directories(g_drive / "TP" / "Bgi");
    fs::create_directories(g_drive / "tp2" / "a" / "b");
    fs::create_directories(g_outside);
    std::ofstream(g_drive / "TP" / "Bgi" / "image.bgi") << "x";
    std::ofstream(g_drive / "readme.txt") << "x";
    std::ofstream(g_outside / "secret") << "x";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view dos(reinterpret_cast<const char *>(data), size);
    std::string why;
    const auto found = dospath::Resolve(dos, g_drive, why);
    if (!found) {
        if (why.empty()) {
            std::abort();
        }
        return 0;
    }
    std::error_code error;
    const fs::path real = fs::canonical(*found, error);
    const fs::path drive = fs::canonical(g_drive);
    if (error) {
        std::abort();
    }
    const auto [end, _] = std::mismatch(drive.begin(), drive.end(), real.begin(), real.end());
    if (end != drive.end()) {
        std::abort();
    }
    return 0;
}

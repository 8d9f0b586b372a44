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

fs::path GRoot;
fs::path GDrive;
fs::path GOutside;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char Name[] = "/tmp/cube3d-fuzz-dospath-XXXXXX";
    if (mkdtemp(Name) == nullptr) {
        std::abort();
    }
    GRoot = Name;
    std::atexit([] { fs::remove_all(GRoot); });
    GDrive = GRoot / "drive_c";
    GOutside = GRoot / "outside";
    fs::create_directories(GDrive / "TP" / "Bgi");
    fs::create_directories(GDrive / "tp2" / "a" / "b");
    fs::create_directories(GOutside);
    std::ofstream(GDrive / "TP" / "Bgi" / "image.bgi") << "x";
    std::ofstream(GDrive / "readme.txt") << "x";
    std::ofstream(GOutside / "secret") << "x";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    const std::string_view Dos(reinterpret_cast<const char *>(Data), Size);
    std::string Why;
    const auto Found = dospath::Resolve(Dos, GDrive, Why);
    if (!Found) {
        if (Why.empty()) {
            std::abort();
        }
        return 0;
    }
    std::error_code Error;
    const fs::path Real = fs::canonical(*Found, Error);
    const fs::path Drive = fs::canonical(GDrive);
    if (Error) {
        std::abort();
    }
    const auto [end, _] = std::mismatch(Drive.begin(), Drive.end(), Real.begin(), Real.end());
    if (end != Drive.end()) {
        std::abort();
    }
    return 0;
}

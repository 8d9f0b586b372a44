#include "platform/dospath.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

// The entry of Folder whose name matches Name as DOS would: an exact match first, then one
// that differs only in case.
std::optional<fs::path> FindEntry(const fs::path &Folder, const std::string &Name) {
    std::error_code Error;
    if (fs::exists(Folder / Name, Error)) {
        return Folder / Name;
    }
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
        if (SameIgnoringCase(It->path().filename().string(), Name)) {
            return It->path();
        }
    }
    return std::nullopt;
}

fs::path ProgramFolder() {
    std::error_code Error;
    const fs::path Self = fs::read_symlink("/proc/self/exe", Error);
    return Error ? fs::current_path(Error) : Self.parent_path();
}

} // namespace

namespace dospath {

fs::path DriveC() {
    if (const char *Setting = std::getenv("CUBE3D_DRIVE_C"); Setting != nullptr && *Setting) {
        return Setting;
    }
    const fs::path Folder = ProgramFolder();
    std::error_code Error;
    if (fs::is_directory(Folder / "drive_c", Error)) {
        return Folder / "drive_c";
    }
    return Folder / CUBE3D_INSTALLED_DRIVE_C;
}

std::optional<fs::path> Resolve(std::string_view DosPath, const fs::path &Root, std::string &Why) {
    std::string_view Rest = DosPath;
    // The system would read a name only up to a zero byte: "..\0" would climb out of the drive.
    if (Rest.find('\0') != std::string_view::npos) {
        Why = "a driver path holds a zero byte";
        return std::nullopt;
    }
    if (Rest.size() >= 2 && Rest[1] == ':') {
        if (std::tolower(static_cast<unsigned char>(Rest[0])) != 'c') {
            Why = std::string(DosPath) + ": only drive C: is mapped";
            return std::nullopt;
        }
        Rest.remove_prefix(2);
    }

    std::vector<std::string> Parts;
    std::string Part;
    for (const char C : Rest) {
        if (C == '\\' || C == '/') {
            Parts.push_back(Part);
            Part.clear();
        } else {
            Part += C;
        }
    }
    Parts.push_back(Part);

    fs::path Here = Root;
    for (const std::string &Name : Parts) {
        if (Name.empty() || Name == ".") {
            continue;
        }
        if (Name == "..") {
            Why = std::string(DosPath) + ": \"..\" is not allowed in a driver path";
            return std::nullopt;
        }
        const auto Found = FindEntry(Here, Name);
        if (!Found) {
            Why = std::string(DosPath) + " not found (drive C: is " + Root.string() + ")";
            return std::nullopt;
        }
        Here = *Found;
    }
    return Here;
}

} // namespace dospath

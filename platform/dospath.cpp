#include "platform/dospath.h"

#include "platform/host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// DOS names are ASCII, so only A to Z fold, whatever the locale: std::tolower follows
// LC_CTYPE, and in a Turkish locale 'I' does not fold to 'i'.
char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameIgnoringCase(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return AsciiLower(X) == AsciiLower(Y);
           });
}

// The entry of Folder whose name matches Name as DOS would, whatever its case. Nothing, with
// the reason in Problem, when the folder cannot be read or two entries differ only in case;
// nothing with Problem empty when there is no such entry.
std::optional<fs::path> FindEntry(const fs::path &Folder, const std::string &Name,
                                  std::string &Problem) {
    // A file on the way is said as such on every host, whatever its listing would report.
    std::error_code IsFolder;
    if (!fs::is_directory(Folder, IsFolder) && !IsFolder) {
        IsFolder = std::make_error_code(std::errc::not_a_directory);
    }
    if (IsFolder) {
        Problem = Folder.u8string() + " cannot be read: " + IsFolder.message();
        return std::nullopt;
    }
    std::vector<std::string> Names;
    if (const int Error = host::FolderNames(Folder.u8string(), Names); Error != 0) {
        Problem = Folder.u8string() + " cannot be read: " + host::ErrorText(Error);
        return std::nullopt;
    }
    std::vector<fs::path> Matches;
    for (const std::string &Entry : Names) {
        if (SameIgnoringCase(Entry, Name)) {
            Matches.push_back(Folder / fs::u8path(Entry));
        }
    }
    if (Matches.size() > 1) {
        std::sort(Matches.begin(), Matches.end());
        Problem = "ambiguous: " + Matches[0].filename().u8string() + " and " +
                  Matches[1].filename().u8string() + " in " + Folder.u8string() +
                  " differ only in case";
        return std::nullopt;
    }
    if (Matches.empty()) {
        return std::nullopt;
    }
    return Matches.front();
}

} // namespace

namespace dospath {

fs::path DriveC() {
    // Settings and messages are UTF-8 on every host; a path is made from UTF-8 as such, since
    // on Windows a path made from a plain string takes the bytes in another code page.
    if (const char *Setting = std::getenv("CUBE3D_DRIVE_C"); Setting != nullptr && *Setting) {
        return fs::u8path(Setting);
    }
    const fs::path Folder = host::ProgramFolder();
    std::error_code Error;
    if (fs::is_directory(Folder / "drive_c", Error)) {
        return Folder / "drive_c";
    }
    return Folder / CUBE3D_INSTALLED_DRIVE_C;
}

std::optional<fs::path> Resolve(std::string_view DosPath, const fs::path &DriveC,
                                std::string &Why) {
    std::string_view Rest = DosPath;
    // The system would read a name only up to a zero byte: "..\0" would climb out of the drive.
    if (Rest.find('\0') != std::string_view::npos) {
        Why = "a driver path holds a zero byte";
        return std::nullopt;
    }
    if (Rest.size() >= 2 && Rest[1] == ':') {
        if (AsciiLower(Rest[0]) != 'c') {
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

    // Drive C: itself is the first thing that can be wrong.
    if (const int Problem = host::PathError(DriveC.u8string()); Problem != 0) {
        Why = "drive C: (" + DriveC.u8string() + ") cannot be used: " + host::ErrorText(Problem);
        return std::nullopt;
    }
    std::error_code Error;
    const fs::file_status Status = fs::status(DriveC, Error);
    if (Error) {
        Why = "drive C: (" + DriveC.u8string() + ") cannot be used: " + Error.message();
        return std::nullopt;
    }
    if (!fs::is_directory(Status)) {
        Why = "drive C: (" + DriveC.u8string() + ") cannot be used: it is not a folder";
        return std::nullopt;
    }

    fs::path Here = DriveC;
    for (const std::string &Name : Parts) {
        if (Name.empty() || Name == ".") {
            continue;
        }
        if (Name == "..") {
            Why = std::string(DosPath) + ": \"..\" is not allowed in a driver path";
            return std::nullopt;
        }
        std::string Problem;
        const auto Found = FindEntry(Here, Name, Problem);
        if (!Found) {
            Why = std::string(DosPath) + (Problem.empty() ? " not found" : ": " + Problem) +
                  " (drive C: is " + DriveC.u8string() + ")";
            return std::nullopt;
        }
        Here = *Found;
    }
    return Here;
}

} // namespace dospath

// Which names Windows takes for a device rather than a file or a folder: the reserved DOS names
// (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, and COM and LPT with a superscript 1, 2 or
// 3) as the last part of a path, in any case, with or without an extension, with spaces before
// the extension or dots and spaces after the name; the console's own CONIN$ and CONOUT$; and
// every \\.\ or \\?\ path that is not a drive's (\\?\C:\...), a share's (\\?\UNC\...) or a
// volume's (\\?\Volume{...}\...). Plain text, no system call, so that it is the same answer
// wherever the path is used, and so that it can be tested and fuzzed on any machine.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace files {

namespace devicenames {

inline char Upper(char C) {
    return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C;
}

inline bool IsSeparator(char C) {
    return C == '\\' || C == '/';
}

inline bool SameIgnoringCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) {
        return false;
    }
    for (std::size_t I = 0; I < A.size(); ++I) {
        if (Upper(A[I]) != Upper(B[I])) {
            return false;
        }
    }
    return true;
}

inline bool StartsIgnoringCase(std::string_view Text, std::string_view Start) {
    return Text.size() >= Start.size() && SameIgnoringCase(Text.substr(0, Start.size()), Start);
}

// A path's last part, as Windows reads it for a device: the name before its first dot or
// colon, without the spaces after it.
inline std::string_view DeviceStem(std::string_view Last) {
    const std::size_t End = Last.find_first_of(".:");
    std::string_view Stem = Last.substr(0, End);
    while (!Stem.empty() && Stem.back() == ' ') {
        Stem.remove_suffix(1);
    }
    return Stem;
}

inline bool IsReservedStem(std::string_view Stem) {
    static constexpr std::array<std::string_view, 4> Plain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view Name : Plain) {
        if (SameIgnoringCase(Stem, Name)) {
            return true;
        }
    }
    if (Stem.size() < 4 || (!StartsIgnoringCase(Stem, "COM") && !StartsIgnoringCase(Stem, "LPT"))) {
        return false;
    }
    const std::string_view Number = Stem.substr(3);
    if (Number.size() == 1) {
        return Number[0] >= '0' && Number[0] <= '9';
    }
    // The superscripts in UTF-8: U+00B9, U+00B2, U+00B3.
    return Number == "\xC2\xB9" || Number == "\xC2\xB2" || Number == "\xC2\xB3";
}

// The part of a \\.\ or \\?\ path after that start names a file or a folder: a drive, a share
// or a volume.
inline bool IsFilePathBehindPrefix(std::string_view Rest, bool Verbatim) {
    if (Rest.size() >= 2 && Rest[1] == ':' && Upper(Rest[0]) >= 'A' && Upper(Rest[0]) <= 'Z' &&
        (Rest.size() == 2 || IsSeparator(Rest[2]))) {
        return true;
    }
    return Verbatim &&
           ((StartsIgnoringCase(Rest, "UNC") && Rest.size() > 3 && IsSeparator(Rest[3])) ||
            StartsIgnoringCase(Rest, "Volume{"));
}

} // namespace devicenames

// Whether Windows would open a device for this path (UTF-8, with \ or /) instead of a file or
// a folder of that name.
inline bool IsDeviceName(std::string_view Path) {
    using namespace devicenames;
    if (Path.size() >= 4 && IsSeparator(Path[0]) && IsSeparator(Path[1]) &&
        (Path[2] == '.' || Path[2] == '?') && IsSeparator(Path[3])) {
        return !IsFilePathBehindPrefix(Path.substr(4), Path[2] == '?');
    }
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Path.size(); ++I) {
        if (IsSeparator(Path[I])) {
            Start = I + 1;
        }
    }
    // A drive with no folder after it: C:CON is CON in that drive's current folder.
    if (Start == 0 && Path.size() >= 2 && Path[1] == ':') {
        Start = 2;
    }
    std::string_view Last = Path.substr(Start);
    if (SameIgnoringCase(Last, "CONIN$") || SameIgnoringCase(Last, "CONOUT$")) {
        return true;
    }
    return IsReservedStem(DeviceStem(Last));
}

} // namespace files

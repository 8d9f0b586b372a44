// DOS paths on the host: drive C: is a host folder, and path components match
// case-insensitively, as they did on DOS: A to Z against a to z, whatever the locale.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dospath {

// The host folder that stands for drive C:. CUBE3D_DRIVE_C names it; otherwise the drive_c
// folder that the build or the install lays out beside the program.
std::filesystem::path DriveC();

// The host path of an existing file or folder named by a DOS path such as "c:\tp\bgi\X.BGI",
// looked up under the given drive C: folder. Gives nothing, with the reason in why, for another
// drive, a path that climbs out of the drive with "..", a drive C: that is missing or not a
// folder, a folder on the way that cannot be read, a component that does not exist, or one
// that two entries match (names that differ only in case are ambiguous).
std::optional<std::filesystem::path> Resolve(std::string_view DosPath,
                                             const std::filesystem::path &DriveC, std::string &Why);

} // namespace dospath

// Files as the kernel and the drivers write them: on each host one class for an open file and
// one for an open folder, with the host's one loop that writes everything. The host's
// host_files.h, beside this header in the driver kit, defines them in namespace files:
//
//     class File    an open file, closed when it goes
//         int Write(const void *data, std::size_t size)       all of it, at the file's end
//         int WriteAt(const void *data, std::size_t size, std::uint64_t offset)
//         int Truncate(std::uint64_t size)
//         int TakePermissions(const Entry &from)              those of the file it replaces
//         int Close()                                          its error counts as a write's
//     class Folder  an open folder, every name looked up in the one folder opened, however the
//                   path to it changes meanwhile
//         static Folder Open(const std::string &path, int &error)  one this run may add files to
//         static Folder Find(const std::string &path, int &error)  one to look names up in
//         int MayAdd()                                         whether this run may add files
//         Entry Look(const std::string &name, int &error)     what the name is, links not followed
//         File Create(const std::string &name, int &error)    new, never through a link
//         File Claim(const std::string &name, int &error)     new, or one left by a run that
//                                                             ended; this run's alone while open
//         bool InUse(const std::string &name)                 a file another run has claimed
//         int NameWithoutReplacing(const std::string &from, const std::string &to)
//         int Replace(const std::string &from, const std::string &to)
//         int Remove(const char *name)
//     std::string ErrorText(int error)                          the host's words for an error
//     int PathError(const std::string &path)      0 when the system takes it for a file's or a
//                                                 folder's name (on Windows: not a device's)
//     int FolderNames(const std::string &path, std::vector<std::string> &names)
//                                                 the names in it, "." and ".." left out
//     constexpr char Separators[]                               what ends a folder in a path
//     constexpr int Busy                                        Claim's error for a file claimed
//
// Every int result is 0, or the host's error number. WriteAt and Remove are also what a handler
// of a run ended from outside may call. A claimed file stays claimed under the name it is given
// until it is closed: while it is open, no other run claims it, and InUse says so of its name.
#pragma once

#include <string>

namespace files {

// What a name in a folder stands for, a link itself rather than what it points to.
enum class Kind {
    Nothing,
    Regular,
    Folder,
    Link,
    Pipe,
    CharacterDevice,
    BlockDevice,
    Device,
    Socket,
    Other
};

struct Entry {
    Kind What = Kind::Nothing;
    // For a regular file, why this run may not write it, in the host's words; empty if it may.
    std::string NotWritable;
    // For a regular file, its permission bits where the host has them.
    unsigned Permissions = 0;
};

// The one sentence for a name that is not a regular file, whoever refuses it.
inline std::string NotRegular(Kind What) {
    switch (What) {
    case Kind::Folder:
        return "it is a directory, not a regular file";
    case Kind::Link:
        return "it is a symbolic link, not a regular file";
    case Kind::Pipe:
        return "it is a named pipe, not a regular file";
    case Kind::CharacterDevice:
        return "it is a character device, not a regular file";
    case Kind::BlockDevice:
        return "it is a block device, not a regular file";
    case Kind::Device:
        return "it is a device, not a regular file";
    case Kind::Socket:
        return "it is a socket, not a regular file";
    case Kind::Nothing:
    case Kind::Regular:
    case Kind::Other:
        break;
    }
    return "it is not a regular file";
}

} // namespace files

#include "platform/host_files.h"

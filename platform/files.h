// Files as the kernel and the drivers write them: on each host one class for an open file and
// one for an open folder, with the host's one loop that writes everything. The host's
// host_files.h, beside this header in the driver kit, defines them in namespace files:
//
//     class File    an open file, closed when it goes
//         int Write(const void *data, std::size_t size)       all of it, at the file's end
//         int WriteAt(const void *data, std::size_t size, std::uint64_t offset)
//         int Truncate(std::uint64_t size)
//         int Close()                                          its error counts as a write's
//     class Folder  an open folder, every name looked up in the one folder opened, however the
//                   path to it changes meanwhile
//         static Folder Open(const std::string &path, int &error)  one this run may add files to
//         File Create(const std::string &name, int &error)    new, never through a link
//         int NameWithoutReplacing(const std::string &from, const std::string &to)
//         int Remove(const std::string &name)
//     std::string ErrorText(int error)                          the host's words for an error
//     int PathError(const std::string &path)      0 when the system takes it for a file's or a
//                                                 folder's name (on Windows: not a device's)
//     int FolderNames(const std::string &path, std::vector<std::string> &names)
//                                                 the names in it, "." and ".." left out
//
// Every int result is 0, or the host's error number. WriteAt is also what a handler of a run
// ended from outside may call.
#pragma once

#include "platform/host_files.h"

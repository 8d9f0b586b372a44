// The template host's files: every operation fails with NotAvailable, "not available on this
// host". A port answers each as platform/files.h describes, with its system's error numbers;
// the recording file and every other file the kernel writes are built on these.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

// The one error this host gives, and Claim's error for a file another run has claimed.
constexpr int NotAvailable = 1;
constexpr int Busy = 2;

inline std::string ErrorText(int Error) {
    if (Error == NotAvailable) {
        return "not available on this host";
    }
    if (Error == Busy) {
        return "in use";
    }
    return "error " + std::to_string(Error);
}

inline int PathError(const std::string & /*Path*/) {
    return NotAvailable;
}

inline int FolderNames(const std::string & /*Path*/, std::vector<std::string> & /*Names*/) {
    return NotAvailable;
}

constexpr char Separators[] = "/";

class File {
  public:
    bool IsOpen() const {
        return false;
    }
    int Write(const void * /*Data*/, std::size_t /*Size*/) {
        return NotAvailable;
    }
    int WriteAt(const void * /*Data*/, std::size_t /*Size*/, std::uint64_t /*Offset*/) {
        return NotAvailable;
    }
    int Truncate(std::uint64_t /*Size*/) {
        return NotAvailable;
    }
    int TakePermissions(const Entry & /*From*/) {
        return NotAvailable;
    }
    int Close() {
        return NotAvailable;
    }
};

class Folder {
  public:
    static Folder Open(const std::string & /*Path*/, int &Error) {
        Error = NotAvailable;
        return {};
    }
    static Folder Find(const std::string & /*Path*/, int &Error) {
        Error = NotAvailable;
        return {};
    }
    int MayAdd() const {
        return NotAvailable;
    }
    bool IsOpen() const {
        return false;
    }
    Entry Look(const std::string & /*Name*/, int &Error) const {
        Error = NotAvailable;
        return {};
    }
    File Create(const std::string & /*Name*/, int &Error) const {
        Error = NotAvailable;
        return {};
    }
    File Claim(const std::string & /*Name*/, int &Error) const {
        Error = NotAvailable;
        return {};
    }
    bool InUse(const std::string & /*Name*/) const {
        return false;
    }
    int NameWithoutReplacing(const std::string & /*From*/, const std::string & /*To*/) const {
        return NotAvailable;
    }
    int Replace(const std::string & /*From*/, const std::string & /*To*/) const {
        return NotAvailable;
    }
    int Remove(const char * /*Name*/) const {
        return NotAvailable;
    }
};

} // namespace files

// A file the run writes for the user while it runs, such as a recording: made under a hidden
// name beside the name given and taking that name only once it holds something whole, so that an
// earlier file of that name stays as it was until a whole new one replaces it. The same on every
// host, on the host's files::Folder and File. The name given is a regular file to replace or a
// name nothing has; anything else there (a link, a device, a pipe, a folder) is left as it is,
// and nothing this run did not make is ever removed. Two runs never write one name at once: the
// hidden name is the same for every run, and the file is claimed by the run that writes it
// (files::Folder::Claim) from its making to its closing, under both names, so that a second run
// is refused, with the reason, while the first holds either. Errors are the host's numbers.
#pragma once

#include "platform/files.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace files {

class RecordingFile {
  public:
    // Checks that the file may be made at Path: a regular file this run may write and no other
    // run writes, or a new name in a folder that exists and this run may add to. Nothing, with
    // the reason in Why, when it may not. Its file is made by Create.
    static std::unique_ptr<RecordingFile> For(const std::string &Path, std::string &Why);

    ~RecordingFile();
    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;

    // Makes the file under its hidden name; empty, or why it could not be.
    std::string Create();

    // Writes all Size bytes at Offset; 0, or the error. Only what a signal handler may call.
    int WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset);

    // Cuts the file to Size bytes; 0, or the error.
    int Truncate(std::uint64_t Size);

    // Gives the file the name it is for, checking again that the name may be taken; empty, or
    // why not.
    std::string TakeName();

    // Removes the file if it has not taken its name yet. Only what a signal handler may call.
    void RemoveIfHidden();

    // Closes the file, removing it if it has not taken its name; 0, or the error.
    int Close();

  private:
    RecordingFile() = default;
    // Empty when the name may be taken, with what has it now in Now; else why not.
    std::string MayTake(Entry &Now) const;

    Folder Place_;
    std::string Name_;
    File Written_;
    // The name the file has until it takes its own; empty once it has.
    std::string Hidden_;
    // The same, where a signal handler may reach it; null once the file has its own name.
    std::atomic<const char *> HiddenNow_{nullptr};
    static_assert(std::atomic<const char *>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
};

} // namespace files

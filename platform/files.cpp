// The kernel's files, on the host's files::Folder and File: the host's words for its errors, the
// names it refuses and a folder's names, and the file a run writes for the user
// (platform/recording_file.h).
#include "platform/host.h"
#include "platform/recording_file.h"

#include <string>
#include <utility>
#include <vector>

namespace host {

std::string ErrorText(int Error) {
    return files::ErrorText(Error);
}

int PathError(const std::string &Path) {
    return files::PathError(Path);
}

int FolderNames(const std::string &Path, std::vector<std::string> &Names) {
    return files::FolderNames(Path, Names);
}

} // namespace host

namespace files {

namespace {

// What a second run is told while a first writes the name.
const char *const InUseByAnotherRun = "another run is recording into it";

} // namespace

std::unique_ptr<RecordingFile> RecordingFile::For(const std::string &Path, std::string &Why) {
    // A name the system takes for a device's (on Windows, whatever folder it is said to be in)
    // is refused before any folder is looked at.
    if (const int Error = PathError(Path); Error != 0) {
        Why = ErrorText(Error);
        return nullptr;
    }
    std::unique_ptr<RecordingFile> Made(new RecordingFile);
    const std::size_t Slash = Path.find_last_of(Separators);
    const std::string FolderName = Slash == std::string::npos ? "." : Path.substr(0, Slash + 1);
    Made->Name_ = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    int Error = 0;
    // Held open so that every step looks at the same folder, however the path to it changes
    // meanwhile.
    Made->Place_ = Folder::Find(FolderName, Error);
    if (Error != 0) {
        Why = ErrorText(Error);
        return nullptr;
    }
    // A name ending in a separator is the folder's own.
    if (Made->Name_.empty()) {
        Why = NotRegular(Kind::Folder);
        return nullptr;
    }
    // What the name is comes first: a device in a folder this run may not write is refused as a
    // device.
    Entry Now;
    if (Why = Made->MayTake(Now); !Why.empty()) {
        return nullptr;
    }
    if (Error = Made->Place_.MayAdd(); Error != 0) {
        Why = ErrorText(Error);
        return nullptr;
    }
    return Made;
}

RecordingFile::~RecordingFile() {
    Close();
}

std::string RecordingFile::Create() {
    // Short enough that the hidden name fits wherever the name given does.
    Hidden_ = "." + Name_.substr(0, 200) + ".recording";
    int Error = 0;
    Written_ = Place_.Claim(Hidden_, Error);
    if (Error == Busy) {
        Hidden_.clear();
        return InUseByAnotherRun;
    }
    // Something at the hidden name that is no file a run left (a folder, a link, another user's
    // file) is named, so that whoever may remove it knows what to remove.
    if (Error != 0) {
        int LookError = 0;
        const bool InTheWay = Place_.Look(Hidden_, LookError).What != Kind::Nothing;
        std::string Why = InTheWay ? "its hidden file " + Hidden_ + " cannot be taken over: " : "";
        Hidden_.clear();
        return Why + ErrorText(Error);
    }
    HiddenNow_ = Hidden_.c_str();
    return "";
}

int RecordingFile::WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset) {
    return Written_.WriteAt(Data, Size, Offset);
}

int RecordingFile::Truncate(std::uint64_t Size) {
    return Written_.Truncate(Size);
}

// A name that was free is taken only while still free; a file that had it is replaced only while
// it is still a regular file this run may write, with its permissions kept.
std::string RecordingFile::TakeName() {
    Entry Now;
    if (std::string Why = MayTake(Now); !Why.empty()) {
        return Why;
    }
    int Error = 0;
    if (Now.What == Kind::Regular) {
        Error = Written_.TakePermissions(Now);
        if (Error == 0) {
            Error = Place_.Replace(Hidden_, Name_);
        }
    } else {
        Error = Place_.NameWithoutReplacing(Hidden_, Name_);
    }
    if (Error != 0) {
        return ErrorText(Error);
    }
    // A signal handler reads the name through the pointer: it lets go of it before the name goes.
    HiddenNow_ = nullptr;
    Hidden_.clear();
    return "";
}

void RecordingFile::RemoveIfHidden() {
    if (const char *Left = HiddenNow_.exchange(nullptr); Left != nullptr) {
        Place_.Remove(Left);
    }
}

// Removed while still claimed, so that no other run has begun to write it under that name.
int RecordingFile::Close() {
    RemoveIfHidden();
    Hidden_.clear();
    return Written_.Close();
}

// A symbolic link is refused rather than followed: whatever it points to, in whatever folder,
// would be replaced, and a link put in a shared folder under the name a run is known to use
// would make the run replace a file of the link's choosing. Asked at the start and again just
// before the name is taken, so that another kind of file that has come in meanwhile is not
// replaced (the rename itself never follows a link), nor a file another run has begun to write.
// The hidden name, claimed, keeps a second run from taking the name between the asking and the
// rename.
std::string RecordingFile::MayTake(Entry &Now) const {
    int Error = 0;
    Now = Place_.Look(Name_, Error);
    if (Error != 0) {
        return ErrorText(Error);
    }
    if (Now.What == Kind::Nothing) {
        return "";
    }
    if (Now.What != Kind::Regular) {
        return NotRegular(Now.What);
    }
    // A file kept from being written is not replaced behind its back.
    if (!Now.NotWritable.empty()) {
        return Now.NotWritable;
    }
    return Place_.InUse(Name_) ? InUseByAnotherRun : "";
}

} // namespace files

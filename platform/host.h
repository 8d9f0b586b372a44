// What the kernel asks of the operating system it runs on. Each host folder,
// platform/host/<host>/, answers it for one kind of system and says in its opening comment what
// it stands in for; CMake builds the one the target runs. Everything else in platform/ is the
// same on every host.
#pragma once

#include "platform/driver.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// A driver module loaded into the process, unloaded when it goes.
struct Module {
    std::unique_ptr<void, void (*)(void *)> Handle{nullptr, nullptr};
    Cube3dDriverEntry Entry = nullptr;
};

// Loads File as a driver module and finds its entry function, CUBE3D_DRIVER_ENTRY. Gives
// nothing, with Why, when the file is no module of this host or cannot be loaded safely
// ("does not load: <reason>") or has no such function ("is not a cube3d display driver: ...").
std::optional<Module> LoadModule(const std::filesystem::path &File, std::string &Why);

// Loads File as LoadModule would, ahead of a LoadModule of the same file, so that that one finds
// the module in the process instead of loading it then; a file put in its place meanwhile is
// still loaded by that LoadModule as the file it is. Nothing when the file does not load (why is
// LoadModule's to say) or where the host loads nothing ahead.
std::optional<Module> LoadModuleAhead(const std::filesystem::path &File);

// The folder that holds the program file.
std::filesystem::path ProgramFolder();

// Whether standard output is the console itself, rather than a file or a pipe.
bool OutputIsConsole();

// Clears the console's screen. Called only when standard output is the console.
void ClearConsole();

// Writes a text held in code page 866 to standard output in the form the console shows.
// Returns 0, or the system's error number when it could not be written.
int WriteConsoleText(std::string_view Cp866Text);

// Where a read of the console or of a driver's keys may not wait inside itself (a web page, whose
// program must give the page back while it waits, and whose drivers cannot be suspended), these
// wait first, without using the processor, and return once the read will not have to wait;
// elsewhere they return at once and the read waits as it always does.
// AwaitConsoleInput comes before each read of standard input; AwaitKey before the open driver's
// read_key, with its key_pending.
void AwaitConsoleInput();
void AwaitKey(int (*KeyPending)());

// Hands one line of the program's trace (CUBE3D_TRACE) to what shows it beside the screen: in a
// web page the page's trace(line), when the page has one; elsewhere nothing.
void PassTraceLine(std::string_view Line);

// The host's words for one of its error numbers.
std::string ErrorText(int Error);

// The file a recording goes into. It is made under a hidden name beside the name given and takes
// that name only once it holds its first picture, so that an earlier file of that name stays as
// it was until a whole recording replaces it. Errors are the host's numbers (ErrorText).
class RecordingFile {
  public:
    virtual ~RecordingFile() = default;

    // Makes the file under its hidden name, new to the folder; empty, or why it could not be.
    virtual std::string Create() = 0;

    // Writes all Size bytes at Offset; 0, or the error. Only what a signal handler may call.
    virtual int WriteAt(const std::uint8_t *Data, std::size_t Size, std::uint64_t Offset) = 0;

    // Cuts the file to Size bytes; 0, or the error.
    virtual int Truncate(std::uint64_t Size) = 0;

    // Gives the file the name it is for, checking again that the name may be taken; empty, or
    // why not.
    virtual std::string TakeName() = 0;

    // Removes the file if it has not taken its name yet. Only what a signal handler may call.
    virtual void RemoveIfHidden() = 0;

    // Closes the file, removing it if it has not taken its name; 0, or the error.
    virtual int Close() = 0;
};

// Checks that the recording may be made into Path: a regular file this run may write, or a new
// name in a folder that exists; never a link, a device, a pipe or a folder, which are left as
// they are. Nothing, with the reason in Why, when it may not. Its file is made by Create.
std::unique_ptr<RecordingFile> RecordingFileFor(const std::string &Path, std::string &Why);

// Calls Handler first when the run is ended from outside (on POSIX SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl+C, Ctrl+Break and closing the console), then whatever was to happen before.
// Handler does only what a signal handler may.
void CatchEnding(void (*Handler)());

// Puts back what was there before CatchEnding.
void ReleaseEnding();

} // namespace host

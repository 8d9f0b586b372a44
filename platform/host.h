// What the kernel asks of the operating system it runs on. Each host folder,
// platform/host/<host>/, answers it for one kind of system and says in its opening comment what
// it stands in for; CMake builds the one the target runs. Everything else in platform/ is the
// same on every host.
#pragma once

#include "platform/driver.h"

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

// The folder that holds the program file.
std::filesystem::path ProgramFolder();

// Whether standard output is the console itself, rather than a file or a pipe.
bool OutputIsConsole();

// Clears the console's screen. Called only when standard output is the console.
void ClearConsole();

// Writes a text held in code page 866 to standard output in the form the console shows.
// Returns 0, or the system's error number when it could not be written.
int WriteConsoleText(std::string_view Cp866Text);

} // namespace host

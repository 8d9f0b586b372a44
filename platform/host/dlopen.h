// Opening a driver module with dlopen, for the hosts whose dynamic loader has it (POSIX, and the
// web page's virtual file system), once the host has checked the file.
#pragma once

#include "platform/host.h"

namespace host {

// Loads the checked File and finds CUBE3D_DRIVER_ENTRY in it; IsEntry, where the host can tell,
// says whether the symbol found is a function. Nothing, with Why as LoadModule gives it, when
// either fails.
std::optional<Module> OpenWithDlopen(const std::filesystem::path &File, bool (*IsEntry)(void *),
                                     std::string &Why);

// What LoadModule says of a module without the entry function.
std::string NoEntryFunction();

} // namespace host

// The template host: what platform/host.h asks of an operating system, every part of it
// answered "not available on this host". A new port copies this folder to
// platform/host/<host>/, names the host in the top CMakeLists.txt, and answers each function
// for its system, the posix, windows and web hosts being the examples; its opening comment
// then says what it stands in for. The default build compiles and links this folder with the
// kernel (platform/CMakeLists.txt), so that it keeps up with host.h.
#include "platform/host.h"

#include "platform/files.h"

namespace host {

// Where drive C: is looked for beside the program; nothing to look in here.
std::filesystem::path ProgramFolder() {
    return {};
}

bool OutputIsConsole() {
    return false;
}

void ClearConsole() {}

int WriteConsoleText(std::string_view /*Cp866Text*/) {
    return files::NotAvailable;
}

int OutputWriteError(int Error) {
    return Error;
}

// ErrorText, PathError and FolderNames are platform/files.cpp's, on host_files.h.
// AwaitConsoleInput, AwaitKey and PassTraceLine are platform/host/blocking.cpp's, as on every host
// whose reads wait by themselves (platform/CMakeLists.txt adds it); a host whose reads may not wait
// defines them here instead, as the web host does.

} // namespace host

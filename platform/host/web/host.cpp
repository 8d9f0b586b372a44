// The web host's program folder and text console. The program lives at the root of the page's
// virtual file system, with drive C: beside it at /drive_c; what it writes goes to the page's
// text, in UTF-8.
#include "platform/host.h"

#include "platform/cp866.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace host {

std::filesystem::path ProgramFolder() {
    return "/";
}

bool OutputIsConsole() {
    return false;
}

void ClearConsole() {}

int WriteConsoleText(std::string_view Cp866Text) {
    const std::string Text = Cp866ToUtf8(Cp866Text);
    errno = 0;
    if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size()) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

int OutputWriteError(int Error) {
    return Error;
}

} // namespace host

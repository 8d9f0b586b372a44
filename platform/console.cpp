#include "platform/console.h"

#include "platform/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The first error met writing standard output, 0 while there is none.
int OutputError = 0;

void Remember(int Error) {
    if (Error != 0 && OutputError == 0) {
        OutputError = host::OutputWriteError(Error);
    }
}

void Flush() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Remember(errno != 0 ? errno : EIO);
    }
}

// At the end of the run, whatever its exit code was to be: text that did not reach standard
// output is said on standard error and ends the run with exit code 1.
void CheckOutputAtExit() {
    Flush();
    if (OutputError != 0) {
        std::fprintf(stderr, "cube3d: cannot write standard output: %s\n",
                     std::strerror(OutputError));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

void WatchOutput() {
    static const bool Watched = std::atexit(CheckOutputAtExit) == 0;
    (void)Watched;
}

// The next byte of standard input, or EOF at its end. Input that fails is not input that
// ended: it ends the run with exit code 1.
int ReadByte() {
    host::AwaitConsoleInput();
    errno = 0;
    const int C = std::getchar();
    if (C == EOF && std::ferror(stdin)) {
        std::fprintf(stderr, "cube3d: cannot read standard input: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        std::exit(1);
    }
    return C;
}

} // namespace

void ClearTextScreen() {
    WatchOutput();
    if (host::OutputIsConsole()) {
        host::ClearConsole();
        Flush();
    }
}

void WriteText(std::string_view Text) {
    WatchOutput();
    std::fwrite(Text.data(), 1, Text.size(), stdout);
}

void WriteTextLine(std::string_view Cp866Text) {
    WatchOutput();
    Remember(host::WriteConsoleText(Cp866Text));
    WriteText("\n");
}

void FlushText() {
    Flush();
}

void ReadTextLine() {
    Flush();
    for (int C = ReadByte(); C != EOF && C != '\n'; C = ReadByte()) {
    }
}

// The POSIX host's program folder and text console. The console is a terminal (or whatever
// standard output is) speaking the locale's character set, reached through iconv; where that
// set cannot show Cyrillic (the C locale) the text goes out as UTF-8.
//
// The POSIX host is written on Linux with glibc. What only they have (/proc/self/exe, dladdr1,
// O_PATH, renameat2) is used where it is there, with a plain POSIX fallback beside it, so that a
// BSD build could take the host as it is; macOS, whose modules are Mach-O, would add a module
// loader of its own.
#include "platform/host.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

class Converter {
  public:
    Converter(const char *To, const char *From) : Cd_(iconv_open(To, From)) {}
    ~Converter() {
        if (Valid()) {
            iconv_close(Cd_);
        }
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool Valid() const {
        return Cd_ != reinterpret_cast<iconv_t>(-1);
    }
    iconv_t Get() const {
        return Cd_;
    }

  private:
    iconv_t Cd_;
};

// Converts all of Text or nothing: a character the target set lacks fails the whole text.
std::optional<std::string> Convert(std::string_view Text, const char *To) {
    const Converter Cd(To, "CP866");
    if (!Cd.Valid()) {
        return std::nullopt;
    }
    std::string In(Text);
    std::string Out(In.size() * 4 + 16, '\0');
    char *InPtr = In.data();
    char *OutPtr = Out.data();
    std::size_t InLeft = In.size();
    std::size_t OutLeft = Out.size();
    if (iconv(Cd.Get(), &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1) ||
        iconv(Cd.Get(), nullptr, nullptr, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    Out.resize(Out.size() - OutLeft);
    return Out;
}

// The locale's character set, or UTF-8 where it cannot show Cyrillic.
std::string ForConsole(std::string_view Cp866Text) {
    static const bool LocaleSet = std::setlocale(LC_CTYPE, "") != nullptr;
    (void)LocaleSet;
    if (auto Text = Convert(Cp866Text, nl_langinfo(CODESET))) {
        return *Text;
    }
    if (auto Text = Convert(Cp866Text, "UTF-8")) {
        return *Text;
    }
    return std::string(Cp866Text);
}

// Before main: a write to a pipe whose reader has gone (`cube3d | true`) fails with EPIPE
// instead of ending the process with SIGPIPE, so that the run goes on and says so at its end,
// as it does for every other standard output that cannot be written (console.h).
bool StartProcess() {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

[[maybe_unused]] const bool Started = StartProcess();

} // namespace

namespace host {

// /proc/self/exe is Linux's; where it is missing, the current folder stands in.
std::filesystem::path ProgramFolder() {
    std::error_code Error;
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? std::filesystem::current_path(Error) : Self.parent_path();
}

bool OutputIsConsole() {
    return isatty(STDOUT_FILENO) != 0;
}

void ClearConsole() {
    std::fputs("\033[H\033[2J", stdout);
}

int WriteConsoleText(std::string_view Cp866Text) {
    const std::string Text = ForConsole(Cp866Text);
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

#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

class Converter {
  public:
    Converter(const char *To, const char *From) : Cd(iconv_open(To, From)) {}
    ~Converter() {
        if (Valid()) {
            iconv_close(Cd);
        }
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool Valid() const {
        return Cd != reinterpret_cast<iconv_t>(-1);
    }
    iconv_t Get() const {
        return Cd;
    }

  private:
    iconv_t Cd;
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

// The first error met writing standard output, 0 while there is none.
int OutputError = 0;

void Flush() {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && OutputError == 0) {
        OutputError = errno != 0 ? errno : EIO;
    }
}

// At the end of the run, whatever its exit code was to be: text that did not reach standard
// output is said on standard error and ends the run with exit code 1.
void CheckOutputAtExit() {
    Flush();
    if (OutputError != 0) {
        std::fprintf(stderr, "cube3d: cannot write standard output: %s\n",
                     std::strerror(OutputError));
        _exit(1);
    }
}

void WatchOutput() {
    static const bool Watched = std::atexit(CheckOutputAtExit) == 0;
    (void)Watched;
}

// The next byte of standard input, or EOF at its end. Input that fails is not input that
// ended: it ends the run with exit code 1.
int ReadByte() {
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
    if (isatty(STDOUT_FILENO)) {
        std::fputs("\033[H\033[2J", stdout);
        Flush();
    }
}

void WriteText(std::string_view Text) {
    WatchOutput();
    std::fwrite(Text.data(), 1, Text.size(), stdout);
}

void WriteTextLine(std::string_view Cp866Text) {
    WriteText(ForConsole(Cp866Text));
    WriteText("\n");
}

void ReadTextLine() {
    Flush();
    for (int C = ReadByte(); C != EOF && C != '\n'; C = ReadByte()) {
    }
}

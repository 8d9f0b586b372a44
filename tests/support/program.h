// Helpers for tests that run the real program and read what it leaves behind.
#pragma once

#include "platform/graph.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The key legend as the program writes it in UTF-8, each line with its line end.
inline const std::string Legend = "1-2 Вращение по оси OZ\n"
                                  "3-4 Вращение по оси OY\n"
                                  "5-6 Вращение по оси OX\n"
                                  "7-8 Приблизить | Отдалить объект\n";

struct Run {
    int ExitCode = -1; // the exit status, or 128 + signal
    std::string Stdout;
    std::string Stderr;
};

// Runs Program with the environment changes given (an empty value unsets the variable),
// feeding Input on standard input. Standard input is then closed, or, with KeepInputOpen, left
// open until the program ends, so that a program that reads further waits for ever. Arguments
// follow the program's name on its command line.
Run RunProgram(const std::filesystem::path &Program, const std::string &Input,
               const std::map<std::string, std::string> &Environment = {},
               bool KeepInputOpen = false, const std::vector<std::string> &Arguments = {});

// The program started in the background, for tests that act while it runs or that give it
// standard streams of their own.
class Session {
  public:
    struct Streams {
        // Standard input: a pipe that Write feeds (-1), or this descriptor; -2 starts the
        // program with standard input closed.
        int Input = -1;
        // Standard output goes to this file instead of being kept for Output.
        std::string OutputFile;
        // The most a file the program writes may hold, in bytes; -1 for no limit. Going over
        // it is a write error, "File too large".
        long FileSizeLimit = -1;
    };

    Session(const std::filesystem::path &Program,
            const std::map<std::string, std::string> &Environment, const Streams &With);
    Session(const std::filesystem::path &Program,
            const std::map<std::string, std::string> &Environment)
        : Session(Program, Environment, Streams{}) {}
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void Write(const std::string &Bytes);
    void CloseInput();
    // Closes standard input, waits for the program to end and returns what it wrote.
    Run Wait();

  private:
    int Child = -1;
    int InputPipe = -1;
    int OutputFd = -1;
    int ErrorFd = -1;
};

// Polls until Ready() holds, for at most about twenty seconds; true when it held.
bool WaitFor(const std::function<bool()> &Ready);

// A palette PNG of 640x480 read back as palette indices of the default palette. Nothing when
// the file is missing, is not a 16-entry palette image of that size, or holds another colour.
std::optional<graph::Framebuffer> ReadFrame(const std::filesystem::path &File);

// The picture the program shows right after start: the square (150,150)-(250,250).
graph::Framebuffer StartPicture();

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const {
        return Folder;
    }

  private:
    std::filesystem::path Folder;
};

} // namespace testsupport

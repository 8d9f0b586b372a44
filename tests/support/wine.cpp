#include "tests/support/wine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// What every wine of the tests runs with: no debugging chatter, and none of wine's first-run
// helpers (the .NET and HTML engines it would offer to download, the menu entries it would
// make on this machine's desktop for a Windows program's Start menu).
const Environment Quiet = {{"WINEDEBUG", "-all"},
                           {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"}};

void SetAll(const Environment &Settings) {
    for (const auto &[Name, Value] : Settings) {
        setenv(Name.c_str(), Value.c_str(), 1);
    }
}

// The prefix every test's is copied from, made by the first test that needs it; the others wait
// on the lock meanwhile. A prefix is whole once wine's server has written its registry out and
// ended.
std::string MakeTemplate(const fs::path &Template) {
    const fs::path Done = Template / ".cube3d-complete";
    std::error_code Error;
    fs::create_directories(Template.parent_path(), Error);
    const std::string LockFile = Template.string() + ".lock";
    const int Lock = open(LockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Lock < 0 || flock(Lock, LOCK_EX) != 0) {
        return "cannot lock " + LockFile;
    }
    std::string Why;
    if (!fs::exists(Done)) {
        fs::remove_all(Template, Error);
        Environment Settings = Quiet;
        Settings["WINEPREFIX"] = Template.string();
        int Code = -1;
        RunCommand({Wine::Program(), "cmd", "/c", "exit"}, &Code, Settings);
        RunCommand({"wineserver", "-w"}, nullptr, Settings);
        if (Code != 0 || !fs::exists(Template / "system.reg")) {
            Why = "wine could not make a prefix in " + Template.string() + " (install wine64)";
        } else {
            RunCommand({"touch", Done.string()});
        }
    }
    close(Lock);
    return Why;
}

} // namespace

// The prefix is some 700 MB, too much to copy for every test. Each test's prefix is made
// beside the template rather than in the temporary folder, which may be a file system of its own
// (a tmpfs), so that hard links can share the files wine only reads; where this file system has
// no hard links, the files are copied.
Wine::Wine() : Folder_(fs::path(CUBE3D_WINE_TEMPLATE).parent_path() / "wineprefixes") {
    const fs::path Template = CUBE3D_WINE_TEMPLATE;
    Why_ = MakeTemplate(Template);
    if (!Ok()) {
        return;
    }
    // The registry, which wine's server writes, is a copy of each prefix's own (the server
    // replaces the file, but a copy costs nothing).
    const std::string Copy = "{ cp -al \"$0\"/. \"$1\" 2>/dev/null ||"
                             " { find \"$1\" -mindepth 1 -delete && cp -a \"$0\"/. \"$1\"; }; }"
                             " && rm \"$1\"/*.reg && cp \"$0\"/*.reg \"$1\"";
    const fs::path Own = Folder_.Path();
    int Code = -1;
    RunCommand({"sh", "-c", Copy, Template.string(), Own.string()}, &Code);
    if (Code != 0) {
        Why_ = "cannot copy the prefix " + Template.string();
        return;
    }
    SetAll(Quiet);
    setenv("WINEPREFIX", Own.c_str(), 1);
    // Kept up for the whole test, so that each program starts in milliseconds; it returns
    // once it takes connections.
    RunCommand({"wineserver", "-p"}, &Code);
    if (Code != 0) {
        Why_ = "wineserver did not start";
    }
}

Wine::~Wine() {
    RunCommand({"wineserver", "-k"}, nullptr, {{"WINEPREFIX", Folder_.Path().string()}});
    RunCommand({"wineserver", "-w"}, nullptr, {{"WINEPREFIX", Folder_.Path().string()}});
}

const char *Wine::Program() {
    return CUBE3D_WINE;
}

std::vector<std::string> Wine::Command(const fs::path &Program,
                                       const std::vector<std::string> &Arguments) {
    std::vector<std::string> Line = {Wine::Program(), Program.string()};
    Line.insert(Line.end(), Arguments.begin(), Arguments.end());
    return Line;
}

std::string Wine::WindowsPath(const fs::path &Path) {
    std::string Text = "Z:" + fs::absolute(Path).lexically_normal().string();
    for (char &C : Text) {
        if (C == '/') {
            C = '\\';
        }
    }
    return Text;
}

} // namespace testsupport

// A private wine for a test: a prefix of its own and a wineserver of its own, started with the
// test and ended with it, so that tests running at once never share a Windows. The prefix is a
// copy of one made once for the whole test run, in the build tree beside it (making one takes
// seconds; copying it, as hard links with the registry copied, takes milliseconds).
#pragma once

#include "tests/support/files.h"
#include "tests/support/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class Wine {
  public:
    // WINEPREFIX and WINEDEBUG are set for this process and whatever it starts.
    Wine();
    // Ends every Windows program still running in the prefix, and the server.
    ~Wine();
    Wine(const Wine &) = delete;
    Wine &operator=(const Wine &) = delete;

    bool Ok() const {
        return Why_.empty();
    }
    // Why it did not start.
    const std::string &Error() const {
        return Why_;
    }
    const std::filesystem::path &Prefix() const {
        return Folder_.Path();
    }
    // The prefix's drive C:, as a folder of this machine.
    std::filesystem::path DriveC() const {
        return Folder_.Path() / "drive_c";
    }

    // The command that starts wine (scripts/wine), to be followed by a Windows program and its
    // arguments.
    static const char *Program();
    // The command line that runs a Windows program under this wine.
    static std::vector<std::string> Command(const std::filesystem::path &Program,
                                            const std::vector<std::string> &Arguments = {});

    // A path of this machine as a Windows program names it, through wine's drive Z:
    // (Z:\tmp\x for /tmp/x).
    static std::string WindowsPath(const std::filesystem::path &Path);

  private:
    TempFolder Folder_;
    std::string Why_;
};

} // namespace testsupport

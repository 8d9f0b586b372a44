// A private tmux server for a test, and the program run in its panes (by tmux_pane.sh), typed
// into and read back cell by cell as a user sees it.
#pragma once

#include "tests/support/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tmuxtest {

// One pane running the program; Folder holds the files the pane's script writes.
struct Pane {
    std::string Name;
    std::filesystem::path Folder;
};

class TmuxTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // A tmux command on this test's server; its standard output.
    std::string Tmux(std::vector<std::string> Arguments, int *ExitCode = nullptr);

    // Starts Program in a new pane of Cols x Rows with these environment changes, and lets it
    // write its legend; the test's Enter then starts the picture.
    Pane Start(const std::string &Name, int Cols, int Rows,
               const testsupport::Environment &Changes = {});

    // Types these bytes into the pane.
    void Keys(const Pane &P, const std::string &Bytes);
    // What the pane shows, one text line a row; with Styled, with the SGR sequences of its
    // colours.
    std::string Capture(const Pane &P, bool Styled = false);
    // A tmux format (#{...}) for the pane.
    std::string Format(const Pane &P, const std::string &Text);
    bool OnAlternateScreen(const Pane &P);
    // Waits until the pane shows exactly this screen on the alternate screen (with
    // AnyScreen, on either, for a terminal type that may have none); false, with the
    // difference reported, when it never does.
    bool Shows(const Pane &P, const std::string &Screen, bool AnyScreen = false);
    // Waits for the program to end; its exit status as the shell tells it (128 + signal).
    std::string Status(const Pane &P);
    // The program's process: the child of the shell in the pane.
    pid_t ProgramPid(const Pane &P);
    // After the program has ended or stopped: the terminal is as it was before (the stty
    // settings in SettingsFile, the main screen with the legend, the cursor shown). Without
    // WasAlternate (the picture was not on the alternate screen) the legend is not looked for:
    // the picture was drawn over it.
    void ExpectTerminalGivenBack(const Pane &P, const char *SettingsFile, bool WasAlternate = true);

    testsupport::TempFolder Folder_;
};

} // namespace tmuxtest

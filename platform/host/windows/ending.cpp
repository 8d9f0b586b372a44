// What ends a run from outside on a Windows host: Ctrl+C, Ctrl+Break, closing the console.
#include "platform/host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

void (*EndingHandler)() = nullptr;

// Runs in a thread of its own, made by the system; FALSE lets the next handler (in the end the
// system's own, which ends the process) do what it would have done.
BOOL WINAPI OnConsoleEvent(DWORD Event) {
    if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT || Event == CTRL_CLOSE_EVENT) {
        if (EndingHandler != nullptr) {
            EndingHandler();
        }
    }
    return FALSE;
}

} // namespace

namespace host {

void CatchEnding(void (*Handler)()) {
    EndingHandler = Handler;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseEnding() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    EndingHandler = nullptr;
}

} // namespace host

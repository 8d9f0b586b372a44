#include "x11_safety.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace window {

namespace {

std::jmp_buf *Armed = nullptr;

// Returning lets Xlib go on to the display's exit handler instead of printing and exiting.
int QuietIoError(Display *) {
    return 0;
}

void ConnectionLost(Display *, void *) {
    if (Armed != nullptr) {
        std::jmp_buf *Target = Armed;
        Armed = nullptr;
        std::longjmp(*Target, 1);
    }
    // Lost outside any guarded call: nothing can be unwound, so end as Xlib would have.
    std::fprintf(stderr, "cube3d: the connection to the display was lost\n");
    std::exit(1);
}

int (*ErrorsBefore)(Display *, XErrorEvent *) = nullptr;

// The window a WindowDestroyWatch watches, and whether another client has destroyed it.
Window WatchedWindow = 0;
bool WatchedGone = false;

int FilterErrors(Display *Display, XErrorEvent *Error) {
    if (Error->error_code == BadWindow && Error->request_code == X_SendEvent) {
        return 0;
    }
    const bool AboutWatched =
        (Error->error_code == BadWindow || Error->error_code == BadDrawable) &&
        Error->resourceid == WatchedWindow;
    if (WatchedWindow != 0 && (WatchedGone || AboutWatched)) {
        WatchedGone = true;
        return 0;
    }
    return ErrorsBefore != nullptr ? ErrorsBefore(Display, Error) : 0;
}

bool IsDestroyNotice(const SDL_Event &Event) {
    if (Event.type != SDL_SYSWMEVENT || Event.syswm.msg == nullptr ||
        Event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent &X = Event.syswm.msg->msg.x11.event;
    return X.type == DestroyNotify && X.xdestroywindow.window == WatchedWindow;
}

// Only the destroy notice is let through among the system events: every X event becomes one.
int KeepDestroyNotice(void *, SDL_Event *Event) {
    return Event->type != SDL_SYSWMEVENT || IsDestroyNotice(*Event) ? 1 : 0;
}

} // namespace

SendEventErrorFilter::SendEventErrorFilter() {
    ErrorsBefore = XSetErrorHandler(FilterErrors);
}

SendEventErrorFilter::~SendEventErrorFilter() {
    XSetErrorHandler(ErrorsBefore);
    ErrorsBefore = nullptr;
}

WindowDestroyWatch::WindowDestroyWatch(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (SDL_GetWindowWMInfo(Window, &Info) != SDL_TRUE || Info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    WatchedWindow = Info.info.x11.window;
    WatchedGone = false;
    SDL_SetEventFilter(KeepDestroyNotice, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

WindowDestroyWatch::~WindowDestroyWatch() {
    if (WatchedWindow != 0) {
        SDL_SetEventFilter(nullptr, nullptr);
    }
    WatchedWindow = 0;
    WatchedGone = false;
}

bool WindowDestroyWatch::Gone(const SDL_Event &Event) {
    if (IsDestroyNotice(Event)) {
        WatchedGone = true;
    }
    return Gone();
}

bool WindowDestroyWatch::Gone() const {
    return WatchedWindow != 0 && WatchedGone;
}

DisplayLossGuard::DisplayLossGuard(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (SDL_GetWindowWMInfo(Window, &Info) != SDL_TRUE || Info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Previous_ = XSetIOErrorHandler(QuietIoError);
    XSetIOErrorExitHandler(Info.info.x11.display, ConnectionLost, nullptr);
    Installed_ = true;
}

DisplayLossGuard::~DisplayLossGuard() {
    if (Installed_) {
        XSetIOErrorHandler(Previous_);
    }
}

bool DisplayLossGuard::Run(void (*Work)(void *), void *Context) {
    if (!Installed_) {
        Work(Context);
        return true;
    }
    std::jmp_buf Here;
    std::jmp_buf *Outer = Armed;
    if (setjmp(Here) != 0) {
        Armed = Outer;
        return false;
    }
    Armed = &Here;
    Work(Context);
    Armed = Outer;
    return true;
}

} // namespace window

#include "x11_safety.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace window {

namespace {

std::jmp_buf *armed = nullptr;

// Returning lets Xlib go on to the display's exit handler instead of printing and exiting.
int QuietIoError(Display *) {
    return 0;
}

void ConnectionLost(Display *, void *) {
    if (armed != nullptr) {
        std::jmp_buf *target = armed;
        armed = nullptr;
        std::longjmp(*target, 1);
    }
    // Lost outside any guarded call: nothing can be unwound, so end as Xlib would have.
    std::fprintf(stderr, "cube3d: the connection to the display was lost\n");
    std::exit(1);
}

int (*errors_before)(Display *, XErrorEvent *) = nullptr;

// The window a WindowDestroyWatch watches, and whether another client has destroyed it.
Window watched_window = 0;
bool watched_gone = false;

int FilterErrors(Display *display, XErrorEvent *error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        return 0;
    }
    const bool about_watched =
        (error->error_code == BadWindow || error->error_code == BadDrawable) &&
        error->resourceid == watched_window;
    if (watched_window != 0 && (watched_gone || about_watched)) {
        watched_gone = true;
        return 0;
    }
    return errors_before != nullptr ? errors_before(display, error) : 0;
}

bool IsDestroyNotice(const SDL_Event &event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent &x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == watched_window;
}

// Only the destroy notice is let through among the system events: every X event becomes one.
int KeepDestroyNotice(void *, SDL_Event *event) {
    return event->type != SDL_SYSWMEVENT || IsDestroyNotice(*event) ? 1 : 0;
}

} // namespace

SendEventErrorFilter::SendEventErrorFilter() {
    errors_before = XSetErrorHandler(FilterErrors);
}

SendEventErrorFilter::~SendEventErrorFilter() {
    XSetErrorHandler(errors_before);
    errors_before = nullptr;
}

WindowDestroyWatch::WindowDestroyWatch(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    watched_window = info.info.x11.window;
    watched_gone = false;
    SDL_SetEventFilter(KeepDestroyNotice, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

WindowDestroyWatch::~WindowDestroyWatch() {
    if (watched_window != 0) {
        SDL_SetEventFilter(nullptr, nullptr);
    }
    watched_window = 0;
    watched_gone = false;
}

bool WindowDestroyWatch::Gone(const SDL_Event &event) {
    if (IsDestroyNotice(event)) {
        watched_gone = true;
    }
    return Gone();
}

bool WindowDestroyWatch::Gone() const {
    return watched_window != 0 && watched_gone;
}

DisplayLossGuard::DisplayLossGuard(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    previous_ = XSetIOErrorHandler(QuietIoError);
    XSetIOErrorExitHandler(info.info.x11.display, ConnectionLost, nullptr);
    installed_ = true;
}

DisplayLossGuard::~DisplayLossGuard() {
    if (installed_) {
        XSetIOErrorHandler(previous_);
    }
}

bool DisplayLossGuard::Run(void (*work)(void *), void *context) {
    if (!installed_) {
        work(context);
        return true;
    }
    std::jmp_buf here;
    std::jmp_buf *outer = armed;
    if (setjmp(here) != 0) {
        armed = outer;
        return false;
    }
    armed = &here;
    work(context);
    armed = outer;
    return true;
}

} // namespace window

// The web page the program runs in (page.js hands the module its page as Module.page): the
// waits of host.h, the trace's lines handed to the page, and the screen and key presses it
// lends a driver (host_page.h).
//
// A program in a page must give the page back while it waits, so the waits here suspend it
// (ASYNCIFY, in the program's module only: a driver module cannot be suspended) on a promise
// that the page's next input resolves; nothing runs until a key comes. Under node, in the unit
// tests, there is no page, and nothing waits.
#include "platform/host.h"
#include "platform/host_page.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

EM_JS(int, InPage, (), { return Module['page'] ? 1 : 0; });

EM_JS(int, ConsoleInputWaiting, (), { return Module['page'].consoleInputWaiting() ? 1 : 0; });

EM_ASYNC_JS(void, AwaitPageInput, (), { await Module['page'].nextInput(); });

// The listener is called through the table with a Cube3dPageInput laid out on the stack: Text,
// Code, Key, Modifiers, four 32-bit words.
EM_JS(int, OpenPageScreen,
      (int Width, int Height, Cube3dPageListener Listener, char *Why, std::size_t WhySize), {
          var page = Module['page'];
          var why = 'no page: the program does not run in a web page';
          if (page) {
              why = page.openScreen(
                  Width, Height, function(input) {
                      var top = stackSave();
                      var code = allocateUTF8OnStack(input.code);
                      var key = allocateUTF8OnStack(input.key);
                      var record = stackAlloc(16);
                      HEAP32[record >> 2] = input.text ? 1 : 0;
                      HEAP32[(record >> 2) + 1] = code;
                      HEAP32[(record >> 2) + 2] = key;
                      HEAP32[(record >> 2) + 3] = input.modifiers;
                      var taken = getWasmTableEntry(Listener)(record);
                      stackRestore(top);
                      return taken != 0;
                  });
          }
          if (!why) {
              return 0;
          }
          stringToUTF8(why, Why, WhySize);
          return 1;
      });

EM_JS(int, ShowOnPage,
      (const std::uint8_t *Rgba, int ScreenWidth, int ScreenHeight, int Left, int Top, int Width,
       int Height),
      {
          var pixels = new Uint8ClampedArray(HEAPU8.buffer, Rgba, ScreenWidth * ScreenHeight * 4);
          var why = Module['page'].show(new ImageData(pixels, ScreenWidth, ScreenHeight), Left, Top,
                                        Width, Height);
          if (!why) {
              return 0;
          }
          err('cube3d: the page cannot show the picture: ' + why);
          return 1;
      });

EM_JS(void, ClosePageScreen, (), { Module['page'].closeScreen(); });

EM_JS(void, PassLineToPage, (const char *Line, std::size_t Size), {
    var page = Module['page'];
    if (page && page['trace']) {
        page.trace(UTF8ToString(Line, Size));
    }
});

struct Screen {
    bool Open = false;
    int Width = 0;
    int Height = 0;
};

Screen TheScreen;

} // namespace

namespace host {

void AwaitConsoleInput() {
    while (InPage() != 0 && ConsoleInputWaiting() == 0) {
        AwaitPageInput();
    }
}

void AwaitKey(int (*KeyPending)()) {
    while (TheScreen.Open && KeyPending() == 0) {
        AwaitPageInput();
    }
}

void PassTraceLine(std::string_view Line) {
    PassLineToPage(Line.data(), Line.size());
}

} // namespace host

extern "C" {

int Cube3dPageOpen(int Width, int Height, Cube3dPageListener Listener, char *Why,
                   std::size_t WhySize) {
    if (TheScreen.Open) {
        std::snprintf(Why, WhySize, "%s", "the page's screen is already open");
        return 1;
    }
    if (OpenPageScreen(Width, Height, Listener, Why, WhySize) != 0) {
        return 1;
    }
    TheScreen = {true, Width, Height};
    return 0;
}

int Cube3dPageShow(const std::uint8_t *Rgba, int Left, int Top, int Width, int Height) {
    return ShowOnPage(Rgba, TheScreen.Width, TheScreen.Height, Left, Top, Width, Height);
}

void Cube3dPageClose(void) {
    if (TheScreen.Open) {
        TheScreen.Open = false;
        ClosePageScreen();
    }
}
}

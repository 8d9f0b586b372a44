// The web page's screen and keyboard, as the web host lends them to a driver (the canvas
// driver). The page is the program's own device: a canvas for the pictures and the page's key
// presses. The functions are the program's, reached by a driver module through the program's
// exports; only the web host has this header in its driver kit.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// What the page hands the listener: a key press (Text is 0) or text that arrives whole (Text is
// 1, the text in Key).
struct Cube3dPageInput {
    int Text;
    // KeyboardEvent.code: the key's position, named by the US key there ("KeyN", "ArrowUp").
    const char *Code;
    // KeyboardEvent.key: what the key types in the user's layout ("n", "й") or its name
    // ("ArrowUp", "Dead"), in UTF-8.
    const char *Key;
    // CUBE3D_PAGE_SHIFT and the others held.
    unsigned Modifiers;
};

#define CUBE3D_PAGE_SHIFT 1u
#define CUBE3D_PAGE_CTRL 2u
#define CUBE3D_PAGE_ALT 4u
#define CUBE3D_PAGE_META 8u
#define CUBE3D_PAGE_ALT_GRAPH 16u

// Called by the page for every key press and text while the screen is open; returns 1 when the
// input is the program's, which the page then keeps from the browser (no scrolling, no
// shortcut), 0 to leave it to the browser. Called between the program's steps, never inside
// one, and it must not wait.
typedef int (*Cube3dPageListener)(const Cube3dPageInput *Input);

// Opens the page's screen of Width x Height pixels, black, with Listener taking its input.
// Returns 0; or 1, with a one-line reason cut to fit in Why, when there is no page to show on
// or its screen is already open.
int Cube3dPageOpen(int Width, int Height, Cube3dPageListener Listener, char *Why,
                   std::size_t WhySize);

// Shows the rectangle Left, Top, Width, Height of Rgba, which holds the whole screen as red,
// green, blue and alpha bytes row by row. Returns 0, or 1 when the page has lost its screen
// (said on stderr).
int Cube3dPageShow(const std::uint8_t *Rgba, int Left, int Top, int Width, int Height);

// Gives the screen back: it keeps its last picture, and the input goes back to the page.
void Cube3dPageClose(void);
}

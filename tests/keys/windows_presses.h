// A press of the table of PC keys as Windows reports it, for the decoders of Windows' keyboard
// (a window's messages, the console's key events): the key's virtual-key code on a US layout,
// the PC scan code of its position, whether it is an extended key, the modifiers held, and the
// UTF-16 units it types.
#pragma once

#include "pc_keys.h"

#include <string>

namespace pckeys {

struct WindowsPress {
    unsigned VirtualKey = 0;
    unsigned ScanCode = 0;
    bool Extended = false;
    // windowskeys::Held flags: Shift, Ctrl and Alt are the left ones.
    unsigned Held = 0;
    std::u16string Typed;
    // No key: text that arrives as it is (Key::Text).
    bool TextOnly = false;
};

WindowsPress OnWindows(const Press &P);

// The UTF-16 units of a text as Windows hands typed text on; a broken UTF-8 sequence (text from
// elsewhere) arrives as U+FFFD, as MultiByteToWideChar makes it.
std::u16string Utf16(const std::string &Utf8);

} // namespace pckeys

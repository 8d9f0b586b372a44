// The Windows console's key decoder on synthesised key events. Each event takes seven bytes:
// down or up, the repeat count, the virtual-key code, the scan code, the control key state (the
// modifiers and the extended flag) and a UTF-16 unit.
//
// Rules checked: a key gives at most its repeat count's worth of bytes (one key, or a zero and
// a code that is not zero, a time); a key-up gives at most one character, and only Alt's; a
// byte beyond ASCII is a character code page 866 has, from the event's own character.
#include "platform/drivers/terminal/console_keys.h"
#include "platform/windows_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    for (std::size_t At = 0; At + 7 <= Size; At += 7) {
        console::KeyEvent E;
        E.Down = (Data[At] & 1) != 0;
        E.Repeat = Data[At + 1];
        E.VirtualKey = Data[At + 2];
        E.ScanCode = Data[At + 3];
        E.State = (Data[At + 4] & 0x1F) | ((Data[At + 4] & 0x80) != 0 ? console::EnhancedKey : 0U);
        E.Character = static_cast<char16_t>(Data[At + 5] | (Data[At + 6] << 8));
        std::vector<std::uint8_t> Keys;
        console::Decode(E, Keys);
        const std::size_t Times = E.Repeat == 0 ? 1 : E.Repeat;
        if (Keys.size() > 2 * Times || (!E.Down && Keys.size() > 1) ||
            (!E.Down && !Keys.empty() && E.VirtualKey != 0x12)) {
            std::abort();
        }
        const std::uint8_t Typed = windowskeys::OfCharacter(E.Character);
        for (std::size_t I = 0; I < Keys.size(); ++I) {
            if (Keys[I] == 0) {
                if (I + 1 >= Keys.size() || Keys[I + 1] == 0) {
                    std::abort();
                }
                ++I;
            } else if (Keys[I] >= 0x80 && Keys[I] != Typed) {
                std::abort();
            }
        }
    }
    return 0;
}

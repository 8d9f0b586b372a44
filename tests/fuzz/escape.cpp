// escape::Shown on any bytes: what it gives holds no control character (no C0 byte, no DEL, no
// C1 control in UTF-8), so a message that quotes it stays one line; and a text that holds none
// comes back as it was.
#include "platform/escape.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool HoldsControls(std::string_view Text) {
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Text[I]);
        const auto Next = I + 1 < Text.size() ? static_cast<unsigned char>(Text[I + 1]) : 0u;
        if (Byte < 0x20 || Byte == 0x7F || (Byte == 0xC2 && Next >= 0x80 && Next <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    const std::string_view Text(reinterpret_cast<const char *>(Data), Size);
    const std::string Shown = escape::Shown(Text);
    if (HoldsControls(Shown)) {
        std::abort();
    }
    if (!HoldsControls(Text) && Shown != Text) {
        std::abort();
    }
    return 0;
}

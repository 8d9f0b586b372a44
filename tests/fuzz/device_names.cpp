// The Windows host's device names on any path: whatever the answer, it is the same with / for
// \ and with the ASCII letters in the other case, as Windows reads a path.
#include "platform/host/windows/device_names.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    const std::string Path(reinterpret_cast<const char *>(Data), Size);
    const bool IsDevice = files::IsDeviceName(Path);
    std::string Slashes = Path;
    std::string Cased = Path;
    for (std::size_t I = 0; I < Path.size(); ++I) {
        Slashes[I] = Path[I] == '\\' ? '/' : Path[I];
        const char C = Path[I];
        Cased[I] = C >= 'a' && C <= 'z'   ? static_cast<char>(C - 'a' + 'A')
                   : C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a')
                                          : C;
    }
    if (files::IsDeviceName(Slashes) != IsDevice || files::IsDeviceName(Cased) != IsDevice) {
        std::abort();
    }
    return 0;
}

// A driver that breaks the table's rules as CUBE3D_BROKEN says, or KIT_BROKEN where it is built
// for one way only (a web page, whose side module reads no environment): "table" hands out a
// table at address 16, "far" one near the top of the address space, both outside any module;
// "minus7" has a key pending for ever and reads it as -7; "0x131" reads one key of 0x131 and
// then reaches the end of its input.
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool Broken(const char *How) {
#ifdef KIT_BROKEN
    const char *Setting = KIT_BROKEN;
#else
    const char *Setting = std::getenv("CUBE3D_BROKEN");
#endif
    return Setting != nullptr && std::strcmp(Setting, How) == 0;
}

int Open(char *, size_t) {
    return 0;
}
int Present(const Cube3dFrame *) {
    return 0;
}
int KeyPending(void) {
    return 1;
}
int ReadKey(void) {
    static int Read = 0;
    if (Broken("minus7")) {
        return -7;
    }
    return Read++ == 0 ? 0x131 : CUBE3D_KEY_END;
}
void Close(void) {}

const Cube3dDriver Table = {CUBE3D_DRIVER_ABI, "image", Open, Present, KeyPending, ReadKey, Close};

} // namespace

extern "C" CUBE3D_EXPORT const Cube3dDriver *Cube3dDriverTable(void) {
    // NOLINTBEGIN(performance-no-int-to-ptr): the faults this driver stands for.
    if (Broken("table")) {
        return reinterpret_cast<const Cube3dDriver *>(std::uintptr_t{16});
    }
    if (Broken("far")) {
        return reinterpret_cast<const Cube3dDriver *>(UINTPTR_MAX - 63);
    }
    // NOLINTEND(performance-no-int-to-ptr)
    return &Table;
}

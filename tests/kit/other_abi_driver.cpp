// A well-formed driver of another version of the table.
#include "platform/driver.h"

namespace {

int Open(char *, size_t) {
    return 0;
}
int Present(const Cube3dFrame *) {
    return 0;
}
int KeyPending(void) {
    return 0;
}
int ReadKey(void) {
    return CUBE3D_KEY_END;
}
void Close(void) {}

const Cube3dDriver Table = {
    CUBE3D_DRIVER_ABI + 1, "image", Open, Present, KeyPending, ReadKey, Close};

} // namespace

extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(void) {
    return &Table;
}

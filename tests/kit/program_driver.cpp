// A driver that reaches into the program: it must not build against the driver kit.
#include "app/cube3d.h"
#include "platform/driver.h"

extern "C" __attribute__((visibility("default"))) const Cube3dDriver *Cube3dDriverTable(void) {
    return nullptr;
}

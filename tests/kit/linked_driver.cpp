// A driver built to be linked into a program beside others: the build gives its entry a name
// of its own (CUBE3D_DRIVER_ENTRY_FUNCTION) and its adapter name (LINKED_NAME).
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include <string>

namespace {

class Linked {
  public:
    bool Open(std::string & /*why*/) {
        return true;
    }
    bool Present(const Cube3dFrame & /*frame*/) {
        return true;
    }
    bool KeyPending() {
        return false;
    }
    int ReadKey() {
        return CUBE3D_KEY_END;
    }
};

} // namespace

CUBE3D_EXPORT_DRIVER(Linked, LINKED_NAME)

// A driver file that must never be loaded: loading it ends the process at once.
#include <cstdlib>

namespace {

__attribute__((constructor)) void CrashOnLoad() {
    std::abort();
}

} // namespace

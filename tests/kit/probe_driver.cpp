// A stand-in driver for detection tests: copied under any driver file name, it appends that
// name to the file CUBE3D_PROBE_LOG when asked to open, then refuses, or opens when
// CUBE3D_PROBE_OPENS names it; open, it shows nothing and its input has ended at once.
#include "platform/driver.h"
#include "platform/driver_kit.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string OwnFileName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFileName), &info) == 0 || info.dli_fname == nullptr) {
        return "?";
    }
    return std::filesystem::path(info.dli_fname).filename().string();
}

class Probe {
  public:
    bool Open(std::string &why) {
        const std::string name = OwnFileName();
        if (const char *log = std::getenv("CUBE3D_PROBE_LOG"); log != nullptr) {
            if (std::FILE *file = std::fopen(log, "a"); file != nullptr) {
                std::fprintf(file, "%s\n", name.c_str());
                std::fclose(file);
            }
        }
        const char *opens = std::getenv("CUBE3D_PROBE_OPENS");
        if (opens != nullptr && name == opens) {
            return true;
        }
        why = name + " refused by the probe";
        return false;
    }
    bool Present(const Cube3dFrame &) {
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

CUBE3D_EXPORT_DRIVER(Probe, "probe")

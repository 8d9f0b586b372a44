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
    Dl_info Info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFileName), &Info) == 0 || Info.dli_fname == nullptr) {
        return "?";
    }
    return std::filesystem::path(Info.dli_fname).filename().string();
}

class Probe {
  public:
    bool Open(std::string &Why) {
        const std::string Name = OwnFileName();
        if (const char *Log = std::getenv("CUBE3D_PROBE_LOG"); Log != nullptr) {
            if (std::FILE *File = std::fopen(Log, "a"); File != nullptr) {
                std::fprintf(File, "%s\n", Name.c_str());
                std::fclose(File);
            }
        }
        const char *Opens = std::getenv("CUBE3D_PROBE_OPENS");
        if (Opens != nullptr && Name == Opens) {
            return true;
        }
        Why = Name + " refused by the probe";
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

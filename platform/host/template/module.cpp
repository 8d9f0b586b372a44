// The template host's driver modules: none loads. A port checks that the file is one of its
// system's modules before its loader sees it, loads it and finds CUBE3D_DRIVER_ENTRY in it.
#include "platform/host.h"

namespace host {

std::optional<Module> LoadModule(const std::filesystem::path & /*File*/, std::string &Why) {
    Why = "does not load: not available on this host";
    return std::nullopt;
}

bool InModule(const Module & /*Loaded*/, const void * /*Address*/, std::size_t /*Size*/) {
    return false;
}

std::optional<Module> LoadModuleAhead(const std::filesystem::path & /*File*/) {
    return std::nullopt;
}

} // namespace host

/*
 * Opens a module and looks up its entry function, handing both to the caller or, on failure, only
 * a reason.
 */
#include "platform/host/dlopen.h"

#include <dlfcn.h>

namespace {

void Unload(void *Handle) {
    dlclose(Handle);
}

} // namespace

namespace host {

std::string NoEntryFunction() {
    return std::string("is not a cube3d display driver: it has no function ") + CUBE3D_DRIVER_ENTRY;
}

std::optional<Module> OpenWithDlopen(const std::filesystem::path &File, bool (*IsEntry)(void *),
                                     std::string &Why) {
    Module Loaded;
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; from here each early
    // return unloads through the handle.
    Loaded.Handle = {dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL), Unload};
    if (!Loaded.Handle) {
        const char *Error = dlerror();
        Why = std::string("does not load: ") + (Error != nullptr ? Error : "unknown error");
        return std::nullopt;
    }
    void *Symbol = dlsym(Loaded.Handle.get(), CUBE3D_DRIVER_ENTRY);
    // With a null IsEntry, whatever symbol was found is accepted.
    if (Symbol == nullptr || (IsEntry != nullptr && !IsEntry(Symbol))) {
        Why = NoEntryFunction();
        return std::nullopt;
    }
    Loaded.Entry = reinterpret_cast<Cube3dDriverEntry>(Symbol);
    return Loaded;
}

} // namespace host

/*
 * Picks display adapters out of the Adapters table and turns one into an open driver. WouldBeTried
 * and Choices filter the table by host, while LoadAndOpen takes an adapter from DOS path to host
 * file, loaded module, checked table and open call, in that order. Each step that fails sets Why
 * and returns its own error code, leaving Driver untouched.
 */
#include "platform/adapters.h"

#include "platform/dospath.h"
#include "platform/graph.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace adapters {

namespace {

bool ValidTable(const Cube3dDriver *Table) {
    // The null test and the version come first, so the function pointers are looked at only in a
    // table of the expected layout.
    return Table != nullptr && Table->abi == CUBE3D_DRIVER_ABI && Table->open != nullptr &&
           Table->present != nullptr && Table->key_pending != nullptr &&
           Table->read_key != nullptr && Table->close != nullptr;
}

} // namespace

std::string_view NamedAdapter() {
    const char *Setting = std::getenv("CUBE3D_ADAPTER");
    return Setting != nullptr ? Setting : "";
}

bool WouldBeTried(const Adapter &A, std::string_view Named) {
    // A name overrides DetectedOn but not Hosts: "image", whose DetectedOn is 0, is reached only
    // by name.
    return OnThisHost(A.Hosts) && (Named.empty() ? OnThisHost(A.DetectedOn) : A.Name == Named);
}

std::string Choices() {
    std::string Choices;
    for (const Adapter &A : Adapters) {
        if (!OnThisHost(A.Hosts)) {
            continue;
        }
        Choices += (Choices.empty() ? "" : ", ") + std::string(A.Name) + " (" +
                   std::string(A.Description) + ")";
    }
    return Choices;
}

std::string DriverFile(const Adapter &A, const std::string &Directory) {
    std::string DosFile = Directory;
    // "C:\BGI" gains a separator, while "C:" and an empty directory stay as they are.
    if (!DosFile.empty() && DosFile.back() != '\\' && DosFile.back() != '/' &&
        DosFile.back() != ':') {
        DosFile += '\\';
    }
    return DosFile + A.File;
}

std::int16_t LoadAndOpen(const Adapter &A, const std::string &Directory, Loaded &Driver,
                         std::string &Why) {
    const std::string DosFile = DriverFile(A, Directory);

    std::string ResolveWhy;
    const auto HostFile = dospath::Resolve(DosFile, dospath::DriveC(), ResolveWhy);
    if (!HostFile) {
        Why = ResolveWhy;
        return GraphFileNotFound;
    }
    std::string LoadWhy;
    std::optional<host::Module> Module = host::LoadModule(*HostFile, LoadWhy);
    if (!Module) {
        Why = DosFile + " " + LoadWhy;
        return GraphInvalidDriver;
    }
    const Cube3dDriver *Table = Module->Entry();
    // Must precede ValidTable, which reads through the pointer; a null table passes here and is
    // refused there.
    if (Table != nullptr && !host::InModule(*Module, Table, sizeof *Table)) {
        Why = DosFile + " is not a cube3d display driver: its table lies outside the module";
        return GraphInvalidDriver;
    }
    if (!ValidTable(Table)) {
        Why = DosFile + " is not a cube3d display driver of version " +
              std::to_string(CUBE3D_DRIVER_ABI);
        return GraphInvalidDriver;
    }
    std::vector<char> Reason(CUBE3D_REASON_SIZE, '\0');
    if (Table->open(Reason.data(), Reason.size()) != 0) {
        // Keeps Reason a terminated string even if the driver filled the whole buffer.
        Reason.back() = '\0';
        Why = std::string(A.Name) + ": " + (Reason[0] != '\0' ? Reason.data() : "does not open");
        return GraphNotDetected;
    }
    // The table lies inside the module, so both are handed over together.
    Driver.Module = std::move(*Module);
    Driver.Driver = Table;
    return VgaDriver;
}

} // namespace adapters

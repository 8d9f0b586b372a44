// Driver modules in a web page are WebAssembly side modules, loaded with dlopen from the page's
// virtual file system. The file is checked first, as on every host: it must be a whole wasm
// module marked for dynamic linking (its first section is "dylink.0") that exports the entry as
// a function, that compiles, and that takes from the program only what the program has.
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host/dlopen.h"

#include <emscripten.h>
#include <emscripten/heap.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

// Reads the wasm module's unsigned LEB128 numbers and names, never past its end.
class Reader {
  public:
    Reader(const std::string &Bytes, std::size_t At, std::size_t End)
        : Bytes_(Bytes), At_(At), End_(End) {}
    bool Number(std::uint64_t &Value) {
        Value = 0;
        for (int Shift = 0; Shift < 64 && At_ < End_; Shift += 7) {
            const auto Byte = static_cast<std::uint8_t>(Bytes_[At_++]);
            Value |= std::uint64_t{Byte & 0x7Fu} << Shift;
            if ((Byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }
    bool Name(std::string &Text) {
        std::uint64_t Size = 0;
        if (!Number(Size) || Size > End_ - At_) {
            return false;
        }
        Text.assign(Bytes_, At_, static_cast<std::size_t>(Size));
        At_ += static_cast<std::size_t>(Size);
        return true;
    }
    bool Byte(std::uint8_t &Value) {
        if (At_ >= End_) {
            return false;
        }
        Value = static_cast<std::uint8_t>(Bytes_[At_++]);
        return true;
    }
    std::size_t Offset() const {
        return At_;
    }

  private:
    const std::string &Bytes_;
    std::size_t At_;
    std::size_t End_;
};

constexpr std::uint8_t CustomSection = 0;
constexpr std::uint8_t ExportSection = 7;
constexpr std::uint8_t FunctionExport = 0;

// Compiles the module and looks for a function or data it takes from the program that the
// program lacks; 0, or 1 with the reason in Why. The loader would swallow a compiler's error
// while suspended (and say nothing), and it links what the program lacks to a stub that throws
// a JavaScript exception only once the driver calls it; its own lookup (resolveGlobalSymbol)
// says what it will find. The module is compiled again by the loader: a driver is small.
EM_ASYNC_JS(int, CheckModuleCode,
            (const std::uint8_t *Bytes, std::size_t Size, char *Why, std::size_t WhySize), {
                var why = "";
                try {
                    var module = await WebAssembly.compile(HEAPU8.slice(Bytes, Bytes + Size));
                    var own = {};
                    WebAssembly.Module.exports(module).forEach(
                        function(item) { own[item.name] = true; });
                    var wanted = WebAssembly.Module.imports(module);
                    for (var i = 0; i < wanted.length && !why; ++i) {
                        var item = wanted[i];
                        var taken = (item.module == 'env' && item.kind == 'function') ||
                                    item.module == 'GOT.func' || item.module == 'GOT.mem';
                        if (taken && !own[item.name] &&
                            !(typeof resolveGlobalSymbol == 'function' &&
                              resolveGlobalSymbol(item.name, false))) {
                            var quote = String.fromCharCode(96);
                            why = 'it needs ' + quote + item.name + quote +
                                  ', which this program does not have';
                        }
                    }
                } catch (error) {
                    why = String(error && error.message ? error.message : error);
                }
                if (!why) {
                    return 0;
                }
                stringToUTF8(why, Why, WhySize);
                return 1;
            });

// Why the file is no driver module, or nothing, with its bytes read into Bytes: the checks the
// dynamic linker would leave to a failure deep inside it.
std::string CheckModuleFile(const std::filesystem::path &Path, std::string &Bytes) {
    std::error_code Error;
    const auto Status = std::filesystem::status(Path, Error);
    if (Error) {
        return Error.message();
    }
    if (std::filesystem::is_directory(Status)) {
        return files::NotRegular(files::Kind::Folder);
    }
    if (!std::filesystem::is_regular_file(Status)) {
        return files::NotRegular(files::Kind::Other);
    }
    // Read with C's stdio: iostreams would bring their locales, a third of the page's code.
    Bytes.clear();
    if (std::FILE *In = std::fopen(Path.c_str(), "rb")) {
        char Block[4096];
        for (std::size_t N; (N = std::fread(Block, 1, sizeof Block, In)) > 0;) {
            Bytes.append(Block, N);
        }
        std::fclose(In);
    }
    if (Bytes.empty()) {
        return "the file is empty";
    }
    if (Bytes.compare(0, 8, std::string("\0asm\1\0\0\0", 8)) != 0) {
        return "it is not a WebAssembly module";
    }
    bool First = true;
    bool Dynamic = false;
    bool Exported = false;
    for (std::size_t At = 8; At < Bytes.size();) {
        Reader Header(Bytes, At, Bytes.size());
        std::uint8_t Id = 0;
        std::uint64_t Size = 0;
        if (!Header.Byte(Id) || !Header.Number(Size) || Size > Bytes.size() - Header.Offset()) {
            return "a section lies beyond the end of the file (a cut-off copy?)";
        }
        const std::size_t End = Header.Offset() + static_cast<std::size_t>(Size);
        Reader Section(Bytes, Header.Offset(), End);
        std::string Name;
        if (First && Id == CustomSection && Section.Name(Name)) {
            Dynamic = Name == "dylink.0";
        }
        First = false;
        std::uint64_t Count = 0;
        if (Id == ExportSection && Section.Number(Count)) {
            for (std::uint64_t I = 0; I < Count; ++I) {
                std::uint8_t Kind = 0;
                std::uint64_t Index = 0;
                if (!Section.Name(Name) || !Section.Byte(Kind) || !Section.Number(Index)) {
                    return "its export section is malformed";
                }
                Exported = Exported || (Name == CUBE3D_DRIVER_ENTRY && Kind == FunctionExport);
            }
        }
        At = End;
    }
    if (!Dynamic) {
        return "it is a WebAssembly module, but not one made for dynamic linking";
    }
    return Exported ? "" : "no-entry";
}

} // namespace

namespace host {

std::optional<Module> LoadModule(const std::filesystem::path &File, std::string &Why) {
    std::string Bytes;
    const std::string Problem = CheckModuleFile(File, Bytes);
    if (Problem == "no-entry") {
        Why = NoEntryFunction();
        return std::nullopt;
    }
    if (!Problem.empty()) {
        Why = "does not load: " + Problem;
        return std::nullopt;
    }
    char Reason[1024] = {};
    if (CheckModuleCode(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size(), Reason,
                        sizeof Reason) != 0) {
        Reason[sizeof Reason - 1] = '\0';
        Why = std::string("does not load: ") + Reason;
        return std::nullopt;
    }
    // The check above found the entry among the module's function exports.
    return OpenWithDlopen(File, nullptr, Why);
}

// Nothing is loaded ahead: the page's loader knows a side module by its name alone, so a file
// put in the place of one loaded ahead would be taken for it.
std::optional<Module> LoadModuleAhead(const std::filesystem::path &) {
    return std::nullopt;
}

// A side module's data lies somewhere in the one linear memory, which the page's loader does not
// say where: what can be known is that the table lies within that memory, so that reading it
// does not trap.
bool InModule(const Module &, const void *Address, std::size_t Size) {
    const auto At = reinterpret_cast<std::uintptr_t>(Address);
    const std::size_t Memory = emscripten_get_heap_size();
    return At != 0 && At < Memory && Size <= Memory - At;
}

} // namespace host

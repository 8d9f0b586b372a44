// Where libFuzzer is not there (the default and sanitizer builds): runs a fuzzer over the
// files and folders named on its command line, so that every build replays the corpus.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *Argc, char ***Argv);

namespace {

void RunOne(const std::filesystem::path &File) {
    std::ifstream In(File, std::ios::binary);
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(Bytes.data()), Bytes.size());
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    int Count = 0;
    for (int I = 1; I < argc; ++I) {
        const std::filesystem::path Path(argv[I]);
        if (std::filesystem::is_directory(Path)) {
            for (const auto &Entry : std::filesystem::directory_iterator(Path)) {
                if (Entry.is_regular_file()) {
                    RunOne(Entry.path());
                    ++Count;
                }
            }
        } else {
            RunOne(Path);
            ++Count;
        }
    }
    std::printf("%d inputs replayed\n", Count);
    return Count > 0 ? 0 : 1;
}

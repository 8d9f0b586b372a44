#include "tests/window/expected.h"

#include "tests/support/program.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace x11test {

graph::Framebuffer pictureAfter(const std::string &program, const std::string &keys) {
    testsupport::TempFolder frames;
    const auto run = testsupport::RunProgram(
        program, "\n" + keys + "\033",
        {{"CUBE3D_ADAPTER", "image"}, {"CUBE3D_FRAMES", frames.Path().string()}});
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(frames.Path())) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (run.ExitCode != 0 || files.size() < 2) {
        std::fprintf(stderr, "the image adapter ended with %d after %zu frames: %s\n", run.ExitCode,
                     files.size(), run.Stderr.c_str());
        return {};
    }
    const auto frame = testsupport::ReadFrame(files[files.size() - 2]);
    if (!frame) {
        std::fprintf(stderr, "%s is no 16-colour 640x480 picture\n",
                     files[files.size() - 2].c_str());
    }
    return frame.value_or(graph::Framebuffer{});
}

Image asShown(const graph::Framebuffer &picture, int scale) {
    return render(std::vector<std::uint8_t>(picture.begin(), picture.end()), graph::Width,
                  graph::Height, graph::DefaultPalette, scale, graph::Width * scale,
                  graph::Height * scale, 0, 0);
}

} // namespace x11test

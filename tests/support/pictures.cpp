#include "tests/support/pictures.h"

#include "app/cube3d.h"
#include "tests/support/fake_driver.h"

#include <cstdint>

namespace testsupport {

graph::Framebuffer StartPicture() {
    graph::Framebuffer Pixels{};
    auto Set = [&Pixels](int X, int Y, std::uint8_t Colour) {
        Pixels[static_cast<std::size_t>(Y) * graph::Width + static_cast<std::size_t>(X)] = Colour;
    };
    for (int I = 150; I <= 250; ++I) {
        Set(150, I, 13); // left side, light magenta
        Set(250, I, 10); // right side, light green
    }
    for (int I = 150; I <= 250; ++I) {
        Set(I, 150, 7); // top and bottom, light grey, corners included
        Set(I, 250, 7);
    }
    return Pixels;
}

namespace {

std::vector<graph::Framebuffer> LastPicturesAfter(const std::string &Keys, std::size_t Keep) {
    fake::OpenGraph();
    fake::Driver().Keep = Keep;
    for (const char K : Keys) {
        fake::Driver().Keys.push_back(static_cast<unsigned char>(K));
    }
    PlaceCube();
    RunKeyLoop();
    CloseGraph();
    return fake::Driver().Presented;
}

} // namespace

std::vector<graph::Framebuffer> PicturesAfter(const std::string &Keys) {
    return LastPicturesAfter(Keys, SIZE_MAX);
}

graph::Framebuffer PictureAfter(const std::string &Keys) {
    const std::vector<graph::Framebuffer> Pictures = LastPicturesAfter(Keys, 2);
    return Pictures.size() >= 2 ? Pictures[Pictures.size() - 2] : graph::Framebuffer{};
}

} // namespace testsupport

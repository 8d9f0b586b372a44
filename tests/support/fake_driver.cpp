#include "tests/support/fake_driver.h"

#include <cstdio>
#include <stdexcept>

namespace fake {

namespace {

int Open(char *, std::size_t) {
    return 0;
}

int Present(const Cube3dFrame *Frame) {
    Record &R = Driver();
    if (R.FailToPresent) {
        std::fprintf(stderr, "the picture cannot be shown\n");
        return -1;
    }
    R.Told.push_back(
        {Frame->changed_left, Frame->changed_top, Frame->changed_width, Frame->changed_height});
    graph::Framebuffer Copy;
    std::copy(Frame->pixels, Frame->pixels + Copy.size(), Copy.begin());
    if (R.Keep > 0 && R.Presented.size() >= R.Keep) {
        R.Presented.erase(R.Presented.begin());
    }
    R.Presented.push_back(Copy);
    return 0;
}

int KeyPending() {
    return Driver().Pending ? 1 : 0;
}

int ReadKey() {
    Record &R = Driver();
    if (R.Keys.empty()) {
        return CUBE3D_KEY_END;
    }
    const int Key = R.Keys.front();
    R.Keys.pop_front();
    return Key;
}

void Close() {
    Record &R = Driver();
    R.Closed += 1;
    if (R.ReportOnClose) {
        std::fprintf(stderr, "closed after %zu pictures\n", R.Presented.size());
    }
}

constexpr Cube3dDriver FakeTable = {CUBE3D_DRIVER_ABI, "fake",  Open, Present,
                                    KeyPending,        ReadKey, Close};

} // namespace

Record &Driver() {
    static Record R;
    return R;
}

const Cube3dDriver &Table() {
    return FakeTable;
}

void OpenGraph() {
    CloseGraph();
    Driver() = Record{};
    char Why[64];
    if (!graph::OpenWithDriver(FakeTable, Why, sizeof Why)) {
        throw std::runtime_error("the fake driver did not open");
    }
}

} // namespace fake

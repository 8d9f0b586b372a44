#include "tests/support/wait.h"

#include <thread>

namespace testsupport {

bool WaitFor(const std::function<bool()> &Ready, std::chrono::milliseconds Limit) {
    const auto End = std::chrono::steady_clock::now() + Limit;
    while (!Ready()) {
        if (std::chrono::steady_clock::now() >= End) {
            // Once more: the condition may have come true while the time ran out.
            return Ready();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace testsupport

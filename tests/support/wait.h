// Waiting for something that must happen: a condition polled until it holds, with a deadline
// that only bounds the wait (nothing is measured by it).
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Polls Ready until it holds, for at most Limit; true when it held.
bool WaitFor(const std::function<bool()> &Ready,
             std::chrono::milliseconds Limit = std::chrono::seconds(20));

} // namespace testsupport

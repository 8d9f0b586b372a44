// Changes to this process's own environment, for tests of code that runs in the test (a
// driver module, the kernel), put back as they were when the object goes.
#pragma once

#include "tests/support/process.h"

#include <map>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    // The changes as a program is given them: an empty value unsets.
    explicit ScopedEnvironment(const Environment &Changes);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    // Sets Name to Value, even an empty one; a null Value unsets it.
    void Set(const std::string &Name, const char *Value);
    void Change(const Environment &Changes);

  private:
    std::map<std::string, std::optional<std::string>> Saved_;
};

} // namespace testsupport

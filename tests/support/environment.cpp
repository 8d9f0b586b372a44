#include "tests/support/environment.h"

#include <cstdlib>

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(const Environment &Changes) {
    Change(Changes);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto &[Name, Value] : Saved) {
        if (Value) {
            setenv(Name.c_str(), Value->c_str(), 1);
        } else {
            unsetenv(Name.c_str());
        }
    }
}

void ScopedEnvironment::Set(const std::string &Name, const char *Value) {
    if (Saved.count(Name) == 0) {
        const char *Old = std::getenv(Name.c_str());
        Saved[Name] = Old != nullptr ? std::optional<std::string>(Old) : std::nullopt;
    }
    if (Value != nullptr) {
        setenv(Name.c_str(), Value, 1);
    } else {
        unsetenv(Name.c_str());
    }
}

void ScopedEnvironment::Change(const Environment &Changes) {
    for (const auto &[Name, Value] : Changes) {
        Set(Name, Value.empty() ? nullptr : Value.c_str());
    }
}

} // namespace testsupport

#include "tests/support/environment.h"

#include <cstdlib>

namespace testsupport {

namespace {

// Windows has no empty variable: there, setting one to nothing unsets it.
void Put(const std::string &Name, const char *Value) {
#ifdef _WIN32
    _putenv_s(Name.c_str(), Value != nullptr ? Value : "");
#else
    if (Value != nullptr) {
        setenv(Name.c_str(), Value, 1);
    } else {
        unsetenv(Name.c_str());
    }
#endif
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const Environment &Changes) {
    Change(Changes);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto &[Name, Value] : Saved_) {
        Put(Name, Value ? Value->c_str() : nullptr);
    }
}

void ScopedEnvironment::Set(const std::string &Name, const char *Value) {
    if (Saved_.count(Name) == 0) {
        const char *Old = std::getenv(Name.c_str());
        Saved_[Name] = Old != nullptr ? std::optional<std::string>(Old) : std::nullopt;
    }
    Put(Name, Value);
}

void ScopedEnvironment::Change(const Environment &Changes) {
    for (const auto &[Name, Value] : Changes) {
        Set(Name, Value.empty() ? nullptr : Value.c_str());
    }
}

} // namespace testsupport

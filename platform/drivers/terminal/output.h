// Writing to the terminal.
#pragma once

#include <cstddef>

namespace terminal {

// Writes all of the bytes to fd unless the terminal fails; a stalled terminal is waited for.
// (The signal handlers have their own writer, which never waits.)
void WriteAll(int Fd, const char *Bytes, std::size_t Size);

} // namespace terminal

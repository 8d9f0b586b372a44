/*
 * Hands terminal output to the files module, discarding its result.
 */
#include "output.h"

#include "platform/files.h"

namespace terminal {

void WriteAll(int Fd, const char *Bytes, std::size_t Size) {
    (void)files::WriteAll(Fd, Bytes, Size);
}

} // namespace terminal

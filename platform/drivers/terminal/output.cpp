#include "output.h"

#include "platform/files.h"

namespace terminal {

void WriteAll(int fd, const char *bytes, std::size_t size) {
    (void)files::WriteAll(fd, bytes, size);
}

} // namespace terminal

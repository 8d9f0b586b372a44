// What host.h asks of a host with no page around the program (POSIX, Windows): its reads wait by
// themselves, so there is nothing to do before the read, and nothing beside the screen shows a
// trace line.
#include "platform/host.h"

namespace host {

void AwaitConsoleInput() {}

void AwaitKey(int (* /*KeyPending*/)()) {}

void PassTraceLine(std::string_view /*Line*/) {}

} // namespace host

// The waits of host.h on a host whose reads wait by themselves (POSIX, Windows): nothing to do
// before the read.
#include "platform/host.h"

namespace host {

void AwaitConsoleInput() {}

void AwaitKey(int (* /*KeyPending*/)()) {}

} // namespace host

// Nothing ends a run in a web page from outside but the page itself going, and then nothing of
// the run is left to finish: nothing is caught.
#include "platform/host.h"

namespace host {

void CatchEnding(void (* /*Handler*/)()) {}

void ReleaseEnding() {}

} // namespace host

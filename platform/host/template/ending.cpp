// The template host catches nothing that ends a run from outside. A port calls Handler for
// each way its system ends a run (signals, console events, a page going) and puts back what was
// there before in ReleaseEnding.
#include "platform/host.h"

namespace host {

void CatchEnding(void (* /*Handler*/)()) {}

void ReleaseEnding() {}

} // namespace host

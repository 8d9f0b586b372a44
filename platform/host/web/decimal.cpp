// host.h's ShortestScientific in a web page: JavaScript's toExponential() without a count of
// digits writes as many as it takes to tell Value from every other double, and no more. It
// keeps a search through printf's digits, and with it strtod and its long-double arithmetic, out
// of the module (printf's floating point stays: the libraries' own messages use vsnprintf).
#include "platform/host.h"

#include <emscripten.h>

#include <cstddef>

namespace {

// At most 17 digits, a sign, a point, e, the exponent's sign and three digits, and the NUL.
constexpr std::size_t TextSize = 32;

EM_JS(void, WriteShortestScientific, (double Value, char *Text, std::size_t Size),
      { stringToUTF8(Value.toExponential(), Text, Size); });

} // namespace

namespace host {

std::string ShortestScientific(double Value) {
    char Text[TextSize];
    WriteShortestScientific(Value, Text, sizeof Text);
    return Text;
}

} // namespace host

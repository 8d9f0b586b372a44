// Builds the window harness's old names with the tree, so that they keep compiling for the
// tests written against them.
#include "tests/window/expected.h"
#include "tests/window/x11_harness.h"

// The test kit for tests that run the real program and read what it leaves behind: the
// runner, waiting, the texts and pictures expected, a temporary folder.
#pragma once

#include "tests/support/files.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"
#include "tests/support/wait.h"

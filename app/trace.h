// The trace: with CUBE3D_TRACE=FILE, one JSON object a line for the start, for every key byte
// the key loop reads (what its command built and did, the vertices and pixels after it, and
// the drift meter's shadow) and for the end of the run. The file follows the recording's rules:
// a regular file or a new name, never a link, a device or a folder; it is written under a
// hidden name beside the one given and takes that name with its first line.
#pragma once

#include "geometry/geometry.h"

#include <string>

// Opens the trace CUBE3D_TRACE names and writes its start line for the cube as placed; true
// when it is unset or empty. False, with the reason in Why ("CUBE3D_TRACE file ... cannot be
// created: ..."), when the file cannot be made; nothing at the name is touched then.
bool OpenTrace(std::string &Why);

// The line of one key byte the key loop read and ran (DispatchCommand), when a trace is open.
void TraceKey(char Key);

// Writes the end line with the run's exit code and closes the trace. Returns ExitCode, or 1
// when a line could not be written (the reason then on standard error).
int CloseTrace(int ExitCode);

// The shortest decimal that reads back as Value, as a JSON number: digits with a point where
// the number is neither small nor large (from 1e-6 up to below 1e21, as JavaScript writes
// numbers), else a digit, a fraction and e+N or e-N.
std::string ShortestDecimal(Real Value);

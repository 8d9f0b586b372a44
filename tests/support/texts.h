// What the program writes, as a user reads it: worked out here, not taken from the program.
#pragma once

#include <string>

namespace testsupport {

// The key legend as the program writes it in UTF-8, each line with its line end.
inline const std::string Legend = "1-2 Вращение по оси OZ\n"
                                  "3-4 Вращение по оси OY\n"
                                  "5-6 Вращение по оси OX\n"
                                  "7-8 Приблизить | Отдалить объект\n";

// The kernel's line on standard output when the screen did not open.
inline const std::string GraphError = "BGI Error: Graphics not initialized (use InitGraph)\n";

} // namespace testsupport

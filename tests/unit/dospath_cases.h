// The table of DOS paths every host maps alike, for the tests that look them up in other
// settings (a locale that folds case otherwise).
#pragma once

// Each path of the table looked up on a drive that holds TP/Bgi/image.bgi.
void ExpectPathCases();

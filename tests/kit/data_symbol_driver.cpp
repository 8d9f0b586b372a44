// A module whose Cube3dDriverTable is data, not a function: calling it would jump into data.
extern "C" __attribute__((visibility("default")))
const unsigned char Cube3dDriverTable[64] = {0xFF, 0xFF, 0xFF, 0xFF};

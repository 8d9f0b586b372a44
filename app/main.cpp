#include "app/cube3d.h"

int main() {
    return RunCube3d();
}

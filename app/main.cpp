#include "app/cube3d.h"

int main(int ArgumentCount, char **Arguments) {
    if (ArgumentCount > 1) {
        return RunCommandLine(ArgumentCount, Arguments);
    }
    return RunCube3d();
}

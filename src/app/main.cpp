// quarvex: the desktop program.
#include "ui/StartupUnit.h"

int main(int argc, char** argv) {
    return RunQuarvex(argc, argv);
}

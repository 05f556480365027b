// The desktop program's entry.
#include "EMShellRun.h"

int main(int argc, char** argv) {
    return EMShellMain(argc, argv, EMShellRealPlatform());
}

// The Windows entry point. The program is built for the GUI subsystem, so starting it opens
// no console window; the platform-neutral start-up is the same as on Linux.
#include <windows.h>

#include "lib.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return quorvantel::run(); }

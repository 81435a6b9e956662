// The Windows entry point. The program is built for the GUI subsystem, so starting it opens
// no console window; the platform-neutral start-up is the same as on Linux.
#include <windows.h>

#include <cwchar>

#include "lib.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  const bool version = command_line != nullptr && std::wcscmp(command_line, L"--version") == 0;
  return quorvantel::run_with_argument(version ? "--version" : "");
}

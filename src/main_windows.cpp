// The Windows entry point. The program is built for the GUI subsystem, so starting it opens
// no console window; the platform-neutral start-up is the same as on Linux.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "lib.hpp"
#include "log/log.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  const bool version = command_line != nullptr && std::wcscmp(command_line, L"--version") == 0;
  const int code = quorvantel::run_with_argument(version ? "--version" : "");
  quorvantel::log::flush();
  std::fflush(nullptr);
  // Detached threads run until the process ends: end it outright, which skips the DLL
  // detach calls and static destructors under them, as the Linux program does.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  return code;
}

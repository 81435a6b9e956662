// A DLL with neither entry point of a runtime: what the loader must pass over.
#include <windows.h>

extern "C" __declspec(dllexport) int __cdecl fake_wv2_bare() { return 0; }

# Checks a Windows executable: its subsystem, that it imports only DLLs every Windows has
# (everything else is linked in statically), and that it exports nothing.
#   cmake -DOBJDUMP=<objdump> -DEXE=<file.exe> "-DSUBSYSTEM=Windows GUI" -P check-windows-exe.cmake
cmake_minimum_required(VERSION 3.25)

set(system_dlls
  advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dbghelp dwmapi dwrite dxgi gdi32 gdiplus
  imm32 iphlpapi kernel32 mpr msimg32 msvcrt ncrypt netapi32 normaliz ntdll ole32 oleacc oleaut32
  powrprof propsys psapi rpcrt4 secur32 setupapi shcore shell32 shlwapi ucrtbase user32 userenv
  usp10 uxtheme version windowscodecs winhttp wininet winmm wintrust ws2_32 wtsapi32 urlmon)

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed")
endif()

set(faults "")
if(NOT dump MATCHES "\nSubsystem[ \t]+[0-9a-fA-F]+[ \t]+\\(${SUBSYSTEM}\\)")
  string(REGEX MATCH "\nSubsystem[^\n]*" found "${dump}")
  list(APPEND faults "subsystem is not ${SUBSYSTEM}:${found}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: ([^\n]+)\\.[dD][lL][lL]" "\\1" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
    list(APPEND faults "imports ${dll}.dll, which is not part of Windows")
  endif()
  message(STATUS "imports ${dll}.dll")
endforeach()

if(dump MATCHES "There is an export table")
  list(APPEND faults "has an export table (a static library built with dllexport?)")
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${EXE}:\n  ${text}")
endif()

# Cross-compiles for 64-bit Windows with mingw-w64. Always the -posix compilers: the
# win32 thread model has no std::thread or std::shared_mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW}-windres)
# windres would otherwise call the unsuffixed gcc, whichever thread model it points at.
set(CMAKE_RC_FLAGS_INIT "--preprocessor=${QV_MINGW}-gcc-posix --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED")

# One self-contained .exe: the C++ runtime, winpthreads and libgcc linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The libraries scripts/windows-deps built for this recipe (asked anew at each configure, so
# a changed recipe is never built against stale ones); they and the mingw sysroot are
# the only places searched, so the host's /usr/include and /usr/lib never leak in.
get_property(qv_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT QV_WINDOWS_DEPS_BUILD AND NOT qv_in_try_compile)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-deps --prefix
    OUTPUT_VARIABLE QV_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT QV_WINDOWS_DEPS_BUILD AND NOT EXISTS "${QV_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "No Windows libraries in ${QV_WINDOWS_DEPS}: run scripts/windows-deps first")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_WINDOWS_DEPS QV_WINDOWS_DEPS_BUILD)
# After a recipe change, forget what an earlier configure found in the old prefix.
if(DEFINED CACHE{QV_WINDOWS_DEPS_IN_USE} AND NOT QV_WINDOWS_DEPS_IN_USE STREQUAL QV_WINDOWS_DEPS)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(variable IN LISTS cached)
    string(FIND "${${variable}}" "${QV_WINDOWS_DEPS_IN_USE}" at)
    if(at EQUAL 0)
      unset(${variable} CACHE)
    endif()
  endforeach()
endif()
set(QV_WINDOWS_DEPS_IN_USE "${QV_WINDOWS_DEPS}" CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH "${QV_WINDOWS_DEPS}" /usr/${QV_MINGW})
set(CMAKE_PREFIX_PATH "${QV_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${QV_WINDOWS_DEPS}/lib/pkgconfig:/usr/${QV_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's spdlog uses an external fmt; without a DLL both are compiled into each user.
set(QV_HEADER_ONLY_LOGGING ON CACHE BOOL "Header-only fmt and spdlog")

# Test programs run under wine, with a prefix inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test;--prefix;${CMAKE_BINARY_DIR}/wine")

# What the Windows build adds to the project: compile settings for our own code, the
# windowed executable's resources, and the checks of the finished .exe.

# Windows 10 is the oldest system; Unicode APIs by default; <windows.h> without min/max
# macros and without the rarely used parts (files that need them include them directly).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# No register assumptions across calls to functions the linker may swap. GCC's interprocedural
# register allocation lets a caller keep values in registers its callee is seen not to touch;
# for an inline or template function that another object file also holds, the linker keeps one
# copy, and a copy compiled with other options (the test sources' -O1) touched those registers:
# the engine then missed keys it held. The libraries in scripts/windows-deps are built so too.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fno-ipa-ra>)

find_program(QV_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)

# Gives a GUI-subsystem executable its manifest and version resource, and the wide entry point.
function(qv_windows_resources target)
  set(QV_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/quorvantel.manifest.in "${QV_MANIFEST}" @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/quorvantel.rc.in "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  set_property(SOURCE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" APPEND PROPERTY OBJECT_DEPENDS "${QV_MANIFEST}")
  target_link_options(${target} PRIVATE -municode)
endfunction()

# The shipped program must be a windowed one that runs from its folder alone.
function(qv_windows_exe_tests)
  add_test(NAME quorvantel_exe_is_standalone
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QV_OBJDUMP} -DEXE=$<TARGET_FILE:quorvantel> "-DSUBSYSTEM=Windows GUI"
            -P ${PROJECT_SOURCE_DIR}/cmake/check-windows-exe.cmake)
  # Starting it under wine shows that the entry point, manifest and resources load; with
  # --version it ends at once instead of running until the session ends.
  add_test(NAME quorvantel_exe_starts COMMAND quorvantel --version)
endfunction()

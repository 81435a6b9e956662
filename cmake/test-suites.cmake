# A ctest entry runs a few GoogleTest suites rather than a case: every start of the test program
# costs about two seconds of CPU under the sanitizers (the leak check's scan of the program and
# the registration of its globals; a wine start costs more), which with a start a case was most
# of a run's time. A failing entry's output names the failing cases; one suite runs alone with
# the program's own --gtest_filter=Suite.*.
#
#   qv_test_suites(target [FILTER pattern] [SUITES_PER_ENTRY n] [PROPERTIES name value ...])
#
# A TIMEOUT among the properties is a case's: a suite gets it once a case, at most four times,
# and an entry the sum of its suites', at most four times too.
# The suites are listed after each build of the target, by the program itself (through the
# cross-compiling emulator when there is one), as GoogleTest's own discovery does.

set(QV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test-suites-list.cmake)
set(QV_SUITES_PER_ENTRY 4 CACHE STRING "GoogleTest suites a ctest entry runs at most")
set(QV_CASES_PER_ENTRY 60 CACHE STRING "Cases a ctest entry of several suites runs at most")

function(qv_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 qv "" "FILTER;SUITES_PER_ENTRY" "PROPERTIES")
  if(NOT qv_SUITES_PER_ENTRY)
    set(qv_SUITES_PER_ENTRY ${QV_SUITES_PER_ENTRY})
  endif()
  get_property(counter TARGET ${target} PROPERTY QV_TEST_SUITES_COUNTER)
  if(NOT counter)
    set(counter 0)
  endif()
  math(EXPR counter "${counter} + 1")
  set_property(TARGET ${target} PROPERTY QV_TEST_SUITES_COUNTER ${counter})

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${counter}")
  set(include_file "${base}_include.cmake")
  set(tests_file "${base}_tests.cmake")
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  # Lists reach the script whole, each as one argument.
  string(REPLACE ";" "$<SEMICOLON>" emulator "${emulator}")
  string(REPLACE ";" "$<SEMICOLON>" properties "${qv_PROPERTIES}")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}" -D "QV_EXECUTABLE=$<TARGET_FILE:${target}>" -D "QV_EMULATOR=${emulator}"
            -D "QV_FILTER=${qv_FILTER}" -D "QV_PROPERTIES=${properties}"
            -D "QV_SUITES_PER_ENTRY=${qv_SUITES_PER_ENTRY}" -D "QV_CASES_PER_ENTRY=${QV_CASES_PER_ENTRY}"
            -D "QV_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "QV_OUTPUT=${tests_file}" -P "${QV_TEST_SUITES_SCRIPT}"
    VERBATIM)
  file(WRITE "${include_file}"
       "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Run after a build of the test program (see test-suites.cmake): lists its suites and writes
# one ctest entry a suite to QV_OUTPUT.
set(emulator "${QV_EMULATOR}")
set(properties "${QV_PROPERTIES}")
set(filter_argument)
if(QV_FILTER)
  set(filter_argument "--gtest_filter=${QV_FILTER}")
endif()
execute_process(
  COMMAND ${emulator} "${QV_EXECUTABLE}" --gtest_list_tests ${filter_argument}
  WORKING_DIRECTORY "${QV_WORKING_DIR}"
  TIMEOUT 300
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${QV_OUTPUT}")
  message(FATAL_ERROR "listing the tests of ${QV_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# The case timeout, and the other properties as they were given.
set(case_timeout)
set(other_properties)
list(LENGTH properties count)
set(i 0)
while(i LESS count)
  list(GET properties ${i} name)
  math(EXPR j "${i} + 1")
  list(GET properties ${j} value)
  if(name STREQUAL "TIMEOUT")
    set(case_timeout ${value})
  else()
    string(APPEND other_properties " ${name} [==[${value}]==]")
  endif()
  math(EXPR i "${i} + 2")
endwhile()

# "Suite." lines, each followed by its cases indented by two spaces; a parameterised suite or
# case carries a "  # ..." comment after its name. Disabled cases are not counted.
string(REPLACE "\r" "" output "${output}")
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      if(NOT DEFINED cases_${suite})
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endif()
endforeach()

set(script "")
set(emulator_words "")
foreach(word IN LISTS emulator)
  string(APPEND emulator_words " [==[${word}]==]")
endforeach()
foreach(suite IN LISTS suites)
  string(APPEND script
         "add_test([==[${suite}]==]${emulator_words} [==[${QV_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n")
  # The test program ends with 77 when every case it ran skipped itself.
  set(suite_properties "WORKING_DIRECTORY [==[${QV_WORKING_DIR}]==] SKIP_RETURN_CODE 77${other_properties}")
  if(case_timeout)
    set(n ${cases_${suite}})
    if(n GREATER 4)
      set(n 4)
    endif()
    math(EXPR timeout "${case_timeout} * ${n}")
    string(APPEND suite_properties " TIMEOUT ${timeout}")
  endif()
  string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES ${suite_properties})\n")
endforeach()
file(WRITE "${QV_OUTPUT}" "${script}")

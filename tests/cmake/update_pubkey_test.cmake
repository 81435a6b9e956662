# The configure's check of the update key, against keys it must take and ones it must refuse.
# Each case runs in a cmake of its own, since a refusal ends the script that makes it.
#   cmake -DCHECK=<cmake/update-pubkey.cmake> -P update_pubkey_test.cmake
if(DEFINED KEY)
  include(${CHECK})
  qv_check_update_pubkey("${KEY}" "the key")
  return()
endif()

function(encode text out)
  string(MD5 name "${text}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/key-${name}.txt)
  file(WRITE ${file} "${text}")
  execute_process(COMMAND base64 -w0 ${file} OUTPUT_VARIABLE encoded COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${file})
  set(${out} "${encoded}" PARENT_SCOPE)
endfunction()

set(line "RWRX4BgkJCuZAO/2bCmry6ZplMF+nyvZ3ufTVZuGltioAdYQC1KPidXo")
# name | taken? | file
set(cases
  "an id of 16 digits|1|untrusted comment: minisign public key A313A4240A42F9AE\n${line}\n"
  "an id whose leading zeros minisign left out|1|untrusted comment: minisign public key 992B242418E057\n${line}\n"
  "no line end after the key|1|untrusted comment: minisign public key 992B242418E057\n${line}"
  "no comment line|0|${line}\n"
  "a key line one character short|0|untrusted comment: minisign public key 1\nRWRX4BgkJCuZAO/2bCmry6ZplMF+nyvZ3ufTVZuGltioAdYQC1KPidX\n"
  "another algorithm|0|untrusted comment: minisign public key 1\nXXRX4BgkJCuZAO/2bCmry6ZplMF+nyvZ3ufTVZuGltioAdYQC1KPidXo\n")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 taken)
  list(GET fields 2 text)
  string(REPLACE "\\n" "\n" text "${text}")
  encode("${text}" key)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCHECK=${CHECK} -DKEY=${key} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if((taken AND NOT result EQUAL 0) OR (NOT taken AND result EQUAL 0))
    message(SEND_ERROR "${name}: the check ${result}, expected taken=${taken}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DCHECK=${CHECK} -DKEY=not-base64! -P ${CMAKE_CURRENT_LIST_FILE}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(SEND_ERROR "a value that is not base64 was taken")
endif()

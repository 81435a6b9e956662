# qv_check_update_pubkey(<base64> <what>): stops the configure unless <base64> is the base64
# of a minisign public-key file. The product reads the key the same way (updater/minisign.cpp).
# The key is checked by what it decodes to, not by its length: minisign writes the key's id in
# hexadecimal without its leading zeros, so the comment line, and with it the file, is shorter
# for one key in sixteen.
function(qv_check_update_pubkey base64 what)
  if(NOT base64 MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "${what} must be the base64 of a minisign public-key file: not base64")
  endif()
  string(MD5 name "${base64}")
  set(encoded ${CMAKE_BINARY_DIR}/generated/update-pubkey-${name}.b64)
  file(WRITE ${encoded} "${base64}")
  execute_process(COMMAND base64 -d ${encoded} OUTPUT_VARIABLE key_file RESULT_VARIABLE result ERROR_QUIET)
  file(REMOVE ${encoded})
  # A comment line, then "Ed", the 8-byte id and the 32-byte key in 56 base64 characters.
  if(NOT result EQUAL 0 OR NOT key_file MATCHES "^untrusted comment: [^\n]*\nRW[A-Za-z0-9+/]+\n?$")
    message(FATAL_ERROR "${what} is not the base64 of a minisign public-key file")
  endif()
  string(REGEX REPLACE "^[^\n]*\n([^\n]*)\n?$" "\\1" key_line "${key_file}")
  string(LENGTH "${key_line}" key_length)
  if(NOT key_length EQUAL 56)
    message(FATAL_ERROR "${what} holds a key line of ${key_length} characters, not an Ed25519 key's 56")
  endif()
endfunction()

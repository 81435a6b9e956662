# The program as built against local services, for the end-to-end tests only: the product's
# own entry point and core library, linked with a second settings source whose origins are
# HTTPS servers on this machine at fixed ports, trusting only a CA made here, and taking updates
# signed by a key made here. The product itself is untouched: the settings object given to this
# link defines service_settings(), so the archive member of quorvantel_core holding the
# product's settings is never pulled in (were that source ever to define a second symbol
# the program uses, this link would fail on the duplicate rather than mix the two).
#
# Made once into the build folder and kept (their keys are there so the tests can sign with them):
#   local-services/ca.pem, ca.key        the only CA the variant trusts
#   local-services/update.pub, update.key  the minisign pair its updates are checked against
#   local-services/services.json         the ports of the three origins, the signing label
set(QV_LOCAL_SERVICES_DIR ${CMAKE_BINARY_DIR}/local-services)
# Below Linux's range for ephemeral ports, so no other test's connection can take them. Each
# build folder has ports of its own, picked from its path, so two builds (of one clone or two)
# can run their tests at the same time.
string(MD5 qv_port_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${qv_port_hash}" 0 4 qv_port_hash)
math(EXPR QV_LOCAL_WEBAPP_PORT "20000 + (0x${qv_port_hash} % 4000) * 3")
math(EXPR QV_LOCAL_API_PORT "${QV_LOCAL_WEBAPP_PORT} + 1")
math(EXPR QV_LOCAL_UPDATES_PORT "${QV_LOCAL_WEBAPP_PORT} + 2")
# The variant signs bug reports with a label of its own, known to the tests.
set(QV_LOCAL_PROOF_LABEL "local-services-proof-label-1")

find_program(QV_OPENSSL openssl REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(QV_MINISIGN minisign REQUIRED NO_CMAKE_FIND_ROOT_PATH)
file(MAKE_DIRECTORY ${QV_LOCAL_SERVICES_DIR})
if(NOT EXISTS ${QV_LOCAL_SERVICES_DIR}/ca.pem OR NOT EXISTS ${QV_LOCAL_SERVICES_DIR}/ca.key)
  execute_process(
    COMMAND ${QV_OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650
            -subj /CN=Quorvantel-Local-Services-CA -addext basicConstraints=critical,CA:TRUE
            -addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem
    WORKING_DIRECTORY ${QV_LOCAL_SERVICES_DIR} RESULT_VARIABLE qv_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT qv_result EQUAL 0)
    message(FATAL_ERROR "openssl could not make the local services' CA")
  endif()
endif()
if(NOT EXISTS ${QV_LOCAL_SERVICES_DIR}/update.pub OR NOT EXISTS ${QV_LOCAL_SERVICES_DIR}/update.key)
  execute_process(COMMAND ${QV_MINISIGN} -G -W -f -p update.pub -s update.key
                  WORKING_DIRECTORY ${QV_LOCAL_SERVICES_DIR} RESULT_VARIABLE qv_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT qv_result EQUAL 0)
    message(FATAL_ERROR "minisign could not make the local services' update key")
  endif()
endif()
file(WRITE ${QV_LOCAL_SERVICES_DIR}/services.json
     "{\"webapp\": ${QV_LOCAL_WEBAPP_PORT}, \"api\": ${QV_LOCAL_API_PORT}, \"updates\": ${QV_LOCAL_UPDATES_PORT}, "
     "\"proofLabel\": \"${QV_LOCAL_PROOF_LABEL}\"}\n")

function(qv_local_services_settings out)
  set(QV_WEBAPP_ORIGIN "https://localhost:${QV_LOCAL_WEBAPP_PORT}")
  set(QV_API_ORIGIN "https://localhost:${QV_LOCAL_API_PORT}")
  set(QV_UPDATES_ORIGIN "https://localhost:${QV_LOCAL_UPDATES_PORT}")
  file(READ ${QV_LOCAL_SERVICES_DIR}/update.pub qv_pub)
  # The configure step's base64 of the key file, as the product's QV_UPDATE_PUBKEY holds it.
  execute_process(COMMAND base64 -w0 ${QV_LOCAL_SERVICES_DIR}/update.pub OUTPUT_VARIABLE QV_UPDATE_PUBKEY
                  RESULT_VARIABLE qv_result)
  if(NOT qv_result EQUAL 0)
    message(FATAL_ERROR "the local update key cannot be read: ${qv_pub}")
  endif()
  qv_check_update_pubkey("${QV_UPDATE_PUBKEY}" "the local update key")
  set(QV_TLS_CA_FILE ${QV_LOCAL_SERVICES_DIR}/ca.pem)
  set(QV_INSTALLER_KIND "")
  set(QV_DEV_REVIEW_HOSTS_VALUE false)
  set(QV_PROOF_LABEL ${QV_LOCAL_PROOF_LABEL})
  configure_file(${PROJECT_SOURCE_DIR}/src/service_settings.cpp.in ${out} @ONLY)
endfunction()

set(qv_local_settings ${CMAKE_BINARY_DIR}/generated/local_services/service_settings.cpp)
qv_local_services_settings(${qv_local_settings})
add_executable(quorvantel_local_services ${PROJECT_SOURCE_DIR}/src/main.cpp ${qv_local_settings})
target_link_libraries(quorvantel_local_services PRIVATE quorvantel_core qv_warnings)

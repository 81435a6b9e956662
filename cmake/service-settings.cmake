# The maker's service settings, the one place for them: cache variables made into a source in
# the build folder. Until the maker's hosts exist the origins are names under the reserved
# .example domain, and the key is one whose secret key exists nowhere (README).
set(QV_WEBAPP_ORIGIN "https://app.quorvantel.example" CACHE STRING "Web-app origin (https, no trailing slash)")
set(QV_API_ORIGIN "https://api.quorvantel.example" CACHE STRING "API origin (https, no trailing slash)")
set(QV_UPDATES_ORIGIN "https://updates.quorvantel.example" CACHE STRING "Updates origin (https, no trailing slash)")
set(QV_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTMxM0E0MjQwQTQyRjlBRQpSV1N1K1VJS0pLUVRvL204T3NuZXlNYWRXQ1pFWVVsMWFJbEp1alk4Qk1TdU1MMjBCTlNML05SSQo="
    CACHE STRING "Base64 of the minisign public-key file that signs updates")
set(QV_TLS_CA_FILE "" CACHE FILEPATH "Only CA file the Linux build trusts (for builds against test servers); empty: the system store")
set(QV_INSTALLER_KIND "" CACHE STRING "Installer kind of this build (msi, nsis); empty: none")

foreach(origin QV_WEBAPP_ORIGIN QV_API_ORIGIN QV_UPDATES_ORIGIN)
  if(NOT ${origin} MATCHES "^https://[^/?#@\"\\\\]+$")
    message(FATAL_ERROR "${origin} must be an https origin without path or trailing slash: ${${origin}}")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/update-pubkey.cmake)
qv_check_update_pubkey("${QV_UPDATE_PUBKEY}" QV_UPDATE_PUBKEY)
if(QV_TLS_CA_FILE MATCHES "\\)qv\"" OR QV_INSTALLER_KIND MATCHES "[^a-z0-9]")
  message(FATAL_ERROR "QV_TLS_CA_FILE or QV_INSTALLER_KIND holds characters it cannot hold")
endif()

# --- bug report: the signing label and which review hosts are trusted ---
# The label is the first half of the upload signature's key, known to the web app; it is a
# secret of the build, never logged. Development hosts (the dev web-app host, localhost,
# 127.0.0.1) and plain http are trusted for review pages only when QV_DEV_REVIEW_HOSTS is on.
set(QV_PROOF_LABEL "quorvantel-bug-proof-v1-2026" CACHE STRING "Bug-report signing label (28 ASCII characters)")
option(QV_DEV_REVIEW_HOSTS "Trust development hosts and http for bug-report review pages" OFF)
set(QV_DEV_WEBAPP_HOST "dev.app.quorvantel.example" CACHE STRING "Development web-app host (with QV_DEV_REVIEW_HOSTS)")
string(LENGTH "${QV_PROOF_LABEL}" qv_label_length)
if(NOT qv_label_length EQUAL 28 OR NOT QV_PROOF_LABEL MATCHES "^[ -~]+$" OR QV_PROOF_LABEL MATCHES "\\)qv\"")
  message(FATAL_ERROR "QV_PROOF_LABEL must be 28 printable ASCII characters")
endif()
if(NOT QV_DEV_WEBAPP_HOST MATCHES "^[a-z0-9.-]+$")
  message(FATAL_ERROR "QV_DEV_WEBAPP_HOST must be a lower-case host name: ${QV_DEV_WEBAPP_HOST}")
endif()
if(QV_DEV_REVIEW_HOSTS)
  set(QV_DEV_REVIEW_HOSTS_VALUE true)
else()
  set(QV_DEV_REVIEW_HOSTS_VALUE false)
endif()
# --- end bug report ---

configure_file(${PROJECT_SOURCE_DIR}/src/service_settings.cpp.in ${CMAKE_BINARY_DIR}/generated/service_settings.cpp @ONLY)

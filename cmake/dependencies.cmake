# Third-party libraries. On Linux they come from Debian's -dev packages; the Windows
# toolchain file points CMAKE_PREFIX_PATH at the libraries scripts/windows-deps built.

find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Threads REQUIRED)

# The Linux shell runs on the GLib main loop.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
endif()
# --- libzip: ZIP reading and writing (archives, embedded previews) ---
# Debian's libzip-dev ships a CMake package; scripts/windows-deps builds the same for mingw.
# Its package names ZLIB::ZLIB without finding it; the Windows build links zlib statically.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
find_package(libzip REQUIRED)
# --- end libzip ---

# One name for the logging stack on both targets: the compiled libraries here,
# header-only where the toolchain asks for it.
add_library(qv_spdlog INTERFACE)
if(QV_HEADER_ONLY_LOGGING)
  target_link_libraries(qv_spdlog INTERFACE spdlog::spdlog_header_only fmt::fmt-header-only)
else()
  target_link_libraries(qv_spdlog INTERFACE spdlog::spdlog fmt::fmt)
endif()

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# --- Image codecs (image pipeline) -------------------------------------------------
# Standard imported targets, so the Windows build can provide the same names.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF 5 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
add_library(qv_image_codecs INTERFACE)
target_link_libraries(qv_image_codecs INTERFACE PNG::PNG JPEG::JPEG GIF::GIF PkgConfig::QV_WEBP)
# --- end image codecs --------------------------------------------------------------
# --- Native previews on Linux: first PDF pages through poppler-glib into cairo surfaces ---
# Linux only: the Windows build renders pages through the system's own renderer.
if(NOT WIN32)
  pkg_check_modules(QV_PREVIEW_PDF REQUIRED IMPORTED_TARGET poppler-glib cairo cairo-pdf)
  add_library(qv_native_previews INTERFACE)
  target_link_libraries(qv_native_previews INTERFACE PkgConfig::QV_PREVIEW_PDF)
endif()
# --- end native previews ---

# --- Documents: Markdown, PDF, Unicode properties ----------------------------------
# cmark-gfm renders Markdown; poppler's core library reads PDF (text and objects). Found
# through pkg-config on both targets. Debian ships no libcmark-gfm-extensions.pc (its
# libcmark-gfm.pc links the extensions library too), so there it is found by name.
pkg_check_modules(QV_CMARK REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(QV_CMARK_EXTENSIONS QUIET IMPORTED_TARGET libcmark-gfm-extensions)
add_library(qv_cmark_extensions INTERFACE)
if(QV_CMARK_EXTENSIONS_FOUND)
  target_link_libraries(qv_cmark_extensions INTERFACE PkgConfig::QV_CMARK_EXTENSIONS)
else()
  find_path(QV_CMARK_EXTENSIONS_INCLUDE cmark-gfm-core-extensions.h REQUIRED)
  find_library(QV_CMARK_EXTENSIONS_LIBRARY cmark-gfm-extensions REQUIRED)
  target_include_directories(qv_cmark_extensions SYSTEM INTERFACE ${QV_CMARK_EXTENSIONS_INCLUDE})
  target_link_libraries(qv_cmark_extensions INTERFACE ${QV_CMARK_EXTENSIONS_LIBRARY})
endif()
pkg_check_modules(QV_POPPLER REQUIRED IMPORTED_TARGET poppler)

# Alphabetic, Uppercase and White_Space from Debian's unicode-data, made into tables at
# build time by a script that runs on the build host for either target.
set(QV_UCD_DIR /usr/share/unicode CACHE PATH "Unicode Character Database (Debian's unicode-data)")
foreach(ucd_file DerivedCoreProperties.txt PropList.txt)
  if(NOT EXISTS "${QV_UCD_DIR}/${ucd_file}")
    message(FATAL_ERROR "${QV_UCD_DIR}/${ucd_file} is missing: install unicode-data (scripts/setup)")
  endif()
endforeach()
set(QV_UNICODE_TABLES ${CMAKE_BINARY_DIR}/generated/unicode_tables.cpp)
add_custom_command(
  OUTPUT ${QV_UNICODE_TABLES}
  COMMAND ${CMAKE_COMMAND} -DUCD_DIR=${QV_UCD_DIR} -DOUTPUT=${QV_UNICODE_TABLES}
          -P ${CMAKE_CURRENT_LIST_DIR}/unicode-tables.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unicode-tables.cmake ${QV_UCD_DIR}/DerivedCoreProperties.txt
          ${QV_UCD_DIR}/PropList.txt
  COMMENT "Unicode property tables"
  VERBATIM)
add_library(qv_unicode_tables STATIC ${QV_UNICODE_TABLES})
target_include_directories(qv_unicode_tables PRIVATE ${PROJECT_SOURCE_DIR}/src)

add_library(qv_document_libs INTERFACE)
# The extensions library uses the core one, so it comes first for static linking.
target_link_libraries(qv_document_libs INTERFACE qv_cmark_extensions PkgConfig::QV_CMARK PkgConfig::QV_POPPLER
                                                 qv_unicode_tables)
if(WIN32)
  target_compile_definitions(qv_document_libs INTERFACE CMARK_GFM_STATIC_DEFINE CMARK_GFM_EXTENSIONS_STATIC_DEFINE)
endif()
# --- end documents -----------------------------------------------------------------

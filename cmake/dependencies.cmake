# Third-party libraries. On Linux they come from Debian's -dev packages; the Windows
# toolchain file points CMAKE_PREFIX_PATH at the libraries scripts/windows-deps built.

find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Threads REQUIRED)

# The Linux shell runs on the GLib main loop.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
  # X11 for the monitor list, the global input hook (XInput2) and the drag sentinel (XFixes).
  pkg_check_modules(QV_X11 REQUIRED IMPORTED_TARGET x11 xi xfixes xrandr)
  # GTK 3 for the clipboard, the dock window and its drag and drop.
  pkg_check_modules(QV_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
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

# Tables made at build time from Debian's unicode-data by a script that runs on the build
# host for either target: the static library qv_<name> of generated/<name>.cpp.
set(QV_UCD_DIR /usr/share/unicode CACHE PATH "Unicode Character Database (Debian's unicode-data)")
function(qv_unicode_table_library name script comment)
  set(ucd_paths)
  foreach(ucd_file ${ARGN})
    if(NOT EXISTS "${QV_UCD_DIR}/${ucd_file}")
      message(FATAL_ERROR "${QV_UCD_DIR}/${ucd_file} is missing: install unicode-data (scripts/setup)")
    endif()
    list(APPEND ucd_paths ${QV_UCD_DIR}/${ucd_file})
  endforeach()
  set(output ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DUCD_DIR=${QV_UCD_DIR} -DOUTPUT=${output}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}
    DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script} ${ucd_paths}
    COMMENT "${comment}"
    VERBATIM)
  add_library(qv_${name} STATIC ${output})
  target_include_directories(qv_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# Alphabetic, Uppercase and White_Space.
qv_unicode_table_library(unicode_tables unicode-tables.cmake "Unicode property tables"
                         DerivedCoreProperties.txt PropList.txt)

add_library(qv_document_libs INTERFACE)
# The extensions library uses the core one, so it comes first for static linking.
target_link_libraries(qv_document_libs INTERFACE qv_cmark_extensions PkgConfig::QV_CMARK PkgConfig::QV_POPPLER
                                                 qv_unicode_tables)
if(WIN32)
  target_compile_definitions(qv_document_libs INTERFACE CMARK_GFM_STATIC_DEFINE CMARK_GFM_EXTENSIONS_STATIC_DEFINE)
endif()
# --- end documents -----------------------------------------------------------------

# --- Dock drawing: cairo image surfaces on pixman, FreeType glyphs ----------------------
# Static on Windows (scripts/windows-deps); the font lookup on Linux goes through fontconfig.
if(WIN32)
  pkg_check_modules(QV_DOCK_DRAW REQUIRED IMPORTED_TARGET cairo pixman-1 freetype2)
else()
  pkg_check_modules(QV_DOCK_DRAW REQUIRED IMPORTED_TARGET cairo pixman-1 freetype2 fontconfig)
endif()
add_library(qv_dock_draw INTERFACE)
target_link_libraries(qv_dock_draw INTERFACE PkgConfig::QV_DOCK_DRAW)
if(WIN32)
  target_compile_definitions(qv_dock_draw INTERFACE CAIRO_WIN32_STATIC_BUILD)
endif()
# --- end dock drawing ---

# Unicode's full upper-case mapping for the dock's file-type labels, from the same database.
qv_unicode_table_library(upper_case_tables upper-case-tables.cmake "Unicode upper-case tables"
                         UnicodeData.txt SpecialCasing.txt)
target_link_libraries(qv_dock_draw INTERFACE qv_upper_case_tables)

# --- HTTPS and signatures (updater, bug report) ------------------------------------
# Linux talks HTTPS through libcurl; Windows through WinHTTP (a system DLL). libgcrypt gives
# Ed25519 and BLAKE2b on both: Debian's -dev package here, its mingw package for Windows,
# linked from the static archives so the .exe imports only system DLLs.
if(WIN32)
  find_library(QV_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(QV_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
  find_path(QV_GCRYPT_INCLUDE gcrypt.h REQUIRED)
  add_library(qv_crypto INTERFACE)
  target_include_directories(qv_crypto SYSTEM INTERFACE ${QV_GCRYPT_INCLUDE})
  target_link_libraries(qv_crypto INTERFACE ${QV_GCRYPT_LIBRARY} ${QV_GPG_ERROR_LIBRARY} ws2_32)
  add_library(qv_http INTERFACE)
  target_link_libraries(qv_http INTERFACE winhttp)
else()
  pkg_check_modules(QV_GCRYPT REQUIRED IMPORTED_TARGET libgcrypt)
  add_library(qv_crypto INTERFACE)
  target_link_libraries(qv_crypto INTERFACE PkgConfig::QV_GCRYPT)
  find_package(CURL REQUIRED)
  add_library(qv_http INTERFACE)
  target_link_libraries(qv_http INTERFACE CURL::libcurl)
endif()
# --- end HTTPS and signatures ------------------------------------------------------
# --- PCRE2: the log redaction's patterns (8-bit, UTF mode) ---------------------------
# Debian's libpcre2-dev here; scripts/windows-deps builds the static library from its source.
if(WIN32)
  find_library(QV_PCRE2_LIBRARY NAMES libpcre2-8.a libpcre2-8-static.a REQUIRED)
  find_path(QV_PCRE2_INCLUDE pcre2.h REQUIRED)
  add_library(qv_pcre2 INTERFACE)
  target_include_directories(qv_pcre2 SYSTEM INTERFACE ${QV_PCRE2_INCLUDE})
  target_link_libraries(qv_pcre2 INTERFACE ${QV_PCRE2_LIBRARY})
  target_compile_definitions(qv_pcre2 INTERFACE PCRE2_STATIC PCRE2_CODE_UNIT_WIDTH=8)
else()
  pkg_check_modules(QV_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  add_library(qv_pcre2 INTERFACE)
  target_link_libraries(qv_pcre2 INTERFACE PkgConfig::QV_PCRE2)
  target_compile_definitions(qv_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8)
endif()
# --- end PCRE2 ---
# --- Web host: embedded assets (Brotli decoder); on Linux GTK 3 and WebKitGTK windows ---
add_library(qv_web_host INTERFACE)
pkg_check_modules(QV_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
target_link_libraries(qv_web_host INTERFACE PkgConfig::QV_BROTLI)
if(NOT WIN32)
  pkg_check_modules(QV_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  target_link_libraries(qv_web_host INTERFACE PkgConfig::QV_WEBKIT)
endif()
# --- end web host ---
# --- expat: the XML under the theme icon's SVG reader ---------------------------------
# Debian's libexpat1-dev here; scripts/windows-deps builds the static library from its source,
# whose users define XML_STATIC.
pkg_check_modules(QV_EXPAT REQUIRED IMPORTED_TARGET expat)
add_library(qv_expat INTERFACE)
target_link_libraries(qv_expat INTERFACE PkgConfig::QV_EXPAT)
if(WIN32)
  target_compile_definitions(qv_expat INTERFACE XML_STATIC)
endif()
# --- end expat ---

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

# The web front end, built by Vite into the build folder and embedded by
# web/scripts/embed-assets.mjs as generated/web_assets.cpp. Rebuilt when a web source, the
# lockfile or the bridge script changes. Sets QV_WEB_ASSETS_SOURCE and QV_WEB_DIST_DIR.
set(qv_web_needs "the web front end needs Node.js 18 or newer and npm: run scripts/setup")
find_program(QV_NODE node)
find_program(QV_NPM npm)
if(NOT QV_NODE OR NOT QV_NPM)
  message(FATAL_ERROR "${qv_web_needs}")
endif()
execute_process(COMMAND ${QV_NODE} --version OUTPUT_VARIABLE qv_node_version OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE qv_node_status)
string(REGEX REPLACE "^v" "" qv_node_version "${qv_node_version}")
if(NOT qv_node_status EQUAL 0 OR qv_node_version VERSION_LESS 18)
  message(FATAL_ERROR "${qv_web_needs}")
endif()

set(qv_web ${PROJECT_SOURCE_DIR}/web)
if(NOT EXISTS ${qv_web}/node_modules/.package-lock.json)
  message(FATAL_ERROR "the web front end's packages are not installed: run scripts/setup")
endif()

set(QV_WEB_DIST_DIR ${CMAKE_BINARY_DIR}/web-dist CACHE INTERNAL "The web build, also read by the tests")
set(QV_WEB_ASSETS_SOURCE ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)
set(qv_bridge_script ${PROJECT_SOURCE_DIR}/src/shell/bridge/bridge.js)
file(GLOB_RECURSE qv_web_sources CONFIGURE_DEPENDS ${qv_web}/src/*)
add_custom_command(
  OUTPUT ${QV_WEB_ASSETS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E env QV_WEB_OUT_DIR=${QV_WEB_DIST_DIR} ${QV_NPM} --prefix ${qv_web} run --silent build
  COMMAND ${QV_NODE} ${qv_web}/scripts/embed-assets.mjs ${QV_WEB_DIST_DIR} ${qv_bridge_script} ${QV_WEB_ASSETS_SOURCE}
  DEPENDS ${qv_web_sources} ${qv_web}/index.html ${qv_web}/package.json ${qv_web}/package-lock.json
          ${qv_web}/vite.config.ts ${qv_web}/tsconfig.json ${qv_web}/scripts/embed-assets.mjs ${qv_bridge_script}
  WORKING_DIRECTORY ${qv_web}
  COMMENT "Web front end: build and embed"
  VERBATIM)

# The default window icon: icons/32x32.rgba (made by scripts/make-icons) as a byte array.
set(qv_icon ${PROJECT_SOURCE_DIR}/icons/32x32.rgba)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qv_icon})
file(READ ${qv_icon} qv_icon_hex HEX)
string(LENGTH "${qv_icon_hex}" qv_icon_hex_length)
if(NOT qv_icon_hex_length EQUAL 8192)
  message(FATAL_ERROR "${qv_icon} must be 32 x 32 RGBA (4096 bytes): run scripts/make-icons")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," qv_icon_bytes "${qv_icon_hex}")
set(QV_DEFAULT_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/default_icon.cpp)
file(CONFIGURE OUTPUT ${QV_DEFAULT_ICON_SOURCE} CONTENT
     "// Generated from icons/32x32.rgba by cmake/web-assets.cmake; do not edit.\nnamespace quorvantel {\nextern const unsigned char kDefaultWindowIcon[4096];\nconst unsigned char kDefaultWindowIcon[4096] = {${qv_icon_bytes}};\n}  // namespace quorvantel\n")

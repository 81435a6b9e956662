# Writes the code-point ranges of the Unicode properties Alphabetic, Uppercase and
# White_Space as C++ tables, from the Unicode Character Database files Debian ships in
# unicode-data. Run as a script on the build host (also for the Windows cross build):
#   cmake -DUCD_DIR=/usr/share/unicode -DOUTPUT=<file.cpp> -P unicode-tables.cmake

function(qv_ranges file property out_var)
  file(STRINGS "${file}" lines REGEX "^[0-9A-F]+(\\.\\.[0-9A-F]+)? +; ${property} +#")
  set(body "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9A-F]+)(\\.\\.([0-9A-F]+))?" _ "${line}")
    set(first "${CMAKE_MATCH_1}")
    set(last "${CMAKE_MATCH_3}")
    if(last STREQUAL "")
      set(last "${first}")
    endif()
    string(APPEND body "    {0x${first}, 0x${last}},\n")
  endforeach()
  if(body STREQUAL "")
    message(FATAL_ERROR "No ${property} ranges in ${file}")
  endif()
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

qv_ranges("${UCD_DIR}/DerivedCoreProperties.txt" Alphabetic alphabetic)
qv_ranges("${UCD_DIR}/DerivedCoreProperties.txt" Uppercase uppercase)
qv_ranges("${UCD_DIR}/PropList.txt" White_Space white_space)

set(text "// Generated at build time from the Unicode Character Database; do not edit.
#include \"modules/augment/convert/document/unicode_tables.hpp\"

namespace quorvantel::modules::augment::convert::document::unicode_tables {

namespace {
constexpr CodeRange alphabetic_data[] = {
${alphabetic}};
constexpr CodeRange uppercase_data[] = {
${uppercase}};
constexpr CodeRange white_space_data[] = {
${white_space}};
}  // namespace

std::span<const CodeRange> alphabetic() { return alphabetic_data; }
std::span<const CodeRange> uppercase() { return uppercase_data; }
std::span<const CodeRange> white_space() { return white_space_data; }

}  // namespace quorvantel::modules::augment::convert::document::unicode_tables
")
# Rewriting an unchanged file would rebuild its users for nothing.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)

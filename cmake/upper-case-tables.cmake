# Writes Unicode's full upper-case mapping as C++ tables: the simple mappings of
# UnicodeData.txt and the unconditional multi-character ones of SpecialCasing.txt, from
# Debian's unicode-data. Run as a script on the build host (also for the Windows build):
#   cmake -DUCD_DIR=/usr/share/unicode -DOUTPUT=<file.cpp> -P upper-case-tables.cmake

# Fields: code;name;category;ccc;bidi;decomposition;dec;digit;num;mirrored;old name;comment;upper;...
# (CMake's regular expressions have no counted repeats.)
set(field ";[^;]*")
string(REPEAT "${field}" 11 eleven)
file(STRINGS "${UCD_DIR}/UnicodeData.txt" lines REGEX "^[0-9A-F]+${eleven};[0-9A-F]+;")
set(simple "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+)${eleven};([0-9A-F]+);" _ "${line}")
  string(APPEND simple "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
endforeach()

# Unconditional entries have four fields before the comment: code; lower; title; upper; # ...
file(STRINGS "${UCD_DIR}/SpecialCasing.txt" special_lines REGEX "^[0-9A-F]+; [0-9A-F ]*; [0-9A-F ]*; [0-9A-F ]+; #")
set(special "")
foreach(line IN LISTS special_lines)
  string(REGEX MATCH "^([0-9A-F]+); [0-9A-F ]*; [0-9A-F ]*; ([0-9A-F ]+); #" _ "${line}")
  set(code "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" upper "${CMAKE_MATCH_2}")
  set(items "")
  foreach(u IN LISTS upper)
    string(APPEND items "0x${u}, ")
  endforeach()
  list(LENGTH upper count)
  string(APPEND special "    {0x${code}, ${count}, {${items}}},\n")
endforeach()
if(simple STREQUAL "" OR special STREQUAL "")
  message(FATAL_ERROR "No upper-case mappings in ${UCD_DIR}")
endif()

set(text "// Generated at build time from the Unicode Character Database; do not edit.
#include \"modules/native_dock/render/upper_case.hpp\"

namespace quorvantel::modules::native_dock::render::upper_case_tables {

namespace {
constexpr SimpleMapping simple_data[] = {
${simple}};
constexpr SpecialMapping special_data[] = {
${special}};
}  // namespace

std::span<const SimpleMapping> simple() { return simple_data; }
std::span<const SpecialMapping> special() { return special_data; }

}  // namespace quorvantel::modules::native_dock::render::upper_case_tables
")
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)

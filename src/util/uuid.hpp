#pragma once
// Random version 4 UUIDs, the ids of stash items, notification entries and staging folders.

#include <string>
#include <string_view>

namespace quorvantel::util {

// A new random UUID in its 36-character hyphenated lower-case form. The system random
// source failing is treated as fatal: ids must never repeat.
std::string new_uuid_v4();

// True for a 36-character hyphenated UUID text (any version, either case).
bool is_uuid(std::string_view text);

}  // namespace quorvantel::util

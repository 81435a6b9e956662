#include "support/non_regular_files.hpp"

namespace quorvantel::testing {

// NTFS has no FIFOs or socket entries, and a link to a device is no file path there.
bool make_special(Special, const std::filesystem::path&) { return false; }

}  // namespace quorvantel::testing

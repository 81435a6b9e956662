#pragma once
// Program entry shared by both targets: the platform's entry point calls run().

#include <string_view>

namespace quorvantel {

// The program's version text.
inline constexpr std::string_view kVersion = QV_VERSION;

// Starts the application and returns the process exit code.
int run();

}  // namespace quorvantel

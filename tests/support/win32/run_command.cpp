#include "support/image_tools.hpp"

namespace quorvantel::test {

// The referee tools are Linux programs; under wine the tests that need them skip.
CommandResult run_command(const std::string&) { return CommandResult{}; }

bool has_tool(const std::string&) { return false; }

}  // namespace quorvantel::test

/*
 * Runs a command line through the shell and gathers its output and exit status.
 */
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/image_tools.hpp"

namespace quorvantel::test {

CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.output.append(buf.data(), n);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit code and gives -1; a command the shell cannot find gives
  // 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool has_tool(const std::string& tool) { return run_command("command -v " + quoted(tool)).status == 0; }

}  // namespace quorvantel::test

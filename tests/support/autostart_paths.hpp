#pragma once
// Launch at login in a sandbox of its own: Linux entries under a temporary XDG_CONFIG_HOME,
// Windows Run values under names no other test uses (removed afterwards). And the program
// paths a registration must survive: spaces, field-code and shell characters, quotes,
// backslashes, non-ASCII text (and on Linux line breaks and tabs).

#include <string>
#include <vector>

#include "platform/autostart.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::testing {

class AutostartSandbox {
 public:
  AutostartSandbox();
  ~AutostartSandbox();
  AutostartSandbox(const AutostartSandbox&) = delete;
  AutostartSandbox& operator=(const AutostartSandbox&) = delete;

  // A folder of the sandbox, as text.
  std::string folder() const { return dir_.str(); }
  // An entry of a name and identifier of this sandbox for the program at `executable`.
  platform::AutostartEntry entry(const std::string& executable);
  // The one program the registration starts, as the system's own reader sees it; empty when
  // it names none or several words.
  std::string registered_program(const platform::AutostartEntry& entry) const;

 private:
  TempDir dir_;
  std::string tag_;
  std::vector<std::string> names_;
  std::string saved_config_;
  bool had_config_ = false;
};

std::vector<std::string> hostile_program_paths(const std::string& folder);

}  // namespace quorvantel::testing

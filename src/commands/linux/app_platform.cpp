/*
 * Supplies the platform name that the Linux build reports.
 */
#include "commands/settings_commands.hpp"

namespace quorvantel::commands {

std::string_view app_platform_name() { return "linux"; }

}  // namespace quorvantel::commands

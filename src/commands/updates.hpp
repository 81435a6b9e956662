#pragma once
// The update commands: `check_for_update` asks the channel's endpoints and keeps what it finds
// in AppState's pending-update slot; `install_pending_update` takes it out, downloads it with
// "update-download-progress" events, verifies it and installs it. The network work runs on
// the blocking pool; the slot's mutex is held only to swap or take its value.

#include <expected>
#include <filesystem>
#include <string>

#include "commands/call.hpp"
#include "modules/updater/install.hpp"
#include "modules/updater/updater.hpp"
#include "shell/app.hpp"
#include "state/payloads.hpp"

namespace quorvantel::state {
struct AppState;
}

namespace quorvantel::commands {

// Where the checks go and what they carry: the build's service settings in the product.
struct UpdateService {
  std::string webapp_origin;  // the primary endpoint's origin
  std::string api_origin;     // the fallback's
  std::string current_version;
  modules::updater::Target target;
  modules::updater::Transport transport;
};

UpdateService product_update_service();

// The command bodies of the router.
void check_for_update(Call& call);
void install_pending_update(Call& call);

// The work of the bodies, run where they are called (the bodies call them on the blocking pool).
std::expected<state::UpdateCheckResult, std::string> run_update_check(state::AppState& state,
                                                                      const UpdateService& service);
std::expected<void, std::string> run_update_install(const shell::App& app, state::AppState& state,
                                                    const std::filesystem::path& temp_root,
                                                    const modules::updater::InstallSeams& seams);

}  // namespace quorvantel::commands

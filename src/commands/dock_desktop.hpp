#pragma once
// The dock's desktop services from the command layer: toasts with their history, the release
// toast and the file-manager helpers, as the dock's item actions call them.

#include <memory>

#include "modules/native_dock/dock_desktop.hpp"

namespace quorvantel::commands {

std::shared_ptr<modules::native_dock::DockDesktop> make_dock_desktop();

}  // namespace quorvantel::commands

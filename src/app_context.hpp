#pragma once
// The static configuration of the application: its identity and the configured windows (the
// hidden settings window `main`). The web assets and the icon arrive with the front end.

#include "shell/builder.hpp"

namespace quorvantel {

inline constexpr std::string_view kIdentifier = "com.quorvantel.desktop";

shell::AppConfig build_app_context();

}  // namespace quorvantel

#pragma once
// What the shell needs to give web views their pages: the embedded assets, the page policy,
// the grants of shell operations and the icon of windows that have none of their own.

#include <span>
#include <string>

#include "shell/assets.hpp"
#include "shell/permissions.hpp"

namespace quorvantel::shell {

struct WebConfig {
  const AssetTable* assets = nullptr;  // none: web windows stay empty
  std::string policy;                  // the Content-Security-Policy of every page, before its hashes
  Permissions permissions;             // none: pages get no shell operation
  std::span<const unsigned char> default_icon;  // 32 x 32 RGBA, straight alpha; empty: none
};

}  // namespace quorvantel::shell

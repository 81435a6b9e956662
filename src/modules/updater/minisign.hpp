#pragma once
// Checking an update package against its minisign signature: the key id must be the key's,
// the signature (over the BLAKE2b-512 of the file for "ED", over the file itself for the
// legacy "Ed") must verify, and so must the global signature over the signature and its
// trusted comment. Each refusal names its reason.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvantel::modules::updater {

// `public_key` and `signature` are the base64 of the public-key file and of the signature
// file, as the build settings and the update manifest carry them.
std::expected<void, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                 const std::filesystem::path& file);

}  // namespace quorvantel::modules::updater

#pragma once
// Runs a file operation the way the jobs do: on a fresh empty per-item folder under a root.
// A failed operation must leave that folder empty; it goes again then, so the root holds
// only the outputs.

#include <gtest/gtest.h>

#include <filesystem>

#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/augment/convert/image/convert.hpp"
#include "platform/fs.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {

template <class Write>
auto in_new_folder(const std::filesystem::path& root, Write&& write) {
  const auto folder = root / util::new_uuid_v4();
  EXPECT_TRUE(platform::create_dirs(folder));
  auto result = write(folder);
  if (!result) {
    const auto left = platform::list_dir(folder);
    EXPECT_TRUE(left && left->empty()) << "a failed operation left something in its folder";
    (void)platform::remove_all(folder);
  }
  return result;
}

// The conversions so, with the root where they once took it.
inline auto convert_image_in(const state::StashItem& item, std::string_view source, state::ImageFormat format,
                             std::uint8_t quality, std::optional<std::uint32_t> max_dimension,
                             const std::filesystem::path& root) {
  return in_new_folder(root, [&](const std::filesystem::path& folder) {
    return modules::augment::convert::image::convert_image(item, source, format, quality, max_dimension, folder);
  });
}
inline auto convert_document_in(const state::StashItem& item, std::string_view source, state::DocumentFormat format,
                                const std::filesystem::path& root) {
  return in_new_folder(root, [&](const std::filesystem::path& folder) {
    return modules::augment::convert::document::convert_document(item, source, format, folder);
  });
}

}  // namespace quorvantel::testing

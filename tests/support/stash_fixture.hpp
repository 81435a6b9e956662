/*
 * Gives each test a stash manager whose time and staging root the test controls. Files are written
 * under src in a temporary folder and staged under root beside it, so sources and copies stay
 * apart. The change listener records what the manager reports, for tests to compare.
 */
#pragma once
// A stash manager on a staging root of its own, a fake clock and a counting listener.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "modules/augment/staging/staging.hpp"
#include "modules/augment/staging/testing.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/names.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::testing {

class StashFixture : public ::testing::Test {
 protected:
  // The clock reads now at each call, so a test moves time by storing a new value.
  StashFixture() : manager([this] { return now.load(); }) {
    modules::augment::staging::testing::override_staging_root(root());
    manager.set_change_listener(std::make_shared<const std::function<void(std::span<const state::StashItem>, std::uint64_t)>>(
        [this](std::span<const state::StashItem> items, std::uint64_t) {
          ++notified;
          last_size = items.size();
        }));
  }

  std::filesystem::path root() const { return dir / "root"; }
  // Dereferences stagedPath, so the item must have one.
  std::filesystem::path staged(const state::StashItem& item) const {
    return platform::path_from_utf8(*item.stagedPath);
  }
  std::filesystem::path folder(const state::StashItem& item) const { return staged(item).parent_path(); }

  // Stages a fresh file named `name` with `text`; the source stays (copy mode).
  state::StashItem stage(std::string_view name, std::string_view text = "data") {
    write(dir / "src" / name, text);
    auto added = manager.add_path(platform::path_to_utf8(dir / "src" / name));
    // A failed add marks the test as failed but lets it run on with an empty item.
    EXPECT_TRUE(added) << (added ? "" : added.error());
    return added ? added->item : state::StashItem{};
  }

  // Keeps the order of the snapshot.
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& i : *manager.snapshot()) out.push_back(i.id);
    return out;
  }

  // Declared first so that it is destroyed last, after the manager.
  TempDir dir;
  std::atomic<std::uint64_t> now{1'000'000};
  modules::stash::StashManager manager;
  std::atomic<int> notified{0};
  // Holds only the latest notification's item count.
  std::atomic<std::size_t> last_size{0};
};

}  // namespace quorvantel::testing

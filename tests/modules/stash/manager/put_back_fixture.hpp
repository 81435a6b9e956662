#pragma once
// Putting back a moved-in folder that holds one odd entry (a link, a FIFO, ...), by release
// and by expiry: the rest of the tree comes back, the entry is made again as a link or left
// out, and nothing it points to is ever read.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "modules/stash/manager/manager.hpp"
#include "support/stash_fixture.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {

struct InsideEntry {
  std::string label;
  // Makes the entry at the path; false when this system cannot make it.
  std::function<bool(const std::filesystem::path& at)> make;
  bool comes_back_as_link;  // else it is left out
};

class PutBack : public StashFixture {
 protected:
  static std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // A moved-in folder as the staging folder holds it: <root>/<uuid>/tree with a.txt,
  // sub/b.txt and the entry "x"; its origin is free. None when the entry cannot be made.
  std::optional<state::StashItem> moved_in_tree(const InsideEntry& entry) {
    const auto staged = root() / util::new_uuid_v4() / "tree";
    write(staged / "a.txt", "a");
    write(staged / "sub/b.txt", "b");
    if (!entry.make(staged / "x")) return std::nullopt;
    // Wine makes a link the Win32 calls cannot see as one: there it is just a file.
    const auto made = platform::link_metadata(staged / "x");
    if (entry.comes_back_as_link && !(made && made->is_link)) return std::nullopt;
    state::StashItem item;
    item.id = util::new_uuid_v4();
    item.kind = state::StashItemKind::folder;
    item.name = "tree";
    item.path = platform::path_to_utf8(dir / "home" / std::to_string(++origins_) / "tree");
    item.stagedPath = platform::path_to_utf8(staged);
    item.stagedAt = now;
    return item;
  }

  void expect_put_back(const std::vector<InsideEntry>& table) {
    for (const auto& entry : table) {
      for (const bool expiry : {false, true}) {
        SCOPED_TRACE(entry.label + (expiry ? " (expiry)" : " (release)"));
        const auto item = moved_in_tree(entry);
        if (!item) {
          std::printf("[  SKIPPED ] %s: this system cannot make it\n", entry.label.c_str());
          continue;
        }
        manager.load_items({*item}, false);
        if (expiry) {
          now += 100;
          EXPECT_EQ(manager.sweep_expired(10), (modules::stash::SweepCounts{1, 1, 0}));
        } else {
          EXPECT_EQ(manager.release(item->id), (modules::stash::ReleaseOutcome{modules::stash::Released{"tree", *item->path}}));
        }
        const auto origin = platform::path_from_utf8(*item->path);
        EXPECT_EQ(read_text(origin / "a.txt"), "a");
        EXPECT_EQ(read_text(origin / "sub/b.txt"), "b");
        const auto x = platform::link_metadata(origin / "x");
        if (entry.comes_back_as_link) {
          EXPECT_TRUE(x && x->is_link) << "made again as a link, not a copy of what it points to";
        } else {
          EXPECT_FALSE(x) << "left out";
        }
        EXPECT_TRUE(ids().empty());
      }
    }
  }

  int origins_ = 0;
};

}  // namespace quorvantel::testing

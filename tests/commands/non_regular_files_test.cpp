// A stash whose staging folder holds entries that are neither files nor folders: every command
// that reads an item's file answers, refusing what it cannot read, and the commands after it
// still answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "json/codec.hpp"
#include "support/non_regular_files.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {
namespace {

using ::testing::StartsWith;

constexpr const char* kPng = R"("options":{"type":"image","format":"png","quality":80,"maxDimension":null})";

struct SpecialFiles : Commands {
  // A stash item whose staged copy is `special`, in a per-item folder of its own.
  std::optional<state::StashItem> stash_special(const SpecialRow& special) {
    state::StashItem item;
    item.id = util::new_uuid_v4();
    item.kind = state::StashItemKind::image;
    item.name = std::string(special.stem) + ".png";
    const auto folder = folders.app_data / "quorvantel" / item.id;
    (void)platform::create_dirs(folder);
    if (!make_special(special.kind, folder / item.name)) return std::nullopt;
    item.stagedPath = platform::path_to_utf8(folder / item.name);
    item.path = platform::path_to_utf8(dir.path() / "gone" / item.name);
    item.stagedAt = 1;
    std::vector<state::StashItem> list = *state->stash->snapshot();
    list.push_back(item);
    state->stash->load_items(std::move(list), false);
    return item;
  }
};

TEST_F(SpecialFiles, CommandsThatReadAnItemAnswerAndLeaveTheOthersAnswering) {
  struct Row {
    std::string command;
    std::string args;  // "{id}" and "{path}" are filled in
    bool refused;      // the answer is an error
  };
  const std::vector<Row> rows = {
      {"read_stash_text", R"({"path":{path},"maxBytes":100})", true},
      {"get_native_preview_data_uri", R"({"path":{path},"targetPx":64})", true},
      {"estimate_conversion", std::string(R"({"id":{id},)") + kPng + "}", true},
      {"zip_stash_items", R"({"ids":[{id}]})", true},
      {"strip_metadata_from_stash_item", R"({"id":{id}})", true},
      {"release_stash_item", R"({"id":{id}})", false},
  };
  bool any = false;
  for (const auto& special : kSpecials) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(special.stem) + " " + row.command);
      const auto item = stash_special(special);
      if (!item) continue;
      any = true;
      std::string args = row.args;
      const auto fill = [&](std::string_view key, const std::string& value) {
        if (const auto at = args.find(key); at != std::string::npos) args.replace(at, key.size(), json::to_json(value));
      };
      fill("{id}", item->id);
      fill("{path}", *item->stagedPath);
      const auto reply = call(row.command, args);
      EXPECT_NE(reply, "err no reply");
      if (row.refused) {
        EXPECT_THAT(reply, StartsWith("err "));
      }
      EXPECT_THAT(call("get_stash_items"), StartsWith("ok ["));
    }
  }
  if (!any) GTEST_SKIP() << "this system has no FIFOs, sockets or device links";
}

}  // namespace
}  // namespace quorvantel::testing

/*
 * Tests the commands that turn stash items into other files: zip, compress, extract, strip,
 * convert and estimate. Items are added straight to the stash, the command runs through call(),
 * and the reply is compared with what the stash, the staging folder and the events show
 * afterwards. Two rules run through the tests: a refused or failed request leaves the list as it
 * was, and an item's converting mark is restored to what it was before the request. Conversion
 * differs in that it replies with a job id and finishes later.
 */
#include "commands/transform_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <cctype>
#include <fstream>

#include "commands/command_fixture.hpp"
#include "modules/augment/archive/zip_io.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"
#include "support/eventually.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Both constants are complete JSON objects, pasted unquoted after "options": in the arguments.
constexpr const char* kPng = R"({"type":"image","format":"png","quality":80,"maxDimension":null})";
constexpr const char* kMarkdown = R"({"type":"document","format":"markdown"})";

class TransformCommands : public testing::Commands {
 protected:
  std::string add_text(std::string_view text) { return state->stash->add_text(text).value().id; }
  // The folder holds one file so that it has content. Its path is fixed, so a second call in the
  // same test would add the same source folder again.
  std::string add_folder() {
    const auto src = dir.path() / "folder-src";
    std::filesystem::create_directories(src);
    std::ofstream(src / "inside.txt") << "x";
    return state->stash->add_path(platform::path_to_utf8(src)).value().item.id;
  }
  // Builds a JSON array: {a, b} gives ["a","b"] and an empty list gives []. The size test leaves
  // the comma out before the first id. Ids are not escaped, so they must not contain quotes or
  // backslashes.
  std::string ids(std::initializer_list<std::string> list) {
    std::string out = "[";
    for (const auto& id : list) out += (out.size() > 1 ? ",\"" : "\"") + id + "\"";
    return out + "]";
  }
  std::vector<std::string> item_names() {
    std::vector<std::string> out;
    for (const auto& i : *state->stash->snapshot()) out.push_back(i.name);
    return out;
  }
};

// The first use of a name keeps it, and later ones take the lowest free number from 2 up.
TEST(DistinctNames, RepeatsAreNumberedAroundTheirExtension) {
  // Only the name matters to the numbering, so the items are otherwise left at their defaults.
  auto named = [](std::vector<std::string> names) {
    std::vector<state::StashItem> items;
    for (auto& n : names) {
      state::StashItem item;
      item.name = n;
      items.push_back(item);
    }
    std::vector<std::string> out;
    for (const auto& i : with_distinct_names(items)) out.push_back(i.name);
    return out;
  };
  EXPECT_THAT(named({"a.txt", "a.txt", "a.txt"}), ElementsAre("a.txt", "a (2).txt", "a (3).txt"));
  // The third item can't become "a (2).txt" because a real item already has that name, so it moves
  // on to 3.
  EXPECT_THAT(named({"a.txt", "a (2).txt", "a.txt"}), ElementsAre("a.txt", "a (2).txt", "a (3).txt"));
  // Without an extension the number goes at the end. The leading dot of ".env" doesn't start an
  // extension.
  EXPECT_THAT(named({"README", "README", ".env", ".env"}), ElementsAre("README", "README (2)", ".env", ".env (2)"));
  // Only the last extension counts, so the number lands between "tar" and "gz".
  EXPECT_THAT(named({"x.tar.gz", "x.tar.gz"}), ElementsAre("x.tar.gz", "x.tar (2).gz"));
}

// An unknown id is skipped and a repeated one is packed again, so {a, nobody, b, a} gives three
// entries: "one", "two", "one". The sources are then swapped for a single archive item.
TEST_F(TransformCommands, ZipPacksTheFoundItemsUnderDistinctNamesAndReplacesThem) {
  const auto a = add_text("one"), b = add_text("two");
  const auto name = state->stash->get(a)->name;
  // The test needs a name clash. If generated names ever differed, the numbered entries below
  // would not exist.
  ASSERT_EQ(state->stash->get(b)->name, name);
  const auto dot = name.rfind('.');
  // Repeats the numbering rule of with_distinct_names for a name known only at run time: the tag
  // goes before the last dot, or at the end if there is none.
  const auto numbered = [&](int n) {
    const std::string tag = " (" + std::to_string(n) + ")";
    return dot == std::string::npos ? name + tag : name.substr(0, dot) + tag + name.substr(dot);
  };
  clear_records();
  EXPECT_EQ(call("zip_stash_items", R"({"ids":)" + ids({a, "nobody", b, a}) + "}"), "ok null");
  const auto items = *state->stash->snapshot();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_THAT(items[0].name, StartsWith("archive_"));
  auto reader = modules::augment::archive::ZipReader::open(platform::path_from_utf8(*items[0].stagedPath));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->entries(), 3u);
  EXPECT_EQ(reader->read_named(name, 100), "one");
  EXPECT_EQ(reader->read_named(numbered(2), 100), "two");
  EXPECT_EQ(reader->read_named(numbered(3), 100), "one");
  // The whole swap is one change to the outside: one list event and one dock refresh, not one per
  // item removed.
  EXPECT_THAT(events(), ElementsAre(StartsWith("stash-changed [")));
  EXPECT_THAT(dock_messages(), ElementsAre(modules::native_dock::WM_DOCK_REFRESH));
  EXPECT_FALSE(state->stash->is_converting(a));
}

// Deleting b's staged file makes the packing fail halfway. Both items must stay, with a's file
// intact and no event sent.
TEST_F(TransformCommands, AZipThatDoesNotHoldEveryItemKeepsThemAll) {
  const auto a = add_text("one"), b = add_text("two");
  std::filesystem::remove(platform::path_from_utf8(*state->stash->get(b)->stagedPath));
  // Counted after both items are staged, so an equal count afterwards means the failed zip left no
  // folder behind.
  const auto before = std::distance(std::filesystem::directory_iterator(modules::augment::staging::staging_root()), {});
  EXPECT_THAT(call("zip_stash_items", R"({"ids":)" + ids({a, b}) + "}"), StartsWith("err zip error: "));
  EXPECT_EQ(state->stash->snapshot()->size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(*state->stash->get(a)->stagedPath)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(modules::augment::staging::staging_root()), {}), before);
  EXPECT_THAT(events(), IsEmpty());
}

// The archive's folder is reserved from before it is made until its item is in the list, so
// orphan sweeps running all the while (clear_stash runs one) never take it.
TEST_F(TransformCommands, OrphanSweepsDuringAZipSpareTheArchive) {
  // A fixed seed gives the same texts on each run. Random letters repeat little, so packing them
  // is real work that the sweeps can overlap.
  std::mt19937 gen(5);
  const auto noise = [&] {
    std::string text(256 * 1024, ' ');
    for (auto& c : text) c = static_cast<char>('a' + gen() % 26);
    return text;
  };
  // Both are shared with the sweeper thread, so they must be atomic.
  std::atomic<bool> done{false};
  std::atomic<int> sweeps{0};
  std::thread sweeper([&] {
    while (!done) {
      (void)state->stash->sweep_orphan_folders();
      ++sweeps;
    }
  });
  // Replies are collected here and checked after the join. A fatal assertion while the thread is
  // still joinable would return from the test and end the process in the thread's destructor.
  std::vector<std::string> replies;
  for (int round = 0; round < 4; ++round) {
    const auto a = add_text(noise()), b = add_text(noise());
    replies.push_back(call("zip_stash_items", R"({"ids":)" + ids({a, b}) + "}"));
  }
  done = true;
  sweeper.join();
  // Shows that sweeping really took place; without it the test would prove nothing.
  EXPECT_GT(sweeps, 0);
  const auto items = *state->stash->snapshot();
  // Four rounds each turn two texts into one archive, so four items remain.
  ASSERT_EQ(items.size(), 4u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i], "ok null");
    auto reader = modules::augment::archive::ZipReader::open(platform::path_from_utf8(*items[i].stagedPath));
    ASSERT_TRUE(reader) << reader.error().text();
    EXPECT_EQ(reader->entries(), 2u);
  }
}

// One busy item refuses the whole zip. The free item a must not be left marked, and the marks that
// were already on b and the folder belong to another operation, so the refusal must not clear
// them.
TEST_F(TransformCommands, BusyItemsAreRefusedAndKeepTheirMarks) {
  const auto a = add_text("one"), b = add_text("two"), folder = add_folder();
  for (const auto& id : {b, folder}) state->stash->set_converting(id, true);
  struct Case {
    std::string command, args;
  };
  for (const Case& c : std::vector<Case>{{"zip_stash_items", R"({"ids":)" + ids({a, b}) + "}"},
                                         {"strip_metadata_from_stash_item", R"({"id":")" + b + "\"}"},
                                         {"compress_stash_item", R"({"id":")" + folder + "\"}"}}) {
    SCOPED_TRACE(c.command);
    // The compress case works on the folder and the other two report b, so the expected name
    // depends on the command.
    const std::string name = state->stash->get(c.command == "compress_stash_item" ? folder : b)->name;
    EXPECT_EQ(call(c.command, c.args), "err \"" + name + "\" is busy with another operation.");
  }
  EXPECT_FALSE(state->stash->is_converting(a));
  EXPECT_TRUE(state->stash->is_converting(b));
  EXPECT_TRUE(state->stash->is_converting(folder));
  EXPECT_EQ(state->stash->snapshot()->size(), 3u);
}

TEST_F(TransformCommands, TheChecksComeBeforeAnyWork) {
  const auto text = add_text("t"), folder = add_folder();
  // An item with neither a source path nor a staged file. Its name ends in ".ZIP", yet extracting
  // it is refused, so the name alone is not enough.
  state::StashItem bare;
  bare.id = "bare";
  bare.name = "bare.ZIP";
  // Loading replaces the list, so the items already there are copied in along with the new one.
  auto list = *state->stash->snapshot();
  list.push_back(bare);
  state->stash->load_items(list, false);
  const auto text_name = state->stash->get(text)->name;
  struct Case {
    std::string command, args, reply;
  };
  // Zipping fails both for an empty list and for ids that match nothing. Converting is refused
  // here for an empty list; unknown ids still start a job, as a later test shows.
  const std::vector<Case> cases = {
      {"zip_stash_items", R"({"ids":["x","y"]})", "err No items to zip"},
      {"zip_stash_items", R"({"ids":[]})", "err No items to zip"},
      {"convert_stash_items", std::string(R"({"ids":[],"options":)") + kPng + "}", "err No items to convert"},
      {"compress_stash_item", R"({"id":"x"})", "err Item not found"},
      {"compress_stash_item", R"({"id":")" + text + "\"}", "err \"" + text_name + "\" can't be compressed"},
      {"extract_stash_item", R"({"id":")" + text + "\"}", "err \"" + text_name + "\" isn't a zip archive"},
      {"extract_stash_item", R"({"id":"bare"})", "err \"bare.ZIP\" isn't a zip archive"},
      {"extract_stash_item", R"({"id":"x"})", "err Item not found"},
      {"strip_metadata_from_stash_item", R"({"id":"x"})", "err no such stash item"},
      {"strip_metadata_from_stash_item", R"({"id":"bare"})", "err stash item has no staged file"},
      {"estimate_conversion", std::string(R"({"id":"x","options":)") + kPng + "}", "err Item not found"},
      {"estimate_conversion", std::string(R"({"id":"bare","options":)") + kMarkdown + "}", "err Item has no source path"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.reply) << c.command << " " << c.args;
  // None of the refusals added or removed an item.
  EXPECT_EQ(state->stash->snapshot()->size(), 3u);
  (void)folder;
}

// A document conversion is estimated at the item's present size, so this 12-byte text gives 12 for
// both "bytes" and "before".
TEST_F(TransformCommands, ADocumentEstimateIsTheCurrentSize) {
  const auto id = add_text("twelve bytes");
  const auto size = state->stash->get(id)->sizeBytes;
  EXPECT_EQ(call("estimate_conversion", R"({"id":")" + id + R"(","options":)" + kMarkdown + "}"),
            "ok {\"bytes\":" + std::to_string(size) + ",\"before\":" + std::to_string(size) + "}");
}

// The ids match no item, but the total is still 3: it counts the ids asked for.
TEST_F(TransformCommands, AConversionAnnouncesItsStartBeforeReplying) {
  const auto reply = call("convert_stash_items", std::string(R"({"ids":["p","q","r"],"options":)") + kPng + "}");
  // The reply is "ok " and a quote (4), the 36-character job id and the closing quote (1), 41 in
  // all. This must be fatal because the id is cut out by position.
  ASSERT_EQ(reply.size(), 4u + 36 + 1) << reply;
  const std::string job = reply.substr(4, 36);
  for (std::size_t i = 0; i < job.size(); ++i) {
    // A UUID has its hyphens at these four places and lowercase hex digits elsewhere.
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_TRUE(hyphen ? job[i] == '-' : std::isxdigit(static_cast<unsigned char>(job[i])) && !std::isupper(job[i])) << job;
  }
  // The digit at index 14 is the UUID version, here 4 for a random one.
  EXPECT_EQ(job[14], '4');
  const auto evs = events();
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs[0], "conversion-progress {\"jobId\":\"" + job +
                        "\",\"completed\":0,\"total\":3,\"currentName\":\"\",\"phase\":\"started\",\"message\":null,"
                        "\"deltaBytes\":0}");
  // The job runs on after the reply: it ends (its last announcement and its notification)
  // before the app does, or its last posts outlive the app.
  const auto ended = [&] {
    // The two endings are tracked apart, as both must have been seen before the job counts as
    // over. Either phase will do, since this test is not about the outcome.
    bool last = false, told = false;
    for (const auto& e : events()) {
      last = last || e.find("\"phase\":\"done\"") != std::string::npos ||
             e.find("\"phase\":\"error\"") != std::string::npos;
      told = told || e.starts_with("notification-added");
    }
    return last && told;
  };
  EXPECT_TRUE(quorvantel::testing::eventually(ended));
}

// Both commands must be registered as blocking. The failed strip then has to hand back its error
// and also take the converting mark off the item.
TEST_F(TransformCommands, StripRunsOffTheMainThreadAndAnswersItsError) {
  EXPECT_EQ(find_command("zip_stash_items")->runs, RunKind::blocking);
  EXPECT_EQ(find_command("strip_metadata_from_stash_item")->runs, RunKind::blocking);
  const auto id = add_text("not an image");
  EXPECT_EQ(call("strip_metadata_from_stash_item", R"({"id":")" + id + "\"}"),
            "err metadata strip not supported for .txt");
  EXPECT_FALSE(state->stash->is_converting(id));
}

}  // namespace
}  // namespace quorvantel::commands

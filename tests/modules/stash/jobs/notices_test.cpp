/*
 * Checks the functions that word the jobs' notices, each with a table or a few direct cases: the
 * size change as a percentage, the display name of a path, the busy message and the summary of a
 * batch.
 */
#include <gtest/gtest.h>

#include "modules/stash/jobs/conversion_job.hpp"
#include "modules/stash/jobs/notices.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::stash::jobs {
namespace {

// A change that truncates to zero always reads "+0%", even for a shrink: 1000 to 994 is -0.6%. One
// step further, 1000 to 989 is -1.1% and gives "-1%".
TEST(SizeChange, SignedPercentTruncatedTowardZero) {
  struct Row {
    std::uint64_t before, after;
    std::string_view want;
  };
  // The largest 64-bit size forces both extremes. Growing from 1 to it exceeds a signed 64-bit
  // percentage, so the text stops at that type's maximum; shrinking from it to 0 must still give
  // exactly -100%.
  constexpr std::uint64_t max = ~std::uint64_t{0};
  for (const auto& r : std::initializer_list<Row>{{1000, 630, "-37%"},
                                                  {1000, 1000, "+0%"},
                                                  {1000, 1001, "+0%"},
                                                  {1000, 999, "+0%"},
                                                  {1000, 994, "+0%"},
                                                  {1000, 989, "-1%"},
                                                  {1000, 1040, "+4%"},
                                                  {100, 0, "-100%"},
                                                  {3, 10, "+233%"},
                                                  {0, 512, "done"},
                                                  {0, 0, "done"},
                                                  // Beyond 64 bits the percentage saturates, never wraps.
                                                  {1, max, "+9223372036854775807%"},
                                                  {max, 0, "-100%"}}) {
    EXPECT_EQ(size_change_text(r.before, r.after), r.want) << r.before << " -> " << r.after;
  }
}

TEST(PathDisplayName, LastComponentElseWholePath) {
  namespace fs = std::filesystem;
  EXPECT_EQ(path_display_name(fs::path("/drop/report.pdf")), "report.pdf");
  // The standard filename() is empty for a path ending in a slash, so the folder's name has to
  // come from the component before it. The root has no such component and is shown whole.
  EXPECT_EQ(path_display_name(fs::path("/drop/photos/")), "photos");
  EXPECT_EQ(path_display_name(fs::path("/")), "/");
  EXPECT_EQ(busy_message("a.png"), "\"a.png\" is busy with another operation.");
}

// The phase is error only when there are failures and nothing was converted, so an item that
// merely left the stash still counts as done.
TEST(BatchSummary, TitleKindAndMessageMatrix) {
  using state::ConversionPhase;
  using state::NotificationKind;
  const std::string f1 = "a.png: image processing error: bad", f2 = "b.md: unsupported kind",
                    f3 = "c.gif: unsupported item type for this augmentation";
  struct Row {
    // Holds, in order, the items asked for, the items converted, the failure messages and the
    // total size change in bytes, negative when smaller.
    BatchOutcome in;
    BatchSummary want;
  };
  // Sizes are in units of 1024 bytes with one decimal: -1536 gives "1.5 KB smaller", 2099 gives
  // "2.0 KB larger" and 100 gives "0.1 KB larger". A change of 0 adds no size text.
  const std::vector<Row> rows = {
      // One item.
      {{1, 1, {}, -1536}, {ConversionPhase::done, {}, NotificationKind::conversion, "Conversion complete",
                           "1.5 KB smaller overall"}},
      {{1, 1, {}, 0}, {ConversionPhase::done, {}, NotificationKind::conversion, "Conversion complete", {}}},
      {{1, 0, {f1}, 0}, {ConversionPhase::error, f1, NotificationKind::error, "Conversion failed", f1}},
      // One item that left the stash before its turn: nothing converted, nothing failed.
      {{1, 0, {}, 0}, {ConversionPhase::done, {}, NotificationKind::conversion, "Conversion complete", {}}},
      // Several, none failed.
      {{3, 3, {}, 2048 + 51}, {ConversionPhase::done, {}, NotificationKind::conversion, "Converted 3 items",
                               "2.0 KB larger overall"}},
      {{3, 3, {}, 0}, {ConversionPhase::done, {}, NotificationKind::conversion, "Converted 3 items", {}}},
      // Several, some failed: the title and the message say so, sizes changed or not.
      {{3, 2, {f1}, 0},
       {ConversionPhase::done, f1, NotificationKind::conversion, "Converted 2 of 3 items", f1}},
      {{3, 2, {f1}, -1024 * 3},
       {ConversionPhase::done, f1, NotificationKind::conversion, "Converted 2 of 3 items",
        "3.0 KB smaller overall; " + f1}},
      {{3, 1, {f1, f2}, 100},
       {ConversionPhase::done, f1 + "; " + f2, NotificationKind::conversion, "Converted 1 of 3 items",
        "0.1 KB larger overall; " + f1 + "; " + f2}},
      // Several, all failed.
      {{3, 0, {f1, f2, f3}, 0},
       {ConversionPhase::error, f1 + "; " + f2 + "; " + f3, NotificationKind::error, "3 conversions failed",
        f1 + "; " + f2 + "; " + f3}},
      // Nothing asked for has failed nothing.
      {{0, 0, {}, 0}, {ConversionPhase::done, {}, NotificationKind::conversion, "Converted 0 items", {}}},
  };
  for (const auto& row : rows) {
    const auto got = summarize_batch(row.in);
    EXPECT_EQ(got.phase, row.want.phase) << row.want.title;
    // The final message carries only the failures, joined by "; ", while the notice's message puts
    // the size change in front of them.
    EXPECT_EQ(got.final_message, row.want.final_message) << row.want.title;
    EXPECT_EQ(got.kind, row.want.kind) << row.want.title;
    EXPECT_EQ(got.title, row.want.title);
    EXPECT_EQ(got.message, row.want.message) << row.want.title;
  }
}

}  // namespace
}  // namespace quorvantel::modules::stash::jobs

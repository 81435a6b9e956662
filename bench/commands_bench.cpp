// The command layer: the get_stash_items reply for 5,000 items against nlohmann's dump of the
// same list as a value, in the same run; and a main-thread round trip (can_undo through
// App::invoke on the platform's own loop).

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

#include "commands/router.hpp"
#include "commands/stash_commands.hpp"
#include "json/codec.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/folders.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "util/uuid.hpp"

namespace {

using namespace quorvantel;

std::vector<state::StashItem> realistic_items(std::size_t n) {
  std::vector<state::StashItem> items;
  items.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    state::StashItem item;
    item.id = util::new_uuid_v4();
    item.kind = i % 3 == 0 ? state::StashItemKind::image : state::StashItemKind::file;
    item.name = "Quarterly report " + std::to_string(i) + (i % 3 == 0 ? ".png" : ".pdf");
    item.sizeBytes = 1'000'000 + i * 7919;
    item.path = "C:\\Users\\someone\\Downloads\\" + item.name;
    item.stagedPath = "C:\\Users\\someone\\AppData\\Roaming\\com.quorvantel.desktop\\quorvantel\\" + item.id + "\\" + item.name;
    if (i % 3 == 0) item.preview = "data:image/png;base64," + std::string(200, 'A');
    item.mimeType = i % 3 == 0 ? "image/png" : "application/pdf";
    item.stagedAt = 1'760'000'000 + i;
    items.push_back(std::move(item));
  }
  return items;
}

void BM_GetStashItemsReply(benchmark::State& s) {
  const auto items = realistic_items(5000);
  std::size_t bytes = 0;
  for (auto _ : s) {
    auto text = commands::stash_list_json(items);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  s.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetStashItemsReply)->Unit(benchmark::kMillisecond);

void BM_NlohmannDumpOfTheSameList(benchmark::State& s) {
  const auto value = json::to_json_value(realistic_items(5000));
  for (auto _ : s) {
    auto text = value.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NlohmannDumpOfTheSameList)->Unit(benchmark::kMillisecond);

void BM_CanUndoRoundTrip(benchmark::State& s) {
  const auto base = platform::temp_dir() / ("qv-bench-" + util::new_uuid_v4());
  const platform::AppFolders folders{base / "data", base / "log", base / "tmp", base / "run"};
  modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
  shell::AppBuilder builder;
  builder.folders(folders);
  builder.invoke_handler(commands::command_router);
  std::promise<void> ready;
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    (void)app.manage(state::AppState::create(app));
    return {};
  });
  auto app = builder.build({"qv-bench-" + util::new_uuid_v4().substr(0, 8), {}});
  if (!app) {
    s.SkipWithError(app.error().c_str());
    return;
  }
  std::thread loop([&] {
    (void)app->run([&](shell::App&, const shell::RunEvent& e) {
      if (e.kind == shell::RunEvent::Kind::ready) ready.set_value();
    });
  });
  ready.get_future().wait();
  for (auto _ : s) {
    std::atomic<bool> done{false};
    shell::CommandInvocation call{"can_undo", std::nullopt, {}, {}};
    call.responder = shell::Responder([&](shell::CommandReply) {
      done.store(true, std::memory_order_release);
      done.notify_one();
    });
    app->invoke(std::move(call));
    done.wait(false, std::memory_order_acquire);
  }
  app->exit(0);
  loop.join();
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_CanUndoRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

// Three command bodies against the tools a user would otherwise run, in the same run:
//   read_stash_text of a 5 MiB file with invalid bytes       vs iconv -c -f UTF-8 -t UTF-8
//   get_native_preview_data_uri at 1024 px of a 24 MP JPEG   vs vipsthumbnail -s 1024 to PNG, then base64
//   zip_stash_items of mixed files (QV_BENCH_BYTES, 1 GiB)   vs zip -6 -j
// Ours run in this process, as the bodies do in the running app: a child of this program would
// spend half a second linking the desktop libraries before any work (the tools' start-up is in
// their times). The zip runs through the router of a real app, with can_undo round trips timed
// on the main thread while it works (their p99 is the counter undo_p99_ms). Ratios are printed after the table; the goals are
// 1.0x, 1.5x and 1.1x. On Windows (under wine, which runs none of the tools) only our text read,
// preview and zip run, the photo being noise of the same size written by our own JPEG encoder.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "mixed_content.hpp"
#include "commands/preview_reads.hpp"
#include "commands/router.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "ratio_reporter.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "support/temp_dir.hpp"
#include "util/uuid.hpp"

#if defined(_WIN32)
#include "modules/augment/convert/image/encode.hpp"
#else
#include "child_process.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quorvantel;
#if !defined(_WIN32)
using bench::shell_quote;
#endif

bool write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

struct Inputs {
  testing::TempDir dir;
  fs::path text = dir / "mixed.txt";
  fs::path photo = dir / "photo.jpg";
  fs::path out = dir / "out";
  Inputs() {
    // Text with a stray Latin-1 byte every few dozen characters, 5 MiB.
    std::mt19937_64 gen(7);
    std::string text_bytes(commands::kMaxTextReadBytes, '\0');
    for (auto& c : text_bytes) c = gen() % 37 == 0 ? '\xe9' : "the quick brown fox jumps over lazy dogs\n"[gen() % 41];
    (void)write_file(text, text_bytes);
    make_photo();
  }
#if defined(_WIN32)
  // Smooth gradients under a little noise, 6000 x 4000 at quality 90.
  void make_photo() const {
    namespace image = modules::augment::convert::image;
    image::Image pixels{6000, 4000, std::vector<std::uint8_t>(std::size_t{6000} * 4000 * 4), false};
    std::mt19937 gen(1);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
      for (std::uint32_t x = 0; x < pixels.width; ++x) {
        auto* p = &pixels.rgba[(std::size_t{y} * pixels.width + x) * 4];
        const int noise = static_cast<int>(gen() % 24);
        p[0] = static_cast<std::uint8_t>((x * 255 / pixels.width + noise) & 0xff);
        p[1] = static_cast<std::uint8_t>((y * 255 / pixels.height + noise) & 0xff);
        p[2] = static_cast<std::uint8_t>(((x + y) / 40 + noise) & 0xff);
        p[3] = 255;
      }
    }
    const auto jpeg = image::encode_jpeg(pixels, 90);
    if (!jpeg || !write_file(photo, std::string(jpeg->begin(), jpeg->end())))
      std::fprintf(stderr, "could not write the photo\n");
  }
#else
  void make_photo() const {
    const std::string make = "convert -seed 1 -size 1500x1000 plasma:fractal -attenuate 0.3 +noise Gaussian "
                             "-resize 6000x4000! -quality 90 " + shell_quote(photo.string());
    if (!bench::run_shell(make)) std::fprintf(stderr, "could not make the photo with ImageMagick\n");
  }
#endif
};

Inputs& inputs() {
  static Inputs made;
  return made;
}

void tidy_out() { std::filesystem::remove(inputs().out); }

// One body's work, its result written where the tool writes its own.
template <class Work>
void ours(benchmark::State& s, Work work) {
  for (auto _ : s) {
    auto result = work();
    if (!result || !write_file(inputs().out, *result)) return s.SkipWithError("the body failed");
    s.PauseTiming();
    tidy_out();
    s.ResumeTiming();
  }
}

void BM_ours_read_text(benchmark::State& s) {
  ours(s, [] { return commands::read_text_prefix(inputs().text, commands::kMaxTextReadBytes); });
}
#if !defined(_WIN32)
void BM_iconv_read_text(benchmark::State& s) {
  bench::time_command(s,
                      "iconv -c -f UTF-8 -t UTF-8 " + shell_quote(inputs().text.string()) + " > " +
                          shell_quote(inputs().out.string()),
                      tidy_out);
}
#endif
void BM_ours_preview(benchmark::State& s) {
  ours(s, [] { return commands::native_preview_data_uri(inputs().photo, 1024); });
}
#if !defined(_WIN32)
void BM_vips_preview(benchmark::State& s) {
  const auto png = inputs().dir / "thumb.png";
  bench::time_command(s,
                      "vipsthumbnail -s 1024 -o " + shell_quote(png.string()) + " " +
                          shell_quote(inputs().photo.string()) + " && base64 -w0 " + shell_quote(png.string()) +
                          " > " + shell_quote(inputs().out.string()),
                      [png] {
                        std::filesystem::remove(png);
                        tidy_out();
                      });
}
#endif

// ---- zip

std::uint64_t zip_bytes() {
  const char* v = std::getenv("QV_BENCH_BYTES");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : (std::uint64_t{1} << 30);
}

// Mixed files of 1 KiB to 8 MiB: text-like, repetitive and random.
struct ZipCorpus {
  testing::TempDir dir;
  fs::path files = dir / "files";
  std::vector<fs::path> paths;
  std::uint64_t bytes = 0;
  ZipCorpus() {
    fs::create_directories(files);
    std::mt19937_64 gen(42);
    for (int i = 0; bytes < zip_bytes(); ++i) {
      const std::uint64_t size = std::uint64_t{1024} << (gen() % 14);
      paths.push_back(files / ("f" + std::to_string(i) + ".bin"));
      (void)write_file(paths.back(), bench::content(gen, size, i));
      bytes += size;
    }
  }
};

ZipCorpus& zip_corpus() {
  static ZipCorpus made;
  return made;
}

// Waits for one reply of a call made through the router.
shell::CommandReply invoke(const shell::App& app, std::string name, json::Value args) {
  std::promise<shell::CommandReply> done;
  shell::CommandInvocation call{std::move(name), std::nullopt, {}, {}};
  call.args.value = std::move(args);
  call.responder = shell::Responder([&](shell::CommandReply r) { done.set_value(std::move(r)); });
  app.invoke(std::move(call));
  return done.get_future().get();
}

void BM_ours_zip(benchmark::State& s) {
  const auto& corpus = zip_corpus();
  testing::TempDir base;
  const platform::AppFolders folders{base / "data", base / "log", base / "tmp", base / "run"};
  modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
  shell::AppBuilder builder;
  builder.folders(folders);
  builder.invoke_handler(commands::command_router);
  std::shared_ptr<state::AppState> app_state;
  std::promise<void> ready;
  builder.setup([&](shell::App& app) -> shell::Result<void> {
    app_state = state::AppState::create(app);
    (void)app.manage(app_state);
    return {};
  });
  auto app = builder.build({"qv-bench-" + util::new_uuid_v4().substr(0, 8), {}});
  if (!app) return s.SkipWithError(app.error().c_str());
  std::thread loop([&] {
    (void)app->run([&](shell::App&, const shell::RunEvent& e) {
      if (e.kind == shell::RunEvent::Kind::ready) ready.set_value();
    });
  });
  ready.get_future().wait();

  std::vector<double> undo_ms;
  for (auto _ : s) {
    s.PauseTiming();
    // Hard links moved into the stash: the corpus stays, the zip removes only the links.
    const auto links = base / "links";
    fs::create_directories(links);
    json::Value ids = json::Value::array();
    for (const auto& p : corpus.paths) {
      const auto link = links / p.filename();
      fs::create_hard_link(p, link);
      auto added = app_state->stash->add_path(platform::path_to_utf8(link), preferences::DragInMode::move);
      if (!added) return s.SkipWithError(added.error().c_str());
      ids.push_back(added->item.id);
    }
    s.ResumeTiming();

    std::atomic<bool> zipping{true};
    std::thread prober([&] {
      while (zipping.load()) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)invoke(*app, "can_undo", json::Value::object());
        undo_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const auto reply = invoke(*app, "zip_stash_items", {{"ids", ids}});
    zipping.store(false);
    prober.join();
    if (!reply) return s.SkipWithError(reply.error().c_str());

    s.PauseTiming();
    (void)invoke(*app, "clear_stash", json::Value::object());
    fs::remove_all(links);
    s.ResumeTiming();
  }
  app->exit(0);
  loop.join();
  if (!undo_ms.empty()) {
    std::sort(undo_ms.begin(), undo_ms.end());
    s.counters["undo_p99_ms"] = undo_ms[std::min(undo_ms.size() - 1, undo_ms.size() * 99 / 100)];
    s.counters["undo_calls"] = static_cast<double>(undo_ms.size());
  }
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * corpus.bytes));
}

#if !defined(_WIN32)
void BM_zip_tool(benchmark::State& s) {
  const auto& corpus = zip_corpus();
  const auto list = corpus.dir / "list.txt";
  {
    std::ofstream out(list);
    for (const auto& p : corpus.paths) out << p.string() << "\n";
  }
  const auto archive = corpus.dir / "tool.zip";
  bench::time_command(
      s, "zip -6 -j -q " + shell_quote(archive.string()) + " -@ < " + shell_quote(list.string()),
      [archive] { std::filesystem::remove(archive); });
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * corpus.bytes));
}
#endif

BENCHMARK(BM_ours_read_text)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
#if !defined(_WIN32)
BENCHMARK(BM_iconv_read_text)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
#endif
BENCHMARK(BM_ours_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#if !defined(_WIN32)
BENCHMARK(BM_vips_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif
BENCHMARK(BM_ours_zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#if !defined(_WIN32)
BENCHMARK(BM_zip_tool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)inputs();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
#if !defined(_WIN32)
  auto ratio = [&](const char* ours, const char* theirs) {
    const double o = reporter.find(ours), t = reporter.find(theirs);
    return t > 0 ? o / t : 0.0;
  };
  std::printf("\nread_stash_text / iconv:              %.2fx (goal 1.0x)\n",
              ratio("BM_ours_read_text", "BM_iconv_read_text"));
  std::printf("native preview / vipsthumbnail+base64: %.2fx (goal 1.5x)\n", ratio("BM_ours_preview", "BM_vips_preview"));
  std::printf("zip_stash_items / zip -6 -j:          %.2fx (goal 1.1x)\n", ratio("BM_ours_zip", "BM_zip_tool"));
#endif
  benchmark::Shutdown();
  return 0;
}

// The text of a 100-page PDF for its preview, and its conversion to Markdown, against
// `pdftotext` on the same file in the same run (goal: at most 1.1x). Ghostscript writes
// the document; QV_BENCH_PAGES sets the page count.

#include <benchmark/benchmark.h>

#include "ratio_reporter.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/stash/preview/document_preview.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvantel;
namespace doc = modules::augment::convert::document;

// An unset QV_BENCH_PAGES gives 100 pages; the result becomes the limit of the PostScript page
// loop.
int bench_pages() {
  const char* v = std::getenv("QV_BENCH_PAGES");
  return v != nullptr ? std::atoi(v) : 100;
}

// Pages of two-column-free running text in two faces, with a capitalised heading each.
struct Document {
  // Must stay declared before `pdf`, whose initializer uses it: members are initialized in
  // declaration order.
  testing::TempDir dir;
  std::filesystem::path pdf = dir / "book.pdf";

  Document() {
    const std::string ps = R"(%!PS
/words [(alpha) (beta) (gamma) (delta) (epsilon) (zeta) (theta) (kappa) (lambda) (sigma) (omega)] def
1 1 )" + std::to_string(bench_pages()) + R"( {
  /page exch def
  /Helvetica-Bold findfont 16 scalefont setfont
  72 740 moveto (CHAPTER ) show page 10 string cvs show
  /Times-Roman findfont 11 scalefont setfont
  0 1 50 {
    /line exch def
    72 710 line 13 mul sub moveto
    0 1 9 { /w exch def words page line w add add 11 mod get show ( ) show } for
  } for
  showpage
} for
)";
    testing::write(dir / "book.ps", ps);
    // Without -dBATCH Ghostscript would stay at its prompt after the file, and without -dNOPAUSE
    // it would wait after each page.
    const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf.string() + "' '" +
                           (dir / "book.ps").string() + "'";
    if (std::system(gs.c_str()) != 0) std::fprintf(stderr, "could not write the document with Ghostscript\n");
  }
};

// Built on the first call and kept until exit, so the benchmarks read the same file and its folder
// outlives them.
const Document& document() {
  static const Document d;
  return d;
}

void BM_ours_preview_text(benchmark::State& state) {
  for (auto _ : state) {
    auto text = modules::stash::pdf_preview_text(document().pdf);
    if (!text) state.SkipWithError("no text");
    benchmark::DoNotOptimize(text);
  }
}

void BM_ours_convert_markdown(benchmark::State& state) {
  const std::filesystem::path folder = document().dir / "out";
  for (auto _ : state) {
    // The folder a job makes for its output.
    (void)platform::create_dirs(folder);
    auto out = doc::convert_document({}, document().pdf.string(), state::DocumentFormat::markdown, folder);
    if (!out) state.SkipWithError(out.error().text().c_str());
    // Removing the output stays outside the measured time, while creating the folder counts.
    state.PauseTiming();
    (void)platform::remove_all(folder);
    state.ResumeTiming();
  }
}

void BM_pdftotext(benchmark::State& state) {
  const std::string command = "pdftotext -q '" + document().pdf.string() + "' '" + (document().dir / "out.txt").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("pdftotext failed");
  }
}

// Wall time, because pdftotext works in a child process, whose work this process's own CPU time
// would miss.
#define QV_WALL(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
QV_WALL(BM_ours_preview_text);
QV_WALL(BM_ours_convert_markdown);
QV_WALL(BM_pdftotext);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)document();
  quorvantel::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios need the reference from the same run, so they are printed after it: 110 ms against
  // 100 ms shows 1.10x, and a reference of 0 shows 0.00x instead of dividing by it.
  const double reference = reporter.find("BM_pdftotext");
  for (const char* name : {"BM_ours_preview_text", "BM_ours_convert_markdown"}) {
    const double t = reporter.find(name);
    std::printf("%-26s %8.1f ms  %5.2fx pdftotext\n", name, t, reference > 0 ? t / reference : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

// LoadInvoiceFromBytes (well-formedness check, DOM and reader) over the sample invoices of the
// tests and the examples, all held in memory, and over a generated CII document of 10 000 lines.
// "bytes_per_second" is the figure to compare.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "model/load.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

const std::vector<Bytes>& Samples() {
  // The files are read once per process, on the first call, and are then held in memory for every
  // iteration.
  static const std::vector<Bytes> samples = [] {
    std::vector<std::string> paths;
    for (const char* folder : {"/tests/data/invoices", "/examples"})
      for (const auto& e :
           std::filesystem::recursive_directory_iterator(std::string(FAKTURON_SOURCE_DIR) + folder))
        if (e.is_regular_file() && e.path().extension() == ".xml")
          paths.push_back(e.path().string());
    // Sorting keeps the order of files the same between runs and builds.
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> files;
    for (const std::string& path : paths)
      files.push_back(ReadFileBytes(path));
    return files;
  }();
  return samples;
}

void BM_LoadSamples(benchmark::State& state) {
  const std::vector<Bytes>& samples = Samples();
  // The total is counted once, outside the timing; for example, 2 MB of files over 50 iterations
  // reports 100 MB processed.
  std::size_t bytes = 0;
  for (const Bytes& b : samples)
    bytes += b.size();
  for (auto _ : state)
    for (const Bytes& b : samples) {
      TXInvoice inv = LoadInvoiceFromBytes(b, "sample.xml");
      // Using the loaded number keeps the compiler from dropping the load.
      benchmark::DoNotOptimize(inv.Number.data());
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(samples.size());
}

void BM_LoadLargeCii(benchmark::State& state) {
  // The document is built and copied into Bytes before the timing, so only the loading is
  // measured.
  const std::string xml = test::CiiLineItemsDoc("R-1", static_cast<int>(state.range(0)));
  const Bytes bytes(xml.begin(), xml.end());
  for (auto _ : state) {
    TXInvoice inv = LoadInvoiceFromBytes(bytes, "large.xml");
    benchmark::DoNotOptimize(inv.Lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_LoadSamples)->Unit(benchmark::kMillisecond);
// One size of 10 000 lines, reported as "lines".
BENCHMARK(BM_LoadLargeCii)->ArgName("lines")->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fakturon

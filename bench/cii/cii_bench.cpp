// BuildCiiXml on generated invoices of 10, 1 000 and 10 000 lines. The cost must grow
// linearly: "per_line" (time per line) stays flat across the sizes. Two kinds of line:
// "typical" as in the XRechnung samples (about 1.2 KB of XML each) and "full", with every
// field of a line filled (about 3.3 KB each).
//
// "Warm" runs measure the writer itself: the allocator is told to keep freed memory, so each
// iteration reuses the pages of the last one. Left to its defaults, glibc serves large
// blocks with mmap or trims them, depending on what earlier iterations freed, and the
// timings then mostly show the page faults of fresh memory, which are slow in a virtual
// machine. "Cold" runs show that cost: memory is given back to the system before each
// iteration (outside the timing), as for the first conversion in a process.

#include <benchmark/benchmark.h>

#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cii/cii_writer.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

#ifdef __GLIBC__
// Keeps freed blocks in the heap (no mmap for large blocks, no trimming), for warm runs.
const bool kKeepHeap = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();
void ReleaseMemory() {
  malloc_trim(0);
}
#else
void ReleaseMemory() {}
#endif

void Run(benchmark::State& state, bool cold) {
  const int lines = static_cast<int>(state.range(0));
  const TXInvoice inv = test::InvoiceWithLines(
      lines, state.range(1) != 0 ? test::SampleLine::Full : test::SampleLine::Typical);
  std::size_t size = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      ReleaseMemory();
      state.ResumeTiming();
    }
    const Bytes xml = BuildCiiXml(inv);
    size = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["doc_bytes"] = static_cast<double>(size);
}

void BM_BuildCiiXml(benchmark::State& state) {
  Run(state, false);
}
void BM_BuildCiiXmlCold(benchmark::State& state) {
  Run(state, true);
}

BENCHMARK(BM_BuildCiiXml)
    ->ArgNames({"lines", "full"})
    ->ArgsProduct({{10, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCiiXmlCold)
    ->ArgNames({"lines", "full"})
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fakturon

// Rendering cost against the number of invoice lines (generated invoices whose lines wrap): the
// drawing steps alone, and the whole hybrid PDF written to a temporary file. Both should grow
// linearly, as should the cost of shortening a long seller name, wrapping one long word and
// naming many equal attachments.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "base/files.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"
#include "render/render_text.h"
#include "render/renderer.h"
#include "support/invoice_pdf_files.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

void BM_DrawSteps(benchmark::State& state) {
  const TXInvoice inv =
      test::InvoiceWithLines(static_cast<int>(state.range(0)), test::SampleLine::Wrapping);
  for (auto _ : state) {
    TRenderer r(inv, "Arial", "");
    r.DrawInvoice();
    benchmark::DoNotOptimize(r.Doc.PageCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DrawSteps)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_SaveInvoicePdf(benchmark::State& state) {
  const TXInvoice inv =
      test::InvoiceWithLines(static_cast<int>(state.range(0)), test::SampleLine::Wrapping);
  const std::string folder =
      (std::filesystem::temp_directory_path() / "fakturon-render-bench").string();
  std::filesystem::create_directories(folder);
  TPdfOptions options;
  options.IccFile = folder + "/sRGB.icc";
  const auto icc = SrgbIccProfile();
  WriteFileAtomic(options.IccFile, icc.data(), icc.size());
  const Bytes xml{'<', 'x', '/', '>'};
  for (auto _ : state)
    test::SaveInvoicePdf(inv, xml, folder + "/bench.pdf", options);
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveInvoicePdf)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A seller name of the given length in bytes, shortened in the letterhead, sender line,
// continuation heading and footers.
void BM_LongSellerName(benchmark::State& state) {
  TXInvoice inv = test::InvoiceWithLines(1, test::SampleLine::Wrapping);
  while (inv.Seller.Name.size() < static_cast<std::size_t>(state.range(0)))
    inv.Seller.Name += "Maschinenbau ";
  for (auto _ : state) {
    TRenderer r(inv, "Arial", "");
    r.DrawHeader();
    r.ContinuationPage();
    r.DrawFooters();
    benchmark::DoNotOptimize(r.Doc.PageCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongSellerName)
    ->Arg(50 * 1024)
    ->Arg(200 * 1024)
    ->Arg(800 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One word of the given length in bytes, wrapped at the content width.
void BM_WrapLongWord(benchmark::State& state) {
  const TXInvoice inv = test::InvoiceWithLines(1, test::SampleLine::Wrapping);
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.UseFont(false, 9);
  std::string word;
  for (int i = 0; word.size() < static_cast<std::size_t>(state.range(0)); ++i)
    word += static_cast<char>('a' + i % 26);
  for (auto _ : state)
    benchmark::DoNotOptimize(r.Doc.WrapText(word, 170).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WrapLongWord)
    ->Arg(512 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Arg(8 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The given number of attachments that all carry the same file name.
void BM_EqualAttachmentNames(benchmark::State& state) {
  for (auto _ : state) {
    AttachmentNames used;
    for (int i = 0; i < state.range(0); ++i)
      benchmark::DoNotOptimize(UniqueAttachmentName("Beleg.pdf", used));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EqualAttachmentNames)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
} // namespace fakturon

// Rendering cost against the number of invoice lines: the drawing steps alone, and the whole
// hybrid PDF written to a temporary file. Both should grow linearly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "base/files.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"
#include "render/renderer.h"

namespace fakturon {
namespace {

TXInvoice InvoiceWithLines(int count) {
  TXInvoice inv;
  inv.Number = "BENCH-1";
  inv.TypeCode = "380";
  inv.Currency = "EUR";
  inv.IssueDate = Date::FromYmd(2024, 3, 5);
  inv.Seller.Name = "Muster GmbH";
  inv.Seller.Address = {"Hauptstraße 1", "", "", "10115", "Berlin", "", "DE"};
  inv.Buyer.Name = "Beispiel AG";
  for (int i = 1; i <= count; ++i) {
    TXLine l;
    l.Id = std::to_string(i);
    l.Name =
        fmt::format("Artikel {} mit einer Bezeichnung, die über zwei Zeilen umbrechen kann", i);
    l.Description = "Beschreibung mit einigen Wörtern, die im Feld umbricht und grau erscheint.";
    l.SellerItemId = fmt::format("A-{}", i);
    l.Attributes = {{"Farbe", "blau"}};
    l.Quantity = 3;
    l.UnitCode = "C62";
    l.NetPrice = 12.5;
    l.LineTotal = 37.5;
    l.VatCategory.assign(1, 'S'); // assigning "S" trips a false -Wrestrict of GCC 12 at -O3
    l.VatRate = 19;
    l.HasVatRate = true;
    inv.Lines.push_back(std::move(l));
  }
  inv.LineTotal = inv.TaxBasisTotal = 37.5 * count;
  inv.GrandTotal = inv.DuePayable = inv.LineTotal * 1.19;
  return inv;
}

void BM_DrawSteps(benchmark::State& state) {
  const TXInvoice inv = InvoiceWithLines(static_cast<int>(state.range(0)));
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

void BM_CreateInvoicePdf(benchmark::State& state) {
  const TXInvoice inv = InvoiceWithLines(static_cast<int>(state.range(0)));
  const std::string folder =
      (std::filesystem::temp_directory_path() / "fakturon-render-bench").string();
  std::filesystem::create_directories(folder);
  TPdfOptions options;
  options.IccFile = folder + "/sRGB.icc";
  const auto icc = SrgbIccProfile();
  WriteFileAtomic(options.IccFile, icc.data(), icc.size());
  const Bytes xml{'<', 'x', '/', '>'};
  for (auto _ : state)
    CreateInvoicePdf(inv, xml, folder + "/bench.pdf", options);
  state.SetComplexityN(state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CreateInvoicePdf)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
} // namespace fakturon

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

#include <fmt/format.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cii/cii_writer.h"

namespace fakturon {
namespace {

TXParty Party(const std::string& name) {
  TXParty p;
  p.Ids = {name + "-1"};
  p.Name = name + " GmbH & Co. KG";
  p.LegalId = "HRB 12345";
  p.VatId = "DE123456789";
  p.TaxNo = "201/113/40209";
  p.EndpointId = "rechnung@example.com";
  p.EndpointScheme = "EM";
  p.Address = TXAddress{"Hauptstraße 1", "", "", "80331", "München", "", "DE"};
  p.ContactName = "Erika Mustermann";
  p.ContactPhone = "+49 89 123456";
  p.ContactMail = "erika@example.com";
  return p;
}

// A line as most real invoices have them: name, item number, quantity, price and VAT.
TXLine TypicalLine(int n) {
  TXLine l;
  l.Id = std::to_string(n);
  l.Name = fmt::format("Artikel {}", n);
  l.SellerItemId = fmt::format("ART-{}", n);
  l.Quantity = 1 + n % 7;
  l.UnitCode = "C62";
  l.NetPrice = 12.35;
  l.LineTotal = l.Quantity * l.NetPrice;
  l.VatCategory = "S";
  l.VatRate = 19;
  l.HasVatRate = true;
  return l;
}

// A line with every field filled: item data, prices, a period, an allowance, attributes.
TXLine FullLine(int n) {
  TXLine l;
  const std::string id = std::to_string(n);
  l.Id = id;
  l.Note = "Lieferung gemäß Rahmenvertrag <2024>";
  l.Name = fmt::format("Artikel {}", n);
  l.Description = "Schrauben M8 × 40, verzinkt, Packung zu 100 Stück";
  l.SellerItemId = fmt::format("ART-{}", n);
  l.StdItemId = fmt::format("4000001{:06}", n);
  l.StdItemScheme = "0160";
  l.ClassCodes = {{"STI", "31161500"}};
  l.Attributes = {{"Farbe", "silber"}, {"Norm", "DIN 933"}};
  l.Quantity = 2.5 + n % 7;
  l.UnitCode = "C62";
  l.NetPrice = 12.3456;
  l.GrossPrice = 13.3456;
  l.PriceDiscount = 1;
  l.HasGross = true;
  l.HasPriceDiscount = true;
  l.BaseQuantity = 1;
  l.HasBaseQuantity = true;
  l.LineTotal = l.Quantity * l.NetPrice - 1.5;
  l.VatCategory = std::string(1, 'S'); // GCC 12 -Wrestrict false positive on = "S"
  l.VatRate = 19;
  l.HasVatRate = true;
  l.PeriodStart = Date::FromYmd(2024, 1, 1);
  l.PeriodEnd = Date::FromYmd(2024, 1, 31);
  l.AllowCharges = {
      TXAllowCharge{false, 1.5, 0, 0, false, false, "Mengenrabatt", "95", "", 0, false}};
  return l;
}

TXInvoice Invoice(int lines, bool full) {
  TXInvoice inv;
  inv.CustomizationId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  inv.Number = "RE-2024-0001";
  inv.TypeCode = "380";
  inv.IssueDate = Date::FromYmd(2024, 2, 1);
  inv.DueDate = Date::FromYmd(2024, 3, 1);
  inv.Currency = "EUR";
  inv.BuyerReference = "04011000-12345-34";
  inv.Notes = {"#AAI#Vielen Dank für Ihren Auftrag."};
  inv.Seller = Party("Verkäufer");
  inv.Buyer = Party("Käufer");
  inv.PaymentMeansCode = "58";
  inv.Accounts = {{"DE02120300000000202051", "Verkäufer GmbH", "BYLADEM1001"}};
  inv.PaymentTerms = "Zahlbar innerhalb von 30 Tagen ohne Abzug.";
  inv.Vats = {{"S", 19, true, 0, 0, "", ""}};
  for (int i = 1; i <= lines; ++i) {
    inv.Lines.push_back(full ? FullLine(i) : TypicalLine(i));
    inv.LineTotal += inv.Lines.back().LineTotal;
  }
  inv.Vats[0].Basis = inv.LineTotal;
  inv.Vats[0].Amount = inv.LineTotal * 0.19;
  inv.TaxBasisTotal = inv.LineTotal;
  inv.TaxTotal = inv.Vats[0].Amount;
  inv.GrandTotal = inv.DuePayable = inv.LineTotal + inv.TaxTotal;
  return inv;
}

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
  const TXInvoice inv = Invoice(lines, state.range(1) != 0);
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

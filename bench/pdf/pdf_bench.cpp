// Saving a three-page invoice-like document with a regular and a bold font: the first save of
// a process (the font files are compressed, or subset and compressed) and the saves after it
// (compressed streams and subsets shared), in memory and to disk, plus the per-document cost of
// loading the two fonts. The saves report the size of the file as the counter "pdf_bytes".

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "base/files.h"
#include "pdf/deflate.h"
#include "pdf/font_subset.h"
#include "pdf/pdf_document.h"
#include "support/pdf_files.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

const std::string kIcc = "/usr/share/color/icc/sRGB.icc";

std::string TempFolder() {
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pdf-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
      throw std::runtime_error("mkdtemp");
    return tmpl;
  }();
  return folder;
}

// Three A4 pages of an invoice: header, 40 item rows a page, lines, shaded rows, footers.
void Draw(TPdfDocument& doc) {
  doc.Title = "Rechnung 2025-0815";
  doc.Author = "Müller & Söhne GmbH";
  doc.FacturX = true;
  TPdfFont* regular = doc.AddFont("Arial", false);
  TPdfFont* bold = doc.AddFont("Arial", true);
  for (int page = 0; page < 3; ++page) {
    doc.NewPage();
    doc.SetFont(bold, 14);
    doc.TextOut(20, 30, "Rechnung Nr. 2025-0815");
    doc.SetStrokeColor(0, 80, 160);
    doc.Line(20, 35, 190, 35, 0.3);
    for (int row = 0; row < 40; ++row) {
      const double y = 45 + row * 5.5;
      if (row % 2 == 0) {
        doc.SetColor(240, 244, 250);
        doc.FillRect(20, y - 4, 170, 5.5);
      }
      doc.SetColor(25, 25, 25);
      doc.SetFont(regular, 8);
      doc.TextOut(22, y, std::to_string(page * 40 + row + 1));
      for (const std::string& line :
           doc.WrapText("Beratungsleistung Projekt Übergabe, Größe M – Stück", 80))
        doc.TextOut(32, y, line);
      doc.TextRight(150, y, "3,000");
      doc.TextRight(188, y, "1.234,56 €");
    }
    doc.SetFont(regular, 7);
    doc.TextCenter(105, 287, "Müller & Söhne GmbH · Hauptstraße 1 · 50667 Köln");
  }
  for (int page = 0; page < 3; ++page) {
    doc.SelectPage(page);
    doc.SetFont(regular, 7);
    doc.TextRight(190, 292, "Seite " + std::to_string(page + 1) + " von 3");
  }
  doc.AddAttachment("factur-x.xml", "text/xml", "Rechnungsdaten", "Alternative",
                    ToBytes(test::CiiLineItemsDoc("2025-0815", 120)));
}

// The first save of a process: the shared compressed streams are dropped before each round.
void BM_SaveToBytesCold(benchmark::State& state) {
  TPdfDocument doc(kIcc);
  Draw(doc);
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearSharedDeflateStreams();
    state.ResumeTiming();
    size = doc.SaveToBytes("rechnung.pdf").size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveToBytesCold)->Unit(benchmark::kMillisecond);

// Later saves: font files and ICC profile already compressed.
void BM_SaveToBytesWarm(benchmark::State& state) {
  TPdfDocument doc(kIcc);
  Draw(doc);
  doc.SaveToBytes("rechnung.pdf");
  for (auto _ : state)
    benchmark::DoNotOptimize(doc.SaveToBytes("rechnung.pdf"));
}
BENCHMARK(BM_SaveToBytesWarm)->Unit(benchmark::kMillisecond);

// The first save of a process with font subsets: the fonts are subset and compressed.
void BM_SaveToBytesColdSubsetFonts(benchmark::State& state) {
  TPdfDocument doc(kIcc);
  Draw(doc);
  doc.SubsetFonts = true;
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearFontSubsets();
    ClearSharedDeflateStreams();
    state.ResumeTiming();
    size = doc.SaveToBytes("rechnung.pdf").size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveToBytesColdSubsetFonts)->Unit(benchmark::kMillisecond);

// Later saves with font subsets: the subsets and their streams are shared.
void BM_SaveToBytesWarmSubsetFonts(benchmark::State& state) {
  TPdfDocument doc(kIcc);
  Draw(doc);
  doc.SubsetFonts = true;
  doc.SaveToBytes("rechnung.pdf");
  for (auto _ : state)
    benchmark::DoNotOptimize(doc.SaveToBytes("rechnung.pdf"));
}
BENCHMARK(BM_SaveToBytesWarmSubsetFonts)->Unit(benchmark::kMillisecond);

// The same, written to disk through the temporary file and rename (fsync included).
void BM_SavePdfFileWarm(benchmark::State& state) {
  TPdfDocument doc(kIcc);
  Draw(doc);
  const std::string path = TempFolder() + "/rechnung.pdf";
  test::SavePdf(doc, path);
  for (auto _ : state)
    test::SavePdf(doc, path);
}
BENCHMARK(BM_SavePdfFileWarm)->Unit(benchmark::kMillisecond);

// Registering the two fonts of a document: font matching, reading and parsing the files.
void BM_AddTwoFonts(benchmark::State& state) {
  for (auto _ : state) {
    TPdfDocument doc(kIcc);
    benchmark::DoNotOptimize(doc.AddFont("Arial", false));
    benchmark::DoNotOptimize(doc.AddFont("Arial", true));
  }
}
BENCHMARK(BM_AddTwoFonts)->Unit(benchmark::kMillisecond);

// One whole document as a conversion makes it: fonts, three pages drawn, saved to disk.
void BM_WholeDocumentWarm(benchmark::State& state) {
  const std::string path = TempFolder() + "/ganz.pdf";
  for (auto _ : state) {
    TPdfDocument doc(kIcc);
    Draw(doc);
    test::SavePdf(doc, path);
  }
}
BENCHMARK(BM_WholeDocumentWarm)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fakturon

BENCHMARK_MAIN();

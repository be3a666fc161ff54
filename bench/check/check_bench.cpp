// The rule check against the loading of the same bytes: a typical invoice (UBL and CII), the
// sample invoices of tests/data/invoices (all of them, one after another, per iteration:
// "per_invoice" is the mean) and generated invoices of 10, 1 000 and 10 000 lines (CII from the
// CII writer; UBL by repeating the line of a sample invoice).
//   Parse  the pugixml DOM the rules run on;
//   Load   what the program does to read an invoice: the well-formedness pass of libxml2 (as the
//          check's schema step parses) and the pugixml DOM;
//   Check  everything the rule engine does after the parse: the tree with resolved names,
//          EN 16931 and, for XRechnung, the XRechnung and Peppol rules.
// bench/check/compare-builds runs this benchmark of two builds alternately, for before/after
// figures.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check/rule_engine.h"
#include "cii/cii_writer.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::filesystem::path kInvoices =
    std::filesystem::path(FAKTURON_SOURCE_DIR) / "tests" / "data" / "invoices";

const std::vector<std::string>& Samples() {
  static const std::vector<std::string> samples = [] {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(kInvoices))
      if (e.path().extension() == ".xml")
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& p : paths)
      texts.push_back(Read(p));
    return texts;
  }();
  return samples;
}

// The typical invoice: the first standard business case of the XRechnung test suite (two lines,
// one VAT rate, SEPA credit transfer), about 7 KB in UBL and 10 KB in CII.
const std::string& Typical(bool ubl) {
  static const std::string ublText =
      Read(kInvoices / "xrechnung" / "business-cases" / "standard" / "01.01a-INVOICE_ubl.xml");
  static const std::string ciiText =
      Read(kInvoices / "xrechnung" / "business-cases" / "standard" / "01.01a-INVOICE_uncefact.xml");
  return ubl ? ublText : ciiText;
}

// A UBL invoice with `lines` copies of the first line of the typical invoice.
std::string UblWithLines(int lines) {
  std::string ubl = Typical(true);
  auto start = ubl.find("<cac:InvoiceLine>");
  auto end = ubl.find("</cac:InvoiceLine>", start) + std::string("</cac:InvoiceLine>").size();
  std::string line = ubl.substr(start, end - start);
  std::string repeated;
  for (int i = 0; i < lines; ++i)
    repeated += line;
  ubl.replace(start, end - start, repeated);
  return ubl;
}

std::string CiiWithLines(int lines) {
  Bytes xml = BuildCiiXml(test::InvoiceWithLines(lines, test::SampleLine::Typical));
  return std::string(reinterpret_cast<const char*>(xml.data()), xml.size());
}

void PerInvoice(benchmark::State& state, std::size_t count) {
  state.counters["per_invoice"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void Parse(benchmark::State& state, const std::vector<const std::string*>& docs) {
  for (auto _ : state)
    for (const std::string* d : docs) {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(d->data(), d->size(), check::kParseOptions));
    }
  PerInvoice(state, docs.size());
}

// The well-formedness pass with the options of the check's schema step, and the DOM.
void Load(benchmark::State& state, const std::vector<const std::string*>& docs) {
  xmlInitParser();
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_BIG_LINES | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;
  for (auto _ : state)
    for (const std::string* d : docs) {
      xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
      xmlDocPtr parsed = xmlCtxtReadMemory(ctxt, d->data(), static_cast<int>(d->size()),
                                           "rechnung.xml", "UTF-8", options);
      benchmark::DoNotOptimize(parsed);
      xmlFreeDoc(parsed);
      xmlFreeParserCtxt(ctxt);
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(d->data(), d->size(), check::kParseOptions));
    }
  PerInvoice(state, docs.size());
}

void Check(benchmark::State& state, const std::vector<const std::string*>& docs) {
  std::vector<pugi::xml_document> parsed(docs.size());
  std::vector<check::Scenario> scenarios;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    parsed[i].load_buffer(docs[i]->data(), docs[i]->size(), check::kParseOptions);
    scenarios.push_back(check::DetectScenario(parsed[i]));
  }
  std::size_t findings = 0;
  for (auto _ : state)
    for (std::size_t i = 0; i < docs.size(); ++i) {
      check::RuleRun run = check::RunRules(parsed[i], *docs[i], scenarios[i]);
      findings = run.Findings.size();
      benchmark::DoNotOptimize(findings);
    }
  PerInvoice(state, docs.size());
}

std::vector<const std::string*> AllSamples() {
  std::vector<const std::string*> docs;
  for (const std::string& s : Samples())
    docs.push_back(&s);
  return docs;
}

// Arg 1: UBL, 0: CII
void BM_ParseTypical(benchmark::State& state) {
  Parse(state, {&Typical(state.range(0) != 0)});
}
void BM_LoadTypical(benchmark::State& state) {
  Load(state, {&Typical(state.range(0) != 0)});
}
void BM_CheckTypical(benchmark::State& state) {
  Check(state, {&Typical(state.range(0) != 0)});
}
BENCHMARK(BM_ParseTypical)->ArgName("ubl")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTypical)->ArgName("ubl")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckTypical)->ArgName("ubl")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ParseSamples(benchmark::State& state) {
  Parse(state, AllSamples());
}
void BM_LoadSamples(benchmark::State& state) {
  Load(state, AllSamples());
}
void BM_CheckSamples(benchmark::State& state) {
  Check(state, AllSamples());
}
BENCHMARK(BM_ParseSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckSamples)->Unit(benchmark::kMillisecond);

const std::string& Generated(bool ubl, int lines) {
  static std::map<std::pair<bool, int>, std::string> cache;
  auto& s = cache[{ubl, lines}];
  if (s.empty())
    s = ubl ? UblWithLines(lines) : CiiWithLines(lines);
  return s;
}

void BM_ParseCii(benchmark::State& state) {
  Parse(state, {&Generated(false, static_cast<int>(state.range(0)))});
}
void BM_LoadCii(benchmark::State& state) {
  Load(state, {&Generated(false, static_cast<int>(state.range(0)))});
}
void BM_CheckCii(benchmark::State& state) {
  Check(state, {&Generated(false, static_cast<int>(state.range(0)))});
}
void BM_ParseUbl(benchmark::State& state) {
  Parse(state, {&Generated(true, static_cast<int>(state.range(0)))});
}
void BM_LoadUbl(benchmark::State& state) {
  Load(state, {&Generated(true, static_cast<int>(state.range(0)))});
}
void BM_CheckUbl(benchmark::State& state) {
  Check(state, {&Generated(true, static_cast<int>(state.range(0)))});
}
BENCHMARK(BM_ParseCii)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCii)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckCii)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUbl)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUbl)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckUbl)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace fakturon

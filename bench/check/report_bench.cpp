// The whole check of one document: the XML Schema step alone (parse with libxml2 and validate) and
// the whole check (with the business rules once the rule engine is in the library), on sample
// invoices of the usual size and on generated CII documents of 100 and 1 000 lines. The
// schemas are compiled before the timing (once per process, as in the programs).

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "check/check.h"
#include "check/schema.h"
#include "cii/cii_writer.h"
#include "support/sample_invoices.h"

namespace fakturon::check {
namespace {

std::string Sample(const std::string& relative) {
  std::ifstream in(std::string(FAKTURON_SOURCE_DIR) + "/tests/data/invoices/" + relative,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kSamples[] = {
    "xrechnung/business-cases/standard/01.01a-INVOICE_ubl.xml",
    "xrechnung/business-cases/standard/01.01a-INVOICE_uncefact.xml",
    "xrechnung/technical-cases/cius/01.03_comprehensive_test_ubl.xml",
    "xrechnung/technical-cases/cius/01.03_comprehensive_test_uncefact.xml",
};

std::string Document(const benchmark::State& state) {
  if (state.range(0) < static_cast<std::int64_t>(std::size(kSamples)))
    return Sample(kSamples[state.range(0)]);
  return ToString(BuildCiiXml(
      test::InvoiceWithLines(static_cast<int>(state.range(1)), test::SampleLine::Typical)));
}

void Label(benchmark::State& state, const std::string& text) {
  state.SetLabel(state.range(0) < static_cast<std::int64_t>(std::size(kSamples))
                     ? std::string(kSamples[state.range(0)])
                     : "CII, " + std::to_string(state.range(1)) + " Positionen");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void SchemaStep(benchmark::State& state) {
  const std::string text = Document(state);
  ValidateSchema(text); // compiles the schema
  for (auto _ : state) {
    const SchemaResult r = ValidateSchema(text);
    benchmark::DoNotOptimize(r.Problems.data());
  }
  Label(state, text);
}

void WholeCheck(benchmark::State& state) {
  const std::string text = Document(state);
  const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
  CheckInvoiceXml(bytes);
  for (auto _ : state) {
    const Report r = CheckInvoiceXml(bytes);
    benchmark::DoNotOptimize(r.Findings.data());
  }
  Label(state, text);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < static_cast<int>(std::size(kSamples)); ++i)
    b->Args({i, 0});
  b->Args({99, 100})->Args({99, 1000});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(SchemaStep)->Apply(Sizes);
BENCHMARK(WholeCheck)->Apply(Sizes);

} // namespace
} // namespace fakturon::check

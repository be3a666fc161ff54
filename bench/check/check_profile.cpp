// check_profile FILE [RUNS]: the rule check of one invoice, RUNS times (default 10) after one run
// that compiles the rules, for profilers. Under callgrind, count only the runs:
//   valgrind --tool=callgrind --toggle-collect='*ProfiledRuns*' check_profile FILE

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "check/rule_engine.h"

namespace {

// Kept out of line so that callgrind's --toggle-collect pattern finds a real frame and counts only
// these runs; the findings are summed so that no run's result goes unused.
[[gnu::noinline]] std::size_t ProfiledRuns(const pugi::xml_document& doc, const std::string& text,
                                           const fakturon::check::Scenario& s, int runs) {
  std::size_t findings = 0;
  for (int i = 0; i < runs; ++i)
    findings += fakturon::check::RunRules(doc, text, s).Findings.size();
  return findings;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: check_profile FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // A RUNS argument that is not a number reads as 0 through atoi.
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), fakturon::check::kParseOptions)) {
    std::fprintf(stderr, "%s: not well-formed\n", argv[1]);
    return 1;
  }
  const fakturon::check::Scenario s = fakturon::check::DetectScenario(doc);
  // This untimed run compiles the rules, so the timed runs that follow measure only the checking;
  // its count is the "per run" figure printed.
  const std::size_t first = fakturon::check::RunRules(doc, text, s).Findings.size();
  timespec t0{}, t1{};
  // Process CPU time leaves out time the process spends waiting or descheduled.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  const std::size_t all = ProfiledRuns(doc, text, s, runs);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  // For example, 0 s and 250 000 000 ns over 10 runs gives 250e6 / 1e3 / 10 = 25 000 us per run.
  const double us = (static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 +
                     static_cast<double>(t1.tv_nsec - t0.tv_nsec)) /
                    1e3 / runs;
  std::printf("%zu findings per run, %zu in %d runs, %.1f us CPU per run\n", first, all, runs, us);
  return 0;
}

// check-rules: runs the native rule check over XML files and prints the findings in the form
// the official checking tool prints them (one line per finding: FATAL|WARNING, rule, location),
// for comparing with its recordings.
//
//   check-rules FILE...
//   check-rules --expand vefa|xmute IN_DIR OUT_DIR
//       writes the single documents of the official test sets below IN_DIR into OUT_DIR

#include "check/rule_engine.h"
#include "check/test_documents.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  using namespace fakturon::check;
  if (argc == 5 && std::string(argv[1]) == "--expand") {
    std::string kind = argv[2], in = argv[3], out = argv[4];
    for (const std::string& rel : testing::XmlFilesBelow(in)) {
      auto docs = kind == "vefa" ? testing::ExpandVefa(in + "/" + rel, rel)
                                 : testing::ExpandXmute(in + "/" + rel, rel);
      for (const auto& d : docs) {
        std::filesystem::path target = std::filesystem::path(out) / d.Name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << d.Xml;
      }
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), kParseOptions)) {
      std::cout << argv[i] << ": XML-PARSE-ERROR\n";
      continue;
    }
    Scenario s = DetectScenario(doc);
    RuleRun run = RunRules(doc, text, s);
    for (const RuleFinding& f : run.Findings)
      std::cout << argv[i] << ": " << (f.Level == Severity::Error ? "FATAL" : "WARNING") << " "
                << f.Rule << " @ " << f.Location << " line " << f.Line << "\n";
    for (const std::string& failed : run.FailedRuleSets)
      std::cout << argv[i] << ": ERROR " << failed << "\n";
    if (!run.Complete)
      std::cout << argv[i] << ": INCOMPLETE " << run.IncompleteReason << "\n";
  }
  return 0;
}

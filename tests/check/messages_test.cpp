// The German rule texts: every rule of the official rule files has one for its syntax, none
// loses a business term number of the official text, and the placeholders are filled as the
// reader expects.

#include <gtest/gtest.h>

#include <map>
// GCC 12 warns about its own <regex> in optimised sanitizer builds (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>

#include <pugixml.hpp>

#include "check/messages_de.h"
#include "support/test_support.h"

namespace fakturon::check {
namespace {

// Collects the failed-asserts of the four official rule files as id, syntax and plain text, reads
// them once and shares them across tests. It then checks the German texts MessageTemplate gives
// for them: every rule has one, no English is left, no business term number of the official text
// is dropped except the listed errata, and every placeholder brace is closed. FillPlaceholders is
// tested separately with a lookup that throws for unknown expressions, covering amounts, numbers,
// dates, and empty, unreadable and escaped forms. GermanMessage falls back to the official text
// for a rule without a German one.
struct OfficialRule {
  std::string Id;
  std::string Syntax; // "UBL" or "CII"
  std::string Text;   // the official text, its value-of parts left out
};

// Every failed-assert of the four rule files (a rule tested in several contexts once).
std::vector<OfficialRule> OfficialRules() {
  std::vector<OfficialRule> rules;
  // Deduplicates by id and syntax, because a rule checked in several contexts has one
  // failed-assert per context. The first text read is kept.
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& [file, syntax] : {std::pair{"EN16931-UBL-validation.xslt", "UBL"},
                                     {"EN16931-CII-validation.xslt", "CII"},
                                     {"XRechnung-UBL-validation.xsl", "UBL"},
                                     {"XRechnung-CII-validation.xsl", "CII"}}) {
    pugi::xml_document doc;
    const std::string path = test::DataPath(std::string("validation/") + file);
    EXPECT_TRUE(doc.load_file(path.c_str())) << path;
    for (const pugi::xpath_node& n : doc.select_nodes("//*[local-name()='failed-assert']")) {
      const pugi::xml_node fa = n.node();
      // Where id is not a plain attribute, it is taken from an xsl:attribute child named id.
      std::string id = fa.attribute("id").value();
      if (id.empty())
        id = fa.find_child_by_attribute("xsl:attribute", "name", "id").text().get();
      std::string text;
      // Only direct text children of svrl:text are joined, which leaves out value-of elements and
      // whatever they would output.
      for (const pugi::xml_node t : fa.child("svrl:text").children())
        if (t.type() == pugi::node_pcdata)
          text += t.value();
      if (seen.insert({id, syntax}).second)
        rules.push_back({id, syntax, text});
    }
  }
  return rules;
}

const std::vector<OfficialRule>& Rules() {
  // A function-local static, so the four files are parsed once, on first use, for all tests.
  static const std::vector<OfficialRule> rules = OfficialRules();
  return rules;
}

TEST(RuleMessagesTest, OfficialRuleFilesAreRead) {
  std::set<std::string> business;
  // Only EN 16931 business rule ids are collected, by id alone, so a rule present for both UBL and
  // CII counts once.
  for (const OfficialRule& r : Rules())
    if (std::regex_match(r.Id, std::regex("BR-(\\d+|CO|CL|DEC|S|Z|E|AE|IC|G|O|AF|AG|B)(-.*)?")))
      business.insert(r.Id);
  EXPECT_EQ(business.size(), 223u);
  EXPECT_GT(Rules().size(), 1900u);
}

TEST(RuleMessagesTest, EveryRuleHasAGermanText) {
  int missing = 0;
  for (const OfficialRule& r : Rules()) {
    const std::string_view text = MessageTemplate(r.Id, r.Syntax);
    if (text.empty()) {
      ++missing;
      // ADD_FAILURE records each missing rule and carries on, so one run lists all of them.
      ADD_FAILURE() << r.Id << " (" << r.Syntax << ") has no German text";
    }
  }
  EXPECT_EQ(missing, 0);
}

TEST(RuleMessagesTest, TextsAreGerman) {
  // English modal verbs and the official texts' own phrases do not belong in a German text.
  const std::regex english(R"(\b(MUST|shall|should|must|is not allowed)\b)");
  for (const OfficialRule& r : Rules()) {
    const std::string text(MessageTemplate(r.Id, r.Syntax));
    EXPECT_FALSE(std::regex_search(text, english)) << r.Id << " (" << r.Syntax << "): " << text;
  }
}

// Business term numbers that an official text gets wrong; the German text names the right one.
const std::map<std::pair<std::string, std::string>, std::string> kOfficialErrata = {
    {{"BR-51", "BT-97"}, "the card number is BT-87 (BT-97 is an allowance reason)"},
    {{"BR-50", "BG-16"}, "credit transfer is BG-17 (BG-16 is the payment instructions)"},
};

TEST(RuleMessagesTest, NoOfficialBusinessTermIsLost) {
  // \b on both sides keeps BT-1 from matching inside BT-10 or BT-106. The optional part also
  // catches terms written BT-DEX-n.
  const std::regex term(R"(\bB[TG]-(DEX-)?\d+\b)");
  for (const OfficialRule& r : Rules()) {
    const std::string german(MessageTemplate(r.Id, r.Syntax));
    for (auto it = std::sregex_iterator(r.Text.begin(), r.Text.end(), term);
         it != std::sregex_iterator(); ++it) {
      const std::string t = it->str();
      if (kOfficialErrata.count({r.Id, t}) > 0)
        continue;
      // The same boundaries apply in the German text: an official BT-10 is found only as BT-10,
      // not as part of BT-106.
      const std::regex own("\\b" + t + "\\b");
      EXPECT_TRUE(std::regex_search(german, own))
          << r.Id << " (" << r.Syntax << "): " << t << " is missing in: " << german;
    }
  }
}

TEST(RuleMessagesTest, PlaceholdersAreClosed) {
  for (const std::string syntax : {"UBL", "CII"})
    for (const std::string& rule : RulesWithMessage(syntax)) {
      const std::string text(MessageTemplate(rule, syntax));
      int depth = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // A doubled brace is an escape for a literal brace and is skipped together with its
        // partner. Otherwise depth must stay at 0 or 1, so placeholders never nest and no } comes
        // before its {, and it must end at 0. "[0-9]{{2}}" never leaves 0, while "{a" ends at 1.
        if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) {
          ++i;
          continue;
        }
        depth += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
        EXPECT_TRUE(depth == 0 || depth == 1) << rule << ": " << text;
      }
      EXPECT_EQ(depth, 0) << rule << ": " << text;
    }
}

// ------------------------------------------------------------------ placeholders

struct FillCase {
  const char* Text;
  std::map<std::string, std::string> Values; // expression → value; missing: cannot evaluate
  const char* Expected;
};

class FillPlaceholdersTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPlaceholdersTest, Fills) {
  const FillCase& c = GetParam();
  // The lookup throws for an expression not in Values; the expected outputs show FillPlaceholders
  // writing (nicht ermittelbar) in its place.
  const std::string filled = FillPlaceholders(c.Text, [&](std::string_view expr) {
    const auto it = c.Values.find(std::string(expr));
    if (it == c.Values.end())
      throw std::runtime_error("unknown");
    return it->second;
  });
  EXPECT_EQ(filled, c.Expected);
}

// betrag pads to two decimals but keeps more: -0.5 gives -0,50, and 12.345 stays 12,345. zahl adds
// no decimals: 1000.5 gives 1.000,5. datum reads both 2016-04-04 and 20161231. An empty plain
// value becomes (leer), and a blank amount becomes (nicht angegeben). A value that cannot be read
// in its form is quoted as given. Spaces inside the braces are trimmed, and an unclosed { stays as
// text.
INSTANTIATE_TEST_SUITE_P(
    Forms, FillPlaceholdersTest,
    ::testing::Values(
        FillCase{"Summe {betrag:a}, gerechnet {betrag:b}.",
                 {{"a", "1234.5"}, {"b", "1234.6"}},
                 "Summe 1.234,50, gerechnet 1.234,60."},
        FillCase{"{betrag:a} und {betrag:b}", {{"a", "-0.5"}, {"b", "12.345"}}, "-0,50 und 12,345"},
        FillCase{"{zahl:a} % von {zahl:b} Stück",
                 {{"a", "19"}, {"b", "1000.5"}},
                 "19 % von 1.000,5 Stück"},
        FillCase{"am {datum:a} bis {datum:b}",
                 {{"a", "2016-04-04"}, {"b", "20161231"}},
                 "am 04.04.2016 bis 31.12.2016"},
        FillCase{"Wert „{a}“", {{"a", "X7"}}, "Wert „X7“"},
        FillCase{"leer: „{a}“, {betrag:b}",
                 {{"a", ""}, {"b", " "}},
                 "leer: „(leer)“, (nicht angegeben)"},
        FillCase{"kaputt: {betrag:a}, {datum:b}",
                 {{"a", "12,5"}, {"b", "4.4.2016"}},
                 "kaputt: „12,5“, „4.4.2016“"},
        FillCase{"{fehlt} bleibt", {}, "(nicht ermittelbar) bleibt"},
        FillCase{"Muster [0-9]{{2}} und {{x}}", {}, "Muster [0-9]{2} und {x}"},
        FillCase{"{ a }", {{"a", "getrimmt"}}, "getrimmt"}, FillCase{"offen {a", {}, "offen {a"}));

TEST(RuleMessagesTest, ARuleWithoutTextKeepsTheOfficialOne) {
  // A rule with no German text gets a German lead-in naming the rule, followed by the official
  // text unchanged.
  RuleFinding f;
  f.Rule = "XY-99";
  f.OfficialText = "Something official.";
  EXPECT_EQ(GermanMessage(f, "UBL"), "Regel XY-99 verletzt (Originaltext): Something official.");
}

TEST(RuleMessagesTest, SyntaxSpecificTextsDiffer) {
  // The same rule reads its values from other elements in the two syntaxes.
  EXPECT_NE(MessageTemplate("BR-CO-10", "UBL"), MessageTemplate("BR-CO-10", "CII"));
  EXPECT_NE(MessageTemplate("BR-CO-10", "UBL").find("cbc:LineExtensionAmount"),
            std::string_view::npos);
  EXPECT_NE(MessageTemplate("BR-CO-10", "CII").find("ram:LineTotalAmount"), std::string_view::npos);
}

} // namespace
} // namespace fakturon::check

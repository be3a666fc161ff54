// The rule engine: compiles the rule tables once per process and applies them to a document
// as the compiled XSLTs do. Every element and attribute is visited in document order; per
// pattern the first rule (in priority order) whose match pattern matches the node fires, and
// each of its assertions whose test is false gives a finding.

#include "check/rule_engine.h"

#include "check/rules/rule_tables.h"
#include "check/xpath/ast.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace fakturon::check {

namespace {

using xpath::Document;
using xpath::Expression;
using xpath::XPathError;

// The namespace URIs of the three root elements DetectScenario accepts, and of the two component
// namespaces it searches for the guideline identifier; PrefixFor maps these URIs to short prefixes
// too.
constexpr std::string_view kUblInvoiceNs = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr std::string_view kUblCreditNoteNs =
    "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
constexpr std::string_view kCiiNs = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr std::string_view kCbcNs =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";
constexpr std::string_view kRamNs =
    "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";

// ---------------------------------------------------------------- compiled rule sets

struct TextPart {
  // Used only when Expr is null; otherwise the part's text is the string value of Expr, evaluated
  // at the node the rule fired on.
  std::string Literal;
  std::shared_ptr<const Expression> Expr; // set for a computed part
};

// A name the document must have for a step to find anything: (name id, attribute).
using NameGuard = std::pair<int, bool>;

// One assertion compiled in its rule's context, so both its test and its computed message parts
// can refer to the rule's variables and to the set's globals.
struct CompiledAssert {
  const rules::Assertion* Source = nullptr;
  std::shared_ptr<const Expression> Test;
  std::vector<TextPart> Text;
  // Position of this assertion in AllAsserts across all four rule sets, assigned by AllSets after
  // compiling; a finding carries it as AssertIndex so EvaluateString can find the finding's rule
  // set again.
  int GlobalIndex = 0;
  // The test is not(path): it holds, without being evaluated, when the document lacks one of
  // the names the path's steps name (the evaluation finds no node then and evaluates nothing
  // else; most of the syntax rules are of this form).
  std::vector<NameGuard> HoldsWithout;
};

// Match, Vars and Asserts are compiled in that order; Vars[i] sees only the variables before it,
// while the assertions see all of them.
struct CompiledRule {
  const rules::RuleTemplate* Source = nullptr;
  std::shared_ptr<const Expression> Match;
  std::vector<std::shared_ptr<const Expression>> Vars;
  std::vector<CompiledAssert> Asserts;
};

// Rules keeps the table's order, and every index list below holds indices into Rules in ascending
// order, which RunSet takes as priority order.
struct CompiledSet {
  const rules::RuleSet* Source = nullptr;
  std::string Label; // "EN16931-UBL", as the official report's label
  // The set's prefixes plus a resolver from a global's name to its slot; globals and match
  // patterns are compiled with it, and so are the free expressions of EvaluateString.
  xpath::StaticContext Names;
  std::vector<std::shared_ptr<const Expression>> Globals;
  std::vector<CompiledRule> Rules;
  // Largest VarCount of any rule, so Variables can size one slot vector and reuse it for every
  // rule.
  int MaxRuleVars = 0;
  // candidate rules by the name of the last step of their match pattern, in priority order
  std::unordered_map<int, std::vector<int>> ElementRules, AttributeRules;
  // Rules whose pattern can match elements of any name, attributes of any name, or nodes of
  // neither kind; a pattern that cannot be narrowed is listed in all three.
  std::vector<int> AnyElementRules, AnyAttributeRules, OtherRules;
  // the candidates of a node: the rules for its name and for any name, in priority order
  std::unordered_map<int, std::vector<int>> ElementCandidates, AttributeCandidates;
};

// Leads from a global assertion index back to its set, rule and assertion; the pointers refer into
// the static Sets, whose vectors are no longer changed once AllSets has returned.
struct AssertRef {
  const CompiledSet* Set;
  const CompiledRule* Rule;
  const CompiledAssert* Assert;
};

// Filled only inside the initialiser of AllSets, so it is complete only after AllSets has run;
// EvaluateString calls AllSets before it reads this.
std::vector<AssertRef>& AllAsserts() {
  static std::vector<AssertRef> all;
  return all;
}

// Copies each prefix/URI pair of the table into a new static context; the caller adds variable
// resolution.
xpath::StaticContext NamesOf(const rules::RuleSet& rs) {
  xpath::StaticContext ctx;
  for (int i = 0; i < rs.NamespaceCount; ++i)
    ctx.Namespaces.emplace_back(rs.Namespaces[i].Prefix, rs.Namespaces[i].Uri);
  return ctx;
}

// Keys of the nodes a pattern's alternatives can match: (kind, name id); kind 0 element,
// 1 attribute, 2 any element, 3 any attribute, 4 other (document, text, any node).
void IndexPattern(const xpath::ExprNode& p, std::vector<std::pair<int, int>>& keys) {
  using xpath::Op;
  using xpath::TestKind;
  // Only the last step of a path decides which node a pattern matches, so Path recurses into its
  // last kid, Filter into its base, and a union into both sides: "cac:InvoiceLine/cbc:ID |
  // @currencyID" gives (0, id of cbc:ID) and (1, id of currencyID).
  switch (p.Kind) {
  case Op::Union:
    IndexPattern(*p.Kids[0], keys);
    IndexPattern(*p.Kids[1], keys);
    return;
  // A one-item comma is only parentheses around the pattern; a real sequence drops through to the
  // catch-all keys at the end.
  case Op::Comma:
    if (p.Kids.size() == 1) {
      IndexPattern(*p.Kids[0], keys);
      return;
    }
    break;
  case Op::Path:
    IndexPattern(*p.Kids.back(), keys);
    return;
  case Op::Filter:
    IndexPattern(*p.Kids[0], keys);
    return;
  case Op::AxisStep: {
    bool attr = p.StepAxis == xpath::Axis::Attribute;
    // A name test with a positive name id is indexed under that id; other name tests and wildcard
    // or kind tests are filed under any element or any attribute, depending on the axis.
    if (p.Test == TestKind::Name && p.NameId > 0)
      keys.emplace_back(attr ? 1 : 0, p.NameId);
    else if (p.Test == TestKind::Name || p.Test == TestKind::AnyName ||
             p.Test == TestKind::NamespaceAny || p.Test == TestKind::LocalAny ||
             p.Test == TestKind::Element || p.Test == TestKind::AttributeKind)
      keys.emplace_back(attr ? 3 : 2, 0);
    else {
      // Remaining tests (text, node, document and the like) may match any kind of node, so the
      // rule is offered to every element, every attribute and every other node.
      keys.emplace_back(2, 0);
      keys.emplace_back(3, 0);
      keys.emplace_back(4, 0);
    }
    return;
  }
  default:
    break;
  }
  // An expression kind not handled above is indexed under all three catch-all lists, so the rule
  // is still tried at every node and Matches decides.
  keys.emplace_back(2, 0);
  keys.emplace_back(3, 0);
  keys.emplace_back(4, 0);
}

// The names of not(path)'s steps, see CompiledAssert::HoldsWithout.
std::vector<NameGuard> NamesOfNegatedPath(const xpath::ExprNode& test) {
  using xpath::Op;
  // Strips single-item commas (parentheses) around the whole test and again around not()'s
  // argument; any test other than a not() call gives no guards.
  const xpath::ExprNode* e = &test;
  while (e->Kind == Op::Comma && e->Kids.size() == 1)
    e = e->Kids[0].get();
  if (e->Kind != Op::Call || e->Function != xpath::Fn::Not)
    return {};
  e = e->Kids[0].get();
  while (e->Kind == Op::Comma && e->Kids.size() == 1)
    e = e->Kids[0].get();
  std::vector<NameGuard> names;
  auto add = [&names](const xpath::ExprNode& step) {
    if (step.Kind == Op::AxisStep && step.Test == xpath::TestKind::Name && step.NameId > 0)
      names.emplace_back(step.NameId, step.StepAxis == xpath::Axis::Attribute);
  };
  // A single step gives its own name, and a node-only path gives the named steps among its kids:
  // not(cac:Delivery/cbc:ActualDeliveryDate) gives two element guards, so the test holds once
  // either name is missing. Wildcard steps add nothing, and a path that is not node-only gives no
  // guard.
  if (e->Kind == Op::AxisStep)
    add(*e);
  else if (e->Kind == Op::Path && e->NodeOnly)
    for (const auto& k : e->Kids)
      add(*k);
  return names;
}

// Drops every space from the table's label and puts a hyphen before the syntax marker.
std::string Label(const rules::RuleSet& rs) {
  std::string l = rs.Label; // "EN 16931 UBL" -> "EN16931-UBL"
  std::string out;
  for (char c : l)
    if (c != ' ')
      out.push_back(c);
  // "UBL" is preferred over "CII", and rfind takes the last place either one occurs.
  auto pos = out.rfind("UBL") != std::string::npos ? out.rfind("UBL") : out.rfind("CII");
  out.insert(pos, "-");
  return out;
}

// Compiles the globals, then each rule's match, variables and assertions, then builds the
// candidate lists; errors thrown by xpath::Compile are not caught here and leave through AllSets.
std::unique_ptr<CompiledSet> CompileSet(const rules::RuleSet& rs) {
  auto set = std::make_unique<CompiledSet>();
  set->Source = &rs;
  set->Label = Label(rs);
  xpath::StaticContext base = NamesOf(rs);
  const int globals = rs.GlobalCount;
  // Globals take slots 0 to GlobalCount-1 in table order; a name that is not found gives -1.
  auto globalSlot = [&rs](std::string_view name) {
    for (int i = 0; i < rs.GlobalCount; ++i)
      if (name == rs.Globals[i].Name)
        return i;
    return -1;
  };
  set->Names = base;
  set->Names.Variable = globalSlot;
  for (int i = 0; i < rs.GlobalCount; ++i)
    set->Globals.push_back(xpath::Compile(rs.Globals[i].Select, set->Names));
  for (int r = 0; r < rs.RuleCount; ++r) {
    const rules::RuleTemplate& rt = rs.Rules[r];
    CompiledRule cr;
    cr.Source = &rt;
    cr.Match = xpath::Compile(rt.Match, set->Names);
    // Captured by reference, so the resolver sees its current value at each Compile call; raising
    // it between calls widens the scope without building a new context.
    int visible = 0; // rule variables visible to the expression being compiled
    xpath::StaticContext local = base;
    // Rule variables take the slots after the globals (globals + v), the numbering that
    // Variables::Value uses. The search runs down from the latest visible variable, so a later
    // variable hides an earlier one of the same name, and both hide a global. With 3 globals, a
    // rule's second variable is slot 4.
    local.Variable = [&rt, &visible, &globalSlot, globals](std::string_view name) {
      for (int v = visible; v-- > 0;)
        if (name == rt.Vars[v].Name)
          return globals + v;
      return globalSlot(name);
    };
    // While variable v is compiled only variables 0 to v-1 are visible, so its select cannot refer
    // to itself or to later variables.
    for (int v = 0; v < rt.VarCount; ++v) {
      visible = v;
      cr.Vars.push_back(xpath::Compile(rt.Vars[v].Select, local));
    }
    visible = rt.VarCount;
    set->MaxRuleVars = std::max(set->MaxRuleVars, rt.VarCount);
    for (int a = 0; a < rt.AssertCount; ++a) {
      const rules::Assertion& as = rt.Asserts[a];
      CompiledAssert ca;
      ca.Source = &as;
      ca.Test = xpath::Compile(as.Test, local);
      // Computed from the compiled tree, so the guards hold resolved name ids rather than names.
      ca.HoldsWithout = NamesOfNegatedPath(ca.Test->Root());
      std::string_view text = as.Text;
      // Computed parts of the message are set between \x01 and \x02: "Wert \x01cbc:ID\x02 fehlt"
      // gives the literal "Wert ", the compiled expression cbc:ID and the literal " fehlt".
      while (!text.empty()) {
        auto open = text.find('\x01');
        if (open == std::string_view::npos) {
          ca.Text.push_back({std::string(text), nullptr});
          break;
        }
        // No empty literal is stored when a marker opens the remaining text.
        if (open > 0)
          ca.Text.push_back({std::string(text.substr(0, open)), nullptr});
        auto close = text.find('\x02', open);
        ca.Text.push_back({{}, xpath::Compile(text.substr(open + 1, close - open - 1), local)});
        text = text.substr(close + 1);
      }
      cr.Asserts.push_back(std::move(ca));
    }
    std::vector<std::pair<int, int>> keys;
    IndexPattern(cr.Match->Root(), keys);
    for (auto [kind, id] : keys) {
      std::vector<int>* list = kind == 0   ? &set->ElementRules[id]
                               : kind == 1 ? &set->AttributeRules[id]
                               : kind == 2 ? &set->AnyElementRules
                               : kind == 3 ? &set->AnyAttributeRules
                                           : &set->OtherRules;
      // A pattern whose alternatives share a key would add the same rule twice; rules come in
      // ascending r, so checking the last entry is enough to keep each list free of duplicates and
      // sorted.
      if (list->empty() || list->back() != r)
        list->push_back(r);
    }
    set->Rules.push_back(std::move(cr));
  }
  // For each name, merges the rules of that name with the any-name rules of the same kind.
  // set_union needs both inputs sorted, which holds because indices were appended in ascending
  // order, and its result stays in priority order. A name with no rules of its own gets no entry,
  // and RunSet then uses the any-name list.
  for (auto [named, any, candidates] :
       {std::tuple(&set->ElementRules, &set->AnyElementRules, &set->ElementCandidates),
        std::tuple(&set->AttributeRules, &set->AnyAttributeRules, &set->AttributeCandidates)})
    for (const auto& [id, rules] : *named) {
      std::vector<int>& c = (*candidates)[id];
      std::set_union(rules.begin(), rules.end(), any->begin(), any->end(), std::back_inserter(c));
    }
  return set;
}

struct Sets {
  std::unique_ptr<CompiledSet> EnUbl, EnCii, XrUbl, XrCii;
};

// Compiles the four sets on the first call; a function-local static is initialised once, even with
// concurrent callers, and every later call returns the same sets.
const Sets& AllSets() {
  static const Sets sets = [] {
    Sets s;
    s.EnUbl = CompileSet(rules::kEn16931Ubl);
    s.EnCii = CompileSet(rules::kEn16931Cii);
    s.XrUbl = CompileSet(rules::kXRechnungUbl);
    s.XrCii = CompileSet(rules::kXRechnungCii);
    // Numbers the assertions of EnUbl, EnCii, XrUbl and XrCii in that order; the loop reaches them
    // through const pointers, hence the const_cast to set GlobalIndex.
    int index = 0;
    for (const CompiledSet* set : {s.EnUbl.get(), s.EnCii.get(), s.XrUbl.get(), s.XrCii.get()})
      for (const CompiledRule& r : set->Rules)
        for (const CompiledAssert& a : r.Asserts) {
          const_cast<CompiledAssert&>(a).GlobalIndex = index++;
          AllAsserts().push_back({set, &r, &a});
        }
    return s;
  }();
  return sets;
}

// ---------------------------------------------------------------- variables

// Global variables of the rule set (evaluated once per document, on first use) and the
// variables of the rule being applied (evaluated once per firing, on first use), with the
// evaluator of the document (and what it remembers).
class Variables : public xpath::VariableSource {
public:
  // One optional slot per global and MaxRuleVars slots for rule variables. The evaluator gets this
  // object as its variable source, and FEvaluator is declared last, so it is initialised after the
  // slots.
  Variables(const CompiledSet& set, const Document& doc, xpath::EvaluationCache* cache = nullptr)
      : FSet(set), FGlobals(set.Globals.size()),
        FRuleVars(static_cast<std::size_t>(set.MaxRuleVars)), FEvaluator(doc, this, cache) {}

  xpath::Evaluator& Ev() { return FEvaluator; }

  // Must come before a rule's assertions are evaluated: it clears the rule variables of the
  // previous firing, while the globals keep their values for the whole document.
  void EnterRule(const CompiledRule* rule, std::uint32_t node) {
    FRule = rule;
    FNode = node;
    for (auto& v : FRuleVars)
      v.reset();
  }

  // Slots below the number of globals are globals, evaluated with node 0 as context when first
  // read; a higher slot minus that number indexes the current rule's Vars, evaluated at the node
  // the rule fired on. With 3 globals, slot 4 is Vars[1].
  const xpath::Sequence& Value(int slot) override {
    auto g = FSet.Globals.size();
    if (static_cast<std::size_t>(slot) < g) {
      auto& v = FGlobals[static_cast<std::size_t>(slot)];
      if (!v)
        v = FEvaluator.Evaluate(*FSet.Globals[static_cast<std::size_t>(slot)], 0);
      return *v;
    }
    auto r = static_cast<std::size_t>(slot) - g;
    auto& v = FRuleVars[r];
    if (!v)
      v = FEvaluator.Evaluate(*FRule->Vars[r], FNode);
    return *v;
  }

private:
  const CompiledSet& FSet;
  std::vector<std::optional<xpath::Sequence>> FGlobals;
  std::vector<std::optional<xpath::Sequence>> FRuleVars;
  const CompiledRule* FRule = nullptr;
  std::uint32_t FNode = 0;
  xpath::Evaluator FEvaluator;
};

// ---------------------------------------------------------------- locations

std::string_view PrefixFor(std::string_view uri) {
  // An unknown namespace URI gives "*", so such a step is written *:Name.
  static const std::map<std::string_view, std::string_view> prefixes = {
      {kCbcNs, "cbc"},
      {"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2", "cac"},
      {"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2", "ext"},
      {kUblInvoiceNs, "ubl"},
      {kUblCreditNoteNs, "cn"},
      {kCiiNs, "rsm"},
      {kRamNs, "ram"},
      {"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100", "udt"},
      {"urn:un:unece:uncefact:data:standard:QualifiedDataType:100", "qdt"},
  };
  auto it = prefixes.find(uri);
  return it == prefixes.end() ? "*" : it->second;
}

// The location as the official report gives it, in the short form with the usual prefixes
// ("/ubl:Invoice[1]/cac:InvoiceLine[2]/cbc:ID[1]").
std::string Location(const Document& doc, std::uint32_t node, rules::RuleStyle style) {
  // Walks parents up to, but not including, node 0, so the path starts at the root element.
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = node; n != xpath::kNoNode && n != 0; n = doc.At(n).Parent)
    chain.push_back(n);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const xpath::Node& n = doc.At(*it);
    if (n.Kind == xpath::NodeKind::Element) {
      // Counts preceding element siblings with the same local name and namespace, as [n] on that
      // XPath step would: the third cac:InvoiceLine among its siblings gets [3].
      std::size_t pos = 1;
      for (std::uint32_t s = n.PrevSibling; s != xpath::kNoNode; s = doc.At(s).PrevSibling) {
        const xpath::Node& sn = doc.At(s);
        if (sn.Kind == xpath::NodeKind::Element && sn.Local == n.Local && sn.Uri == n.Uri)
          ++pos;
      }
      out += '/';
      // In the ISO skeleton style an element without a namespace is written by its plain name;
      // every other element is written as prefix:local.
      if (style == rules::RuleStyle::IsoSkeleton && n.Uri.empty())
        out += n.Name;
      else {
        out += PrefixFor(n.Uri);
        out += ':';
        out += n.Local;
      }
      out += '[' + std::to_string(pos) + ']';
    } else if (n.Kind == xpath::NodeKind::Attribute) {
      // Attributes get no position; in the ISO skeleton style a namespaced attribute becomes a
      // predicate on its local name and URI instead of a prefix.
      if (style == rules::RuleStyle::IsoSkeleton) {
        if (n.Uri.empty())
          out += "/@" + std::string(n.Name);
        else
          out += "/@*[local-name()='" + std::string(n.Local) + "' and namespace-uri()='" +
                 std::string(n.Uri) + "']";
      } else {
        out += "/@";
        out += PrefixFor(n.Uri);
        out += ':';
        out += n.Local;
      }
    } else if (n.Kind == xpath::NodeKind::Text) {
      // Node kinds other than element, attribute and text add nothing to the path.
      out += "/text()";
    }
  }
  return out;
}

// ---------------------------------------------------------------- running a rule set

// KoSIT validator configuration for XRechnung: severity changes per document kind and variant
const std::map<std::string, std::string>* CustomLevels(DocumentKind kind, Variant v) {
  using M = std::map<std::string, std::string>;
  // The overrides shared by every XRechnung variant; each map below starts from a copy of it, and
  // entries added later replace its values, as BR-CL-21 becomes "information" in the extension
  // maps.
  static const M common = {{"BR-CL-23", "warning"}, {"BR-CL-21", "warning"}};
  // Takes base by value and returns a copy with the given entries set; merge does the same with a
  // second map, whose entries win.
  auto with = [](M base, std::initializer_list<std::pair<const std::string, std::string>> add) {
    for (const auto& [k, val] : add)
      base[k] = val;
    return base;
  };
  static const M extInfo = {{"BR-CL-21", "information"}, {"BR-CL-24", "information"},
                            {"BR-CL-10", "information"}, {"BR-CL-11", "information"},
                            {"BR-CL-25", "information"}, {"BR-CL-26", "information"}};
  auto merge = [](M a, const M& b) {
    for (const auto& [k, val] : b)
      a[k] = val;
    return a;
  };
  static const M ublInvoiceCius = with(common, {{"UBL-CR-646", "error"}});
  static const M ublExt = with(
      merge(common, extInfo),
      {{"BR-CO-16", "information"}, {"UBL-CR-470", "information"}, {"UBL-CR-646", "information"}});
  static const M ublCvd = with(common, {{"BR-CL-13", "information"}, {"UBL-CR-646", "error"}});
  static const M ublCreditCius = common;
  static const M ciiSr = {
      {"CII-SR-452", "error"}, {"CII-SR-453", "error"}, {"CII-SR-454", "error"}};
  static const M ciiCius = merge(common, ciiSr);
  static const M ciiExt = merge(merge(common, extInfo), ciiSr);
  static const M ciiCvd = merge(with(common, {{"BR-CL-13", "information"}}), ciiSr);
  // With Variant::None no override applies and the tables' own flags stand. Standard chooses by
  // document kind, while Extension and CVD only tell CII from UBL, so both UBL kinds share one map
  // there. The maps are statics, so the returned pointers stay valid.
  switch (v) {
  case Variant::None:
    return nullptr;
  case Variant::Standard:
    return kind == DocumentKind::UblInvoice      ? &ublInvoiceCius
           : kind == DocumentKind::UblCreditNote ? &ublCreditCius
                                                 : &ciiCius;
  case Variant::Extension:
    return kind == DocumentKind::Cii ? &ciiExt : &ublExt;
  case Variant::Cvd:
    return kind == DocumentKind::Cii ? &ciiCvd : &ublCvd;
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

// Takes flag by value so it can lowercase it in place; matching ignores case, and any text that is
// neither a warning nor an information flag counts as Error.
Severity SeverityOf(std::string flag) {
  std::transform(flag.begin(), flag.end(), flag.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (flag == "warning")
    return Severity::Warning;
  if (flag == "information" || flag == "info")
    return Severity::Information;
  return Severity::Error; // fatal, error, or no flag
}

// Gives a German phrase for a few standard XPath error codes and keeps code and message in
// parentheses: FOAR0001 with message "m" gives "Division durch null (FOAR0001: m)".
std::string GermanReason(const XPathError& e) {
  std::string what;
  if (e.Code == "FORG0001" || e.Code == "FOCA0002")
    what = "ein Wert lässt sich nicht in den verlangten Datentyp umwandeln";
  else if (e.Code == "XPTY0004")
    what = "an einer Stelle, die höchstens einen Wert zulässt, stehen mehrere Werte, oder ein "
           "Wert hat nicht den verlangten Datentyp";
  else if (e.Code == "FOAR0001")
    what = "Division durch null";
  else if (e.Code == "FORG0006")
    what = "ein Wahrheitswert lässt sich aus den Werten nicht bilden";
  else
    what = "Auswertungsfehler";
  return what + " (" + e.Code + ": " + e.what() + ")";
}

// Rule is the assertion's id, "Regelkontext" followed by the match pattern when a match failed, or
// empty.
struct RuleSetFailure {
  std::string Rule;
  std::string Reason;
};

// Visits the set's nodes in index order and appends findings to out; any exception ends the whole
// set and is returned as a failure, and the findings gathered so far are left in out.
std::optional<RuleSetFailure> RunSet(const CompiledSet& set,
                                     const std::shared_ptr<const Document>& tree,
                                     xpath::EvaluationCache& cache,
                                     const std::map<std::string, std::string>* levels,
                                     std::vector<RuleFinding>& out) {
  const Document& doc = *tree;
  Variables vars(set, doc, &cache);
  xpath::Evaluator& ev = vars.Ev();
  // per pattern: 1 + the node at which a rule of it fired last
  std::vector<std::uint32_t> firedAt(static_cast<std::size_t>(set.Source->PatternCount), 0);
  const CompiledRule* current = nullptr;
  const CompiledAssert* currentAssert = nullptr;
  try {
    const auto& nodes = doc.Nodes();
    // Node indices follow document order, which is the order in which the compiled XSLTs visit
    // nodes.
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      const xpath::Node& n = nodes[i];
      // Nodes that are neither elements nor attributes only try OtherRules; an element or
      // attribute starts from the any-name list of its kind and switches to the merged list for
      // its name when one exists.
      const std::vector<int>* candidates = &set.OtherRules;
      if (n.Kind == xpath::NodeKind::Element || n.Kind == xpath::NodeKind::Attribute) {
        const bool element = n.Kind == xpath::NodeKind::Element;
        candidates = element ? &set.AnyElementRules : &set.AnyAttributeRules;
        if (n.NameId != 0) { // 0: a name no rule mentions
          const auto& named = element ? set.ElementCandidates : set.AttributeCandidates;
          if (auto it = named.find(n.NameId); it != named.end())
            candidates = &it->second;
        }
      }
      for (int r : *candidates) {
        const CompiledRule& rule = set.Rules[static_cast<std::size_t>(r)];
        auto pattern = static_cast<std::size_t>(rule.Source->Pattern);
        // Once a rule of a pattern has fired on a node, the later candidates of that pattern are
        // skipped there; rules of other patterns are still tried.
        if (firedAt[pattern] == i + 1)
          continue;
        // Set before Matches, so an error in the match pattern is reported with this rule's
        // context and no assertion id.
        current = &rule;
        currentAssert = nullptr;
        if (!ev.Matches(*rule.Match, i))
          continue;
        firedAt[pattern] = i + 1;
        vars.EnterRule(&rule, i);
        for (const CompiledAssert& a : rule.Asserts) {
          currentAssert = &a;
          // Guarded not(path) tests hold when a guarded name is absent from the document, so they
          // are skipped without being evaluated.
          if (std::any_of(a.HoldsWithout.begin(), a.HoldsWithout.end(),
                          [&doc](const NameGuard& g) { return doc.Absent(g.first, g.second); }))
            continue;
          // A finding arises only when the test's effective boolean value is false.
          if (ev.EffectiveBoolean(*a.Test, i))
            continue;
          RuleFinding f;
          f.Rule = a.Source->Id;
          f.Flag = a.Source->Flag;
          // A missing flag counts as fatal; an override for the rule id replaces the flag, and
          // SeverityOf maps the result to a level.
          std::string flag = f.Flag.empty() ? "fatal" : f.Flag;
          if (levels) {
            auto lv = levels->find(f.Rule);
            if (lv != levels->end())
              flag = lv->second;
          }
          f.Level = SeverityOf(flag);
          // Literal parts are copied and computed parts are evaluated at the fired node, in their
          // order in the text.
          for (const TextPart& part : a.Text)
            f.OfficialText += part.Expr ? ev.ValueOf(*part.Expr, i) : part.Literal;
          f.Location = Location(doc, i, set.Source->Style);
          f.Line = doc.LineOf(i);
          f.Context = n.Source;
          f.AssertIndex = a.GlobalIndex;
          f.RuleSet = set.Label;
          // The finding holds a shared reference to the tree, so EvaluateString can evaluate more
          // expressions at NodeIndex after RunRules has returned.
          f.Tree = tree;
          f.NodeIndex = i;
          out.push_back(std::move(f));
        }
      }
    }
  } catch (const XPathError& e) {
    // The assertion id when one was being evaluated, otherwise the rule context whose match was
    // being tested, otherwise empty.
    std::string rule = currentAssert ? currentAssert->Source->Id
                       : current     ? "Regelkontext " + std::string(current->Source->Match)
                                     : "";
    return RuleSetFailure{rule, GermanReason(e)};
  } catch (const std::exception& e) {
    // Other exceptions keep their own message and name only an assertion.
    std::string rule = currentAssert ? currentAssert->Source->Id : "";
    return RuleSetFailure{rule, e.what()};
  }
  return std::nullopt;
}

// Only leading text and CDATA children are joined: any other child, a comment as well as an
// element, ends the text. Leading and trailing ASCII whitespace is trimmed, so "  urn:x  " gives
// "urn:x".
std::string FirstText(pugi::xml_node el) {
  // the text before the first child element, as the official tool reads the identifier
  std::string text;
  for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata)
      break;
    text += c.value();
  }
  auto b = text.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos)
    return {};
  auto e = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(b, e - b + 1);
}

// namespace URI of an element's prefix, from the declarations in scope
std::string_view NamespaceOf(pugi::xml_node el) {
  // Looks for xmlns:prefix, or xmlns for an unprefixed name, on the element and then on each
  // ancestor, so the nearest declaration wins; the view points into the pugixml document, and is
  // empty when nothing is declared.
  std::string_view name = el.name();
  auto colon = name.find(':');
  std::string attr = colon == std::string_view::npos
                         ? std::string("xmlns")
                         : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = el; n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(attr.c_str()))
      return a.value();
  return {};
}

// The part after the first colon, or the whole name when there is none.
std::string_view LocalName(pugi::xml_node el) {
  std::string_view name = el.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first direct element child with that local name and namespace, or a null node.
pugi::xml_node ChildNamed(pugi::xml_node el, std::string_view uri, std::string_view local) {
  for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == local && NamespaceOf(c) == uri)
      return c;
  return {};
}

// Null for a document kind with no rule set, which RunRules reports as not applicable.
const CompiledSet* SetFor(DocumentKind kind, bool xrechnung) {
  const Sets& s = AllSets();
  if (kind == DocumentKind::Cii)
    return xrechnung ? s.XrCii.get() : s.EnCii.get();
  if (kind == DocumentKind::UblInvoice || kind == DocumentKind::UblCreditNote)
    return xrechnung ? s.XrUbl.get() : s.EnUbl.get();
  return nullptr;
}

} // namespace

Scenario DetectScenario(const pugi::xml_document& doc) {
  Scenario s;
  // Without a root element the Scenario is returned as default-constructed.
  pugi::xml_node root = doc.document_element();
  if (!root)
    return s;
  std::string_view uri = NamespaceOf(root), local = LocalName(root);
  std::string guideline;
  // The kind needs both the namespace and the matching local name; a CreditNote root in the
  // Invoice namespace is not recognised.
  if (uri == kUblInvoiceNs && local == "Invoice")
    s.Kind = DocumentKind::UblInvoice;
  else if (uri == kUblCreditNoteNs && local == "CreditNote")
    s.Kind = DocumentKind::UblCreditNote;
  else if (uri == kCiiNs && local == "CrossIndustryInvoice")
    s.Kind = DocumentKind::Cii;
  if (s.Kind == DocumentKind::Cii) {
    // the first ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID
    pugi::xml_node found;
    // Searches the root's ExchangedDocumentContext children in order and stops at the first
    // GuidelineSpecifiedDocumentContextParameter that has an ID child.
    for (pugi::xml_node ctx = root.first_child(); ctx && !found; ctx = ctx.next_sibling()) {
      if (ctx.type() != pugi::node_element || LocalName(ctx) != "ExchangedDocumentContext" ||
          NamespaceOf(ctx) != kCiiNs)
        continue;
      for (pugi::xml_node g = ctx.first_child(); g && !found; g = g.next_sibling())
        if (g.type() == pugi::node_element &&
            LocalName(g) == "GuidelineSpecifiedDocumentContextParameter" &&
            NamespaceOf(g) == kRamNs)
          found = ChildNamed(g, kRamNs, "ID");
    }
    // Without an ID the guideline stays empty and the document is checked as plain EN 16931.
    if (found)
      guideline = FirstText(found);
  } else if (s.Kind != DocumentKind::Unknown) {
    if (pugi::xml_node id = ChildNamed(root, kCbcNs, "CustomizationID"))
      guideline = FirstText(id);
  }
  std::string lower = guideline;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The lowercased guideline is searched for substrings: "xrechnung" plus "cvd" gives CVD,
  // otherwise ":extension:", with both colons, gives Extension, and any other XRechnung guideline
  // gives Standard.
  if (s.Kind != DocumentKind::Unknown && lower.find("xrechnung") != std::string::npos) {
    if (lower.find("cvd") != std::string::npos)
      s.XRechnung = Variant::Cvd;
    else if (lower.find(":extension:") != std::string::npos)
      s.XRechnung = Variant::Extension;
    else
      s.XRechnung = Variant::Standard;
  }
  // The German syntax name that the scenario name below is built from.
  std::string syntax = s.Kind == DocumentKind::UblInvoice      ? "UBL-Rechnung"
                       : s.Kind == DocumentKind::UblCreditNote ? "UBL-Gutschrift"
                       : s.Kind == DocumentKind::Cii           ? "CII"
                                                               : "";
  switch (s.XRechnung) {
  case Variant::None:
    s.Name = s.Kind == DocumentKind::Unknown ? "unbekanntes Dokument" : "EN 16931 " + syntax;
    break;
  case Variant::Standard:
    s.Name = "XRechnung 3.0 " + syntax;
    break;
  case Variant::Extension:
    s.Name = "XRechnung 3.0 Extension " + syntax;
    break;
  case Variant::Cvd:
    s.Name = "XRechnung 3.0 CVD " + syntax;
    break;
  }
  return s;
}

RuleRun RunRules(const pugi::xml_document& doc, std::string_view source, const Scenario& s) {
  RuleRun run;
  // The EN 16931 set of the syntax always runs first; every XRechnung variant adds the XRechnung
  // set, so such a document is checked against both.
  const CompiledSet* en = SetFor(s.Kind, false);
  if (!en) {
    run.Complete = false;
    run.IncompleteReason = "Die Geschäftsregeln sind nicht anwendbar: das Dokument ist weder "
                           "eine UBL-Rechnung oder -Gutschrift noch eine CII-Rechnung.";
    return run;
  }
  // The tree is built once and shared by both sets and by every finding.
  std::shared_ptr<const Document> tree = Document::Build(doc, source);
  // what is the same in the whole document, shared by the rule sets
  xpath::EvaluationCache cache;
  // The same severity overrides are passed to both sets.
  const auto* levels = CustomLevels(s.Kind, s.XRechnung);
  std::vector<const CompiledSet*> sets = {en};
  if (s.XRechnung != Variant::None)
    sets.push_back(SetFor(s.Kind, true));
  for (const CompiledSet* set : sets) {
    run.RuleSets.push_back(set->Label);
    std::vector<RuleFinding> found;
    // A failing set contributes no findings, marks the run incomplete and adds one sentence to the
    // reason, while the other set still runs; a failure in rule R reads "Regel R (label) nicht
    // auswertbar: ...", and one without a rule id reads "Regeln (label) ...".
    if (auto failure = RunSet(*set, tree, cache, levels, found)) {
      run.FailedRuleSets.push_back(set->Label);
      run.Complete = false;
      if (!run.IncompleteReason.empty())
        run.IncompleteReason += " ";
      run.IncompleteReason += "Regel" +
                              std::string(failure->Rule.empty() ? "n" : " " + failure->Rule) +
                              " (" + set->Source->Label + ") nicht auswertbar: " + failure->Reason +
                              "; die Regeln " + set->Source->Label + " sind deshalb nicht geprüft.";
      continue;
    }
    for (RuleFinding& f : found)
      run.Findings.push_back(std::move(f));
  }
  // stable_sort orders findings by node across both sets; at the same node EN 16931 findings stay
  // before XRechnung ones, each in its set's own order.
  std::stable_sort(
      run.Findings.begin(), run.Findings.end(),
      [](const RuleFinding& a, const RuleFinding& b) { return a.NodeIndex < b.NodeIndex; });
  return run;
}

std::string EvaluateString(std::string_view expr, const RuleFinding& at) {
  const Sets& sets = AllSets();
  const CompiledSet* set = nullptr;
  // The finding's index picks the set whose prefixes and globals compile the expression; an index
  // out of range falls back to the EN 16931 UBL set.
  if (at.AssertIndex >= 0 && static_cast<std::size_t>(at.AssertIndex) < AllAsserts().size())
    set = AllAsserts()[static_cast<std::size_t>(at.AssertIndex)].Set;
  if (!set)
    set = sets.EnUbl.get();
  // Compiled expressions are kept per set and expression text for the life of the process;
  // compiling happens under the lock, so each text is compiled once.
  static std::mutex mutex;
  static std::map<std::pair<const CompiledSet*, std::string>, std::shared_ptr<const Expression>,
                  std::less<>>
      cache;
  std::shared_ptr<const Expression> compiled;
  {
    std::lock_guard lock(mutex);
    auto key = std::make_pair(set, std::string(expr));
    auto it = cache.find(key);
    if (it != cache.end())
      compiled = it->second;
    else {
      try {
        compiled = xpath::Compile(expr, set->Names);
      } catch (const XPathError& e) {
        throw std::runtime_error("Der XPath-Ausdruck \"" + std::string(expr) +
                                 "\" ist ungültig: " + e.what());
      }
      cache.emplace(key, compiled);
    }
  }
  // Without a tree there is nothing to evaluate against, though an invalid expression has already
  // thrown above.
  if (!at.Tree)
    return {};
  // A new Variables without a shared cache is made per call, so globals are evaluated again when
  // an expression reads them.
  Variables vars(*set, *at.Tree);
  xpath::Evaluator& ev = vars.Ev();
  try {
    return ev.ValueOf(*compiled, at.NodeIndex);
  } catch (const XPathError&) {
    return {};
  }
}

// Both versions are read from the UBL tables whatever the document's syntax; the XRechnung version
// is added only when a variant was detected.
std::string RuleVersions(const Scenario& s) {
  std::string v = rules::kEn16931Ubl.Version;
  if (s.XRechnung != Variant::None)
    v += ", " + std::string(rules::kXRechnungUbl.Version);
  return v;
}

} // namespace fakturon::check

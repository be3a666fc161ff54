// Expansion of the official rule test sets into single documents (see test_documents.h).

#include "check/test_documents.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
// GCC 12 reports uninitialized members inside libstdc++'s <regex> when it inlines it with the
// sanitizers on (a false positive in the library's own code): not for our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
#include <stdexcept>

namespace fakturon::check::testing {

namespace {

constexpr const char* kVefaNs = "http://difi.no/xsd/vefa/validator/1.0";

// Reads the whole file in binary mode so its bytes, line endings included, reach the parser
// unchanged. A file that cannot be opened throws runtime_error naming the path.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the part of a qualified name after the first colon, or the whole name when it has no
// prefix: "vefa:test" gives "test". The namespace itself is not checked, so test files may use any
// prefix or none.
std::string LocalName(const pugi::xml_node& n) {
  std::string name = n.name();
  auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// A standalone document of `el` with the namespace declarations it inherits from its ancestors.
std::string Standalone(const pugi::xml_node& el) {
  pugi::xml_document out;
  pugi::xml_node copy = out.append_copy(el);
  // Walking outward from the parent, a declaration name already recorded is kept, so the nearest
  // binding wins and an inner xmlns:x shadows an outer one.
  std::map<std::string, std::string> inherited;
  for (pugi::xml_node a = el.parent(); a; a = a.parent())
    for (pugi::xml_attribute at = a.first_attribute(); at; at = at.next_attribute()) {
      std::string n = at.name();
      if ((n == "xmlns" || n.starts_with("xmlns:")) && !inherited.count(n))
        inherited[n] = at.value();
    }
  // Declarations the copied element carries itself are left alone because they already override
  // the inherited ones in its scope. The rest are appended in map order.
  for (const auto& [name, uri] : inherited)
    if (!copy.attribute(name.c_str()))
      copy.append_attribute(name.c_str()) = uri.c_str();
  std::ostringstream ss;
  out.save(ss, "", pugi::format_raw, pugi::encoding_utf8);
  return ss.str();
}

std::string Serialize(const pugi::xml_document& doc) {
  std::ostringstream ss;
  doc.save(ss, "", pugi::format_raw, pugi::encoding_utf8);
  return ss.str();
}

// Reads pseudo-attributes of the form name="value" from an instruction's text. Only double-quoted
// values match, and a repeated name keeps its last value. For example, mutator="code" values="A B"
// gives {mutator: code, values: A B}.
std::map<std::string, std::string> PiAttributes(const std::string& text) {
  std::map<std::string, std::string> attrs;
  // Static, so the pattern is compiled once and reused by every call.
  static const std::regex re(R"(([\w-]+)\s*=\s*"([^"]*)\")");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    attrs[(*it)[1]] = (*it)[2];
  return attrs;
}

// Splits at any character of `separators`, treats a run of them as one and drops empty pieces. So
// "a,, b" with " ," gives {"a", "b"}, and an empty or all-separator string gives no pieces.
std::vector<std::string> Split(const std::string& s, const std::string& separators) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (separators.find(c) != std::string::npos) {
      if (!cur.empty())
        out.push_back(cur);
      cur.clear();
    } else
      cur.push_back(c);
  }
  if (!cur.empty())
    out.push_back(cur);
  return out;
}

// Strips spaces, tabs, CR and LF from both ends. A string of only those characters gives an empty
// string.
std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "xrubl:BR-DE-1 xrubl:BR-DE-2" or "xrubl:BR-DE-10,xrubl:BR-DE-11" -> rule ids
std::vector<std::string> RuleList(const std::string& s) {
  // Each item loses everything up to its first colon, and an item without a colon is kept whole.
  // An empty attribute yields no rules.
  std::vector<std::string> out;
  for (const std::string& item : Split(s, " ,\t\r\n")) {
    auto colon = item.find(':');
    out.push_back(colon == std::string::npos ? item : item.substr(colon + 1));
  }
  return out;
}

// Skips text, whitespace, comments and other instructions. Returns a null node when no element
// follows.
pugi::xml_node NextElement(pugi::xml_node n) {
  for (pugi::xml_node s = n.next_sibling(); s; s = s.next_sibling())
    if (s.type() == pugi::node_element)
      return s;
  return {};
}

// Removes every child, elements included, not only text. An empty value leaves the element with no
// children at all rather than with an empty text node.
void SetText(pugi::xml_node el, const std::string& value) {
  while (el.first_child())
    el.remove_child(el.first_child());
  if (!value.empty())
    el.append_child(pugi::node_pcdata).set_value(value.c_str());
}

} // namespace

// Searches recursively, and the extension match is case-sensitive. generic_string gives '/'
// separators, and sorting makes the order independent of the directory listing.
std::vector<std::string> XmlFilesBelow(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".xml")
      out.push_back(std::filesystem::relative(e.path(), dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<TestDocument> ExpandVefa(const std::string& path, const std::string& relName) {
  std::string text = ReadFile(path);
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(),
                       pugi::parse_default | pugi::parse_pi | pugi::parse_ws_pcdata))
    throw std::runtime_error("not well-formed: " + path);
  std::vector<TestDocument> out;
  int index = 0;
  // relName minus its last four characters, taken to be ".xml": "ubl/BR-01.xml" gives "ubl/BR-01".
  std::string base = relName.substr(0, relName.size() - 4);
  for (pugi::xml_node test = doc.document_element().first_child(); test;
       test = test.next_sibling()) {
    if (test.type() != pugi::node_element || LocalName(test) != "test")
      continue;
    // Counts only elements named test, so numbering starts at 1. The third test gives
    // ".test03.xml", and %02d widens to three digits past 99.
    ++index;
    TestDocument td;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".test%02d.xml", index);
    td.Name = base + suffix;
    for (pugi::xml_node c = test.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element)
        continue;
      // The rule id is the trimmed text of each child. Children named other than success, error or
      // warning are ignored, and so are text nodes, whose local name is empty.
      if (LocalName(c) == "assert") {
        for (pugi::xml_node e = c.first_child(); e; e = e.next_sibling()) {
          std::string kind = LocalName(e);
          std::string rule = Trim(e.text().get());
          if (kind == "success")
            td.Expect.push_back({rule, Expectation::Kind::MustNotFire});
          else if (kind == "error")
            td.Expect.push_back({rule, Expectation::Kind::MustFireAsError});
          else if (kind == "warning")
            td.Expect.push_back({rule, Expectation::Kind::MustFireAsWarning});
        }
      } else if (td.Xml.empty()) {
        // The first non-assert element of a test is taken as the invoice, and later ones are
        // ignored. Namespace prefixes bound on the test or the root still resolve in the copy.
        td.Xml = Standalone(c);
      }
    }
    (void)kVefaNs;
    // A test without such an element yields no document but still used up its index, so the
    // numbers keep following the test's position in the file.
    if (!td.Xml.empty())
      out.push_back(std::move(td));
  }
  return out;
}

std::vector<TestDocument> ExpandXmute(const std::string& path, const std::string& relName) {
  std::string text = ReadFile(path);
  // Comments, the declaration, whitespace text and instructions are kept, so the serialized
  // mutations carry them, the xmute instructions included.
  const unsigned flags = pugi::parse_default | pugi::parse_pi | pugi::parse_comments |
                         pugi::parse_ws_pcdata | pugi::parse_declaration;
  pugi::xml_document original;
  if (!original.load_buffer(text.data(), text.size(), flags))
    throw std::runtime_error("not well-formed: " + path);
  // the instructions in document order
  std::vector<pugi::xml_node> pis;
  // Collects xmute instructions in document order. The same walker is run over the original and
  // over each copy, so index p names the same instruction in both.
  struct Walker : pugi::xml_tree_walker {
    std::vector<pugi::xml_node>* out;
    bool for_each(pugi::xml_node& n) override {
      if (n.type() == pugi::node_pi && std::string(n.name()) == "xmute")
        out->push_back(n);
      return true;
    }
  } walker;
  walker.out = &pis;
  original.traverse(walker);
  std::vector<TestDocument> out;
  std::string base = relName.substr(0, relName.size() - 4);
  for (std::size_t p = 0; p < pis.size(); ++p) {
    // Missing attributes read through operator[] become empty strings. An instruction without a
    // mutator therefore falls into the unsupported branch and throws.
    auto attrs = PiAttributes(pis[p].value());
    std::string mutator = attrs["mutator"];
    std::vector<Expectation> expect;
    for (const std::string& r : RuleList(attrs["schematron-valid"]))
      expect.push_back({r, Expectation::Kind::MustNotFire});
    for (const std::string& r : RuleList(attrs["schematron-invalid"]))
      expect.push_back({r, Expectation::Kind::MustFire});
    // Every mutator except code yields exactly one document, so a single placeholder value drives
    // the loop.
    std::vector<std::string> values = {""};
    if (mutator == "code") {
      values.clear();
      // With a separator, values are split at any of its characters and each piece is trimmed:
      // values="A, B" separator="," gives {"A", "B"}. An empty values list makes code produce no
      // documents.
      if (attrs.count("separator"))
        for (const std::string& v : Split(attrs["values"], attrs["separator"]))
          values.push_back(Trim(v));
      else
        values = Split(attrs["values"], " ,\t\r\n");
    } else if (mutator != "identity" && mutator != "remove" && mutator != "empty") {
      throw std::runtime_error("unsupported xmute mutator \"" + mutator + "\" in " + path);
    }
    for (std::size_t v = 0; v < values.size(); ++v) {
      // apply the mutation to a fresh copy: find the same instruction there by its index
      pugi::xml_document doc;
      // A deep copy of the unmutated tree, so mutations never accumulate. Nodes of the original
      // cannot be used in the copy, hence the second walk.
      doc.reset(original);
      std::vector<pugi::xml_node> copyPis;
      walker.out = &copyPis;
      doc.traverse(walker);
      pugi::xml_node target = NextElement(copyPis[p]);
      if (!target)
        throw std::runtime_error("xmute instruction without an element after it in " + path);
      // An empty attribute name makes the mutation act on the element itself. The identity mutator
      // matches no branch below and leaves the copy unchanged.
      std::string attribute = attrs.count("attribute") ? attrs["attribute"] : "";
      if (mutator == "remove") {
        if (attribute.empty())
          target.parent().remove_child(target);
        else
          target.remove_attribute(attribute.c_str());
      } else if (mutator == "empty") {
        if (attribute.empty())
          SetText(target, "");
        else {
          // A missing attribute is created so that it exists with an empty value.
          pugi::xml_attribute a = target.attribute(attribute.c_str());
          if (!a)
            a = target.append_attribute(attribute.c_str());
          a.set_value("");
        }
      } else if (mutator == "code") {
        if (attribute.empty())
          SetText(target, values[v]);
        else {
          pugi::xml_attribute a = target.attribute(attribute.c_str());
          if (!a)
            a = target.append_attribute(attribute.c_str());
          a.set_value(values[v].c_str());
        }
      }
      TestDocument td;
      char suffix[48];
      // ".m" plus the 1-based instruction number, with a value number only when there are several.
      // The second instruction with values A and B gives ".m002.1.xml" and ".m002.2.xml". The
      // temporary from to_string lives until the end of the call.
      std::snprintf(suffix, sizeof suffix, ".m%03zu%s.xml", p + 1,
                    values.size() > 1 ? ("." + std::to_string(v + 1)).c_str() : "");
      td.Name = base + suffix;
      td.Xml = Serialize(doc);
      td.Expect = expect;
      out.push_back(std::move(td));
    }
  }
  return out;
}

} // namespace fakturon::check::testing

#pragma once
// Regular expressions of XPath (the XML Schema flavour) for matches(), replace() and tokenize():
// compiled to a program for a Pike virtual machine, which runs in time linear in the input and
// in constant stack depth, with the leftmost-first match semantics of a backtracking matcher.
// Invoices carry texts of any length (a telephone number of 100 000 characters is still
// well-formed XML); a backtracking matcher would need a stack frame per character there.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fakturon::check::xpath {

class Regex {
public:
  // Compiles `pattern` with the flags of XPath ("i", "m", "s", "x"); throws XPathError FORX0002
  // (invalid or unsupported expression) or FORX0001 (invalid flag).
  static std::shared_ptr<const Regex> Compile(std::string_view pattern, std::string_view flags);

  struct Match {
    std::size_t Begin = 0, End = 0;     // byte offsets in the input
    std::vector<std::ptrdiff_t> Groups; // begin/end byte offsets per group, -1 when unset
  };
  // The leftmost match starting at or after byte offset `from`; false when there is none.
  bool Search(std::string_view input, std::size_t from, Match& m) const;
  // Whether the expression matches anywhere in the input (matches()): Search without keeping
  // track of where.
  bool Contains(std::string_view input) const;
  bool MatchesEmpty() const { return FMatchesEmpty; }
  int GroupCount() const { return FGroups; }

  struct Inst;
  struct Class;

private:
  std::vector<Inst> FProg;
  std::vector<Class> FClasses;
  int FGroups = 0;
  bool FMatchesEmpty = false;
};

} // namespace fakturon::check::xpath

// Evaluation of expression trees over a Document: paths and axes, predicates, operators,
// the function library, and the matching of XSLT patterns.

#include "check/xpath/regex.h"
#include "check/xpath/values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace fakturon::check::xpath {

namespace {

// Always throws; the code is the XPath error code, and the pattern matchers rethrow XTSE0340 by
// it.
[[noreturn]] void Fail(const char* code, const std::string& msg) {
  throw XPathError(code, msg);
}

struct Focus {
  // Null means the context item is absent. Position and Size are 1-based as position() and last()
  // report them; in patterns they stay 0 unless a predicate needs them.
  const Item* ItemPtr = nullptr;
  std::size_t Position = 0;
  std::size_t Size = 0;
};

// ---------------------------------------------------------------- UTF-8 helpers

std::vector<char32_t> Decode(std::string_view s) {
  // The lead byte's high bits give the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three,
  // 11110xxx four. Any other lead byte becomes U+FFFD and advances one byte. Continuation bytes
  // add their low six bits, a missing one at the end counting as 0. Example: C3 A9 gives (3 << 6)
  // | 0x29 = 0xE9.
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1f;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0f;
      n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      n = 4;
    } else {
      cp = 0xfffd;
      n = 1;
    }
    for (int k = 1; k < n; ++k)
      cp = (cp << 6) | (i + static_cast<std::size_t>(k) < s.size()
                            ? static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3f
                            : 0);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// The inverse of Decode for one code point, with no range check.
void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80)
    out.push_back(static_cast<char>(cp));
  else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// Counts bytes that are not continuation bytes (10xxxxxx), which for UTF-8 text equals the number
// of code points, without decoding.
std::size_t CodepointCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
      ++n;
  return n;
}

// Case mapping for the scripts invoices are written in: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic basics; ß upper-cases to SS as in Unicode's full mapping.
void UpperCase(char32_t c, std::string& out) {
  // Latin-1 lower case e0 to fe (except f7) moves down 32 and ff becomes 178. In 100 to 17f pairs
  // alternate: upper even, lower odd, except 139 to 148 and 179 to 17e where lower is even.
  // Example: 105 becomes 104, 142 becomes 141. Greek 3b1 to 3c9 except 3c2 and Cyrillic 430 to 44f
  // move down 32, 450 to 45f down 80. Anything else is kept.
  if (c >= 'a' && c <= 'z')
    c -= 32;
  else if (c == 0xdf) {
    out += "SS";
    return;
  } else if ((c >= 0xe0 && c <= 0xfe && c != 0xf7))
    c -= 32;
  else if (c == 0xff)
    c = 0x178;
  else if (c >= 0x100 && c <= 0x17f && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
           c != 0x17f) {
    bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
    if (oddLower ? (c % 2 == 0) : (c % 2 == 1))
      c -= 1;
  } else if (c >= 0x3b1 && c <= 0x3c9 && c != 0x3c2)
    c -= 32;
  else if (c >= 0x430 && c <= 0x44f)
    c -= 32;
  else if (c >= 0x450 && c <= 0x45f)
    c -= 80;
  Encode(c, out);
}

void LowerCase(char32_t c, std::string& out) {
  // The mirror of UpperCase: c0 to de (except d7) up 32, 178 to ff, the 100 to 17f pairs with
  // opposite parity, Greek 391 to 3a9 (except 3a2) and Cyrillic 410 to 42f up 32, 400 to 40f up
  // 80.
  if (c >= 'A' && c <= 'Z')
    c += 32;
  else if (c >= 0xc0 && c <= 0xde && c != 0xd7)
    c += 32;
  else if (c == 0x178)
    c = 0xff;
  else if (c >= 0x100 && c <= 0x17f && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
           c != 0x17f) {
    bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
    if (oddLower ? (c % 2 == 1) : (c % 2 == 0))
      c += 1;
  } else if (c >= 0x391 && c <= 0x3a9 && c != 0x3a2)
    c += 32;
  else if (c >= 0x410 && c <= 0x42f)
    c += 32;
  else if (c >= 0x400 && c <= 0x40f)
    c += 80;
  Encode(c, out);
}

bool IsSpace(char c) {
  // The four XML whitespace characters only; a no-break space or other Unicode space counts as
  // text.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string NormalizeSpace(std::string_view s) {
  // Leading and trailing whitespace goes, each inner run becomes one space: "  a \n b " gives "a
  // b".
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    while (i < n && IsSpace(s[i]))
      ++i;
    std::size_t start = i;
    while (i < n && !IsSpace(s[i]))
      ++i;
    if (i > start) {
      if (!out.empty())
        out.push_back(' ');
      out.append(s.data() + start, i - start);
    }
  }
  return out;
}

// ---------------------------------------------------------------- regular expressions

std::shared_ptr<const Regex> CompiledRegex(std::string_view re, std::string_view flags) {
  // Process-wide and never emptied, so a compiled expression lives as long as the process; the key
  // joins flags and pattern with a newline. Compilation runs under the lock, so threads asking for
  // the same new pattern compile it once.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Regex>, std::less<>> cache;
  std::string key = std::string(flags) + '\n' + std::string(re);
  std::lock_guard lock(mutex);
  auto it = cache.find(key);
  if (it != cache.end())
    return it->second;
  auto r = Regex::Compile(re, flags);
  cache.emplace(key, r);
  return r;
}

// Whether a regular expression matches somewhere in a text. The rules test the same text with
// the same expression several times in one assertion (an IBAN cleaned of spaces four times): the
// last answers of the thread are kept.
bool RegexContains(const Regex& rx, const std::string& text) {
  // Answers are keyed by the Regex's address, which stays a valid key because CompiledRegex never
  // drops an expression. Eight answers per thread, replaced in turn; a text over 256 bytes is not
  // kept, bounding the copies.
  struct Answer {
    const Regex* Rx = nullptr;
    std::string Text;
    bool Result = false;
  };
  static thread_local std::array<Answer, 8> last;
  static thread_local std::size_t next = 0;
  for (const Answer& a : last)
    if (a.Rx == &rx && a.Text == text)
      return a.Result;
  const bool result = rx.Contains(text);
  if (text.size() <= 256) {
    last[next] = {&rx, text, result};
    next = (next + 1) % last.size();
  }
  return result;
}

// replace(): the replacement with $N for the groups and \$, \\ for the characters
std::string Expand(std::string_view repl, std::string_view input, const Regex::Match& m,
                   int groups) {
  std::string out;
  for (std::size_t i = 0; i < repl.size(); ++i) {
    char c = repl[i];
    if (c == '\\') {
      if (i + 1 < repl.size() && (repl[i + 1] == '\\' || repl[i + 1] == '$')) {
        out.push_back(repl[++i]);
        continue;
      }
      Fail("FORX0004", "Invalid replacement string");
    }
    if (c != '$') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= repl.size() || repl[i + 1] < '0' || repl[i + 1] > '9')
      Fail("FORX0004", "Invalid replacement string");
    // as many digits as form a group number
    int n = repl[++i] - '0';
    while (i + 1 < repl.size() && repl[i + 1] >= '0' && repl[i + 1] <= '9' &&
           n * 10 + (repl[i + 1] - '0') <= groups)
      n = n * 10 + (repl[++i] - '0');
    if (n == 0)
      out.append(input.substr(m.Begin, m.End - m.Begin));
    else if (n <= groups) {
      // Begin and end offsets lie side by side: group n at 2(n - 1) and 2(n - 1) + 1; a negative
      // begin marks a group that took no part in the match.
      auto b = m.Groups[static_cast<std::size_t>(2 * (n - 1))];
      auto e = m.Groups[static_cast<std::size_t>(2 * (n - 1) + 1)];
      if (b >= 0 && e >= b)
        out.append(input.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b)));
    }
  }
  return out;
}

// ---------------------------------------------------------------- evaluation

bool IsReverse(Axis a) {
  // The axes that AxisNodes lists nearest first, walking backwards from the context node; results
  // are sorted to document order before leaving a step, while positional predicates see the
  // nearest node as position 1.
  return a == Axis::Ancestor || a == Axis::AncestorOrSelf || a == Axis::Preceding ||
         a == Axis::PrecedingSibling;
}

bool FocusIsNode(const Focus& f) {
  return f.ItemPtr && f.ItemPtr->T == Type::Node;
}

// One evaluation: the document, the outer variables, the node current() returns, one slot per
// local variable, and the cache shared with other evaluations on the same document. Evaluator
// builds one per call.
class Eval {
public:
  Eval(const Document& doc, VariableSource* vars, std::uint32_t current, int locals,
       EvaluationCache* cache)
      : FDoc(doc), FVars(vars), FCurrent(current), FLocals(static_cast<std::size_t>(locals)),
        FCache(cache) {}

  // The value of an expression; remembered for the document when it is the same for every
  // context node.
  Sequence Run(const ExprNode& e, const Focus& f) {
    // Only values independent of the focus (SameInDocument) are remembered, keyed by expression
    // id. Node-only expressions are left to NodesOf's cache of node lists, and an atomic or absent
    // focus is not cached. A hit returns a copy of the stored sequence.
    if (!e.SameInDocument || e.NodeOnly || !FocusIsNode(f))
      return RunUncached(e, f);
    const std::uint64_t key = DocumentKey(DocumentEntry::Value, e);
    if (const std::uint32_t* known = FCache->Document.Find(key))
      return FCache->Values[*known];
    Sequence s = RunUncached(e, f);
    // Looked up again before storing, so that if the evaluation stored the same key meanwhile the
    // first entry is kept and no second copy is appended.
    if (!FCache->Document.Find(key)) {
      FCache->Document.Put(key, static_cast<std::uint32_t>(FCache->Values.size()));
      FCache->Values.push_back(s);
    }
    return s;
  }
  bool Ebv(const ExprNode& e, const Focus& f) {
    // Booleans go under their own key kind, so an expression's value and its boolean never share
    // an entry.
    if (!e.SameInDocument || !FocusIsNode(f))
      return EbvUncached(e, f);
    return Remembered(DocumentKey(DocumentEntry::Boolean, e), [&] { return EbvUncached(e, f); });
  }
  bool EbvOf(const Sequence& s);
  bool MatchPattern(const ExprNode& p, std::uint32_t node);

private:
  Sequence RunUncached(const ExprNode& e, const Focus& f);
  bool EbvUncached(const ExprNode& e, const Focus& f);
  // what is remembered for an expression that is the same in the whole document
  enum class DocumentEntry : std::uint64_t { Value, Nodes, Boolean, Exists };
  static std::uint64_t DocumentKey(DocumentEntry what, const ExprNode& e) {
    // The two low bits tell the kind of entry, the rest is the expression id; adding 1 keeps every
    // key non-zero, since 0 marks an empty slot in NodeMemo. Example: id 5 as Boolean (2) gives
    // (20 | 2) + 1 = 23.
    return ((static_cast<std::uint64_t>(e.Id) << 2) | static_cast<std::uint64_t>(what)) + 1;
  }
  template <class F> bool Remembered(std::uint64_t key, F compute) {
    // The stored value is the boolean itself, 1 or 0, not an index into Values.
    if (const std::uint32_t* known = FCache->Document.Find(key))
      return *known != 0;
    bool b = compute();
    FCache->Document.Put(key, b ? 1 : 0);
    return b;
  }
  // a predicate that does not select by position, for the node in focus
  bool Holds(const ExprNode& pred, const Focus& f) {
    // A SameForNode predicate depends on the node in focus but not on its position or the size, so
    // its answer is remembered per (predicate id, node index): id in the high 32 bits, node in the
    // low, plus 1 to stay non-zero.
    if (!pred.SameForNode || !FocusIsNode(f))
      return Ebv(pred, f);
    const std::uint64_t key =
        ((static_cast<std::uint64_t>(pred.Id) << 32) | f.ItemPtr->NodeIndex) + 1;
    if (const std::uint32_t* known = FCache->NodeBooleans.Find(key))
      return *known != 0;
    bool b = Ebv(pred, f);
    FCache->NodeBooleans.Put(key, b ? 1 : 0);
    return b;
  }
  // ---- nodes
  const Node& N(std::uint32_t i) const { return FDoc.At(i); }
  bool NameMatches(const ExprNode& step, const Node& n) const {
    // Ids are compared when both sides have one, or when FDoc.KnowsName accepts the step's id;
    // otherwise local name and URI are compared as text, as for a node whose name was not interned
    // when the document was built.
    if ((step.NameId > 0 && n.NameId > 0) || FDoc.KnowsName(step.NameId))
      return step.NameId == n.NameId;
    return n.Local == step.Local && n.Uri == step.Uri;
  }
  bool TestNode(const ExprNode& step, std::uint32_t i, bool attributeAxis) const {
    const Node& n = N(i);
    // Name and wildcard tests select the axis's principal kind: attributes on the attribute axis,
    // elements elsewhere. Kind tests such as text() ignore the axis; node() accepts any node.
    NodeKind principal = attributeAxis ? NodeKind::Attribute : NodeKind::Element;
    switch (step.Test) {
    case TestKind::Name:
      return n.Kind == principal && NameMatches(step, n);
    case TestKind::AnyName:
      return n.Kind == principal;
    case TestKind::NamespaceAny:
      return n.Kind == principal && n.Uri == step.Uri;
    case TestKind::LocalAny:
      return n.Kind == principal && n.Local == step.Local;
    case TestKind::AnyNode:
      return true;
    case TestKind::Text:
      return n.Kind == NodeKind::Text;
    case TestKind::Comment:
      return n.Kind == NodeKind::Comment;
    case TestKind::Instruction:
      return n.Kind == NodeKind::Instruction;
    case TestKind::Element:
      return n.Kind == NodeKind::Element;
    case TestKind::AttributeKind:
      return n.Kind == NodeKind::Attribute;
    case TestKind::DocumentKind:
      return n.Kind == NodeKind::Document;
    }
    return false;
  }
  void AxisNodes(const ExprNode& step, std::uint32_t i, NodeList& out) const;
  // whether AxisNodes finds a node
  bool AxisFindsAny(const ExprNode& step, std::uint32_t i) const;
  void StepFrom(const ExprNode& step, std::uint32_t i, NodeList& out);
  std::size_t SiblingPosition(const ExprNode& step, std::uint32_t i, std::size_t& size) const;

  // ---- helpers
  Sequence Atomize(Sequence s) const {
    // Nodes become untypedAtomic with their string value; atomic items stay as they are. No schema
    // types are involved.
    for (Item& it : s)
      if (it.T == Type::Node) {
        std::uint32_t idx = it.NodeIndex;
        it = Item::OfString(FDoc.StringValue(idx), Type::Untyped);
      }
    return s;
  }
  Item AtomizeItem(const Item& it) const {
    if (it.T == Type::Node)
      return Item::OfString(FDoc.StringValue(it.NodeIndex), Type::Untyped);
    return it;
  }
  // zero or one atomic value; more than one is XPTY0004
  // The value of a variable where it is kept: no copy to take.
  const Sequence* Ref(const ExprNode& e) {
    // Points at the stored value of a local or outer variable so callers read it without a copy;
    // nullptr for any other expression. Callers use it at once, before a slot is bound again.
    if (e.Kind == Op::LocalVar)
      return &FLocals[static_cast<std::size_t>(e.Slots[0])];
    if (e.Kind == Op::OuterVar && FVars)
      return &FVars->Value(e.Slots[0]);
    return nullptr;
  }
  bool OptionalAtom(const ExprNode& e, const Focus& f, Item& out, const char* what) {
    // A literal is returned without atomization; a parenthesized single expression is unwrapped; a
    // node-only path gives its one node's string value without building items. Returns false for
    // the empty sequence; more than one item is XPTY0004 naming `what`.
    if (e.Kind == Op::Literal) {
      out = e.Value;
      return true;
    }
    if (const Sequence* r = Ref(e)) {
      if (r->empty())
        return false;
      if (r->size() > 1)
        Fail("XPTY0004", std::string("A sequence of more than one item is not allowed as ") + what +
                             " (" + ItemsPreview(*r) + ")");
      out = AtomizeItem((*r)[0]);
      return true;
    }
    if (e.Kind == Op::Comma && e.Kids.size() == 1)
      return OptionalAtom(*e.Kids[0], f, out, what);
    if (e.NodeOnly) {
      NodeList nodes;
      NodesOf(e, f, nodes);
      if (nodes.empty())
        return false;
      if (nodes.size() > 1) {
        Sequence s;
        for (std::uint32_t n : nodes)
          s.push_back(Item::OfNode(n));
        Fail("XPTY0004", std::string("A sequence of more than one item is not allowed as ") + what +
                             " (" + ItemsPreview(s) + ")");
      }
      out = Item::OfString(FDoc.StringValue(nodes[0]), Type::Untyped);
      return true;
    }
    Sequence s = Run(e, f);
    if (s.empty())
      return false;
    if (s.size() > 1)
      Fail("XPTY0004", std::string("A sequence of more than one item is not allowed as ") + what +
                           " (" + ItemsPreview(s) + ")");
    out = AtomizeItem(s[0]);
    return true;
  }
  std::string ItemsPreview(const Sequence& s) const {
    // At most the first three items, nodes as <name>, then ", ..." when there are more: five
    // elements named a give "<a>, <a>, <a>, ...".
    std::string p;
    for (std::size_t i = 0; i < s.size() && i < 3; ++i) {
      if (i)
        p += ", ";
      if (s[i].T == Type::Node) {
        p += '<';
        p += N(s[i].NodeIndex).Name;
        p += '>';
      } else
        p += AtomicToString(s[i]);
    }
    if (s.size() > 3)
      p += ", ...";
    return p;
  }
  // An xs:string? argument as a view, without copying where the value is already text: a
  // literal, the name of a node, the single text of a node. `buffer` holds it otherwise.
  std::string_view StringView(const ExprNode& e, const Focus& f, const char* what,
                              std::string& buffer) {
    // The view may point into the expression, the document or `buffer`, so `buffer` must outlive
    // its use. StringOperand answering 0 (several nodes) falls through to the later cases.
    if (e.Kind == Op::Literal && (e.Value.T == Type::String || e.Value.T == Type::Untyped))
      return e.Value.Text;
    if (e.StringForm) {
      std::string_view v;
      switch (StringOperand(e, f, buffer, v)) {
      case 1:
        return v;
      case 2:
        return {};
      default:
        break;
      }
    }
    if (e.Kind == Op::Call && e.Kids.empty() && f.ItemPtr && f.ItemPtr->T == Type::Node) {
      const Node& n = N(f.ItemPtr->NodeIndex);
      // name() is empty for text, comments and the document node; an attribute or instruction
      // gives its Name.
      if (e.Function == Fn::Name && n.Kind != NodeKind::Text && n.Kind != NodeKind::Comment &&
          n.Kind != NodeKind::Document)
        return n.Name;
      // An instruction has no Local set, so local-name() of one is left to the general evaluation
      // further down.
      if (e.Function == Fn::LocalName && n.Kind != NodeKind::Instruction)
        return n.Local;
    }
    if (e.NodeOnly) {
      NodeList nodes;
      NodesOf(e, f, nodes);
      if (nodes.size() == 1) {
        const Node& n = N(nodes[0]);
        // An attribute's or text node's string value is its own Value; an element with exactly one
        // text child has that child's value; an element with no children has "". Other elements go
        // through StringArg, which joins their texts.
        if (n.Kind == NodeKind::Attribute || n.Kind == NodeKind::Text)
          return n.Value;
        if (n.Kind == NodeKind::Element && n.FirstChild != kNoNode &&
            N(n.FirstChild).Kind == NodeKind::Text && N(n.FirstChild).NextSibling == kNoNode)
          return N(n.FirstChild).Value;
        if (n.Kind == NodeKind::Element && n.FirstChild == kNoNode)
          return {};
      }
    }
    buffer = StringArg(e, f, what);
    return buffer;
  }
  // The string value of a node, as a view of the text where it is one piece.
  std::string_view NodeText(std::uint32_t i, std::string& buffer) const {
    // Comments and instructions also answer with their Value. The buffer is filled only when the
    // element's text comes in more than one piece.
    const Node& n = N(i);
    if (n.Kind != NodeKind::Element && n.Kind != NodeKind::Document)
      return n.Value;
    if (n.FirstChild == kNoNode)
      return {};
    if (N(n.FirstChild).Kind == NodeKind::Text && N(n.FirstChild).NextSibling == kNoNode)
      return N(n.FirstChild).Value;
    buffer = FDoc.StringValue(i);
    return buffer;
  }
  // A string operand without building items, for the expressions marked StringForm: 1 for one
  // string (in `out`, which may point into `buffer`), 2 for the empty sequence, 0 when the value
  // is not one of these (more than one node): the general evaluation then takes over, and
  // evaluates the operand again.
  int StringOperand(const ExprNode& e, const Focus& f, std::string& buffer, std::string_view& out) {
    // A Comma is read through its first kid. The zero-argument calls read the context node's name,
    // local name or URI; an atomic or absent focus answers 0 so the general evaluation raises the
    // error.
    switch (e.Kind) {
    case Op::Literal:
      out = e.Value.Text;
      return 1;
    case Op::Comma:
      return StringOperand(*e.Kids[0], f, buffer, out);
    case Op::Call: {
      if (e.Kids.empty()) { // name(), local-name(), namespace-uri() of the context node
        if (!FocusIsNode(f))
          return 0;
        const Node& n = N(f.ItemPtr->NodeIndex);
        if (e.Function == Fn::Name)
          out = n.Kind == NodeKind::Text || n.Kind == NodeKind::Comment ||
                        n.Kind == NodeKind::Document
                    ? std::string_view{}
                    : n.Name;
        else if (e.Function == Fn::LocalName)
          out = n.Kind == NodeKind::Instruction ? n.Name : n.Local;
        else
          out = n.Uri;
        return 1;
      }
      // An empty operand normalizes to "", a string (1), not the empty sequence (2).
      if (e.Function == Fn::NormalizeSpace) {
        std::string inner;
        std::string_view v;
        const int r = StringOperand(*e.Kids[0], f, inner, v);
        if (r == 0)
          return 0;
        buffer = NormalizeSpace(r == 2 ? std::string_view{} : v);
        out = buffer;
        return 1;
      }
      // concat()
      std::string joined;
      // Empty parts add nothing; one part answering 0 makes the whole concat() answer 0.
      for (const auto& k : e.Kids) {
        std::string part;
        std::string_view v;
        const int r = StringOperand(*k, f, part, v);
        if (r == 0)
          return 0;
        if (r == 1)
          joined.append(v);
      }
      buffer = std::move(joined);
      out = buffer;
      return 1;
    }
    default: {
      // Any other StringForm expression is read as a node list: none is the empty sequence, more
      // than one is left to the caller's general path.
      NodeList nodes;
      NodesOf(e, f, nodes);
      if (nodes.empty())
        return 2;
      if (nodes.size() > 1)
        return 0;
      out = NodeText(nodes[0], buffer);
      return 1;
    }
    }
  }
  // an xs:string? argument: empty -> "", untypedAtomic/string -> text
  std::string StringArg(const ExprNode& e, const Focus& f, const char* what) {
    // A number or boolean is not turned into a string here: only xs:string and untypedAtomic pass,
    // anything else is XPTY0004 naming `what`. The empty sequence gives "".
    if (e.NodeOnly) {
      NodeList nodes;
      NodesOf(e, f, nodes);
      if (nodes.empty())
        return {};
      if (nodes.size() > 1) {
        Sequence s;
        for (std::uint32_t n : nodes)
          s.push_back(Item::OfNode(n));
        Fail("XPTY0004", std::string("A sequence of more than one item is not allowed as ") + what +
                             " (" + ItemsPreview(s) + ")");
      }
      return FDoc.StringValue(nodes[0]);
    }
    Item it;
    if (!OptionalAtom(e, f, it, what))
      return {};
    if (it.T != Type::String && it.T != Type::Untyped)
      Fail("XPTY0004", std::string("Required item type of ") + what +
                           " is xs:string; supplied value has item type " + TypeNameOf(it.T));
    return std::move(it.Text);
  }
  std::uint32_t ContextNode(const Focus& f, const char* what) const {
    // An absent focus is XPDY0002, an atomic one XPTY0020.
    if (!f.ItemPtr)
      Fail("XPDY0002", std::string("The context item is absent for ") + what);
    if (f.ItemPtr->T != Type::Node)
      Fail("XPTY0020", std::string("The context item is not a node for ") + what);
    return f.ItemPtr->NodeIndex;
  }
  std::string ContextString(const Focus& f) const {
    if (!f.ItemPtr)
      Fail("XPDY0002", "The context item is absent");
    return f.ItemPtr->T == Type::Node ? FDoc.StringValue(f.ItemPtr->NodeIndex)
                                      : AtomicToString(*f.ItemPtr);
  }
  void SortNodes(Sequence& s) const {
    // By node index, which is document order since Build numbers nodes that way; equal indexes
    // merge so each node appears once. Every item must be a node.
    std::sort(s.begin(), s.end(),
              [](const Item& a, const Item& b) { return a.NodeIndex < b.NodeIndex; });
    s.erase(std::unique(s.begin(), s.end(),
                        [](const Item& a, const Item& b) { return a.NodeIndex == b.NodeIndex; }),
            s.end());
  }
  // the atomized value of an operand (literals and node paths without a detour)
  void Atoms(const ExprNode& e, const Focus& f, Sequence& out) {
    // Appends rather than returns. Node-only paths go straight to string values without the
    // general Run; a variable is atomized where it is stored.
    if (e.Kind == Op::Literal) {
      out.push_back(e.Value);
      return;
    }
    if (e.Kind == Op::Comma && e.Kids.size() == 1)
      return Atoms(*e.Kids[0], f, out);
    if (e.NodeOnly) {
      NodeList nodes;
      NodesOf(e, f, nodes);
      out.reserve(out.size() + nodes.size());
      for (std::uint32_t n : nodes)
        out.push_back(Item::OfString(FDoc.StringValue(n), Type::Untyped));
      return;
    }
    if (const Sequence* r = Ref(e)) {
      out.reserve(out.size() + r->size());
      for (const Item& it : *r)
        out.push_back(AtomizeItem(it));
      return;
    }
    Sequence s = Atomize(Run(e, f));
    for (Item& it : s)
      out.push_back(std::move(it));
  }
  bool GeneralCompare(const ExprNode& e, const Focus& f) {
    // When both sides are StringForm their single strings are compared as bytes without building
    // items; an empty side makes the comparison false, as the existential rule gives for an empty
    // sequence. A side answering 0 (several nodes) falls to the general path below.
    if (e.Kids[0]->StringForm && e.Kids[1]->StringForm) {
      // strings and untyped values compare as strings
      std::string ba, bb;
      std::string_view x, y;
      const int rx = StringOperand(*e.Kids[0], f, ba, x);
      if (rx == 2)
        return false;
      if (rx == 1) {
        const int ry = StringOperand(*e.Kids[1], f, bb, y);
        if (ry == 2)
          return false;
        if (ry == 1)
          return xpath::Holds(e.Comparison, x.compare(y));
      }
    }
    Sequence a, b;
    Atoms(*e.Kids[0], f, a);
    if (a.empty())
      return false;
    // A literal right side is compared in place instead of being copied into b. Either way the
    // answer is true as soon as one pair compares true.
    if (e.Kids[1]->Kind == Op::Literal) {
      const Item& y = e.Kids[1]->Value;
      for (const Item& x : a)
        if (CompareAtomic(x, y, e.Comparison, true))
          return true;
      return false;
    }
    Atoms(*e.Kids[1], f, b);
    for (const Item& x : a)
      for (const Item& y : b)
        if (CompareAtomic(x, y, e.Comparison, true))
          return true;
    return false;
  }
  Sequence Filter(Sequence in, const ExprNode& pred);
  Sequence ApplyStep(const Sequence& in, const ExprNode& step);
  Sequence Call(const ExprNode& e, const Focus& f);
  bool StringTest(const ExprNode& e, const Focus& f);   // contains(), starts-with(), ends-with()
  bool RegexMatches(const ExprNode& e, const Focus& f); // matches()
  Sequence Quantified(const ExprNode& e, const Focus& f, std::size_t var, bool every);
  void ForEach(const ExprNode& e, const Focus& f, std::size_t var, Sequence& out);
  bool MatchSteps(const ExprNode& path, std::size_t k, std::uint32_t node);
  bool StepMatchesNode(const ExprNode& step, std::uint32_t node);

  const Document& FDoc;
  VariableSource* FVars;
  // The node current() returns: the node the evaluation started from.
  std::uint32_t FCurrent;
  // Sized once by the expression's local count; For, Some and Every bind slots here and LocalVar
  // reads them.
  std::vector<Sequence> FLocals;
  EvaluationCache* FCache;

  // the nodes of a NodeOnly expression, in document order, without building items
  void NodesOf(const ExprNode& e, const Focus& f, NodeList& out) {
    // Only paths and unions with SameInDocument are cached, and only under a node focus; the
    // stored list is appended to `out` as a copy.
    if (!e.SameInDocument || (e.Kind != Op::Path && e.Kind != Op::Union) || !FocusIsNode(f))
      return NodesOfUncached(e, f, out);
    const std::uint64_t key = DocumentKey(DocumentEntry::Nodes, e);
    const std::uint32_t* known = FCache->Document.Find(key);
    if (!known) {
      NodeList nodes;
      NodesOfUncached(e, f, nodes);
      // Looked up again because the evaluation may have stored the key itself; after Put the
      // pointer is found anew, since Put may have moved the table and left earlier pointers
      // invalid.
      if (!(known = FCache->Document.Find(key))) {
        FCache->Document.Put(key, static_cast<std::uint32_t>(FCache->Nodes.size()));
        FCache->Nodes.push_back(std::move(nodes));
        known = FCache->Document.Find(key);
      }
    }
    const NodeList& nodes = FCache->Nodes[*known];
    out.insert(out.end(), nodes.begin(), nodes.end());
  }
  void NodesOfUncached(const ExprNode& e, const Focus& f, NodeList& out);
  bool Exists(const ExprNode& e, const Focus& f) {
    if (!e.SameInDocument || !FocusIsNode(f))
      return ExistsUncached(e, f);
    return Remembered(DocumentKey(DocumentEntry::Exists, e), [&] { return ExistsUncached(e, f); });
  }
  bool ExistsUncached(const ExprNode& e, const Focus& f);
  bool PathExists(const ExprNode& path, std::size_t k, std::uint32_t node);
  const Sequence* Cached(const ExprNode& e, const Focus& f) {
    if (!e.SameInDocument || !FocusIsNode(f))
      return nullptr;
    const std::uint32_t* known = FCache->Document.Find(DocumentKey(DocumentEntry::Value, e));
    return known ? &FCache->Values[*known] : nullptr;
  }
};

// Sorts node indexes into document order and drops repeats, as a path or union result requires.
void SortUnique(NodeList& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

void Eval::NodesOfUncached(const ExprNode& e, const Focus& f, NodeList& out) {
  switch (e.Kind) {
  case Op::Root:
    // "/" needs a node focus even though the answer is always the document node 0.
    ContextNode(f, "/");
    out.push_back(0);
    return;
  case Op::AxisStep: {
    std::size_t from = out.size();
    StepFrom(e, ContextNode(f, "a path step"), out);
    // Only the part this step appended is sorted, turning a reverse axis's nearest-first order
    // into document order.
    if (IsReverse(e.StepAxis))
      std::sort(out.begin() + static_cast<long>(from), out.end());
    return;
  }
  case Op::Union: {
    NodesOf(*e.Kids[0], f, out);
    NodesOf(*e.Kids[1], f, out);
    SortUnique(out);
    return;
  }
  case Op::Comma:
    NodesOf(*e.Kids[0], f, out);
    return;
  case Op::Path: {
    for (const auto& k : e.Kids)
      if (k->Kind == Op::AxisStep && k->Test == TestKind::Name &&
          FDoc.Absent(k->NameId, k->StepAxis == Axis::Attribute))
        return; // a step names what the document does not have
    NodeList cur, next;
    NodesOf(*e.Kids[0], f, cur);
    // Each step runs from every node of the previous result; an empty intermediate result ends the
    // path early.
    for (std::size_t k = 1; k < e.Kids.size() && !cur.empty(); ++k) {
      const ExprNode& step = *e.Kids[k];
      next.clear();
      if (step.Kind == Op::AxisStep) {
        for (std::uint32_t n : cur)
          StepFrom(step, n, next);
      } else {
        // a parenthesized union of steps: from each node in turn
        for (std::size_t c = 0; c < cur.size(); ++c) {
          Item ctx = Item::OfNode(cur[c]);
          NodesOf(step, Focus{&ctx, c + 1, cur.size()}, next);
        }
      }
      // From one node a forward axis step already gives document order without repeats, since each
      // forward axis lists nodes by ascending index and predicates only remove, so the sort is
      // skipped. From several nodes results can overlap: descendant::x from a parent and its child
      // lists some nodes twice.
      if (cur.size() > 1 || step.Kind != Op::AxisStep || IsReverse(step.StepAxis))
        SortUnique(next);
      cur.swap(next);
    }
    out.insert(out.end(), cur.begin(), cur.end());
    return;
  }
  default:
    Fail("XPTY0004", "internal: not a node expression");
  }
}

// Whether a path has a result, without building it: depth first, stopping at the first node
// (as the rules' processor does for the effective boolean value of a path).
bool Eval::PathExists(const ExprNode& path, std::size_t k, std::uint32_t node) {
  if (k == path.Kids.size())
    return true;
  // The last step, when it has no predicates, only needs one node, which AxisFindsAny finds
  // without building a list.
  if (k + 1 == path.Kids.size() && path.Kids[k]->Kids.empty())
    return AxisFindsAny(*path.Kids[k], node);
  NodeList next;
  StepFrom(*path.Kids[k], node, next);
  for (std::uint32_t n : next)
    if (PathExists(path, k + 1, n))
      return true;
  return false;
}

bool Eval::ExistsUncached(const ExprNode& e, const Focus& f) {
  // Tried from cheapest: a parenthesized expression unwrapped; a remembered value; an invariant
  // node path through NodesOf's cache; a single step; a name missing from the document; a path of
  // axis steps walked depth first; last the full evaluation.
  if (e.Kind == Op::Comma && e.Kids.size() == 1)
    return Exists(*e.Kids[0], f);
  if (const Sequence* c = Cached(e, f))
    return !c->empty();
  if (e.Kind == Op::Path && e.Invariant && e.NodeOnly) {
    NodeList nodes;
    NodesOf(e, f, nodes);
    return !nodes.empty();
  }
  if (e.Kind == Op::AxisStep) {
    const std::uint32_t from = ContextNode(f, "a path step");
    if (e.Kids.empty())
      return AxisFindsAny(e, from);
    NodeList nodes;
    StepFrom(e, from, nodes);
    return !nodes.empty();
  }
  if (e.Kind == Op::Path)
    for (const auto& k : e.Kids)
      if (k->Kind == Op::AxisStep && k->Test == TestKind::Name &&
          FDoc.Absent(k->NameId, k->StepAxis == Axis::Attribute))
        return false; // a step names what the document does not have
  // A non-invariant path of axis steps is walked from each start node in turn, stopping at the
  // first node found; an atomic start item is XPTY0019 as ApplyStep gives it.
  if (e.Kind == Op::Path && !e.Invariant) {
    bool axes = true;
    for (std::size_t k = 1; k < e.Kids.size(); ++k)
      axes = axes && e.Kids[k]->Kind == Op::AxisStep;
    if (axes && e.Kids[0]->NodeOnly) {
      NodeList start;
      NodesOf(*e.Kids[0], f, start);
      for (std::uint32_t n : start)
        if (PathExists(e, 1, n))
          return true;
      return false;
    }
    if (axes) {
      Sequence start = Run(*e.Kids[0], f);
      for (const Item& it : start) {
        if (it.T != Type::Node)
          Fail("XPTY0019", "The required item type of the first operand of '/' is node()");
        if (PathExists(e, 1, it.NodeIndex))
          return true;
      }
      return false;
    }
  }
  return !Run(e, f).empty();
}

void Eval::AxisNodes(const ExprNode& step, std::uint32_t i, NodeList& out) const {
  // Appends the nodes of the axis that pass the node test, nearest first for reverse axes.
  // Predicates are not applied here; StepFrom does that.
  bool attr = step.StepAxis == Axis::Attribute;
  if (step.Test == TestKind::Name && FDoc.Absent(step.NameId, attr))
    return; // no node of the document has the name
  const Node& n = N(i);
  auto take = [&](std::uint32_t j) {
    if (TestNode(step, j, attr))
      out.push_back(j);
  };
  switch (step.StepAxis) {
  case Axis::Child:
    if (step.Test == TestKind::Name) {
      // For a parent with many children the grouped children answer exactly, an empty span
      // included; nullopt means the parent is not grouped and its children are scanned.
      if (const auto named = FDoc.ChildrenNamed(i, step.NameId)) {
        out.insert(out.end(), named->begin(), named->end());
        break;
      }
      // When ids can be compared, the scan compares ids only and skips TestNode's string
      // comparison.
      if (FDoc.KnowsName(step.NameId)) { // the name test is a comparison of ids
        for (std::uint32_t j = n.FirstChild; j != kNoNode; j = N(j).NextSibling)
          if (N(j).NameId == step.NameId && N(j).Kind == NodeKind::Element)
            out.push_back(j);
        break;
      }
    }
    for (std::uint32_t j = n.FirstChild; j != kNoNode; j = N(j).NextSibling)
      take(j);
    break;
  case Axis::Attribute:
    if (n.Kind != NodeKind::Element)
      break;
    if (step.Test == TestKind::Name && FDoc.KnowsName(step.NameId)) {
      // A node's attributes sit right after it, at i + 1 to i + AttrCount, so no list is needed.
      for (std::uint32_t j = i + 1; j <= i + n.AttrCount; ++j)
        if (N(j).NameId == step.NameId)
          out.push_back(j);
      break;
    }
    for (std::uint32_t j = i + 1; j <= i + n.AttrCount; ++j)
      take(j);
    break;
  case Axis::DescendantOrSelf:
    take(i);
    [[fallthrough]];
  case Axis::Descendant:
    // An attribute has no descendants; for descendant-or-self it still counts as self, taken
    // above.
    if (n.Kind == NodeKind::Attribute)
      break;
    if (step.Test == TestKind::Name && step.NameId > 0) {
      // The descendants of i are the indexes in (i, End), so two binary searches over the elements
      // of that name, kept in index order, give them. Example: i = 4, End = 10, elements of the
      // name at 2, 5, 9, 12 give 5 and 9.
      if (const auto named = FDoc.ElementsNamed(step.NameId)) {
        auto lo = std::upper_bound(named->begin(), named->end(), i);
        auto hi = std::lower_bound(lo, named->end(), n.End);
        out.insert(out.end(), lo, hi);
        break;
      }
    }
    // Attributes in the subtree are skipped: they are not on the descendant axis.
    for (std::uint32_t j = i + 1; j < n.End; ++j)
      if (N(j).Kind != NodeKind::Attribute)
        take(j);
    break;
  case Axis::Parent:
    if (n.Parent != kNoNode)
      take(n.Parent);
    break;
  case Axis::AncestorOrSelf:
    take(i);
    [[fallthrough]];
  case Axis::Ancestor:
    for (std::uint32_t j = n.Parent; j != kNoNode; j = N(j).Parent)
      take(j);
    break;
  case Axis::Self:
    take(i);
    break;
  case Axis::FollowingSibling:
    if (n.Kind != NodeKind::Attribute)
      for (std::uint32_t j = n.NextSibling; j != kNoNode; j = N(j).NextSibling)
        take(j);
    break;
  case Axis::PrecedingSibling:
    if (n.Kind != NodeKind::Attribute)
      for (std::uint32_t j = n.PrevSibling; j != kNoNode; j = N(j).PrevSibling)
        take(j);
    break;
  case Axis::Following: {
    // What follows an attribute includes its element's descendants, so the scan starts just past
    // the element's attributes; from an element it starts past its subtree. Example: element 3
    // with two attributes: from attribute 4 the scan starts at 6.
    std::uint32_t start =
        n.Kind == NodeKind::Attribute ? n.Parent + 1 + N(n.Parent).AttrCount : n.End;
    for (std::uint32_t j = start; j < FDoc.Nodes().size(); ++j)
      if (N(j).Kind != NodeKind::Attribute)
        take(j);
    break;
  }
  case Axis::Preceding: {
    // reverse document order, ancestors excluded
    std::uint32_t from = n.Kind == NodeKind::Attribute ? n.Parent : i;
    if (step.Test == TestKind::Name && step.NameId > 0) {
      if (const auto named = FDoc.ElementsNamed(step.NameId)) {
        // lower_bound leaves out `from` and everything after it; walking backwards keeps the
        // nearest-first order.
        auto hi = std::lower_bound(named->begin(), named->end(), from);
        for (auto it = hi; it != named->begin();) {
          --it;
          if (N(*it).End <= from)
            out.push_back(*it);
        }
        break;
      }
    }
    // The walk stops before index 0, so the document node is never on the preceding axis.
    for (std::uint32_t j = from; j-- > 1;)
      if (N(j).Kind != NodeKind::Attribute && N(j).End <= from)
        take(j);
    break;
  }
  }
}

bool Eval::AxisFindsAny(const ExprNode& step, std::uint32_t i) const {
  // Answers for a step without predicates; child and attribute steps stop at the first match,
  // other axes build the list and test whether it is empty.
  const Node& n = N(i);
  if (step.StepAxis == Axis::Child) {
    if (step.Test == TestKind::Name) {
      if (FDoc.Absent(step.NameId, false))
        return false;
      if (const auto named = FDoc.ChildrenNamed(i, step.NameId))
        return !named->empty();
      if (FDoc.KnowsName(step.NameId)) {
        for (std::uint32_t j = n.FirstChild; j != kNoNode; j = N(j).NextSibling)
          if (N(j).NameId == step.NameId && N(j).Kind == NodeKind::Element)
            return true;
        return false;
      }
    }
    for (std::uint32_t j = n.FirstChild; j != kNoNode; j = N(j).NextSibling)
      if (TestNode(step, j, false))
        return true;
    return false;
  }
  if (step.StepAxis == Axis::Attribute) {
    if (step.Test == TestKind::Name && FDoc.Absent(step.NameId, true))
      return false;
    if (n.Kind != NodeKind::Element)
      return false;
    for (std::uint32_t j = i + 1; j <= i + n.AttrCount; ++j)
      if (TestNode(step, j, true))
        return true;
    return false;
  }
  NodeList nodes;
  AxisNodes(step, i, nodes);
  return !nodes.empty();
}

void Eval::StepFrom(const ExprNode& step, std::uint32_t i, NodeList& out) {
  if (step.Kids.empty()) {
    AxisNodes(step, i, out);
    return;
  }
  NodeList cand;
  AxisNodes(step, i, cand);
  // Each predicate filters what the previous one kept, positions renumbered from 1 in axis order,
  // so on a reverse axis position 1 is the nearest node: preceding-sibling::x[1] is the closest
  // preceding x.
  for (const auto& pred : step.Kids) {
    NodeList kept;
    std::size_t size = cand.size();
    for (std::size_t k = 0; k < size; ++k) {
      Item ctx = Item::OfNode(cand[k]);
      Focus f{&ctx, k + 1, size};
      if (!pred->Positional) {
        if (Holds(*pred, f))
          kept.push_back(cand[k]);
        continue;
      }
      Sequence v = Run(*pred, f);
      // A single number selects by position: [2] keeps only the candidate with k + 1 = 2. Any
      // other value counts by its effective boolean value.
      if (v.size() == 1 && v[0].IsNumeric()) {
        bool unordered = false;
        (void)unordered;
        if (ToDouble(v[0]) == static_cast<double>(k + 1))
          kept.push_back(cand[k]);
      } else if (EbvOf(v))
        kept.push_back(cand[k]);
    }
    cand = std::move(kept);
  }
  out.insert(out.end(), cand.begin(), cand.end());
}

Sequence Eval::ApplyStep(const Sequence& in, const ExprNode& step) {
  // After an axis step the result is sorted when several inputs may overlap or the axis is
  // reverse. A non-axis step (a call, a filter) runs with each input as focus; its results must be
  // all nodes, then sorted, or all atomic, kept in input order.
  Sequence out;
  if (step.Kind == Op::AxisStep) {
    NodeList nodes;
    for (const Item& it : in) {
      if (it.T != Type::Node)
        Fail("XPTY0019", "The required item type of the first operand of '/' is node()");
      StepFrom(step, it.NodeIndex, nodes);
    }
    out.reserve(nodes.size());
    for (std::uint32_t j : nodes)
      out.push_back(Item::OfNode(j));
    if (in.size() > 1 || IsReverse(step.StepAxis))
      SortNodes(out);
    return out;
  }
  bool anyNode = false, anyAtomic = false;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (in[k].T != Type::Node)
      Fail("XPTY0019", "The required item type of the first operand of '/' is node()");
    Focus f{&in[k], k + 1, in.size()};
    Sequence r = Run(step, f);
    for (Item& it : r) {
      (it.T == Type::Node ? anyNode : anyAtomic) = true;
      out.push_back(std::move(it));
    }
  }
  if (anyNode && anyAtomic)
    Fail("XPTY0018", "Cannot mix nodes and atomic values in the result of a path expression");
  if (anyNode)
    SortNodes(out);
  return out;
}

Sequence Eval::Filter(Sequence in, const ExprNode& pred) {
  // Positions count from 1 in the order of the input sequence, whatever it holds.
  Sequence out;
  std::size_t size = in.size();
  for (std::size_t k = 0; k < size; ++k) {
    Focus f{&in[k], k + 1, size};
    if (!pred.Positional) {
      if (Holds(pred, f))
        out.push_back(in[k]);
      continue;
    }
    Sequence v = Run(pred, f);
    if (v.size() == 1 && v[0].IsNumeric()) {
      if (ToDouble(v[0]) == static_cast<double>(k + 1))
        out.push_back(in[k]);
    } else if (EbvOf(v))
      out.push_back(in[k]);
  }
  return out;
}

bool Eval::EbvOf(const Sequence& s) {
  // A node first makes the value true whatever follows; two or more items starting with an atomic
  // one are FORG0006. Zero, NaN and the empty string are false; types without an effective boolean
  // value are FORG0006.
  if (s.empty())
    return false;
  const Item& a = s[0];
  if (a.T == Type::Node)
    return true;
  if (s.size() > 1)
    Fail("FORG0006", "Effective boolean value is not defined for a sequence of two or more "
                     "items starting with an atomic value");
  switch (a.T) {
  case Type::Boolean:
    return a.Bool;
  case Type::String:
  case Type::Untyped:
    return !a.Text.empty();
  case Type::Integer:
    return a.BigInt ? !a.Num.IsZero() : a.Int != 0;
  case Type::Decimal:
    return !a.Num.IsZero();
  case Type::Double:
    return a.Dbl != 0 && !std::isnan(a.Dbl);
  default:
    Fail("FORG0006", std::string("Effective boolean value is not defined for ") + TypeNameOf(a.T));
  }
}

bool Eval::EbvUncached(const ExprNode& e, const Focus& f) {
  // Boolean forms are answered without building a sequence: and/or short-circuit, exists/empty and
  // paths test existence, string tests compare views. Anything not caught falls to the effective
  // boolean value of the full result.
  switch (e.Kind) {
  case Op::GeneralCmp:
    return GeneralCompare(e, f);
  case Op::Comma:
    if (e.Kids.size() == 1)
      return Ebv(*e.Kids[0], f);
    break;
  case Op::And:
    return Ebv(*e.Kids[0], f) && Ebv(*e.Kids[1], f);
  case Op::Or:
    return Ebv(*e.Kids[0], f) || Ebv(*e.Kids[1], f);
  case Op::Call:
    if (e.Function == Fn::Not)
      return !Ebv(*e.Kids[0], f);
    if (e.Function == Fn::True)
      return true;
    if (e.Function == Fn::False)
      return false;
    if (e.Function == Fn::Exists)
      return Exists(*e.Kids[0], f);
    if (e.Function == Fn::Empty)
      return !Exists(*e.Kids[0], f);
    if (e.Function == Fn::Boolean)
      return Ebv(*e.Kids[0], f);
    if (e.Function == Fn::Contains || e.Function == Fn::StartsWith || e.Function == Fn::EndsWith)
      return StringTest(e, f);
    if (e.Function == Fn::Matches)
      return RegexMatches(e, f);
    // Example: text "  \n " normalizes to "", so the answer is false; " a " gives "a", true.
    if (e.Function == Fn::NormalizeSpace && (e.Kids.empty() || e.Kids[0]->NodeOnly)) {
      // whether the normalized string is not empty: whether the value has a non-space
      if (e.Kids.empty()) {
        if (f.ItemPtr && f.ItemPtr->T == Type::Node)
          return FDoc.HasNonSpaceText(f.ItemPtr->NodeIndex);
        break;
      }
      NodeList nodes;
      NodesOf(*e.Kids[0], f, nodes);
      if (nodes.size() > 1)
        break; // the error as the full evaluation gives it
      return !nodes.empty() && FDoc.HasNonSpaceText(nodes[0]);
    }
    break;
  case Op::AxisStep:
    return Exists(e, f);
  case Op::Path: {
    // a path of axis steps gives nodes: its effective boolean value is whether it has one
    bool axes = e.Kids.size() > 1;
    for (std::size_t k = 1; k < e.Kids.size(); ++k)
      axes = axes && e.Kids[k]->Kind == Op::AxisStep;
    if (axes)
      return Exists(e, f);
    break;
  }
  default:
    break;
  }
  return EbvOf(Run(e, f));
}

void Eval::ForEach(const ExprNode& e, const Focus& f, std::size_t var, Sequence& out) {
  // Kids hold the binding sequences in order, then the return expression; each item is bound as a
  // one-item sequence, the last variable varying fastest. Example: for $a in (1, 2), $b in (3, 4)
  // binds (1, 3), (1, 4), (2, 3), (2, 4).
  if (var + 1 == e.Kids.size()) {
    Sequence r = Run(*e.Kids.back(), f);
    for (Item& it : r)
      out.push_back(std::move(it));
    return;
  }
  Sequence in = Run(*e.Kids[var], f);
  auto slot = static_cast<std::size_t>(e.Slots[var]);
  for (Item& it : in) {
    FLocals[slot] = Sequence{it};
    ForEach(e, f, var + 1, out);
  }
}

Sequence Eval::Quantified(const ExprNode& e, const Focus& f, std::size_t var, bool every) {
  // Stops at the first binding that decides: some at the first true, every at the first false.
  // With nothing to bind, every gives true and some false.
  if (var + 1 == e.Kids.size())
    return {Item::OfBool(Ebv(*e.Kids.back(), f))};
  Sequence in = Run(*e.Kids[var], f);
  auto slot = static_cast<std::size_t>(e.Slots[var]);
  for (Item& it : in) {
    FLocals[slot] = Sequence{it};
    bool r = Quantified(e, f, var + 1, every)[0].Bool;
    if (every && !r)
      return {Item::OfBool(false)};
    if (!every && r)
      return {Item::OfBool(true)};
  }
  return {Item::OfBool(every)};
}

Sequence Eval::RunUncached(const ExprNode& e, const Focus& f) {
  switch (e.Kind) {
  case Op::Literal:
    return {e.Value};
  case Op::ContextItem:
    if (!f.ItemPtr)
      Fail("XPDY0002", "The context item is absent");
    return {*f.ItemPtr};
  case Op::Root:
    ContextNode(f, "/");
    return {Item::OfNode(0)};
  case Op::Path: {
    if (e.NodeOnly) {
      NodeList nodes;
      NodesOf(e, f, nodes);
      Sequence out;
      out.reserve(nodes.size());
      for (std::uint32_t n : nodes)
        out.push_back(Item::OfNode(n));
      return out;
    }
    // A path that may give atomic values is applied step by step over items, stopping as soon as a
    // step gives nothing.
    Sequence s = Run(*e.Kids[0], f);
    for (std::size_t k = 1; k < e.Kids.size() && !s.empty(); ++k)
      s = ApplyStep(s, *e.Kids[k]);
    return s;
  }
  case Op::AxisStep: {
    std::uint32_t ctx = ContextNode(f, "a path step");
    NodeList nodes;
    StepFrom(e, ctx, nodes);
    Sequence out;
    out.reserve(nodes.size());
    for (std::uint32_t j : nodes)
      out.push_back(Item::OfNode(j));
    if (IsReverse(e.StepAxis))
      SortNodes(out);
    return out;
  }
  case Op::Filter: {
    Sequence s = Run(*e.Kids[0], f);
    for (std::size_t k = 1; k < e.Kids.size(); ++k)
      s = Filter(std::move(s), *e.Kids[k]);
    return s;
  }
  case Op::Comma: {
    if (e.Kids.size() == 1)
      return Run(*e.Kids[0], f);
    Sequence out;
    for (const auto& k : e.Kids) {
      Sequence r = Run(*k, f);
      for (Item& it : r)
        out.push_back(std::move(it));
    }
    return out;
  }
  case Op::Union:
  case Op::Except:
  case Op::Intersect: {
    Sequence a = Run(*e.Kids[0], f), b = Run(*e.Kids[1], f);
    // Every operand item must be a node. Union joins and sorts; intersect and except keep the
    // items of a whose presence in sorted b, found by binary search, matches the operator. The
    // result is in document order without repeats.
    for (const Sequence* s : {&a, &b})
      for (const Item& it : *s)
        if (it.T != Type::Node)
          Fail("XPTY0004", "The operands of a set operator must be nodes");
    if (e.Kind == Op::Union) {
      for (Item& it : b)
        a.push_back(std::move(it));
      SortNodes(a);
      return a;
    }
    SortNodes(b);
    Sequence out;
    for (Item& it : a) {
      bool inB = std::binary_search(b.begin(), b.end(), it, [](const Item& x, const Item& y) {
        return x.NodeIndex < y.NodeIndex;
      });
      if (inB == (e.Kind == Op::Intersect))
        out.push_back(std::move(it));
    }
    SortNodes(out);
    return out;
  }
  case Op::Or:
  case Op::And:
    return {Item::OfBool(Ebv(e, f))};
  case Op::GeneralCmp:
    return {Item::OfBool(GeneralCompare(e, f))};
  case Op::ValueCmp: {
    Item a, b;
    if (!OptionalAtom(*e.Kids[0], f, a, "the first operand of a value comparison") ||
        !OptionalAtom(*e.Kids[1], f, b, "the second operand of a value comparison"))
      return {};
    // In a value comparison an untypedAtomic operand compares as a string, never as a number.
    if (a.T == Type::Untyped)
      a.T = Type::String;
    if (b.T == Type::Untyped)
      b.T = Type::String;
    return {Item::OfBool(CompareAtomic(a, b, e.Comparison, false))};
  }
  case Op::NodeIs: {
    Sequence a = Run(*e.Kids[0], f), b = Run(*e.Kids[1], f);
    // Either side empty gives the empty sequence; otherwise the first items are compared by node
    // index.
    if (a.empty() || b.empty())
      return {};
    return {Item::OfBool(a[0].NodeIndex == b[0].NodeIndex)};
  }
  case Op::Range: {
    Item a, b;
    if (!OptionalAtom(*e.Kids[0], f, a, "the first operand of 'to'") ||
        !OptionalAtom(*e.Kids[1], f, b, "the second operand of 'to'"))
      return {};
    // An untypedAtomic bound is cast to integer; an integer beyond int64 is XPTY0004. A lower
    // bound above the upper gives the empty sequence: 3 to 1 is empty, 2 to 4 gives 2, 3, 4.
    if (a.T == Type::Untyped)
      a = CastAtomic(a, CastType::Integer);
    if (b.T == Type::Untyped)
      b = CastAtomic(b, CastType::Integer);
    if (a.T != Type::Integer || b.T != Type::Integer || a.BigInt || b.BigInt)
      Fail("XPTY0004", "The operands of 'to' must be integers");
    Sequence out;
    for (std::int64_t v = a.Int; v <= b.Int; ++v)
      out.push_back(Item::OfInt(v));
    return out;
  }
  case Op::Add:
  case Op::Sub:
  case Op::Mul:
  case Op::Div:
  case Op::IDiv:
  case Op::Mod: {
    Item a, b;
    // An empty operand gives the empty sequence before any type check, and an empty first operand
    // leaves the second unevaluated.
    if (!OptionalAtom(*e.Kids[0], f, a, "the first operand of an arithmetic operator"))
      return {};
    if (!OptionalAtom(*e.Kids[1], f, b, "the second operand of an arithmetic operator"))
      return {};
    ArithOp op = e.Kind == Op::Add    ? ArithOp::Add
                 : e.Kind == Op::Sub  ? ArithOp::Sub
                 : e.Kind == Op::Mul  ? ArithOp::Mul
                 : e.Kind == Op::Div  ? ArithOp::Div
                 : e.Kind == Op::IDiv ? ArithOp::IDiv
                                      : ArithOp::Mod;
    return {Arithmetic(op, a, b)};
  }
  case Op::Neg:
  case Op::Plus: {
    Item a;
    if (!OptionalAtom(*e.Kids[0], f, a, "the operand of a unary operator"))
      return {};
    a = NumericOperand(a);
    if (e.Kind == Op::Plus)
      return {a};
    if (a.T == Type::Double)
      return {Item::OfDouble(-a.Dbl)};
    // Negating the int64 minimum does not fit in int64, so it and big integers are negated in the
    // unbounded form.
    if (a.T == Type::Integer && !a.BigInt && a.Int != std::numeric_limits<std::int64_t>::min())
      return {Item::OfInt(-a.Int)};
    if (a.T == Type::Integer)
      return {MakeInteger(-ToBig(a))};
    return {Item::OfDecimal(-a.Num)};
  }
  case Op::If:
    // Only the chosen branch is evaluated.
    return Ebv(*e.Kids[0], f) ? Run(*e.Kids[1], f) : Run(*e.Kids[2], f);
  case Op::For: {
    Sequence out;
    ForEach(e, f, 0, out);
    return out;
  }
  case Op::Some:
  case Op::Every:
    return Quantified(e, f, 0, e.Kind == Op::Every);
  case Op::LocalVar:
    return FLocals[static_cast<std::size_t>(e.Slots[0])];
  case Op::OuterVar:
    if (!FVars)
      Fail("XPST0008", "Variable without a value");
    return FVars->Value(e.Slots[0]);
  case Op::Call:
    return Call(e, f);
  case Op::CastAs:
  case Op::CastableAs: {
    Sequence s = Atomize(Run(*e.Kids[0], f));
    // castable as: the empty sequence answers the '?' of the target, more than one item is false,
    // otherwise whether CastAtomic succeeds, any XPathError counting as false.
    if (e.Kind == Op::CastableAs) {
      if (s.empty())
        return {Item::OfBool(e.AllowEmpty)};
      if (s.size() > 1)
        return {Item::OfBool(false)};
      try {
        CastAtomic(s[0], e.Target);
        return {Item::OfBool(true)};
      } catch (const XPathError&) {
        return {Item::OfBool(false)};
      }
    }
    if (s.empty()) {
      if (e.AllowEmpty)
        return {};
      Fail("XPTY0004", "An empty sequence is not allowed as the operand of 'cast as'");
    }
    if (s.size() > 1)
      Fail("XPTY0004", "A sequence of more than one item is not allowed as the operand of "
                       "'cast as' (" +
                           ItemsPreview(s) + ")");
    return {CastAtomic(s[0], e.Target)};
  }
  case Op::InstanceOf: {
    Sequence s = Run(*e.Kids[0], f);
    // Only atomic items are tested against the target type; a node answers false.
    if (s.empty())
      return {Item::OfBool(e.AllowEmpty)};
    if (s.size() > 1)
      return {Item::OfBool(false)};
    return {Item::OfBool(s[0].T != Type::Node && InstanceOf(s[0], e.Target))};
  }
  }
  return {};
}

double RoundHalfUp(double x) {
  // Ties go toward positive infinity: 2.5 gives 3 and -2.5 gives -2 (floor -3, remainder 0.5). A
  // value from -0.5 up to 0 rounds to negative zero; NaN, infinities and zeros are returned as
  // they are.
  if (std::isnan(x) || std::isinf(x) || x == 0)
    return x;
  if (x >= -0.5 && x < 0)
    return -0.0;
  double fl = std::floor(x);
  return (x - fl) >= 0.5 ? fl + 1 : fl;
}

bool Eval::StringTest(const ExprNode& e, const Focus& f) {
  const auto& a = e.Kids;
  // The literal first argument is searched; the second argument is the text sought.
  if (e.Function == Fn::Contains && a[0]->Kind == Op::Literal && a[0]->Tokens) {
    // a code list: " X " is in it exactly when X (without spaces) is one of its tokens
    std::string buffer;
    std::string_view t = StringView(*a[1], f, "the second argument of contains()", buffer);
    // Example: code list " EUR USD " and text " EUR " (one space at each end, none inside) are
    // answered by the set lookup of "EUR"; any other text falls back to a plain substring search.
    if (t.size() > 2 && t.front() == ' ' && t.back() == ' ' && t.find(' ', 1) == t.size() - 1)
      return a[0]->Tokens->count(std::string(t.substr(1, t.size() - 2))) > 0;
    return a[0]->Value.Text.find(t) != std::string::npos;
  }
  std::string sb, tb;
  std::string_view s = StringView(*a[0], f, "the first argument of a string function", sb);
  std::string_view t = StringView(*a[1], f, "the second argument of a string function", tb);
  // An empty second string is contained in, starts and ends every first string.
  switch (e.Function) {
  case Fn::Contains:
    return s.find(t) != std::string_view::npos;
  case Fn::StartsWith:
    return s.starts_with(t);
  default:
    return s.ends_with(t);
  }
}

bool Eval::RegexMatches(const ExprNode& e, const Focus& f) {
  const auto& a = e.Kids;
  // Both strings follow StringArg: empty gives "", numbers are refused. Flags default to none.
  std::string s = StringArg(*a[0], f, "the first argument of a regular expression function");
  std::string re = StringArg(*a[1], f, "the pattern of a regular expression function");
  std::string flags = a.size() > 2 ? StringArg(*a[2], f, "the flags") : "";
  return RegexContains(*CompiledRegex(re, flags), s);
}

Sequence Eval::Call(const ExprNode& e, const Focus& f) {
  const auto& a = e.Kids;
  auto one = [&](std::size_t k, Item& out, const char* what) {
    return OptionalAtom(*a[k], f, out, what);
  };
  // An untypedAtomic argument is cast to xs:double; any other non-numeric type is XPTY0004.
  auto numericArg = [&](std::size_t k, Item& out, const char* what) {
    if (!one(k, out, what))
      return false;
    if (out.T == Type::Untyped)
      out = CastAtomic(out, CastType::Double);
    if (!out.IsNumeric())
      Fail("XPTY0004", std::string("Required item type of ") + what +
                           " is numeric; supplied value has item type " + TypeNameOf(out.T));
    return true;
  };
  auto str = [&](std::string s) { return Sequence{Item::OfString(std::move(s))}; };
  auto boolean = [](bool b) { return Sequence{Item::OfBool(b)}; };
  // With no argument the context node, which must exist and be a node; the empty sequence gives
  // kNoNode; more than one item or an atomic one is XPTY0004.
  auto nodeArg = [&](const char* what) -> std::uint32_t {
    if (a.empty())
      return ContextNode(f, what);
    Sequence s = Run(*a[0], f);
    if (s.empty())
      return kNoNode;
    if (s.size() > 1)
      Fail("XPTY0004", std::string("A sequence of more than one item is not allowed as the "
                                   "first argument of ") +
                           what);
    if (s[0].T != Type::Node)
      Fail("XPTY0004", std::string("The argument of ") + what + " must be a node");
    return s[0].NodeIndex;
  };

  switch (e.Function) {
  case Fn::Not:
    return boolean(!Ebv(*a[0], f));
  case Fn::True:
    return boolean(true);
  case Fn::False:
    return boolean(false);
  case Fn::Boolean:
    return boolean(Ebv(*a[0], f));
  case Fn::Exists:
    return boolean(Exists(*a[0], f));
  case Fn::Empty:
    return boolean(!Exists(*a[0], f));
  case Fn::Count:
    // A node-only argument is counted from its node list without building items.
    if (a[0]->NodeOnly) {
      NodeList nodes;
      NodesOf(*a[0], f, nodes);
      return {Item::OfInt(static_cast<std::int64_t>(nodes.size()))};
    }
    return {Item::OfInt(static_cast<std::int64_t>(Run(*a[0], f).size()))};
  case Fn::Sum:
  case Fn::Avg:
  case Fn::Min:
  case Fn::Max: {
    Sequence s = Atomize(Run(*a[0], f));
    // sum() of nothing gives its second argument or the integer 0; avg, min and max give the empty
    // sequence.
    if (s.empty()) {
      if (e.Function == Fn::Sum)
        return a.size() > 1 ? Run(*a[1], f) : Sequence{Item::OfInt(0)};
      return {};
    }
    // untypedAtomic becomes xs:double; other non-numeric values are refused for sum and avg but
    // kept for min and max, which compare them with CompareAtomic.
    for (Item& it : s) {
      if (it.T == Type::Untyped)
        it = CastAtomic(it, CastType::Double);
      else if (!it.IsNumeric() && e.Function != Fn::Min && e.Function != Fn::Max)
        Fail("FORG0006",
             std::string("Input to sum() contains a value of type ") + TypeNameOf(it.T));
    }
    Item acc = s[0];
    // sum and avg add from left to right; min and max replace the accumulator only when strictly
    // lower or higher, so the first of equal values is kept. avg then divides the sum by the
    // count.
    for (std::size_t k = 1; k < s.size(); ++k) {
      if (e.Function == Fn::Sum || e.Function == Fn::Avg)
        acc = Arithmetic(ArithOp::Add, acc, s[k]);
      else if (e.Function == Fn::Min ? CompareAtomic(s[k], acc, Cmp::Lt, false)
                                     : CompareAtomic(s[k], acc, Cmp::Gt, false))
        acc = s[k];
    }
    if (e.Function == Fn::Avg)
      acc = Arithmetic(ArithOp::Div, acc, Item::OfInt(static_cast<std::int64_t>(s.size())));
    return {acc};
  }
  case Fn::String:
    // Without an argument the context item's string; an empty argument gives "".
    if (a.empty())
      return str(ContextString(f));
    else {
      Sequence s = Run(*a[0], f);
      if (s.empty())
        return str("");
      if (s.size() > 1)
        Fail("XPTY0004", "A sequence of more than one item is not allowed as the first "
                         "argument of string() (" +
                             ItemsPreview(s) + ")");
      return str(s[0].T == Type::Node ? FDoc.StringValue(s[0].NodeIndex) : AtomicToString(s[0]));
    }
  case Fn::Number: {
    // The empty sequence, a string that does not parse, and any type other than numeric or boolean
    // give NaN rather than a type error.
    Item it;
    if (a.empty()) {
      if (!f.ItemPtr)
        Fail("XPDY0002", "The context item is absent for number()");
      it = AtomizeItem(*f.ItemPtr);
    } else if (!one(0, it, "the first argument of number()"))
      return {Item::OfDouble(std::numeric_limits<double>::quiet_NaN())};
    if (it.T == Type::String || it.T == Type::Untyped) {
      double d = 0;
      if (!ParseDouble(it.Text, d))
        d = std::numeric_limits<double>::quiet_NaN();
      return {Item::OfDouble(d)};
    }
    if (it.IsNumeric() || it.T == Type::Boolean)
      return {Item::OfDouble(ToDouble(it))};
    return {Item::OfDouble(std::numeric_limits<double>::quiet_NaN())};
  }
  case Fn::NormalizeSpace: {
    if (a.empty())
      return str(NormalizeSpace(ContextString(f)));
    std::string buffer;
    return str(
        NormalizeSpace(StringView(*a[0], f, "the first argument of normalize-space()", buffer)));
  }
  // Counts code points, not bytes.
  case Fn::StringLength: {
    std::string s =
        a.empty() ? ContextString(f) : StringArg(*a[0], f, "the first argument of string-length()");
    return {Item::OfInt(static_cast<std::int64_t>(CodepointCount(s)))};
  }
  case Fn::Contains:
  case Fn::StartsWith:
  case Fn::EndsWith:
    return boolean(StringTest(e, f));
  case Fn::SubstringBefore:
  case Fn::SubstringAfter: {
    std::string sb, tb;
    std::string_view s = StringView(*a[0], f, "the first argument of a string function", sb);
    std::string_view t = StringView(*a[1], f, "the second argument of a string function", tb);
    // substring-before with an empty search string gives "", substring-after gives the whole
    // string (found at 0); a search string not found gives "" for both.
    switch (e.Function) {
    case Fn::SubstringBefore: {
      auto p = s.find(t);
      return str(p == std::string_view::npos || t.empty() ? std::string()
                                                          : std::string(s.substr(0, p)));
    }
    default: {
      auto p = s.find(t);
      return str(p == std::string_view::npos ? std::string() : std::string(s.substr(p + t.size())));
    }
    }
  }
  case Fn::Substring: {
    std::string s = StringArg(*a[0], f, "the first argument of substring()");
    Item st, len;
    if (!numericArg(1, st, "the second argument of substring()"))
      Fail("XPTY0004", "An empty sequence is not allowed as the second argument of substring()");
    // Positions are 1-based code points; the one at p is kept when start <= p < start + length,
    // both rounded as round() does. Example: substring("12345", 1.5, 2.6) has start 2, end 2 + 3 =
    // 5, and gives "234". A NaN bound fails every comparison and gives "".
    double start = RoundHalfUp(ToDouble(st));
    double end = std::numeric_limits<double>::infinity();
    if (a.size() > 2) {
      if (!numericArg(2, len, "the third argument of substring()"))
        Fail("XPTY0004", "An empty sequence is not allowed as the third argument of substring()");
      end = start + RoundHalfUp(ToDouble(len));
    }
    std::vector<char32_t> cps = Decode(s);
    std::string out;
    for (std::size_t p = 1; p <= cps.size(); ++p) {
      auto pd = static_cast<double>(p);
      if (pd >= start && pd < end)
        Encode(cps[p - 1], out);
    }
    return str(out);
  }
  case Fn::Concat: {
    std::string out;
    // An empty argument adds nothing; every other is turned to text by AtomicToString.
    for (std::size_t k = 0; k < a.size(); ++k) {
      Item it;
      if (one(k, it, "an argument of concat()"))
        out += AtomicToString(it);
    }
    return str(out);
  }
  case Fn::UpperCase:
  case Fn::LowerCase: {
    std::string s = StringArg(*a[0], f, "the first argument of upper-case()");
    std::string out;
    // Mapped one code point at a time by the tables above; a code point outside them is kept.
    for (char32_t c : Decode(s))
      (e.Function == Fn::UpperCase ? UpperCase : LowerCase)(c, out);
    return str(out);
  }
  case Fn::Translate: {
    std::vector<char32_t> s = Decode(StringArg(*a[0], f, "the first argument of translate()"));
    std::vector<char32_t> from = Decode(StringArg(*a[1], f, "the second argument of translate()"));
    std::vector<char32_t> to = Decode(StringArg(*a[2], f, "the third argument of translate()"));
    std::string out;
    // A character found in `from` is replaced by the one at the same place in `to`, or dropped
    // when `to` is shorter; its first occurrence in `from` counts. Example: translate("abc", "ab",
    // "X") gives "Xc".
    for (char32_t c : s) {
      auto it = std::find(from.begin(), from.end(), c);
      if (it == from.end())
        Encode(c, out);
      else if (static_cast<std::size_t>(it - from.begin()) < to.size())
        Encode(to[static_cast<std::size_t>(it - from.begin())], out);
    }
    return str(out);
  }
  case Fn::Round:
  case Fn::Abs:
  case Fn::Floor:
  case Fn::Ceiling: {
    Item x;
    if (!numericArg(0, x, "the first argument of round()"))
      return {};
    // Doubles use the C library, except round, which uses RoundHalfUp; integers are already whole
    // and only abs changes them; decimals are computed exactly by BigDecimal.
    if (x.T == Type::Double) {
      double d = x.Dbl;
      d = e.Function == Fn::Round   ? RoundHalfUp(d)
          : e.Function == Fn::Abs   ? std::fabs(d)
          : e.Function == Fn::Floor ? std::floor(d)
                                    : std::ceil(d);
      return {Item::OfDouble(d)};
    }
    if (x.T == Type::Integer) {
      if (e.Function == Fn::Abs && (x.BigInt ? x.Num.Sign() < 0 : x.Int < 0))
        return {x.BigInt ? MakeInteger(-x.Num) : Item::OfInt(-x.Int)};
      return {x};
    }
    BigDecimal v = x.Num;
    v = e.Function == Fn::Round   ? v.RoundHalfUp()
        : e.Function == Fn::Abs   ? (v.Sign() < 0 ? -v : v)
        : e.Function == Fn::Floor ? v.Floor()
                                  : v.Ceiling();
    return {Item::OfDecimal(v)};
  }
  case Fn::Matches:
    return boolean(RegexMatches(e, f));
  case Fn::Replace:
  case Fn::Tokenize: {
    std::string s = StringArg(*a[0], f, "the first argument of a regular expression function");
    std::string re = StringArg(*a[1], f, "the pattern of a regular expression function");
    std::string repl;
    std::size_t flagArg = 2;
    if (e.Function == Fn::Replace) {
      repl = StringArg(*a[2], f, "the replacement of replace()");
      flagArg = 3;
    }
    std::string flags = a.size() > flagArg ? StringArg(*a[flagArg], f, "the flags") : "";
    auto rx = CompiledRegex(re, flags);
    Regex::Match m;
    // Checked before any search, so a pattern that can match the empty string is an error even
    // when the input holds no match.
    if (rx->MatchesEmpty())
      Fail("FORX0003", "The regular expression must not match a zero-length string");
    // Without a match, tokenize of the empty string is the empty sequence, of any other string
    // that string alone.
    if (!RegexContains(*rx, s)) // nothing to replace, no separator: the text as it is
      return e.Function == Fn::Tokenize && s.empty() ? Sequence{} : str(s);
    if (e.Function == Fn::Replace) {
      std::string out;
      std::size_t pos = 0;
      // Text before each match is copied, the match replaced by the expanded replacement, and the
      // search continues at the match end; what follows the last match is copied at the end.
      while (pos <= s.size() && rx->Search(s, pos, m)) {
        out.append(s, pos, m.Begin - pos);
        out += Expand(repl, s, m, rx->GroupCount());
        pos = m.End;
      }
      out.append(s, std::min(pos, s.size()), std::string::npos);
      return str(out);
    }
    Sequence out;
    if (s.empty())
      return out;
    std::size_t pos = 0;
    // Each match closes the token before it, so a match at the start or end gives an empty first
    // or last token. Example: tokenize("a,b,", ",") gives "a", "b", "".
    while (pos <= s.size() && rx->Search(s, pos, m)) {
      out.push_back(Item::OfString(s.substr(pos, m.Begin - pos)));
      pos = m.End;
    }
    out.push_back(Item::OfString(s.substr(std::min(pos, s.size()))));
    return out;
  }
  case Fn::StringJoin: {
    // Every item must be a string or untypedAtomic; the separator defaults to none.
    Sequence s = Atomize(Run(*a[0], f));
    std::string sep =
        a.size() > 1 ? StringArg(*a[1], f, "the second argument of string-join()") : "";
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
      if (s[k].T != Type::String && s[k].T != Type::Untyped)
        Fail("XPTY0004", std::string("Required item type of the first argument of string-join() "
                                     "is xs:string; supplied value has item type ") +
                             TypeNameOf(s[k].T));
      if (k)
        out += sep;
      out += s[k].Text;
    }
    return str(out);
  }
  case Fn::StringToCodepoints: {
    Sequence out;
    for (char32_t c : Decode(StringArg(*a[0], f, "the first argument of string-to-codepoints()")))
      out.push_back(Item::OfInt(static_cast<std::int64_t>(c)));
    return out;
  }
  case Fn::CodepointsToString: {
    Sequence s = Atomize(Run(*a[0], f));
    std::string out;
    for (Item& it : s) {
      if (it.T == Type::Untyped)
        it = CastAtomic(it, CastType::Integer);
      // untypedAtomic is cast to integer; zero, negatives, values beyond 0x10FFFF and big integers
      // are FOCH0001.
      if (it.T != Type::Integer || it.BigInt || it.Int <= 0 || it.Int > 0x10ffff)
        Fail("FOCH0001", "Invalid codepoint");
      Encode(static_cast<char32_t>(it.Int), out);
    }
    return str(out);
  }
  case Fn::DistinctValues: {
    Sequence s = Atomize(Run(*a[0], f));
    Sequence out;
    // Each value is compared with all kept so far, so the cost grows with the square of the count;
    // the first of equal values is kept, in input order.
    for (Item& it : s) {
      bool seen = false;
      for (const Item& o : out)
        if (ValuesEqualForDistinct(it, o)) {
          seen = true;
          break;
        }
      if (!seen)
        out.push_back(std::move(it));
    }
    return out;
  }
  case Fn::Reverse: {
    Sequence s = Run(*a[0], f);
    std::reverse(s.begin(), s.end());
    return s;
  }
  case Fn::Last:
    // last() and position() come from the focus and need a context item.
    if (!f.ItemPtr)
      Fail("XPDY0002", "The context item is absent for last()");
    return {Item::OfInt(static_cast<std::int64_t>(f.Size))};
  case Fn::Position:
    if (!f.ItemPtr)
      Fail("XPDY0002", "The context item is absent for position()");
    return {Item::OfInt(static_cast<std::int64_t>(f.Position))};
  case Fn::Name:
  case Fn::LocalName:
  case Fn::NamespaceUri: {
    // The empty sequence gives "" for all three functions.
    std::uint32_t n = nodeArg("name()");
    if (n == kNoNode)
      return str("");
    const Node& nd = N(n);
    if (e.Function == Fn::Name)
      return str(std::string(nd.Kind == NodeKind::Text || nd.Kind == NodeKind::Comment ||
                                     nd.Kind == NodeKind::Document
                                 ? std::string_view{}
                                 : nd.Name));
    if (e.Function == Fn::LocalName)
      return str(std::string(nd.Kind == NodeKind::Instruction ? nd.Name : nd.Local));
    return {Item::OfString(std::string(nd.Uri))};
  }
  case Fn::Root: {
    // There is only one tree, so root() of any node is the document node 0.
    std::uint32_t n = nodeArg("root()");
    if (n == kNoNode)
      return {};
    return {Item::OfNode(0)};
  }
  case Fn::Current:
    return {Item::OfNode(FCurrent)};
  case Fn::BaseUri:
  case Fn::DocumentUri:
    return {};
  case Fn::Data:
    return Atomize(Run(*a[0], f));
  case Fn::CastDecimal:
  case Fn::CastInteger:
  case Fn::CastDouble:
  case Fn::CastString:
  case Fn::CastDate:
  case Fn::CastBoolean: {
    Item it;
    static const char* const names[] = {"xs:decimal()", "xs:integer()", "xs:double()",
                                        "xs:string()",  "xs:date()",    "xs:boolean()"};
    // The Fn values from CastDecimal on are taken as consecutive: their offset indexes both
    // tables, whose orders must match. An empty argument gives the empty sequence.
    auto idx =
        static_cast<std::size_t>(static_cast<int>(e.Function) - static_cast<int>(Fn::CastDecimal));
    std::string what = std::string("the first argument of ") + names[idx];
    if (!one(0, it, what.c_str()))
      return {};
    static const CastType targets[] = {CastType::Decimal, CastType::Integer, CastType::Double,
                                       CastType::String,  CastType::Date,    CastType::Boolean};
    return {CastAtomic(it, targets[idx])};
  }
  case Fn::USlack: {
    // u:slack($exp as xs:decimal, $val as xs:decimal, $slack as xs:decimal) as xs:boolean:
    // xs:decimal($exp + $slack) >= $val and xs:decimal($exp - $slack) <= $val
    BigDecimal v[3];
    // Each argument must be present and decimal or integer (untypedAtomic cast to decimal); the
    // comparison is exact. Example: expected 10.00, value 10.01, slack 0.02: 10.02 >= 10.01 and
    // 9.98 <= 10.01, so true.
    for (std::size_t k = 0; k < 3; ++k) {
      Item it;
      if (!one(k, it, "an argument of u:slack()"))
        Fail("XPTY0004", "An empty sequence is not allowed as an argument of u:slack()");
      if (it.T == Type::Untyped)
        it = CastAtomic(it, CastType::Decimal);
      if (it.T != Type::Decimal && it.T != Type::Integer)
        Fail("XPTY0004", std::string("Required item type of an argument of u:slack() is "
                                     "xs:decimal; supplied value has item type ") +
                             TypeNameOf(it.T));
      v[k] = ToBig(it);
    }
    return boolean(BigDecimal::Compare(v[0] + v[2], v[1]) >= 0 &&
                   BigDecimal::Compare(v[0] - v[2], v[1]) <= 0);
  }
  case Fn::UDecimalOrZero: {
    // if (boolean($element)) then xs:decimal($element) else 0
    Sequence s = Run(*a[0], f);
    // A false effective boolean value (empty, an empty string, zero) gives decimal 0; EbvOf itself
    // raises FORG0006 for several atomic items, and several nodes are XPTY0004 below.
    if (!EbvOf(s))
      return {Item::OfDecimal(BigDecimal())};
    if (s.size() > 1)
      Fail("XPTY0004", "A sequence of more than one item is not allowed as the first argument "
                       "of xs:decimal() (" +
                           ItemsPreview(s) + ")");
    return {CastAtomic(AtomizeItem(s[0]), CastType::Decimal)};
  }
  }
  return {};
}

// ---------------------------------------------------------------- patterns

std::size_t Eval::SiblingPosition(const ExprNode& step, std::uint32_t i, std::size_t& size) const {
  // The position of node i among the siblings that pass the step's test, attributes among
  // attributes, children among children; a node without a parent is 1 of 1.
  const Node& n = N(i);
  std::size_t pos = 0;
  size = 0;
  if (n.Parent == kNoNode) {
    size = 1;
    return 1;
  }
  const Node& p = N(n.Parent);
  bool attr = step.StepAxis == Axis::Attribute;
  if (attr) {
    for (std::uint32_t j = n.Parent + 1; j <= n.Parent + p.AttrCount; ++j)
      if (TestNode(step, j, true)) {
        ++size;
        if (j == i)
          pos = size;
      }
    return pos;
  }
  for (std::uint32_t j = p.FirstChild; j != kNoNode; j = N(j).NextSibling)
    if (TestNode(step, j, false)) {
      ++size;
      if (j == i)
        pos = size;
    }
  return pos;
}

bool Eval::StepMatchesNode(const ExprNode& step, std::uint32_t node) {
  // The node's kind must fit the axis: an attribute step matches only attributes, any other step
  // no attribute, and the document node matches no step.
  bool attr = step.StepAxis == Axis::Attribute;
  const Node& n = N(node);
  if (attr != (n.Kind == NodeKind::Attribute))
    return false;
  if (n.Kind == NodeKind::Document)
    return false;
  if (!TestNode(step, node, attr))
    return false;
  if (step.Kids.empty())
    return true;
  Item ctx = Item::OfNode(node);
  std::size_t pos = 0, size = 0;
  bool needPos = false;
  for (const auto& pred : step.Kids)
    needPos = needPos || pred->Positional;
  // Sibling positions are counted only when a predicate is positional, since counting walks all
  // siblings.
  if (needPos)
    pos = SiblingPosition(step, node, size);
  Focus f{&ctx, pos, size};
  // a pattern for elements of any name (//*[…]) tests every element once: nothing to remember
  const bool remember = step.Test == TestKind::Name;
  for (const auto& pred : step.Kids) {
    if (!pred->Positional) {
      if (!(remember ? Holds(*pred, f) : Ebv(*pred, f)))
        return false;
      continue;
    }
    // A numeric predicate compares with the sibling position: pattern x[2] matches the second x
    // child of its parent.
    Sequence v = Run(*pred, f);
    if (v.size() == 1 && v[0].IsNumeric()) {
      if (ToDouble(v[0]) != static_cast<double>(pos))
        return false;
    } else if (!EbvOf(v))
      return false;
  }
  return true;
}

// Whether `node` matches the path pattern's steps 0..k (steps[k] matching `node` itself).
bool Eval::MatchSteps(const ExprNode& path, std::size_t k, std::uint32_t node) {
  // Matched from the last step backwards. Example: /a/b against a b node: step 2 matches b, step 1
  // is tried on its parent a, step 0 (Root) on a's parent, the document node.
  const ExprNode& step = *path.Kids[k];
  if (step.Kind == Op::Root)
    return N(node).Kind == NodeKind::Document;
  if (step.Kind != Op::AxisStep) {
    // a parenthesized pattern as the first step: (a | b)/c
    if (k == 0)
      return MatchPattern(step, node);
    Fail("XTSE0340", "Unsupported pattern step");
  }
  // A // gap between steps: the previous step may match the node itself or any ancestor, each
  // tried in turn.
  if (step.StepAxis == Axis::DescendantOrSelf && step.Test == TestKind::AnyNode &&
      step.Kids.empty()) {
    // a // gap: the previous step matches this node or one of its ancestors
    if (k == 0)
      return true;
    for (std::uint32_t a = node; a != kNoNode; a = N(a).Parent)
      if (MatchSteps(path, k - 1, a))
        return true;
    return false;
  }
  if (!StepMatchesNode(step, node))
    return false;
  // A relative pattern's first step needs a node with a parent, so it never matches the document
  // node.
  if (k == 0)
    return N(node).Parent != kNoNode;
  std::uint32_t parent = N(node).Parent;
  if (parent == kNoNode)
    return false;
  // A descendant step lets the previous step match any proper ancestor, not only the parent.
  if (step.StepAxis == Axis::Descendant) {
    if (k == 1 && path.Kids[0]->Kind == Op::Root)
      return true; // //x: every node of the tree descends from the document node
    for (std::uint32_t a = parent; a != kNoNode; a = N(a).Parent)
      if (MatchSteps(path, k - 1, a))
        return true;
    return false;
  }
  return MatchSteps(path, k - 1, parent);
}

bool Eval::MatchPattern(const ExprNode& p, std::uint32_t node) {
  // Union matches when either side does. A predicate on a parenthesized pattern is evaluated with
  // the node as position 1 of 1, and a numeric result there is refused as XTSE0340; kinds not
  // listed are XTSE0340 too.
  switch (p.Kind) {
  case Op::Union:
    return MatchPattern(*p.Kids[0], node) || MatchPattern(*p.Kids[1], node);
  case Op::Comma:
    if (p.Kids.size() == 1)
      return MatchPattern(*p.Kids[0], node);
    break;
  case Op::Path:
    return MatchSteps(p, p.Kids.size() - 1, node);
  case Op::AxisStep:
    return StepMatchesNode(p, node) && N(node).Parent != kNoNode;
  case Op::Root:
    return node == 0;
  case Op::Filter: {
    // (pattern)[predicate]: the node matches the pattern and each predicate holds for it
    if (!MatchPattern(*p.Kids[0], node))
      return false;
    Item ctx = Item::OfNode(node);
    Focus f{&ctx, 1, 1};
    for (std::size_t k = 1; k < p.Kids.size(); ++k) {
      Sequence v = Run(*p.Kids[k], f);
      if (v.size() == 1 && v[0].IsNumeric())
        Fail("XTSE0340", "Unsupported positional predicate in a pattern");
      if (!EbvOf(v))
        return false;
    }
    return true;
  }
  default:
    break;
  }
  Fail("XTSE0340", "Unsupported pattern");
}

} // namespace

namespace {

std::size_t Slot(std::uint64_t key, std::size_t mask) {
  // Multiplies by a fixed odd constant, keeps bits from the middle of the product, then masks to
  // the table size, a power of two.
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> 32) & mask;
}

} // namespace

const std::uint32_t* NodeMemo::Find(std::uint64_t key) const {
  // Linear probing; 0 marks an empty slot, so a key of 0 cannot be stored, which is why every key
  // built here adds 1. The loop ends because Put keeps the table at most half full.
  if (FKeys.empty())
    return nullptr;
  const std::size_t mask = FKeys.size() - 1;
  for (std::size_t i = Slot(key, mask);; i = (i + 1) & mask) {
    if (FKeys[i] == key)
      return &FValues[i];
    if (FKeys[i] == 0)
      return nullptr;
  }
}

void NodeMemo::Put(std::uint64_t key, std::uint32_t value) {
  // Past half load the table doubles (FInitial slots the first time) and every entry is put again;
  // a pointer from Find is invalid after that. Putting an existing key overwrites its value.
  if (2 * (FCount + 1) > FKeys.size()) {
    std::vector<std::uint64_t> keys(FKeys.empty() ? FInitial : 2 * FKeys.size(), 0);
    std::vector<std::uint32_t> values(keys.size(), 0);
    std::swap(keys, FKeys);
    std::swap(values, FValues);
    FCount = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0)
        Put(keys[i], values[i]);
  }
  const std::size_t mask = FKeys.size() - 1;
  std::size_t i = Slot(key, mask);
  while (FKeys[i] != 0 && FKeys[i] != key)
    i = (i + 1) & mask;
  if (FKeys[i] == 0)
    ++FCount;
  FKeys[i] = key;
  FValues[i] = value;
}

Sequence Evaluator::Evaluate(const Expression& e, std::uint32_t contextNode) {
  // The context node is also the node current() returns, at position 1 of 1.
  Eval ev(FDoc, FVars, contextNode, e.Root().LocalCount, FCache);
  Item ctx = Item::OfNode(contextNode);
  return ev.Run(e.Root(), Focus{&ctx, 1, 1});
}

bool Evaluator::EffectiveBoolean(const Expression& e, std::uint32_t contextNode) {
  Eval ev(FDoc, FVars, contextNode, e.Root().LocalCount, FCache);
  Item ctx = Item::OfNode(contextNode);
  return ev.Ebv(e.Root(), Focus{&ctx, 1, 1});
}

std::string Evaluator::ValueOf(const Expression& e, std::uint32_t contextNode) {
  // Items are joined with single spaces, nodes by their string value.
  Sequence s = Evaluate(e, contextNode);
  std::string out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (k)
      out += ' ';
    out += ToStringValue(FDoc, s[k]);
  }
  return out;
}

namespace {

// Whether the patterns decided by an element's name (ExprNode::PatternByName) match it, and
// whether the name tests of patterns (ExprNode::NameGuard) hold for it: the same in every
// document, remembered process-wide per pattern id and name (Node::WrittenName), up to a limit.
class NamePatternMemo {
public:
  // the value remembered for the key, -1 when none
  int Find(std::uint64_t key) {
    // -1 for no entry, since 0 and 1 are the stored booleans.
    std::shared_lock lock(FMutex);
    const std::uint32_t* v = FMemo.Find(key);
    return v ? static_cast<int>(*v) : -1;
  }
  void Put(std::uint64_t key, bool value) {
    std::unique_lock lock(FMutex);
    // The first value stored for a key is kept, and past kMax entries nothing more is stored,
    // bounding the memory for the life of the process.
    if (FCount < kMax && !FMemo.Find(key)) {
      FMemo.Put(key, value ? 1 : 0);
      ++FCount;
    }
  }

private:
  static constexpr std::size_t kMax = 1 << 18;
  std::shared_mutex FMutex;
  NodeMemo FMemo;
  std::size_t FCount = 0;
};

NamePatternMemo& NamePatterns() {
  static NamePatternMemo memo;
  return memo;
}

} // namespace

// A pattern decided by name: what this document has seen, else what the process has seen.
int Evaluator::KnownByName(std::uint64_t key) {
  // The document's own memo first, then the process-wide one; a process-wide answer is copied into
  // the document's memo so later lookups skip the shared lock.
  if (const std::uint32_t* local = FCache->NamePatterns.Find(key))
    return static_cast<int>(*local);
  const int known = NamePatterns().Find(key);
  if (known >= 0)
    FCache->NamePatterns.Put(key, static_cast<std::uint32_t>(known));
  return known;
}

void Evaluator::KeepByName(std::uint64_t key, bool value) {
  FCache->NamePatterns.Put(key, value ? 1 : 0);
  NamePatterns().Put(key, value);
}

bool Evaluator::Matches(const Expression& pattern, std::uint32_t node) {
  const ExprNode& p = pattern.Root();
  // The key is the pattern id and the written-name number, which stands for the name as written
  // with its URI, plus 1 to stay non-zero. An element whose written name has no number (0) is
  // matched without memo.
  if (p.PatternByName) { // the same for every element of a name
    const Node& n = FDoc.At(node);
    if (n.Kind == NodeKind::Element && n.WrittenName != 0) {
      const std::uint64_t key = ((static_cast<std::uint64_t>(p.Id) << 32) | n.WrittenName) + 1;
      if (const int known = KnownByName(key); known >= 0)
        return known != 0;
      const bool b = MatchesUncached(pattern, node);
      KeepByName(key, b);
      return b;
    }
  }
  // The guard is evaluated once per written name: false makes the pattern fail for every element
  // of that name, true still leaves the full pattern to match. An error in the guard other than
  // XTSE0340 counts as false.
  if (p.NameGuard) { // false for every element of a name, or to be matched
    const Node& n = FDoc.At(node);
    if (n.Kind == NodeKind::Element && n.WrittenName != 0) {
      const std::uint64_t key = ((static_cast<std::uint64_t>(p.Id) << 32) | n.WrittenName) + 1;
      const int known = KnownByName(key);
      bool guard = known > 0;
      if (known < 0) {
        Eval ev(FDoc, FVars, node, p.LocalCount, FCache);
        Item ctx = Item::OfNode(node);
        try {
          guard = ev.Ebv(*p.NameGuard, Focus{&ctx, 1, 1});
        } catch (const XPathError& e) {
          if (e.Code == "XTSE0340")
            throw;
          guard = false; // the whole pattern fails with it
        }
        KeepByName(key, guard);
      }
      if (!guard)
        return false;
    }
  }
  return MatchesUncached(pattern, node);
}

bool Evaluator::MatchesUncached(const Expression& pattern, std::uint32_t node) {
  // The matched node is also the node current() returns.
  Eval ev(FDoc, FVars, node, pattern.Root().LocalCount, FCache);
  // XSLT 2.0 (5.5.4): a dynamic error while matching a pattern is recoverable, and the rules'
  // processor recovers by treating the pattern as not matching the node
  try {
    return ev.MatchPattern(pattern.Root(), node);
  } catch (const XPathError& e) {
    if (e.Code == "XTSE0340")
      throw;
    return false;
  }
}

std::string ToStringValue(const Document& doc, const Item& it) {
  // Nodes give their string value, atomic items the text AtomicToString gives.
  return it.T == Type::Node ? doc.StringValue(it.NodeIndex) : AtomicToString(it);
}

} // namespace fakturon::check::xpath

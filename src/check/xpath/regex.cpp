// XPath regular expressions on a Pike virtual machine (see regex.h).

#include "check/xpath/regex.h"

#include "check/xpath/xpath.h"

#include <algorithm>

namespace fakturon::check::xpath {

// A character class as inclusive code point ranges. With icase, an ASCII letter that misses is
// retried in its other case before Negated is applied. Example: [^a] with flag i and 'A': 'A'
// misses, 'a' hits, and hit true != Negated true gives false, so 'A' is rejected as well.
struct Regex::Class {
  std::vector<std::pair<char32_t, char32_t>> Ranges;
  bool Negated = false;
  bool Has(char32_t c, bool icase) const {
    auto in = [this](char32_t x) {
      for (const auto& [lo, hi] : Ranges)
        if (x >= lo && x <= hi)
          return true;
      return false;
    };
    bool hit = in(c);
    if (!hit && icase) {
      if (c >= 'a' && c <= 'z')
        hit = in(c - 32);
      else if (c >= 'A' && c <= 'Z')
        hit = in(c + 32);
    }
    return hit != Negated;
  }
};

// One VM instruction; Kind decides which of C, X and Y are read. Compile also stores the i and m
// flags in X and Y of the final Match instruction.
struct Regex::Inst {
  enum class Op { Char, Any, AnyNewline, Cls, Split, Jmp, Save, Bol, Eol, Match };
  Op Kind = Op::Match;
  char32_t C = 0;
  int X = 0, Y = 0; // Split: preferred X, then Y; Jmp: X; Save: X slot; Cls: X class
};

namespace {

// Quotes the pattern as given, before any whitespace is stripped for flag x.
[[noreturn]] void Invalid(std::string_view pattern, const std::string& why) {
  throw XPathError("FORX0002",
                   "Invalid regular expression \"" + std::string(pattern) + "\": " + why);
}

// UTF-8 code point at s[i]; its length in n (1 for an invalid byte)
char32_t DecodeAt(std::string_view s, std::size_t i, std::size_t& n) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4,
  // and anything else is 0. Example: 0xC3 >> 5 == 6 gives 2.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A bad lead byte, or a sequence cut off by the end of the input, consumes one byte and yields
  // U+FFFD, so callers always advance.
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    n = 1;
    return len == 1 ? c : 0xfffd;
  }
  // Keeps the payload bits of the lead byte, then appends six bits from each following byte.
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
  for (int k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3f);
  n = static_cast<std::size_t>(len);
  return cp;
}

// Only ASCII A to Z become lower case; every other code point is unchanged, so flag i is
// case-blind only for ASCII letters.
char32_t FoldCase(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// A parse tree node that Parser builds and Emitter turns into instructions. Kids holds the
// branches of Alt, the sequence of Cat, and the single body of Rep and Group.
struct RxNode {
  enum class Kind { Empty, Char, Any, Cls, Cat, Alt, Rep, Group, Bol, Eol };
  Kind K = Kind::Empty;
  char32_t C = 0;
  int Index = 0;        // class or group
  int Min = 0, Max = 0; // Rep; Max -1: unbounded
  bool Greedy = true;
  std::vector<RxNode> Kids;
};

// The characters a backslash makes literal, in and outside a character class.
bool IsEscapedMeta(char c) {
  // A backslash before one of these characters gives the character itself; any other escape the
  // callers do not handle is rejected.
  return c != '\0' && std::string_view("\\|.-^?*+{}()[]$").find(c) != std::string_view::npos;
}

// Parses the pattern by recursive descent: alternation over concatenation over quantified atoms.
// Classes are appended to the vector owned by the Regex, and capturing groups are numbered in the
// order of their opening parentheses.
class Parser {
public:
  Parser(std::string_view pattern, bool extended, std::vector<Regex::Class>& classes)
      : FPattern(pattern), FClasses(classes) {
    // Whitespace is removed before parsing; a bracket starts or ends the kept region. Example: "a
    // b[ ]" becomes "ab[ ]".
    if (extended) // flag x: whitespace outside classes is not part of the expression
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '[')
          FInClassStrip = true;
        else if (c == ']')
          FInClassStrip = false;
        if (!FInClassStrip && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
          continue;
        FStripped.push_back(c);
      }
    else
      FStripped = std::string(pattern);
    // Every position indexes the stripped text, while error messages quote FPattern.
    FText = FStripped;
  }

  // ParseAlt returns only at the end of the text or at a ')' it cannot close, so any text left
  // over is a stray ')'.
  RxNode Parse() {
    RxNode n = ParseAlt();
    if (FPosition < FText.size())
      Invalid(FPattern, "unbalanced \")\"");
    return n;
  }
  int Groups() const { return FGroups; }

private:
  bool AtEnd() const { return FPosition >= FText.size(); }
  // Reads a single byte, which is enough because every syntax character is ASCII; callers check
  // AtEnd first.
  char Peek() const { return FText[FPosition]; }
  // Decodes a whole UTF-8 character, so literals and range bounds are code points.
  char32_t NextChar() {
    std::size_t n = 1;
    char32_t c = DecodeAt(FText, FPosition, n);
    FPosition += n;
    return c;
  }

  // A single branch is returned as it is. Otherwise one Alt node collects the branches in order,
  // and Emitter makes the earlier ones preferred. An empty branch, as in "a|", becomes a Cat with
  // no kids, which matches the empty string.
  RxNode ParseAlt() {
    RxNode first = ParseCat();
    if (AtEnd() || Peek() != '|')
      return first;
    RxNode alt;
    alt.K = RxNode::Kind::Alt;
    alt.Kids.push_back(std::move(first));
    while (!AtEnd() && Peek() == '|') {
      ++FPosition;
      alt.Kids.push_back(ParseCat());
    }
    return alt;
  }

  RxNode ParseCat() {
    RxNode cat;
    cat.K = RxNode::Kind::Cat;
    while (!AtEnd() && Peek() != '|' && Peek() != ')')
      cat.Kids.push_back(ParseQuantified());
    return cat;
  }

  // Reads at least one decimal digit and stops as soon as the value passes 10000, so int cannot
  // overflow. Example: "{3,}" reads 3.
  int Number() {
    std::size_t start = FPosition;
    int v = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + (Peek() - '0');
      if (v > 10000)
        Invalid(FPattern, "quantifier too large");
      ++FPosition;
    }
    if (FPosition == start)
      Invalid(FPattern, "number expected in a quantifier");
    return v;
  }

  RxNode ParseQuantified() {
    RxNode atom = ParseAtom();
    if (AtEnd())
      return atom;
    // -1 in min means no quantifier was seen; -1 in max means no upper bound.
    int min = -1, max = -1;
    char c = Peek();
    if (c == '*')
      min = 0, max = -1, ++FPosition;
    else if (c == '+')
      min = 1, max = -1, ++FPosition;
    else if (c == '?')
      min = 0, max = 1, ++FPosition;
    else if (c == '{') {
      // {n} sets max to min, {n,} leaves max unbounded, and {n,m} reads both. Example: {2,5} gives
      // min 2 and max 5.
      ++FPosition;
      min = Number();
      max = min;
      if (!AtEnd() && Peek() == ',') {
        ++FPosition;
        max = !AtEnd() && Peek() == '}' ? -1 : Number();
      }
      if (AtEnd() || Peek() != '}')
        Invalid(FPattern, "\"}\" expected");
      ++FPosition;
      if (max != -1 && max < min)
        Invalid(FPattern, "quantifier {n,m} with m < n");
    } else
      return atom;
    RxNode rep;
    rep.K = RxNode::Kind::Rep;
    rep.Min = min;
    rep.Max = max;
    // A trailing '?' makes the repetition reluctant, as in "a+?".
    if (!AtEnd() && Peek() == '?') {
      rep.Greedy = false;
      ++FPosition;
    }
    // Quantifiers such as "a**" or "a?+" are rejected; only the single reluctance '?' may follow a
    // quantifier.
    if (!AtEnd() && (Peek() == '*' || Peek() == '+' || Peek() == '?' || Peek() == '{'))
      Invalid(FPattern, "quantifier after a quantifier");
    rep.Kids.push_back(std::move(atom));
    return rep;
  }

  // Returns the index that Cls nodes and the X field of Cls instructions refer to.
  int AddClass(Regex::Class c) {
    FClasses.push_back(std::move(c));
    return static_cast<int>(FClasses.size()) - 1;
  }

  static void SpaceRanges(Regex::Class& c) {
    c.Ranges.push_back({' ', ' '});
    c.Ranges.push_back({'\t', '\t'});
    c.Ranges.push_back({'\n', '\n'});
    c.Ranges.push_back({'\r', '\r'});
  }

  RxNode ClassNode(Regex::Class c) {
    RxNode n;
    n.K = RxNode::Kind::Cls;
    n.Index = AddClass(std::move(c));
    return n;
  }

  // an escape outside a class; FPosition is after the backslash
  RxNode Escape() {
    if (AtEnd())
      Invalid(FPattern, "\"\\\" at the end");
    char c = FText[FPosition++];
    Regex::Class cls;
    switch (c) {
    case 's':
    case 'S':
      SpaceRanges(cls);
      cls.Negated = c == 'S';
      return ClassNode(std::move(cls));
    case 'd':
    case 'D':
      cls.Ranges.push_back({'0', '9'});
      cls.Negated = c == 'D';
      return ClassNode(std::move(cls));
    case 'n':
      return Literal('\n');
    case 'r':
      return Literal('\r');
    case 't':
      return Literal('\t');
    default:
      if (IsEscapedMeta(c))
        return Literal(static_cast<unsigned char>(c));
      Invalid(FPattern, std::string("the escape \\") + c + " is not supported");
    }
  }

  static RxNode Literal(char32_t c) {
    RxNode n;
    n.K = RxNode::Kind::Char;
    n.C = c;
    return n;
  }

  // a character of a class (after a possible escape); false for \s / \d which add ranges
  bool ClassChar(Regex::Class& cls, char32_t& out) {
    if (Peek() != '\\') {
      out = NextChar();
      return true;
    }
    ++FPosition;
    if (AtEnd())
      Invalid(FPattern, "\"\\\" at the end");
    char c = FText[FPosition++];
    switch (c) {
    case 's':
      SpaceRanges(cls);
      return false;
    case 'd':
      cls.Ranges.push_back({'0', '9'});
      return false;
    case 'n':
      out = '\n';
      return true;
    case 'r':
      out = '\r';
      return true;
    case 't':
      out = '\t';
      return true;
    default:
      if (IsEscapedMeta(c)) {
        out = static_cast<unsigned char>(c);
        return true;
      }
      Invalid(FPattern,
              std::string("the escape \\") + c + " is not supported in a character class");
    }
  }

  // Called just after '['. Because of `first`, a ']' directly after '[' or '[^' is literal.
  // Example: "[]a]" matches ']' or 'a'.
  RxNode ParseClass() {
    Regex::Class cls;
    if (!AtEnd() && Peek() == '^') {
      cls.Negated = true;
      ++FPosition;
    }
    bool first = true;
    while (true) {
      if (AtEnd())
        Invalid(FPattern, "\"]\" expected");
      if (Peek() == ']' && !first)
        break;
      if (Peek() == '-' && FPosition + 1 < FText.size() && FText[FPosition + 1] == '[')
        Invalid(FPattern, "character class subtraction is not supported");
      first = false;
      char32_t lo = 0;
      if (!ClassChar(cls, lo))
        continue;
      // A '-' starts a range only when something other than ']' or '[' follows it. Example: in
      // "[a-]", 'a' is stored alone and the '-' is read as a character on the next pass.
      if (!AtEnd() && Peek() == '-' && FPosition + 1 < FText.size() &&
          FText[FPosition + 1] != ']' && FText[FPosition + 1] != '[') {
        ++FPosition;
        char32_t hi = 0;
        if (!ClassChar(cls, hi))
          Invalid(FPattern, "a range must end in a character");
        if (hi < lo)
          Invalid(FPattern, "a range from a higher to a lower character");
        cls.Ranges.push_back({lo, hi});
      } else
        cls.Ranges.push_back({lo, lo});
    }
    // Skips the closing ']'.
    ++FPosition; // ]
    return ClassNode(std::move(cls));
  }

  // ParseCat calls this only when not at the end and not on '|' or ')', so Peek is in range.
  RxNode ParseAtom() {
    char c = Peek();
    switch (c) {
    case '(': {
      ++FPosition;
      RxNode g;
      g.K = RxNode::Kind::Group;
      // "(?:" makes a non-capturing group. Otherwise the number is taken at the opening
      // parenthesis. Example: in "((a)b)" the outer group is 1 and the inner one is 2.
      if (FPosition + 1 < FText.size() && FText[FPosition] == '?' && FText[FPosition + 1] == ':') {
        FPosition += 2;
        g.Index = -1; // not capturing
      } else
        g.Index = ++FGroups;
      g.Kids.push_back(ParseAlt());
      if (AtEnd() || Peek() != ')')
        Invalid(FPattern, "\")\" expected");
      ++FPosition;
      return g;
    }
    case '[':
      ++FPosition;
      return ParseClass();
    case '.': {
      ++FPosition;
      RxNode n;
      n.K = RxNode::Kind::Any;
      return n;
    }
    case '^': {
      ++FPosition;
      RxNode n;
      n.K = RxNode::Kind::Bol;
      return n;
    }
    case '$': {
      ++FPosition;
      RxNode n;
      n.K = RxNode::Kind::Eol;
      return n;
    }
    case '\\':
      ++FPosition;
      return Escape();
    // A quantifier with nothing before it, or an unmatched ']' or '}'.
    case '*':
    case '+':
    case '?':
    case '{':
    case ']':
    case '}':
      Invalid(FPattern, std::string("unexpected \"") + c + "\"");
    default:
      // Any other character, including a multi-byte one, is a single literal code point.
      return Literal(NextChar());
    }
  }

  std::string_view FPattern;
  std::string FStripped;
  std::string_view FText;
  std::size_t FPosition = 0;
  bool FInClassStrip = false;
  int FGroups = 0;
  std::vector<Regex::Class>& FClasses;
};

// Flattens the tree into instructions appended to FProg. Jump and split targets are absolute
// indices. Many are not known until the part they skip has been emitted, so they are patched
// through the index that Add returns.
class Emitter {
public:
  Emitter(std::vector<Regex::Inst>& prog, bool dotAll, std::string_view pattern)
      : FProg(prog), FDotAll(dotAll), FPattern(pattern) {}

  void Emit(const RxNode& n) {
    // Checked on every call, since each repetition copies its body and nested counts multiply the
    // program size.
    if (FProg.size() > 20000)
      Invalid(FPattern, "expression too large");
    using I = Regex::Inst;
    switch (n.K) {
    case RxNode::Kind::Empty:
      return;
    case RxNode::Kind::Char:
      Add({I::Op::Char, n.C, 0, 0});
      return;
    case RxNode::Kind::Any:
      // The choice for '.' is made once, at compile time, from flag s.
      Add({FDotAll ? I::Op::AnyNewline : I::Op::Any, 0, 0, 0});
      return;
    case RxNode::Kind::Cls:
      Add({I::Op::Cls, 0, n.Index, 0});
      return;
    case RxNode::Kind::Cat:
      for (const RxNode& k : n.Kids)
        Emit(k);
      return;
    case RxNode::Kind::Bol:
      Add({I::Op::Bol, 0, 0, 0});
      return;
    case RxNode::Kind::Eol:
      Add({I::Op::Eol, 0, 0, 0});
      return;
    case RxNode::Kind::Group:
      // Slots 2k and 2k+1 hold the begin and end of group k; slots 0 and 1 belong to the whole
      // match.
      if (n.Index > 0)
        Add({I::Op::Save, 0, 2 * n.Index, 0});
      Emit(n.Kids[0]);
      if (n.Index > 0)
        Add({I::Op::Save, 0, 2 * n.Index + 1, 0});
      return;
    // For "a|b|c": Split L1,L2; L1: a; Jmp end; L2: Split L3,L4; L3: b; Jmp end; L4: c; end. Each
    // split prefers the earlier branch, which gives leftmost-first choice.
    case RxNode::Kind::Alt: {
      std::vector<int> jumps;
      for (std::size_t k = 0; k < n.Kids.size(); ++k) {
        if (k + 1 < n.Kids.size()) {
          int split = Add({I::Op::Split, 0, 0, 0});
          FProg[static_cast<std::size_t>(split)].X = Here();
          Emit(n.Kids[k]);
          jumps.push_back(Add({I::Op::Jmp, 0, 0, 0}));
          FProg[static_cast<std::size_t>(split)].Y = Here();
        } else
          Emit(n.Kids[k]);
      }
      for (int j : jumps)
        FProg[static_cast<std::size_t>(j)].X = Here();
      return;
    }
    // Min copies of the body come first, followed by a loop when Max is unbounded or by Max - Min
    // optional copies otherwise. Example: a{2,3} gives a, a, Split(body, end), a.
    case RxNode::Kind::Rep: {
      const RxNode& body = n.Kids[0];
      for (int k = 0; k < n.Min; ++k)
        Emit(body);
      if (n.Max == -1) {
        // Example "a*": 0 Split 1,3; 1 Char a; 2 Jmp 0; 3 next. A body that consumes nothing
        // returns to the split within the same step, where the marks in VmRun::Add stop it.
        int split = Add({I::Op::Split, 0, 0, 0});
        int start = Here();
        Emit(body);
        Add({I::Op::Jmp, 0, split, 0});
        Branch(split, start, Here(), n.Greedy);
        return;
      }
      std::vector<int> splits;
      // Every optional copy skips straight to the end of all the copies. X holds the body start
      // only until Branch orders the two targets. Example a{0,2}: S0, a, S1, a, end, and both
      // splits skip to end.
      for (int k = n.Min; k < n.Max; ++k) {
        int split = Add({I::Op::Split, 0, 0, 0});
        splits.push_back(split);
        int start = Here();
        Emit(body);
        FProg[static_cast<std::size_t>(split)].X = start;
      }
      for (int s : splits)
        Branch(s, FProg[static_cast<std::size_t>(s)].X, Here(), n.Greedy);
      return;
    }
    }
  }

private:
  int Add(Regex::Inst i) {
    FProg.push_back(i);
    return static_cast<int>(FProg.size()) - 1;
  }
  int Here() const { return static_cast<int>(FProg.size()); }
  // a split that prefers taking the body (greedy) or skipping it (reluctant)
  void Branch(int split, int body, int skip, bool greedy) {
    FProg[static_cast<std::size_t>(split)].X = greedy ? body : skip;
    FProg[static_cast<std::size_t>(split)].Y = greedy ? skip : body;
  }

  std::vector<Regex::Inst>& FProg;
  bool FDotAll;
  std::string_view FPattern;
};

// One VM thread: a program counter and its own capture slots, which are copied when a Split forks.
struct Thread {
  int Pc;
  std::vector<std::ptrdiff_t> Caps;
};

} // namespace

namespace {
struct Flags {
  bool ICase = false, Multi = false, DotAll = false, Extended = false;
};
} // namespace

// The VM state per compiled expression is built per search (no shared mutable state).
struct VmRun {
  const std::vector<Regex::Inst>& Prog;
  const std::vector<Regex::Class>& Classes;
  std::string_view In;
  bool ICase, Multi;
  // Mark[pc] == Gen means pc was already reached at the current position; raising Gen clears every
  // mark at once.
  std::vector<std::uint64_t> Mark;
  std::uint64_t Gen = 1;

  // With flag m, '^' also holds after a line feed and '$' before one; a carriage return does not
  // count.
  bool AtBol(std::size_t pos) const { return pos == 0 || (Multi && In[pos - 1] == '\n'); }
  bool AtEol(std::size_t pos) const { return pos == In.size() || (Multi && In[pos] == '\n'); }

  // follows the instructions that consume nothing (iteratively: no recursion on the input)
  void Add(std::vector<Thread>& list, int pc0, const std::vector<std::ptrdiff_t>& caps0,
           std::size_t pos) {
    struct Pending {
      int Pc;
      std::vector<std::ptrdiff_t> Caps;
    };
    std::vector<Pending> stack;
    stack.push_back({pc0, caps0});
    while (!stack.empty()) {
      Pending t = std::move(stack.back());
      stack.pop_back();
      auto upc = static_cast<std::size_t>(t.Pc);
      if (Mark[upc] == Gen)
        continue;
      Mark[upc] = Gen;
      const Regex::Inst& in = Prog[upc];
      switch (in.Kind) {
      case Regex::Inst::Op::Jmp:
        stack.push_back({in.X, std::move(t.Caps)});
        break;
      case Regex::Inst::Op::Split:
        // Y after X: X is taken first (pushed last)
        stack.push_back({in.Y, t.Caps});
        stack.push_back({in.X, std::move(t.Caps)});
        break;
      case Regex::Inst::Op::Save:
        // Records the current byte offset in slot X of this thread only.
        t.Caps[static_cast<std::size_t>(in.X)] = static_cast<std::ptrdiff_t>(pos);
        stack.push_back({t.Pc + 1, std::move(t.Caps)});
        break;
      case Regex::Inst::Op::Bol:
        if (AtBol(pos))
          stack.push_back({t.Pc + 1, std::move(t.Caps)});
        break;
      case Regex::Inst::Op::Eol:
        if (AtEol(pos))
          stack.push_back({t.Pc + 1, std::move(t.Caps)});
        break;
      default:
        list.push_back({t.Pc, std::move(t.Caps)});
      }
    }
  }
};

// Produces the program Save 0, body, Save 1, Match. With flag i, Char operands are folded here,
// and the VM folds each input character before it compares.
std::shared_ptr<const Regex> Regex::Compile(std::string_view pattern, std::string_view flags) {
  Flags f;
  for (char c : flags) {
    if (c == 'i')
      f.ICase = true;
    else if (c == 'm')
      f.Multi = true;
    else if (c == 's')
      f.DotAll = true;
    else if (c == 'x')
      f.Extended = true;
    else
      throw XPathError("FORX0001", std::string("Invalid regular expression flag \"") + c + "\"");
  }
  auto r = std::make_shared<Regex>();
  Parser parser(pattern, f.Extended, r->FClasses);
  RxNode root = parser.Parse();
  r->FGroups = parser.Groups();
  Emitter em(r->FProg, f.DotAll, pattern);
  r->FProg.push_back({Inst::Op::Save, 0, 0, 0});
  em.Emit(root);
  r->FProg.push_back({Inst::Op::Save, 0, 1, 0});
  r->FProg.push_back({Inst::Op::Match, 0, 0, 0});
  if (f.ICase)
    for (auto& in : r->FProg)
      if (in.Kind == Inst::Op::Char)
        in.C = FoldCase(in.C);
  // flags the VM needs are kept in spare fields of the final instruction
  r->FProg.back().X = f.ICase ? 1 : 0;
  r->FProg.back().Y = f.Multi ? 1 : 0;
  // Must come after the flags are stored, since Contains reads them from the final instruction.
  r->FMatchesEmpty = r->Contains("");
  return r;
}

// Steps all threads through the input together. Threads in clist sit at pos, and each one whose
// character test passes moves on to nlist at pos + len. Until a match is found, a new thread is
// started at every position behind the existing ones, so a match that starts further left always
// has priority.
bool Regex::Search(std::string_view input, std::size_t from, Match& m) const {
  const Inst& last = FProg.back();
  VmRun vm{FProg, FClasses, input, last.X != 0, last.Y != 0, {}, 1};
  vm.Mark.assign(FProg.size(), 0);
  // One begin/end pair for the whole match plus one per group. Example: 2 groups give 6 slots.
  const std::size_t slots = 2 * static_cast<std::size_t>(FGroups + 1);
  std::vector<Thread> clist, nlist;
  std::vector<std::ptrdiff_t> fresh(slots, -1);
  bool matched = false;
  std::vector<std::ptrdiff_t> best;
  for (std::size_t pos = from;;) {
    if (!matched)
      vm.Add(clist, 0, fresh, pos);
    std::size_t len = 0;
    // At the end of input c is 0 and len is 0; every consuming case below also checks pos <
    // input.size().
    char32_t c = pos < input.size() ? DecodeAt(input, pos, len) : 0;
    // Happens when, for example, "^a" without flag m is tried at pos > 0. Gen is raised so the
    // next start is not blocked by this position's marks.
    if (clist.empty()) {
      // no thread here (an anchor failed): try from the next position
      if (matched || pos >= input.size())
        break;
      ++vm.Gen;
      pos += len;
      continue;
    }
    char32_t folded = vm.ICase ? FoldCase(c) : c;
    ++vm.Gen;
    for (Thread& t : clist) {
      const Inst& in = FProg[static_cast<std::size_t>(t.Pc)];
      bool step = false;
      switch (in.Kind) {
      case Inst::Op::Match:
        matched = true;
        // Threads earlier in clist have already moved to nlist and can still reach Match,
        // replacing best with a preferred result.
        best = t.Caps;
        break;
      case Inst::Op::Char:
        step = pos < input.size() && folded == in.C;
        break;
      case Inst::Op::Any:
        step = pos < input.size() && c != '\n' && c != '\r';
        break;
      case Inst::Op::AnyNewline:
        step = pos < input.size();
        break;
      case Inst::Op::Cls:
        step = pos < input.size() && FClasses[static_cast<std::size_t>(in.X)].Has(c, vm.ICase);
        break;
      default:
        break;
      }
      if (in.Kind == Inst::Op::Match)
        break; // the threads after this one have lower priority
      if (step)
        vm.Add(nlist, t.Pc + 1, t.Caps, pos + len);
    }
    clist.swap(nlist);
    nlist.clear();
    // The end position has been processed; nothing can consume further.
    if (pos >= input.size())
      break;
    pos += len;
  }
  if (!matched)
    return false;
  // Slots 0 and 1 are always set here, because every path to Match passes Save 0 and Save 1.
  m.Begin = static_cast<std::size_t>(best[0]);
  m.End = static_cast<std::size_t>(best[1]);
  // Group offsets follow the whole-match pair; an unset group stays -1.
  m.Groups.assign(best.begin() + 2, best.end());
  return true;
}

// Seeds pc 0 at every position and returns as soon as any thread reaches Match, with no priority
// or captures to track.
bool Regex::Contains(std::string_view input) const {
  // The states the threads of Search are in, without their captures: the same states are
  // reachable, and a match exists exactly when one of them reaches the final instruction.
  const Inst& last = FProg.back();
  const bool icase = last.X != 0, multi = last.Y != 0;
  std::vector<std::uint64_t> mark(FProg.size(), 0);
  std::uint64_t gen = 1;
  std::vector<int> clist, nlist, stack;
  bool matched = false;
  // follows the instructions that consume nothing from pc0 at pos
  auto add = [&](std::vector<int>& list, int pc0, std::size_t pos) {
    stack.push_back(pc0);
    while (!stack.empty()) {
      int pc = stack.back();
      stack.pop_back();
      auto upc = static_cast<std::size_t>(pc);
      if (mark[upc] == gen)
        continue;
      mark[upc] = gen;
      const Inst& in = FProg[upc];
      switch (in.Kind) {
      case Inst::Op::Jmp:
        stack.push_back(in.X);
        break;
      case Inst::Op::Split:
        stack.push_back(in.Y);
        stack.push_back(in.X);
        break;
      case Inst::Op::Save:
        stack.push_back(pc + 1);
        break;
      case Inst::Op::Bol:
        if (pos == 0 || (multi && input[pos - 1] == '\n'))
          stack.push_back(pc + 1);
        break;
      case Inst::Op::Eol:
        if (pos == input.size() || (multi && input[pos] == '\n'))
          stack.push_back(pc + 1);
        break;
      case Inst::Op::Match:
        matched = true;
        break;
      default:
        list.push_back(pc);
      }
    }
  };
  for (std::size_t pos = 0;;) {
    // An unanchored match can start anywhere. The seed shares gen with the threads advanced to
    // pos, so duplicates are dropped.
    add(clist, 0, pos);
    if (matched)
      return true;
    std::size_t len = 0;
    char32_t c = pos < input.size() ? DecodeAt(input, pos, len) : 0;
    // Threads still waiting here need a character that the input no longer has.
    if (pos >= input.size())
      return false;
    char32_t folded = icase ? FoldCase(c) : c;
    ++gen;
    for (int pc : clist) {
      const Inst& in = FProg[static_cast<std::size_t>(pc)];
      bool step = false;
      switch (in.Kind) {
      case Inst::Op::Char:
        step = folded == in.C;
        break;
      case Inst::Op::Any:
        step = c != '\n' && c != '\r';
        break;
      case Inst::Op::AnyNewline:
        step = true;
        break;
      case Inst::Op::Cls:
        step = FClasses[static_cast<std::size_t>(in.X)].Has(c, icase);
        break;
      default:
        break;
      }
      if (step)
        add(nlist, pc + 1, pos + len);
      // add sets matched when a step leads straight through to Match, for example the last 'c' of
      // "abc".
      if (matched)
        return true;
    }
    clist.swap(nlist);
    nlist.clear();
    pos += len;
  }
}

} // namespace fakturon::check::xpath

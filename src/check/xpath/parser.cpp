// XPath 2.0 parser: a lexer and a recursive-descent parser to ExprNode trees, for the subset the
// official rules use (paths with every axis, predicates, unions, comparisons, arithmetic,
// if/for/some/every, casts, the functions listed in ast.h).

#include "check/xpath/ast.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace fakturon::check::xpath {

namespace {

// The XML Schema namespace. ParseAtomicType accepts only type names that resolve to it, and
// ParseCall treats calls in it as one-argument constructor casts.
constexpr std::string_view kXsNs = "http://www.w3.org/2001/XMLSchema";
// The namespace given to unprefixed function names in ParseCall. Local names in it are looked up
// in FnTable.
constexpr std::string_view kFnNs = "http://www.w3.org/2005/xpath-functions";
// Compared with the resolved prefix URI, so utils:slack and utils:decimalOrZero are found only
// when the static context binds a prefix to exactly this string.
constexpr std::string_view kUtilsNs = "utils";

// Keywords such as "and", "for" or "div" have no kinds of their own. They arrive as Name tokens,
// and the parser recognises them by their Text where the grammar allows them.
enum class Tok : std::uint8_t {
  End,
  Name,          // Text: QName as written
  NsWildcard,    // Text: prefix (prefix:*)
  LocalWildcard, // Text: local (*:local)
  Star,
  Number,
  String,
  Var, // Text: QName
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Slash,
  SlashSlash,
  At,
  Dot,
  DotDot,
  ColonColon,
  Pipe,
  Plus,
  Minus,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  LtLt,
  GtGt,
  Question,
};

// Pos is the byte offset of the token's first character, and Fail reports it 1-based. The End
// token's Pos is the input length, or the offset reached after trailing whitespace or a comment.
struct Token {
  Tok Kind = Tok::End;
  std::string Text;
  std::size_t Pos = 0;
};

// Every byte from 0x80 up counts as a name character, so UTF-8 names pass byte by byte without
// being decoded.
bool IsNameStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c >= 0x80;
}
// '-' and '.' are name characters, so "a-b" lexes as one name, and subtraction between names needs
// spaces, as in XPath.
bool IsNameChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
}

// Always throws XPST0003. The position shown is pos + 1, so the first character is 1, and the full
// expression text follows the reason.
[[noreturn]] void SyntaxError(std::string_view text, std::size_t pos, const std::string& what) {
  throw XPathError("XPST0003", "XPath-Syntaxfehler an Stelle " + std::to_string(pos + 1) + " (" +
                                   what + "): " + std::string(text));
}

// Tokenizes the whole input before parsing starts. The result always ends with exactly one End
// token, which Peek and Next use as a sentinel.
std::vector<Token> Lex(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  // nc yields 0 past the end, so lookahead never reads beyond s, and 0 matches none of the
  // characters tested against it.
  auto nc = [&](std::size_t j) -> unsigned char { return j < s.size() ? s[j] : 0; };
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
      ++i;
    Token t;
    t.Pos = i;
    if (i >= s.size()) {
      out.push_back(t);
      return out;
    }
    unsigned char c = s[i];
    // depth counts "(:" openers and the loop stops when it returns to zero. Example: "(: a (: b :)
    // c :)x" goes 1, 2, 1, 0, and then x is lexed. An unclosed comment consumes the rest of the
    // input, and the next pass emits End.
    if (c == '(' && nc(i + 1) == ':') {
      // comment (: … :), nested
      int depth = 0;
      while (i < s.size()) {
        if (s[i] == '(' && nc(i + 1) == ':') {
          ++depth;
          i += 2;
        } else if (s[i] == ':' && nc(i + 1) == ')') {
          --depth;
          i += 2;
          if (depth == 0)
            break;
        } else
          ++i;
      }
      continue;
    }
    // Returns the index just past the run of name characters that starts at j.
    auto readNcName = [&](std::size_t j) {
      while (j < s.size() && IsNameChar(static_cast<unsigned char>(s[j])))
        ++j;
      return j;
    };
    // There are three outcomes: "p:*" gives NsWildcard carrying p, "p:l" gives one Name holding
    // the whole QName, and anything else a plain Name. A colon not followed by a name start is
    // left for the next token, so "child::x" lexes as Name, ColonColon, Name.
    if (IsNameStart(c)) {
      std::size_t j = readNcName(i);
      if (nc(j) == ':' && nc(j + 1) == '*') {
        t.Kind = Tok::NsWildcard;
        t.Text = std::string(s.substr(i, j - i));
        i = j + 2;
      } else if (nc(j) == ':' && IsNameStart(nc(j + 1))) {
        j = readNcName(j + 1);
        t.Kind = Tok::Name;
        t.Text = std::string(s.substr(i, j - i));
        i = j;
      } else {
        t.Kind = Tok::Name;
        t.Text = std::string(s.substr(i, j - i));
        i = j;
      }
      out.push_back(t);
      continue;
    }
    // Reads digits, an optional fraction and an optional exponent, and also accepts ".5". The
    // exponent is taken only if a digit follows, so "1e" lexes as Number "1" then Name "e". The
    // raw text is kept, and ParsePrimary chooses the type.
    if (std::isdigit(c) || (c == '.' && std::isdigit(nc(i + 1)))) {
      std::size_t j = i;
      while (std::isdigit(nc(j)))
        ++j;
      if (nc(j) == '.') {
        ++j;
        while (std::isdigit(nc(j)))
          ++j;
      }
      if (nc(j) == 'e' || nc(j) == 'E') {
        std::size_t k = j + 1;
        if (nc(k) == '+' || nc(k) == '-')
          ++k;
        if (std::isdigit(nc(k))) {
          while (std::isdigit(nc(k)))
            ++k;
          j = k;
        }
      }
      t.Kind = Tok::Number;
      t.Text = std::string(s.substr(i, j - i));
      i = j;
      out.push_back(t);
      continue;
    }
    // A doubled delimiter stands for one character, so 'it''s' yields it's. An unterminated
    // literal is reported at the position of its opening quote.
    if (c == '\'' || c == '"') {
      std::string v;
      std::size_t j = i + 1;
      while (true) {
        if (j >= s.size())
          SyntaxError(s, i, "Zeichenkette nicht abgeschlossen");
        if (static_cast<unsigned char>(s[j]) == c) {
          if (nc(j + 1) == c) {
            v.push_back(static_cast<char>(c));
            j += 2;
            continue;
          }
          break;
        }
        v.push_back(s[j++]);
      }
      t.Kind = Tok::String;
      t.Text = std::move(v);
      i = j + 1;
      out.push_back(t);
      continue;
    }
    // Whitespace is allowed between '$' and the name. Text holds only the QName, so "$ x" and "$x"
    // give the same token.
    if (c == '$') {
      std::size_t j = i + 1;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r'))
        ++j;
      if (!IsNameStart(nc(j)))
        SyntaxError(s, i, "Variablenname fehlt");
      std::size_t k = readNcName(j);
      if (nc(k) == ':' && IsNameStart(nc(k + 1)))
        k = readNcName(k + 1);
      t.Kind = Tok::Var;
      t.Text = std::string(s.substr(j, k - j));
      i = k;
      out.push_back(t);
      continue;
    }
    // "*:local" becomes LocalWildcard carrying only the local part. A lone '*' is Star, which the
    // parser reads as a name test at the start of a step and as multiplication after an operand.
    if (c == '*') {
      if (nc(i + 1) == ':' && IsNameStart(nc(i + 2))) {
        std::size_t j = readNcName(i + 2);
        t.Kind = Tok::LocalWildcard;
        t.Text = std::string(s.substr(i + 2, j - i - 2));
        i = j;
      } else {
        t.Kind = Tok::Star;
        ++i;
      }
      out.push_back(t);
      continue;
    }
    // Two-character operators are tried before single characters, so "//" is not two slashes and
    // "<=" is not Lt followed by Eq. ".5" never gets here because the number branch takes it
    // first.
    auto two = [&](char a, char b) { return c == static_cast<unsigned char>(a) && nc(i + 1) == b; };
    if (two('/', '/')) {
      t.Kind = Tok::SlashSlash;
      i += 2;
    } else if (two('.', '.')) {
      t.Kind = Tok::DotDot;
      i += 2;
    } else if (two(':', ':')) {
      t.Kind = Tok::ColonColon;
      i += 2;
    } else if (two('!', '=')) {
      t.Kind = Tok::Ne;
      i += 2;
    } else if (two('<', '=')) {
      t.Kind = Tok::Le;
      i += 2;
    } else if (two('>', '=')) {
      t.Kind = Tok::Ge;
      i += 2;
    } else if (two('<', '<')) {
      t.Kind = Tok::LtLt;
      i += 2;
    } else if (two('>', '>')) {
      t.Kind = Tok::GtGt;
      i += 2;
    } else {
      switch (c) {
      case '(':
        t.Kind = Tok::LParen;
        break;
      case ')':
        t.Kind = Tok::RParen;
        break;
      case '[':
        t.Kind = Tok::LBracket;
        break;
      case ']':
        t.Kind = Tok::RBracket;
        break;
      case ',':
        t.Kind = Tok::Comma;
        break;
      case '/':
        t.Kind = Tok::Slash;
        break;
      case '@':
        t.Kind = Tok::At;
        break;
      case '.':
        t.Kind = Tok::Dot;
        break;
      case '|':
        t.Kind = Tok::Pipe;
        break;
      case '+':
        t.Kind = Tok::Plus;
        break;
      case '-':
        t.Kind = Tok::Minus;
        break;
      case '=':
        t.Kind = Tok::Eq;
        break;
      case '<':
        t.Kind = Tok::Lt;
        break;
      case '>':
        t.Kind = Tok::Gt;
        break;
      case '?':
        t.Kind = Tok::Question;
        break;
      default:
        // Any other character, including a lone ':' or '!', is a syntax error at its own position.
        SyntaxError(s, i, "unerwartetes Zeichen");
      }
      ++i;
    }
    out.push_back(t);
  }
}

using NodePtr = std::unique_ptr<ExprNode>;

// NodeOnly starts true only for Root and AxisStep. Union, Path and parenthesised Comma nodes
// derive it from their children after they are built.
NodePtr Make(Op op) {
  auto n = std::make_unique<ExprNode>();
  n->Kind = op;
  n->NodeOnly = op == Op::Root || op == Op::AxisStep;
  return n;
}

// Inclusive argument-count bounds, checked by ParseCall after the name resolves to the fn
// namespace.
struct FnInfo {
  Fn F;
  int MinArgs, MaxArgs;
};

const std::map<std::string, FnInfo, std::less<>>& FnTable() {
  // The static is built once, on first use. std::less<> lets find take any string-like key. concat
  // accepts 2 to 1000 arguments.
  static const std::map<std::string, FnInfo, std::less<>> table = {
      {"not", {Fn::Not, 1, 1}},
      {"true", {Fn::True, 0, 0}},
      {"false", {Fn::False, 0, 0}},
      {"boolean", {Fn::Boolean, 1, 1}},
      {"exists", {Fn::Exists, 1, 1}},
      {"empty", {Fn::Empty, 1, 1}},
      {"count", {Fn::Count, 1, 1}},
      {"sum", {Fn::Sum, 1, 2}},
      {"avg", {Fn::Avg, 1, 1}},
      {"min", {Fn::Min, 1, 1}},
      {"max", {Fn::Max, 1, 1}},
      {"string", {Fn::String, 0, 1}},
      {"number", {Fn::Number, 0, 1}},
      {"normalize-space", {Fn::NormalizeSpace, 0, 1}},
      {"string-length", {Fn::StringLength, 0, 1}},
      {"contains", {Fn::Contains, 2, 2}},
      {"starts-with", {Fn::StartsWith, 2, 2}},
      {"ends-with", {Fn::EndsWith, 2, 2}},
      {"substring", {Fn::Substring, 2, 3}},
      {"substring-before", {Fn::SubstringBefore, 2, 2}},
      {"substring-after", {Fn::SubstringAfter, 2, 2}},
      {"concat", {Fn::Concat, 2, 1000}},
      {"upper-case", {Fn::UpperCase, 1, 1}},
      {"lower-case", {Fn::LowerCase, 1, 1}},
      {"translate", {Fn::Translate, 3, 3}},
      {"round", {Fn::Round, 1, 1}},
      {"abs", {Fn::Abs, 1, 1}},
      {"floor", {Fn::Floor, 1, 1}},
      {"ceiling", {Fn::Ceiling, 1, 1}},
      {"matches", {Fn::Matches, 2, 3}},
      {"replace", {Fn::Replace, 3, 4}},
      {"tokenize", {Fn::Tokenize, 2, 3}},
      {"string-join", {Fn::StringJoin, 1, 2}},
      {"string-to-codepoints", {Fn::StringToCodepoints, 1, 1}},
      {"codepoints-to-string", {Fn::CodepointsToString, 1, 1}},
      {"distinct-values", {Fn::DistinctValues, 1, 1}},
      {"reverse", {Fn::Reverse, 1, 1}},
      {"last", {Fn::Last, 0, 0}},
      {"position", {Fn::Position, 0, 0}},
      {"name", {Fn::Name, 0, 1}},
      {"local-name", {Fn::LocalName, 0, 1}},
      {"namespace-uri", {Fn::NamespaceUri, 0, 1}},
      {"root", {Fn::Root, 0, 1}},
      {"current", {Fn::Current, 0, 0}},
      {"base-uri", {Fn::BaseUri, 0, 1}},
      {"document-uri", {Fn::DocumentUri, 0, 1}},
      {"data", {Fn::Data, 1, 1}},
  };
  return table;
}

// " A B C ": a space, tokens separated by single spaces, a space
std::shared_ptr<const std::unordered_set<std::string>> CodeList(const std::string& s) {
  // Returns null when the string is shorter than 64 bytes or is not framed by spaces. Otherwise it
  // walks token by token: start begins after the leading space, each token ends at the next space,
  // and the loop ends when start passes the final space.
  if (s.size() < 64 || s.front() != ' ' || s.back() != ' ')
    return nullptr;
  auto set = std::make_shared<std::unordered_set<std::string>>();
  std::size_t start = 1;
  while (start < s.size()) {
    auto end = s.find(' ', start);
    // end == start means an empty token. The whole list is rejected instead of yielding a partial
    // set.
    if (end == start)
      return nullptr; // two spaces in a row
    set->insert(s.substr(start, end - start));
    start = end + 1;
  }
  return set;
}

// Recursive descent over a token vector, with one instance per expression. Precedence runs from
// loosest to tightest: for/some/every/if, or, and, comparison, range, additive, multiplicative,
// union, intersect/except, instance of, castable, cast, unary, path, step, primary. FScope and the
// slot counters track variables bound by for/some/every while their bodies are parsed.
class Parser {
public:
  // Lexing happens in the constructor, so lexical errors are thrown before any parsing. FCtx and
  // FText are held by reference and must outlive the Parser.
  Parser(std::string_view text, const StaticContext& ctx)
      : FText(text), FCtx(ctx), FToks(Lex(text)) {}

  // After the top expression, only End may remain, otherwise the first leftover token is reported.
  // The root's LocalCount records the largest number of local variable slots live at once.
  NodePtr ParseAll() {
    NodePtr e = ParseExpr();
    if (Peek().Kind != Tok::End)
      Fail("unerwartetes Ende");
    e->LocalCount = FMaxSlots;
    return e;
  }

private:
  // Looking past the end returns the final End token, so any lookahead distance stays in range.
  const Token& Peek(std::size_t ahead = 0) const {
    std::size_t i = FPos + ahead;
    return i < FToks.size() ? FToks[i] : FToks.back();
  }
  // Never advances past the End token: at the last index it returns End and leaves FPos unchanged.
  Token Next() { return FToks[FPos < FToks.size() - 1 ? FPos++ : FPos]; }
  bool Accept(Tok k) {
    if (Peek().Kind == k) {
      ++FPos;
      return true;
    }
    return false;
  }
  void Expect(Tok k, const char* what) {
    if (!Accept(k))
      Fail(std::string("erwartet: ") + what);
  }
  bool IsKeyword(std::string_view w, std::size_t ahead = 0) const {
    return Peek(ahead).Kind == Tok::Name && Peek(ahead).Text == w;
  }
  [[noreturn]] void Fail(const std::string& what) const { SyntaxError(FText, Peek().Pos, what); }

  // "xml" is fixed. Any other prefix maps to the first matching entry in FCtx.Namespaces, or
  // throws XPST0081. Unprefixed type names pass an empty prefix, which resolves only if the
  // context binds "".
  std::string UriOf(std::string_view prefix) const {
    if (prefix == "xml")
      return "http://www.w3.org/XML/1998/namespace";
    for (const auto& [p, u] : FCtx.Namespaces)
      if (p == prefix)
        return u;
    throw XPathError("XPST0081", "Unbekanntes Namensraum-Präfix \"" + std::string(prefix) +
                                     "\" in: " + std::string(FText));
  }

  // A lone ExprSingle is returned unwrapped. Otherwise "a, b, c" becomes one Comma node with kids
  // a, b, c in order.
  NodePtr ParseExpr() {
    NodePtr first = ParseExprSingle();
    if (Peek().Kind != Tok::Comma)
      return first;
    NodePtr seq = Make(Op::Comma);
    seq->Kids.push_back(std::move(first));
    while (Accept(Tok::Comma))
      seq->Kids.push_back(ParseExprSingle());
    return seq;
  }

  NodePtr ParseExprSingle() {
    // The word counts as a keyword only when a variable follows, so an element named "for" still
    // parses as a path step.
    if ((IsKeyword("for") || IsKeyword("some") || IsKeyword("every")) && Peek(1).Kind == Tok::Var) {
      std::string kw = Next().Text;
      NodePtr n = Make(kw == "for" ? Op::For : kw == "some" ? Op::Some : Op::Every);
      // Scope entries above this mark belong to this expression and are popped when its body is
      // done.
      std::size_t scopeMark = FScope.size();
      do {
        Token v = Next();
        if (v.Kind != Tok::Var)
          Fail("Variable erwartet");
        if (!IsKeyword("in"))
          Fail("\"in\" erwartet");
        Next();
        // The binding expression is parsed before its variable is pushed, so in "for $x in $x" the
        // second $x refers to an outer binding.
        n->Kids.push_back(ParseExprSingle());
        // Each variable takes the next free slot, and FMaxSlots keeps the high-water mark.
        // Example: "for $a in A, $b in B return some $c in C satisfies D" uses slots 0, 1 and 2,
        // so FMaxSlots becomes 3.
        int slot = FNextSlot++;
        if (FNextSlot > FMaxSlots)
          FMaxSlots = FNextSlot;
        FScope.emplace_back(v.Text, slot);
        // Kids holds the binding expressions in order with the body last. Slots runs parallel to
        // the bindings.
        n->Slots.push_back(slot);
      } while (Accept(Tok::Comma));
      if (!IsKeyword(kw == "for" ? "return" : "satisfies"))
        Fail(kw == "for" ? "\"return\" erwartet" : "\"satisfies\" erwartet");
      Next();
      n->Kids.push_back(ParseExprSingle());
      // Releases this expression's slots and names. Two sibling for expressions therefore both use
      // slot 0.
      FNextSlot -= static_cast<int>(FScope.size() - scopeMark);
      FScope.resize(scopeMark);
      return n;
    }
    // "if" is a keyword only before "(". The condition may be a full comma expression, the
    // branches are single expressions, and the else branch is required.
    if (IsKeyword("if") && Peek(1).Kind == Tok::LParen) {
      Next();
      Next();
      NodePtr n = Make(Op::If);
      n->Kids.push_back(ParseExpr());
      Expect(Tok::RParen, ")");
      if (!IsKeyword("then"))
        Fail("\"then\" erwartet");
      Next();
      n->Kids.push_back(ParseExprSingle());
      if (!IsKeyword("else"))
        Fail("\"else\" erwartet");
      Next();
      n->Kids.push_back(ParseExprSingle());
      return n;
    }
    return ParseOr();
  }

  // Kids[0] is the left operand and Kids[1] the right one.
  NodePtr Binary(Op op, NodePtr a, NodePtr b) {
    NodePtr n = Make(op);
    n->Kids.push_back(std::move(a));
    n->Kids.push_back(std::move(b));
    return n;
  }

  // Left-associative: "a or b or c" builds Or(Or(a, b), c). The same loop shape is used for and,
  // additive, multiplicative, union and intersect.
  NodePtr ParseOr() {
    NodePtr a = ParseAnd();
    while (IsKeyword("or")) {
      Next();
      a = Binary(Op::Or, std::move(a), ParseAnd());
    }
    return a;
  }

  NodePtr ParseAnd() {
    NodePtr a = ParseComparison();
    while (IsKeyword("and")) {
      Next();
      a = Binary(Op::And, std::move(a), ParseComparison());
    }
    return a;
  }

  // Accepts at most one comparison operator, so in "a = b = c" the second '=' stays unconsumed and
  // ParseAll fails.
  NodePtr ParseComparison() {
    NodePtr a = ParseRange();
    const Token& t = Peek();
    // These are the defaults. For "is", Comparison keeps Eq and only op changes.
    Op op = Op::GeneralCmp;
    Cmp c = Cmp::Eq;
    switch (t.Kind) {
    case Tok::Eq:
      c = Cmp::Eq;
      break;
    case Tok::Ne:
      c = Cmp::Ne;
      break;
    case Tok::Lt:
      c = Cmp::Lt;
      break;
    case Tok::Le:
      c = Cmp::Le;
      break;
    case Tok::Gt:
      c = Cmp::Gt;
      break;
    case Tok::Ge:
      c = Cmp::Ge;
      break;
    // Value comparisons and "is" are words. Any other name after an operand ends the comparison,
    // leaving the name to an outer level.
    case Tok::Name:
      op = Op::ValueCmp;
      if (t.Text == "eq")
        c = Cmp::Eq;
      else if (t.Text == "ne")
        c = Cmp::Ne;
      else if (t.Text == "lt")
        c = Cmp::Lt;
      else if (t.Text == "le")
        c = Cmp::Le;
      else if (t.Text == "gt")
        c = Cmp::Gt;
      else if (t.Text == "ge")
        c = Cmp::Ge;
      else if (t.Text == "is")
        op = Op::NodeIs;
      else
        return a;
      break;
    default:
      return a;
    }
    Next();
    NodePtr n = Binary(op, std::move(a), ParseRange());
    n->Comparison = c;
    return n;
  }

  // Like comparison, range takes a single "to".
  NodePtr ParseRange() {
    NodePtr a = ParseAdditive();
    if (IsKeyword("to")) {
      Next();
      return Binary(Op::Range, std::move(a), ParseAdditive());
    }
    return a;
  }

  NodePtr ParseAdditive() {
    NodePtr a = ParseMultiplicative();
    while (true) {
      if (Accept(Tok::Plus))
        a = Binary(Op::Add, std::move(a), ParseMultiplicative());
      else if (Accept(Tok::Minus))
        a = Binary(Op::Sub, std::move(a), ParseMultiplicative());
      else
        return a;
    }
  }

  NodePtr ParseMultiplicative() {
    NodePtr a = ParseUnion();
    while (true) {
      // Star is multiplication here because a complete left operand precedes it.
      if (Accept(Tok::Star))
        a = Binary(Op::Mul, std::move(a), ParseUnion());
      else if (IsKeyword("div")) {
        Next();
        a = Binary(Op::Div, std::move(a), ParseUnion());
      } else if (IsKeyword("idiv")) {
        Next();
        a = Binary(Op::IDiv, std::move(a), ParseUnion());
      } else if (IsKeyword("mod")) {
        Next();
        a = Binary(Op::Mod, std::move(a), ParseUnion());
      } else
        return a;
    }
  }

  NodePtr ParseUnion() {
    NodePtr a = ParseIntersect();
    // Both "|" and the word "union" build Union, and the operator token is consumed by Next.
    while (Peek().Kind == Tok::Pipe || IsKeyword("union")) {
      Next();
      a = Binary(Op::Union, std::move(a), ParseIntersect());
      // Recomputed on each loop pass, so "a | b | 1" ends up not node-only.
      a->NodeOnly = a->Kids[0]->NodeOnly && a->Kids[1]->NodeOnly;
    }
    return a;
  }

  NodePtr ParseIntersect() {
    NodePtr a = ParseInstanceOf();
    while (IsKeyword("intersect") || IsKeyword("except")) {
      // intersect and except share one precedence level and associate to the left.
      bool except = Next().Text == "except";
      a = Binary(except ? Op::Except : Op::Intersect, std::move(a), ParseInstanceOf());
    }
    return a;
  }

  // Reads one QName that must resolve to the XML Schema namespace and maps seven local names to a
  // CastType. Any other name there is a syntax error.
  CastType ParseAtomicType() {
    Token t = Next();
    if (t.Kind != Tok::Name)
      Fail("Typname erwartet");
    auto colon = t.Text.find(':');
    std::string prefix = colon == std::string::npos ? "" : t.Text.substr(0, colon);
    std::string local = colon == std::string::npos ? t.Text : t.Text.substr(colon + 1);
    if (UriOf(prefix) != kXsNs)
      Fail("unbekannter Typ " + t.Text);
    if (local == "decimal")
      return CastType::Decimal;
    if (local == "integer")
      return CastType::Integer;
    if (local == "double")
      return CastType::Double;
    if (local == "string")
      return CastType::String;
    if (local == "date")
      return CastType::Date;
    if (local == "boolean")
      return CastType::Boolean;
    if (local == "untypedAtomic")
      return CastType::Untyped;
    Fail("nicht unterstützter Typ " + t.Text);
  }

  NodePtr ParseInstanceOf() {
    NodePtr a = ParseCastable();
    // Two-word keywords are confirmed with one token of lookahead. A step named "instance" that is
    // not followed by "of" stays a path.
    if (IsKeyword("instance") && IsKeyword("of", 1)) {
      Next();
      Next();
      NodePtr n = Make(Op::InstanceOf);
      n->Kids.push_back(std::move(a));
      // SequenceType: only atomic types with an optional occurrence indicator
      n->Target = ParseAtomicType();
      // A trailing '?' allows the empty sequence, and otherwise AllowEmpty keeps its default.
      if (Accept(Tok::Question))
        n->AllowEmpty = true;
      return n;
    }
    return a;
  }

  NodePtr ParseCastable() {
    NodePtr a = ParseCast();
    if (IsKeyword("castable") && IsKeyword("as", 1)) {
      Next();
      Next();
      NodePtr n = Make(Op::CastableAs);
      n->Kids.push_back(std::move(a));
      n->Target = ParseAtomicType();
      n->AllowEmpty = Accept(Tok::Question);
      return n;
    }
    return a;
  }

  NodePtr ParseCast() {
    NodePtr a = ParseUnary();
    // Only one cast applies to a unary operand. The target is an atomic type with an optional '?'.
    if (IsKeyword("cast") && IsKeyword("as", 1)) {
      Next();
      Next();
      NodePtr n = Make(Op::CastAs);
      n->Kids.push_back(std::move(a));
      n->Target = ParseAtomicType();
      n->AllowEmpty = Accept(Tok::Question);
      return n;
    }
    return a;
  }

  NodePtr ParseUnary() {
    // Unary signs recurse, so "--1" becomes Neg(Neg(1)).
    if (Accept(Tok::Minus)) {
      NodePtr n = Make(Op::Neg);
      n->Kids.push_back(ParseUnary());
      return n;
    }
    if (Accept(Tok::Plus)) {
      NodePtr n = Make(Op::Plus);
      n->Kids.push_back(ParseUnary());
      return n;
    }
    return ParsePath();
  }

  // The expansion of "//". Simplify relies on this step having no predicates when it folds it into
  // the next step.
  static NodePtr DescendantOrSelfStep() {
    NodePtr s = Make(Op::AxisStep);
    s->StepAxis = Axis::DescendantOrSelf;
    s->Test = TestKind::AnyNode;
    return s;
  }

  // Tokens that can begin a step or a primary expression. It is used only to decide whether a
  // leading "/" stands alone.
  bool StartsStep() const {
    switch (Peek().Kind) {
    case Tok::Name:
    case Tok::NsWildcard:
    case Tok::LocalWildcard:
    case Tok::Star:
    case Tok::At:
    case Tok::Dot:
    case Tok::DotDot:
    case Tok::Number:
    case Tok::String:
    case Tok::Var:
    case Tok::LParen:
      return true;
    default:
      return false;
    }
  }

  // Kids are the steps in order, with Root first for absolute paths. A bare primary also passes
  // through here and is unwrapped when it stays single.
  NodePtr ParsePath() {
    NodePtr path = Make(Op::Path);
    // After "/", the path is just Root if the next token cannot start a step. It is also just Root
    // if the next token is an operator word not followed by "(" or "::", as in "/ union x".
    if (Accept(Tok::Slash)) {
      path->Kids.push_back(Make(Op::Root));
      // "/" alone, or followed by a relative path
      if (!StartsStep() || (Peek().Kind == Tok::Name && IsOperatorWord(Peek().Text) &&
                            Peek(1).Kind != Tok::LParen && Peek(1).Kind != Tok::ColonColon))
        return path;
    } else if (Accept(Tok::SlashSlash)) {
      path->Kids.push_back(Make(Op::Root));
      // "//x" becomes Root, descendant-or-self::node(), x, before simplification.
      path->Kids.push_back(DescendantOrSelfStep());
    }
    path->Kids.push_back(ParseStep());
    while (true) {
      if (Accept(Tok::Slash))
        path->Kids.push_back(ParseStep());
      else if (Accept(Tok::SlashSlash)) {
        path->Kids.push_back(DescendantOrSelfStep());
        path->Kids.push_back(ParseStep());
      } else
        break;
    }
    Simplify(*path);
    // A single kid is returned unwrapped, so "/" alone yields a bare Root and "a" a bare AxisStep.
    if (path->Kids.size() == 1)
      return std::move(path->Kids[0]);
    // An absolute path with no variable or current() anywhere inside, predicates included, gives
    // the same nodes for any context within one document.
    path->Invariant = path->Kids[0]->Kind == Op::Root && !DependsOnOutside(*path);
    path->NodeOnly = true;
    for (const auto& k : path->Kids)
      path->NodeOnly = path->NodeOnly && k->NodeOnly;
    return path;
  }

  // variables, current() or the focus of an enclosing expression
  static bool DependsOnOutside(const ExprNode& e) {
    if (e.Kind == Op::LocalVar || e.Kind == Op::OuterVar)
      return true;
    if (e.Kind == Op::Call && e.Function == Fn::Current)
      return true;
    for (const auto& k : e.Kids)
      if (DependsOnOutside(*k))
        return true;
    return false;
  }

  // Used only to decide whether "/" is followed by a relative path.
  static bool IsOperatorWord(std::string_view w) {
    return w == "and" || w == "or" || w == "div" || w == "mod" || w == "idiv" || w == "eq" ||
           w == "ne" || w == "lt" || w == "le" || w == "gt" || w == "ge" || w == "is" ||
           w == "union" || w == "intersect" || w == "except" || w == "to";
  }

  // descendant-or-self::node()/child::x without positional predicates is descendant::x
  static void Simplify(ExprNode& path) {
    std::vector<NodePtr> out;
    for (std::size_t i = 0; i < path.Kids.size(); ++i) {
      NodePtr& k = path.Kids[i];
      if (k->Kind == Op::AxisStep && k->StepAxis == Axis::DescendantOrSelf &&
          k->Test == TestKind::AnyNode && k->Kids.empty() && i + 1 < path.Kids.size()) {
        ExprNode& next = *path.Kids[i + 1];
        bool positional = false;
        for (auto& p : next.Kids)
          positional = positional || p->Positional;
        // Only a child step whose predicates are all non-positional is switched to the descendant
        // axis, and the skipped step is not copied.
        if (next.Kind == Op::AxisStep && next.StepAxis == Axis::Child && !positional) {
          next.StepAxis = Axis::Descendant;
          continue;
        }
        // //(a | b): each alternative a plain child step
        if (next.Kind == Op::Comma && next.Kids.size() == 1 && ChildUnion(*next.Kids[0])) {
          ToDescendant(*next.Kids[0]);
          continue;
        }
      }
      out.push_back(std::move(k));
    }
    path.Kids = std::move(out);
  }

  static bool ChildUnion(const ExprNode& e) {
    // True only when every leaf of the union tree is a child step with no positional predicate.
    if (e.Kind == Op::Union)
      return ChildUnion(*e.Kids[0]) && ChildUnion(*e.Kids[1]);
    if (e.Kind != Op::AxisStep || e.StepAxis != Axis::Child)
      return false;
    for (const auto& p : e.Kids)
      if (p->Positional)
        return false;
    return true;
  }
  static void ToDescendant(ExprNode& e) {
    if (e.Kind == Op::Union) {
      ToDescendant(*e.Kids[0]);
      ToDescendant(*e.Kids[1]);
    } else
      e.StepAxis = Axis::Descendant;
  }

  // Whether a predicate may select by position: a number, or anything that is not plainly
  // boolean or a node sequence, or a use of position()/last().
  static bool MayBePositional(const ExprNode& e) {
    // Errs toward true when the kind cannot prove a boolean or node result. For example, [1] and
    // [string(.)] are positional, while [@id] and [a = b] are not.
    if (UsesFocusPosition(e))
      return true;
    switch (e.Kind) {
    case Op::Or:
    case Op::And:
    case Op::GeneralCmp:
    case Op::ValueCmp:
    case Op::NodeIs:
    case Op::AxisStep:
    case Op::Union:
    case Op::Except:
    case Op::Intersect:
    case Op::Some:
    case Op::Every:
    case Op::CastableAs:
    case Op::InstanceOf:
      return false;
    case Op::Path: {
      // A path ending in a step or Root yields nodes, which test as a boolean. One ending in a
      // filter or primary could yield a number.
      const ExprNode& last = *e.Kids.back();
      return !(last.Kind == Op::AxisStep || last.Kind == Op::Root);
    }
    case Op::Call:
      switch (e.Function) {
      case Fn::Not:
      case Fn::True:
      case Fn::False:
      case Fn::Boolean:
      case Fn::Exists:
      case Fn::Empty:
      case Fn::Contains:
      case Fn::StartsWith:
      case Fn::EndsWith:
      case Fn::Matches:
        return false;
      default:
        return true;
      }
    case Op::Literal:
      // A numeric literal selects by position, and a string literal does not.
      return e.Value.IsNumeric();
    default:
      return true;
    }
  }

  // position() or last() at this focus (not inside nested predicates or paths' later steps)
  static bool UsesFocusPosition(const ExprNode& e) {
    if (e.Kind == Op::Call && (e.Function == Fn::Position || e.Function == Fn::Last))
      return true;
    if (e.Kind == Op::AxisStep)
      return false;
    if (e.Kind == Op::Path || e.Kind == Op::Filter)
      return !e.Kids.empty() && UsesFocusPosition(*e.Kids[0]);
    for (const auto& k : e.Kids)
      if (UsesFocusPosition(*k))
        return true;
    return false;
  }

  // The same walk as UsesFocusPosition, but it looks only for last().
  static bool UsesLastAtFocus(const ExprNode& e) {
    if (e.Kind == Op::Call && e.Function == Fn::Last)
      return true;
    if (e.Kind == Op::AxisStep)
      return false;
    if (e.Kind == Op::Path || e.Kind == Op::Filter)
      return !e.Kids.empty() && UsesLastAtFocus(*e.Kids[0]);
    for (const auto& k : e.Kids)
      if (UsesLastAtFocus(*k))
        return true;
    return false;
  }

  // Appends each bracketed expression to target.Kids after any existing kids, so a Filter keeps
  // its primary at Kids[0]. Positional and UsesLast are fixed here from the parsed predicate.
  void ParsePredicates(ExprNode& target) {
    while (Accept(Tok::LBracket)) {
      NodePtr p = ParseExpr();
      Expect(Tok::RBracket, "]");
      p->Positional = MayBePositional(*p);
      p->UsesLast = UsesLastAtFocus(*p);
      target.Kids.push_back(std::move(p));
    }
  }

  // Fills Test and Uri/Local from one token. A prefix is resolved through UriOf. "*:l" keeps only
  // the local name, and an unprefixed name gets an empty Uri. NameId comes from interning the
  // pair.
  void ParseNameTest(ExprNode& step, const Token& t, bool attribute) {
    switch (t.Kind) {
    case Tok::Star:
      step.Test = TestKind::AnyName;
      return;
    case Tok::NsWildcard:
      step.Test = TestKind::NamespaceAny;
      step.Uri = UriOf(t.Text);
      return;
    case Tok::LocalWildcard:
      step.Test = TestKind::LocalAny;
      step.Local = t.Text;
      return;
    case Tok::Name: {
      auto colon = t.Text.find(':');
      step.Test = TestKind::Name;
      if (colon == std::string::npos) {
        step.Local = t.Text; // no default element namespace in the rules
      } else {
        step.Uri = UriOf(t.Text.substr(0, colon));
        step.Local = t.Text.substr(colon + 1);
      }
      (void)attribute;
      // InternName receives the name only for a full QName test; the wildcard cases return before
      // this.
      step.NameId = InternName(step.Uri, step.Local);
      return;
    }
    default:
      Fail("Knotentest erwartet");
    }
  }

  // Accepts only argument-free kind tests such as "text()". It consumes nothing and returns false
  // for other names before "(", so function calls fall through to ParsePrimary.
  bool KindTest(ExprNode& step) {
    if (Peek().Kind != Tok::Name || Peek(1).Kind != Tok::LParen)
      return false;
    const std::string& w = Peek().Text;
    TestKind k;
    if (w == "node")
      k = TestKind::AnyNode;
    else if (w == "text")
      k = TestKind::Text;
    else if (w == "comment")
      k = TestKind::Comment;
    else if (w == "processing-instruction")
      k = TestKind::Instruction;
    else if (w == "element")
      k = TestKind::Element;
    else if (w == "attribute")
      k = TestKind::AttributeKind;
    else if (w == "document-node")
      k = TestKind::DocumentKind;
    else
      return false;
    Next();
    Next();
    // A kind test with an argument, such as element(x), is a syntax error.
    if (Peek().Kind != Tok::RParen)
      Fail("Knotentest mit Argument nicht unterstützt");
    Next();
    step.Test = k;
    return true;
  }

  NodePtr ParseStep() {
    const Token& t = Peek();
    // ".." becomes parent::node() and takes no predicates here.
    if (t.Kind == Tok::DotDot) {
      Next();
      NodePtr s = Make(Op::AxisStep);
      s->StepAxis = Axis::Parent;
      s->Test = TestKind::AnyNode;
      return s;
    }
    // "@" is the attribute axis, followed by a kind test or a name test.
    if (t.Kind == Tok::At) {
      Next();
      NodePtr s = Make(Op::AxisStep);
      s->StepAxis = Axis::Attribute;
      if (!KindTest(*s))
        ParseNameTest(*s, Next(), true);
      ParsePredicates(*s);
      return s;
    }
    if (t.Kind == Tok::Name && Peek(1).Kind == Tok::ColonColon) {
      // The axis name is checked before any name test because an axis name is followed by "::". An
      // unknown axis is an error.
      static const std::map<std::string, Axis, std::less<>> axes = {
          {"child", Axis::Child},
          {"descendant", Axis::Descendant},
          {"descendant-or-self", Axis::DescendantOrSelf},
          {"parent", Axis::Parent},
          {"ancestor", Axis::Ancestor},
          {"ancestor-or-self", Axis::AncestorOrSelf},
          {"self", Axis::Self},
          {"attribute", Axis::Attribute},
          {"following-sibling", Axis::FollowingSibling},
          {"preceding-sibling", Axis::PrecedingSibling},
          {"following", Axis::Following},
          {"preceding", Axis::Preceding},
      };
      auto it = axes.find(t.Text);
      if (it == axes.end())
        Fail("unbekannte Achse " + t.Text);
      Next();
      Next();
      NodePtr s = Make(Op::AxisStep);
      s->StepAxis = it->second;
      if (!KindTest(*s))
        ParseNameTest(*s, Next(), s->StepAxis == Axis::Attribute);
      ParsePredicates(*s);
      return s;
    }
    // A name not followed by "(" is a child name test, and so are the three wildcard tokens.
    if ((t.Kind == Tok::Name && Peek(1).Kind != Tok::LParen) || t.Kind == Tok::Star ||
        t.Kind == Tok::NsWildcard || t.Kind == Tok::LocalWildcard) {
      NodePtr s = Make(Op::AxisStep);
      s->StepAxis = Axis::Child;
      ParseNameTest(*s, Next(), false);
      ParsePredicates(*s);
      return s;
    }
    // A name followed by "(" is tried as a kind test. If it is none, ParsePrimary reads it as a
    // function call.
    if (t.Kind == Tok::Name) {
      NodePtr s = Make(Op::AxisStep);
      s->StepAxis = Axis::Child;
      if (KindTest(*s)) {
        ParsePredicates(*s);
        return s;
      }
    }
    // A primary followed by "[" becomes a Filter with the primary at Kids[0] and the predicates
    // after it. Without "[" the primary is returned as is.
    NodePtr primary = ParsePrimary();
    if (Peek().Kind != Tok::LBracket)
      return primary;
    NodePtr f = Make(Op::Filter);
    f->Kids.push_back(std::move(primary));
    ParsePredicates(*f);
    return f;
  }

  NodePtr ParsePrimary() {
    Token t = Next();
    switch (t.Kind) {
    case Tok::Number: {
      NodePtr n = Make(Op::Literal);
      const std::string& s = t.Text;
      // The literal's type depends on how it is written: "1e3" becomes a double, "1.5" a decimal,
      // and "12" an int64. A digits-only literal that from_chars rejects, because it is out of
      // int64 range, is stored as an Integer in BigDecimal with BigInt set.
      if (s.find_first_of("eE") != std::string::npos) {
        double d = 0;
        std::from_chars(s.data(), s.data() + s.size(), d);
        n->Value = Item::OfDouble(d);
      } else if (s.find('.') != std::string::npos) {
        n->Value = Item::OfDecimal(*BigDecimal::Parse(s));
      } else {
        std::int64_t v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc()) {
          n->Value.T = Type::Integer;
          n->Value.BigInt = true;
          n->Value.Num = *BigDecimal::Parse(s);
        } else
          n->Value = Item::OfInt(v);
      }
      return n;
    }
    case Tok::String: {
      NodePtr n = Make(Op::Literal);
      n->Value = Item::OfString(t.Text);
      // Tokens is set only when CodeList accepts the literal, and otherwise stays null.
      n->Tokens = CodeList(t.Text);
      return n;
    }
    case Tok::Var: {
      // Searches innermost first, so a rebinding shadows an outer variable with the same name.
      for (auto it = FScope.rbegin(); it != FScope.rend(); ++it)
        if (it->first == t.Text) {
          NodePtr n = Make(Op::LocalVar);
          n->Slots.push_back(it->second);
          return n;
        }
      // A variable not bound locally is resolved through the context's callback. A missing
      // callback or a negative slot throws XPST0008.
      int slot = FCtx.Variable ? FCtx.Variable(t.Text) : -1;
      if (slot < 0)
        throw XPathError("XPST0008",
                         "Unbekannte Variable $" + t.Text + " in: " + std::string(FText));
      NodePtr n = Make(Op::OuterVar);
      n->Slots.push_back(slot);
      return n;
    }
    case Tok::LParen: {
      // "()" is the empty sequence, represented as a Comma with no kids.
      if (Accept(Tok::RParen))
        return Make(Op::Comma);
      NodePtr e = ParseExpr();
      Expect(Tok::RParen, ")");
      if (e->Kind == Op::Comma)
        return e;
      // keep parentheses as a one-item sequence so that (a)[1] filters the whole result
      NodePtr seq = Make(Op::Comma);
      // Copying NodeOnly keeps "(a | b)/c" a node-only path.
      seq->NodeOnly = e->NodeOnly;
      seq->Kids.push_back(std::move(e));
      return seq;
    }
    case Tok::Dot:
      return Make(Op::ContextItem);
    case Tok::Name:
      if (Peek().Kind == Tok::LParen)
        return ParseCall(t.Text);
      // A name reaches this point only when "(" follows it, so the fallthrough is there for
      // completeness.
      [[fallthrough]];
    default:
      // Steps back so Fail reports the position of the token that could not start an expression.
      --FPos;
      Fail("Ausdruck erwartet");
    }
  }

  // Arguments are single expressions separated by commas and are parsed before the name is
  // resolved. An unprefixed name is looked up in the fn namespace. Every failure to resolve the
  // name or match its arity throws XPST0017.
  NodePtr ParseCall(const std::string& qname) {
    Expect(Tok::LParen, "(");
    std::vector<NodePtr> args;
    if (!Accept(Tok::RParen)) {
      do
        args.push_back(ParseExprSingle());
      while (Accept(Tok::Comma));
      Expect(Tok::RParen, ")");
    }
    auto colon = qname.find(':');
    std::string uri(kFnNs);
    std::string local = qname;
    if (colon != std::string::npos) {
      uri = UriOf(qname.substr(0, colon));
      local = qname.substr(colon + 1);
    }
    NodePtr n = Make(Op::Call);
    auto arity = [&](int lo, int hi) {
      if (static_cast<int>(args.size()) < lo || static_cast<int>(args.size()) > hi)
        throw XPathError("XPST0017", "Falsche Anzahl von Argumenten für " + qname +
                                         " in: " + std::string(FText));
    };
    if (uri == kFnNs) {
      auto it = FnTable().find(local);
      if (it == FnTable().end())
        throw XPathError("XPST0017", "Unbekannte Funktion " + qname + " in: " + std::string(FText));
      arity(it->second.MinArgs, it->second.MaxArgs);
      n->Function = it->second.F;
    } else if (uri == kXsNs) {
      // XML Schema constructors such as xs:decimal(x) take exactly one argument and map to cast
      // functions.
      arity(1, 1);
      static const std::map<std::string, Fn, std::less<>> casts = {
          {"decimal", Fn::CastDecimal}, {"integer", Fn::CastInteger}, {"double", Fn::CastDouble},
          {"string", Fn::CastString},   {"date", Fn::CastDate},       {"boolean", Fn::CastBoolean},
      };
      auto it = casts.find(local);
      if (it == casts.end())
        throw XPathError("XPST0017", "Nicht unterstützter Typ " + qname);
      n->Function = it->second;
    } else if (uri == kUtilsNs && local == "slack") {
      arity(3, 3);
      n->Function = Fn::USlack;
    } else if (uri == kUtilsNs && local == "decimalOrZero") {
      arity(1, 1);
      n->Function = Fn::UDecimalOrZero;
    } else {
      throw XPathError("XPST0017", "Unbekannte Funktion " + qname + " in: " + std::string(FText));
    }
    n->Kids = std::move(args);
    return n;
  }

  // A view of the caller's text, used for error messages while parsing.
  std::string_view FText;
  const StaticContext& FCtx;
  std::vector<Token> FToks;
  std::size_t FPos = 0;
  // A stack of (name, slot) for the for/some/every variables currently in scope, innermost last.
  std::vector<std::pair<std::string, int>> FScope;
  // FNextSlot is the next free local slot, and FMaxSlots is the highest count reached, which is
  // copied into LocalCount.
  int FNextSlot = 0;
  int FMaxSlots = 0;
};

// ---------------------------------------------------------------- analysis

// Structurally equal expressions get the same id, so that the evaluation's caches serve every
// copy of an expression in the rules (the rules repeat many of them, e.g. the test of a VAT
// category in dozens of assertions).
int IdOf(const std::string& signature) {
  // The table is shared by all compilations and guarded by the mutex. Ids start at 1 because
  // size() + 1 is computed before insertion, and a known signature keeps its old id. For example,
  // the first signature gets 1, a new one 2, and a repeat of the first 1 again.
  static std::mutex mutex;
  static std::unordered_map<std::string, int> ids;
  std::lock_guard lock(mutex);
  return ids.try_emplace(signature, static_cast<int>(ids.size()) + 1).first->second;
}

void Append(std::string& sig, std::string_view s) {
  // A length prefix keeps strings containing ',' or ')' from making two different nodes'
  // signatures equal. For example, "ab" is written as "2:ab".
  sig += std::to_string(s.size());
  sig += ':';
  sig.append(s);
}

// Everything the evaluation of a node depends on, its children by their ids.
std::string Signature(const ExprNode& e) {
  std::string sig;
  auto num = [&sig](auto v) {
    sig += std::to_string(v);
    sig += ',';
  };
  num(static_cast<int>(e.Kind));
  // Every literal field is written whatever the type. The double goes in as its raw bits, so 0.0
  // and -0.0 get different signatures.
  if (e.Kind == Op::Literal) {
    const Item& v = e.Value;
    num(static_cast<int>(v.T));
    num(v.Bool);
    num(v.BigInt);
    num(v.Int);
    num(v.TzMinutes);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v.Dbl, sizeof bits);
    num(bits);
    Append(sig, v.Num.ToString());
    num(v.Num.Scale());
    Append(sig, v.Text);
  }
  num(static_cast<int>(e.Comparison));
  num(static_cast<int>(e.StepAxis));
  num(static_cast<int>(e.Test));
  Append(sig, e.Uri);
  Append(sig, e.Local);
  num(e.NameId);
  num(e.Slots.size());
  for (int slot : e.Slots)
    num(slot);
  num(static_cast<int>(e.Function));
  num(static_cast<int>(e.Target));
  num(e.AllowEmpty);
  num(e.Positional);
  num(e.UsesLast);
  num(e.NodeOnly);
  num(e.Invariant);
  sig += '(';
  for (const auto& k : e.Kids)
    num(k->Id);
  sig += ')';
  return sig;
}

// The functions that read the context item when called without arguments.
bool ReadsContextWithoutArguments(Fn f) {
  // These functions take their input from the context item when their argument is omitted.
  switch (f) {
  case Fn::String:
  case Fn::Number:
  case Fn::NormalizeSpace:
  case Fn::StringLength:
  case Fn::Name:
  case Fn::LocalName:
  case Fn::NamespaceUri:
  case Fn::Root:
  case Fn::BaseUri:
  case Fn::DocumentUri:
    return true;
  default:
    return false;
  }
}

// Works bottom-up, so each child's Reads, StringForm, OnlyName, ByName and Id are final before the
// parent uses them. Id is assigned last because Signature reads every flag set here.
void Analyze(ExprNode& e) {
  for (auto& k : e.Kids)
    Analyze(*k);
  // what a child evaluated with a focus of its own (a predicate, a later step of a path) reads
  // from outside
  auto inner = [](const ExprNode& k) {
    return static_cast<std::uint8_t>(k.Reads & (kReadsVariable | kReadsCurrent));
  };
  std::uint8_t reads = 0;
  switch (e.Kind) {
  case Op::Literal:
    break;
  case Op::ContextItem:
    reads = kReadsItem;
    break;
  case Op::Root:
    reads = kReadsRoot;
    break;
  case Op::AxisStep:
    reads = kReadsItem;
    for (const auto& k : e.Kids)
      reads |= inner(*k);
    break;
  case Op::Path:
  case Op::Filter:
    // Kids[0] of a Path or Filter is evaluated at the outer focus, so all of its reads count.
    // Later steps and predicates pass up only what inner lets through.
    reads = e.Kids[0]->Reads;
    for (std::size_t k = 1; k < e.Kids.size(); ++k)
      reads |= inner(*e.Kids[k]);
    break;
  case Op::LocalVar:
  case Op::OuterVar:
    reads = kReadsVariable;
    break;
  case Op::Call:
    // position() and last() read the position, and current() reads current. Context-reading
    // functions called without arguments read the item. Argument reads are added in every case.
    if (e.Function == Fn::Position || e.Function == Fn::Last)
      reads = kReadsPosition;
    else if (e.Function == Fn::Current)
      reads = kReadsCurrent;
    else if (e.Kids.empty() && ReadsContextWithoutArguments(e.Function))
      reads = kReadsItem;
    for (const auto& k : e.Kids)
      reads |= k->Reads;
    break;
  default:
    for (const auto& k : e.Kids)
      reads |= k->Reads;
    break;
  }
  e.Reads = reads;
  // True when the node reads nothing but the root. "/a/b" and "count(//x)" qualify, while literals
  // and Root itself are excluded.
  e.SameInDocument = (reads & ~kReadsRoot) == 0 && e.Kind != Op::Literal && e.Kind != Op::Root;
  // True when the value does not depend on position, variables or current(), even if it reads the
  // item or the root.
  e.SameForNode = (reads & (kReadsPosition | kReadsVariable | kReadsCurrent)) == 0;
  switch (e.Kind) {
  case Op::Literal:
    e.StringForm = e.Value.T == Type::String || e.Value.T == Type::Untyped;
    break;
  case Op::Comma:
    e.StringForm = e.Kids.size() == 1 && e.Kids[0]->StringForm;
    break;
  case Op::Call:
    e.StringForm =
        (e.Kids.empty() && (e.Function == Fn::Name || e.Function == Fn::LocalName ||
                            e.Function == Fn::NamespaceUri)) ||
        (e.Function == Fn::NormalizeSpace && e.Kids.size() == 1 && e.Kids[0]->StringForm) ||
        (e.Function == Fn::Concat &&
         std::all_of(e.Kids.begin(), e.Kids.end(), [](const auto& k) { return k->StringForm; }));
    break;
  default:
    // Node-only expressions count as string form, and so do string and untyped literals and the
    // calls listed above.
    e.StringForm = e.NodeOnly;
    break;
  }
  // OnlyName marks values that depend on nothing but constants and the context node's name read
  // through argument-free name(), local-name() or namespace-uri(). Other calls and the listed
  // operators inherit it from all their kids. ByName further requires an actual name read, so
  // "local-name() = 'X'" is ByName, but "'a' = 'b'" is only OnlyName.
  bool readsName = false;
  switch (e.Kind) {
  case Op::Literal:
    e.OnlyName = true;
    break;
  case Op::Call:
    if (e.Kids.empty() &&
        (e.Function == Fn::Name || e.Function == Fn::LocalName || e.Function == Fn::NamespaceUri)) {
      e.OnlyName = readsName = true;
      break;
    }
    // Calls that read the item, position or current() are not marked. Kinds in the default case
    // are not marked here either.
    if ((e.Kids.empty() && ReadsContextWithoutArguments(e.Function)) ||
        e.Function == Fn::Position || e.Function == Fn::Last || e.Function == Fn::Current)
      break;
    [[fallthrough]];
  case Op::GeneralCmp:
  case Op::ValueCmp:
  case Op::And:
  case Op::Or:
  case Op::If:
  case Op::Comma:
  case Op::Add:
  case Op::Sub:
  case Op::Mul:
  case Op::Div:
  case Op::IDiv:
  case Op::Mod:
  case Op::Neg:
  case Op::Plus:
  case Op::CastAs:
  case Op::CastableAs:
  case Op::InstanceOf:
    e.OnlyName = true;
    for (const auto& k : e.Kids) {
      e.OnlyName = e.OnlyName && k->OnlyName;
      readsName = readsName || k->ByName;
    }
    break;
  default:
    break;
  }
  e.ByName = e.OnlyName && readsName;
  // Matches "//X[...]" after simplification, meaning Root plus one descendant name step. It is
  // PatternByName when every predicate is ByName and not positional.
  if (e.Kind == Op::Path && e.Kids.size() == 2 && e.Kids[0]->Kind == Op::Root) {
    const ExprNode& step = *e.Kids[1];
    e.PatternByName = step.Kind == Op::AxisStep && step.StepAxis == Axis::Descendant &&
                      (step.Test == TestKind::Name || step.Test == TestKind::AnyName ||
                       step.Test == TestKind::NamespaceAny || step.Test == TestKind::LocalAny) &&
                      !step.Kids.empty() &&
                      std::all_of(step.Kids.begin(), step.Kids.end(),
                                  [](const auto& p) { return p->ByName && !p->Positional; });
    // else the first predicate's first test, when it depends on the name only
    if (!e.PatternByName && step.Kind == Op::AxisStep && step.StepAxis == Axis::Descendant &&
        !step.Kids.empty() && !step.Kids[0]->Positional) {
      const ExprNode* g = step.Kids[0].get();
      while (!g->ByName && (g->Kind == Op::And || (g->Kind == Op::Comma && g->Kids.size() == 1)))
        g = g->Kids[0].get();
      if (g->ByName)
        e.NameGuard = g;
    }
  }
  e.Id = IdOf(Signature(e));
}

} // namespace

// Parses, analyzes, then wraps the tree together with a copy of the source text. XPathError from
// either stage propagates to the caller.
std::shared_ptr<const Expression> Compile(std::string_view text, const StaticContext& ctx) {
  Parser p(text, ctx);
  std::unique_ptr<ExprNode> root = p.ParseAll();
  Analyze(*root);
  return std::make_shared<Expression>(std::string(text), std::move(root));
}

} // namespace fakturon::check::xpath

#pragma once
// The expression tree of the XPath evaluator (internal to src/check/xpath).

#include "check/xpath/xpath.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace fakturon::check::xpath {

enum class Op : std::uint8_t {
  Literal,     // Value
  ContextItem, // .
  Root,        // / (the document node of the context node)
  Path,        // Kids[0] then each further kid is a step applied to every node of the result
  AxisStep,    // Axis + Test + predicates (Kids)
  Filter,      // Kids[0] primary, Kids[1..] predicates
  Comma,       // (a, b, …)
  Union,       // a | b
  Except,      // a except b
  Intersect,   // a intersect b
  Or,
  And,
  GeneralCmp, // Cmp
  ValueCmp,   // Cmp
  NodeIs,     // is
  Range,      // a to b
  Add,
  Sub,
  Mul,
  Div,
  IDiv,
  Mod,
  Neg,
  Plus,
  If,   // Kids: cond, then, else
  For,  // Kids: in-expr per variable (Slots), return expr last
  Some, // Kids: in-expr per variable (Slots), satisfies expr last
  Every,
  LocalVar, // Slot: variable bound by for/some/every
  OuterVar, // Slot: rule or global variable (VariableSource)
  Call,     // Fn + Kids arguments
  CastAs,   // CastType, AllowEmpty
  CastableAs,
  InstanceOf, // SeqKind, Occurrence
};

enum class Cmp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

// Whether the comparison holds for a three-way result r (negative, zero, positive).
inline bool Holds(Cmp c, int r) {
  switch (c) {
  case Cmp::Eq:
    return r == 0;
  case Cmp::Ne:
    return r != 0;
  case Cmp::Lt:
    return r < 0;
  case Cmp::Le:
    return r <= 0;
  case Cmp::Gt:
    return r > 0;
  case Cmp::Ge:
    return r >= 0;
  }
  return false;
}

enum class Axis : std::uint8_t {
  Child,
  Descendant,
  DescendantOrSelf,
  Parent,
  Ancestor,
  AncestorOrSelf,
  Self,
  Attribute,
  FollowingSibling,
  PrecedingSibling,
  Following,
  Preceding,
};

enum class TestKind : std::uint8_t {
  Name,          // Uri + Local (NameId when interned)
  AnyName,       // *
  NamespaceAny,  // prefix:*
  LocalAny,      // *:local
  AnyNode,       // node()
  Text,          // text()
  Comment,       // comment()
  Instruction,   // processing-instruction()
  Element,       // element()
  AttributeKind, // attribute()
  DocumentKind,  // document-node()
};

enum class Fn : std::uint8_t {
  Not,
  True,
  False,
  Boolean,
  Exists,
  Empty,
  Count,
  Sum,
  Avg,
  Min,
  Max,
  String,
  Number,
  NormalizeSpace,
  StringLength,
  Contains,
  StartsWith,
  EndsWith,
  Substring,
  SubstringBefore,
  SubstringAfter,
  Concat,
  UpperCase,
  LowerCase,
  Translate,
  Round,
  Abs,
  Floor,
  Ceiling,
  Matches,
  Replace,
  Tokenize,
  StringJoin,
  StringToCodepoints,
  CodepointsToString,
  DistinctValues,
  Reverse,
  Last,
  Position,
  Name,
  LocalName,
  NamespaceUri,
  Root,
  Current,
  BaseUri,
  DocumentUri,
  Data,
  CastDecimal,
  CastInteger,
  CastDouble,
  CastString,
  CastDate,
  CastBoolean,
  // functions the XRechnung rules declare (xsl:function), implemented natively
  USlack,
  UDecimalOrZero,
};

enum class CastType : std::uint8_t { Decimal, Integer, Double, String, Date, Boolean, Untyped };

struct ExprNode {
  Op Kind = Op::Literal;
  std::vector<std::unique_ptr<ExprNode>> Kids;
  Item Value;                  // Literal
  Cmp Comparison = Cmp::Eq;    // GeneralCmp, ValueCmp
  Axis StepAxis = Axis::Child; // AxisStep
  TestKind Test = TestKind::AnyNode;
  std::string Uri, Local; // name tests
  int NameId = 0;
  std::vector<int> Slots; // For/Some/Every variables; LocalVar/OuterVar: Slots[0]
  Fn Function = Fn::Not;  // Call
  CastType Target = CastType::String;
  bool AllowEmpty = false; // cast as T?
  bool Positional = true;  // predicate may select by position (AxisStep/Filter predicates)
  bool UsesLast = false;   // predicate calls last()
  int LocalCount = 0;      // root only: slots for local variables
  // A long string literal of the form " A B C " (a code list): its tokens, so that
  // contains(literal, concat(' ', x, ' ')) is a lookup instead of a scan.
  std::shared_ptr<const std::unordered_set<std::string>> Tokens;
  bool NodeOnly = false;  // Root, an axis step, or a path or union of them: gives nodes only
  bool Invariant = false; // Path from the root that depends on no variable or focus: the same
                          // result for every context node of a document
  // Set when the expression is complete (see Analyze in parser.cpp):
  int Id = 0;                  // equal for structurally equal expressions, process-wide
  std::uint8_t Reads = 0;      // what of its surroundings the expression reads (kReads…)
  bool SameInDocument = false; // the same value for every context node of a document
  bool SameForNode = false;    // the same value whenever the context item is the same node
  // A string literal, a node path, name(), local-name() or namespace-uri() of the context node,
  // normalize-space() or concat() of such: an xs:string or xs:untypedAtomic value (or a sequence
  // of nodes) that the evaluation can take without building items.
  bool StringForm = false;
  // Reads nothing but the name of the context node (through name(), local-name(),
  // namespace-uri()), if anything; ByName: and reads it. A ByName expression has the same value
  // for every node of a name as written (Node::WrittenName).
  bool OnlyName = false;
  bool ByName = false;
  // As a match pattern: //T[P…] with a name test T and predicates ByName: whether an element
  // matches depends on its name as written only.
  bool PatternByName = false;
  // As a match pattern: //T[G and …] with G ByName: no element of a name for which G is false
  // matches (G is evaluated first).
  const ExprNode* NameGuard = nullptr;
};

// What an expression reads besides the document: the context item (other than through "/"),
// the document node "/" of the context item, position() or last(), variables bound outside it,
// current().
constexpr std::uint8_t kReadsItem = 1, kReadsRoot = 2, kReadsPosition = 4, kReadsVariable = 8,
                       kReadsCurrent = 16;

} // namespace fakturon::check::xpath

#pragma once
// An XPath 2.0 evaluator for the expressions of the official business rules: a read-only copy
// of the pugixml tree with namespace-resolved names and document order (Document), the values
// of the XPath 2.0 data model with the number semantics of xs:integer, xs:decimal and xs:double
// (Item), a parser to an expression tree (Compile) and the evaluation over a Document.
//
// Dynamic errors (a failed cast, a sequence of two items where one is allowed, …) throw
// XPathError with the XPath error code, as the rules' own processor stops on them.

#include "check/xpath/big_decimal.h"
#include "check/xpath/small_vector.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace fakturon::check::xpath {

// A dynamic or static error of an expression; Code is the XPath error code ("FORG0001").
class XPathError : public std::runtime_error {
public:
  XPathError(std::string code, const std::string& message)
      : std::runtime_error(message), Code(std::move(code)) {}
  std::string Code;
};

// ---------------------------------------------------------------- names

// Expanded names (namespace URI + local name) interned process-wide; 0 means "not interned".
// Name tests compare ids where both sides have one and the strings otherwise.
int InternName(std::string_view uri, std::string_view local);
int LookupName(std::string_view uri, std::string_view local);
// A name as written (prefix:local) with the namespace URI it is bound to, numbered process-wide
// from 1; 0 once the table is full.
std::uint32_t WrittenNameId(std::string_view qname, std::string_view uri);

// ---------------------------------------------------------------- document

enum class NodeKind : std::uint8_t { Document, Element, Attribute, Text, Comment, Instruction };

constexpr std::uint32_t kNoNode = 0xffffffffu;

struct Node {
  NodeKind Kind = NodeKind::Element;
  int NameId = 0; // interned expanded name of an element or attribute
  // elements and attributes: WrittenNameId of the name (what name(), local-name() and
  // namespace-uri() give), 0 when unknown
  std::uint32_t WrittenName = 0;
  std::uint32_t Parent = kNoNode;
  std::uint32_t FirstChild = kNoNode; // first child that is not an attribute
  std::uint32_t NextSibling = kNoNode;
  std::uint32_t PrevSibling = kNoNode;
  std::uint32_t AttrCount = 0;  // attributes follow their element directly
  std::uint32_t End = 0;        // one past the last node of the subtree (attributes included)
  std::string_view Uri;         // namespace URI of an element or attribute
  std::string_view Local;       // local name
  std::string_view Name;        // name as written (prefix:local), PI target
  std::string_view Value;       // text, attribute value, comment or PI content
  const void* Source = nullptr; // pugi::xml_node_struct* or pugi::xml_attribute_struct*
};

// The tree of one XML document in document order: node 0 is the document node. Built once per
// check from the pugixml document, which must outlive it.
class Document {
public:
  static std::shared_ptr<const Document> Build(const pugi::xml_node& root,
                                               std::string_view source = {});

  const std::vector<Node>& Nodes() const { return FNodes; }
  const Node& At(std::uint32_t i) const { return FNodes[i]; }
  // Elements of an interned name in document order (for //name); nullopt for a name interned
  // after the tree was built.
  std::optional<std::span<const std::uint32_t>> ElementsNamed(int nameId) const;
  // Whether names were interned with this id when the tree was built: then a node has it as its
  // NameId if and only if it has that name.
  bool KnowsName(int nameId) const {
    return nameId > 0 && static_cast<std::size_t>(nameId) < FKnownNames;
  }
  // Whether no element (attribute) of the document has this interned name: then no step with
  // that name finds anything.
  bool Absent(int nameId, bool attribute) const {
    auto i = static_cast<std::size_t>(nameId);
    return nameId > 0 && i < FKnownNames &&
           (attribute ? !FAttributeNames[i] : FNameStart[i] == FNameStart[i + 1]);
  }
  // Children of `parent` with an interned name, in document order, when the parent has many
  // children (nullopt otherwise: scan them).
  std::optional<std::span<const std::uint32_t>> ChildrenNamed(std::uint32_t parent,
                                                              int nameId) const;
  // String value of a node (concatenated text of an element's descendants).
  std::string StringValue(std::uint32_t i) const;
  // Whether the string value has anything but whitespace, without building it.
  bool HasNonSpaceText(std::uint32_t i) const;
  // Index of the node whose pugixml structure is `source`, kNoNode if none.
  std::uint32_t IndexOf(const void* source) const;
  // 1-based line of a node in the source text, 0 when unknown.
  int LineOf(std::uint32_t i) const;

private:
  std::vector<Node> FNodes;
  std::size_t FKnownNames = 0; // the names interned when the tree was built: ids below
  // the elements grouped by name id, each group in document order, from FNameStart[id]
  std::vector<std::uint32_t> FNameStart;
  std::vector<std::uint32_t> FByName;
  std::vector<char> FAttributeNames; // per name id: an attribute has it
  // the element children of the parents with many children, grouped by name id: a range of
  // FWideNodes per parent
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> FWide;
  std::vector<std::uint32_t> FWideNodes;
  bool FHasSource = false;
  std::vector<std::size_t> FLineStarts;
};

// ---------------------------------------------------------------- values

enum class Type : std::uint8_t {
  Node,
  Untyped, // xs:untypedAtomic
  String,
  Boolean,
  Integer,
  Decimal,
  Double,
  Date,
};

constexpr int kNoTz = 100000;

struct Item {
  Type T = Type::String;
  bool Bool = false;
  bool BigInt = false; // an xs:integer beyond int64, its value in Num
  std::uint32_t NodeIndex = kNoNode;
  std::int64_t Int = 0; // Integer; Date: days since 1970-01-01
  int TzMinutes = 0;    // Date: timezone offset in minutes, kNoTz when none
  double Dbl = 0;
  BigDecimal Num;   // Decimal (and a big Integer)
  std::string Text; // Untyped, String

  static Item OfNode(std::uint32_t i) {
    Item it;
    it.T = Type::Node;
    it.NodeIndex = i;
    return it;
  }
  static Item OfString(std::string s, Type t = Type::String) {
    Item it;
    it.T = t;
    it.Text = std::move(s);
    return it;
  }
  static Item OfBool(bool b) {
    Item it;
    it.T = Type::Boolean;
    it.Bool = b;
    return it;
  }
  static Item OfInt(std::int64_t v) {
    Item it;
    it.T = Type::Integer;
    it.Int = v;
    return it;
  }
  static Item OfDecimal(BigDecimal d) {
    Item it;
    it.T = Type::Decimal;
    it.Num = std::move(d);
    return it;
  }
  static Item OfDouble(double d) {
    Item it;
    it.T = Type::Double;
    it.Dbl = d;
    return it;
  }
  bool IsNode() const { return T == Type::Node; }
  bool IsNumeric() const { return T == Type::Integer || T == Type::Decimal || T == Type::Double; }
};

// A sequence of items: most are empty or hold one item, without a heap allocation.
using Sequence = SmallVector<Item, 1>;
// Node indexes in document order.
using NodeList = SmallVector<std::uint32_t, 8>;

// ---------------------------------------------------------------- expressions

struct ExprNode;

// Resolves the names of an expression: namespace prefixes and variables outside it.
struct StaticContext {
  std::vector<std::pair<std::string, std::string>> Namespaces; // prefix, URI
  // Variable name -> slot in the evaluation's outer variables, -1 when unknown.
  std::function<int(std::string_view)> Variable;
};

// A parsed expression (or match pattern); immutable and shared between threads.
class Expression {
public:
  Expression(std::string text, std::shared_ptr<const ExprNode> root)
      : FText(std::move(text)), FRoot(std::move(root)) {}
  const std::string& Text() const { return FText; }
  const ExprNode& Root() const { return *FRoot; }

private:
  std::string FText;
  std::shared_ptr<const ExprNode> FRoot;
};

// Parses `text`; throws XPathError (code XPST0003 / XPST0017 / XPST0008 / XPST0081) when the
// expression is not in the supported subset or names what the context does not know.
std::shared_ptr<const Expression> Compile(std::string_view text, const StaticContext& ctx);

// The variables outside an expression (rule and global variables), evaluated on first use.
class VariableSource {
public:
  virtual ~VariableSource() = default;
  virtual const Sequence& Value(int slot) = 0;
};

// Keys (not 0) to 32-bit values, open addressing: what the evaluation remembers per node.
class NodeMemo {
public:
  explicit NodeMemo(std::size_t initial = 1024) : FInitial(initial) {} // a power of two
  // the value of the key, or nullptr
  const std::uint32_t* Find(std::uint64_t key) const;
  void Put(std::uint64_t key, std::uint32_t value);

private:
  std::vector<std::uint64_t> FKeys; // 0 for a free slot
  std::vector<std::uint32_t> FValues;
  std::size_t FCount = 0;
  std::size_t FInitial;
};

// Values remembered during the evaluation of one document (see Evaluator).
struct EvaluationCache {
  // per expression id, for the expressions that are the same for every context node
  // (ExprNode::SameInDocument): their values (an index into Values), their nodes (an index into
  // Nodes), their effective boolean values and whether they exist
  NodeMemo Document;
  std::deque<Sequence> Values;
  std::deque<NodeList> Nodes;
  // per expression id and context node, (id << 32 | node) + 1: the effective boolean values of
  // predicates that depend on the context node only (ExprNode::SameForNode)
  NodeMemo NodeBooleans;
  // what this document has taken from the process-wide memory of the patterns decided by name
  // (see Evaluator::Matches), without taking its lock again
  NodeMemo NamePatterns{256};
};

// Evaluation of expressions over one document. The evaluator remembers the values of the
// expressions that cannot change within the document (in `cache` when given: evaluators of the
// same document may share it, one at a time; else in its own); it is used by one thread at a
// time.
class Evaluator {
public:
  Evaluator(const Document& doc, VariableSource* vars, EvaluationCache* cache = nullptr)
      : FDoc(doc), FVars(vars), FCache(cache ? cache : &FOwn) {}
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  Sequence Evaluate(const Expression& e, std::uint32_t contextNode);
  bool EffectiveBoolean(const Expression& e, std::uint32_t contextNode);
  // string-join of the atomized result with " " (xsl:value-of).
  std::string ValueOf(const Expression& e, std::uint32_t contextNode);
  // Whether the node matches the pattern (XSLT pattern semantics).
  bool Matches(const Expression& pattern, std::uint32_t node);

  const Document& Doc() const { return FDoc; }
  VariableSource* Vars() const { return FVars; }

private:
  bool MatchesUncached(const Expression& pattern, std::uint32_t node);
  // what is known of a pattern decided by name (-1: nothing), and keeping it
  int KnownByName(std::uint64_t key);
  void KeepByName(std::uint64_t key, bool value);

  const Document& FDoc;
  VariableSource* FVars;
  EvaluationCache FOwn;
  EvaluationCache* FCache;
};

// String forms of XPath 2.0 (canonical lexical forms of the cast to xs:string).
std::string ToStringValue(const Document& doc, const Item& it);
std::string DoubleToString(double d);

} // namespace fakturon::check::xpath

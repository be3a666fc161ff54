// The read-only tree the expressions run on: built from pugixml in one pass, with the namespace
// of every element and attribute resolved from the xmlns declarations in scope.

#include "check/xpath/xpath.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_map>

namespace fakturon::check::xpath {

namespace {

// The URI the reserved xml prefix stands for; resolve returns it for "xml" without looking for a
// declaration, so xml:lang and the like get a namespace although no element declares one.
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// An expanded name as a key: looked up by views, stored as strings.
struct NameView {
  // Both fields are views, so a lookup with names taken straight from the parsed document builds
  // no std::string; only an insertion copies them into the stored pair.
  std::string_view Uri, Local;
};
// is_transparent on both the hash and the equality lets find take a NameView where the map stores
// pairs of strings; for that a pair and its view must hash alike, which the second operator gives
// by hashing through the first.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(const NameView& n) const {
    std::size_t h = std::hash<std::string_view>()(n.Uri);
    // The local-name hash is mixed with shifted copies of the URI hash rather than XORed plainly,
    // so swapping URI and local name gives a different hash in general.
    return h ^ (std::hash<std::string_view>()(n.Local) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2));
  }
  std::size_t operator()(const std::pair<std::string, std::string>& n) const {
    return (*this)(NameView{n.first, n.second});
  }
};
// Either side, stored pair or view, is turned into a NameView and the URI and local name are
// compared as text.
struct NameEq {
  using is_transparent = void;
  static NameView View(const NameView& n) { return n; }
  static NameView View(const std::pair<std::string, std::string>& n) { return {n.first, n.second}; }
  template <class A, class B> bool operator()(const A& a, const B& b) const {
    NameView x = View(a), y = View(b);
    return x.Uri == y.Uri && x.Local == y.Local;
  }
};

// Expanded names numbered from 1 for the whole process; 0 is never an id and means "not in the
// table". The shared mutex lets builds and lookups read at once while an insertion waits for them.
struct NameTable {
  std::shared_mutex mutex;
  std::unordered_map<std::pair<std::string, std::string>, int, NameHash, NameEq> ids;
};

NameTable& Names() {
  static NameTable table;
  return table;
}

int NameCount() {
  NameTable& t = Names();
  std::shared_lock lock(t.mutex);
  // Ids run from 1 to the number of entries, so size + 1 is one past the highest id and an array
  // of that length can be indexed by any id in use. Example: three names interned give 4, indexes
  // 0 to 3.
  return static_cast<int>(t.ids.size()) + 1;
}

std::string_view LocalOf(std::string_view qname) {
  // The part after the first colon, or the whole name when there is none: "cbc:ID" gives "ID",
  // "ID" gives "ID".
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view PrefixOf(std::string_view qname) {
  // An empty view when the name has no colon, which resolve treats as the default namespace.
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

// The names as written with their namespace URIs, numbered process-wide, up to a limit (a
// document of a million made-up names must not make the table grow without bound).
struct WrittenNameTable {
  std::shared_mutex mutex;
  std::unordered_map<std::pair<std::string, std::string>, std::uint32_t, NameHash, NameEq> ids;
};

// Once 65536 written names are numbered, a new one gets 0, the "no number" value that
// Evaluator::Matches treats as "do not remember".
constexpr std::size_t kMaxWrittenNames = 1 << 16;

} // namespace

std::uint32_t WrittenNameId(std::string_view qname, std::string_view uri) {
  // Keyed by (URI, written name), held in the Uri and Local fields of the key. The shared lock
  // serves the common case of a name already numbered; only a new name takes the exclusive lock.
  static WrittenNameTable table;
  {
    std::shared_lock lock(table.mutex);
    auto it = table.ids.find(NameView{uri, qname});
    if (it != table.ids.end())
      return it->second;
  }
  // Another thread may have inserted the same key between the two locks; try_emplace then leaves
  // the table alone and returns that thread's number, so a key never gets two numbers.
  std::unique_lock lock(table.mutex);
  if (table.ids.size() >= kMaxWrittenNames)
    return 0;
  // The candidate number is size + 1, taken before the insertion, so numbers are 1, 2, 3 in order
  // of first sight.
  return table.ids
      .try_emplace(std::pair(std::string(uri), std::string(qname)),
                   static_cast<std::uint32_t>(table.ids.size()) + 1)
      .first->second;
}

int InternName(std::string_view uri, std::string_view local) {
  // Read first under the shared lock; only an unknown name takes the exclusive lock. emplace
  // returns the existing entry when another thread inserted the name in between, so each expanded
  // name keeps one id.
  NameTable& t = Names();
  {
    std::shared_lock lock(t.mutex);
    auto it = t.ids.find(NameView{uri, local});
    if (it != t.ids.end())
      return it->second;
  }
  std::unique_lock lock(t.mutex);
  auto [it, inserted] = t.ids.emplace(std::pair(std::string(uri), std::string(local)),
                                      static_cast<int>(t.ids.size()) + 1);
  return it->second;
}

int LookupName(std::string_view uri, std::string_view local) {
  // Unlike InternName this never inserts: an unknown name gives 0.
  NameTable& t = Names();
  std::shared_lock lock(t.mutex);
  auto it = t.ids.find(NameView{uri, local});
  return it == t.ids.end() ? 0 : it->second;
}

namespace {

// The name ids of the names as written (prefix:local) for the URI they resolved to, while one
// tree is built: most documents bind each prefix once, so that a name's id is found by its
// short written form. Open addressing, reused by the builds of a thread.
class WrittenNames {
public:
  // Bumping the thread's generation makes every slot left by an earlier build on this thread count
  // as empty, so the table needs no clearing; FUsed starts at 0 for the same reason.
  WrittenNames() { ++FGeneration; }
  // The id for `qname` resolved to (uri, local), `lookup` giving it when not known yet, and the
  // number of the name as written with that URI (WrittenNameId).
  template <class Lookup>
  std::pair<int, std::uint32_t> Id(std::string_view qname, std::string_view uri,
                                   std::string_view local, Lookup lookup) {
    // The table is kept at most half full, which keeps probe runs short and guarantees the probe
    // loop finds an empty slot. On a thread's first build the vector is empty, 2 > 0, and Grow
    // gives it 256 slots.
    if (2 * (FUsed + 1) > FSlots.size())
      Grow();
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = Hash(qname) & mask;; i = (i + 1) & mask) {
      Slot& s = FSlots[i];
      // A slot of an older generation is free: the written name is resolved once here, its id
      // found by `lookup` (0 when the expanded name is not interned) and its number by
      // WrittenNameId.
      if (s.Generation != FGeneration) {
        s = {FGeneration, qname, uri, lookup(uri, local), WrittenNameId(qname, uri)};
        ++FUsed;
        return {s.Id, s.Written};
      }
      if (s.QName == qname) {
        // The URI is compared by address and length, not text: when the same prefix resolves to
        // another declaration (bound again further down, or the outer binding back in scope), the
        // views differ and the slot is resolved again, so it always holds the binding in force.
        if (s.Uri.data() != uri.data() || s.Uri.size() != uri.size()) {
          s.Uri = uri;
          s.Id = lookup(uri, local);
          s.Written = WrittenNameId(qname, uri);
        }
        return {s.Id, s.Written};
      }
    }
  }

private:
  struct Slot {
    std::uint64_t Generation = 0;
    // Views into the pugixml document of the current build; they are read only for slots of the
    // current generation, so a stale slot never reads memory of a document built earlier.
    std::string_view QName, Uri;
    int Id = 0;
    std::uint32_t Written = 0;
  };
  static std::size_t Hash(std::string_view s) { return std::hash<std::string_view>()(s); }
  void Grow() {
    // Only slots of the current generation are carried over. The new size is 256 at first, then
    // double the old one, always a power of two so the mask works.
    std::vector<Slot> old = std::move(FSlots);
    FSlots.assign(old.empty() ? 256 : 2 * old.size(), Slot{});
    std::uint64_t gen = FGeneration;
    FUsed = 0;
    const std::size_t mask = FSlots.size() - 1;
    for (const Slot& s : old)
      if (s.Generation == gen) {
        std::size_t i = Hash(s.QName) & mask;
        while (FSlots[i].Generation == gen)
          i = (i + 1) & mask;
        FSlots[i] = s;
        ++FUsed;
      }
  }
  // Thread-local so that builds on different threads never share slots, and one thread's builds
  // reuse the same storage.
  static thread_local std::vector<Slot> FSlots;
  static thread_local std::uint64_t FGeneration;
  std::size_t FUsed = 0;
};

thread_local std::vector<WrittenNames::Slot> WrittenNames::FSlots;
thread_local std::uint64_t WrittenNames::FGeneration = 0;

} // namespace

// Builds one flat vector in document order: the document node at 0, each element followed at once
// by its attributes and then its descendants, End one past the last node of its subtree. Index
// order is therefore document order, and a subtree is the index range [i + 1, End).
std::shared_ptr<const Document> Document::Build(const pugi::xml_node& start,
                                                std::string_view source) {
  auto doc = std::make_shared<Document>();
  // The whole document is built, whichever node was passed in.
  pugi::xml_node root = start.root();
  std::vector<Node>& nodes = doc->FNodes;
  nodes.reserve(256);
  doc->FHasSource = !source.empty();

  // prefix -> URI declarations in scope, innermost last
  std::vector<std::pair<std::string_view, std::string_view>> scope;
  NameTable& names = Names();
  // Held in shared mode for the whole walk so the lookup below reads the map without locking per
  // name. A name not yet interned gets id 0 and is matched by its strings later.
  std::shared_lock lock(names.mutex);
  WrittenNames written;
  auto lookup = [&names](std::string_view uri, std::string_view local) {
    auto found = names.ids.find(NameView{uri, local});
    return found == names.ids.end() ? 0 : found->second;
  };
  // "xml" is fixed; any other prefix, the empty one included, takes the innermost declaration in
  // scope. No declaration gives an empty URI; xmlns="" pushes an empty value and so also gives
  // one.
  auto resolve = [&](std::string_view prefix) -> std::string_view {
    if (prefix == "xml")
      return kXmlNs;
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
      if (it->first == prefix)
        return it->second;
    return {};
  };

  // scopeSize is the length `scope` had before the element's declarations, restored when the
  // element closes; lastChild is the last child added so far, for linking the next.
  struct Frame {
    std::uint32_t index;
    std::size_t scopeSize;
    std::uint32_t lastChild;
  };

  // Index 0 is the document node; "/" and root() in the evaluator rely on this.
  Node docNode;
  docNode.Kind = NodeKind::Document;
  docNode.Source = root.internal_object();
  nodes.push_back(docNode);

  // Iterative pre-order walk; text and CDATA children are kept as text nodes.
  std::vector<Frame> stack;
  stack.push_back({0, 0, kNoNode});
  // Appends n as the last child of `parent`, linking it from the parent's FirstChild or the
  // previous child's NextSibling. Nodes are addressed by index, never by reference, because
  // push_back may move the vector.
  auto add = [&](Frame& parent, Node n) {
    n.Parent = parent.index;
    std::uint32_t idx = static_cast<std::uint32_t>(nodes.size());
    if (parent.lastChild == kNoNode)
      nodes[parent.index].FirstChild = idx;
    else {
      nodes[parent.lastChild].NextSibling = idx;
      n.PrevSibling = parent.lastChild;
    }
    parent.lastChild = idx;
    nodes.push_back(n);
    return idx;
  };
  // Runs parallel to `stack`: the next pugixml child still to visit per open frame; a null node
  // means the frame has no children left.
  std::vector<pugi::xml_node> pending; // next child to visit per frame
  pending.push_back(root.first_child());
  while (!stack.empty()) {
    // top refers into `stack` and is only used before the push_back below, which may move the
    // vector.
    Frame& top = stack.back();
    pugi::xml_node child = pending.back();
    if (!child) {
      // Everything added since this node, attributes and whole subtree, lies below End. Shrinking
      // scope then drops the closed element's declarations so its siblings do not see them.
      nodes[top.index].End = static_cast<std::uint32_t>(nodes.size());
      scope.resize(top.scopeSize);
      stack.pop_back();
      pending.pop_back();
      continue;
    }
    // Advanced before the child is handled, so that after the child's subtree closes the walk
    // resumes at its next sibling.
    pending.back() = child.next_sibling();
    switch (child.type()) {
    case pugi::node_element: {
      std::size_t scopeSize = scope.size();
      // Declarations are gathered in a first pass because they apply to the element's own name and
      // to all its attributes, whatever order they are written in. A name like "xmlnsX" is neither
      // form and stays an ordinary attribute.
      for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        if (an.starts_with("xmlns")) {
          if (an.size() == 5)
            scope.emplace_back(std::string_view{}, a.value());
          else if (an[5] == ':')
            scope.emplace_back(an.substr(6), a.value());
        }
      }
      Node n;
      n.Kind = NodeKind::Element;
      n.Name = child.name();
      n.Local = LocalOf(n.Name);
      n.Uri = resolve(PrefixOf(n.Name));
      std::tie(n.NameId, n.WrittenName) = written.Id(n.Name, n.Uri, n.Local, lookup);
      n.Source = child.internal_object();
      // The element is added before its attributes, so they occupy idx + 1 to idx + AttrCount; the
      // attribute and following axes depend on this layout.
      std::uint32_t idx = add(top, n);
      for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        if (an == "xmlns" || an.starts_with("xmlns:"))
          continue;
        Node at;
        at.Kind = NodeKind::Attribute;
        at.Name = an;
        at.Local = LocalOf(an);
        std::string_view prefix = PrefixOf(an);
        // An unprefixed attribute is in no namespace, unlike an unprefixed element, which takes
        // the default namespace.
        at.Uri = prefix.empty() ? std::string_view{} : resolve(prefix);
        std::tie(at.NameId, at.WrittenName) = written.Id(an, at.Uri, at.Local, lookup);
        at.Value = a.value();
        at.Parent = idx;
        at.Source = a.internal_object();
        // An attribute has no subtree, so End is its own index + 1. It is pushed directly, not
        // through add, so it stays out of the chain of children.
        at.End = static_cast<std::uint32_t>(nodes.size()) + 1;
        nodes.push_back(at);
        ++nodes[idx].AttrCount;
      }
      // The frame is pushed after the attributes, so the element's children get indexes after
      // them.
      stack.push_back({idx, scopeSize, kNoNode});
      pending.push_back(child.first_child());
      break;
    }
    case pugi::node_pcdata:
    // Text and CDATA both become text nodes, one per pugixml node; adjacent ones are not merged,
    // and StringValue joins them.
    case pugi::node_cdata: {
      Node n;
      n.Kind = NodeKind::Text;
      n.Value = child.value();
      n.Source = child.internal_object();
      std::uint32_t idx = add(top, n);
      nodes[idx].End = idx + 1;
      break;
    }
    case pugi::node_comment:
    case pugi::node_pi: {
      Node n;
      n.Kind = child.type() == pugi::node_comment ? NodeKind::Comment : NodeKind::Instruction;
      n.Name = child.name();
      n.Value = child.value();
      n.Source = child.internal_object();
      std::uint32_t idx = add(top, n);
      nodes[idx].End = idx + 1;
      break;
    }
    default:
      break;
    }
  }
  // Released before NameCount, which takes the same lock again.
  lock.unlock();

  // the elements grouped by name id, each group in document order (counting sort)
  const auto known = static_cast<std::size_t>(NameCount()); // ids known when built
  doc->FKnownNames = known;
  // A counting sort: FNameStart[id + 1] first counts each id's elements, then prefix sums make
  // [FNameStart[id], FNameStart[id + 1]) its range in FByName. Example: id 1 twice and id 2 once
  // give counts 0,0,2,1 and starts 0,0,2,3.
  doc->FNameStart.assign(known + 1, 0);
  doc->FAttributeNames.assign(known, 0);
  for (const Node& n : nodes) {
    auto id = static_cast<std::size_t>(n.NameId);
    if (n.NameId <= 0 || id >= known)
      continue;
    if (n.Kind == NodeKind::Element)
      ++doc->FNameStart[id + 1];
    else if (n.Kind == NodeKind::Attribute)
      doc->FAttributeNames[id] = 1;
  }
  for (std::size_t i = 1; i <= known; ++i)
    doc->FNameStart[i] += doc->FNameStart[i - 1];
  doc->FByName.resize(doc->FNameStart[known]);
  {
    // Filling in index order keeps each group sorted by index, which the binary searches of the
    // descendant and preceding axes rely on.
    std::vector<std::uint32_t> next(doc->FNameStart.begin(), doc->FNameStart.end() - 1);
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      auto id = static_cast<std::size_t>(nodes[i].NameId);
      if (nodes[i].Kind == NodeKind::Element && nodes[i].NameId > 0 && id < known)
        doc->FByName[next[id]++] = i;
    }
  }
  // the children of the elements with many children (the invoice root with its lines) grouped
  // by name, so that a child step from them does not scan every line
  constexpr std::uint32_t kWide = 16;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    // Counting stops at 17, so a node with few children costs at most 17 steps; all child kinds
    // count, text included.
    std::uint32_t count = 0;
    for (std::uint32_t c = nodes[i].FirstChild; c != kNoNode && count <= kWide;
         c = nodes[c].NextSibling)
      ++count;
    if (count <= kWide)
      continue;
    const auto begin = static_cast<std::uint32_t>(doc->FWideNodes.size());
    // Only element children with a name id are kept; the stable sort orders them by id while
    // keeping document order within an id, so ChildrenNamed finds a name with two binary searches.
    for (std::uint32_t c = nodes[i].FirstChild; c != kNoNode; c = nodes[c].NextSibling)
      if (nodes[c].Kind == NodeKind::Element && nodes[c].NameId > 0)
        doc->FWideNodes.push_back(c);
    auto first = doc->FWideNodes.begin() + begin;
    std::stable_sort(first, doc->FWideNodes.end(), [&nodes](std::uint32_t a, std::uint32_t b) {
      return nodes[a].NameId < nodes[b].NameId;
    });
    doc->FWide.emplace(i, std::pair(begin, static_cast<std::uint32_t>(doc->FWideNodes.size())));
  }
  if (!source.empty()) {
    doc->FLineStarts.push_back(0);
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));)
      doc->FLineStarts.push_back(static_cast<std::size_t>(++p - begin));
  }
  return doc;
}

// nullopt means the id is not indexed (zero, negative or newer than the document), which differs
// from an empty span: an indexed name no element has.
std::optional<std::span<const std::uint32_t>> Document::ElementsNamed(int nameId) const {
  if (nameId <= 0 || static_cast<std::size_t>(nameId) >= FKnownNames)
    return std::nullopt;
  auto i = static_cast<std::size_t>(nameId);
  return std::span<const std::uint32_t>(FByName.data() + FNameStart[i],
                                        FNameStart[i + 1] - FNameStart[i]);
}

// nullopt when the parent is not grouped or the id is not indexed. The first partition point is
// the first child whose id is not below nameId, the second the first past those equal to it; an
// empty span is a definite "none".
std::optional<std::span<const std::uint32_t>> Document::ChildrenNamed(std::uint32_t parent,
                                                                      int nameId) const {
  if (nameId <= 0 || static_cast<std::size_t>(nameId) >= FKnownNames || FWide.empty())
    return std::nullopt;
  auto it = FWide.find(parent);
  if (it == FWide.end())
    return std::nullopt;
  auto first = FWideNodes.begin() + it->second.first;
  auto last = FWideNodes.begin() + it->second.second;
  auto lo = std::partition_point(
      first, last, [this, nameId](std::uint32_t c) { return FNodes[c].NameId < nameId; });
  auto hi = std::partition_point(
      lo, last, [this, nameId](std::uint32_t c) { return FNodes[c].NameId == nameId; });
  return std::span<const std::uint32_t>(FWideNodes.data() + (lo - FWideNodes.begin()),
                                        static_cast<std::size_t>(hi - lo));
}

// An element's or the document's value joins the text nodes of its subtree in document order;
// comments, instructions and attributes in that range are left out.
std::string Document::StringValue(std::uint32_t i) const {
  const Node& n = FNodes[i];
  switch (n.Kind) {
  case NodeKind::Attribute:
  case NodeKind::Text:
  case NodeKind::Comment:
  case NodeKind::Instruction:
    return std::string(n.Value);
  default:
    break;
  }
  std::string out;
  for (std::uint32_t j = i + 1; j < n.End; ++j)
    if (FNodes[j].Kind == NodeKind::Text)
      out.append(FNodes[j].Value);
  return out;
}

// Whether StringValue would hold a character other than the four XML whitespace characters, found
// without building the string.
bool Document::HasNonSpaceText(std::uint32_t i) const {
  auto nonSpace = [](std::string_view v) {
    for (char c : v)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        return true;
    return false;
  };
  const Node& n = FNodes[i];
  if (n.Kind != NodeKind::Element && n.Kind != NodeKind::Document)
    return nonSpace(n.Value);
  for (std::uint32_t j = i + 1; j < n.End; ++j)
    if (FNodes[j].Kind == NodeKind::Text && nonSpace(FNodes[j].Value))
      return true;
  return false;
}

// A linear scan by the pugixml object's address; kNoNode when the object is not in this document.
std::uint32_t Document::IndexOf(const void* source) const {
  for (std::uint32_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].Source == source)
      return i;
  return kNoNode;
}

// A 1-based line, or 0 when it cannot be told: no source text, the document node, or an offset
// pugixml cannot give.
int Document::LineOf(std::uint32_t i) const {
  if (i >= FNodes.size() || !FHasSource || FLineStarts.empty())
    return 0;
  // an attribute is where its element is
  const Node& n = FNodes[i].Kind == NodeKind::Attribute ? FNodes[FNodes[i].Parent] : FNodes[i];
  if (n.Kind == NodeKind::Document)
    return 0;
  const std::ptrdiff_t offset =
      pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(n.Source)))
          .offset_debug();
  if (offset < 0)
    return 0;
  auto it =
      std::upper_bound(FLineStarts.begin(), FLineStarts.end(), static_cast<std::size_t>(offset));
  return static_cast<int>(it - FLineStarts.begin());
}

} // namespace fakturon::check::xpath

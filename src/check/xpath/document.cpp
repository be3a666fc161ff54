// The read-only tree the expressions run on: built from pugixml in one pass, with the namespace
// of every element and attribute resolved from the xmlns declarations in scope.

#include "check/xpath/xpath.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace fakturon::check::xpath {

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// An expanded name as a key: looked up by views, stored as strings.
struct NameView {
  std::string_view Uri, Local;
};
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(const NameView& n) const {
    std::size_t h = std::hash<std::string_view>()(n.Uri);
    return h ^ (std::hash<std::string_view>()(n.Local) + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2));
  }
  std::size_t operator()(const std::pair<std::string, std::string>& n) const {
    return (*this)(NameView{n.first, n.second});
  }
};
struct NameEq {
  using is_transparent = void;
  static NameView View(const NameView& n) { return n; }
  static NameView View(const std::pair<std::string, std::string>& n) { return {n.first, n.second}; }
  template <class A, class B> bool operator()(const A& a, const B& b) const {
    NameView x = View(a), y = View(b);
    return x.Uri == y.Uri && x.Local == y.Local;
  }
};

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
  return static_cast<int>(t.ids.size()) + 1;
}

std::string_view LocalOf(std::string_view qname) {
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view PrefixOf(std::string_view qname) {
  auto colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

} // namespace

int InternName(std::string_view uri, std::string_view local) {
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
  NameTable& t = Names();
  std::shared_lock lock(t.mutex);
  auto it = t.ids.find(NameView{uri, local});
  return it == t.ids.end() ? 0 : it->second;
}

std::shared_ptr<const Document> Document::Build(const pugi::xml_node& start,
                                                std::string_view source) {
  auto doc = std::make_shared<Document>();
  pugi::xml_node root = start.root();
  std::vector<Node>& nodes = doc->nodes_;
  nodes.reserve(256);

  // prefix -> URI declarations in scope, innermost last
  std::vector<std::pair<std::string_view, std::string_view>> scope;
  NameTable& names = Names();
  std::shared_lock lock(names.mutex);
  // the ids by the name as written, for the namespace URI it had there (most documents bind
  // each prefix once)
  struct Known {
    std::string_view Uri;
    int Id;
  };
  std::unordered_map<std::string_view, Known> written;
  auto nameId = [&](std::string_view qname, std::string_view uri, std::string_view local) {
    auto [it, inserted] = written.try_emplace(qname, Known{uri, 0});
    if (inserted || it->second.Uri.data() != uri.data() || it->second.Uri.size() != uri.size()) {
      auto found = names.ids.find(NameView{uri, local});
      it->second = {uri, found == names.ids.end() ? 0 : found->second};
    }
    return it->second.Id;
  };
  auto resolve = [&](std::string_view prefix) -> std::string_view {
    if (prefix == "xml")
      return kXmlNs;
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
      if (it->first == prefix)
        return it->second;
    return {};
  };

  struct Frame {
    pugi::xml_node node;
    std::uint32_t index;
    std::size_t scopeSize;
    std::uint32_t lastChild;
  };
  auto offsetOf = [&](pugi::xml_node n) -> std::ptrdiff_t {
    return source.empty() ? -1 : n.offset_debug();
  };

  Node docNode;
  docNode.Kind = NodeKind::Document;
  docNode.Source = root.internal_object();
  nodes.push_back(docNode);

  // Iterative pre-order walk; text and CDATA children are kept as text nodes.
  std::vector<Frame> stack;
  stack.push_back({root, 0, 0, kNoNode});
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
  std::vector<pugi::xml_node> pending; // next child to visit per frame
  pending.push_back(root.first_child());
  while (!stack.empty()) {
    Frame& top = stack.back();
    pugi::xml_node child = pending.back();
    if (!child) {
      nodes[top.index].End = static_cast<std::uint32_t>(nodes.size());
      scope.resize(top.scopeSize);
      stack.pop_back();
      pending.pop_back();
      continue;
    }
    pending.back() = child.next_sibling();
    switch (child.type()) {
    case pugi::node_element: {
      std::size_t scopeSize = scope.size();
      for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        if (an == "xmlns")
          scope.emplace_back(std::string_view{}, a.value());
        else if (an.starts_with("xmlns:"))
          scope.emplace_back(an.substr(6), a.value());
      }
      Node n;
      n.Kind = NodeKind::Element;
      n.Name = child.name();
      n.Local = LocalOf(n.Name);
      n.Uri = resolve(PrefixOf(n.Name));
      n.NameId = nameId(n.Name, n.Uri, n.Local);
      n.Source = child.internal_object();
      n.Offset = offsetOf(child);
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
        at.Uri = prefix.empty() ? std::string_view{} : resolve(prefix);
        at.NameId = nameId(an, at.Uri, at.Local);
        at.Value = a.value();
        at.Parent = idx;
        at.Source = a.internal_object();
        at.Offset = nodes[idx].Offset;
        at.End = static_cast<std::uint32_t>(nodes.size()) + 1;
        nodes.push_back(at);
        ++nodes[idx].AttrCount;
      }
      stack.push_back({child, idx, scopeSize, kNoNode});
      pending.push_back(child.first_child());
      break;
    }
    case pugi::node_pcdata:
    case pugi::node_cdata: {
      Node n;
      n.Kind = NodeKind::Text;
      n.Value = child.value();
      n.Source = child.internal_object();
      n.Offset = offsetOf(child);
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
      n.Offset = offsetOf(child);
      std::uint32_t idx = add(top, n);
      nodes[idx].End = idx + 1;
      break;
    }
    default:
      break;
    }
  }
  lock.unlock();

  doc->byName_.resize(static_cast<std::size_t>(NameCount())); // ids known when built
  doc->attributeNames_.assign(doc->byName_.size(), 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (n.NameId <= 0 || static_cast<std::size_t>(n.NameId) >= doc->byName_.size())
      continue;
    if (n.Kind == NodeKind::Element)
      doc->byName_[static_cast<std::size_t>(n.NameId)].push_back(i);
    else if (n.Kind == NodeKind::Attribute)
      doc->attributeNames_[static_cast<std::size_t>(n.NameId)] = 1;
  }
  // an index of the children by name for the elements with many children (the invoice root with
  // its lines), so that a child step from them does not scan every line
  constexpr std::uint32_t kWide = 16;
  doc->wide_.assign(nodes.size(), 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    std::uint32_t count = 0;
    for (std::uint32_t c = nodes[i].FirstChild; c != kNoNode && count <= kWide;
         c = nodes[c].NextSibling)
      ++count;
    if (count <= kWide)
      continue;
    doc->wide_[i] = 1;
    for (std::uint32_t c = nodes[i].FirstChild; c != kNoNode; c = nodes[c].NextSibling)
      if (nodes[c].Kind == NodeKind::Element && nodes[c].NameId > 0)
        doc->childrenByName_[(static_cast<std::uint64_t>(i) << 32) |
                             static_cast<std::uint32_t>(nodes[c].NameId)]
            .push_back(c);
  }
  if (!source.empty()) {
    doc->lineStarts_.push_back(0);
    const char* const begin = source.data();
    const char* const end = begin + source.size();
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));)
      doc->lineStarts_.push_back(static_cast<std::size_t>(++p - begin));
  }
  return doc;
}

const std::vector<std::uint32_t>* Document::ElementsNamed(int nameId) const {
  if (nameId <= 0 || static_cast<std::size_t>(nameId) >= byName_.size())
    return nullptr;
  return &byName_[static_cast<std::size_t>(nameId)];
}

const std::vector<std::uint32_t> Document::kNone;

const std::vector<std::uint32_t>* Document::ChildrenNamed(std::uint32_t parent, int nameId) const {
  if (nameId <= 0 || static_cast<std::size_t>(nameId) >= byName_.size() || parent >= wide_.size() ||
      !wide_[parent])
    return nullptr;
  auto it = childrenByName_.find((static_cast<std::uint64_t>(parent) << 32) |
                                 static_cast<std::uint32_t>(nameId));
  return it == childrenByName_.end() ? &kNone : &it->second;
}

std::string Document::StringValue(std::uint32_t i) const {
  const Node& n = nodes_[i];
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
    if (nodes_[j].Kind == NodeKind::Text)
      out.append(nodes_[j].Value);
  return out;
}

bool Document::HasNonSpaceText(std::uint32_t i) const {
  auto nonSpace = [](std::string_view v) {
    for (char c : v)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        return true;
    return false;
  };
  const Node& n = nodes_[i];
  if (n.Kind != NodeKind::Element && n.Kind != NodeKind::Document)
    return nonSpace(n.Value);
  for (std::uint32_t j = i + 1; j < n.End; ++j)
    if (nodes_[j].Kind == NodeKind::Text && nonSpace(nodes_[j].Value))
      return true;
  return false;
}

std::uint32_t Document::IndexOf(const void* source) const {
  for (std::uint32_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].Source == source)
      return i;
  return kNoNode;
}

int Document::LineOf(std::uint32_t i) const {
  if (i >= nodes_.size() || nodes_[i].Offset < 0 || lineStarts_.empty())
    return 0;
  auto off = static_cast<std::size_t>(nodes_[i].Offset);
  auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), off);
  return static_cast<int>(it - lineStarts_.begin());
}

} // namespace fakturon::check::xpath

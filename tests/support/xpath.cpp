#include "support/xpath.h"

#include <utility>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace fakturon::test {
namespace {

constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const std::pair<const char*, const char*> kNamespaces[] = {
    {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
    {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
    {"qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
    {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
    {"ubl", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
    {"cn", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"},
    {"cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
    {"cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"},
    {"x", "adobe:ns:meta/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"fx", "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"},
    {"pdfaExtension", "http://www.aiim.org/pdfa/ns/extension/"},
    {"pdfaSchema", "http://www.aiim.org/pdfa/ns/schema#"},
};

const xmlChar* X(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

std::string Str(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Owns the result of one evaluation.
class Result {
public:
  Result(void* ctx, const std::string& xpath)
      : obj_(ctx ? xmlXPathEvalExpression(X(xpath.c_str()), static_cast<xmlXPathContextPtr>(ctx))
                 : nullptr) {}
  ~Result() { xmlXPathFreeObject(obj_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  xmlXPathObjectPtr get() const { return obj_; }
  std::vector<xmlNodePtr> Nodes() const {
    std::vector<xmlNodePtr> nodes;
    if (obj_ && obj_->type == XPATH_NODESET && obj_->nodesetval)
      nodes.assign(obj_->nodesetval->nodeTab, obj_->nodesetval->nodeTab + obj_->nodesetval->nodeNr);
    return nodes;
  }

private:
  xmlXPathObjectPtr obj_;
};

bool HasChildElement(xmlNodePtr node) {
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE)
      return true;
  return false;
}

} // namespace

XPathDoc::XPathDoc(std::string_view xml) {
  Attach(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr,
                       kParseOptions));
}

XPathDoc XPathDoc::FromFile(const std::string& path) {
  XPathDoc d;
  d.Attach(xmlReadFile(path.c_str(), nullptr, kParseOptions));
  return d;
}

void XPathDoc::Attach(void* doc) {
  doc_ = doc;
  if (!doc_)
    return;
  xmlXPathContextPtr ctx = xmlXPathNewContext(static_cast<xmlDocPtr>(doc_));
  for (const auto& [prefix, uri] : kNamespaces)
    xmlXPathRegisterNs(ctx, X(prefix), X(uri));
  ctx_ = ctx;
}

XPathDoc::~XPathDoc() {
  if (ctx_)
    xmlXPathFreeContext(static_cast<xmlXPathContextPtr>(ctx_));
  if (doc_)
    xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

XPathDoc::XPathDoc(XPathDoc&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), ctx_(std::exchange(other.ctx_, nullptr)) {}

std::vector<std::string> XPathDoc::Texts(const std::string& xpath) const {
  std::vector<std::string> texts;
  for (xmlNodePtr node : Result(ctx_, xpath).Nodes()) {
    if (node->type == XML_ELEMENT_NODE && HasChildElement(node)) {
      texts.emplace_back();
      continue;
    }
    xmlChar* content = xmlNodeGetContent(node);
    texts.push_back(Str(content));
    xmlFree(content);
  }
  return texts;
}

std::string XPathDoc::Text(const std::string& xpath) const {
  const std::vector<std::string> texts = Texts(xpath);
  return texts.empty() ? std::string() : texts.front();
}

std::size_t XPathDoc::Count(const std::string& xpath) const {
  return Result(ctx_, xpath).Nodes().size();
}

std::vector<std::string> XPathDoc::Names(const std::string& xpath) const {
  std::vector<std::string> names;
  for (xmlNodePtr node : Result(ctx_, xpath).Nodes()) {
    const std::string local = Str(node->name);
    names.push_back(node->ns && node->ns->prefix ? Str(node->ns->prefix) + ":" + local : local);
  }
  return names;
}

std::string XPathDoc::String(const std::string& xpath) const {
  const Result r(ctx_, "string(" + xpath + ")");
  return r.get() && r.get()->stringval ? Str(r.get()->stringval) : "(none)";
}

} // namespace fakturon::test

#pragma once
// XPath over an XML document, read with libxml2 (not with the parser the program uses), with
// the prefixes of CII (rsm, ram, qdt, udt), UBL (ubl, cn, cac, cbc) and the XMP packet (x, rdf,
// pdfaid, dc, pdf, xmp, fx, pdfaExtension, pdfaSchema) registered.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fakturon::test {

class XPathDoc {
public:
  // Parses the text; ok() tells whether it is well-formed.
  explicit XPathDoc(std::string_view xml);
  // Reads and parses a file.
  static XPathDoc FromFile(const std::string& path);
  ~XPathDoc();
  XPathDoc(XPathDoc&& other) noexcept;
  XPathDoc(const XPathDoc&) = delete;
  XPathDoc& operator=(const XPathDoc&) = delete;
  XPathDoc& operator=(XPathDoc&&) = delete;

  bool ok() const { return FCtx != nullptr; }

  // Text of every element, or value of every attribute, that the expression selects, in
  // document order; an element with child elements gives the empty text.
  std::vector<std::string> Texts(const std::string& xpath) const;
  // The first of Texts(), or the empty text when nothing is selected.
  std::string Text(const std::string& xpath) const;
  // Number of nodes the expression selects.
  std::size_t Count(const std::string& xpath) const;
  // Qualified names (prefix:name as written) of the selected nodes.
  std::vector<std::string> Names(const std::string& xpath) const;
  // The value of string(expression), "(none)" when the expression is not valid.
  std::string String(const std::string& xpath) const;

private:
  XPathDoc() = default;
  void Attach(void* doc);

  void* FDoc = nullptr; // xmlDocPtr
  void* FCtx = nullptr; // xmlXPathContextPtr
};

} // namespace fakturon::test

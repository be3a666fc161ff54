#pragma once
// The root element of an XML document from its first bytes alone: enough to tell an invoice from
// any other embedded file without decoding or parsing the whole file.

#include <string>
#include <string_view>

namespace fakturon {

struct XmlRoot {
  std::string LocalName; // empty when the start of the bytes holds no readable start tag
  std::string Namespace; // the URI bound to the root's prefix (or the default namespace)
};

// Skips a byte order mark, the XML declaration, comments, processing instructions, a document
// type declaration and blanks, then reads the first start tag with its namespace declarations.
// UTF-16 with a byte order mark is read too. Never throws; a head that ends inside the start tag
// gives an empty result.
XmlRoot SniffXmlRoot(std::string_view head);

// What the root says the document is.
enum class InvoiceXmlKind {
  None,       // not an invoice document this program reads
  Cii,        // CrossIndustryInvoice in the CII D16B namespace
  Ubl,        // UBL 2.1 Invoice or CreditNote
  ZugferdOne, // ZUGFeRD 1.0 CrossIndustryDocument
};
InvoiceXmlKind KindOfInvoiceXml(const XmlRoot& root);

} // namespace fakturon

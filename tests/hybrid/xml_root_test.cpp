/*
 * Checks that SniffXmlRoot finds the root element's local name and namespace from the start of a
 * document, and that KindOfInvoiceXml maps the pair to Cii, Ubl, ZugferdOne or None. Each RootCase
 * is one head, and the cases cover prologs, prefix bindings, UTF-16 input and heads cut short.
 */
#include <gtest/gtest.h>

#include "hybrid/xml_root.h"

namespace fakturon {
namespace {

// head may stop before the document ends. local and ns are expected empty when no complete root
// start tag is found.
struct RootCase {
  std::string head;
  std::string local;
  std::string ns;
  InvoiceXmlKind kind;
};

const std::string kCiiNs = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
const std::string kUblNs = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";

class XmlRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(XmlRootTest, ReadsTheRootAndItsNamespace) {
  const RootCase& c = GetParam();
  const XmlRoot root = SniffXmlRoot(c.head);
  EXPECT_EQ(root.LocalName, c.local);
  EXPECT_EQ(root.Namespace, c.ns);
  EXPECT_EQ(KindOfInvoiceXml(root), c.kind);
}

// In the UBL case, the default namespace "other" does not affect the prefixed root, and CreditNote
// also counts as UBL. An rsm prefix left unbound gives an empty namespace even though the default
// namespace is CII. The UTF-16 head is 30 bytes: two for the byte order mark and two per
// character. "]>" inside the entity value must not end the doctype subset, and "<Invoice>" inside
// a comment is not the root.
INSTANTIATE_TEST_SUITE_P(
    Heads, XmlRootTest,
    ::testing::Values(
        RootCase{"<rsm:CrossIndustryInvoice xmlns:a=\"x\" xmlns:rsm=\"" + kCiiNs + "\">",
                 "CrossIndustryInvoice", kCiiNs, InvoiceXmlKind::Cii},
        // Declaration, comment, processing instruction, doctype with a subset, a byte order mark.
        RootCase{"\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <Invoice> -->\n<?pi x?>"
                 "<!DOCTYPE x [<!ENTITY a \"]>\">]>\n<CrossIndustryInvoice xmlns='" +
                     kCiiNs + "'/>",
                 "CrossIndustryInvoice", kCiiNs, InvoiceXmlKind::Cii},
        RootCase{"<ubl:Invoice xmlns:ubl=\"" + kUblNs + "\" xmlns=\"other\">", "Invoice", kUblNs,
                 InvoiceXmlKind::Ubl},
        RootCase{"<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\">",
                 "CreditNote", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2",
                 InvoiceXmlKind::Ubl},
        RootCase{"<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:"
                 "1p0\">",
                 "CrossIndustryDocument", "urn:ferd:CrossIndustryDocument:invoice:1p0",
                 InvoiceXmlKind::ZugferdOne},
        // The right name in another namespace, or the prefix bound to another namespace.
        RootCase{"<Invoice xmlns=\"urn:example\">", "Invoice", "urn:example", InvoiceXmlKind::None},
        RootCase{"<rsm:CrossIndustryInvoice xmlns=\"" + kCiiNs + "\">", "CrossIndustryInvoice", "",
                 InvoiceXmlKind::None},
        // UTF-16 little endian with its byte order mark.
        RootCase{std::string("\xFF\xFE<\0a\0 \0x\0m\0l\0n\0s\0=\0'\0u\0'\0/\0>\0", 30), "a", "u",
                 InvoiceXmlKind::None},
        // Cut inside the start tag, unclosed comment, no markup at all.
        RootCase{"<Invoice xmlns=\"" + kUblNs, "", "", InvoiceXmlKind::None},
        RootCase{"<!-- <Invoice>", "", "", InvoiceXmlKind::None},
        RootCase{"%PDF-1.7", "", "", InvoiceXmlKind::None},
        RootCase{"", "", "", InvoiceXmlKind::None}));

} // namespace
} // namespace fakturon

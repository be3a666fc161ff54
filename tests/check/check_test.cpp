// The check as a whole around its steps: what it reads, the verdict, and the forms of a report
// (lines of text, a JSON object, where a finding is).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "check/check.h"
#include "check/report.h"
#include "check/report_location.h"
#include "support/test_support.h"

namespace fakturon::check {
namespace {

// Runs CheckInvoiceXml on a sample UBL invoice and on hand-made byte strings to fix which inputs
// are read and which are refused as XML errors. It then builds Report values by hand to pin down
// how VerdictOf weighs errors, warnings and incompleteness. The same Report type feeds ReportText,
// ReportJson and UnreadableJson, whose output is compared exactly, or key by key for JSON.
// ShortXPath turns the paths of the rule files into prefixed short paths, and BusinessTerm maps
// such a short path to its business group; the location cases chain the two calls.
const std::string kUbl = "xrechnung/business-cases/standard/01.02a-INVOICE_ubl.xml";

// Views the string's bytes as a span of std::byte without a text conversion, so any byte value,
// including the zero bytes of the UTF-16 input, reaches the loader unchanged.
Report Check(const std::string& bytes) {
  return CheckInvoiceXml(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::string Sample() {
  return test::ReadFile(test::DataPath("invoices/" + kUbl));
}

// True only for error-level findings of the schema step or the XML reader. Warnings of those rules
// and findings of business rules do not count.
bool HasSchemaOrXmlError(const Report& r) {
  return std::any_of(r.Findings.begin(), r.Findings.end(), [](const Finding& f) {
    return (f.Rule == "XSD" || f.Rule == "XML") && f.Level == Severity::Error;
  });
}

// ------------------------------------------------------------------ what is read

TEST(CheckTest, ReadsTheEncodingsTheLoaderReads) {
  const std::string utf8 = Sample();
  // UTF-16 in both byte orders, with byte order mark and the declaration saying so.
  std::string decl = utf8;
  // Rewrites the first "UTF-8" in the text, taken to be the one in the XML declaration, so the
  // declared encoding matches the bytes built below; 5 is the length of "UTF-8".
  decl.replace(decl.find("UTF-8"), 5, "UTF-16");
  for (const bool bigEndian : {false, true}) {
    std::string utf16 = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : Utf8ToUtf16(decl)) {
      // Each UTF-16 code unit is split into its high and low byte, and the pair is appended in the
      // order the byte order mark announces: '<' (0x003C) becomes 00 3C big-endian and 3C 00
      // little-endian. The brace-initialised string keeps the zero byte.
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      utf16 += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    const Report r = Check(utf16);
    // The streamed message is built only when the expectation fails, and then there is at least
    // one finding, so Findings[0] exists.
    EXPECT_FALSE(HasSchemaOrXmlError(r)) << bigEndian << ": " << r.Findings[0].Message;
    EXPECT_EQ(r.Syntax, "UBL");
  }
  // UTF-8 with byte order mark.
  EXPECT_FALSE(HasSchemaOrXmlError(Check("\xEF\xBB\xBF" + utf8)));
  // ISO 8859-1 as declared: "ü" is one byte.
  const Report latin = Check("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Rechnung>Gr\xFC\xDF"
                             "e</Rechnung>");
  // The single finding is about the root element, not about the bytes, so the one-byte characters
  // were read by the declared encoding rather than refused as bad UTF-8.
  ASSERT_EQ(latin.Findings.size(), 1u);
  EXPECT_EQ(latin.Findings[0].Message,
            "Das Wurzelelement „Rechnung“ ist keine Rechnung: erwartet wird UBL 2.1 Invoice oder "
            "CreditNote oder UN/CEFACT CII CrossIndustryInvoice im jeweiligen Namensraum.");
}

// Message is the whole expected text. Line is 0 where the input has no position to report, as for
// empty input and an unknown encoding.
struct Refused {
  std::string Bytes;
  const char* Message;
  int Line;
};

class RefusedTest : public ::testing::TestWithParam<Refused> {};

// An input the XML reader refuses gives exactly one finding with rule "XML". The check still
// counts as complete, so the verdict is Reject and not Incomplete.
TEST_P(RefusedTest, IsAnXmlErrorThatRejects) {
  const Report r = Check(GetParam().Bytes);
  ASSERT_EQ(r.Findings.size(), 1u);
  EXPECT_EQ(r.Findings[0].Rule, "XML");
  EXPECT_EQ(r.Findings[0].Message, GetParam().Message);
  EXPECT_EQ(r.Findings[0].Line, GetParam().Line);
  EXPECT_TRUE(r.Complete);
  EXPECT_EQ(VerdictOf(r), Verdict::Reject);
}

INSTANTIATE_TEST_SUITE_P(
    Input, RefusedTest,
    ::testing::Values(
        Refused{"", "Die XML-Datei ist leer.", 0}, Refused{" \n\t", "Die XML-Datei ist leer.", 0},
        Refused{"<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n<x>&a;</x>",
                "Die Datei ist keine gültige XML-Datei: DOCTYPE-Deklarationen werden nicht "
                "unterstützt (Zeile 2, Spalte 1).",
                2},
        Refused{"<a>\n\xC3(</a>",
                "Die Datei ist keine gültige XML-Datei: ungültige UTF-8-Zeichenfolge (Zeile 2, "
                "Spalte 1).",
                2},
        Refused{"<?xml version=\"1.0\" encoding=\"x-unbekannt\"?><a/>",
                "Die XML-Datei ist in einer unbekannten Zeichenkodierung gespeichert: "
                "\"x-unbekannt\". Lesbar sind unter anderem UTF-8, UTF-16, UTF-32, ISO-8859-15 "
                "und windows-1252.",
                0},
        Refused{"<a>\n<b></a>",
                "Die Datei ist keine gültige XML-Datei: End-Tag passt nicht zum Start-Tag oder "
                "Element nicht geschlossen (Zeile 2, Spalte 8).",
                2}));

TEST(CheckTest, ParsedDocumentGivesTheSameReport) {
  // The conversion's own parse: the same findings as from the bytes.
  std::string text = Sample();
  // Inserts "Text" right after the 29-character start tag of AccountingSupplierParty, giving that
  // element character content beside its children. The document stays well formed but is rejected.
  text.insert(text.find("<cac:AccountingSupplierParty>") + 29, "Text");
  pugi::xml_document doc;
  // pugixml's parse_ws_pcdata_single keeps whitespace-only text that is an element's only child.
  // The report from this tree must match the byte path finding by finding in rule, message and
  // line, and also in scenario.
  ASSERT_TRUE(doc.load_buffer(text.data(), text.size(),
                              pugi::parse_default | pugi::parse_ws_pcdata_single));
  const Report parsed = CheckParsedInvoice(doc, text);
  const Report bytes = Check(text);
  ASSERT_EQ(parsed.Findings.size(), bytes.Findings.size());
  for (std::size_t i = 0; i < parsed.Findings.size(); ++i) {
    EXPECT_EQ(parsed.Findings[i].Rule, bytes.Findings[i].Rule);
    EXPECT_EQ(parsed.Findings[i].Message, bytes.Findings[i].Message);
    EXPECT_EQ(parsed.Findings[i].Line, bytes.Findings[i].Line);
  }
  EXPECT_EQ(parsed.Scenario, bytes.Scenario);
  EXPECT_EQ(VerdictOf(parsed), Verdict::Reject);
}

// ------------------------------------------------------------------ verdict

TEST(VerdictTest, ErrorsRejectIncompleteNeverAccepts) {
  // A default Report has no findings and is not marked incomplete, so it is accepted.
  Report r;
  EXPECT_EQ(VerdictOf(r), Verdict::Accept);
  EXPECT_TRUE(r.Accept());
  // Warning and information findings leave the verdict at Accept. Warnings() counts only the
  // Warning-level entry, so it gives 1 of the 2 findings.
  r.Findings.push_back({"BR-DE-17", Severity::Warning, "w", "", 0});
  r.Findings.push_back({"BR-DE-TMP-32", Severity::Information, "i", "", 0});
  EXPECT_EQ(VerdictOf(r), Verdict::Accept);
  EXPECT_EQ(r.Warnings(), 1);
  r.Complete = false;
  r.IncompleteReason = "Regel X nicht auswertbar.";
  EXPECT_EQ(VerdictOf(r), Verdict::Incomplete);
  EXPECT_FALSE(r.Accept());
  // One error outranks incompleteness: the verdict becomes Reject although Complete is still
  // false.
  r.Findings.push_back({"BR-CO-10", Severity::Error, "e", "", 0});
  EXPECT_EQ(VerdictOf(r), Verdict::Reject);
  EXPECT_EQ(r.Errors(), 1);
  EXPECT_FALSE(r.Accept());
}

// ------------------------------------------------------------------ report forms

Report Example() {
  Report r;
  r.Syntax = "UBL";
  r.Scenario = "XRechnung 3.0 UBL-Rechnung";
  r.RuleVersions = "EN 16931 1.3.16";
  r.Findings = {{"BR-CO-10", Severity::Error, "Summe falsch.", "BG-22 Gesamtbeträge (/x)", 88},
                {"BR-DE-17", Severity::Warning, "Code unüblich.", "", 9},
                {"BR-DE-TMP-32", Severity::Information, "Lieferdatum fehlt.", "", 0}};
  return r;
}

TEST(ReportTextTest, OneLineAndOneIndentedLinePerFinding) {
  EXPECT_EQ(ReportText(Example(), "eingang/r.xml"),
            "GEPRÜFT eingang/r.xml  [XRechnung 3.0 UBL-Rechnung]  1 Fehler, 1 Warnung – "
            "zurückweisen\n"
            "  FEHLER BR-CO-10 Zeile 88, BG-22 Gesamtbeträge (/x): Summe falsch.\n"
            "  WARNUNG BR-DE-17 Zeile 9: Code unüblich.\n"
            "  INFO BR-DE-TMP-32 Dokument: Lieferdatum fehlt.\n");
  // Incomplete with no errors: the reason follows the verdict in parentheses, and Syntax does not
  // appear in the text.
  Report incomplete;
  incomplete.Syntax = "CII";
  incomplete.Scenario = "EN 16931 CII";
  incomplete.Complete = false;
  incomplete.IncompleteReason = "Regel BR-CO-10 nicht auswertbar.";
  EXPECT_EQ(ReportText(incomplete, "r.xml"),
            "GEPRÜFT r.xml  [EN 16931 CII]  0 Fehler, 0 Warnungen – unvollständig (Regel "
            "BR-CO-10 nicht auswertbar.)\n");
  // With an error the verdict becomes zurückweisen, and the reason is kept as a trailing note that
  // the check was incomplete.
  incomplete.Findings.push_back({"XSD", Severity::Error, "Falsch.", "", 0});
  EXPECT_EQ(ReportText(incomplete, "r.xml"),
            "GEPRÜFT r.xml  [EN 16931 CII]  1 Fehler, 0 Warnungen – zurückweisen (Prüfung "
            "unvollständig: Regel BR-CO-10 nicht auswertbar.)\n"
            "  FEHLER XSD Dokument: Falsch.\n");
}

TEST(ReportJsonTest, KeysAndValues) {
  // The output is parsed back, so the test checks keys and values and not spacing or key order.
  const nlohmann::json j = nlohmann::json::parse(ReportJson(Example(), "r.xml"));
  EXPECT_EQ(j["file"], "r.xml");
  EXPECT_EQ(j["syntax"], "UBL");
  EXPECT_EQ(j["scenario"], "XRechnung 3.0 UBL-Rechnung");
  EXPECT_EQ(j["verdict"], "reject");
  EXPECT_EQ(j["complete"], true);
  // When the check is complete, "reason" is left out, not written as null.
  EXPECT_FALSE(j.contains("reason"));
  ASSERT_EQ(j["findings"].size(), 3u);
  EXPECT_EQ(j["findings"][0], (nlohmann::json{{"rule", "BR-CO-10"},
                                              {"severity", "error"},
                                              {"message", "Summe falsch."},
                                              {"location", "BG-22 Gesamtbeträge (/x)"},
                                              {"line", 88}}));
  EXPECT_EQ(j["findings"][1]["severity"], "warning");
  EXPECT_TRUE(j["findings"][1]["location"].is_null());
  EXPECT_EQ(j["findings"][2]["severity"], "information");
  EXPECT_TRUE(j["findings"][2]["line"].is_null());
}

TEST(ReportJsonTest, TextThatIsNoUtf8StillGivesJson) {
  // A file name or a value from the document may hold any bytes.
  Report r;
  // The message bytes inside the quotes and the file name's last byte before ".xml" are not valid
  // UTF-8, and nlohmann::json::parse refuses invalid UTF-8, so ReportJson must replace them for
  // the output to parse.
  r.Findings.push_back({"XSD", Severity::Error, "Wert „\xFF\xFE“ ungültig.", "", 1});
  const std::string line = ReportJson(r, "r\xE4.xml");
  // The whole object is on one line, so reports can be written one per line.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(line);
  // Each invalid byte becomes the same three-byte sequence: once in the file name and twice in the
  // message. An empty Syntax comes out as null.
  EXPECT_EQ(j["file"], "r\xEF\xBF\xBD.xml");
  EXPECT_EQ(j["findings"][0]["message"], "Wert „\xEF\xBF\xBD\xEF\xBF\xBD“ ungültig.");
  EXPECT_TRUE(j["syntax"].is_null());
}

TEST(ReportJsonTest, UnreadableFileIsIncomplete) {
  // A file that cannot be read has no Report. UnreadableJson gives the incomplete verdict with the
  // reason and an empty findings array.
  const nlohmann::json j = nlohmann::json::parse(UnreadableJson("x.xml", "Datei nicht gefunden."));
  EXPECT_EQ(j["verdict"], "incomplete");
  EXPECT_EQ(j["complete"], false);
  EXPECT_EQ(j["reason"], "Datei nicht gefunden.");
  EXPECT_TRUE(j["findings"].empty());
}

// Official is a path as the rule files write it, Shown is the form ShortXPath must give, and Term
// is what BusinessTerm gives for that short form, empty when no group applies.
struct PathCase {
  const char* Official;
  const char* Shown;
  const char* Term;
};

class LocationTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(LocationTest, ShortPathAndBusinessTerm) {
  // BusinessTerm is fed the short path, so each case also shows that the short form is one the
  // term lookup understands.
  const std::string path = ShortXPath(GetParam().Official);
  EXPECT_EQ(path, GetParam().Shown);
  EXPECT_EQ(BusinessTerm(path), GetParam().Term);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LocationTest,
    ::testing::Values(
        PathCase{"/*:Invoice[namespace-uri()='urn:oasis:names:specification:ubl:schema:xsd:"
                 "Invoice-2'][1]/*:LegalMonetaryTotal[namespace-uri()='urn:oasis:names:"
                 "specification:ubl:schema:xsd:CommonAggregateComponents-2'][1]",
                 "/ubl:Invoice/cac:LegalMonetaryTotal[1]", "BG-22 Gesamtbeträge"},
        PathCase{"/Q{urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100}"
                 "CrossIndustryInvoice[1]/Q{urn:un:unece:uncefact:data:standard:"
                 "CrossIndustryInvoice:100}SupplyChainTradeTransaction[1]/Q{urn:un:unece:"
                 "uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100}"
                 "IncludedSupplyChainTradeLineItem[2]/Q{urn:un:unece:uncefact:data:standard:"
                 "ReusableAggregateBusinessInformationEntity:100}SpecifiedLineTradeSettlement[1]"
                 "/Q{urn:un:unece:uncefact:data:standard:"
                 "ReusableAggregateBusinessInformationEntity:100}ApplicableTradeTax[1]",
                 "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction[1]/"
                 "ram:IncludedSupplyChainTradeLineItem[2]/ram:SpecifiedLineTradeSettlement[1]/"
                 "ram:ApplicableTradeTax[1]",
                 "BG-30 Umsatzsteuer der Position"},
        PathCase{"/ubl:Invoice/cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cbc:"
                 "CityName",
                 "/ubl:Invoice/cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cbc:"
                 "CityName",
                 "BG-5 Anschrift des Verkäufers"},
        PathCase{"/ubl:Invoice/cac:AllowanceCharge[2]/cbc:Amount",
                 "/ubl:Invoice/cac:AllowanceCharge[2]/cbc:Amount",
                 "BG-20/BG-21 Nachlass oder Zuschlag auf Dokumentenebene"},
        PathCase{"/ubl:Invoice/cac:InvoiceLine[3]/cac:AllowanceCharge/cbc:Amount",
                 "/ubl:Invoice/cac:InvoiceLine[3]/cac:AllowanceCharge/cbc:Amount",
                 "BG-27/BG-28 Nachlass oder Zuschlag der Position"},
        PathCase{"/cn:CreditNote/cac:CreditNoteLine/cbc:Note",
                 "/cn:CreditNote/cac:CreditNoteLine/cbc:Note", "BG-25 Rechnungsposition"},
        PathCase{"/ubl:Invoice/cbc:IssueDate", "/ubl:Invoice/cbc:IssueDate", ""},
        PathCase{"/*:Invoice[namespace-uri()='urn:other'][1]/@*[local-name()='x']",
                 "/{urn:other}Invoice/@*[local-name()='x']", ""}));

} // namespace
} // namespace fakturon::check

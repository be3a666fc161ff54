/*
 * Checks the XML access helpers: parsing xsd:decimal numbers and dates from text, and looking up
 * elements, attributes and text in a pugixml tree by local name. The two parser tests run tables
 * of input and expected result. The other tests load a document through the XmlDoc fixture, which
 * keeps it in FDoc so that the returned Nodes stay valid for the whole test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text.h"
#include "model/xml_access.h"

namespace fakturon::xml {
namespace {

TEST(XmlAccess, ParseDecimal) {
  // xsd:decimal with at most 18 significant digits, exactly as written (the scale too);
  // anything else is no number (nullopt).
  struct Case {
    const char* text;
    std::optional<std::string> value; // Decimal::ToString of the result
  } cases[] = {{" 12.50 ", "12.50"},
               {"12.5.0", std::nullopt},
               {"abc", std::nullopt},
               {"", std::nullopt},
               {"-3", "-3"},
               {"1e3", std::nullopt}, // no exponents in xsd:decimal
               {"1E-2", std::nullopt},
               {"+7", "7"},
               {".5", "0.5"},
               {"5.", "5"},
               {"1,5", std::nullopt},
               {"1.234,50", std::nullopt},
               {"1e999", std::nullopt},
               {".", std::nullopt},
               {"--1", std::nullopt},
               {"0x10", std::nullopt},
               {"inf", std::nullopt},
               {"NaN", std::nullopt},
               {"\t\n42\r", "42"},
               {"1 000", std::nullopt},
               {"12.30 EUR", std::nullopt},
               {"123456789012345678", "123456789012345678"},   // 18 digits
               {"1234567890123456789", std::nullopt},          // 19
               {"1234567890.12345678", "1234567890.12345678"}, // no binary rounding on the way
               {"0.061232374", "0.061232374"},
               {"0.000000000000000000123456789012345678", "0.000000000000000000123456789012345678"},
               {"1.50000000000000000000000", "1.50000000000000000000000"}, // zeros count not
               {"0000000000000000000000001", "1"},
               {"1234567890123456789012345678901234567890", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<Decimal> value = ParseDecimal(c.text);
    // Turns a parsed Decimal into its string, so an unparsable text compares as nullopt against
    // the table's nullopt.
    EXPECT_EQ(value ? std::optional<std::string>(value->ToString()) : std::nullopt, c.value)
        << c.text;
    // ParseNum yields zero wherever ParseDecimal yields nullopt: for "abc" it gives "0", for "
    // 12.50 " it gives "12.50".
    EXPECT_EQ(ParseNum(c.text).ToString(), c.value.value_or("0")) << c.text;
  }
}

TEST(XmlAccess, ParseDate) {
  const Date march15 = Date::FromYmd(2024, 3, 15);
  struct Case {
    const char* text;
    Date value;
  } cases[] = {{"2024-03-15", march15},
               {"2024-03-15T10:00:00+01:00", march15},
               {"2024-03-15Z", march15},
               {"2024-03-15+01:00", march15},
               {"2024-03-15 junk", Date()},
               {"20240315", march15},
               {" 20240315 ", march15},
               {"2024/03/15", Date()},
               {"2024-3-15", Date()},
               {"15.03.2024", Date()},
               {"20240230", Date()},
               {"2024-02-30", Date()},
               {"0000-00-00", Date()},
               {"gestern", Date()},
               {"2024031", Date()},
               {"", Date()},
               {"abcdefgh", Date()},
               {"00000101", Date()},
               {"99991231", Date::FromYmd(9999, 12, 31)},
               {"20240315\xC3\xA9", Date()},
               {"2024-03-1\xC3\xA4", Date()}};
  // Texts that are not dates must give the default Date(), so both sides are compared by serial
  // number.
  for (const Case& c : cases)
    EXPECT_EQ(ParseDate(c.text).Serial(), c.value.Serial()) << c.text;
}

class XmlDoc : public ::testing::Test {
protected:
  Node Load(const char* xml) {
    // parse_ws_pcdata keeps whitespace-only text nodes; without it the leading and trailing spaces
    // expected from NodeText in the CDATA test would be dropped.
    EXPECT_TRUE(FDoc.load_string(xml, pugi::parse_default | pugi::parse_ws_pcdata));
    return FDoc.document_element();
  }
  pugi::xml_document FDoc;
};

TEST_F(XmlDoc, ElementsAreFoundByLocalNameWhateverNamespace) {
  Node root = Load("<r:Root xmlns:r='urn:a' xmlns:cbc='urn:b' xmlns:ext='urn:c'>"
                   "<ext:ID>first</ext:ID><cbc:ID>second</cbc:ID><Other/></r:Root>");
  EXPECT_EQ(LocalName(root), "Root");
  // The first match in document order wins, so ext:ID gives "first" even though cbc:ID also
  // matches.
  EXPECT_EQ(PathText(root, "ID"), "first");
  EXPECT_EQ(FindChildren(root, "ID").size(), 2u);
  EXPECT_EQ(PathText(root, "id"), ""); // case-sensitive
  EXPECT_EQ(PathText(root, "Missing/ID"), "");
  // A null Node gives false or an empty string rather than failing.
  EXPECT_FALSE(FindPath(Node(), "A"));
  EXPECT_EQ(AttrText(Node(), "x"), "");
}

TEST_F(XmlDoc, NodeTextKeepsInnerWhitespaceAndCdata) {
  Node root = Load("<a> <b>x</b>\n <c><![CDATA[y<z]]></c><!-- no --><?pi no?> </a>");
  // Text and CDATA of all descendants are joined in order (" " + "x" + "\n " + "y<z" + " "); the
  // comment and the processing instruction add nothing.
  EXPECT_EQ(NodeText(root), " x\n y<z ");
  EXPECT_EQ(PathText(root, ""), "");
  EXPECT_EQ(Trim(NodeText(root)), "x\n y<z");
  EXPECT_TRUE(HasText(root));
  // An element whose text is only whitespace counts as having no text.
  EXPECT_FALSE(HasText(FindChild(Load("<a><b>  </b></a>"), "b")));
}

TEST_F(XmlDoc, AttributesByLocalNameTrimmed) {
  Node root = Load("<a x:schemeID=' 0088 ' schemeID='second'/>");
  // The first attribute whose local name matches wins, trimmed: ' 0088 ' gives "0088", and the
  // later schemeID='second' is never reached.
  EXPECT_EQ(AttrText(root, "schemeID"), "0088");
  EXPECT_EQ(AttrText(root, "other"), "");
}

TEST_F(XmlDoc, CiiDatePrefersDateTimeStringThenDateString) {
  Node root = Load("<r><a><udt:DateTimeString format='102'>20240315</udt:DateTimeString></a>"
                   "<b><DateString>20240316</DateString></b><c>2024-03-17</c><d>bad</d></r>");
  // A DateTimeString child is tried first, then a DateString child, then the element's own text,
  // as cases a, b and c show.
  EXPECT_EQ(CiiDate(FindChild(root, "a")), Date::FromYmd(2024, 3, 15));
  EXPECT_EQ(CiiDate(FindChild(root, "b")), Date::FromYmd(2024, 3, 16));
  EXPECT_EQ(CiiDate(FindChild(root, "c")), Date::FromYmd(2024, 3, 17));
  // Text that parses as no date leaves the result unset instead of giving some fallback date.
  EXPECT_FALSE(CiiDate(FindChild(root, "d")).IsSet());
  EXPECT_FALSE(CiiDate(Node()).IsSet());
}

} // namespace
} // namespace fakturon::xml

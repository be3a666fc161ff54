// The emitter, escaping and the value formats.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "base/number_format.h"
#include "base/text.h"
#include "cii/xml_out.h"
#include "model/xml_access.h"

namespace fakturon {
namespace {

using namespace std::string_literals;

struct NumberCase {
  const char* value; // as an invoice writes it
  const char* expected;
};

void CheckAll(const char* what, std::string (*format)(const Decimal&),
              std::initializer_list<NumberCase> cases) {
  for (const NumberCase& c : cases)
    EXPECT_EQ(format(Decimal::Parse(c.value).value()), c.expected) << what << " of " << c.value;
}

TEST(CiiFormat, Amount) {
  // Rounded half away from zero at the second decimal: the rule of the amounts on the page, so
  // that page and XML never show a stored value differently.
  CheckAll("CiiAmount", CiiAmount,
           {
               {"1190", "1190.00"},
               {"0", "0.00"},
               {"-0.0", "0.00"},
               {"19.5", "19.50"},
               {"0.125", "0.13"},
               {"0.135", "0.14"},
               {"-0.125", "-0.13"}, // the sign stays, the magnitude rounds up
               {"0.025", "0.03"},
               {"1.115", "1.12"},
               {"-12.345", "-12.35"},
               {"2.675", "2.68"},
               {"1.005", "1.01"},
               {"0.00001", "0.00"},
               {"-0.001", "0.00"}, // no "-0.00"
               {"-1234.56", "-1234.56"},
               {"123456789.995", "123456790.00"},
               {"1000000000000000", "1000000000000000.00"},
               {"1234567890.12345678", "1234567890.12"},
           });
  // The page's format of the same values agrees digit for digit.
  for (const char* v : {"0.125", "2.675", "1.005", "-12.345", "123456789.995"}) {
    const Decimal d = Decimal::Parse(v).value();
    EXPECT_EQ(FormatGermanNumber(d, 2, 2, false), ReplaceAll(CiiAmount(d), ".", ",")) << v;
  }
}

TEST(CiiFormat, Price) {
  // Every decimal the price has, at least two: a price is never rounded.
  CheckAll("CiiPrice", CiiPrice,
           {
               {"12.5", "12.50"},
               {"0.1234567", "0.1234567"},
               {"0.061232374", "0.061232374"},
               {"0.2339286", "0.2339286"},
               {"3", "3.00"},
               {"-3", "-3.00"},
               {"0.125", "0.125"},
               {"1.0000005", "1.0000005"},
               {"0.00001", "0.00001"},
               {"0.0000004", "0.0000004"}, // no exponent
               {"-0.0", "0.00"},
               {"0.1", "0.10"},
               {"1.30", "1.30"},
               {"10.5000", "10.50"}, // zeros beyond the second decimal say nothing
               {"99.9999996", "99.9999996"},
               {"1234567890.12345678", "1234567890.12345678"},
               {"1000000000000000000000", "1000000000000000000000.00"},
           });
}

TEST(CiiFormat, Quantity) {
  // Every decimal the quantity has, no point for whole numbers.
  CheckAll("CiiQuantity", CiiQuantity,
           {
               {"3", "3"},
               {"2.5", "2.5"},
               {"32.50", "32.5"},
               {"45.0", "45"},
               {"0.00001", "0.00001"},
               {"1.23456", "1.23456"},
               {"1234.56789", "1234.56789"},
               {"-2", "-2"},
               {"-2.25", "-2.25"},
               {"0.125", "0.125"},
               {"-0.0", "0"},
               {"1000000", "1000000"},
               {"0", "0"},
               {"0.000000000000000001", "0.000000000000000001"},
           });
}

TEST(CiiFormat, Percent) {
  // Every decimal the rate has, at least two: 8.125 % rounded to 8.13 would no longer give the
  // VAT amounts of the invoice (PEPPOL-EN16931-R040 compares them).
  CheckAll("CiiPercent", CiiPercent,
           {
               {"19", "19.00"},
               {"7", "7.00"},
               {"0", "0.00"},
               {"0.125", "0.125"},
               {"-0.125", "-0.125"},
               {"2.125", "2.125"},
               {"8.125", "8.125"},
               {"16.5", "16.50"},
               {"19.000", "19.00"},
               {"0.00001", "0.00001"},
           });
}

TEST(CiiFormat, DateText) {
  EXPECT_EQ(CiiDateText(Date::FromYmd(2024, 2, 29)), "20240229");
  EXPECT_EQ(CiiDateText(Date::FromYmd(1, 1, 1)), "00010101");
  EXPECT_EQ(CiiDateText(Date::FromYmd(9999, 12, 31)), "99991231");
  EXPECT_EQ(CiiDateText(Date()), "18991230"); // the empty date formats as the epoch
}

TEST(CiiFormat, SchemeAttr) {
  EXPECT_EQ(SchemeAttr(""), "");
  EXPECT_EQ(SchemeAttr("0088"), "schemeID=\"0088\"");
  EXPECT_EQ(SchemeAttr("a\"b&c"), "schemeID=\"a&quot;b&amp;c\"");
}

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(CiiFormat, XmlEscape) {
  const EscapeCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"<&''>", "&lt;&amp;''&gt;"}, // the apostrophe is never escaped
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"a&amp;b", "a&amp;amp;b"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"form\ffeed", "formfeed"},
      {"nul\0byte"s, "nulbyte"},
      {"\x01\x08\x0B\x0C\x0E\x1F", ""},
      {"\x7F", "\x7F"},
      {"  blanks stay  ", "  blanks stay  "},
      {"Müller & Söhne – 5 €", "Müller &amp; Söhne – 5 €"},
      {"\xF0\x9F\x98\x80<", "\xF0\x9F\x98\x80&lt;"},
      // Invalid UTF-8 never reaches the output: each bad sequence becomes U+FFFD.
      {"a\xC3(b", "a\xEF\xBF\xBD(b"},
      {"\xFF<", "\xEF\xBF\xBD&lt;"},
      // U+FFFE and U+FFFF are not XML characters; U+FFFD and U+FFEF are.
      {"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "abc"},
      {"\xEF\xBF\xBD\xEF\xBF\xAF", "\xEF\xBF\xBD\xEF\xBF\xAF"},
  };
  for (const EscapeCase& c : cases) {
    const std::string got = XmlEscape(c.input);
    EXPECT_EQ(got, c.expected) << "input: " << c.input;
    EXPECT_EQ(FindInvalidUtf8(got), std::string::npos) << "input: " << c.input;
  }
  // Surrogates, overlong forms, truncated and stray continuation bytes.
  for (const char* bad :
       {"\xED\xA0\x80", "\xC0\xAF", "\xE2\x82", "\x80\x80<", "\xF8\x88\x80\x80\x80"})
    EXPECT_EQ(FindInvalidUtf8(XmlEscape(bad)), std::string::npos) << bad;
}

static_assert(!std::is_copy_constructible_v<TXmlOut::TElement>);
static_assert(!std::is_copy_assignable_v<TXmlOut::TElement>);
static_assert(!std::is_move_assignable_v<TXmlOut::TElement>);
static_assert(std::is_nothrow_move_constructible_v<TXmlOut::TElement>);
static_assert(std::is_nothrow_destructible_v<TXmlOut::TElement>);

TEST(XmlOut, NestingAndLayout) {
  TXmlOut out;
  out.Raw("<?xml version=\"1.0\"?>\n");
  {
    auto root = out.Element("r:Root", "xmlns:r=\"urn:x\"");
    {
      auto child = out.Element("r:Child");
      out.Leaf("r:Leaf", "a<b");
      {
        auto empty = out.Element("r:Empty", "k=\"1\"");
        EXPECT_EQ(out.Depth(), 3);
      }
      EXPECT_EQ(out.Depth(), 2);
    }
    out.Leaf("r:Id", "42", SchemeAttr("0088"));
  }
  EXPECT_EQ(out.Depth(), 0);
  // End tags carry the name only, never the attributes of the start tag.
  const std::string expected = "<?xml version=\"1.0\"?>\n"
                               "<r:Root xmlns:r=\"urn:x\">\n"
                               "  <r:Child>\n"
                               "    <r:Leaf>a&lt;b</r:Leaf>\n"
                               "    <r:Empty k=\"1\">\n"
                               "    </r:Empty>\n"
                               "  </r:Child>\n"
                               "  <r:Id schemeID=\"0088\">42</r:Id>\n"
                               "</r:Root>\n";
  EXPECT_EQ(out.Text(), expected);
  EXPECT_EQ(out.TakeText(), expected);
}

// What is written into an optional group decides whether it stays.
struct OptionalCase {
  const char* what;
  void (*content)(TXmlOut&);
  const char* expected; // between <a> and </a>
};

TEST(XmlOut, OptionalElement) {
  const OptionalCase cases[] = {
      {"nothing", [](TXmlOut&) {}, ""},
      {"blank values only",
       [](TXmlOut& out) {
         out.Opt("v", "  ");
         out.Opt("w", "");
       },
       ""},
      {"an empty optional group",
       [](TXmlOut& out) { auto inner = out.OptionalElement("i", "k=\"1\""); }, ""},
      {"a leaf", [](TXmlOut& out) { out.Opt("v", " x "); },
       "    <o k=\"2\">\n      <v>x</v>\n    </o>\n"},
      {"an empty value", [](TXmlOut& out) { out.Leaf("v", ""); },
       "    <o k=\"2\">\n      <v></v>\n    </o>\n"},
      {"an element without content", [](TXmlOut& out) { auto inner = out.Element("e"); },
       "    <o k=\"2\">\n      <e>\n      </e>\n    </o>\n"},
      {"a leaf in a nested optional group",
       [](TXmlOut& out) {
         auto inner = out.OptionalElement("i");
         out.Leaf("v", "1");
       },
       "    <o k=\"2\">\n      <i>\n        <v>1</v>\n      </i>\n    </o>\n"},
  };
  for (const OptionalCase& c : cases) {
    TXmlOut out(1);
    {
      auto a = out.Element("a");
      {
        auto o = out.OptionalElement("o", "k=\"2\"");
        c.content(out);
      }
      EXPECT_EQ(out.Depth(), 2) << c.what;
    }
    EXPECT_EQ(out.Text(), "  <a>\n"s + c.expected + "  </a>\n") << c.what;
  }
}

TXmlOut::TElement OpenWithId(TXmlOut& out, std::string_view tag) {
  auto element = out.Element(tag);
  out.Leaf("id", "7");
  return element;
}

TEST(XmlOut, MovedScopeEndsOnceWithItsNewOwner) {
  TXmlOut out;
  {
    auto root = out.Element("root");
    std::optional<TXmlOut::TElement> held;
    {
      auto made = OpenWithId(out, "made");
      out.Leaf("v", "1");
      held.emplace(std::move(made));
      EXPECT_EQ(out.Depth(), 2); // the moved-from scope ends nothing
    }
    out.Leaf("v", "2");
    held.reset();
    EXPECT_EQ(out.Depth(), 1);
    out.Leaf("v", "3");
  }
  EXPECT_EQ(out.Text(), "<root>\n"
                        "  <made>\n"
                        "    <id>7</id>\n"
                        "    <v>1</v>\n"
                        "    <v>2</v>\n"
                        "  </made>\n"
                        "  <v>3</v>\n"
                        "</root>\n");
}

TEST(XmlOut, ScopeOutlivingItsParentEndsWithIt) {
  // A scope moved out of its parent's block ends with the parent; when it goes later it ends
  // nothing, not even an element opened since at the same depth.
  TXmlOut out;
  std::optional<TXmlOut::TElement> stray;
  {
    auto parent = out.Element("p");
    stray.emplace(out.Element("c"));
  }
  EXPECT_EQ(out.Depth(), 0);
  {
    auto next = out.Element("q");
    auto sibling = out.Element("d");
    stray.reset();
    EXPECT_EQ(out.Depth(), 2);
    out.Leaf("v", "1");
  }
  EXPECT_EQ(out.Text(), "<p>\n  <c>\n  </c>\n</p>\n"
                        "<q>\n  <d>\n    <v>1</v>\n  </d>\n</q>\n");
}

TEST(XmlOut, TextIsTakenOnlyWhenEveryElementEnded) {
  TXmlOut out;
  auto root = out.Element("r:Root", "k=\"1\"");
  auto child = out.OptionalElement("r:Child");
  try {
    (void)out.TakeText();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "XML: text taken while <r:Child> is still open");
  }
  EXPECT_EQ(out.Text(), "<r:Root k=\"1\">\n  <r:Child>\n"); // nothing was lost
}

TEST(XmlOut, LeafAndOpt) {
  TXmlOut out;
  out.Leaf("a", "");           // empty element, start and end tag
  out.Leaf("b", "  x  ");      // Leaf keeps the value as it is
  out.Opt("c", "   ");         // blank: nothing
  out.Opt("d", "");            // empty: nothing
  out.Opt("e", " \t Name \n"); // trimmed
  out.Opt("f", "\x01 v\x02");  // control characters count as blanks at the ends
  out.Opt("g", "x", "k=\"1\"");
  EXPECT_EQ(out.Text(), "<a></a>\n"
                        "<b>  x  </b>\n"
                        "<e>Name</e>\n"
                        "<f>v</f>\n"
                        "<g k=\"1\">x</g>\n");
}

TEST(XmlOut, WriteDate) {
  TXmlOut out(1);
  WriteDate(out, "ram:IssueDateTime", Date::FromYmd(2024, 12, 3));
  EXPECT_EQ(out.Text(), "  <ram:IssueDateTime>\n"
                        "    <udt:DateTimeString format=\"102\">20241203</udt:DateTimeString>\n"
                        "  </ram:IssueDateTime>\n");
  EXPECT_EQ(out.Depth(), 1);
}

} // namespace
} // namespace fakturon

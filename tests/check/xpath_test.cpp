// The XPath evaluator against the processor that runs the official rules (Saxon-HE, as
// tests/tools/validate-einvoice uses it): the same expressions over the same document must give
// the same string value. The table holds what decides agreement on the rules: the number types
// of XPath 2.0 (xs:untypedAtomic in arithmetic and comparisons, decimal division and rounding,
// exact xs:decimal of a double, the string forms of doubles), string and regular-expression
// functions, paths with every axis, quantifiers and casts.

#include "check/rule_engine.h"
#include "check/xpath/xpath.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>

namespace fakturon::check::xpath {
namespace {

using check::kParseOptions;

// count(//cbc:ID) is 4 because the ID under other has cbc bound to another namespace. The Note
// holds two lines for the tokenize tests. The line amounts sum to exactly 100.295 as decimals.
// Empty, Comma and Flag (with spaces around true) feed the cast and comparison cases.
const char* const kDoc = R"(<?xml version="1.0" encoding="UTF-8"?>
<ubl:Invoice xmlns:ubl="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"
    xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"
    xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2">
  <cbc:ID>R-1</cbc:ID>
  <cbc:Note>#SKONTO#TAGE=7#PROZENT=2.00#
#SKONTO#TAGE=14#PROZENT=1.00#
</cbc:Note>
  <cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:LineExtensionAmount currencyID="EUR">100.10</cbc:LineExtensionAmount>
    <cbc:InvoicedQuantity unitCode="C62">3</cbc:InvoicedQuantity></cac:InvoiceLine>
  <cac:InvoiceLine><cbc:ID>2</cbc:ID><cbc:LineExtensionAmount currencyID="EUR">0.20</cbc:LineExtensionAmount>
    <cbc:InvoicedQuantity unitCode="C62">1.5</cbc:InvoicedQuantity></cac:InvoiceLine>
  <cac:InvoiceLine><cbc:ID>3</cbc:ID><cbc:LineExtensionAmount currencyID="EUR">-0.005</cbc:LineExtensionAmount>
    <cbc:InvoicedQuantity unitCode="H87">2</cbc:InvoicedQuantity></cac:InvoiceLine>
  <cbc:Empty/>
  <cbc:Comma>1,5</cbc:Comma>
  <cbc:Flag> true </cbc:Flag>
  <cbc:IssueDate>2024-02-29</cbc:IssueDate>
  <cbc:DueDate>2024-03-01</cbc:DueDate>
  <cbc:IBAN>DE75 5121 0800 1245 1261 99</cbc:IBAN>
  <other xmlns="urn:other"><cbc:ID xmlns:cbc="urn:not-cbc">wrong namespace</cbc:ID></other>
</ubl:Invoice>
)";

// Each entry is evaluated by both processors and compared as a string, and std::size keeps every
// count in step. An entry must not raise a dynamic error in the processor, since the whole
// transform would then fail.
const char* const kExpressions[] = {
    // numbers: literal types, untyped values as doubles, decimal arithmetic
    "1 div 3",
    "2 div 3 * 3",
    "xs:decimal(2 div 3) * 3",
    "2.50 div 2",
    "10 div 4",
    "7 mod 3",
    "-7 mod 3",
    "7.5 mod 2",
    "1e0 div 3",
    "0.1 + 0.2",
    "0.1e0 + 0.2e0",
    "1e6",
    "123456.7e0",
    "0.000001e0",
    "1e-7",
    "1e7 div 3",
    "-0e0",
    "1 div 0e0",
    "0e0 div 0e0",
    "xs:decimal(0.1e0)",
    "xs:decimal(//cac:InvoiceLine[1]/cbc:LineExtensionAmount - 1)",
    "sum(//cbc:LineExtensionAmount)",
    "sum(//cbc:LineExtensionAmount/xs:decimal(.))",
    "sum(())",
    "sum(//cbc:InvoicedQuantity) * 2",
    "round(2.5)",
    "round(-2.5)",
    "round(-2.5e0)",
    "round(2.4999)",
    "round(-0.4e0)",
    "round(sum(//cbc:LineExtensionAmount) * 10 * 10) div 100",
    "round(sum(//cbc:LineExtensionAmount/xs:decimal(.)) * 10 * 10) div 100",
    "abs(-3.20)",
    "xs:decimal('  12.30 ')",
    "xs:integer('0042')",
    "xs:integer(3.9)",
    "xs:decimal(1) = 1.0",
    "number('abc')",
    "number(' 12 ')",
    "string(number((//cbc:ID)[1]))",
    "//cac:InvoiceLine[1]/cbc:LineExtensionAmount = 100.1",
    "//cac:InvoiceLine[1]/cbc:LineExtensionAmount = '100.10'",
    "//cac:InvoiceLine[1]/cbc:LineExtensionAmount = '100.1'",
    "//cbc:LineExtensionAmount > 50",
    "//cbc:LineExtensionAmount != 0.20",
    "(//cbc:LineExtensionAmount)[last()] < 0",
    "//cbc:ID = ('2', '3')",
    "//cbc:Flag = true()",
    "xs:date(//cbc:IssueDate) < xs:date(//cbc:DueDate)",
    "xs:date('2024-02-29') = xs:date('2024-02-29Z')",
    "1 eq 1.0",
    "'a' lt 'b'",
    "count(//cac:InvoiceLine) idiv 2",
    // strings
    "normalize-space('  a \t b  ')",
    "string-length('Größe')",
    "upper-case('straße äöü')",
    "lower-case('ÄÖÜ ABC')",
    "substring('12345', 1.5, 2.6)",
    "substring('12345', 0, 3)",
    "substring('Größe', 3)",
    "substring-before('a#b#c', '#')",
    "substring-after('a#b#c', '#')",
    "concat('a', 1, 2.50, true())",
    "translate('a-b-c', '-', '')",
    "contains('abc', '')",
    "string-join(('a', 'b'), '-')",
    "string-to-codepoints('AZ')",
    "codepoints-to-string((72, 105))",
    "string-join(for $cp in string-to-codepoints('DE89') return (if ($cp > 64) then string($cp - "
    "55) else string($cp - 48)), '')",
    "xs:integer(string-join(for $cp in string-to-codepoints(concat('370400440532013000', 'DE89')) "
    "return (if ($cp > 64) then string($cp - 55) else string($cp - 48)), '')) mod 97",
    "xs:decimal('1314000000000000000000000000000000000000000123') mod 97",
    // decimals on both sides of 2^64 and 2^128, where the evaluation changes its representation
    "18446744073709551615 + 1",
    "9223372036854775807 + 1",
    "1000000000000000000 * 10",
    "340282366920938463463374607431768211455 + 1",
    "340282366920938463463374607431768211456 - 1",
    "xs:decimal('340282366920938463463374607431768211455.5') * 2",
    "99999999999999999999 * 99999999999999999999",
    "xs:decimal('12345678901234567890.123') div 3",
    "xs:decimal('-0.000000000000000000000000000000000000001') * 1000",
    "round(xs:decimal('-1234567890123456789012345678901234567890.5'))",
    "round(xs:decimal('1234567890123456789.5'))",
    "floor(-2.5)",
    "ceiling(-2.5)",
    "floor(xs:decimal('-12345678901234567890123456789012345678901.1'))",
    "xs:integer('12345678901234567890123') idiv 7",
    "xs:decimal(1.5e30)",
    "xs:decimal(123.456e0)",
    "xs:decimal(3.0e-5)",
    "xs:decimal(-2.5e0)",
    "xs:decimal('0.10') = 0.1",
    "distinct-values(//cbc:InvoicedQuantity/@unitCode)",
    "reverse((1, 2, 3))",
    // regular expressions
    "matches('DE75512108001245126199', '^[A-Z]{2}[0-9]{2}[a-zA-Z0-9]{0,30}$')",
    "replace(//cbc:IBAN, '([ \\n\\r\\t\\s])', '')",
    "matches('a b', '\\s')",
    "matches('x@y.de', '^[^@\\s]+@([^@.\\s]+\\.)+[^@.\\s]+$')",
    "matches('12 34', '.*([0-9].*){3,}.*')",
    "count(tokenize(//cbc:Note, '(\\r?\\n)'))",
    "tokenize(//cbc:Note, '#.+#')[last()]",
    "every $line in tokenize(//cbc:Note, '(\\r?\\n)')[starts-with(normalize-space(.), '#')] "
    "satisfies matches(normalize-space($line), '^#SKONTO#TAGE=[0-9]+#PROZENT=[0-9]+\\.[0-9]{2}#$')",
    "matches('2024', '^\\d{4}$')",
    "replace('abcabc', '(b)(c)', '[$2$1]')",
    "replace('aaa', 'a+?', 'x')",
    "replace('a.b.c', '\\.', '$0$0')",
    "replace('xAy', '(a|A)', '-')",
    "tokenize('a1b22c', '[0-9]+')",
    "matches('Ä', '^.$')",
    "matches('abc', 'B', 'i')",
    "matches('a\nb', '^b$', 'm')",
    "matches('a\nb', 'a.b', 's')",
    "matches('a b', 'a b', 'x')",
    "replace('2024-01-31', '^(\\d+)-(\\d+)-(\\d+)$', '$3.$2.$1')",
    "replace('a b', 'x', 'y')",
    "tokenize('a b', 'x')",
    "count(tokenize('', 'x'))",
    "matches('ab', '^(a|ab)$')",
    "replace('abab', '(a|ab)', 'X')",
    "matches('-', '[a\\-z]')",
    // comparisons of strings, untyped values and names
    "normalize-space(//cac:InvoiceLine[2]/cbc:ID) = '2'",
    "//cbc:Empty = ''",
    "//cbc:Missing = ''",
    "concat('A', //cbc:Empty, 'B') = 'AB'",
    "concat(' ', normalize-space(//cbc:Flag), ' ') = ' true '",
    "name(/*) = 'ubl:Invoice'",
    "local-name(/*) = 'Invoice'",
    "//cac:InvoiceLine/cbc:ID != '1'",
    "//cac:InvoiceLine/cbc:ID < '2'",
    "normalize-space(//cbc:Note) != ''",
    "contains(' 1 2 ', concat(' ', normalize-space(//cac:InvoiceLine[2]/cbc:ID), ' '))",
    "count(//cac:InvoiceLine[cbc:ID = '1']) + count(//cac:InvoiceLine[cbc:ID = '1'])",
    // paths, axes, names
    "count(//cbc:ID)",
    "count(//*:ID)",
    "count(/*/cbc:*)",
    "name(/*)",
    "local-name(//other)",
    "namespace-uri(//other/*)",
    "count(//cac:InvoiceLine[2]/preceding-sibling::cac:InvoiceLine)",
    "count(//cac:InvoiceLine[1]/following-sibling::*)",
    "count(//cbc:ID[1]/ancestor::*)",
    "count(//cbc:LineExtensionAmount[preceding::cbc:LineExtensionAmount])",
    "//cac:InvoiceLine[cbc:InvoicedQuantity/@unitCode = 'H87']/cbc:ID",
    "string((//cbc:InvoicedQuantity[. > 1])[last()]/../cbc:ID)",
    "(//cac:InvoiceLine/cbc:ID | //cbc:IssueDate)[2]",
    "count(//cbc:Empty[not(*) and not(normalize-space())])",
    "count(/*/node())",
    "count(//text()[normalize-space()])",
    "exists(//cbc:Missing)",
    "empty(//@currencyID)",
    "//cac:InvoiceLine[last()]/cbc:ID",
    "count(//cac:InvoiceLine[position() > 1])",
    "for $l in //cac:InvoiceLine return $l/cbc:ID * 2",
    "some $q in //cbc:InvoicedQuantity satisfies $q = 1.5",
    "if (//cbc:Empty) then 'yes' else 'no'",
    "//cbc:Flag castable as xs:boolean",
    "//cbc:Comma castable as xs:decimal",
    "'5' castable as xs:integer",
    "(//cbc:Flag cast as xs:boolean) = true()",
    "3 instance of xs:integer",
    "3 instance of xs:decimal",
    "3.0 instance of xs:integer",
    "1 to 3",
    "boolean('0')",
    "boolean(0.0)",
    "not(())",
};

// Binds the same four prefixes as the stylesheet and compiles afresh on each call. An XPathError
// is turned into an "ERROR code: message" string so errors compare like values. Other exceptions
// propagate and fail the test.
std::string EvaluateNative(const Document& doc, const char* expr) {
  StaticContext ctx;
  ctx.Namespaces = {
      {"ubl", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
      {"cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"},
      {"cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
      {"xs", "http://www.w3.org/2001/XMLSchema"}};
  try {
    Evaluator ev(doc, nullptr);
    return ev.ValueOf(*Compile(expr, ctx), 0);
  } catch (const XPathError& e) {
    return "ERROR " + e.Code + ": " + e.what();
  }
}

// Escapes text for a double-quoted attribute value. Newline, CR and tab become character
// references because attribute-value normalization would otherwise turn them into spaces and
// change expressions such as matches('a\nb', '^b$', 'm').
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\n':
      out += "&#10;";
      break;
    case '\r':
      out += "&#13;";
      break;
    case '\t':
      out += "&#9;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

TEST(XPathTest, SameValuesAsTheRulesProcessor) {
  const std::string saxon = "/usr/share/java/Saxon-HE.jar";
  REQUIRE_TOOL("java");
  REQUIRE_FILE(saxon);
  test::TempDir tmp;
  test::WriteFile(tmp.file("doc.xml"), kDoc);
  // One XSLT 2.0 stylesheet holds every expression, so the processor starts only once.
  std::string xsl =
      "<xsl:stylesheet version=\"2.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:ubl=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
      "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\">";
  for (const char* e : kExpressions)
    xsl += "<xsl:value-of select=\"" + XmlEscape(e) + "\"/><xsl:text>&#10;@@&#10;</xsl:text>";
  xsl += "</xsl:template></xsl:stylesheet>";
  test::WriteFile(tmp.file("t.xsl"), xsl);
  test::ProcessResult r = test::Run({"java", "-cp", saxon, "net.sf.saxon.Transform",
                                     "-s:" + tmp.file("doc.xml"), "-xsl:" + tmp.file("t.xsl")});
  // A dynamic error in any expression makes the transform fail, and its error output is shown.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> official;
  std::string out = r.out;
  // Each value ends with the marker, so the last search fails at the end of the output and any
  // text after the final marker is dropped.
  for (std::size_t pos = 0;;) {
    auto end = out.find("\n@@\n", pos);
    if (end == std::string::npos)
      break;
    official.push_back(out.substr(pos, end - pos));
    pos = end + 4;
  }
  // Checked before indexing, so a value that itself contained the marker cannot shift the
  // comparisons silently.
  ASSERT_EQ(official.size(), std::size(kExpressions));

  pugi::xml_document pdoc;
  // The native side parses the same text with the engine's own parse options, and Build also
  // receives that source text.
  ASSERT_TRUE(pdoc.load_string(kDoc, kParseOptions));
  auto doc = Document::Build(pdoc, kDoc);
  for (std::size_t i = 0; i < std::size(kExpressions); ++i)
    EXPECT_EQ(EvaluateNative(*doc, kExpressions[i]), official[i]) << kExpressions[i];
}

// Where the rules' processor stops with a dynamic error (and the whole rule run with it), the
// evaluator throws the same error. The codes are those the processor reports for them.
TEST(XPathTest, DynamicErrors) {
  struct Case {
    const char* Expr;
    const char* Code;
  } cases[] = {
      {"//cbc:Empty = 1", "FORG0001"}, // "" is no xs:double
      {"//cbc:Empty + 1", "FORG0001"},
      {"xs:decimal(//cbc:Comma)", "FORG0001"}, // decimal comma
      {"//cbc:Comma = true()", "FORG0001"},
      {"normalize-space(//cbc:ID)", "XPTY0004"}, // several items where one is allowed
      {"xs:decimal(//cbc:LineExtensionAmount)", "XPTY0004"},
      {"1 div 0", "FOAR0001"},
      {"1.5 div 0", "FOAR0001"},
      {"'a' = 1", "XPTY0004"},
      {"boolean((1, 2))", "FORG0006"},
      {"xs:date('2023-02-29')", "FORG0001"},
      {"replace('aaa', 'a*?', 'x')", "FORX0003"}, // a pattern that matches the empty string
  };
  pugi::xml_document pdoc;
  ASSERT_TRUE(pdoc.load_string(kDoc, kParseOptions));
  auto doc = Document::Build(pdoc, kDoc);
  for (const Case& c : cases)
    EXPECT_TRUE(EvaluateNative(*doc, c.Expr).starts_with(std::string("ERROR ") + c.Code))
        << c.Expr << " gave " << EvaluateNative(*doc, c.Expr);
}

// Regular expressions over texts of any length: no stack depth per character.
TEST(XPathTest, RegularExpressionsOnLongTexts) {
  // A text of 200 000 digits and one of 200 000 letters before an @ and a dotted tail.
  std::string doc = "<r><t>" + std::string(200000, '1') + "</t><e>" + std::string(200000, 'a') +
                    "@example.org</e></r>";
  pugi::xml_document pdoc;
  ASSERT_TRUE(pdoc.load_string(doc.c_str(), kParseOptions));
  auto tree = Document::Build(pdoc, doc);
  // Both patterns nest quantifiers, which a matcher that recursed once per character could not
  // finish on these lengths.
  EXPECT_EQ(EvaluateNative(*tree, "matches(/r/t, '.*([0-9].*){3,}.*')"), "true");
  EXPECT_EQ(EvaluateNative(*tree, "matches(/r/e, '^[^@\\s]+@([^@.\\s]+\\.)+[^@.\\s]+$')"), "true");
  // Every character is a separator, so there are empty tokens before, between and after them: 200
  // 000 separators give 200 001 tokens.
  EXPECT_EQ(EvaluateNative(*tree, "count(tokenize(/r/t, '1'))"), "200001");
  // a number of 200 000 digits: exact products would take hours; the evaluation stops instead
  EXPECT_TRUE(EvaluateNative(*tree, "xs:decimal(/r/t) * xs:decimal(/r/t)").starts_with("ERROR"));
  // Converting the 200 000 digits to a decimal and back keeps every digit, and only the product is
  // refused.
  EXPECT_EQ(EvaluateNative(*tree, "string-length(string(xs:decimal(/r/t)))"), "200000");
}

TEST(XPathTest, NamesAreResolvedByNamespaceUri) {
  pugi::xml_document pdoc;
  ASSERT_TRUE(pdoc.load_string(kDoc, kParseOptions));
  auto doc = Document::Build(pdoc, kDoc);
  // the cbc:ID in another namespace under <other> is not a cbc:ID
  EXPECT_EQ(EvaluateNative(*doc, "count(//cbc:ID)"), "4");
  // The wildcard takes any namespace: the invoice ID, the three line IDs and the one under other
  // make 5.
  EXPECT_EQ(EvaluateNative(*doc, "count(//*:ID)"), "5");
}

// A pattern //x[…] matches exactly the nodes of the path //x[…], also where the evaluation
// decides it once per name as written: the same prefix bound to different namespaces, the same
// namespace under different prefixes, and a second document whose names are bound otherwise.
TEST(XPathTest, PatternsMatchTheNodesOfTheirPath) {
  // In the first document, a names urn:1 at the root and urn:2 inside s, and b also names urn:1.
  // In the second, a names urn:2 and then urn:1 in an inner element.
  const char* const docs[] = {
      R"(<r xmlns:a="urn:1"><a:ID>x</a:ID><s xmlns:a="urn:2"><a:ID>x</a:ID>)"
      R"(<a:TotalAmount>1</a:TotalAmount><a:Note> </a:Note></s><b:ID xmlns:b="urn:1">y</b:ID>)"
      R"(<a:PriceAmount>2</a:PriceAmount><a:TotalAmount>1</a:TotalAmount><a:Empty/></r>)",
      R"(<r xmlns:a="urn:2"><a:ID>x</a:ID><a:TotalAmount a:x="1">1</a:TotalAmount>)"
      R"(<a:ID xmlns:a="urn:1">y<a:Empty/></a:ID></r>)",
  };
  // The expressions bind a to urn:1 and b to urn:2 via ctx, unlike some of the documents' own
  // bindings. The patterns mix namespace tests, name() as written, and content predicates.
  const char* const patterns[] = {
      "//*[namespace-uri() = 'urn:1']",
      "//*[ends-with(name(), 'ID')]",
      "//a:*[local-name() = 'ID']",
      "//b:*[ends-with(local-name(), 'Amount')]",
      "//*[ends-with(name(), 'Amount') and not(ends-with(name(), 'PriceAmount')) and . = '1']",
      "//*[ends-with(name(), 'ID') and . = 'x']",
      "//*[(starts-with(name(), 'a:') and . = 'x')][1]",
      "//*[not(*) and not(normalize-space())]",
      "//a:ID[. = 'x']",
  };
  StaticContext ctx;
  ctx.Namespaces = {{"a", "urn:1"}, {"b", "urn:2"}};
  for (const char* xml : docs) {
    pugi::xml_document pdoc;
    ASSERT_TRUE(pdoc.load_string(xml, kParseOptions));
    auto doc = Document::Build(pdoc, xml);
    // One evaluator per document serves all patterns and both rounds, so whatever Matches
    // remembers carries over. The expected set comes from a fresh evaluator each time.
    Evaluator ev(*doc, nullptr);
    for (const char* p : patterns) {
      auto pattern = Compile(p, ctx);
      // Indexed by node index and marked for every node the path returns.
      std::vector<bool> inPath(doc->Nodes().size());
      for (const Item& it : Evaluator(*doc, nullptr).Evaluate(*pattern, 0))
        inPath[it.NodeIndex] = true;
      for (int round = 0; round < 2; ++round) { // the second round from what is remembered
        // Only elements are checked, and every element is checked, so both false matches and
        // missed matches fail.
        for (std::uint32_t i = 0; i < doc->Nodes().size(); ++i) {
          if (doc->At(i).Kind != NodeKind::Element)
            continue;
          EXPECT_EQ(ev.Matches(*pattern, i), inPath[i])
              << p << " on <" << doc->At(i).Name << "> (node " << i << ") of " << xml;
        }
      }
    }
  }
}

TEST(XPathTest, SyntaxErrorsAreReported) {
  // An empty context declares no prefixes, so "nope:x" fails. The four cases are an unclosed call,
  // an unknown function, an undeclared prefix and an undeclared variable, all rejected by Compile
  // before any evaluation.
  StaticContext ctx;
  EXPECT_THROW(Compile("count(", ctx), XPathError);
  EXPECT_THROW(Compile("unknown-function(1)", ctx), XPathError);
  EXPECT_THROW(Compile("nope:x", ctx), XPathError);
  EXPECT_THROW(Compile("$undeclared", ctx), XPathError);
}

} // namespace
} // namespace fakturon::check::xpath

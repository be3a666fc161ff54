#pragma once
// Where a finding is, for people: the business group of EN 16931 the element belongs to and a
// short XPath with the usual prefixes.

#include <string>
#include <string_view>

namespace fakturon::check {

// The official report's XPath in short form: "/*:Invoice[namespace-uri()='…'][1]/*:X[…][2]"
// and "/Q{…}Invoice[1]/Q{…}X[2]" both become "/ubl:Invoice/cac:X[2]" (the root's position,
// always 1, is left out).
std::string ShortXPath(std::string_view xpath);

// The business group (or term) of EN 16931 an element at the short path belongs to, German,
// e.g. "BG-25 Rechnungsposition"; the nearest enclosing one; empty when none is known.
std::string BusinessTerm(std::string_view shortPath);

// "BG-25 Rechnungsposition (/ubl:Invoice/cac:InvoiceLine[2])", or the short path alone.
std::string LocationText(std::string_view xpath);

} // namespace fakturon::check

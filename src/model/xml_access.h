#pragma once
// Namespace-blind access to the XML DOM shared by the UBL and CII readers. Elements and
// attributes are found by local name alone; texts are trimmed where noted. None of these
// functions fails unless it says so: a missing node gives an empty text, a malformed number or
// date gives 0.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/bytes.h"
#include "base/date.h"
#include "base/decimal.h"

namespace fakturon::xml {

using Node = pugi::xml_node;

// The qualified name without everything up to and including the first ":".
std::string_view LocalName(Node node);
// First child element with that local name, or an empty node.
Node FindChild(Node node, std::string_view name);
std::vector<Node> FindChildren(Node node, std::string_view name);
// Follows a path of local names separated by "/", each step taking the first match.
Node FindPath(Node node, std::string_view path);
// All text and CDATA below the node in document order, whitespace included; not trimmed.
std::string NodeText(Node node);
// Trimmed NodeText of FindPath; empty when the path does not exist.
std::string PathText(Node node, std::string_view path);
// Trimmed value of the first attribute with that local name.
std::string AttrText(Node node, std::string_view name);
// The node exists and its trimmed text is not empty.
bool HasText(Node node);

// An xsd:decimal ("-12.50", "+3", ".5"), blanks around it ignored, with at most 18 significant
// digits, exactly as written (the scale too); nullopt for anything else (exponents, "NaN", a
// comma, a unit, more digits).
std::optional<Decimal> ParseDecimal(std::string_view text);
// ParseDecimal, 0 for text that is no such number.
Decimal ParseNum(std::string_view text);
// "yyyy-mm-dd" (optionally with a time zone) or "yyyymmdd", a valid calendar date; the empty
// date for anything else.
Date ParseDate(std::string_view text);
// Date of a CII date element: its DateTimeString, else DateString, else its own text.
Date CiiDate(Node node);

// Business values that must be readable when they are given. Each throws Error naming the
// field and the text, e.g. "Ungültiger Betrag in Zahlbetrag (BT-115): 1,50"; a missing or
// blank element gives nothing (nullopt, the empty date).
enum class NumberKind { Amount, Price, Quantity, Percent };
std::optional<Decimal> ReadNumber(Node node, NumberKind kind, std::string_view field);
Date ReadDate(Node node, std::string_view field);
// ReadDate of a CII date element (see CiiDate).
Date ReadCiiDate(Node node, std::string_view field);

} // namespace fakturon::xml

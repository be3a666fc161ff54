#pragma once
// German texts of the rules: for every EN 16931 business rule, every XRechnung rule and every
// Peppol rule XRechnung adopts a hand-written text, for the syntax binding rules of UBL and CII
// a text generated from the shape of their test. A text may hold placeholders that are filled
// from the document in the finding's context:
//   {expr}         the string value of the XPath expression
//   {betrag:expr}  the value as a German amount ("1.234,50")
//   {zahl:expr}    the value as a German number ("19", "7,5")
//   {datum:expr}   the value as a German date ("04.04.2016"; from 2016-04-04 or 20160404)
// "{{" and "}}" stand for braces.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/rule_engine.h"

namespace fakturon::check {

// The German message of a finding in a document of the syntax ("UBL" or "CII"): its rule's
// text with the placeholders filled; a rule without a text gets its official text after a
// German lead-in.
std::string GermanMessage(const RuleFinding& f, std::string_view syntax);

// The text of a rule in a syntax, with its placeholders; empty when there is none.
std::string_view MessageTemplate(std::string_view rule, std::string_view syntax);

// Fills the placeholders of text; eval gives an expression's string value and throws when it
// cannot, which shows as "(nicht ermittelbar)". An empty value shows as "(leer)" in text and
// as "(nicht angegeben)" as an amount, number or date.
std::string FillPlaceholders(std::string_view text,
                             const std::function<std::string(std::string_view)>& eval);

// Every rule that has a text in the syntax.
std::vector<std::string> RulesWithMessage(std::string_view syntax);

} // namespace fakturon::check

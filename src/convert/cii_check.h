#pragma once
// The check of the CII document a conversion writes from a UBL source. The UBL and the CII
// binding of EN 16931 state a few rules differently (a VAT breakdown without a line of its
// category, the rounding of a category's taxable amount, the tax currency equal to the invoice
// currency), and the CII document cannot hold the third-party payments of the XRechnung
// extension: a UBL invoice can thus give a CII document that breaks rules the original keeps.
// The same check runs over the written CII; what it finds beyond the source's check is said.

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "model/invoice.h"

namespace fakturon {

// The check of the CII text written from a UBL source: schema and rules, as for any source.
check::Report CheckWrittenCii(std::string_view cii);

// The rule id both bindings share: the CII binding splits a few Peppol rules in two
// ("PEPPOL-EN16931-R043-1", "-2" for "PEPPOL-EN16931-R043"); every other id is its own.
std::string BindingNeutralRule(std::string_view rule);

// The errors of the CII check whose rules the source's check does not report as errors, rule
// ids compared binding-neutral: the first finding of each such rule, in the order of the
// findings.
std::vector<check::Finding> CiiOnlyErrors(const check::Report& source, const check::Report& cii);

// The German notices on those errors, naming rule and reason: one for the rules the tax
// currency equal to the invoice currency breaks, one for each other rule; the rule's own
// message where no reason of the binding is known.
std::vector<std::string> CiiOnlyNotices(const std::vector<check::Finding>& errors,
                                        const check::Report& cii, const TXInvoice& inv);

// The CII check as the page shows it beside the source's: "1 Fehler (BR-E-01)".
std::string CiiResultText(const check::Report& cii);

} // namespace fakturon

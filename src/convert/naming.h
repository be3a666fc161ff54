#pragma once
// Target file names from a pattern with German placeholders such as {Lieferant}, {Art},
// {Nummer}. Lengths are counted in UTF-16 code units.

#include <string>

#include "base/date.h"
#include "base/decimal.h"
#include "model/invoice.h"

namespace fakturon {

std::string SanitizeFileName(const std::string& s);
// Trimmed and cut to 60 characters.
std::string ShortenName(const std::string& s);
std::string ExpandPattern(const std::string& pattern, const std::string& seller,
                          const std::string& number, const std::string& docType,
                          const std::string& buyer, const std::string& sourceFile, Date issueDate,
                          const Decimal& amount, const std::string& currency);
// Never empty. A blank pattern is the default pattern.
std::string TargetBaseName(const std::string& pattern, const TXInvoice& invoice);
// A sample file name ending in ".pdf" for the settings dialog.
std::string PatternPreview(const std::string& pattern);
// The first placeholder of the pattern ("{Firma}") that is none of the known ones (in any letter
// case), or "" when there is none. An opening brace without its closing one is text.
std::string UnknownPlaceholder(const std::string& pattern);
// folder/base.pdf (or another extension), or with " (2)", " (3)", ... when a file exists and
// overwrite is off.
std::string UniqueTargetPath(const std::string& folder, const std::string& baseName, bool overwrite,
                             const std::string& extension = ".pdf");

} // namespace fakturon

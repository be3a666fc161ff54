#pragma once
// Taking the invoice XML out of a hybrid PDF (ZUGFeRD 2 / Factur-X) as a file of its own: the
// embedded bytes exactly as the PDF carries them, nothing converted.

#include <optional>
#include <string>

#include "base/bytes.h"
#include "convert/converter.h"

namespace fakturon {

struct TExtractResult {
  bool Ok = false;          // the XML was read (and written, when a file was asked for)
  std::string Target;       // the XML file written, once chosen; empty when none is written
  std::string Message;      // on success what was taken from where, else the German failure
  std::string EmbeddedName; // the name the XML is embedded under, once found
  Bytes Xml;                // the embedded XML, when no file is written
};

// Reads the invoice XML of the hybrid PDF fileName, or of the bytes given for it (standard input;
// fileName only names it then). With toFile it is written byte for byte into the output folder
// (without one: the PDF's folder) under the name the pattern gives the invoice, with the
// extension ".xml": an existing file is replaced only when options.Overwrite, otherwise the name
// is numbered " (2)", " (3)", ... as for PDFs. Without toFile the bytes are handed back in Xml.
// Never throws for anything that goes wrong with the file: an XML file, a PDF without an
// invoice and every failure to read or write are in the result.
TExtractResult ExtractInvoiceXmlFile(const std::string& fileName, std::optional<Bytes> given,
                                     const TConvertOptions& options, bool toFile);

} // namespace fakturon

#pragma once
// Conversion of one XRechnung file into one ZUGFeRD PDF file.

#include <optional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/defaults.h"
#include "check/check.h"
#include "convert/source_input.h"
#include "render/invoice_pdf.h"

namespace fakturon {

struct TConvertOptions {
  std::string Pattern = kDefaultPattern;   // file-name pattern with placeholders
  std::string OutputDir;                   // empty: the folder of the XML file
  bool Overwrite = false;                  // replace an existing PDF instead of numbering the name
  bool EmbedOriginal = true;               // also embed the original UBL XML
  bool PartialAsInvoice = false;           // show a partial invoice (326) as an invoice
  std::string FontName = kDefaultFontName; // empty: the default face too
  bool CompactPdf = false;                 // fonts embedded as subsets: smaller files
  bool GiroCode = false;                   // the GiroCode for a SEPA credit transfer on the page
  bool KeepCiiXml = false;                 // hand the CII written from a UBL source to the result
  bool CheckReportInPdf = true;            // the check's verdict and findings on the page
  bool Strict = false;                     // convert only invoices the check accepts
  bool CheckOnly = false;                  // check the source and write nothing
};

struct TConvertResult {
  bool Ok = false;     // true only when the PDF was written
  std::string Source;  // the path passed in
  std::string Target;  // full path of the PDF, once chosen
  std::string Message; // summary on success, the German failure message otherwise
  std::string Number;
  std::string Seller;
  std::string Buyer;
  std::string DocType;
  std::string Profile;
  std::string Syntax;
  std::string Currency;
  Date IssueDate;
  Decimal Amount; // amount due (BT-115)
  // On success: what the source carries that the embedded CII cannot hold, each a German
  // sentence naming what, how many and where the data still is; for a UBL source also the rules
  // the embedded CII breaks and the source does not, with the reason. Empty for most invoices.
  std::vector<std::string> Notices;
  // On success, when the chosen font is not installed and another face took its place: the
  // German sentence saying so. Separate from Notices: it concerns the settings, not the file,
  // and a program reports it once.
  std::string FontNotice;
  // On success with KeepCiiXml and a UBL source: the embedded CII document.
  std::string CiiXml;
  // What the source is (a PDF also when no invoice can be read from it). For a hybrid PDF, once
  // its invoice XML was found: the name that XML is embedded under and the Factur-X profile the
  // PDF's metadata declares (may be empty).
  SourceKind Kind = SourceKind::Xml;
  std::string EmbeddedXmlName;
  std::string SourceProfile;
  // The check of the source (schema and business rules) once it could be read as an invoice;
  // its findings stop the conversion only when it is strict. With CheckOnly: once the source's
  // XML could be read, whether or not it is an invoice.
  std::optional<check::Report> Check;
  // For a UBL source, once its CII was written: the same check over the embedded CII. The rules
  // it breaks beyond the source's are named in Notices and on the page.
  std::optional<check::Report> CiiCheck;
  // The source was only checked (TConvertOptions::CheckOnly): Ok stays false, Message is the
  // verdict, or why the file could not be read.
  bool CheckOnly = false;
};

// Never throws for anything that goes wrong with the file: failures are in the result.
TConvertResult ConvertFile(const std::string& fileName, const TConvertOptions& options);

// A conversion in two steps. Preparing reads and checks the source, writes the CII and renders
// the PDF in memory: the heavy work, which may run on any thread and for several files at once.
// Finishing chooses the file name and writes the file durably: done on one thread in input
// order, it numbers names exactly as converting one file after the other would.
struct TPreparedConversion {
  TConvertResult Result; // already failed when preparing failed, else Ok still false
  bool Rendered = false; // Pdf is ready to be written
  std::string Folder;    // the output folder, created
  std::string BaseName;  // the file name from the pattern, without number and extension
  TRenderedPdf Pdf;
  bool OriginalEmbedded = false;
  std::vector<std::string> Notices; // handed to the result once the file is written
  std::string CiiXml;               // with KeepCiiXml: handed to the result likewise
};

// Never throws for anything that goes wrong with the file: failures are in Result.
TPreparedConversion PrepareConversion(const std::string& fileName, const TConvertOptions& options);
// The same for a source already read (from standard input): name stands for its file in the
// messages, the pattern's {Datei} and the page; without an output folder the current one is used.
TPreparedConversion PrepareConversion(Bytes source, const std::string& name,
                                      const TConvertOptions& options);
// Writes a prepared PDF; gives the prepared result back when preparing had failed.
TConvertResult FinishConversion(TPreparedConversion&& prepared, const TConvertOptions& options);

// The message of a PDF that could not be written to target, for the system's error number err.
std::string PdfWriteFailure(const std::string& target, int err);

// Creates the output folder when it is missing and checks that files can be written into it;
// the German message when it cannot be used, for reporting once before a batch.
std::optional<std::string> PrepareOutputFolder(const std::string& folder);

} // namespace fakturon

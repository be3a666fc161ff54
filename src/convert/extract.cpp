/*
 * Takes the invoice XML out of a hybrid PDF and either hands the bytes back or writes them
 * unchanged as a file of their own. ExtractInvoiceXmlFile reads the bytes from disk or takes the
 * given ones, rejects data that is not a PDF, and finds the embedded XML with SourceXmlFromBytes.
 * Only when a file is asked for is the XML loaded as an invoice, and then only to name the file
 * through the naming pattern. WriteXml then picks a free name and writes the file atomically.
 * Every failure, out of memory included, ends as Ok false with a message instead of an exception.
 */
#include "convert/extract.h"

#include <new>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "convert/naming.h"
#include "hybrid/hybrid_pdf.h"
#include "model/load.h"

namespace fakturon {
namespace {

// How often a name taken meanwhile by another program is given up for the next number.
constexpr int kMaxNameAttempts = 100;

// The file name the pattern gives the embedded invoice, without folder and extension.
std::string XmlBaseName(const TSourceXml& source, const std::string& fileName,
                        const TConvertOptions& options) {
  // The invoice is loaded only to build the name. A load failure is rethrown with the embedded
  // name in front and the hint that output with -o - needs no readable invoice.
  try {
    TXInvoice inv = LoadInvoiceFromBytes(source.Xml, fileName);
    inv.PartialAsInvoice = options.PartialAsInvoice;
    return TargetBaseName(options.Pattern, inv);
  } catch (const Error& e) {
    throw Error(fmt::format("Eingebettete Datei \"{}\": {} Ohne lesbare Rechnung lässt sich der "
                            "Dateiname nicht bilden; mit -o - wird die XML unverändert "
                            "ausgegeben.",
                            source.EmbeddedName, e.what()));
  }
}

void WriteXml(TExtractResult& r, const TSourceXml& source, const std::string& folder,
              const std::string& baseName, bool overwrite) {
  // The name is chosen again on each attempt. With NoReplace the write fails when another program
  // created the file after UniqueTargetPath looked, and the loop then takes the next number,
  // giving up after kMaxNameAttempts tries.
  for (int attempt = 1;; ++attempt) {
    r.Target = UniqueTargetPath(folder, baseName, overwrite, ".xml");
    try {
      WriteFileAtomic(r.Target, source.Xml, overwrite ? WriteMode::Replace : WriteMode::NoReplace);
      return;
    } catch (const TargetExistsError&) { // taken meanwhile: the next number
      if (attempt >= kMaxNameAttempts)
        throw Error(fmt::format("Die XML-Datei konnte nicht geschrieben werden (kein freier "
                                "Dateiname nach {} Versuchen): {}",
                                kMaxNameAttempts, r.Target));
    } catch (const FileWriteError& e) {
      throw Error(fmt::format("Die XML-Datei konnte nicht geschrieben werden ({}): {}",
                              SystemErrorText(e.Errno()), r.Target));
    }
  }
}

} // namespace

TExtractResult ExtractInvoiceXmlFile(const std::string& fileName, std::optional<Bytes> given,
                                     const TConvertOptions& options, bool toFile) {
  TExtractResult r;
  try {
    // Only a file read from disk is checked here; given bytes from standard input skip the check.
    // A path that exists but is not a regular file gets its own message.
    if (!given && !FileExists(fileName))
      throw Error(SpecialFileExists(fileName) ? "Keine reguläre Datei." : "Datei nicht gefunden.");
    Bytes bytes = given ? std::move(*given) : ReadFileBytes(fileName);
    if (!IsPdfData(bytes))
      throw Error("Keine PDF-Datei: die Rechnungs-XML lässt sich nur aus einer ZUGFeRD- oder "
                  "Factur-X-PDF entnehmen.");
    TSourceXml source = SourceXmlFromBytes(std::move(bytes));
    r.EmbeddedName = source.EmbeddedName;
    r.Message = fmt::format("{} aus {}", source.EmbeddedName, HybridSourceText(source));
    if (toFile) {
      std::string folder = options.OutputDir;
      if (folder.empty())
        folder = FolderOf(AbsolutePath(fileName));
      // CreateDirectories fills err only for the message; the variable is scoped to this check.
      if (int err = 0; !CreateDirectories(folder, &err))
        throw Error(fmt::format("Der Zielordner kann nicht angelegt werden ({}): {}",
                                SystemErrorText(err), folder));
      // XmlBaseName may throw after the folder was created; the folder then stays in place.
      WriteXml(r, source, folder, XmlBaseName(source, fileName, options), options.Overwrite);
    } else {
      r.Xml = std::move(source.Xml);
    }
    r.Ok = true;
  } catch (const std::bad_alloc&) {
    r.Ok = false;
    r.Message = kOutOfMemoryMessage;
  } catch (const std::exception& e) {
    r.Ok = false;
    r.Message = e.what();
  }
  return r;
}

} // namespace fakturon

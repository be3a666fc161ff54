#include "convert/converter.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "convert/check_report.h"
#include "convert/cii_check.h"
#include "convert/naming.h"
#include "convert/source_input.h"
#include "hybrid/hybrid_pdf.h"
#include "model/code_lists.h"
#include "model/load.h"
#include "model/xml_check.h"
#include "render/invoice_pdf.h"
#include "render/render_text.h"

namespace fakturon {
namespace {

// A file that appears at the chosen name while the PDF is built is never replaced; the next
// free number is taken instead. The bound only guards against a folder that keeps filling.
constexpr int kMaxNameAttempts = 100;

// "1 Unterposition" or "3 Unterpositionen".
std::string Counted(std::size_t n, const char* one, const char* many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

// "A, B und C".
std::string Listed(const std::vector<std::string>& items) {
  std::string r;
  for (std::size_t i = 0; i < items.size(); ++i)
    r += (i == 0 ? "" : i + 1 == items.size() ? " und " : ", ") + items[i];
  return r;
}

// "\"text\"" for each value.
std::vector<std::string> Quoted(const std::vector<std::string>& values) {
  std::vector<std::string> r;
  for (const std::string& v : values)
    r.push_back("\"" + v + "\"");
  return r;
}

// A payment instruction by its German name and code: "Barzahlung (Code 10)", "Code 70".
std::string MeansName(const TXPaymentMeans& m) {
  if (m.Code.empty())
    return "Zahlungsanweisung ohne Code";
  const std::string label = PaymentMeansText(m.Code);
  return label.rfind("Code ", 0) == 0 ? label : label + " (Code " + m.Code + ")";
}

// The notices of a conversion: supporting documents whose data cannot be read or are empty, an
// invoice currency the page has to assume; for a UBL source what the CII document has no place
// for (XRechnung extension sub-lines, third-party payments, preceding invoices after the first,
// payment instructions of a second kind and their second texts, payment references and
// mandates, document references of lines that are no object identifier).
std::vector<std::string> ConversionNotices(const TXInvoice& inv, bool originalEmbedded) {
  std::vector<std::string> notices;
  for (const TXAttachment& a : inv.Attachments) {
    const std::string name = !a.FileName.empty() ? a.FileName
                             : !a.Id.empty()     ? a.Id
                                                 : std::string("ohne Namen");
    if (a.InvalidData)
      notices.push_back(fmt::format("Anhang {}: ungültige Base64-Daten, nicht eingebettet", name));
    else if (a.EmptyData)
      notices.push_back(fmt::format("Anhang {}: leere Datei (BT-125), nicht eingebettet", name));
  }
  if (inv.Currency.empty())
    notices.push_back("Die Rechnung nennt keine Rechnungswährung (BT-5); die Ansicht nimmt Euro "
                      "an, die eingebetteten Rechnungsdaten nennen keine Währung.");
  if (inv.Syntax != TXSyntax::Ubl)
    return notices; // a CII source is embedded as it is
  // What the CII cannot hold is on the page; the embedded data keep it only in the UBL original.
  const std::string places =
      originalEmbedded ? "in der Ansicht und im eingebetteten UBL-Original (xrechnung-ubl.xml)."
                       : "nur in der Ansicht, da das UBL-Original nicht eingebettet wird.";
  auto stands = [&](std::size_t n) { return n == 1 ? "steht " + places : "stehen " + places; };
  auto where = [&](std::size_t n) { return "sie " + stands(n); };
  if (const std::size_t subLines = inv.SubLineCount(); subLines > 0)
    notices.push_back(fmt::format(
        "Die Rechnung enthält {} der XRechnung-Erweiterung (BG-DEX-01), die das CII-Format nicht "
        "aufnehmen kann; {}",
        Counted(subLines, "Unterposition", "Unterpositionen"), where(subLines)));
  if (const std::size_t payments = inv.ThirdPartyPayments.size(); payments > 0)
    notices.push_back(fmt::format(
        "Die Rechnung enthält {} der XRechnung-Erweiterung (BG-DEX-09), die das CII-Format nicht "
        "aufnehmen kann; {}",
        Counted(payments, "Zahlung Dritter", "Zahlungen Dritter"), where(payments)));
  if (inv.Preceding.size() > 1) {
    const int more = static_cast<int>(inv.Preceding.size()) - 1;
    notices.push_back(fmt::format(
        "Die Rechnung verweist auf {} vorausgegangene Rechnungen (BG-3), das CII-Format nimmt nur "
        "die erste auf (Nr. {}); {} in der Ansicht{}",
        inv.Preceding.size(), inv.Preceding.front().Number,
        more == 1 ? "die weitere steht" : "die weiteren stehen",
        originalEmbedded ? " und im eingebetteten UBL-Original (xrechnung-ubl.xml)."
                         : ", aber nicht in den eingebetteten Daten."));
  }

  const TCiiPaymentPlan plan = PlanCiiPayment(inv);
  if (!plan.LeftOut.empty()) {
    std::vector<std::string> names;
    for (std::size_t i : plan.LeftOut)
      names.push_back(MeansName(inv.PaymentMeans[i]));
    notices.push_back(fmt::format(
        "Die Rechnung nennt Zahlungsanweisungen verschiedener Art (BG-16); das CII-Format nimmt "
        "nur Anweisungen einer Art auf, hier {}. Nicht aufgenommen: {}; {}",
        MeansName(inv.PaymentMeans[plan.Written.empty() ? 0 : plan.Written.front()]), Listed(names),
        where(names.size())));
  }
  struct Left {
    const std::vector<std::string>& values;
    const char* what; // the plural with its business term
    const char* one;  // "einen", "eine"
    const std::string& written;
  };
  for (const Left& l :
       {Left{plan.TextsLeftOut, "Texte (BT-82)", "einen", plan.Text},
        Left{plan.ReferencesLeftOut, "Verwendungszwecke (BT-83)", "einen", plan.Reference},
        Left{plan.MandatesLeftOut, "Mandatsreferenzen (BT-89)", "eine", plan.Mandate}})
    if (!l.values.empty())
      notices.push_back(fmt::format("Die Zahlungsanweisungen (BG-16) nennen verschiedene {}, das "
                                    "CII-Format nimmt nur {} auf (\"{}\"); {} {}",
                                    l.what, l.one, l.written, Listed(Quoted(l.values)),
                                    stands(l.values.size())));

  std::vector<std::string> lineRefs;
  for (const TXLine& l : inv.Lines)
    for (const TXDocumentRef& d : l.DocumentRefs)
      lineRefs.push_back(fmt::format("{} (Position {}{})", d.Id,
                                     l.Id.empty() ? "ohne Nummer" : l.Id,
                                     d.TypeCode.empty() ? "" : ", Dokumentart " + d.TypeCode));
  if (lineRefs.size() == 1)
    notices.push_back(fmt::format(
        "Die Rechnung verweist in einer Position auf ein Dokument, das keine Objektkennung "
        "(BT-128, Dokumentart 130) ist und das das CII-Format an der Position nicht aufnehmen "
        "kann: {}; es {}",
        lineRefs.front(), stands(1)));
  else if (!lineRefs.empty())
    notices.push_back(fmt::format(
        "Die Rechnung verweist in Positionen auf {} Dokumente, die keine Objektkennung (BT-128, "
        "Dokumentart 130) sind und die das CII-Format an einer Position nicht aufnehmen kann: {}; "
        "{}",
        lineRefs.size(), Listed(lineRefs), where(lineRefs.size())));
  return notices;
}

// The characters that no installed face has, shown on the page as a replacement: named by code
// and as themselves, the first ones of a long list.
std::string MissingCharactersNotice(const std::vector<char32_t>& missing) {
  constexpr std::size_t kNamed = 10;
  std::string list;
  for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) {
    const char32_t c = missing[i];
    list += fmt::format("{}U+{:04X}", i ? ", " : "", static_cast<unsigned>(c));
    // A control or format character would not show itself; it is named by code alone.
    if (c > 0x20 && c != 0xFFFD)
      list += " (" + EncodeUtf8(std::u32string(1, c)) + ")";
  }
  if (missing.size() > kNamed)
    list += fmt::format(" und {} weitere", missing.size() - kNamed);
  return "Zeichen ohne Schrift auf der Seite ersetzt: " + list +
         ". Keine installierte Schrift enthält sie; die eingebetteten Rechnungsdaten enthalten "
         "sie unverändert.";
}

// A target folder that does not exist and cannot be created.
std::string FolderFailure(const std::string& folder, int err) {
  return fmt::format("Der Zielordner kann nicht angelegt werden ({}): {}", SystemErrorText(err),
                     folder);
}

// The default face resolves to its metric-compatible substitute by design; any other face that
// is not installed is worth a word.
std::string FontNotice(const std::string& requested, const TPdfInfo& info) {
  const std::string face = requested.empty() ? std::string(kDefaultFontName) : requested;
  if (!info.FontSubstituted || (face == kDefaultFontName && info.FontFamily == "Liberation Sans"))
    return std::string();
  return fmt::format("Die Schrift \"{}\" ist nicht installiert; die PDF-Dateien verwenden "
                     "stattdessen \"{}\".",
                     face, info.FontFamily);
}

// The invoice of a source: an XML file as it is, a hybrid PDF by its embedded invoice XML, whose
// failures to load name the embedded file.
TXInvoice LoadSource(Bytes bytes, const std::string& fileName, TConvertResult& r,
                     TSourceXml& source) {
  if (IsPdfData(bytes))
    r.Kind = SourceKind::HybridPdf; // also when no invoice can be read from it
  source = SourceXmlFromBytes(std::move(bytes));
  if (source.Kind == SourceKind::Xml)
    return LoadInvoiceFromBytes(std::move(source.Xml), fileName);
  r.EmbeddedXmlName = source.EmbeddedName;
  r.SourceProfile = source.Profile;
  try {
    TXInvoice inv = LoadInvoiceFromBytes(std::move(source.Xml), fileName);
    inv.SourceEmbeddedName = source.EmbeddedName;
    return inv;
  } catch (const Error& e) {
    throw Error(fmt::format("Eingebettete Datei \"{}\": {}", source.EmbeddedName, e.what()));
  }
}

// The names under which the new PDF embeds files besides the invoice data, as the rendering
// gives them: the UBL original, then the supporting documents.
std::vector<std::string> CarriedFileNames(const TXInvoice& inv, bool originalEmbedded) {
  const TEmbeddedNames embedded = EmbeddedFileNames(inv, originalEmbedded);
  std::vector<std::string> names;
  if (!embedded.Original.empty())
    names.push_back(embedded.Original);
  for (const std::string& n : embedded.Attachments)
    if (!n.empty())
      names.push_back(n);
  return names;
}

// The invoice's data of a result, for the programs to show.
void TakeInvoiceData(const TXInvoice& inv, TConvertResult& r) {
  r.Number = inv.Number;
  r.Seller = inv.Seller.DisplayName();
  r.Buyer = inv.Buyer.DisplayName();
  r.DocType = inv.DocTypeText();
  r.Profile = inv.ProfileText();
  r.Syntax = inv.SyntaxText();
  r.Currency = inv.DisplayCurrency();
  r.IssueDate = inv.IssueDate;
  r.Amount = inv.DuePayable;
}

// Checks a source without converting it: the XML of the file or of the hybrid PDF, whatever the
// loader would say about it; the invoice's data where the loader can read them.
void CheckSourceOnly(Bytes bytes, const std::string& fileName, TConvertResult& r) {
  if (IsPdfData(bytes))
    r.Kind = SourceKind::HybridPdf;
  TSourceXml source = SourceXmlFromBytes(std::move(bytes));
  r.EmbeddedXmlName = source.EmbeddedName;
  r.SourceProfile = source.Profile;
  r.Check = check::CheckInvoiceXml(std::as_bytes(std::span(source.Xml)));
  r.Message = VerdictLine(*r.Check);
  try {
    const TXInvoice inv = LoadInvoiceFromBytes(std::move(source.Xml), fileName);
    TakeInvoiceData(inv, r);
  } catch (const Error&) { // what the loader refuses, the check has named
  }
}

} // namespace

std::string PdfWriteFailure(const std::string& target, int err) {
  // A file in use is what the user can mend by closing a program; every other cause is named.
  if (err == 0 || err == EBUSY || err == ETXTBSY)
    return "Die PDF-Datei konnte nicht geschrieben werden (noch in einem anderen Programm "
           "geöffnet?): " +
           target;
  return fmt::format("Die PDF-Datei konnte nicht geschrieben werden ({}): {}", SystemErrorText(err),
                     target);
}

std::optional<std::string> PrepareOutputFolder(const std::string& folder) {
  if (int err = 0; !CreateDirectories(folder, &err))
    return FolderFailure(folder, err);
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return fmt::format("In den Zielordner kann nicht geschrieben werden ({}): {}",
                       SystemErrorText(errno), folder);
  return std::nullopt;
}

namespace {

// The failure being handled, as a result's Message: every failure the conversion expects is an
// Error with a German text; exhausted memory or threads get their German text, anything else
// is a fault of the program, reported with its technical text for the support. Called from
// within a catch block; never throws. A lack of memory is written into the message's own
// buffer, which PrepareConversion and FinishConversion reserve beforehand.
void SetFailureMessage(std::string& message, const std::string& target) noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      message.assign(kOutOfMemoryMessage);
    } catch (const FileWriteError& e) {
      message = PdfWriteFailure(target, e.Errno());
    } catch (const Error& e) {
      message = e.what();
    } catch (const std::system_error& e) {
      if (e.code() == std::errc::resource_unavailable_try_again)
        message.assign(kNoThreadMessage);
      else
        message =
            fmt::format("Interner Fehler bei der Umwandlung (technische Angabe: {}).", e.what());
    } catch (const std::exception& e) {
      message =
          fmt::format("Interner Fehler bei der Umwandlung (technische Angabe: {}).", e.what());
    } catch (...) {
      message.assign("Interner Fehler bei der Umwandlung.");
    }
  } catch (...) { // the text needed memory that is not there
    if (message.capacity() >= std::char_traits<char>::length(kOutOfMemoryMessage))
      message.assign(kOutOfMemoryMessage);
    else
      message.clear();
  }
}

// The file to write. Overwriting never replaces the source itself (a PDF converted into its own
// folder under its own name): the next numbered name is taken instead.
std::string TargetPath(const TPreparedConversion& p, bool overwrite, const std::string& source) {
  std::string path = UniqueTargetPath(p.Folder, p.BaseName, overwrite);
  for (int counter = 2; overwrite && SameFile(path, source); ++counter)
    path = UniqueTargetPath(p.Folder, fmt::format("{} ({})", p.BaseName, counter), true);
  return path;
}

// Prepares the conversion of the file, or of the bytes given for it (the file is not read then).
TPreparedConversion Prepare(const std::string& fileName, Bytes* given,
                            const TConvertOptions& options) {
  TPreparedConversion p;
  TConvertResult& r = p.Result;
  r.CheckOnly = options.CheckOnly;
  try {
    r.Message.reserve(kResourceMessageCapacity);
    r.Source = fileName;
    if (!given && !FileExists(fileName))
      throw Error(SpecialFileExists(fileName) ? "Keine reguläre Datei." : "Datei nicht gefunden.");
    Bytes bytes = given ? std::move(*given) : ReadFileBytes(fileName);
    if (options.CheckOnly) {
      CheckSourceOnly(std::move(bytes), fileName, r);
      return p;
    }
    TSourceXml source;
    TXInvoice inv = LoadSource(std::move(bytes), fileName, r, source);
    r.Check = check::CheckInvoiceXml(std::as_bytes(std::span(inv.RawXml)));
    inv.PartialAsInvoice = options.PartialAsInvoice;
    TakeInvoiceData(inv, r);
    if (options.Strict)
      if (std::string refusal = StrictRefusal(*r.Check); !refusal.empty())
        throw Error(refusal);
    if (inv.Lines.empty())
      throw Error("Die Rechnung enthält keine Positionen.");

    // The XML to embed: a CII source as it is, else the CII document written from the UBL.
    // The embedded XML is UTF-8: a CII source in another encoding is embedded transcoded.
    std::string written;
    if (inv.Syntax != TXSyntax::Cii)
      written = BuildCiiText(inv);
    else if (std::optional<std::string> utf8 = TranscodeXmlToUtf8(
                 {reinterpret_cast<const char*>(inv.RawXml.data()), inv.RawXml.size()}))
      written = std::move(*utf8);
    const std::span<const std::uint8_t> xml =
        inv.Syntax == TXSyntax::Cii && written.empty()
            ? std::span<const std::uint8_t>(inv.RawXml)
            : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(written.data()),
                                            written.size());

    p.Folder = options.OutputDir;
    if (p.Folder.empty())
      p.Folder = FolderOf(AbsolutePath(fileName));
    if (int err = 0; !CreateDirectories(p.Folder, &err))
      throw Error(FolderFailure(p.Folder, err));

    p.BaseName = TargetBaseName(options.Pattern, inv);
    TPdfOptions pdf;
    pdf.FontName = options.FontName;
    pdf.EmbedOriginal = options.EmbedOriginal;
    pdf.SourceName =
        source.Kind == SourceKind::HybridPdf ? source.EmbeddedName : FileNameOf(fileName);
    pdf.SubsetFonts = options.CompactPdf;
    pdf.GiroCode = options.GiroCode;
    if (options.CheckReportInPdf)
      pdf.Check = CheckSummaryOf(*r.Check);
    // The CII written from a UBL source gets the same check as the source: where the bindings
    // differ, it can break rules the original keeps. A CII source is embedded byte for byte, so
    // the source's check is already the embedded document's.
    std::vector<std::string> ciiNotices;
    if (inv.Syntax != TXSyntax::Cii) {
      r.CiiCheck = CheckWrittenCii(written);
      const std::vector<check::Finding> ciiOnly = CiiOnlyErrors(*r.Check, *r.CiiCheck);
      if (!ciiOnly.empty()) {
        ciiNotices = CiiOnlyNotices(ciiOnly, *r.CiiCheck, inv);
        if (pdf.Check)
          pdf.Check->EmbeddedCiiResult = CiiResultText(*r.CiiCheck);
      }
    }
    p.Pdf = RenderInvoicePdf(inv, xml, pdf);
    p.OriginalEmbedded = pdf.EmbedOriginal && !inv.RawXml.empty();
    p.Notices = ConversionNotices(inv, p.OriginalEmbedded);
    p.Notices.insert(p.Notices.end(), ciiNotices.begin(), ciiNotices.end());
    p.Notices.insert(p.Notices.end(), p.Pdf.Info.Notices.begin(), p.Pdf.Info.Notices.end());
    if (!p.Pdf.Info.MissingCharacters.empty())
      p.Notices.push_back(MissingCharactersNotice(p.Pdf.Info.MissingCharacters));
    r.FontNotice = FontNotice(pdf.FontName, p.Pdf.Info);
    r.Message = fmt::format("{} / {} → ZUGFeRD ({})", r.Profile, r.Syntax,
                            FacturXLevel(inv.CustomizationId));
    if (source.Kind == SourceKind::HybridPdf) {
      r.Message += "; Quelle: " + HybridSourceText(source);
      const std::string left = LeftBehindNotice(source, CarriedFileNames(inv, p.OriginalEmbedded));
      if (!left.empty())
        p.Notices.push_back(left);
    }
    if (options.KeepCiiXml && inv.Syntax != TXSyntax::Cii)
      p.CiiXml = std::move(written);
    p.Rendered = true;
  } catch (...) {
    r.Ok = false;
    SetFailureMessage(r.Message, r.Target);
    r.FontNotice.clear();
  }
  return p;
}

} // namespace

TPreparedConversion PrepareConversion(const std::string& fileName, const TConvertOptions& options) {
  return Prepare(fileName, nullptr, options);
}

TPreparedConversion PrepareConversion(Bytes source, const std::string& name,
                                      const TConvertOptions& options) {
  return Prepare(name, &source, options);
}

TConvertResult FinishConversion(TPreparedConversion&& prepared, const TConvertOptions& options) {
  TConvertResult r = std::move(prepared.Result);
  if (!prepared.Rendered)
    return r;
  try {
    r.Message.reserve(kResourceMessageCapacity);
    for (int attempt = 1;; ++attempt) {
      r.Target = TargetPath(prepared, options.Overwrite, r.Source);
      SetPdfFileName(prepared.Pdf.Pdf, prepared.Pdf.IdSource, r.Target);
      try {
        WriteFileAtomic(r.Target, prepared.Pdf.Pdf,
                        options.Overwrite ? WriteMode::Replace : WriteMode::NoReplace);
        break;
      } catch (const TargetExistsError&) {
        if (attempt >= kMaxNameAttempts)
          throw Error(fmt::format("Die PDF-Datei konnte nicht geschrieben werden (kein freier "
                                  "Dateiname nach {} Versuchen): {}",
                                  kMaxNameAttempts, r.Target));
      }
    }
    r.Ok = true;
    r.Notices = std::move(prepared.Notices);
    r.CiiXml = std::move(prepared.CiiXml);
  } catch (...) {
    r.Ok = false;
    SetFailureMessage(r.Message, r.Target);
    r.FontNotice.clear();
  }
  prepared.Pdf.Pdf = Bytes(); // the memory is given back before the next file
  return r;
}

TConvertResult ConvertFile(const std::string& fileName, const TConvertOptions& options) {
  return FinishConversion(PrepareConversion(fileName, options), options);
}

} // namespace fakturon

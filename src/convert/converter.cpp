#include "convert/converter.h"

#include <new>

#include <fmt/format.h>

#include "cii/cii_writer.h"
#include "convert/naming.h"
#include "model/error.h"
#include "model/files.h"
#include "model/load.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"

namespace fakturon {
namespace {

// A file that appears at the chosen name while the PDF is built is never replaced; the next
// free number is taken instead. The bound only guards against a folder that keeps filling.
constexpr int kMaxNameAttempts = 100;

const char* kSystemIccProfile = "/usr/share/color/icc/sRGB.icc";

} // namespace

std::string ResolveIccFile() {
  const std::string folder = JoinPath(UserCacheFolder(), "Fakturon");
  const std::string path = JoinPath(folder, "sRGB.icc");
  if (FileExists(path)) return path;
  try {
    if (!CreateDirectories(folder)) return kSystemIccProfile;
    const auto profile = SrgbIccProfile();
    // Written under a temporary name and renamed, so that a program running at the same time
    // never reads a half-written profile.
    WriteFileAtomic(path, profile.data(), profile.size(), WriteMode::Replace);
    return path;
  } catch (const std::exception&) {
    return kSystemIccProfile;
  }
}

TConvertResult ConvertFile(const std::string& fileName, const TConvertOptions& options) {
  TConvertResult r;
  r.Source = fileName;
  try {
    if (!FileExists(fileName)) throw Error("Datei nicht gefunden.");
    TXInvoice inv = LoadInvoice(fileName);
    inv.PartialAsInvoice = options.PartialAsInvoice;
    r.Number = inv.Number;
    r.Seller = inv.Seller.DisplayName();
    r.Buyer = inv.Buyer.DisplayName();
    r.DocType = inv.DocTypeText();
    r.Profile = inv.ProfileText();
    r.Syntax = inv.SyntaxText();
    r.Currency = inv.Currency;
    r.IssueDate = inv.IssueDate;
    r.Amount = inv.DuePayable;
    if (inv.Lines.empty()) throw Error("Die Rechnung enthält keine Positionen.");

    const Bytes xml = inv.Syntax == TXSyntax::sxCII ? inv.RawXml : BuildCiiXml(inv);

    std::string folder = options.OutputDir;
    if (folder.empty()) folder = FolderOf(AbsolutePath(fileName));
    CreateDirectories(folder); // a failure shows when the PDF is written

    const std::string base = TargetBaseName(options.Pattern, inv);
    TPdfOptions pdf;
    pdf.FontName = options.FontName;
    pdf.IccFile = ResolveIccFile();
    pdf.EmbedOriginal = options.EmbedOriginal;
    pdf.SourceName = FileNameOf(fileName);

    for (int attempt = 1;; ++attempt) {
      r.Target = UniqueTargetPath(folder, base, options.Overwrite);
      try {
        CreateInvoicePdf(inv, xml, r.Target, pdf,
                         options.Overwrite ? WriteMode::Replace : WriteMode::NoReplace);
        break;
      } catch (const TargetExistsError&) {
        if (attempt >= kMaxNameAttempts) throw FileWriteError("");
      }
    }
    r.Ok = true;
    r.Message = fmt::format("{} / {} → ZUGFeRD ({})", r.Profile, r.Syntax,
                            FacturXLevel(inv.CustomizationId));
  } catch (const FileWriteError&) {
    r.Ok = false;
    r.Message = "Die PDF-Datei konnte nicht geschrieben werden (noch in einem anderen Programm "
                "geöffnet?): " +
                r.Target;
  } catch (const std::bad_alloc&) {
    r.Ok = false;
    r.Message = "Nicht genügend Arbeitsspeicher.";
  } catch (const std::exception& e) {
    r.Ok = false;
    r.Message = e.what();
  }
  return r;
}

} // namespace fakturon

/*
 * Builds the final PDF/A-3 file for one invoice in memory. EmbeddedFileNames fixes the names of
 * the embedded files once, and the same result feeds both the renderer, which draws the page, and
 * the attachment list. RenderInvoicePdf sets up the renderer, draws the page, then fills the
 * document metadata and Factur-X fields, adds the embedded files and saves. The bytes are returned
 * with the file ID source and the font and notice information the renderer collected.
 */
#include "render/invoice_pdf.h"

#include <fmt/format.h>

#include "base/text.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

TEmbeddedNames EmbeddedFileNames(const TXInvoice& invoice, bool embedOriginal) {
  TEmbeddedNames names;
  AttachmentNames used; // holds both names of the invoice data
  // The original is named before any attachment, so it claims its name first and a supporting
  // document with the same file name gets the unique variant.
  if (embedOriginal && invoice.Syntax == TXSyntax::Ubl && !invoice.RawXml.empty())
    names.Original = UniqueAttachmentName("xrechnung-ubl.xml", used);
  // An attachment without data gets an empty entry rather than none, so index i here stays index i
  // of invoice.Attachments, which the attachment loop in RenderInvoicePdf relies on.
  for (const TXAttachment& a : invoice.Attachments)
    names.Attachments.push_back(a.Data.empty()
                                    ? std::string()
                                    : UniqueAttachmentName(!a.FileName.empty() ? a.FileName
                                                           : !a.Id.empty()     ? a.Id
                                                                               : "Anhang",
                                                           used));
  return names;
}

std::string BareMimeType(std::string_view mimeType) {
  // Only the text before the first ';' counts, after Trim and AsciiLower. For example, "Text/HTML
  // ; charset=utf-8" becomes "text/html". An empty or slash-less value becomes
  // application/octet-stream.
  const std::string bare = AsciiLower(Trim(mimeType.substr(0, mimeType.find(';'))));
  return bare.find('/') == std::string::npos ? std::string("application/octet-stream") : bare;
}

TRenderedPdf RenderInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                              const TPdfOptions& options) {
  const std::string face =
      options.FontName.empty() ? std::string(kDefaultFontName) : options.FontName;
  TRenderer r(invoice, face, options.IccFile);
  r.GiroCode = options.GiroCode;
  const TEmbeddedNames names = EmbeddedFileNames(invoice, options.EmbedOriginal);
  // The names must reach the renderer before DrawInvoice, because the page refers to the documents
  // by these names.
  r.AttachmentFileNames = names.Attachments;
  // The renderer holds a pointer into options, which stays valid for the whole call.
  r.Check = options.Check ? &*options.Check : nullptr;
  r.DrawInvoice();

  TPdfDocument& doc = r.Doc;
  const std::string docType = invoice.DocTypeText();
  const std::string& seller = invoice.Seller.DisplayName();
  doc.Title = docType + " " + invoice.Number + " – " + seller;
  doc.Author = seller;
  doc.Subject = fmt::format("{} Nr. {} vom {} an {}", docType, invoice.Number,
                            FmtDate(invoice.IssueDate), invoice.Buyer.DisplayName());
  doc.Keywords = "ZUGFeRD, Factur-X, XRechnung, E-Rechnung, " + invoice.Number;
  doc.Creator = "Fakturon";
  doc.Producer = "Fakturon (Velto IT Hollwede GmbH)";

  // One level value drives the embedded file name and the declared conformance, so the two cannot
  // disagree.
  const std::string level = FacturXLevel(invoice.CustomizationId);
  const std::string xmlName = InvoiceXmlFileName(level);
  doc.FacturX = true;
  doc.FacturXFileName = xmlName;
  doc.FacturXConformance = level;
  doc.FacturXDocType = "INVOICE";

  // The invoice and xml outlive the document: their bytes are embedded without copies.
  doc.AddAttachmentRef(xmlName, "text/xml", "Rechnungsdaten ZUGFeRD / Factur-X (CII)",
                       "Alternative", xml);
  if (!names.Original.empty())
    doc.AddAttachmentRef(names.Original, "text/xml",
                         "Original-X-Rechnung (UBL) " + options.SourceName, "Source",
                         invoice.RawXml);

  // Indexes names.Attachments in step with invoice.Attachments. The empty-data entries are skipped
  // here as they got no name.
  for (std::size_t i = 0; i < invoice.Attachments.size(); ++i) {
    const TXAttachment& a = invoice.Attachments[i];
    if (a.Data.empty())
      continue;
    // The file's bytes stay as they are; its declared type loses any parameters.
    doc.AddAttachmentRef(names.Attachments[i], BareMimeType(a.MimeType),
                         JoinNonEmpty({a.Id, a.Description}, " – "), "Supplement", a.Data);
  }

  doc.SubsetFonts = options.SubsetFonts;
  TRenderedPdf rendered;
  // An empty name is passed because the final file name is chosen later.
  rendered.Pdf = doc.SaveToBytes(std::string());
  rendered.IdSource = doc.IdSource();
  rendered.Info = TPdfInfo{r.RegularFont().Family(), r.RegularFont().Substituted(),
                           doc.MissingCharacters(), r.Notices};
  return rendered;
}

} // namespace fakturon

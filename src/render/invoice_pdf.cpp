#include "render/invoice_pdf.h"

#include <fmt/format.h>

#include "base/text.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

TRenderedPdf RenderInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                              const TPdfOptions& options) {
  const std::string face =
      options.FontName.empty() ? std::string(kDefaultFontName) : options.FontName;
  TRenderer r(invoice, face, options.IccFile);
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

  const std::string level = FacturXLevel(invoice.CustomizationId);
  const std::string xmlName = InvoiceXmlFileName(level);
  doc.FacturX = true;
  doc.FacturXFileName = xmlName;
  doc.FacturXConformance = level;
  doc.FacturXDocType = "INVOICE";

  // The invoice and xml outlive the document: their bytes are embedded without copies.
  doc.AddAttachmentRef(xmlName, "text/xml", "Rechnungsdaten ZUGFeRD / Factur-X (CII)",
                       "Alternative", xml);
  AttachmentNames used; // holds both names of the invoice data

  if (options.EmbedOriginal && invoice.Syntax == TXSyntax::sxUBL && !invoice.RawXml.empty())
    doc.AddAttachmentRef(UniqueAttachmentName("xrechnung-ubl.xml", used), "text/xml",
                         "Original-X-Rechnung (UBL) " + options.SourceName, "Source",
                         invoice.RawXml);

  for (const TXAttachment& a : invoice.Attachments) {
    if (a.Data.empty())
      continue;
    const std::string& name = !a.FileName.empty() ? a.FileName : !a.Id.empty() ? a.Id : "Anhang";
    const std::string mime = a.MimeType.empty() ? "application/octet-stream" : a.MimeType;
    doc.AddAttachmentRef(UniqueAttachmentName(name, used), mime,
                         JoinNonEmpty({a.Id, a.Description}, " – "), "Supplement", a.Data);
  }

  doc.SubsetFonts = options.SubsetFonts;
  TRenderedPdf rendered;
  rendered.Pdf = doc.SaveToBytes(std::string());
  rendered.IdSource = doc.IdSource();
  rendered.Info =
      TPdfInfo{r.RegularFont().Family(), r.RegularFont().Substituted(), doc.MissingCharacters()};
  return rendered;
}

TPdfInfo CreateInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                          const std::string& fileName, const TPdfOptions& options, WriteMode mode) {
  TRenderedPdf rendered = RenderInvoicePdf(invoice, xml, options);
  SetPdfFileName(rendered.Pdf, rendered.IdSource, fileName);
  WriteFileAtomic(fileName, rendered.Pdf, mode);
  return rendered.Info;
}

} // namespace fakturon

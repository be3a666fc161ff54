#pragma once
// Lays one invoice out as a German A4 document: letterhead and addresses, notes and the line
// item table, totals, payment information and further details, and the footer of every page.
// Positions are millimetres from the top-left corner, text is placed by its baseline.

#include <string>
#include <string_view>
#include <vector>

#include "model/invoice.h"
#include "pdf/pdf_document.h"
#include "render/check_summary.h"
#include "render/girocode.h"
#include "render/layout.h"

namespace fakturon {

class TRenderer {
public:
  // Registers the regular (F1) and bold (F2) variant of the face; font errors propagate.
  TRenderer(const TXInvoice& inv, const std::string& font, const std::string& icc);
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // The whole document: the drawing steps below, once each in their order.
  void DrawInvoice();

  // The drawing steps, called once each in this order.
  void DrawHeader(); // opens the first page
  void DrawLineItems();
  void DrawTotals();
  void DrawPayment();
  void DrawDetails();
  void DrawCheckReport(); // the section "Prüfbericht", when Check has one
  void DrawFooters();     // needs the final page count

  // Building blocks of the sections.
  static double LineHeight(double size) { return size * 0.43; }
  void UseFont(bool bold, double size);
  void UseColor(TRgb c);       // fill and text
  void UseStrokeColor(TRgb c); // lines
  void TextColor();
  void MutedColor();
  void AccentColor();
  // Paragraphs split at line feeds (carriage returns dropped), each wrapped in the current font.
  std::vector<std::string> WrapLines(std::string_view s, double maxWidth);
  // Opens a continuation page when a block of this height does not fit above the limit.
  void EnsureSpace(double height);
  // EnsureSpace for a block that should not be split: a block taller than a page is left to
  // break where it must. keepAfter > 0 makes the block the last before the document's closing
  // block, which needs that much room below it (ClosingBlockHeight): the two then stand on one
  // page, so that a last page never holds the closing block alone.
  void KeepTogether(double height, double keepAfter = 0);
  // The height a page offers below its continuation heading (and the table header in a table).
  double PageRoom() const;
  // Keeps the document's closing block of this height on one page: on this one, down to
  // kClosingBlockLimit if need be, else on a new page.
  void KeepClosingBlock(double height);
  void ContinuationPage();
  void TextBlock(double x, double maxWidth, std::string_view s, double size, bool bold, bool muted);
  void SectionTitle(std::string_view title);
  // Label at the content's left edge, value from kValueX wrapped at valueWidth, both kept
  // together on one page; nothing for a blank value. keepAfter: room the row keeps below it on
  // its page (KeepWithClosingBlock).
  void LabelRow(std::string_view label, std::string_view value, double keepAfter = 0,
                double valueWidth = kValueWidth);
  // The height LabelRow advances by.
  double LabelRowHeight(std::string_view label, std::string_view value,
                        double valueWidth = kValueWidth);
  // A section of label rows under its title; nothing at all when every value is blank. A
  // section that fits on a page is kept together when together is set; its last row keeps
  // keepAfter below it.
  struct TLabelValue {
    std::string Label, Value;
  };
  void LabelSection(std::string_view title, const std::vector<TLabelValue>& rows,
                    bool together = false, double keepAfter = 0);
  // One wrapped line of a line item's description or details, in its size.
  struct TDetailText {
    std::string Text;
    double Size;
  };
  void TableHeader();
  // Shortens text with "…" until it is at most maxWidth wide in the current font (or has
  // shrunk to minChars characters, the ellipsis included).
  std::string Shorten(std::string text, double maxWidth, std::size_t minChars = 4);
  std::string FmtMoney(const Decimal& x) const;

  // The seller's name in the letterhead: wrapped in bold 15, else in bold 12 when that takes
  // more than two lines, shortened after three; Complete tells whether all of it is shown.
  struct TLetterheadName {
    double Size = 15;
    std::vector<std::string> Lines;
    bool Complete = true;
  };
  TLetterheadName LetterheadName();

  // The sections between the totals and the closing block, as rows (an empty list: nothing
  // to draw).
  std::vector<TLabelValue> PaymentRows();
  std::vector<TLabelValue> FurtherDetailRows();
  std::vector<TLabelValue> SupportingDocumentRows();
  // The facts of the electronic invoice for the closing block, blank ones left out.
  std::vector<TLabelValue> ElectronicInvoiceRows();
  // "Diese Ansicht wurde ... erzeugt. Maßgeblich sind ...": the document's last words.
  std::string ClosingNote() const;
  // The rows of the closing block wrapped in their columns: the rows before Split on the left,
  // the others on the right; Lines is the taller column's count.
  struct TClosingLayout {
    std::vector<TLabelValue> Rows;
    std::vector<std::vector<std::string>> Values;
    std::size_t Split = 0;
    std::size_t Lines = 0;
  };
  TClosingLayout ClosingLayout();
  // The height of the closing block ("Elektronische Rechnung" and the closing note), measured
  // once.
  double ClosingBlockHeight();

  // The footer's columns of seller data, shortened (the legal information wrapped).
  struct TFooter {
    std::vector<std::vector<std::string>> Columns;
    bool LegalInfoInFull = false; // the legal information does not fit: "Weitere Angaben" has it
  };
  TFooter Footer();

  TPdfDocument Doc;
  const TXInvoice& Inv;
  // Draw the GiroCode into the payment information where the invoice allows one.
  bool GiroCode = false;
  // What the rendering tells the user about the file: why a GiroCode asked for is missing.
  std::vector<std::string> Notices;
  // For each supporting document the name it is embedded under, empty when it is not embedded
  // (EmbeddedFileNames); without entries the page names the documents by their file names.
  std::vector<std::string> AttachmentFileNames;
  // The check of the source, shown in the closing block and the report section; none: neither.
  const TCheckSummary* Check = nullptr;
  double Y = 0;         // baseline of the next line on the current page
  bool InTable = false; // a page break repeats the table header

  // The regular face of the rendering (F1).
  const TPdfFont& RegularFont() const { return *FReg; }

private:
  // Parts of the first page's header, top to bottom. The address field and the reference
  // block return the baseline below their last line.
  void Letterhead();
  void SenderLine();
  double AddressField();
  double ReferenceBlock();
  void BodyHeading(double top);

  // Column widths and alignment of the line item table, from all lines and sub-lines.
  void MeasureTable();
  void MeasureLine(const TXLine& line, double& idWidth);
  void LineItemRow(const TXLine& line);
  // A sub-line (BG-DEX-01) at depth 1 and deeper, indented under its parent, then its own
  // sub-lines.
  void SubLineRows(const TXLine& parent, int depth);
  // The figures of a row's first line. The VAT column and the amount of a sub-line are drawn
  // in the regular face: only the lines add up to the total.
  void LineItemFigures(const TXLine& line, bool subLine);
  // Description and detail lines under a line's name, wrapped to width, as drawn.
  std::vector<TDetailText> LineDetails(const TXLine& line, double width);
  // Draws them from x, muted, each line where the page has room for it.
  void DrawDetails(double x, const std::vector<TDetailText>& details);
  void AmountDue(double keepAfter);
  // The payment sentence in a tinted box across the content's width, from the baseline Y.
  void PaymentSentenceBox(const std::vector<std::string>& lines);
  // The code's modules with their quiet zone in a square of side `side` from (x, y), and the
  // caption under it.
  void DrawGiroCode(const TQrCode& code, double x, double y, double side);

  // Sections of DrawDetails, each only when it has content (the last always has).
  void FurtherDetails();
  void SupportingDocuments();
  void ElectronicInvoice();

  // The check's table: its header, and the cells of a finding wrapped in their columns.
  void CheckTableHeader();
  std::vector<std::vector<std::string>> CheckRowLines(const TCheckFindingRow& f);
  // Text wrapped in the current font at its blanks and before the "/" of an XML path.
  std::vector<std::string> WrapPath(std::string_view s, double maxWidth);

  double FPageLimit = kPageBreakLimit; // text baselines stay above it
  TPdfFont* FReg = nullptr;
  TPdfFont* FBold = nullptr;
  // The line item table as measured by MeasureTable.
  double FIdWidth = kColumnIdWidth;                    // position column
  double FNameX = kColumnNameX;                        // names, descriptions and sub-lines
  double FNameRight = kColumnNameX + kColumnNameWidth; // names end here
  double FQuantityFraction = 0;               // widest decimal part of a quantity, 0: right-aligned
  double FPriceFraction = 0;                  // widest decimal part of a price, 0: right-aligned
  double FQuantityWhole = 0, FPriceWhole = 0; // widest part before the comma
  double FQuantityWidest = 0, FPriceWidest = 0; // widest figure
  double FUnitWidest = 0;                       // widest unit
  double FClosingHeight = -1;                   // ClosingBlockHeight, once measured
};

} // namespace fakturon

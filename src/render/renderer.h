#pragma once
// Lays one invoice out as a German A4 document: letterhead and addresses, notes and the line
// item table, totals, payment information and further details, and the footer of every page.
// Positions are millimetres from the top-left corner, text is placed by its baseline.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/invoice.h"
#include "pdf/pdf_document.h"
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
  void DrawFooters(); // needs the final page count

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
  // Keeps the document's closing block of this height on one page: on this one, down to
  // kClosingBlockLimit if need be, else on a new page.
  void KeepClosingBlock(double height);
  void ContinuationPage();
  void TextBlock(double x, double maxWidth, std::string_view s, double size, bool bold, bool muted);
  void SectionTitle(std::string_view title);
  // Label at the content's left edge, value wrapped from kValueX; nothing for a blank value.
  void LabelRow(std::string_view label, std::string_view value);
  // A section of label rows under its title; nothing at all when every value is blank.
  struct TLabelValue {
    std::string Label, Value;
  };
  void LabelSection(std::string_view title, const std::vector<TLabelValue>& rows);
  void TableHeader();
  // Shortens text with "…" until it is at most maxWidth wide in the current font (or has
  // shrunk to minChars characters, the ellipsis included).
  std::string Shorten(std::string text, double maxWidth, std::size_t minChars = 4);
  std::string FmtMoney(double x) const;

  // The footer's columns of seller data, shortened (the legal information wrapped).
  struct TFooter {
    std::vector<std::vector<std::string>> Columns;
    bool LegalInfoInFull = false; // the legal information does not fit: "Weitere Angaben" has it
  };
  TFooter Footer();

  TPdfDocument Doc;
  const TXInvoice& Inv;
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

  // Column widths and alignment of the line item table, from all lines of the invoice.
  void MeasureTable();
  void LineItemRow(const TXLine& line);
  // The figures of a row's first line, with the first line of the wrapped position.
  void LineItemFigures(const TXLine& line, const std::string& firstIdLine);
  void AmountDue();

  // Sections of DrawDetails, each only when it has content (the last always has).
  void FurtherDetails();
  void SupportingDocuments();
  void ElectronicInvoice();

  double FPageLimit = kPageBreakLimit; // text baselines stay above it
  TPdfFont* FReg = nullptr;
  TPdfFont* FBold = nullptr;
  // The line item table as measured by MeasureTable.
  double FIdWidth = kColumnIdWidth;    // position column
  double FNameX = kColumnNameX;        // names, descriptions and sub-lines
  double FQuantityFraction = 0;        // widest decimal part of a quantity
  double FPriceFraction = 0;           // widest decimal part of a price
  std::set<std::string> FAmbiguousVat; // VAT column texts that stand for several categories
};

} // namespace fakturon

#pragma once
// Page geometry and colours of the rendered invoice. Lengths are millimetres from the top-left
// corner of the A4 page; y values of text are baselines.

#include <cstddef>
#include <cstdint>

namespace fakturon {

// An sRGB colour, 8 bits per component.
struct TRgb {
  std::uint8_t R = 0, G = 0, B = 0;
};

// Colours.
inline constexpr TRgb kTextColor{25, 25, 25};
inline constexpr TRgb kMutedColor{105, 105, 105};            // labels, secondary text, footer
inline constexpr TRgb kAccentColor{82, 159, 53};             // title, section titles, main rules
inline constexpr TRgb kBandColor{236, 240, 233};             // table header, amount due box
inline constexpr TRgb kSenderRuleColor{160, 160, 160};       // under the sender line
inline constexpr TRgb kContinuationRuleColor{200, 200, 200}; // under a continuation heading
inline constexpr TRgb kRowRuleColor{215, 215, 215};          // between line items
inline constexpr TRgb kTotalsRuleColor{120, 120, 120};       // above the grand total

// The content column; notes, section titles and text blocks span all of it.
inline constexpr double kContentLeft = 20;
inline constexpr double kContentRight = 190;
inline constexpr double kContentWidth = kContentRight - kContentLeft; // 170

// Page flow: text baselines stay above the limit, the footer below it.
inline constexpr double kPageBreakLimit = 268;
// The document's closing block (the electronic invoice and the closing note) may go down to this
// limit rather than open a page for a few lines: its last baseline stays more than 5 mm above
// the footer rule.
inline constexpr double kClosingBlockLimit = 272;
inline constexpr double kContinuationHeadingY = 14; // seller name and heading of later pages
inline constexpr double kContinuationRuleY = 16.5;
inline constexpr double kContinuationTop = 26; // first baseline below the heading

// Letterhead of the first page.
inline constexpr double kLetterheadNameY = 20; // seller name; the title sits right of it
inline constexpr double kLetterheadTitleY = 20.5;
inline constexpr double kLetterheadAddressY = 25;
inline constexpr double kLetterheadContactY = 29;
inline constexpr double kLetterheadRuleY = 32;

// Sender line above the address field, underlined up to a width.
inline constexpr double kSenderLineY = 47;
inline constexpr double kSenderRuleY = 48;
inline constexpr double kSenderRuleMaxWidth = 85;

// Address field of the recipient; it ends before the reference block, as the sender line
// above it does.
inline constexpr double kAddressTop = 54;
inline constexpr double kAddressStep = 4.7;
inline constexpr double kAddressWidth = 95;

// Reference block right of the address field: labels from x, values right-aligned at the
// content's right edge.
inline constexpr double kReferenceX = 118;
inline constexpr double kReferenceTop = 47;
inline constexpr double kReferenceStep = 4.6;
inline constexpr double kReferenceValueMinWidth = 20;
inline constexpr double kReferenceValueMaxWidth = 39;

// The body heading sits this far below the address field and the reference block, but not
// above the minimum.
inline constexpr double kBodyHeadingGap = 8;
inline constexpr double kBodyHeadingMinY = 98;

// A section title needs this much room below the current line (else it opens a new page) and
// advances by the second.
inline constexpr double kSectionTitleSpace = 16;
inline constexpr double kSectionTitleAdvance = 10.5;
// A section up to this height is kept whole with the closing block that follows it.
inline constexpr double kShortSection = 40;

// Label rows: labels at the content's left edge, values wrapped from kValueX.
inline constexpr double kLabelWidth = 43; // labels end before the values
inline constexpr double kValueX = 65;
inline constexpr double kValueWidth = 125;

// The table header advances Y by this much.
inline constexpr double kTableHeaderAdvance = 6.5;

// Columns of the line item table.
inline constexpr double kColumnPosX = 21;
// The position column is as wide as the widest position of the invoice (20 digits fit), at least
// kColumnIdWidth; the name keeps its distance to it. A position wider than kColumnIdMaxWidth
// wraps between its words, a word wider than that within itself.
inline constexpr double kColumnIdWidth = 7;
inline constexpr double kColumnIdMaxWidth = 36;
inline constexpr double kColumnIdGap = 2;
inline constexpr double kColumnNameX = kColumnPosX + kColumnIdWidth + kColumnIdGap; // 30
inline constexpr double kColumnNameWidth = 72;
inline constexpr double kColumnQuantityRight = 120;
inline constexpr double kColumnUnitX = 122;
inline constexpr double kColumnPriceRight = 152;
inline constexpr double kColumnVatRight = 166;
inline constexpr double kColumnTotalRight = 189;
inline constexpr double kColumnGap = 2;     // at least between a figure and its neighbour
inline constexpr double kSubLineWidth = 90; // descriptions and sub-lines under the name
inline constexpr double kNameStep = 3.87;   // LineHeight(9), rounded as the layout states it
// Sub-lines of the XRechnung extension: rows in a smaller face, indented under their line by
// their depth (up to a few levels), identifier and name in the name column, figures in the
// table's columns.
inline constexpr double kSubLineSize = 8.5;
inline constexpr double kSubLineIndent = 4;
inline constexpr int kSubLineMaxIndentLevels = 6;
inline constexpr double kSubLineIdMaxWidth = 24;
inline constexpr double kSubLineMinWidth = 20;

// Totals: labels from x, amounts right-aligned at the content's right edge.
inline constexpr double kTotalsLabelX = 108;
inline constexpr double kTotalsLabelMaxWidth = 58;
inline constexpr double kTotalsLabelGap = 3;    // at least this far from the widest amount
inline constexpr double kAmountDueHeight = 9.5; // what the amount due advances by
inline constexpr double kDueBoxX = 106;         // the box of the amount due
inline constexpr double kDueBoxWidth = 85;
inline constexpr double kDueAmountRight = 189.5;

// The payment sentence at the top of the payment information: a tinted box across the content
// with an accent bar on its left, the text wrapped inside.
inline constexpr double kSentenceSize = 9;
inline constexpr double kSentenceX = kContentLeft + 3;
inline constexpr double kSentenceWidth = kContentWidth - 5;
inline constexpr double kSentenceTopGap = 1;     // first baseline below the section's first row
inline constexpr double kSentenceBoxAbove = 4;   // box top above the first baseline
inline constexpr double kSentenceBoxBelow = 1.6; // box bottom below the last baseline
inline constexpr double kSentenceRowGap = 4.5;   // first row's baseline below the box

// The GiroCode beside the payment rows: a square with the quiet zone of four modules, the
// symbol itself flush with the content's right edge, its caption centred below.
inline constexpr double kGiroCodeSide = 27;        // at least, quiet zone included
inline constexpr double kGiroCodeMinModule = 0.38; // larger codes grow beyond kGiroCodeSide
inline constexpr int kGiroCodeQuietModules = 4;
inline constexpr double kGiroCodeTopAbove = 4.5; // square's top above the first row's baseline
inline constexpr double kGiroCodeCaptionSize = 7.5;
inline constexpr double kGiroCodeCaptionGap = 2.6; // caption baseline below the square
inline constexpr double kGiroCodeBelowCaption = 4; // next baseline below the caption
inline constexpr double kGiroCodeValueGap = 1;     // values end this far before the square

// The closing block: the facts of the electronic invoice in two columns, small.
inline constexpr double kClosingSize = 7.5;
inline constexpr double kClosingRightColumnX = 107;
inline constexpr double kClosingColumnWidth = 83;
inline constexpr double kClosingLabelWidth = 23;

// Footer of every page: a rule, three columns of seller data and the product line with the
// page number at the bottom.
inline constexpr double kFooterRule = 274;
inline constexpr double kFooterTop = 278;
inline constexpr double kFooterStep = 3.2;
inline constexpr double kFooterColumnX[] = {kContentLeft, 78, 136};
inline constexpr double kFooterColumnWidth = 56;
inline constexpr std::size_t kFooterLegalRows = 4; // third column, above the page number
inline constexpr std::size_t kFooterFirstRows = 5; // first column, down to the product line
inline constexpr double kFooterBottom = 292;
inline constexpr double kFooterProductWidth = 80;

} // namespace fakturon

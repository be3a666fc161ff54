#include "render/renderer.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "model/code_lists.h"
#include "render/render_text.h"

namespace fakturon {

namespace {

// Floating-point sums of line heights may exceed an exact limit by a few ulps.
constexpr double kTolerance = 1e-9;

// The entries that are not blank, trimmed.
std::vector<std::string> NonEmptyLines(std::initializer_list<std::string> entries) {
  std::vector<std::string> r;
  for (const std::string& e : entries) {
    std::string t = Trim(e);
    if (!t.empty())
      r.push_back(std::move(t));
  }
  return r;
}

} // namespace

TRenderer::TRenderer(const TXInvoice& inv, const std::string& font, const std::string& icc)
    : Doc(icc), Inv(inv) {
  FReg = Doc.AddFont(font, false);
  FBold = Doc.AddFont(font, true);
}

void TRenderer::DrawInvoice() {
  DrawHeader();
  DrawLineItems();
  DrawTotals();
  DrawPayment();
  DrawDetails();
  DrawCheckReport();
  DrawFooters();
}

void TRenderer::UseFont(bool bold, double size) {
  Doc.SetFont(bold ? FBold : FReg, size);
}
void TRenderer::UseColor(TRgb c) {
  Doc.SetColor(c.R, c.G, c.B);
}
void TRenderer::UseStrokeColor(TRgb c) {
  Doc.SetStrokeColor(c.R, c.G, c.B);
}
void TRenderer::TextColor() {
  UseColor(kTextColor);
}
void TRenderer::MutedColor() {
  UseColor(kMutedColor);
}
void TRenderer::AccentColor() {
  UseColor(kAccentColor);
}

std::string TRenderer::FmtMoney(const Decimal& x) const {
  return fakturon::FmtMoney(x, Inv.DisplayCurrency());
}

std::vector<std::string> TRenderer::WrapLines(std::string_view s, double maxWidth) {
  std::string text;
  text.reserve(s.size());
  for (char c : s)
    if (c != '\r')
      text.push_back(c);
  std::vector<std::string> lines;
  for (const std::string& paragraph : Split(text, '\n')) {
    std::vector<std::string> wrapped = Doc.WrapText(paragraph, maxWidth);
    for (std::string& l : wrapped)
      lines.push_back(std::move(l));
  }
  return lines;
}

void TRenderer::EnsureSpace(double height) {
  if (Y + height > FPageLimit + kTolerance)
    ContinuationPage();
}

double TRenderer::PageRoom() const {
  return kPageBreakLimit - kContinuationTop - (InTable ? kTableHeaderAdvance : 0);
}

void TRenderer::KeepTogether(double height, double keepAfter) {
  if (keepAfter > 0 && height + keepAfter <= PageRoom()) {
    // The closing block may go down to kClosingBlockLimit (KeepClosingBlock).
    if (Y + height + keepAfter > kClosingBlockLimit + kTolerance)
      ContinuationPage();
    return;
  }
  if (height <= PageRoom())
    EnsureSpace(height);
}

void TRenderer::KeepClosingBlock(double height) {
  if (Y + height <= kPageBreakLimit + kTolerance)
    return;
  // The end of the document takes the room down to kClosingBlockLimit rather than opening a
  // page for a few lines; a block that does not fit there either moves to a new page whole.
  if (Y + height <= kClosingBlockLimit + kTolerance)
    FPageLimit = kClosingBlockLimit;
  else
    ContinuationPage();
}

void TRenderer::ContinuationPage() {
  Doc.NewPage();
  UseFont(false, 9);
  const std::string before = Inv.DocTypeText() + " Nr. ";
  const std::string after = " vom " + FmtDate(Inv.IssueDate) + " – Fortsetzung";
  std::string heading = before + Inv.Number + after;
  // A very long number is shortened here: the first page shows it in full, and the heading
  // must stay on the page and leave room for the seller's name.
  if (const double room = kContentWidth - 25; Doc.TextWidth(heading) > room)
    heading =
        before +
        Shorten(Inv.Number, std::max(10.0, room - Doc.TextWidth(before) - Doc.TextWidth(after))) +
        after;
  const double headingWidth = Doc.TextWidth(heading);
  UseFont(true, 9);
  TextColor();
  // A long seller name stops before the heading on the right.
  Doc.TextOut(kContentLeft, kContinuationHeadingY,
              Shorten(Inv.Seller.DisplayName(), std::max(20.0, kContentWidth - headingWidth - 5)));
  UseFont(false, 9);
  MutedColor();
  Doc.TextRight(kContentRight, kContinuationHeadingY, heading);
  UseStrokeColor(kContinuationRuleColor);
  Doc.Line(kContentLeft, kContinuationRuleY, kContentRight, kContinuationRuleY, 0.2);
  TextColor();
  Y = kContinuationTop;
  if (InTable)
    TableHeader();
}

void TRenderer::TextBlock(double x, double maxWidth, std::string_view s, double size, bool bold,
                          bool muted) {
  UseFont(bold, size);
  const double lh = LineHeight(size);
  for (const std::string& line : WrapLines(s, maxWidth)) {
    EnsureSpace(lh);
    UseFont(bold, size);
    if (muted)
      MutedColor();
    else
      TextColor();
    Doc.TextOut(x, Y, line);
    Y += lh;
  }
  TextColor();
}

void TRenderer::SectionTitle(std::string_view title) {
  EnsureSpace(kSectionTitleSpace);
  Y += 4;
  UseFont(true, 10);
  AccentColor();
  Doc.TextOut(kContentLeft, Y, title);
  UseStrokeColor(kAccentColor);
  Doc.Line(kContentLeft, Y + 1.5, kContentRight, Y + 1.5, 0.3);
  TextColor();
  Y += 6.5; // kSectionTitleAdvance in all
}

double TRenderer::LabelRowHeight(std::string_view label, std::string_view value,
                                 double valueWidth) {
  if (IsBlank(value))
    return 0;
  UseFont(false, 8.5);
  const std::size_t lines =
      std::max(WrapLines(label, kLabelWidth).size(), WrapLines(value, valueWidth).size());
  return LineHeight(8.5) * static_cast<double>(lines);
}

void TRenderer::LabelRow(std::string_view label, std::string_view value, double keepAfter,
                         double valueWidth) {
  if (IsBlank(value))
    return;
  const double lh = LineHeight(8.5);
  UseFont(false, 8.5);
  // A label of the data (a document identifier) may be long: it wraps before the values.
  const std::vector<std::string> labelLines = WrapLines(label, kLabelWidth);
  const std::vector<std::string> lines = WrapLines(value, valueWidth);
  const std::size_t rows = std::max(labelLines.size(), lines.size());
  KeepTogether(lh * static_cast<double>(rows), keepAfter);
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0)
      EnsureSpace(lh);
    // A row taller than a page keeps at least its last line with the closing block.
    if (i + 1 == rows && keepAfter > 0 && Y + lh + keepAfter > kClosingBlockLimit + kTolerance)
      ContinuationPage();
    UseFont(false, 8.5);
    if (i < labelLines.size()) {
      MutedColor();
      Doc.TextOut(kContentLeft, Y, labelLines[i]);
    }
    TextColor();
    if (i < lines.size())
      Doc.TextOut(kValueX, Y, lines[i]);
    Y += lh;
  }
}

void TRenderer::LabelSection(std::string_view title, const std::vector<TLabelValue>& rows,
                             bool together, double keepAfter) {
  std::size_t last = rows.size();
  double height = kSectionTitleAdvance, first = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (IsBlank(rows[i].Value))
      continue;
    const double h = LabelRowHeight(rows[i].Label, rows[i].Value);
    if (first < 0)
      first = h;
    height += h;
    last = i;
  }
  if (last == rows.size())
    return;
  // The title never stands alone at the foot of a page: it keeps its first row, or the whole
  // section when asked. A short section before the closing block goes with it whole rather
  // than leave its last row behind.
  if (together || (keepAfter > 0 && height <= kShortSection))
    KeepTogether(height, keepAfter);
  KeepTogether(kSectionTitleAdvance + first);
  SectionTitle(title);
  for (std::size_t i = 0; i < rows.size(); ++i)
    LabelRow(rows[i].Label, rows[i].Value, i == last ? keepAfter : 0);
}

std::string TRenderer::Shorten(std::string text, double maxWidth, std::size_t minChars) {
  const std::u32string chars = DecodeUtf8(text);
  if (chars.size() <= minChars || Doc.TextWidth(text) <= maxWidth)
    return text;
  // The longest prefix that fits with "…" appended, at least minChars - 1 characters. The width
  // grows with the prefix, so a binary search finds it with a logarithmic number of measurements.
  auto shortened = [&](std::size_t keep) {
    return EncodeUtf8(std::u32string_view(chars).substr(0, keep)) + "…";
  };
  std::size_t lo = minChars > 0 ? minChars - 1 : 0; // kept even when it does not fit
  std::size_t hi = chars.size() - 2;                // at least one character less than before
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (Doc.TextWidth(shortened(mid)) <= maxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  return shortened(lo);
}

TRenderer::TFooter TRenderer::Footer() {
  const TXParty& s = Inv.Seller;
  const TXAddress& a = s.Address;
  const std::string country =
      EqualsNoCase(a.Country, "DE") ? std::string() : CountryText(a.Country);
  TFooter f;
  f.Columns = {
      NonEmptyLines({a.Line1, a.Line2, ZipCity(a), country}),
      NonEmptyLines({Prefixed("Ansprechpartner: ", s.ContactName),
                     Prefixed("Telefon: ", s.ContactPhone), Prefixed("E-Mail: ", s.ContactMail),
                     EqualsNoCase(s.EndpointId, s.ContactMail)
                         ? std::string()
                         : Prefixed("E-Rechnung: ", s.EndpointId)}),
      NonEmptyLines({Prefixed("USt-IdNr.: ", s.VatId), Prefixed("Steuernummer: ", s.TaxNo),
                     Prefixed("Register: ", s.LegalId)}),
  };
  // The third column ends at the content's right edge rather than 2 mm beyond it.
  const double columnWidth[] = {kFooterColumnWidth, kFooterColumnWidth,
                                kContentRight - kFooterColumnX[2]};
  UseFont(false, 7);
  for (std::size_t c = 0; c < f.Columns.size(); ++c)
    for (std::string& line : f.Columns[c])
      line = Shorten(line, columnWidth[c]);
  // The seller's name wraps in the rows the address leaves in the first column; a name longer
  // than that is shortened here and shown in full in the letterhead or the further details.
  std::vector<std::string>& first = f.Columns[0];
  if (const std::string name = Trim(s.DisplayName()); !name.empty()) {
    const std::size_t room = std::max<std::size_t>(1, kFooterFirstRows - first.size());
    std::vector<std::string> nameLines = WrapLines(name, columnWidth[0]);
    if (nameLines.size() > room) {
      const std::vector<std::string> rest(nameLines.begin() + static_cast<std::ptrdiff_t>(room) - 1,
                                          nameLines.end());
      nameLines.resize(room);
      const std::string joined = JoinNonEmpty(rest, " ");
      nameLines.back() = Shorten(joined, std::min(columnWidth[0], Doc.TextWidth(joined) - 0.01));
    }
    first.insert(first.begin(), nameLines.begin(), nameLines.end());
  }

  // The seller's legal information wraps in the rest of the third column. What does not fit
  // there ends with "…" and is shown in full under "Weitere Angaben".
  if (!IsBlank(s.LegalInfo)) {
    std::vector<std::string>& third = f.Columns[2];
    const std::size_t room = kFooterLegalRows - third.size();
    std::vector<std::string> legal;
    for (const std::string& line : WrapLines(Trim(s.LegalInfo), columnWidth[2]))
      if (!IsBlank(line))
        legal.push_back(line);
    if (legal.size() > room) {
      std::vector<std::string> rest(legal.begin() + static_cast<std::ptrdiff_t>(room) - 1,
                                    legal.end());
      legal.resize(room);
      // At least one character is cut from the joined rest, so the "…" always shows.
      const std::string joined = JoinNonEmpty(rest, " ");
      legal.back() = Shorten(joined, std::min(columnWidth[2], Doc.TextWidth(joined) - 0.01));
      f.LegalInfoInFull = true;
    }
    third.insert(third.end(), legal.begin(), legal.end());
  }
  return f;
}

void TRenderer::DrawFooters() {
  if (Doc.PageCount() == 0)
    return;
  // The footer is the same on every page: measure it once.
  Doc.SelectPage(0);
  const TFooter footer = Footer();
  // The product line names the program and the Factur-X level of the embedded data. It starts
  // under the second column: the first may reach down to the product line's baseline.
  Doc.SetFont(FReg, 7);
  const std::string product = Shorten("Erstellt mit Fakturon · ZUGFeRD 2 / Factur-X · Profil " +
                                          FacturXLevel(Inv.CustomizationId),
                                      kFooterProductWidth);
  const int pages = Doc.PageCount();
  for (int i = 0; i < pages; ++i) {
    Doc.SelectPage(i);
    UseStrokeColor(kAccentColor);
    Doc.Line(kContentLeft, kFooterRule, kContentRight, kFooterRule, 0.3);
    Doc.SetFont(FReg, 7);
    MutedColor();
    for (std::size_t c = 0; c < footer.Columns.size(); ++c)
      for (std::size_t j = 0; j < footer.Columns[c].size(); ++j)
        Doc.TextOut(kFooterColumnX[c], kFooterTop + static_cast<double>(j) * kFooterStep,
                    footer.Columns[c][j]);
    Doc.TextOut(kFooterColumnX[1], kFooterBottom, product);
    Doc.SetFont(FBold, 7);
    Doc.TextRight(kContentRight, kFooterBottom, fmt::format("Seite {} von {}", i + 1, pages));
  }
}

} // namespace fakturon

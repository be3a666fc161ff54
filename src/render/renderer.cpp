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

std::string TRenderer::FmtMoney(double x) const {
  return fakturon::FmtMoney(x, Inv.Currency);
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
  const std::string heading = Inv.DocTypeText() + " Nr. " + Inv.Number + " vom " +
                              FmtDate(Inv.IssueDate) + " – Fortsetzung";
  UseFont(false, 9);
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

void TRenderer::LabelRow(std::string_view label, std::string_view value) {
  if (IsBlank(value))
    return;
  const double lh = LineHeight(8.5);
  UseFont(false, 8.5);
  const std::vector<std::string> lines = WrapLines(value, kValueWidth);
  EnsureSpace(lh);
  UseFont(false, 8.5);
  MutedColor();
  // A label of the data (a document identifier) may be long: it stops before the values.
  Doc.TextOut(kContentLeft, Y, Shorten(std::string(label), kLabelWidth));
  TextColor();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      EnsureSpace(lh);
    UseFont(false, 8.5);
    TextColor();
    Doc.TextOut(kValueX, Y, lines[i]);
    Y += lh;
  }
}

void TRenderer::LabelSection(std::string_view title, const std::vector<TLabelValue>& rows) {
  if (std::all_of(rows.begin(), rows.end(), [](const TLabelValue& r) { return IsBlank(r.Value); }))
    return;
  SectionTitle(title);
  for (const TLabelValue& r : rows)
    LabelRow(r.Label, r.Value);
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
      NonEmptyLines({s.DisplayName(), a.Line1, a.Line2, ZipCity(a), country}),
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

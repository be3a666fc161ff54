// The check of the source on the page: the row "Prüfung" of the closing block and the section
// "Prüfbericht" after it, one table row per finding.

#include <algorithm>

#include <fmt/format.h>

#include "render/check_summary.h"
#include "render/renderer.h"

namespace fakturon {
namespace {

constexpr double kCheckSize = 7.5; // the table's text
constexpr double kCheckHeaderAdvance = 5.6;
constexpr double kCheckRowGap = 1.6; // below a row's last line, with the rule between rows

// The table's columns: where each starts and how wide its text may be.
struct TCheckColumn {
  const char* Title;
  double X, Width;
};
constexpr TCheckColumn kCheckColumns[] = {
    {"Schwere", kContentLeft, 13},
    {"Regel", 35, 27},
    {"Meldung", 64, 79},
    {"Stelle", 145, kContentRight - 145},
};

constexpr TRgb kErrorColor{176, 32, 32};
constexpr TRgb kWarningColor{150, 96, 0};

std::string VerdictWord(TCheckVerdict v) {
  switch (v) {
  case TCheckVerdict::Accept:
    return "annehmen";
  case TCheckVerdict::Reject:
    return "zurückweisen";
  case TCheckVerdict::Incomplete:
    return "unvollständig";
  }
  return "unvollständig";
}

// "zurückweisen – 2 Fehler, 1 Warnung", "unvollständig – <Grund>".
std::string ResultText(const TCheckSummary& c) {
  if (c.Verdict == TCheckVerdict::Incomplete)
    return "unvollständig – " + c.IncompleteReason;
  std::string text = VerdictWord(c.Verdict) + " – " + CheckCountsText(c.Errors, c.Warnings);
  if (!c.IncompleteReason.empty())
    text += " (Prüfung unvollständig: " + c.IncompleteReason + ")";
  return text;
}

} // namespace

std::string CheckSeverityName(TCheckSeverity s) {
  switch (s) {
  case TCheckSeverity::Error:
    return "Fehler";
  case TCheckSeverity::Warning:
    return "Warnung";
  case TCheckSeverity::Information:
    return "Info";
  }
  return "Fehler";
}

std::string CheckCountsText(int errors, int warnings) {
  std::string text = errors == 0 ? std::string("keine Fehler") : fmt::format("{} Fehler", errors);
  if (warnings > 0)
    text += fmt::format(", {} {}", warnings, warnings == 1 ? "Warnung" : "Warnungen");
  return text;
}

bool HasCheckReportSection(const TCheckSummary& c) {
  return !c.Findings.empty() || !c.IncompleteReason.empty() ||
         c.Verdict == TCheckVerdict::Incomplete;
}

namespace {

// The source's result in the row "Prüfung", without the rule sets.
std::string SourceResultText(const TCheckSummary& c) {
  if (c.Verdict == TCheckVerdict::Incomplete) {
    std::string text = "unvollständig – " + c.IncompleteReason;
    if (!c.Findings.empty())
      text += " Gefunden: " + CheckCountsText(c.Errors, c.Warnings) + ", siehe Prüfbericht.";
    return text;
  }
  std::string text = CheckCountsText(c.Errors, c.Warnings);
  if (c.Verdict == TCheckVerdict::Reject)
    text += " – zurückweisen";
  if (!c.IncompleteReason.empty())
    text += " (Prüfung unvollständig: " + c.IncompleteReason + ")";
  if (HasCheckReportSection(c))
    text += c.Verdict == TCheckVerdict::Reject ? ", siehe Prüfbericht" : " – siehe Prüfbericht";
  return text;
}

} // namespace

std::string CheckRowText(const TCheckSummary& c) {
  if (c.EmbeddedCiiResult.empty())
    return (c.RuleVersions.empty() ? std::string() : c.RuleVersions + ": ") + SourceResultText(c);
  std::string text = SourceResultText(c);
  if (!text.empty() && text.back() == '.')
    text.pop_back(); // an incomplete check's sentence goes on
  return (c.RuleVersions.empty() ? std::string() : c.RuleVersions + " – ") +
         "UBL-Original: " + text + "; eingebettete CII: " + c.EmbeddedCiiResult;
}

std::vector<std::string> TRenderer::WrapPath(std::string_view s, double maxWidth) {
  // The pieces of the text: its words, and an XML path's steps, each starting with its "/".
  struct TPiece {
    std::string Text;
    bool Spaced; // a blank before it
  };
  std::vector<TPiece> pieces;
  bool spaced = false;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      spaced = !pieces.empty();
      ++i;
      continue;
    }
    // A path opened by "(" keeps it with its first step.
    std::size_t end = i + 1;
    while (end < s.size() && s[end] != ' ' && (s[end] != '/' || s[end - 1] == '('))
      ++end;
    pieces.push_back({std::string(s.substr(i, end - i)), spaced});
    spaced = false;
    i = end;
  }
  std::vector<std::string> lines;
  std::string line;
  for (const TPiece& p : pieces) {
    const std::string joined = line + (p.Spaced && !line.empty() ? " " : "") + p.Text;
    if (line.empty() || Doc.TextWidth(joined) <= maxWidth) {
      line = joined;
    } else {
      lines.push_back(line);
      line = p.Text;
    }
    // A piece wider than the column is cut where it must be.
    if (Doc.TextWidth(line) > maxWidth) {
      std::vector<std::string> cut = Doc.WrapText(line, maxWidth);
      line = cut.back();
      cut.pop_back();
      lines.insert(lines.end(), cut.begin(), cut.end());
    }
  }
  if (!line.empty() || lines.empty())
    lines.push_back(line);
  return lines;
}

std::vector<std::vector<std::string>> TRenderer::CheckRowLines(const TCheckFindingRow& f) {
  const std::string cells[] = {CheckSeverityName(f.Severity), f.Rule, f.Message, f.Place};
  std::vector<std::vector<std::string>> lines;
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    UseFont(i == 0 && f.Severity == TCheckSeverity::Error, kCheckSize);
    lines.push_back(i == 3 ? WrapPath(cells[i], kCheckColumns[i].Width)
                           : WrapLines(cells[i], kCheckColumns[i].Width));
  }
  return lines;
}

void TRenderer::CheckTableHeader() {
  UseColor(kBandColor);
  Doc.FillRect(kContentLeft, Y - 3.5, kContentWidth, 5.2);
  UseFont(true, kCheckSize);
  TextColor();
  for (const TCheckColumn& c : kCheckColumns)
    Doc.TextOut(c.X, Y, c.Title);
  Y += kCheckHeaderAdvance;
}

void TRenderer::DrawCheckReport() {
  if (!Check || !HasCheckReportSection(*Check))
    return;
  const TCheckSummary& c = *Check;
  const std::vector<TLabelValue> head = {
      {"Ergebnis", ResultText(c)},
      {"Szenario", c.Scenario},
      {"Geprüft gegen",
       c.RuleVersions.empty() ? std::string("XML-Schema") : "XML-Schema, " + c.RuleVersions},
  };
  const double lh = LineHeight(kCheckSize);
  // The title keeps its rows, the table's header and its first row on one page.
  double height = kSectionTitleAdvance;
  for (const TLabelValue& r : head)
    height += LabelRowHeight(r.Label, r.Value);
  if (!c.Findings.empty()) {
    std::size_t first = 0;
    for (const std::vector<std::string>& cell : CheckRowLines(c.Findings.front()))
      first = std::max(first, cell.size());
    height += 2 + kCheckHeaderAdvance + lh * static_cast<double>(first);
  }
  KeepTogether(height);
  LabelSection("Prüfbericht", head, true);
  if (c.Findings.empty())
    return;

  Y += 2;
  CheckTableHeader();
  bool underHeader = true; // no rule between the header and the first row of a page
  for (const TCheckFindingRow& f : c.Findings) {
    const std::vector<std::vector<std::string>> cells = CheckRowLines(f);
    std::size_t lines = 0;
    for (const std::vector<std::string>& cell : cells)
      lines = std::max(lines, cell.size());
    // A row that fits on a page is not split; a longer one breaks between its lines.
    const double rowHeight = lh * static_cast<double>(lines);
    if (rowHeight <= PageRoom() - kCheckHeaderAdvance && Y + rowHeight > kPageBreakLimit + 1e-9) {
      ContinuationPage();
      CheckTableHeader();
      underHeader = true;
    }
    if (!underHeader) {
      UseStrokeColor(kRowRuleColor);
      Doc.Line(kContentLeft, Y - 3.3, kContentRight, Y - 3.3, 0.15);
    }
    underHeader = false;
    for (std::size_t line = 0; line < lines; ++line) {
      if (Y + lh > kPageBreakLimit + 1e-9) {
        ContinuationPage();
        CheckTableHeader();
      }
      for (std::size_t col = 0; col < cells.size(); ++col) {
        if (line >= cells[col].size())
          continue;
        const bool severity = col == 0;
        UseFont(severity && f.Severity == TCheckSeverity::Error, kCheckSize);
        if (severity && f.Severity == TCheckSeverity::Error)
          UseColor(kErrorColor);
        else if (severity && f.Severity == TCheckSeverity::Warning)
          UseColor(kWarningColor);
        else if (col == 3 || (severity && f.Severity == TCheckSeverity::Information))
          MutedColor();
        else
          TextColor();
        Doc.TextOut(kCheckColumns[col].X, Y, cells[col][line]);
      }
      Y += lh;
    }
    Y += kCheckRowGap;
  }
  TextColor();
}

} // namespace fakturon

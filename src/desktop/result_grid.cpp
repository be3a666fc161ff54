/*
 * Turns a conversion or check result into the state and texts of one grid row, sums the rows up
 * for the line under the grid, and paints each cell in its state's colour. RowView sends
 * check-only results to CheckedRowView and handles conversions itself. CountText calls RowView
 * again for every result, so its counts follow exactly the states the rows show. The delegate
 * reads the state back from each cell's kRowStateRole data and colours the text with
 * RowStateColor. For a selected row it paints SelectedRowColor in place of the style's own
 * selection.
 */
#include "desktop/result_grid.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "base/files.h"
#include "check/report.h"
#include "convert/check_report.h"
#include "desktop/app_theme.h"

namespace fakturon {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Spaces that keep the words of a count together, so that the counts wrap only after a comma.
QString Unbroken(QString text) {
  return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

// "2 Fehler, 1 Warnung (BR-CO-10, BR-CO-16)".
QString FoundText(const check::Report& c) {
  QString text = Q(CheckCountsText(c.Errors(), c.Warnings()));
  if (const std::string rules = ErrorRulesText(c); !rules.empty())
    text += QStringLiteral(" (") + Q(rules) + QLatin1Char(')');
  return text;
}

// The format of the invoice: its profile and syntax, else the check's scenario, else the file.
QString FormatText(const TConvertResult& r) {
  if (!r.Profile.empty())
    return Q(r.Profile + " (" + (r.Syntax.rfind("UBL", 0) == 0 ? "UBL" : "CII") + ")");
  if (r.Check && !r.Check->Scenario.empty())
    return Q(r.Check->Scenario);
  return Q(FileNameOf(r.Source));
}

const QString kReportHint = QStringLiteral("Doppelklick: Prüfbericht");

// A row of a file that was only checked: the verdict.
TRowView CheckedRowView(const TConvertResult& r) {
  TRowView v;
  // Without a check report there is no verdict, so the row is Failed and shows the result's
  // message in the last column and in the tooltip.
  if (!r.Check) {
    v.State = TRowState::Failed;
    v.Status = QStringLiteral("✗  Fehler");
    v.Format = Q(FileNameOf(r.Source));
    v.Last = v.ToolTip = Q(r.Message);
    return v;
  }
  const check::Report& c = *r.Check;
  v.Format = FormatText(r);
  // Accept keeps the default Ok state. Reject maps to RuleViolation and Incomplete to Notice, and
  // CountText counts these as rejected and incomplete.
  switch (check::VerdictOf(c)) {
  case check::Verdict::Accept:
    v.Status = QStringLiteral("✓  annehmen");
    v.Last = QStringLiteral("Geprüft: ") + FoundText(c);
    break;
  case check::Verdict::Reject:
    v.State = TRowState::RuleViolation;
    v.Status = QStringLiteral("⚠  zurückweisen");
    v.Last = QStringLiteral("Geprüft: ") + FoundText(c);
    if (!c.Complete)
      v.Last += QStringLiteral("; Prüfung unvollständig: ") + Q(c.IncompleteReason);
    break;
  case check::Verdict::Incomplete:
    v.State = TRowState::Notice;
    v.Status = QStringLiteral("ℹ  unvollständig");
    v.Last = QStringLiteral("Prüfung unvollständig: ") + Q(c.IncompleteReason);
    break;
  }
  v.ToolTip = Q(VerdictLine(c)) + QLatin1Char('\n') + kReportHint;
  return v;
}

} // namespace

TRowView RowView(const TConvertResult& r) {
  if (r.CheckOnly)
    return CheckedRowView(r);
  TRowView v;
  // A failed conversion shows its message. When the result still carries a check report, that
  // report's verdict and the report hint are added to the tooltip only.
  if (!r.Ok) {
    v.State = TRowState::Failed;
    v.Status = QStringLiteral("✗  Fehler");
    v.Format = Q(FileNameOf(r.Source));
    v.Last = v.ToolTip = Q(r.Message);
    if (r.Check)
      v.ToolTip += QStringLiteral("\n\nPrüfung: ") + Q(VerdictLine(*r.Check)) + QLatin1Char('\n') +
                   kReportHint;
    return v;
  }
  v.Format = FormatText(r);
  v.Last = Q(FileNameOf(r.Target));
  QStringList tips;
  // What the check found, after the PDF's name: the rules an invoice breaks, an incomplete
  // check with its reason, warnings of an invoice that may be accepted.
  const bool violation = r.Check && check::VerdictOf(*r.Check) == check::Verdict::Reject;
  // A rejected invoice counts as a violation even when its check was incomplete. The incomplete
  // flag covers only the remaining cases, so the two are never both true.
  const bool incomplete = r.Check && !r.Check->Complete && !violation;
  if (r.Check) {
    QString found;
    // An accepted invoice without warnings adds no counts. Unless its check was incomplete, such a
    // row shows only the PDF's file name.
    if (violation || r.Check->Warnings() > 0)
      found = QStringLiteral("Prüfung: ") + FoundText(*r.Check);
    if (!r.Check->Complete)
      found += (found.isEmpty() ? QStringLiteral("") : QStringLiteral("; ")) +
               QStringLiteral("Prüfung unvollständig: ") + Q(r.Check->IncompleteReason);
    if (!found.isEmpty()) {
      v.Last += QStringLiteral("  –  ") + found;
      tips << QStringLiteral("Prüfung: ") + Q(VerdictLine(*r.Check));
    }
  }
  // Notices: the conversion succeeded but left something out.
  for (const std::string& n : r.Notices) {
    // Line breaks in a notice become spaces in the one-line cell; the tooltip keeps them.
    v.Last += QStringLiteral("  –  ") + Q(n).replace(QLatin1Char('\n'), QLatin1Char(' '));
    tips << Q(n);
  }
  if (violation) {
    v.State = TRowState::RuleViolation;
    v.Status = QStringLiteral("⚠  Regelverstoß");
  } else if (incomplete || !r.Notices.empty()) {
    v.State = TRowState::Notice;
    v.Status = QStringLiteral("ℹ  Hinweis");
  } else {
    v.Status = QStringLiteral("✓  OK");
  }
  // When nothing was found, the tooltip shows the full target path instead of only its file name.
  if (tips.isEmpty())
    tips << Q(r.Target);
  if (r.Check)
    tips << kReportHint;
  v.ToolTip = tips.join(QLatin1Char('\n'));
  return v;
}

QString CountText(const std::vector<TConvertResult>& results) {
  int converted = 0, noticed = 0, violations = 0, failed = 0;
  int checked = 0, accepted = 0, rejected = 0, incomplete = 0, unreadable = 0;
  for (const TConvertResult& r : results) {
    const TRowState state = RowView(r).State;
    // A checked result without a report counts as unreadable. Otherwise the state its row shows
    // decides the count: RuleViolation is rejected, Notice is incomplete, and Ok is accepted.
    if (r.CheckOnly) {
      ++checked;
      if (!r.Check)
        ++unreadable;
      else if (state == TRowState::RuleViolation)
        ++rejected;
      else if (state == TRowState::Notice)
        ++incomplete;
      else
        ++accepted;
    } else if (!r.Ok) {
      ++failed;
    } else {
      ++converted;
      noticed += state == TRowState::Notice ? 1 : 0;
      violations += state == TRowState::RuleViolation ? 1 : 0;
    }
  }
  QStringList parts;
  // For example, two converted files (one with a notice) and one failure give "2 umgewandelt (1
  // mit Hinweis), 1 mit Fehler". With only failures, the text starts with "0 umgewandelt".
  if (converted + failed > 0) {
    QString text = Unbroken(QStringLiteral("%1 umgewandelt").arg(converted));
    QStringList within;
    if (noticed > 0)
      within << Unbroken(QStringLiteral("%1 mit Hinweis").arg(noticed));
    if (violations > 0)
      within << Unbroken(QStringLiteral("%1 mit Regelverstoß").arg(violations));
    if (!within.isEmpty())
      text += QStringLiteral(" (") + within.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (failed > 0)
      text += QStringLiteral(", ") + Unbroken(QStringLiteral("%1 mit Fehler").arg(failed));
    parts << text;
  }
  if (checked > 0) {
    // Once anything was checked, the accepted and rejected counts always appear, even at zero. The
    // incomplete and unreadable counts appear only when they are above zero.
    QStringList counts = {Unbroken(QStringLiteral("%1 annehmen").arg(accepted)),
                          Unbroken(QStringLiteral("%1 zurückweisen").arg(rejected))};
    if (incomplete > 0)
      counts << Unbroken(QStringLiteral("%1 unvollständig").arg(incomplete));
    if (unreadable > 0)
      counts << Unbroken(QStringLiteral("%1 nicht lesbar").arg(unreadable));
    parts << Unbroken(QStringLiteral("%1 geprüft:").arg(checked)) + QLatin1Char(' ') +
                 counts.join(QStringLiteral(", "));
  }
  return parts.join(QStringLiteral("; "));
}

QColor RowStateColor(TRowState state) {
  const bool dark = IsDarkSkin();
  switch (state) {
  case TRowState::Failed:
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xC6, 0x28, 0x28);
  case TRowState::RuleViolation:
    return dark ? QColor(0xD9, 0x8C, 0xF0) : QColor(0x8E, 0x24, 0xAA);
  case TRowState::Notice:
    return dark ? QColor(0xE3, 0xB3, 0x41) : QColor(0x9A, 0x67, 0x00);
  case TRowState::Ok:
    break;
  }
  return QColor();
}

QColor SelectedRowColor(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  // A quarter of the selection colour in the light skin, where the base is white; more in the
  // dark skins, where the dark selection colours lie close to the base.
  const qreal share = base.lightness() > 128 ? 0.25 : 0.45;
  // For example, in the light skin with a white base and a highlight red channel of 48: 255 + (48
  // − 255) × 0.25 = 203.25, which rounds to 203.
  auto mix = [share](int b, int h) { return qRound(b + (h - b) * share); };
  return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                mix(base.blue(), highlight.blue()));
}

void TResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QColor stateColor =
      RowStateColor(static_cast<TRowState>(index.data(kRowStateRole).toInt()));
  if (opt.state & QStyle::State_Selected) {
    painter->fillRect(opt.rect, SelectedRowColor(opt.palette));
    // Clearing the selected flag keeps the style from painting its own highlight and highlighted
    // text colour over the background just filled.
    opt.state &= ~QStyle::State_Selected;
  }
  if (stateColor.isValid())
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      opt.palette.setColor(group, QPalette::Text, stateColor);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

} // namespace fakturon

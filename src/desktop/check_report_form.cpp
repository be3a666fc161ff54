/*
 * Builds a non-modal dialog with one conversion result's check report: a grid of label and value
 * pairs from CheckReportHead, a four-column findings table, and buttons to copy, save, open the
 * PDF and close. Build must run once before the dialog is shown, as ShowCheckReport does. It keeps
 * a copy of the result in FResult, which CopyReport, SaveReportAs and the PDF button read later.
 * The head, text and HTML contents come from the report functions of the convert layer; this file
 * lays them out, colours them by row state and sorts them.
 */
#include "desktop/check_report_form.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/files.h"
#include "check/report.h"
#include "convert/check_report.h"
#include "desktop/app_theme.h"
#include "desktop/desktop_utils.h"
#include "desktop/messages.h"
#include "desktop/result_grid.h"
#include "desktop/widgets.h"

namespace fakturon {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// SaveReportAs compares the selected filter against these exact strings to learn which one the
// user chose, so the text offered to the dialog and the text compared must stay identical.
const QString kTextFilter = QStringLiteral("Text (*.txt)");
const QString kHtmlFilter = QStringLiteral("HTML (*.html *.htm)");

// Sorts by the number in the sort role where a cell has one (severity by weight, place by
// line), else by the text.
class TSortItem : public QTableWidgetItem {
public:
  using QTableWidgetItem::QTableWidgetItem;
  // The sort-role numbers decide only when both cells carry one and the numbers differ. Equal
  // numbers, or a cell without one, fall back to a locale-aware text comparison, so findings of
  // the same severity sort by their displayed text.
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(Qt::UserRole), b = other.data(Qt::UserRole);
    if (a.isValid() && b.isValid() && a.toLongLong() != b.toLongLong())
      return a.toLongLong() < b.toLongLong();
    return QString::localeAwareCompare(text(), other.text()) < 0;
  }
};

// Errors first when sorted ascending.
int SeverityWeight(check::Severity s) {
  switch (s) {
  case check::Severity::Error:
    return 0;
  case check::Severity::Warning:
    return 1;
  case check::Severity::Information:
    return 2;
  }
  return 0;
}

// The state whose colour the verdict and a severity take.
TRowState StateOf(check::Severity s) {
  switch (s) {
  case check::Severity::Error:
    return TRowState::Failed;
  case check::Severity::Warning:
    return TRowState::Notice;
  case check::Severity::Information:
    break;
  }
  // Information falls through to the Ok state, the state an accepted verdict has.
  return TRowState::Ok;
}

} // namespace

TCheckReportForm::TCheckReportForm(QWidget* parent) : QDialog(parent) {}

void TCheckReportForm::Build(const TConvertResult& result) {
  FResult = result;
  setWindowTitle(QStringLiteral("Prüfbericht – ") + Q(FileNameOf(result.Source)));
  resize(920, 560);
  setMinimumSize(640, 400);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 16, 20, 16);
  root->setSpacing(10);

  auto* title = new QLabel(QStringLiteral("Prüfbericht"), this);
  title->setFont(PixelFont(font(), 16, true));
  SetTextColor(title, SkinAccentColor());
  root->addWidget(title);

  // The head: file, invoice, verdict, scenario, rule sets, what became of the file.
  auto* head = new QGridLayout();
  head->setHorizontalSpacing(16);
  head->setVerticalSpacing(4);
  head->setColumnStretch(1, 1);
  int row = 0;
  // The verdict in the colour of its row state: a rule violation, an incomplete check as a
  // notice, no check at all as a failure.
  TRowState state = TRowState::Failed;
  if (result.Check)
    switch (check::VerdictOf(*result.Check)) {
    case check::Verdict::Accept:
      state = TRowState::Ok;
      break;
    case check::Verdict::Reject:
      state = TRowState::RuleViolation;
      break;
    case check::Verdict::Incomplete:
      state = TRowState::Notice;
      break;
    }
  for (const auto& [label, value] : CheckReportHead(result)) {
    auto* l = new QLabel(Q(label), this);
    l->setTextFormat(Qt::PlainText);
    SetTextColor(l, SkinMutedColor());
    auto* v = new QLabel(Q(value), this);
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The verdict row is found by its label text, so this string must match the label
    // CheckReportHead gives it. Only a non-Ok verdict is recoloured; an accepted one keeps the
    // default colour.
    if (label == "Ergebnis") {
      v->setObjectName(QStringLiteral("LblVerdict"));
      v->setFont(PixelFont(font(), 12, true));
      if (state != TRowState::Ok)
        SetTextColor(v, RowStateColor(state));
    }
    head->addWidget(l, row, 0, Qt::AlignTop);
    head->addWidget(v, row, 1);
    ++row;
  }
  root->addLayout(head);

  FTable = new QTableWidget(0, 4, this);
  FTable->setObjectName(QStringLiteral("TblFindings"));
  FTable->setHorizontalHeaderLabels({QStringLiteral("Schwere"), QStringLiteral("Regel"),
                                     QStringLiteral("Meldung"), QStringLiteral("Stelle")});
  FTable->verticalHeader()->setVisible(false);
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->setWordWrap(true);
  FTable->setAlternatingRowColors(true);
  FTable->setShowGrid(false);
  FTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FTable->horizontalHeader()->setHighlightSections(false);
  FTable->setColumnWidth(0, 80);
  FTable->setColumnWidth(1, 150);
  FTable->setColumnWidth(2, 400);
  FTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  FTable->setColumnWidth(3, 240);
  // A local empty vector is bound when there is no check, so the loop and the empty-table branch
  // treat "not checked" and "nothing found" alike; only the label text differs.
  const std::vector<check::Finding> none;
  const std::vector<check::Finding>& findings = result.Check ? result.Check->Findings : none;
  FTable->setRowCount(static_cast<int>(findings.size()));
  for (int i = 0; i < static_cast<int>(findings.size()); ++i) {
    const check::Finding& f = findings[static_cast<std::size_t>(i)];
    auto* severity = new TSortItem(
        Q(CheckSeverityName(f.Level == check::Severity::Error     ? TCheckSeverity::Error
                            : f.Level == check::Severity::Warning ? TCheckSeverity::Warning
                                                                  : TCheckSeverity::Information)));
    severity->setData(Qt::UserRole, SeverityWeight(f.Level));
    if (const QColor c = RowStateColor(StateOf(f.Level)); c.isValid())
      severity->setForeground(c);
    auto* place = new TSortItem(Q(check::PlaceText(f)));
    // Without a line the document's order stands: after every finding that has one.
    place->setData(Qt::UserRole, f.Line > 0 ? qlonglong(f.Line) : qlonglong(1) << 40);
    QTableWidgetItem* cells[] = {severity, new TSortItem(Q(f.Rule)), new TSortItem(Q(f.Message)),
                                 place};
    for (int c = 0; c < 4; ++c) {
      cells[c]->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      cells[c]->setToolTip(c == 2 ? Q(f.Message) : cells[c]->text());
      FTable->setItem(i, c, cells[c]);
    }
  }
  // Sorting is switched on only after every row is filled. With sorting enabled, QTableWidget may
  // move a row as soon as an item is set, and the loop above addresses rows by index.
  FTable->setSortingEnabled(true);
  FTable->horizontalHeader()->setSortIndicatorShown(true);
  FTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // the document's order
  // Rows are sized after filling because the message and place cells wrap. The sectionResized
  // connection below repeats this whenever a column's width changes the wrapping.
  FTable->resizeRowsToContents();
  FTable->setCurrentCell(-1, -1); // no cell marked before the user picks one
  connect(FTable->horizontalHeader(), &QHeaderView::sectionResized, FTable,
          [this] { FTable->resizeRowsToContents(); });
  root->addWidget(FTable, 1);
  // With no findings the table stays in the layout but hidden. The stretch keeps the label
  // directly under the head instead of leaving empty space above it.
  if (findings.empty()) {
    FTable->hide();
    auto* empty = new QLabel(result.Check ? QStringLiteral("Die Prüfung hat nichts gefunden.")
                                          : QStringLiteral("Die Datei wurde nicht geprüft."),
                             this);
    empty->setObjectName(QStringLiteral("LblNoFindings"));
    root->addWidget(empty);
    root->addStretch(1);
  }

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  auto* copy = new QPushButton(QStringLiteral("Kopieren"), this);
  copy->setObjectName(QStringLiteral("BtnCopy"));
  copy->setToolTip(QStringLiteral("Den Prüfbericht als Text in die Zwischenablage legen"));
  auto* save = new QPushButton(QStringLiteral("Speichern …"), this);
  save->setObjectName(QStringLiteral("BtnSave"));
  save->setToolTip(QStringLiteral("Den Prüfbericht als Text- oder HTML-Datei speichern"));
  auto* close = new QPushButton(QStringLiteral("Schließen"), this);
  close->setObjectName(QStringLiteral("BtnClose"));
  // No button is auto-default, so Enter triggers only Close, the single default set below.
  for (QPushButton* b : {copy, save, close}) {
    b->setFixedSize(b == save ? 120 : 100, 30);
    b->setAutoDefault(false);
  }
  close->setDefault(true);
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addStretch(1);
  // The PDF button exists only for a successful conversion. When clicked, a target that no longer
  // exists does nothing, and only a failed open of an existing file shows the warning.
  if (result.Ok) {
    auto* pdf = new QPushButton(QStringLiteral("PDF öffnen"), this);
    pdf->setObjectName(QStringLiteral("BtnPdf"));
    pdf->setFixedSize(110, 30);
    pdf->setAutoDefault(false);
    buttons->addWidget(pdf);
    connect(pdf, &QPushButton::clicked, this, [this] {
      if (FileExists(FResult.Target) && !OpenDocument(FResult.Target))
        ShowMessage(this, TMessageKind::Warning,
                    QStringLiteral("Die PDF-Datei kann nicht geöffnet werden: Es ist kein Programm "
                                   "zum Anzeigen von PDF-Dateien eingerichtet.\n\n") +
                        Q(FResult.Target));
    });
  }
  buttons->addWidget(close);
  root->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, &TCheckReportForm::CopyReport);
  connect(save, &QPushButton::clicked, this, &TCheckReportForm::SaveReportAs);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TCheckReportForm::CopyReport() {
  // The text is rebuilt from FResult on each click and is not taken from the table, so the user's
  // sort order does not affect it.
  QApplication::clipboard()->setText(Q(CheckReportText(FResult)));
}

void TCheckReportForm::SaveReportAs() {
  const QFileInfo source(Q(FResult.Source));
  // The suggestion sits beside the source: for /daten/rechnung.v2.xml it is /daten/rechnung.v2 -
  // Prüfbericht.txt, because completeBaseName drops only the last suffix.
  const QString suggested = source.absolutePath() + QLatin1Char('/') + source.completeBaseName() +
                            QStringLiteral(" - Prüfbericht.txt");
  QString filter = kTextFilter;
  QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Prüfbericht speichern"), suggested,
                                   kTextFilter + QStringLiteral(";;") + kHtmlFilter, &filter);
  if (path.isEmpty())
    return;
  // The name's own extension decides; a name without one gets the chosen filter's.
  const QString suffix = QFileInfo(path).suffix().toLower();
  // Traced: "bericht.HTML" gives HTML whatever the filter; "bericht" with the HTML filter becomes
  // "bericht.html"; "bericht.pdf" keeps its name and takes its format from the filter.
  bool html = filter == kHtmlFilter;
  if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
    html = true;
  else if (suffix == QLatin1String("txt"))
    html = false;
  else if (suffix.isEmpty())
    path += html ? QStringLiteral(".html") : QStringLiteral(".txt");
  SaveReport(path, html);
}

bool TCheckReportForm::SaveReport(const QString& path, bool html) {
  const std::string text = html ? CheckReportHtml(FResult) : CheckReportText(FResult);
  try {
    // QFile::encodeName turns the path into the platform's local file-name encoding, which the
    // byte-string writer expects.
    WriteFileAtomic(QFile::encodeName(path).toStdString(), text.data(), text.size(),
                    WriteMode::Replace);
    return true;
  } catch (const std::exception& e) {
    ShowMessage(this, TMessageKind::Error,
                QStringLiteral("Der Prüfbericht konnte nicht gespeichert werden.\n\n") +
                    QString::fromUtf8(e.what()));
    return false;
  }
}

TCheckReportForm* ShowCheckReport(QWidget* parent, const TConvertResult& result) {
  auto* form = new TCheckReportForm(parent);
  // With WA_DeleteOnClose set, the returned pointer is valid only until the user closes the
  // dialog.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->Build(result);
  form->show();
  return form;
}

} // namespace fakturon

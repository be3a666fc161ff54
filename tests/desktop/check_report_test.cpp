// The check in the desktop program: the grid's state for invoices the check rejects, the
// counts, the report dialog with its sortable table, copying and saving the report, checking
// without converting, and the two settings of the check.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "convert/check_report.h"
#include "desktop/check_report_form.h"
#include "desktop/main_window.h"
#include "desktop/result_grid.h"
#include "desktop/widgets.h"
#include "desktop_test_env.h"

namespace fakturon {
namespace {

constexpr int kTimeoutMs = 120000;

// The fixture's findings in the order of the document.
const QStringList kRules = {QStringLiteral("BR-DE-27"), QStringLiteral("BR-CO-10"),
                            QStringLiteral("BR-CO-16")};

QStringList Column(const QTableWidget* table, int column) {
  QStringList texts;
  for (int r = 0; r < table->rowCount(); ++r)
    texts << table->item(r, column)->text();
  return texts;
}

// A result whose check could not complete, converted or only checked.
TConvertResult IncompleteResult(bool checkOnly) {
  TConvertResult r;
  r.Source = "/eingang/gross.xml";
  r.Ok = !checkOnly;
  r.CheckOnly = checkOnly;
  r.Target = checkOnly ? "" : "/ausgang/gross.pdf";
  check::Report c;
  c.Syntax = "UBL";
  c.Scenario = "XRechnung 3.0 UBL-Rechnung";
  c.Complete = false;
  c.IncompleteReason = "Die Datei ist für die Schemaprüfung zu groß.";
  c.Findings.push_back({"BR-DE-27", check::Severity::Warning, "Warntext", "", 0});
  r.Check = c;
  return r;
}

} // namespace

class CheckReportTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void rejectedInvoiceHasItsOwnState();
  void reportDialogShowsSortsCopiesAndSaves();
  void strictSettingConvertsNothingRejected();
  void checkOnlyShowsTheVerdicts();
  void incompleteCheckNeverReadsAccepted();
  void stateColoursDifferInEverySkin();

private:
  struct Window {
    Window() {
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    QTableWidget* grid() { return w.findChild<QTableWidget*>(QStringLiteral("Grid")); }
    QString cell(int row, int column) { return grid()->item(row, column)->text(); }
    QString count() {
      return w.findChild<QLabel*>(QStringLiteral("LblCount"))
          ->text()
          .replace(QChar(0x00A0), QLatin1Char(' '));
    }
    QString status() { return w.findChild<TElidedLabel*>(QStringLiteral("LblStatus"))->text(); }
    void doubleClick(int row) {
      const QPoint at = grid()->visualItemRect(grid()->item(row, 2)).center();
      QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
    }
    TfrmMain w;
  };

  // The fixture and an example that passes (a CII invoice), copied into a new folder.
  std::vector<std::string> Files(const QString& folder) {
    const std::string dir = FEnv.NewFolder(folder);
    std::vector<std::string> files = {dir + "/regelverstoss.xml"};
    QFile::copy(QString::fromStdString(test::DataPath("check-report/rule-violations_ubl.xml")),
                QString::fromStdString(files[0]));
    files.push_back(dir + "/03-rechnung-cii.xml");
    QFile::copy(QStringLiteral(FAKTURON_SOURCE_DIR "/examples/03-rechnung-cii.xml"),
                QString::fromStdString(files[1]));
    return files;
  }

  test::DesktopTestEnv FEnv;
};

void CheckReportTest::init() {
  FEnv.ResetSettings();
  ApplySkin(TAppSkin::Light);
}

void CheckReportTest::rejectedInvoiceHasItsOwnState() {
  const std::vector<std::string> files = Files(QStringLiteral("zustand"));
  QCOMPARE(files.size(), std::size_t(2));
  Window win;
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w, kTimeoutMs));
  QCOMPARE(win.grid()->rowCount(), 2);
  // Converted, with the rules it breaks after the PDF's name.
  const TConvertResult& rejected = win.w.Results()[0];
  QVERIFY(rejected.Ok);
  QCOMPARE(win.cell(0, 0), QStringLiteral("⚠  Regelverstoß"));
  // Then the notice that the embedded CII breaks a rule of its own (the UBL binding tolerates
  // the rounding of BR-S-08, the CII binding does not).
  QVERIFY(win.cell(0, 6).startsWith(QString::fromStdString(FileNameOf(rejected.Target)) +
                                    QStringLiteral("  –  Prüfung: 2 Fehler, 1 Warnung (BR-CO-10, "
                                                   "BR-CO-16)  –  Die eingebettete CII-Datei "
                                                   "verletzt BR-S-08")));
  QVERIFY(win.grid()->item(0, 0)->toolTip().startsWith(
      QStringLiteral("Prüfung: zurückweisen – 2 Fehler, 1 Warnung\n")));
  for (int c = 0; c < win.grid()->columnCount(); ++c)
    QCOMPARE(win.grid()->item(0, c)->data(kRowStateRole).toInt(),
             c == 0 || c == 6 ? int(TRowState::RuleViolation) : int(TRowState::Ok));
  QCOMPARE(win.cell(1, 0), QStringLiteral("✓  OK"));
  QCOMPARE(win.count(), QStringLiteral("2 umgewandelt (1 mit Regelverstoß)"));
  QCOMPARE(win.status(), QStringLiteral("Umgewandelt – Prüfbericht per Doppelklick."));
  // The report button follows the selection: every converted row has a report.
  auto* report = win.w.findChild<QPushButton*>(QStringLiteral("BtnReport"));
  win.grid()->selectRow(0);
  QVERIFY(report->isEnabled());
  QTest::mouseClick(report, Qt::LeftButton);
  QTRY_VERIFY(win.w.findChild<TCheckReportForm*>());
  QVERIFY(win.w.findChild<TCheckReportForm*>()->isVisible());
}

void CheckReportTest::reportDialogShowsSortsCopiesAndSaves() {
  const std::vector<std::string> files = Files(QStringLiteral("dialog"));
  Window win;
  win.w.ConvertFiles({files[0]});
  QVERIFY(test::WaitForConversions(win.w, kTimeoutMs));
  win.doubleClick(0);
  auto* form = win.w.findChild<TCheckReportForm*>();
  QVERIFY(form);
  QVERIFY(form->isVisible());
  QCOMPARE(form->windowTitle(), QStringLiteral("Prüfbericht – regelverstoss.xml"));
  QCOMPARE(form->findChild<QLabel*>(QStringLiteral("LblVerdict"))->text(),
           QStringLiteral("zurückweisen – 2 Fehler, 1 Warnung"));
  QCOMPARE(
      form->findChild<QLabel*>(QStringLiteral("LblVerdict"))->palette().color(QPalette::WindowText),
      RowStateColor(TRowState::RuleViolation));
  for (const QString& text :
       {QStringLiteral("XRechnung 3.0 UBL-Rechnung"),
        QStringLiteral("XML-Schema, EN 16931 1.3.16, XRechnung 3.0.2"),
        QStringLiteral("RE-2026-1042 vom 27.11.2026, Hollwede Haustechnik GmbH, 8.070,74 EUR")}) {
    bool shown = false;
    for (const QLabel* l : form->findChildren<QLabel*>())
      shown = shown || l->text() == text;
    QVERIFY2(shown, qPrintable(text));
  }

  // The table in the document's order, sortable by every column.
  auto* table = form->findChild<QTableWidget*>(QStringLiteral("TblFindings"));
  QCOMPARE(table->columnCount(), 4);
  QStringList headers;
  for (int c = 0; c < 4; ++c)
    headers << table->horizontalHeaderItem(c)->text();
  QCOMPARE(headers, (QStringList{QStringLiteral("Schwere"), QStringLiteral("Regel"),
                                 QStringLiteral("Meldung"), QStringLiteral("Stelle")}));
  QCOMPARE(Column(table, 1), kRules);
  QCOMPARE(Column(table, 0), (QStringList{QStringLiteral("Warnung"), QStringLiteral("Fehler"),
                                          QStringLiteral("Fehler")}));
  QVERIFY(table->item(1, 2)->text().contains(QStringLiteral("6.772,17")));
  QCOMPARE(
      table->item(1, 3)->text(),
      QStringLiteral("Zeile 43, BG-22 Gesamtbeträge (/ubl:Invoice/cac:LegalMonetaryTotal[1])"));
  // Severity: errors first; rule: by name; place: by line, then back.
  table->sortByColumn(0, Qt::AscendingOrder);
  QCOMPARE(Column(table, 0), (QStringList{QStringLiteral("Fehler"), QStringLiteral("Fehler"),
                                          QStringLiteral("Warnung")}));
  table->sortByColumn(1, Qt::DescendingOrder);
  QCOMPARE(Column(table, 1), (QStringList{QStringLiteral("BR-DE-27"), QStringLiteral("BR-CO-16"),
                                          QStringLiteral("BR-CO-10")}));
  table->sortByColumn(3, Qt::AscendingOrder);
  QCOMPARE(Column(table, 1).first(), QStringLiteral("BR-DE-27")); // line 25 before line 43

  // Copy and save give the report's text and HTML.
  const TConvertResult& result = win.w.Results()[0];
  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnCopy")), Qt::LeftButton);
  QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(CheckReportText(result)));
  const std::string folder = FEnv.NewFolder(QStringLiteral("berichte"));
  const QString text = QString::fromStdString(folder + "/bericht.txt");
  const QString html = QString::fromStdString(folder + "/bericht.html");
  QVERIFY(form->SaveReport(text, false));
  QVERIFY(form->SaveReport(html, true));
  QCOMPARE(test::ReadFile(text.toStdString()), CheckReportText(result));
  QCOMPARE(test::ReadFile(html.toStdString()), CheckReportHtml(result));
  // A second save replaces the file whole.
  test::WriteFile(text.toStdString(), std::string(100000, 'x'));
  QVERIFY(form->SaveReport(text, false));
  QCOMPARE(test::ReadFile(text.toStdString()), CheckReportText(result));
  QVERIFY(FEnv.messages.empty());

  // A folder that does not exist: said, and nothing written.
  const QString nowhere = QString::fromStdString(folder + "/fehlt/bericht.txt");
  QVERIFY(!form->SaveReport(nowhere, false));
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Error);
  QVERIFY(FEnv.messages[0].text.startsWith(
      QStringLiteral("Der Prüfbericht konnte nicht gespeichert werden.\n\n")));
  QVERIFY(!QFile::exists(nowhere));

  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnClose")), Qt::LeftButton);
  QTRY_VERIFY(!win.w.findChild<TCheckReportForm*>()); // deleted once closed
}

void CheckReportTest::strictSettingConvertsNothingRejected() {
  const std::vector<std::string> files = Files(QStringLiteral("streng"));
  Config().RefuseRuleViolations = true;
  Config().CheckReportInPdf = false;
  Window win;
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w, kTimeoutMs));
  QCOMPARE(win.cell(0, 0), QStringLiteral("✗  Fehler"));
  QCOMPARE(win.cell(0, 6), QStringLiteral("Die Rechnung verletzt 2 Geschäftsregeln (BR-CO-10, "
                                          "BR-CO-16) – nicht umgewandelt."));
  QCOMPARE(win.cell(0, 2), QStringLiteral("RE-2026-1042"));
  QVERIFY(!win.w.Results()[0].Ok);
  QCOMPARE(win.cell(1, 0), QStringLiteral("✓  OK"));
  QCOMPARE(win.count(), QStringLiteral("1 umgewandelt, 1 mit Fehler"));
  const QStringList pdfs =
      QDir(QString::fromStdString(FolderOf(files[0]))).entryList({QStringLiteral("*.pdf")});
  QCOMPARE(pdfs.size(), 1);
  // Without the report in the PDF: no word of the check on its pages.
  const auto text = test::Run({"pdftotext", "-enc", "UTF-8", win.w.Results()[1].Target, "-"});
  QCOMPARE(text.exitCode, 0);
  QVERIFY(text.out.find("Prüf") == std::string::npos);
  // The refused row shows its report.
  win.doubleClick(0);
  auto* form = win.w.findChild<TCheckReportForm*>();
  QVERIFY(form);
  QCOMPARE(Column(form->findChild<QTableWidget*>(QStringLiteral("TblFindings")), 1), kRules);
  QVERIFY(FEnv.messages.empty());
}

void CheckReportTest::checkOnlyShowsTheVerdicts() {
  std::vector<std::string> files = Files(QStringLiteral("pruefen"));
  const std::string folder = FolderOf(files[0]);
  test::WriteFile(folder + "/text.xml", "Das ist keine X-Rechnung.");
  files.push_back(folder + "/text.xml");
  files.push_back(folder + "/fehlt.xml"); // gone before the batch: a row says so
  Window win;
  win.w.CheckFiles(files);
  QVERIFY(test::WaitForConversions(win.w, kTimeoutMs));
  QCOMPARE(win.grid()->rowCount(), 4);
  QCOMPARE(win.cell(3, 0), QStringLiteral("✗  Fehler"));
  QCOMPARE(win.cell(3, 6), QStringLiteral("Datei nicht gefunden: ") +
                               QString::fromStdString(folder + "/fehlt.xml"));
  QCOMPARE(win.cell(0, 0), QStringLiteral("⚠  zurückweisen"));
  QCOMPARE(win.cell(0, 2), QStringLiteral("RE-2026-1042"));
  QCOMPARE(win.cell(0, 5), QStringLiteral("XRechnung 3.0 (UBL)"));
  QCOMPARE(win.cell(1, 2), QStringLiteral("WB-26-3318"));
  QCOMPARE(win.cell(0, 6), QStringLiteral("Geprüft: 2 Fehler, 1 Warnung (BR-CO-10, BR-CO-16)"));
  QCOMPARE(win.grid()->item(0, 0)->data(kRowStateRole).toInt(), int(TRowState::RuleViolation));
  QCOMPARE(win.cell(1, 0), QStringLiteral("✓  annehmen"));
  QCOMPARE(win.cell(1, 6), QStringLiteral("Geprüft: keine Fehler"));
  QCOMPARE(win.cell(2, 0), QStringLiteral("⚠  zurückweisen"));
  QCOMPARE(win.cell(2, 5), QStringLiteral("text.xml"));
  QCOMPARE(win.count(), QStringLiteral("4 geprüft: 1 annehmen, 2 zurückweisen, 1 nicht lesbar"));
  QCOMPARE(win.status(), QStringLiteral("Geprüft – Prüfbericht per Doppelklick."));
  // Nothing was written, and there is no PDF to open.
  QCOMPARE(QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.pdf")}).size(), 0);
  win.grid()->selectRow(1);
  QVERIFY(!win.w.findChild<QPushButton*>(QStringLiteral("BtnPdf"))->isEnabled());
  QVERIFY(win.w.findChild<QPushButton*>(QStringLiteral("BtnReport"))->isEnabled());
  // A converted batch after it counts apart.
  win.w.ConvertFiles({files[1]});
  QVERIFY(test::WaitForConversions(win.w, kTimeoutMs));
  QCOMPARE(win.count(),
           QStringLiteral("1 umgewandelt; 4 geprüft: 1 annehmen, 2 zurückweisen, 1 nicht lesbar"));
}

void CheckReportTest::incompleteCheckNeverReadsAccepted() {
  // Converted: a notice with the reason; only checked: "unvollständig" with the reason.
  const TRowView converted = RowView(IncompleteResult(false));
  QCOMPARE(converted.State, TRowState::Notice);
  QCOMPARE(converted.Status, QStringLiteral("ℹ  Hinweis"));
  QCOMPARE(converted.Last, QStringLiteral("gross.pdf  –  Prüfung: keine Fehler, 1 Warnung; Prüfung "
                                          "unvollständig: Die Datei ist für die Schemaprüfung zu "
                                          "groß."));
  const TRowView checked = RowView(IncompleteResult(true));
  QCOMPARE(checked.State, TRowState::Notice);
  QCOMPARE(checked.Status, QStringLiteral("ℹ  unvollständig"));
  QCOMPARE(checked.Last, QStringLiteral("Prüfung unvollständig: Die Datei ist für die "
                                        "Schemaprüfung zu groß."));
  QCOMPARE(CountText({IncompleteResult(true), IncompleteResult(false)})
               .replace(QChar(0x00A0), QLatin1Char(' ')),
           QStringLiteral("1 umgewandelt (1 mit Hinweis); 1 geprüft: 0 annehmen, 0 zurückweisen, "
                          "1 unvollständig"));
  TCheckReportForm form;
  form.Build(IncompleteResult(true));
  QCOMPARE(form.findChild<QLabel*>(QStringLiteral("LblVerdict"))->text(),
           QStringLiteral("unvollständig – Die Datei ist für die Schemaprüfung zu groß."));
  for (const QLabel* l : form.findChildren<QLabel*>())
    QVERIFY2(!l->text().contains(QStringLiteral("annehmen")), qPrintable(l->text()));
}

void CheckReportTest::stateColoursDifferInEverySkin() {
  for (int skin = 0; skin <= static_cast<int>(TAppSkin::DarkOrange); ++skin) {
    ApplySkin(static_cast<TAppSkin>(skin));
    const QColor violation = RowStateColor(TRowState::RuleViolation);
    QVERIFY(violation.isValid());
    for (TRowState other : {TRowState::Notice, TRowState::Failed}) {
      const QColor c = RowStateColor(other);
      const int distance = std::abs(c.red() - violation.red()) +
                           std::abs(c.green() - violation.green()) +
                           std::abs(c.blue() - violation.blue());
      QVERIFY2(distance > 120, SkinName(static_cast<TAppSkin>(skin)).c_str());
    }
  }
  ApplySkin(TAppSkin::Light);
}

} // namespace fakturon

QTEST_MAIN(fakturon::CheckReportTest)
#include "check_report_test.moc"

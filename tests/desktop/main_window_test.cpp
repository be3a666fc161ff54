// The main window driven as a user drives it: start with files on the command line, drop
// files and folders, read the grid, counts and status, clear the list.

#include <cstdio>
#include <memory>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include "convert/batch.h"
#include "convert/converter.h"
#include "desktop/check_report_form.h"
#include "desktop/file_drop.h"
#include "desktop/main_window.h"
#include "desktop/messages.h"
#include "desktop/result_grid.h"
#include "desktop/widgets.h"
#include "desktop_test_env.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

constexpr int kConvertTimeoutMs = 120000;

QList<QUrl> FileUrls(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  for (const std::string& p : paths)
    urls << QUrl::fromLocalFile(QString::fromStdString(p));
  return urls;
}

// Sends a drag entering the window and returns whether the window accepted it.
bool DragEnter(QWidget& window, const QMimeData& mime) {
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  return enter.isAccepted();
}

// Drags the paths in and drops them; returns whether the drop was accepted.
bool Drop(QWidget& window, const std::vector<std::string>& paths) {
  QMimeData mime;
  mime.setUrls(FileUrls(paths));
  DragEnter(window, mime);
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

std::string Cents(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
  return text;
}

// An XRechnung UBL invoice with the given number of lines (at least one), shaped as those of
// the conversion benchmark: totals that add up, one VAT rate.
std::string LargeInvoice(int lines, const std::string& number) {
  static const char* const kNames[] = {
      "Kupferrohr 15 mm",      "Pressfitting 90 Grad", "Thermostatkopf",     "Heizkörperventil",
      "Montagestunde Geselle", "Rohrschelle verzinkt", "Dämmschlauch 13 mm", "Kugelhahn DN 20"};
  static const char* const kUnits[] = {"MTR", "C62", "C62", "C62", "HUR", "C62", "MTR", "C62"};
  std::string body;
  long long net = 0;
  for (int i = 1; i <= lines; ++i) {
    const int k = i % 8;
    const long long quantity = 1 + i % 17, price = 150 + (i * 37LL) % 9000;
    net += quantity * price;
    body += "<cac:InvoiceLine><cbc:ID>" + std::to_string(i) +
            "</cbc:ID><cbc:InvoicedQuantity "
            "unitCode=\"" +
            kUnits[k] + "\">" + std::to_string(quantity) +
            "</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID=\"EUR\">" +
            Cents(quantity * price) +
            "</cbc:LineExtensionAmount><cac:Item><cbc:Description>"
            "Bauabschnitt " +
            std::to_string(1 + i % 8) + ", Raum " + std::to_string(100 + i % 250) +
            "</cbc:Description><cbc:Name>" + kNames[k] +
            "</cbc:Name>"
            "<cac:SellersItemIdentification><cbc:ID>ART-" +
            std::to_string(10000 + i) +
            "</cbc:ID></cac:SellersItemIdentification><cac:ClassifiedTaxCategory><cbc:ID>S"
            "</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
            "</cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount "
            "currencyID=\"EUR\">" +
            Cents(price) +
            "</cbc:PriceAmount></cac:Price>"
            "</cac:InvoiceLine>\n";
  }
  const long long tax = (net * 19 + 50) / 100;
  const auto amount = [](const char* element, long long cents) {
    return std::string("<cbc:") + element + " currencyID=\"EUR\">" + Cents(cents) +
           "</cbc:" + element + ">";
  };
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ubl:Invoice "
             "xmlns:ubl=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
             "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
             "CommonAggregateComponents-2\" "
             "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
             "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:"
             "xrechnung_3.0</cbc:CustomizationID><cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:"
             "billing:01:1.0</cbc:ProfileID><cbc:ID>") +
         number +
         "</cbc:ID><cbc:IssueDate>2026-11-27</cbc:IssueDate><cbc:DueDate>2026-12-27"
         "</cbc:DueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode><cbc:Note>Sammelrechnung "
         "mit " +
         std::to_string(lines) +
         " Positionen.</cbc:Note><cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
         "<cbc:BuyerReference>04011000-12345-03</cbc:BuyerReference>"
         "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID=\"EM\">"
         "rechnung@hollwede-haustechnik.example</cbc:EndpointID><cac:PostalAddress>"
         "<cbc:StreetName>Am Markt 4</cbc:StreetName><cbc:CityName>Hollwede</cbc:CityName>"
         "<cbc:PostalZone>32351</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE"
         "</cbc:IdentificationCode></cac:Country></cac:PostalAddress><cac:PartyTaxScheme>"
         "<cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
         "</cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity><cbc:RegistrationName>"
         "Hollwede Haustechnik GmbH</cbc:RegistrationName></cac:PartyLegalEntity><cac:Contact>"
         "<cbc:Name>Jana Brinkmann</cbc:Name><cbc:Telephone>05773 9120-0</cbc:Telephone>"
         "<cbc:ElectronicMail>buchhaltung@hollwede-haustechnik.example</cbc:ElectronicMail>"
         "</cac:Contact></cac:Party></cac:AccountingSupplierParty><cac:AccountingCustomerParty>"
         "<cac:Party><cbc:EndpointID schemeID=\"EM\">eingang@stadt-hollwede.example"
         "</cbc:EndpointID><cac:PostalAddress><cbc:StreetName>Rathausplatz 1</cbc:StreetName>"
         "<cbc:CityName>Hollwede</cbc:CityName><cbc:PostalZone>32351</cbc:PostalZone>"
         "<cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country>"
         "</cac:PostalAddress><cac:PartyLegalEntity><cbc:RegistrationName>Stadt Hollwede"
         "</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party>"
         "</cac:AccountingCustomerParty><cac:Delivery><cbc:ActualDeliveryDate>2026-11-20"
         "</cbc:ActualDeliveryDate></cac:Delivery><cac:PaymentMeans><cbc:PaymentMeansCode>58"
         "</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051"
         "</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans><cac:TaxTotal>" +
         amount("TaxAmount", tax) + "<cac:TaxSubtotal>" + amount("TaxableAmount", net) +
         amount("TaxAmount", tax) +
         "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme>"
         "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>"
         "<cac:LegalMonetaryTotal>" +
         amount("LineExtensionAmount", net) + amount("TaxExclusiveAmount", net) +
         amount("TaxInclusiveAmount", net + tax) + amount("PayableAmount", net + tax) +
         "</cac:LegalMonetaryTotal>\n" + body + "</ubl:Invoice>\n";
}

// Whether the file is a whole PDF: its header at the start, its end-of-file mark at the end.
bool CompletePdf(const std::string& path) {
  const std::string pdf = test::ReadFile(path);
  const std::size_t end = pdf.find_last_not_of("\r\n");
  return pdf.rfind("%PDF-", 0) == 0 && end != std::string::npos && end >= 4 &&
         pdf.compare(end - 4, 5, "%%EOF") == 0;
}

// The names of the files in the folder that match the pattern, hidden ones included.
QStringList FilesIn(const std::string& folder, const QString& pattern) {
  return QDir(QString::fromStdString(folder)).entryList({pattern}, QDir::Files | QDir::Hidden);
}

const QString kTempFiles = QStringLiteral(".fakturon-tmp-*");

} // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void startConvertsCommandLinePaths();
  void dropFolderConvertsOnlyXmlFilesInside();
  void failedFileTurnsSummaryRedAndShowsMessage();
  void noticeRowHasItsOwnState();
  void folderWithoutXmlFiles();
  void dropWhileBusyWaits();
  void clearResetsGridAndButtons();
  void dragWithTextOnlyIsRefused();
  void dragInAndOutHighlightsDropZone();
  void openAfterOnlyForSingleFile();
  void pdfAndRevealButtons();
  void fixedFolderWithAmpersand();
  void registerFileDropReplacesTarget();
  void pdfIsTakenAndItsXmlSaved();
  void layoutHolds_data();
  void layoutHolds();
  void dropZoneSlimWhenLow();
  void selectedFailedRowKeepsItsColours_data();
  void selectedFailedRowKeepsItsColours();
  void openingFails_data();
  void openingFails();
  void unusableOutputFolderStopsBatch_data();
  void unusableOutputFolderStopsBatch();
  void largeInvoiceKeepsWindowResponsive();
  void cancelStopsAfterFilesInFlight();
  void rowsInInputOrder();
  void closingDuringConversion_data();
  void closingDuringConversion();

private:
  struct Window {
    explicit Window(std::vector<std::string> args = {}) : w(std::move(args)) {
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QTRY_VERIFY(w.acceptDrops()); // the drop target comes with the start-up timer
    }
    template <typename T> T* find(const char* name) {
      return w.findChild<T*>(QString::fromLatin1(name));
    }
    QTableWidget* grid() { return find<QTableWidget>("Grid"); }
    QString cell(int row, int column) {
      QTableWidgetItem* item = grid()->item(row, column);
      return item ? item->text() : QString();
    }
    QString status() { return find<TElidedLabel>("LblStatus")->text(); }
    QColor statusColor() {
      return find<TElidedLabel>("LblStatus")->palette().color(QPalette::WindowText);
    }
    // The counts as read: the label keeps the words of each count together with no-break
    // spaces.
    QString count() {
      return find<QLabel>("LblCount")->text().replace(QChar(0x00A0), QLatin1Char(' '));
    }
    TfrmMain w;
  };

  bool HaveSamples() { return test::DesktopTestEnv::SampleInvoices().size() >= 2; }

  test::DesktopTestEnv FEnv;
};

void MainWindowTest::init() {
  FEnv.ResetSettings();
  ApplySkin(TAppSkin::Light);
}

void MainWindowTest::startConvertsCommandLinePaths() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("start"));
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 2);
  const std::string empty = FEnv.NewFolder(QStringLiteral("ohne-xml"));
  // Paths that name nothing to convert get their rows where they stand, in the user's words.
  const std::string missing = folder + "/gibt-es-nicht.xml";
  const std::string relative = "fehlt-auch.xml";
  QVERIFY(!FileExists(relative));
  Window win({files[0], missing, files[1], empty, relative});
  QTRY_COMPARE_WITH_TIMEOUT(win.grid()->rowCount(), 5, kConvertTimeoutMs);
  QTRY_VERIFY(!win.w.Busy());
  for (int row : {0, 2}) {
    QCOMPARE(win.cell(row, 0), QStringLiteral("✓  OK"));
    QVERIFY(!win.cell(row, 1).isEmpty());
    QVERIFY(win.cell(row, 6).endsWith(QLatin1String(".pdf")));
    QVERIFY(FileExists(win.w.Results()[static_cast<std::size_t>(row)].Target));
  }
  const struct {
    int row;
    std::string message;
  } failures[] = {{1, "Datei nicht gefunden: " + missing},
                  {3, "Keine XML-Dateien gefunden: " + empty},
                  {4, "Datei nicht gefunden: fehlt-auch.xml"}};
  for (const auto& f : failures) {
    QCOMPARE(win.cell(f.row, 0), QStringLiteral("✗  Fehler"));
    QCOMPARE(win.cell(f.row, 6), QString::fromStdString(f.message));
    QCOMPARE(win.grid()->item(f.row, 2)->data(kRowStateRole).toInt(), int(TRowState::Failed));
  }
  QVERIFY(win.cell(0, 4).contains(QLatin1Char(','))); // German amount
  QCOMPARE(win.status(), QStringLiteral("Nicht alles umgewandelt – Meldung siehe Liste."));
  QCOMPARE(win.count(), QStringLiteral("2 umgewandelt, 3 mit Fehler"));
  // The first converted row is selected, not the failed last one: its PDF can be opened.
  QCOMPARE(win.grid()->currentRow(), 0);
  QVERIFY(win.find<QPushButton>("BtnPdf")->isEnabled());
  QCOMPARE(Config().LastDir, folder);
  // The batch saved the settings file.
  QVERIFY(FileExists(ConfigFileName()));
  QVERIFY(FEnv.shellCalls.empty());
}

void MainWindowTest::dropFolderConvertsOnlyXmlFilesInside() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("ordner"));
  test::DesktopTestEnv::CopySamples(folder, 2);
  test::WriteFile(folder + "/notiz.txt", "keine Rechnung");
  QDir().mkpath(QString::fromStdString(folder + "/unter"));
  test::WriteFile(folder + "/unter/tief.xml", "<x/>");
  Window win;
  QVERIFY(Drop(win.w, {folder}));
  QCOMPARE(win.grid()->rowCount(), 0); // handled after the drop event has returned
  QTRY_COMPARE_WITH_TIMEOUT(win.grid()->rowCount(), 2, kConvertTimeoutMs);
  QTRY_VERIFY(!win.w.Busy());
  QCOMPARE(win.cell(0, 0) + win.cell(0, 6), QStringLiteral("✓  OK") + win.cell(0, 6));
  QCOMPARE(win.cell(1, 0) + win.cell(1, 6), QStringLiteral("✓  OK") + win.cell(1, 6));
  QCOMPARE(win.count(), QStringLiteral("2 umgewandelt"));
  QVERIFY(!win.w.DragActive());
}

void MainWindowTest::failedFileTurnsSummaryRedAndShowsMessage() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("gemischt"));
  const std::vector<std::string> good = test::DesktopTestEnv::CopySamples(folder, 2);
  const std::string bad = folder + "/kaputt.txt";
  test::WriteFile(bad, "Das ist keine X-Rechnung.");
  Window win;
  QVERIFY(Drop(win.w, {good[0], bad, good[1]}));
  QTRY_COMPARE_WITH_TIMEOUT(win.grid()->rowCount(), 3, kConvertTimeoutMs);
  QTRY_VERIFY(!win.w.Busy());
  QCOMPARE(win.cell(1, 0), QStringLiteral("✗  Fehler"));
  QCOMPARE(win.cell(1, 5), QStringLiteral("kaputt.txt"));
  const QString message = win.cell(1, 6);
  QVERIFY(!message.isEmpty());
  QCOMPARE(win.status(), QStringLiteral("Nicht alles umgewandelt – Meldung siehe Liste."));
  QCOMPARE(win.statusColor(), QColor(Qt::red));
  QCOMPARE(win.count(), QStringLiteral("2 umgewandelt, 1 mit Fehler"));
  // The first converted row is selected: PDF and reveal are enabled.
  QCOMPARE(win.grid()->currentRow(), 0);
  QVERIFY(win.find<QPushButton>("BtnPdf")->isEnabled());

  // A double-click on the failed row shows its message.
  QTableWidget* grid = win.grid();
  const QRect cellRect = grid->visualItemRect(grid->item(1, 2));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
  QVERIFY(!win.find<QPushButton>("BtnPdf")->isEnabled());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Error);
  QCOMPARE(FEnv.messages[0].text, QStringLiteral("kaputt.txt\n\n") + message);
  QVERIFY(FEnv.shellCalls.empty());

  // A double-click on a good row opens its check report, and the PDF opens from there.
  const QPoint goodRow = grid->visualItemRect(grid->item(0, 2)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, goodRow);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, goodRow);
  auto* report = win.w.findChild<TCheckReportForm*>();
  QVERIFY(report);
  QVERIFY(FEnv.shellCalls.empty());
  QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("BtnPdf")), Qt::LeftButton);
  QCOMPARE(FEnv.shellCalls.size(), std::size_t(1));
  QCOMPARE(FEnv.shellCalls[0].path, win.w.Results()[0].Target);
  report->close();
}

void MainWindowTest::noticeRowHasItsOwnState() {
  // Example 01 with two preceding invoices: converted, but the CII holds only the first.
  const std::string xml =
      test::WithPrecedingInvoices(test::ReadFile(std::string(FAKTURON_SOURCE_DIR) +
                                                 "/examples/01-rechnung-ubl-zuschlaege-anlage.xml"),
                                  {"R-1", "R-2"});
  const std::string folder = FEnv.NewFolder(QStringLiteral("hinweis"));
  test::WriteFile(folder + "/bezug.xml", xml);
  Window win;
  QVERIFY(Drop(win.w, {folder + "/bezug.xml"}));
  QTRY_COMPARE_WITH_TIMEOUT(win.grid()->rowCount(), 1, kConvertTimeoutMs);
  QTRY_VERIFY(!win.w.Busy());
  QCOMPARE(win.cell(0, 0), QStringLiteral("ℹ  Hinweis"));
  const QString last = win.cell(0, 6);
  QVERIFY2(last.startsWith(QString::fromStdString(FileNameOf(win.w.Results()[0].Target)) +
                           QStringLiteral("  –  Die Rechnung verweist auf 2")),
           qPrintable(last));
  QVERIFY(win.grid()->item(0, 0)->toolTip().contains(QStringLiteral("(Nr. R-1)")));
  // The state and the notices in the notice colour, the invoice's data in the normal one.
  for (int c = 0; c < win.grid()->columnCount(); ++c)
    QCOMPARE(win.grid()->item(0, c)->data(kRowStateRole).toInt(),
             c == 0 || c == 6 ? int(TRowState::Notice) : int(TRowState::Ok));
  QVERIFY(RowStateColor(TRowState::Notice) != RowStateColor(TRowState::Failed));
  QCOMPARE(win.count(), QStringLiteral("1 umgewandelt (1 mit Hinweis)"));
  QVERIFY(win.find<QPushButton>("BtnPdf")->isEnabled()); // the PDF was written
}

void MainWindowTest::folderWithoutXmlFiles() {
  const std::string folder = FEnv.NewFolder(QStringLiteral("leer"));
  test::WriteFile(folder + "/liesmich.txt", "nichts");
  Window win;
  QVERIFY(Drop(win.w, {folder}));
  QTRY_COMPARE(win.status(), QStringLiteral("Nichts umgewandelt – Meldung siehe Liste."));
  QCOMPARE(win.statusColor(), QColor(Qt::red));
  QCOMPARE(win.grid()->rowCount(), 1);
  QCOMPARE(win.cell(0, 0), QStringLiteral("✗  Fehler"));
  QCOMPARE(win.cell(0, 6),
           QStringLiteral("Keine XML-Dateien gefunden: ") + QString::fromStdString(folder));
  QCOMPARE(win.count(), QStringLiteral("0 umgewandelt, 1 mit Fehler"));
  QVERIFY(!win.find<QPushButton>("BtnPdf")->isEnabled());
}

// Files dropped while a batch runs wait and are converted after it, as a batch of their own.
void MainWindowTest::dropWhileBusyWaits() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("beschaeftigt"));
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 1);
  // Long enough for the drop to come while the batch runs.
  const std::string large = folder + "/gross.xml";
  test::WriteFile(large, LargeInvoice(3000, "GROSS-3000"));
  Window win;
  win.w.ConvertFiles({large, files[0]});
  QVERIFY(win.w.Busy());
  QCOMPARE(win.status(), QStringLiteral("0 von 2 umgewandelt …"));
  QVERIFY(Drop(win.w, {files[0]}));
  QTRY_COMPARE(win.status(),
               QStringLiteral("0 von 2 umgewandelt … Danach folgen die weiteren Dateien."));
  QVERIFY(win.w.Busy());
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), 3);
  const std::vector<TConvertResult>& results = win.w.Results();
  QCOMPARE(results[2].Source, files[0]);
  QVERIFY(results[2].Ok);
  QVERIFY(results[2].Target != results[1].Target); // numbered: the first PDF is kept
  QCOMPARE(win.status(),
           QStringLiteral("ZUGFeRD-PDF erstellt: ") + QString::fromStdString(results[2].Target));
}

void MainWindowTest::clearResetsGridAndButtons() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("leeren"));
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 1);
  Window win;
  auto* btnPdf = win.find<QPushButton>("BtnPdf");
  auto* btnReveal = win.find<QPushButton>("BtnReveal");
  auto* btnClear = win.find<QPushButton>("BtnClear");
  QVERIFY(!btnPdf->isEnabled() && !btnReveal->isEnabled() && !btnClear->isEnabled());
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), 1);
  QVERIFY(btnPdf->isEnabled() && btnReveal->isEnabled() && btnClear->isEnabled());
  QVERIFY(win.status().startsWith(QLatin1String("ZUGFeRD-PDF erstellt: ")));
  QTest::mouseClick(btnClear, Qt::LeftButton);
  QCOMPARE(win.grid()->rowCount(), 0);
  QVERIFY(win.w.Results().empty());
  QVERIFY(!btnPdf->isEnabled() && !btnReveal->isEnabled() && !btnClear->isEnabled());
  QCOMPARE(win.status(), QStringLiteral("Bereit."));
  QCOMPARE(win.count(), QString());
}

void MainWindowTest::dragWithTextOnlyIsRefused() {
  Window win;
  QMimeData text;
  text.setText(QStringLiteral("/tmp/rechnung.xml"));
  QVERIFY(!DragEnter(win.w, text));
  QVERIFY(!win.w.DragActive());
  QCOMPARE(win.find<QLabel>("LblDrop1")->text(), QStringLiteral("X-Rechnungen hierher ziehen"));
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/rechnung.xml"))});
  QVERIFY(!DragEnter(win.w, web));
  QVERIFY(!win.w.DragActive());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&win.w, &drop);
  QVERIFY(!drop.isAccepted());
  QTest::qWait(50);
  QCOMPARE(win.grid()->rowCount(), 0);
  QCOMPARE(win.status(), QStringLiteral("Bereit."));
}

void MainWindowTest::dragInAndOutHighlightsDropZone() {
  Window win;
  QMimeData files;
  files.setUrls(FileUrls({"/tmp/a.xml", "/tmp/b.xml"}));
  QVERIFY(DragEnter(win.w, files));
  QVERIFY(win.w.DragActive());
  QCOMPARE(win.find<QLabel>("LblDrop1")->text(), QStringLiteral("Loslassen zum Umwandeln"));
  QDragMoveEvent move(QPoint(300, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&win.w, &move);
  QVERIFY(move.isAccepted());
  QCOMPARE(move.dropAction(), Qt::CopyAction);
  QDragLeaveEvent leave;
  QApplication::sendEvent(&win.w, &leave);
  QVERIFY(!win.w.DragActive());
  QCOMPARE(win.find<QLabel>("LblDrop1")->text(), QStringLiteral("X-Rechnungen hierher ziehen"));
}

void MainWindowTest::openAfterOnlyForSingleFile() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  Config().OpenAfter = true;
  const std::string folder = FEnv.NewFolder(QStringLiteral("oeffnen"));
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 2);
  Window win;
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), 2);
  QVERIFY(FEnv.shellCalls.empty()); // a batch of two never opens anything
  win.w.ConvertFiles({files[0]});
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(FEnv.shellCalls.size(), std::size_t(1));
  QCOMPARE(FEnv.shellCalls[0].action, testing::ShellAction::Open);
  QCOMPARE(FEnv.shellCalls[0].path, win.w.Results()[2].Target);
  QVERIFY(FEnv.shellCalls[0].path.find(" (2).pdf") != std::string::npos);
}

void MainWindowTest::pdfAndRevealButtons() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("knoepfe"));
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 1);
  Window win;
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w));
  const std::string target = win.w.Results()[0].Target;
  QTest::mouseClick(win.find<QPushButton>("BtnPdf"), Qt::LeftButton);
  QTest::mouseClick(win.find<QPushButton>("BtnReveal"), Qt::LeftButton);
  QCOMPARE(FEnv.shellCalls.size(), std::size_t(2));
  QCOMPARE(FEnv.shellCalls[0].action, testing::ShellAction::Open);
  QCOMPARE(FEnv.shellCalls[1].action, testing::ShellAction::Reveal);
  QCOMPARE(FEnv.shellCalls[1].path, target);
  // A PDF that has disappeared meanwhile is neither opened nor shown.
  QVERIFY(QFile::remove(QString::fromStdString(target)));
  QTest::mouseClick(win.find<QPushButton>("BtnPdf"), Qt::LeftButton);
  QTest::mouseClick(win.find<QPushButton>("BtnReveal"), Qt::LeftButton);
  QCOMPARE(FEnv.shellCalls.size(), std::size_t(2));
}

void MainWindowTest::fixedFolderWithAmpersand() {
  const std::string out = FEnv.NewFolder(QStringLiteral("Müller & Söhne")) + "/PDF";
  Config().OutputMode = TOutputMode::FixedFolder;
  Config().OutputDir = out;
  Config().Pattern = "{Nummer}";
  Window win;
  QCOMPARE(win.find<TElidedLabel>("LblTarget")->text(),
           QStringLiteral("Ziel: ") + QString::fromStdString(out));
  QCOMPARE(win.find<TElidedLabel>("LblTarget")->toolTip(),
           QStringLiteral("Dateiname: {Nummer}.pdf"));
  if (!HaveSamples())
    return;
  const std::vector<std::string> files =
      test::DesktopTestEnv::CopySamples(FEnv.NewFolder(QStringLiteral("quelle")), 1);
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w));
  QVERIFY2(win.w.Results()[0].Ok, win.w.Results()[0].Message.c_str());
  QCOMPARE(FolderOf(win.w.Results()[0].Target), out);
}

void MainWindowTest::registerFileDropReplacesTarget() {
  QWidget notShown;
  QVERIFY(!RegisterFileDrop(&notShown, nullptr, nullptr));
  QVERIFY(!RegisterFileDrop(nullptr, nullptr, nullptr));
  notShown.show();
  QVERIFY(QTest::qWaitForWindowExposed(&notShown));
  std::vector<std::string> first, second;
  std::vector<bool> states;
  QVERIFY(RegisterFileDrop(
      &notShown, [&](const std::vector<std::string>& p) { first = p; }, nullptr));
  QVERIFY(RegisterFileDrop(
      &notShown, [&](const std::vector<std::string>& p) { second = p; },
      [&](bool s) { states.push_back(s); }));
  QCOMPARE(notShown.findChildren<TFileDropTarget*>().size(), 1);
  QVERIFY(Drop(notShown, {"/tmp/c.xml", "/tmp/a.xml", "/tmp/b.xml"}));
  QVERIFY(second.empty()); // queued until the drop event has returned
  QTRY_COMPARE(second.size(), std::size_t(3));
  QCOMPARE(second, (std::vector<std::string>{"/tmp/c.xml", "/tmp/a.xml", "/tmp/b.xml"}));
  QVERIFY(first.empty());
  QCOMPARE(states, (std::vector<bool>{true, false}));
}

namespace {

QRect GeometryIn(const QWidget* widget, const QWidget* ancestor) {
  return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Whether the label shows its whole text: a wrapping label within its height, any other within
// its width.
bool TextFits(const QLabel* label) {
  if (label->wordWrap()) {
    // Every piece that cannot wrap (no-break spaces join words) fits the width as well.
    for (const QString& piece : label->text().split(QRegularExpression(QStringLiteral("[ \n]"))))
      if (label->fontMetrics().horizontalAdvance(piece) > label->width())
        return false;
    return label->heightForWidth(label->width()) <= label->height();
  }
  return label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
}

// Colours and their share of the pixels of an image, most frequent first.
QList<QPair<QRgb, int>> ColourCounts(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ++counts[image.pixel(x, y) | 0xFF000000u];
  QList<QPair<QRgb, int>> list;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    list.append({it.key(), it.value()});
  std::sort(list.begin(), list.end(), [](auto a, auto b) { return a.second > b.second; });
  return list;
}

int ColourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
         std::abs(qBlue(a) - qBlue(b));
}

} // namespace

void MainWindowTest::layoutHolds_data() {
  QTest::addColumn<int>("skin");
  QTest::addColumn<QString>("size");
  for (int skin : {int(TAppSkin::Light), int(TAppSkin::Dark)})
    for (const char* size : {"minimum", "default", "maximised"})
      QTest::addRow("%s %s", SkinName(static_cast<TAppSkin>(skin)).c_str(), size)
          << skin << QString::fromLatin1(size);
}

// From the minimum size to a maximised window: every widget inside the window, nothing in the
// header, the button rows or the drop zone on top of another, every text whole (the target
// and status lines are cut with an ellipsis by design), and the last column filling the grid.
void MainWindowTest::layoutHolds() {
  QFETCH(int, skin);
  QFETCH(QString, size);
  ApplySkin(static_cast<TAppSkin>(skin));
  Config().OutputMode = TOutputMode::FixedFolder;
  Config().OutputDir = "/ein/recht/langer/Pfad/zu/einem/Ordner/für/die/ZUGFeRD-PDF-Dateien/des/"
                       "Jahres/2026/und/noch/tiefer";
  const std::string folder = FEnv.NewFolder(QStringLiteral("layout"));
  test::WriteFile(folder + "/kaputt.xml", "<Invoice>");
  Window win;
  Config().OutputMode = TOutputMode::BesideSource; // the label keeps the long folder
  win.w.ConvertFiles({folder + "/kaputt.xml"});
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), 1);
  // The longest counter in practice.
  win.find<QLabel>("LblCount")
      ->setText(QStringLiteral("1234 umgewandelt (56 mit Hinweis, 12 mit Regelverstoß), 789 mit "
                               "Fehler")
                    .replace(QLatin1Char(' '), QChar(0x00A0))
                    .replace(QStringLiteral(",\u00A0"), QStringLiteral(", ")));

  if (size == QLatin1String("minimum")) {
    win.w.resize(win.w.minimumSize());
    QCOMPARE(win.w.minimumSize(), QSize(720, 520));
    QTRY_COMPARE(win.w.size(), QSize(720, 520));
  } else if (size == QLatin1String("maximised")) {
    win.w.showMaximized();
    QTRY_VERIFY(win.w.width() > 1800);
  } else {
    QCOMPARE(win.w.size(), QSize(1040, 700));
  }
  QApplication::processEvents();

  const QRect window = win.w.rect();
  for (const QWidget* child : win.w.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&win.w))
      continue;
    QVERIFY2(window.contains(GeometryIn(child, &win.w)),
             qPrintable(child->objectName() + QLatin1Char(' ') + child->metaObject()->className()));
  }

  // At the minimum size the drop zone is a slim bar with its title only, so that the grid shows
  // eight rows; above it the zone is whole.
  const bool slim = size == QLatin1String("minimum");
  QCOMPARE(win.find<QWidget>("DropZone")->height(), slim ? 34 : 150);
  QCOMPARE(win.find<QLabel>("LblDrop2")->isVisibleTo(&win.w), !slim);
  QVERIFY2(win.grid()->viewport()->height() >= 8 * win.grid()->verticalHeader()->sectionSize(0),
           qPrintable(QString::number(win.grid()->viewport()->height())));

  // Siblings that must not overlap: the header's symbol, texts and logo; the widgets of the two
  // button rows; the two texts of the drop zone.
  QList<QList<const char*>> groups = {
      {"Symbol", "LblTitle", "LblSub", "Logo"},
      {"BtnOpen", "BtnCheck", "BtnSettings", "BtnInfo", "LblTarget"},
      {"BtnPdf", "BtnReveal", "BtnReport", "BtnClear", "LblCount"},
      {"LblStatus", "BtnCancel"}};
  if (!slim)
    groups.append(QList<const char*>{"LblDrop1", "LblDrop2"});
  for (const QList<const char*>& group : groups)
    for (int i = 0; i < group.size(); ++i) {
      QWidget* a = win.find<QWidget>(group[i]);
      QVERIFY2(a && a->isVisibleTo(&win.w), group[i]);
      for (int j = i + 1; j < group.size(); ++j) {
        QWidget* b = win.find<QWidget>(group[j]);
        QVERIFY2(!GeometryIn(a, &win.w).intersects(GeometryIn(b, &win.w)),
                 qPrintable(QStringLiteral("%1 / %2").arg(group[i], group[j])));
      }
    }
  for (const char* name : {"LblTitle", "LblSub", "LblDrop1", "LblDrop2", "LblCount"})
    if (win.find<QLabel>(name)->isVisibleTo(&win.w))
      QVERIFY2(TextFits(win.find<QLabel>(name)), name);
  const QLabel* title = win.find<QLabel>("LblDrop1");
  QVERIFY(title->fontMetrics().height() <= title->height());
  auto* cancel = win.find<QPushButton>("BtnCancel");
  QVERIFY(cancel->fontMetrics().horizontalAdvance(cancel->text()) + 16 <= cancel->width());
  QVERIFY(cancel->fontMetrics().height() + 4 <= cancel->height());
  // The logo is at full height wherever the window is at least its minimum width.
  QCOMPARE(win.find<QWidget>("Logo")->height(), 76);

  QTableWidget* grid = win.grid();
  QHeaderView* header = grid->horizontalHeader();
  const int last = grid->columnCount() - 1;
  const int lastRight = header->sectionViewportPosition(last) + header->sectionSize(last);
  if (size == QLatin1String("minimum")) {
    QVERIFY(header->sectionSize(last) >= 240); // scrolled to, not squeezed
  } else {
    // Every column in view, the last one up to the right edge and its heading whole.
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    QCOMPARE(lastRight, grid->viewport()->width());
    const QString heading = grid->horizontalHeaderItem(last)->text();
    QCOMPARE(heading, QStringLiteral("PDF-Datei / Meldung"));
    QVERIFY(header->sectionSize(last) > header->fontMetrics().horizontalAdvance(heading) + 8);
  }
  ApplySkin(TAppSkin::Light);
}

// Lower than the height at which the grid shows eight rows beside the whole drop zone, the
// zone is a slim bar; higher again, it is whole. Each resize decides anew.
void MainWindowTest::dropZoneSlimWhenLow() {
  Window win;
  auto* zone = win.find<QWidget>("DropZone");
  auto* hint = win.find<QLabel>("LblDrop2");
  const int rowHeight = win.grid()->verticalHeader()->defaultSectionSize();
  const auto rows = [&] { return win.grid()->viewport()->height() / rowHeight; };
  QCOMPARE(zone->height(), 150); // the default size
  QVERIFY(rows() >= 8);
  // Down to the lowest height with the whole zone, then one row lower: the bar.
  int whole = win.w.height();
  while (rows() > 8) {
    whole -= rowHeight;
    win.w.resize(win.w.width(), whole);
    QTRY_COMPARE(win.w.height(), whole);
    QApplication::processEvents();
  }
  QCOMPARE(zone->height(), 150);
  QVERIFY(hint->isVisibleTo(&win.w));
  win.w.resize(win.w.width(), whole - rowHeight);
  QTRY_COMPARE(zone->height(), 34);
  QVERIFY(!hint->isVisibleTo(&win.w));
  QTRY_VERIFY(rows() >= 8);
  win.w.resize(win.w.minimumSize());
  QTRY_COMPARE(win.w.size(), win.w.minimumSize());
  QApplication::processEvents();
  QCOMPARE(zone->height(), 34);
  QTRY_VERIFY(rows() >= 8);
  // The bar still takes drops and clicks: the title says so.
  QCOMPARE(win.find<QLabel>("LblDrop1")->text(), QStringLiteral("X-Rechnungen hierher ziehen"));
  win.w.resize(1040, 700);
  QTRY_COMPARE(zone->height(), 150);
  QVERIFY(hint->isVisibleTo(&win.w));
}

void MainWindowTest::selectedFailedRowKeepsItsColours_data() {
  QTest::addColumn<int>("skin");
  for (int skin = 0; skin <= static_cast<int>(TAppSkin::DarkOrange); ++skin)
    QTest::newRow(SkinName(static_cast<TAppSkin>(skin)).c_str()) << skin;
}

// A selected failed row is painted on the softened selection colour, its text and mark in the
// failure colour, with no trace of the style's selection colour.
void MainWindowTest::selectedFailedRowKeepsItsColours() {
  QFETCH(int, skin);
  ApplySkin(static_cast<TAppSkin>(skin));
  const std::string folder = FEnv.NewFolder(QStringLiteral("farben"));
  test::WriteFile(folder + "/kaputt.xml", "<Invoice>");
  Window win;
  win.w.ConvertFiles({folder + "/kaputt.xml"});
  QVERIFY(test::WaitForConversions(win.w));
  QTableWidget* grid = win.grid();
  QCOMPARE(win.cell(0, 0), QStringLiteral("✗  Fehler"));
  for (int c = 0; c < grid->columnCount(); ++c)
    QCOMPARE(grid->item(0, c)->data(kRowStateRole).toInt(), int(TRowState::Failed));
  grid->selectRow(0);
  QVERIFY(grid->item(0, 0)->isSelected());

  const QColor failure = RowStateColor(TRowState::Failed);
  const QColor selected = SelectedRowColor(grid->palette());
  const QColor styleSelection = grid->palette().color(QPalette::Active, QPalette::Highlight);
  QVERIFY(ColourDistance(selected.rgb(), styleSelection.rgb()) > 30);
  const QImage image = grid->viewport()->grab().toImage();
  for (int column : {0, grid->columnCount() - 1}) {
    const QRect cell = grid->visualItemRect(grid->item(0, column));
    const QList<QPair<QRgb, int>> colours = ColourCounts(image.copy(cell));
    QCOMPARE(QColor(colours.first().first), selected);
    const bool failureText = std::any_of(colours.begin(), colours.end(), [&](const auto& c) {
      return ColourDistance(c.first, failure.rgb()) < 40;
    });
    QVERIFY2(failureText, qPrintable(QStringLiteral("column %1").arg(column)));
    const bool selectionColour = std::any_of(colours.begin(), colours.end(), [&](const auto& c) {
      return c.first == (styleSelection.rgb() | 0xFF000000u);
    });
    QVERIFY(!selectionColour);
  }
  ApplySkin(TAppSkin::Light);
}

void MainWindowTest::openingFails_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("openSucceeds");
  QTest::addColumn<bool>("revealSucceeds");
  QTest::addColumn<QStringList>("calls"); // "Open" or "Reveal" and where: "pdf" or "folder"
  QTest::addColumn<QString>("message");   // beginning of the one warning; empty: none
  const QString noViewer = QStringLiteral("Die PDF-Datei kann nicht geöffnet werden: Es ist kein "
                                          "Programm zum Anzeigen von PDF-Dateien eingerichtet.");
  const QString noFileManager = QStringLiteral("Der Ordner kann nicht angezeigt werden: Es ist "
                                               "kein Dateimanager eingerichtet, der ihn öffnen "
                                               "kann.");
  QTest::newRow("PDF button") << "button" << true << true << QStringList{"Open pdf"} << "";
  QTest::newRow("PDF button, no viewer")
      << "button" << false << true << QStringList{"Open pdf"} << noViewer;
  QTest::newRow("double-click, then PDF öffnen in the report, no viewer")
      << "double-click" << false << true << QStringList{"Open pdf"} << noViewer;
  QTest::newRow("after the conversion, no viewer")
      << "after" << false << true << QStringList{"Open pdf"} << noViewer;
  QTest::newRow("reveal") << "reveal" << true << true << QStringList{"Reveal pdf"} << "";
  QTest::newRow("reveal, no file manager: the folder opens")
      << "reveal" << true << false << QStringList{"Reveal pdf", "Open folder"} << "";
  QTest::newRow("reveal, neither")
      << "reveal" << false << false << QStringList{"Reveal pdf", "Open folder"} << noFileManager;
}

void MainWindowTest::openingFails() {
  QFETCH(QString, how);
  QFETCH(bool, openSucceeds);
  QFETCH(bool, revealSucceeds);
  QFETCH(QStringList, calls);
  QFETCH(QString, message);
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("oeffnen-") + how);
  const std::vector<std::string> files = test::DesktopTestEnv::CopySamples(folder, 1);
  FEnv.openSucceeds = openSucceeds;
  FEnv.revealSucceeds = revealSucceeds;
  Config().OpenAfter = how == QLatin1String("after");
  Window win;
  win.w.ConvertFiles(files);
  QVERIFY(test::WaitForConversions(win.w));
  QVERIFY(win.w.Results().back().Ok);
  const std::string pdf = win.w.Results().back().Target;
  if (how == QLatin1String("button")) {
    QTest::mouseClick(win.find<QPushButton>("BtnPdf"), Qt::LeftButton);
  } else if (how == QLatin1String("double-click")) {
    QTableWidget* grid = win.grid();
    const QPoint row = grid->visualItemRect(grid->item(0, 2)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row);
    auto* report = win.w.findChild<TCheckReportForm*>();
    QVERIFY(report);
    QTest::mouseClick(report->findChild<QPushButton*>(QStringLiteral("BtnPdf")), Qt::LeftButton);
  } else if (how == QLatin1String("reveal")) {
    QTest::mouseClick(win.find<QPushButton>("BtnReveal"), Qt::LeftButton);
  }

  QStringList seen;
  for (const test::RecordedShellCall& call : FEnv.shellCalls) {
    const QString action = call.action == testing::ShellAction::Open ? QStringLiteral("Open")
                                                                     : QStringLiteral("Reveal");
    QString where = QString::fromStdString(call.path);
    if (call.path == pdf)
      where = QStringLiteral("pdf");
    else if (call.path == folder)
      where = QStringLiteral("folder");
    seen << action + QLatin1Char(' ') + where;
  }
  QCOMPARE(seen, calls);
  if (message.isEmpty()) {
    QVERIFY(FEnv.messages.empty());
    return;
  }
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Warning);
  const QString where = QString::fromStdString(how == QLatin1String("reveal") ? folder : pdf);
  QCOMPARE(FEnv.messages[0].text, message + QStringLiteral("\n\n") + where);
}

void MainWindowTest::unusableOutputFolderStopsBatch_data() {
  QTest::addColumn<QString>("outputDir"); // below the test's folder
  QTest::newRow("a path part is a file") << "datei.txt/PDF";
  QTest::newRow("the folder is a file") << "datei.txt";
}

// An output folder that cannot be used is reported once, before the first file, and no file
// is converted.
void MainWindowTest::unusableOutputFolderStopsBatch() {
  QFETCH(QString, outputDir);
  const std::string folder = FEnv.NewFolder(
      QStringLiteral("ziel-") + QString(outputDir).replace(QLatin1Char('/'), QLatin1Char('-')));
  test::WriteFile(folder + "/datei.txt", "kein Ordner");
  for (const char* name : {"a.xml", "b.xml", "c.xml"})
    test::WriteFile(folder + "/" + name, "<Invoice/>");
  const std::string out = folder + "/" + outputDir.toStdString();
  Config().OutputMode = TOutputMode::FixedFolder;
  Config().OutputDir = out;
  Window win;
  win.w.ConvertFiles({folder});
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Error);
  const QString text = FEnv.messages[0].text;
  QVERIFY2(text.startsWith(QStringLiteral("Der Zielordner kann nicht angelegt werden")) &&
               text.endsWith(QString::fromStdString(out)),
           qPrintable(text));
  QCOMPARE(text, QString::fromStdString(*PrepareOutputFolder(out)));
  QCOMPARE(win.grid()->rowCount(), 0);
  QVERIFY(win.w.Results().empty());
  QCOMPARE(win.status(),
           QStringLiteral("Nichts umgewandelt: Der Zielordner kann nicht verwendet werden."));
  QCOMPARE(win.statusColor(), QColor(Qt::red));
  QVERIFY(!FileExists(ConfigFileName())); // the batch never started
}

// The window answers while a large invoice is converted: a timer every 10 ms never waits long
// for its turn. A check that the window is not blocked, not a measure of speed.
void MainWindowTest::largeInvoiceKeepsWindowResponsive() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("gross"));
  const std::string large = folder + "/gross.xml";
  test::WriteFile(large, LargeInvoice(10000, "GROSS-10000"));
  const std::vector<std::string> small = test::DesktopTestEnv::CopySamples(folder, 2);
  Window win;
  auto* progress = win.find<QProgressBar>("Progress");
  auto* cancel = win.find<QPushButton>("BtnCancel");
  QVERIFY(!progress->isVisible());
  QVERIFY(!cancel->isEnabled());

  QEventLoop loop;
  QElapsedTimer clock;
  qint64 lastTick = 0, largestGap = 0;
  QTimer ticker;
  ticker.setInterval(10);
  connect(&ticker, &QTimer::timeout, &loop, [&] {
    const qint64 now = clock.elapsed();
    largestGap = std::max(largestGap, now - lastTick);
    lastTick = now;
    if (!win.w.Busy())
      loop.quit();
  });
  QTimer::singleShot(kConvertTimeoutMs, &loop, &QEventLoop::quit);
  clock.start();
  ticker.start();
  win.w.ConvertFiles({large, small[0], small[1]});
  QVERIFY(win.w.Busy());
  QVERIFY(progress->isVisible());
  QVERIFY(cancel->isEnabled());
  std::vector<int> values;
  std::vector<int> rowsAtValue;
  connect(progress, &QProgressBar::valueChanged, &loop, [&](int value) {
    values.push_back(value);
    rowsAtValue.push_back(win.grid()->rowCount());
  });
  loop.exec();
  ticker.stop();
  qInfo("largest gap between timer ticks: %lld ms, conversion %lld ms", largestGap,
        clock.elapsed());

  QVERIFY(!win.w.Busy());
  QVERIFY2(largestGap < 250, qPrintable(QStringLiteral("%1 ms").arg(largestGap)));
  QCOMPARE(values, (std::vector<int>{1, 2, 3})); // after each file, with its row
  QCOMPARE(rowsAtValue, (std::vector<int>{1, 2, 3}));
  QCOMPARE(win.grid()->rowCount(), 3);
  const TConvertResult& r = win.w.Results()[0];
  QVERIFY2(r.Ok, r.Message.c_str());
  QCOMPARE(r.Number, std::string("GROSS-10000"));
  QVERIFY(CompletePdf(r.Target));
  QCOMPARE(win.status(), QStringLiteral("Alle Dateien umgewandelt."));
  QVERIFY(!progress->isVisible());
  QVERIFY(!cancel->isEnabled());
}

// Abbrechen starts no further file; the files already started are written whole and listed.
void MainWindowTest::cancelStopsAfterFilesInFlight() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  // More files than a batch ever has in flight after its first one.
  const int count = std::max(20, 4 * BatchJobs(0));
  const std::string folder = FEnv.NewFolder(QStringLiteral("abbrechen"));
  const std::string sample = test::DesktopTestEnv::SampleInvoices()[0];
  for (int i = 1; i <= count; ++i)
    QVERIFY(QFile::copy(QString::fromStdString(sample), QStringLiteral("%1/rechnung-%2.xml")
                                                            .arg(QString::fromStdString(folder))
                                                            .arg(i, 2, 10, QLatin1Char('0'))));
  Window win;
  auto* cancel = win.find<QPushButton>("BtnCancel");
  // Pressed as soon as the first row is there.
  connect(win.find<QProgressBar>("Progress"), &QProgressBar::valueChanged, cancel, [&](int v) {
    if (v == 1) {
      QVERIFY(cancel->isEnabled());
      QTest::mouseClick(cancel, Qt::LeftButton);
      QVERIFY(!cancel->isEnabled());
      QCOMPARE(win.status(), QStringLiteral("Wird abgebrochen: Die begonnenen Dateien werden noch "
                                            "fertig geschrieben …"));
    }
  });
  win.w.ConvertFiles({folder});
  QVERIFY(test::WaitForConversions(win.w));

  const int rows = win.grid()->rowCount();
  QVERIFY2(rows >= 1 && rows < count, qPrintable(QString::number(rows)));
  for (const TConvertResult& r : win.w.Results()) {
    QVERIFY2(r.Ok, r.Message.c_str());
    QVERIFY2(CompletePdf(r.Target), r.Target.c_str());
  }
  QCOMPARE(FilesIn(folder, QStringLiteral("*.pdf")).size(), rows);
  QCOMPARE(FilesIn(folder, kTempFiles), QStringList());
  QCOMPARE(win.status(), QStringLiteral("Abgebrochen: %1 von %2 Dateien umgewandelt; die übrigen "
                                        "wurden nicht umgewandelt.")
                             .arg(rows)
                             .arg(count));
  QVERIFY(win.statusColor() != QColor(Qt::red));
  QVERIFY(!cancel->isEnabled());
  QVERIFY(!win.find<QProgressBar>("Progress")->isVisible());

  // The next batch runs in full.
  win.w.ConvertFiles({folder + "/rechnung-01.xml"});
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), rows + 1);
  QVERIFY(win.w.Results().back().Ok);
}

// Several workers finish the files in any order; the rows keep the order of the files given,
// a large first invoice included.
void MainWindowTest::rowsInInputOrder() {
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder = FEnv.NewFolder(QStringLiteral("reihenfolge"));
  const std::vector<std::string> samples = test::DesktopTestEnv::SampleInvoices();
  const std::vector<std::pair<const char*, int>> files = {
      {"c-gross", 4000}, {"a-klein", 0},    {"e-mittel", 1500}, {"b-klein", 0},
      {"d-klein", 0},    {"f-gross", 3000}, {"g-klein", 0}};
  std::vector<std::string> paths;
  for (const auto& [name, lines] : files) {
    const std::string path = folder + "/" + name + ".xml";
    if (lines > 0)
      test::WriteFile(path, LargeInvoice(lines, name));
    else
      QVERIFY(QFile::copy(QString::fromStdString(samples[paths.size() % 2]),
                          QString::fromStdString(path)));
    paths.push_back(path);
  }
  Window win;
  win.w.ConvertFiles(paths);
  QVERIFY(test::WaitForConversions(win.w));
  QCOMPARE(win.grid()->rowCount(), static_cast<int>(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const TConvertResult& r = win.w.Results()[i];
    QCOMPARE(r.Source, paths[i]);
    QVERIFY2(r.Ok, r.Message.c_str());
    if (files[i].second > 0)
      QCOMPARE(r.Number, std::string(files[i].first));
    QCOMPARE(win.cell(static_cast<int>(i), 2), QString::fromStdString(r.Number));
  }
}

void MainWindowTest::closingDuringConversion_data() {
  QTest::addColumn<bool>("close"); // closed by the user, else destroyed without closing
  QTest::newRow("closed") << true;
  QTest::newRow("destroyed") << false;
}

// Closing or destroying the window while it converts waits for the files already started: no
// crash, and every file in the folder is a whole PDF.
void MainWindowTest::closingDuringConversion() {
  QFETCH(bool, close);
  if (!HaveSamples())
    QFAIL("the example invoices are missing");
  const std::string folder =
      FEnv.NewFolder(QStringLiteral("schliessen-") + (close ? QStringLiteral("x") : QString()));
  std::vector<std::string> paths = test::DesktopTestEnv::CopySamples(folder, 1);
  for (int i = 1; i <= 3; ++i) {
    paths.push_back(folder + "/gross-" + std::to_string(i) + ".xml");
    test::WriteFile(paths.back(), LargeInvoice(3000, "GROSS-" + std::to_string(i)));
  }
  auto win = std::make_unique<Window>();
  win->w.ConvertFiles(paths);
  QTRY_VERIFY_WITH_TIMEOUT(win->grid()->rowCount() >= 1, kConvertTimeoutMs);
  std::set<std::string> listed;
  if (close) {
    QVERIFY(win->w.close());
    QVERIFY(!win->w.Busy());
    // The files written before the window closed are in its list.
    for (const TConvertResult& r : win->w.Results()) {
      QVERIFY2(r.Ok, r.Message.c_str());
      listed.insert(FileNameOf(r.Target));
    }
    QTest::qWait(50);
  }
  win.reset();
  QTest::qWait(50);

  QCOMPARE(FilesIn(folder, kTempFiles), QStringList());
  const QStringList pdfs = FilesIn(folder, QStringLiteral("*.pdf"));
  QVERIFY(!pdfs.isEmpty());
  for (const QString& pdf : pdfs) {
    QVERIFY2(CompletePdf(folder + "/" + pdf.toStdString()), qPrintable(pdf));
    if (close)
      QVERIFY2(listed.count(pdf.toStdString()) == 1, qPrintable(pdf));
  }
  if (close)
    QCOMPARE(static_cast<std::size_t>(pdfs.size()), listed.size());
}

// Hybrid PDFs are offered by the file dialog, taken by a drop and converted from their embedded
// XML, which "XML speichern …" writes out byte for byte.
void MainWindowTest::pdfIsTakenAndItsXmlSaved() {
  const QString invoices = InvoiceFileFilter().section(QStringLiteral(";;"), 0, 0);
  QVERIFY(invoices.startsWith(QStringLiteral("E-Rechnungen (")));
  const QStringList patterns =
      invoices.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '));
  for (const char* name : {"rechnung.pdf", "RECHNUNG.PDF", "rechnung.xml", "RECHNUNG.XML"})
    QVERIFY2(QDir::match(patterns, QString::fromLatin1(name)), name);
  QVERIFY(!QDir::match(patterns, QStringLiteral("notiz.txt")));

  const std::string folder = FEnv.NewFolder(QStringLiteral("hybrid"));
  const std::string xml = folder + "/rechnung.xml";
  QVERIFY(QFile::copy(QStringLiteral(FAKTURON_SOURCE_DIR "/examples/03-rechnung-cii.xml"),
                      QString::fromStdString(xml)));
  TConvertOptions options;
  options.Pattern = "{Datei}";
  options.CompactPdf = true;
  const TConvertResult made = ConvertFile(xml, options);
  QVERIFY2(made.Ok, made.Message.c_str());
  const std::string pdf = folder + "/rechnung.pdf";
  QCOMPARE(made.Target, pdf);

  Window win;
  QVERIFY(Drop(win.w, {pdf, xml}));
  QTRY_COMPARE_WITH_TIMEOUT(win.grid()->rowCount(), 2, kConvertTimeoutMs);
  QTRY_VERIFY(!win.w.Busy());
  QCOMPARE(win.cell(0, 0), QStringLiteral("✓  OK"));
  QCOMPARE(win.w.Results()[0].Kind, SourceKind::HybridPdf);
  QCOMPARE(win.w.Results()[0].EmbeddedXmlName, std::string("xrechnung.xml"));
  QVERIFY(win.w.CanSaveXml(0));
  QVERIFY(!win.w.CanSaveXml(1)); // an XML source has nothing embedded to save
  QVERIFY(!win.w.CanSaveXml(2));

  const QString saved = QString::fromStdString(folder + "/gespeichert.xml");
  QVERIFY(win.w.SaveEmbeddedXml(0, saved));
  QCOMPARE(test::ReadFile(saved.toStdString()), test::ReadFile(xml));
  QVERIFY(win.status().startsWith(QStringLiteral("XML gespeichert: ")));

  // A folder that does not exist: said, and nothing written.
  FEnv.messages.clear();
  QVERIFY(!win.w.SaveEmbeddedXml(0, QString::fromStdString(folder + "/fehlt/x.xml")));
  QCOMPARE(FEnv.messages.size(), std::size_t{1});
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Error);
  QVERIFY2(FEnv.messages[0].text.startsWith(
               QStringLiteral("Die XML konnte nicht gespeichert werden.\n\nrechnung.pdf: ")),
           qPrintable(FEnv.messages[0].text));
}

} // namespace fakturon

QTEST_MAIN(fakturon::MainWindowTest)
#include "main_window_test.moc"

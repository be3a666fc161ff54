// Saves pictures of the windows in every skin into the build folder (tests/desktop/screenshots)
// so that a person can look at them. Checks only that they were written.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QtTest>

#include "base/files.h"
#include "base/text.h"
#include "desktop/about_form.h"
#include "desktop/check_report_form.h"
#include "desktop/main_window.h"
#include "desktop/settings_form.h"
#include "desktop_test_env.h"
#include "support/sample_invoices.h"

namespace fakturon {

class ScreenshotsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void windows_data();
  void windows();

private:
  void Save(QWidget& widget, const QString& name) {
    const QString path =
        QStringLiteral(FAKTURON_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    QVERIFY2(widget.grab().save(path), qPrintable(path));
  }

  test::DesktopTestEnv FEnv;
  std::vector<std::string> FFiles;
};

void ScreenshotsTest::initTestCase() {
  QDir().mkpath(QStringLiteral(FAKTURON_SCREENSHOT_DIR));
  const std::string folder = FEnv.NewFolder(QStringLiteral("rechnungen"));
  FFiles = test::DesktopTestEnv::CopySamples(folder, 2);
  const std::string bad = folder + "/beschaedigt.xml";
  test::WriteFile(bad, "<Invoice>");
  FFiles.push_back(bad);
  // Example 01 with two preceding invoices, of which the CII holds one: a row with a notice.
  test::WriteFile(
      folder + "/bezug.xml",
      test::WithPrecedingInvoices(test::ReadFile(std::string(FAKTURON_SOURCE_DIR) +
                                                 "/examples/01-rechnung-ubl-zuschlaege-anlage.xml"),
                                  {"R-1", "R-2"}));
  FFiles.push_back(folder + "/bezug.xml");
  // An invoice the check rejects: converted, its row marked as a rule violation.
  QFile::copy(QString::fromStdString(test::DataPath("check-report/rule-violations_ubl.xml")),
              QString::fromStdString(folder + "/regelverstoss.xml"));
  FFiles.push_back(folder + "/regelverstoss.xml");
}

void ScreenshotsTest::windows_data() {
  QTest::addColumn<int>("skin");
  for (int skin = 0; skin <= static_cast<int>(TAppSkin::DarkOrange); ++skin)
    QTest::newRow(SkinName(static_cast<TAppSkin>(skin)).c_str()) << skin;
}

void ScreenshotsTest::windows() {
  QFETCH(int, skin);
  FEnv.ResetSettings();
  Config().Skin = static_cast<TAppSkin>(skin);
  ApplySkin(Config().Skin);
  QCOMPARE(int(CurrentSkin()), skin);
  const QString name = QString::fromStdString(AsciiLower(SkinName(CurrentSkin())));

  TfrmMain window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTRY_VERIFY(window.acceptDrops());
  Save(window, QStringLiteral("main-empty-") + name);
  window.ConvertFiles(FFiles);
  Save(window, QStringLiteral("main-umwandeln-") + name); // progress and Abbrechen, no row yet
  QVERIFY(test::WaitForConversions(window));
  QCOMPARE(window.Results().size(), FFiles.size());
  auto* grid = window.findChild<QTableWidget*>(QStringLiteral("Grid"));
  grid->selectRow(0);
  Save(window, QStringLiteral("main-") + name);
  grid->selectRow(2); // the failed row, selected
  Save(window, QStringLiteral("main-fehler-") + name);
  // The rejected invoice's row, selected, and its report.
  const int rejected = static_cast<int>(FFiles.size()) - 1;
  grid->selectRow(rejected);
  Save(window, QStringLiteral("main-pruefung-") + name);
  TCheckReportForm* report = ShowCheckReport(&window, window.Results()[rejected]);
  QVERIFY(QTest::qWaitForWindowExposed(report));
  report->resize(940, 520);
  QTest::qWait(50);
  Save(*report, QStringLiteral("pruefbericht-") + name);
  report->close();
  // Checked without converting: the verdicts.
  TfrmMain checking;
  checking.show();
  QVERIFY(QTest::qWaitForWindowExposed(&checking));
  checking.CheckFiles(FFiles);
  QVERIFY(test::WaitForConversions(checking));
  Save(checking, QStringLiteral("main-nurpruefen-") + name);
  checking.close();
  // Paths that name nothing to convert: a missing file and a folder without XML files, each
  // with its row between the converted ones; the first converted row selected.
  TfrmMain paths;
  paths.show();
  QVERIFY(QTest::qWaitForWindowExposed(&paths));
  const std::string empty = FEnv.NewFolder(QStringLiteral("ohne-xml-") + name);
  paths.ConvertFiles({FolderOf(FFiles[0]) + "/gibt-es-nicht.xml", FFiles[0], empty, FFiles[1]});
  QVERIFY(test::WaitForConversions(paths));
  QCOMPARE(paths.Results().size(), std::size_t(4));
  Save(paths, QStringLiteral("main-pfade-") + name);
  paths.close();

  // The smallest and the largest window, with a counter as long as it gets in practice.
  auto* count = window.findChild<QLabel*>(QStringLiteral("LblCount"));
  const QString realCount = count->text();
  count->setText(QStringLiteral("1234 umgewandelt (56 mit Hinweis, 12 mit Regelverstoß), 789 mit "
                                "Fehler")
                     .replace(QLatin1Char(' '), QChar(0x00A0))
                     .replace(QStringLiteral(",\u00A0"), QStringLiteral(", ")));
  window.resize(window.minimumSize());
  QTRY_COMPARE(window.size(), window.minimumSize());
  QApplication::processEvents(); // the drop zone's slim bar, laid out
  Save(window, QStringLiteral("main-min-") + name);
  window.showMaximized();
  QTRY_VERIFY(window.width() > 1800);
  Save(window, QStringLiteral("main-max-") + name);
  window.showNormal();
  window.resize(1040, 700); // the offscreen platform keeps the maximised size
  count->setText(realCount);

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.xml"))});
  QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QVERIFY(window.DragActive());
  Save(window, QStringLiteral("main-drag-") + name);
  QDragLeaveEvent leave;
  QApplication::sendEvent(&window, &leave);

  TSettingsForm settings(&window);
  settings.Build();
  settings.findChild<QLineEdit*>(QStringLiteral("EdPattern"))
      ->setText(QStringLiteral("{Lieferant} & Co - {Art} {Nummer} {Datum}"));
  settings.show();
  QVERIFY(QTest::qWaitForWindowExposed(&settings));
  Save(settings, QStringLiteral("settings-") + name);
  settings.close();

  TAboutForm about(&window);
  about.Build(ConfigFileName(), QStringLiteral("Ausgabe       : Ziel: neben der XML-Datei\n"
                                               "Dateiname     : {Lieferant} - {Art} {Nummer}.pdf"));
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  Save(about, QStringLiteral("about-") + name);
  about.close();
  ApplySkin(TAppSkin::Light);
}

} // namespace fakturon

QTEST_MAIN(fakturon::ScreenshotsTest)
#include "screenshots_test.moc"

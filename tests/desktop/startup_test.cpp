// Start of the desktop program: "--help" and "--version" answered on standard output without a
// window, and the toolkit's standard dialogs in German.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "desktop/command_line.h"
#include "desktop/desktop_utils.h"

namespace fakturon {

class StartupTest : public QObject {
  Q_OBJECT
private slots:
  void infoRequest_data();
  void infoRequest();
  void answeredWithoutWindow_data();
  void answeredWithoutWindow();
  void standardDialogsInGerman();
};

void StartupTest::infoRequest_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("request");
  QTest::newRow("none") << QStringList{} << int(TInfoRequest::None);
  QTest::newRow("files") << QStringList{"a.xml", "ordner"} << int(TInfoRequest::None);
  QTest::newRow("--help") << QStringList{"--help"} << int(TInfoRequest::Help);
  QTest::newRow("-h after a file") << QStringList{"a.xml", "-h"} << int(TInfoRequest::Help);
  QTest::newRow("--version") << QStringList{"--version"} << int(TInfoRequest::Version);
  QTest::newRow("first one wins") << QStringList{"--version", "--help"}
                                  << int(TInfoRequest::Version);
  QTest::newRow("paths after --") << QStringList{"--", "--help"} << int(TInfoRequest::None);
  QTest::newRow("before --") << QStringList{"--version", "--"} << int(TInfoRequest::Version);
  QTest::newRow("not a switch") << QStringList{"--hilfe", "-v", "-help"} << int(TInfoRequest::None);
}

void StartupTest::infoRequest() {
  QFETCH(QStringList, args);
  QFETCH(int, request);
  std::vector<QByteArray> bytes{"Fakturon"};
  for (const QString& a : args)
    bytes.push_back(a.toUtf8());
  std::vector<const char*> argv;
  for (const QByteArray& b : bytes)
    argv.push_back(b.constData());
  QCOMPARE(int(InfoRequest(static_cast<int>(argv.size()), argv.data())), request);
}

void StartupTest::answeredWithoutWindow_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("pattern"); // the whole standard output
  const QString version = QRegularExpression::escape(QStringLiteral(FAKTURON_EXPECTED_VERSION));
  const QString help = QStringLiteral("Fakturon ") + version +
                       QStringLiteral(" – wandelt X-Rechnungen .*\\nAufruf: Fakturon \\[Datei "
                                      "oder Ordner …\\]\\n.*  --version    Programm, Version "
                                      "und Build anzeigen\\n.*FakturonCli um\\.\\n");
  const QString versionInfo = QStringLiteral("Fakturon ") + version +
                              QStringLiteral("\\nBuild vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d "
                                             "\\((GCC|Clang) [\\d.]+, Qt 6\\.[\\d.]+, \\S+\\)\\n");
  QTest::newRow("--help") << QStringList{"--help"} << help;
  QTest::newRow("-h") << QStringList{"-h"} << help;
  QTest::newRow("--version") << QStringList{"--version"} << versionInfo;
  QTest::newRow("--version after a file")
      << QStringList{"rechnung.xml", "--version"} << versionInfo;
}

// The program runs on a display platform that does not exist: opening a window would end it
// with a failure, so a clean answer shows that none was opened.
void StartupTest::answeredWithoutWindow() {
  QFETCH(QStringList, args);
  QFETCH(QString, pattern);
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("keine-anzeige"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(FAKTURON_DESKTOP), args);
  QVERIFY(program.waitForFinished(60000));
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
  const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern),
                                    QRegularExpression::DotMatchesEverythingOption);
  QVERIFY2(expected.match(out).hasMatch(), qPrintable(out));
}

// The translations come with the program's dependencies (qt6-translations-l10n).
void StartupTest::standardDialogsInGerman() {
  QVERIFY(InstallQtTranslations());
  QFileDialog dialog(nullptr, QStringLiteral("X-Rechnungen auswählen"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  QVERIFY(buttons);
  QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Öffnen"));
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

} // namespace fakturon

QTEST_MAIN(fakturon::StartupTest)
#include "startup_test.moc"

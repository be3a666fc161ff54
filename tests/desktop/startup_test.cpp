// Start of the desktop program: "--help" and "--version" answered on standard output without a
// window, a German message without a display, and the toolkit's standard dialogs in German.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "desktop/command_line.h"
#include "desktop/desktop_utils.h"

namespace fakturon {

// Qt Test runs each private slot as a test; a slot ending in _data fills a table of rows, and the
// slot of the same name runs once per row and reads the row's columns with QFETCH.
class StartupTest : public QObject {
  Q_OBJECT
private slots:
  void infoRequest_data();
  void infoRequest();
  void answeredWithoutWindow_data();
  void answeredWithoutWindow();
  void displayMissing_data();
  void displayMissing();
  void noDisplaySaidInGerman_data();
  void noDisplaySaidInGerman();
  void standardDialogsInGerman();
};

// The rows list the arguments after the program name. By these rows, the first switch found
// decides, only "--help", "-h" and "--version" count, they may follow a file, and anything after
// "--" is a path even when it looks like a switch.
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
  // The first entry stands for the program name, as in a real argv, so the arguments under test
  // start at index 1.
  std::vector<QByteArray> bytes{"Fakturon"};
  for (const QString& a : args)
    bytes.push_back(a.toUtf8());
  // argv holds pointers into the arrays in bytes, so bytes must stay alive and untouched until
  // InfoRequest has returned.
  std::vector<const char*> argv;
  for (const QByteArray& b : bytes)
    argv.push_back(b.constData());
  // The enum is compared as int, so a failure prints both values as numbers.
  QCOMPARE(int(InfoRequest(static_cast<int>(argv.size()), argv.data())), request);
}

namespace {

// The program's environment without a display: no X11, no Wayland, no platform chosen.
QProcessEnvironment WithoutDisplay() {
  // Starting from the test's own environment keeps the other variables the program needs to start.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // QT_QPA_PLATFORM is set to an empty value rather than removed; the "empty platform" row of
  // displayMissing_data expects an empty value to count as no platform.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
  return env;
}

// Sets an environment variable for its lifetime, or removes it for a null value.
class ScopedEnv {
public:
  // The old state is read before anything changes. FHad is needed because qgetenv gives an empty
  // array both for an unset variable and for one set to empty, and the two must be told apart on
  // restore.
  ScopedEnv(const char* name, const char* value)
      : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
    Set(value ? QByteArray(value) : QByteArray(), value != nullptr);
  }
  // Puts back the old value, or removes the variable when it was not set before.
  ~ScopedEnv() { Set(FOld, FHad); }
  // Copying is deleted so that only one object restores the variable.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  void Set(const QByteArray& value, bool set) {
    if (set)
      qputenv(FName, value);
    else
      qunsetenv(FName);
  }
  // Only the pointer is kept; the callers pass string literals, which outlive the object.
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

} // namespace

void StartupTest::answeredWithoutWindow_data() {
  QTest::addColumn<QStringList>("args");
  // Matched against the whole output: the test anchors the pattern, and ".*" may span lines.
  QTest::addColumn<QString>("pattern"); // the whole standard output
  // The version is escaped because its dots would otherwise match any character.
  const QString version = QRegularExpression::escape(QStringLiteral(FAKTURON_EXPECTED_VERSION));
  const QString help = QStringLiteral("Fakturon ") + version +
                       QStringLiteral(" – wandelt X-Rechnungen .*\\nAufruf: Fakturon \\[Datei "
                                      "oder Ordner …\\]\\n.*  --version    Programm, Version "
                                      "und Build anzeigen\\n.*FakturonCli um\\.\\n");
  // Expects a build date as dd.mm.yyyy hh:mm, then GCC or Clang with its version, Qt 6 with its
  // version and one more word without spaces.
  const QString versionInfo = QStringLiteral("Fakturon ") + version +
                              QStringLiteral("\\nBuild vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d "
                                             "\\((GCC|Clang) [\\d.]+, Qt 6\\.[\\d.]+, \\S+\\)\\n");
  QTest::newRow("--help") << QStringList{"--help"} << help;
  QTest::newRow("-h") << QStringList{"-h"} << help;
  QTest::newRow("--version") << QStringList{"--version"} << versionInfo;
  QTest::newRow("--version after a file")
      << QStringList{"rechnung.xml", "--version"} << versionInfo;
}

// The program runs on a display platform that does not exist, and with no display at all:
// opening a window would end it with a failure, so a clean answer shows that none was opened.
void StartupTest::answeredWithoutWindow() {
  QFETCH(QStringList, args);
  QFETCH(QString, pattern);
  QProcessEnvironment noPlatform = QProcessEnvironment::systemEnvironment();
  noPlatform.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("keine-anzeige"));
  // Each argument list runs twice: once on a display platform that does not exist, once with no
  // display at all.
  for (const QProcessEnvironment& env : {noPlatform, WithoutDisplay()}) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(FAKTURON_DESKTOP), args);
    // Waits at most 60 seconds; a program still running then fails the row.
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    // Standard error must be empty, so even a warning fails the row.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // anchoredPattern makes the pattern cover all of the output; DotMatchesEverythingOption lets
    // ".*" cross newlines.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::DotMatchesEverythingOption);
    // On a mismatch the actual output is printed.
    QVERIFY2(expected.match(out).hasMatch(), qPrintable(out));
  }
}

void StartupTest::displayMissing_data() {
  // A null QString leaves the variable unset, while QString("") sets it to an empty value; the
  // rows rely on both cases.
  QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; null: not set
  QTest::addColumn<QString>("display");
  QTest::addColumn<QString>("wayland");
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("missing");
  QTest::newRow("nothing") << QString() << QString() << QString() << QStringList{} << true;
  QTest::newRow("empty platform") << QString("") << QString("") << QString() << QStringList{"a.xml"}
                                  << true;
  QTest::newRow("X11") << QString() << QString(":0") << QString() << QStringList{} << false;
  QTest::newRow("Wayland") << QString() << QString() << QString("wayland-0") << QStringList{}
                           << false;
  QTest::newRow("platform chosen")
      << QString("offscreen") << QString() << QString() << QStringList{} << false;
  QTest::newRow("-platform") << QString() << QString() << QString()
                             << QStringList{"-platform", "offscreen"} << false;
  QTest::newRow("--platform") << QString() << QString() << QString()
                              << QStringList{"a.xml", "--platform", "offscreen"} << false;
}

void StartupTest::displayMissing() {
  QFETCH(QString, platform);
  QFETCH(QString, display);
  QFETCH(QString, wayland);
  QFETCH(QStringList, args);
  QFETCH(bool, missing);
  // The UTF-8 bytes are made once, before the guards, so the pointers handed to ScopedEnv point
  // into live arrays.
  const QByteArray values[] = {platform.toUtf8(), display.toUtf8(), wayland.toUtf8()};
  // The guards restore the test's environment when the function returns, also when a failing
  // QCOMPARE returns early.
  const ScopedEnv p("QT_QPA_PLATFORM", platform.isNull() ? nullptr : values[0].constData());
  const ScopedEnv d("DISPLAY", display.isNull() ? nullptr : values[1].constData());
  const ScopedEnv w("WAYLAND_DISPLAY", wayland.isNull() ? nullptr : values[2].constData());
  std::vector<QByteArray> bytes{"Fakturon"};
  for (const QString& a : args)
    bytes.push_back(a.toUtf8());
  std::vector<const char*> argv;
  for (const QByteArray& b : bytes)
    argv.push_back(b.constData());
  // DisplayMissing sees the environment set by the guards above together with argv, so a platform
  // given as "-platform" or "--platform" after a file also counts.
  QCOMPARE(DisplayMissing(static_cast<int>(argv.size()), argv.data()), missing);
}

void StartupTest::noDisplaySaidInGerman_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("no arguments") << QStringList{};
  QTest::newRow("a file") << QStringList{"rechnung.xml"};
}

// Without a display the program says so in German and what to use instead, and ends with 1;
// the toolkit's own English message never comes.
void StartupTest::noDisplaySaidInGerman() {
  QFETCH(QStringList, args);
  QProcess program;
  program.setProcessEnvironment(WithoutDisplay());
  program.start(QStringLiteral(FAKTURON_DESKTOP), args);
  QVERIFY(program.waitForFinished(60000));
  // The whole of standard error is compared, so any further line, such as an English message from
  // the toolkit, fails the test.
  QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
           QStringLiteral("Fakturon braucht eine grafische Oberfläche (keine Anzeige gefunden).\n"
                          "Für die Konsole: FakturonCli Datei.xml … (Hilfe: FakturonCli -h)\n"));
  QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), QString());
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 1);
}

// The translations come with the program's dependencies (qt6-translations-l10n).
void StartupTest::standardDialogsInGerman() {
  // Must succeed before the dialog is built, so that the dialog takes its texts from the installed
  // translations.
  QVERIFY(InstallQtTranslations());
  QFileDialog dialog(nullptr, QStringLiteral("X-Rechnungen auswählen"));
  // A native dialog would have no QDialogButtonBox child, and findChild would come back null.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  QVERIFY(buttons);
  // The "&" marks the keyboard shortcut letter, so it is part of the expected text.
  QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Öffnen"));
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

} // namespace fakturon

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(fakturon::StartupTest)
#include "startup_test.moc"

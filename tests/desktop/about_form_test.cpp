// The About dialog: maker values from the settings file, links, system information and the
// copy button.

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "desktop/about_form.h"
#include "desktop_test_env.h"

namespace fakturon {

class AboutFormTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void builtInMakerValues();
  void phoneAndFaxLine_data();
  void phoneAndFaxLine();
  void webLinkScheme_data();
  void webLinkScheme();
  void mailLinkAndClick();
  void systemInformationAndCopy();
  void versionText();
  void documentUrl_data();
  void documentUrl();

private:
  std::string WriteIni(const std::string& hersteller) {
    const std::string path = FEnv.NewFolder(QStringLiteral("about")) + "/Fakturon.ini";
    test::WriteFile(path, "[Hersteller]\r\n" + hersteller);
    return path;
  }
  template <typename T> static T* find(TAboutForm& form, const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }

  test::DesktopTestEnv FEnv;
};

void AboutFormTest::init() {
  FEnv.ResetSettings();
}

void AboutFormTest::builtInMakerValues() {
  TAboutForm form;
  form.Build("/gibt/es/nicht.ini", QString());
  QCOMPARE(form.windowTitle(), QStringLiteral("Über Fakturon"));
  QCOMPARE(form.size(), QSize(600, 640));
  QCOMPARE(find<QLabel>(form, "LblMaker")->text(), QStringLiteral("Velto IT Hollwede GmbH"));
  QVERIFY(find<QLabel>(form, "LblAddress")->text().contains(QStringLiteral("  ·  ")));
  QVERIFY(find<QLabel>(form, "LnkWeb"));
  QVERIFY(find<QLabel>(form, "LnkMail"));
  QCOMPARE(form.MakerValue(QStringLiteral("Kurzname"), QStringLiteral("Velto IT")),
           QStringLiteral("Velto IT"));
}

void AboutFormTest::phoneAndFaxLine_data() {
  QTest::addColumn<QString>("ini");
  QTest::addColumn<QString>("line"); // empty: no line
  QTest::newRow("both") << "Telefon=0123 4\r\nFax=0123 5\r\n"
                        << "Telefon 0123 4  ·  Fax 0123 5";
  QTest::newRow("fax only") << "Telefon=\r\nFax=0123 5\r\n"
                            << "Fax 0123 5";
  QTest::newRow("phone only") << "Telefon=0123 4\r\nFax=\r\n"
                              << "Telefon 0123 4";
  QTest::newRow("none") << "Telefon=\r\nFax=\r\n"
                        << "";
}

void AboutFormTest::phoneAndFaxLine() {
  QFETCH(QString, ini);
  QFETCH(QString, line);
  TAboutForm form;
  form.Build(WriteIni(ini.toStdString() + "Anschrift=A|B|C\r\nName=Beispiel AG\r\n"), QString());
  QCOMPARE(find<QLabel>(form, "LblMaker")->text(), QStringLiteral("Beispiel AG"));
  QCOMPARE(find<QLabel>(form, "LblAddress")->text(), QStringLiteral("A  ·  B  ·  C"));
  auto* phone = find<QLabel>(form, "LblPhone");
  const int addressY = find<QLabel>(form, "LblAddress")->y();
  if (line.isEmpty()) {
    QVERIFY(!phone);
    QCOMPARE(find<QLabel>(form, "LnkWeb")->y(), addressY + 20); // moved up by one line
  } else {
    QCOMPARE(phone->text(), line);
    QCOMPARE(find<QLabel>(form, "LnkWeb")->y(), addressY + 40);
  }
}

void AboutFormTest::webLinkScheme_data() {
  QTest::addColumn<QString>("web");
  QTest::addColumn<QString>("url");
  QTest::newRow("without scheme") << "www.beispiel.example"
                                  << "https://www.beispiel.example";
  QTest::newRow("scheme in capitals") << "HTTP://beispiel.example"
                                      << "HTTP://beispiel.example";
  QTest::newRow("https") << "https://beispiel.example/x"
                         << "https://beispiel.example/x";
}

void AboutFormTest::webLinkScheme() {
  QFETCH(QString, web);
  QFETCH(QString, url);
  TAboutForm form;
  form.Build(WriteIni("Web=" + web.toStdString() + "\r\n"), QString());
  auto* link = find<QLabel>(form, "LnkWeb");
  QCOMPARE(link->text(), web);
  QCOMPARE(link->toolTip(), url);
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 5));
  QCOMPARE(FEnv.shellCalls.size(), std::size_t(1));
  QCOMPARE(FEnv.shellCalls[0].action, testing::ShellAction::Open);
  QCOMPARE(QString::fromStdString(FEnv.shellCalls[0].path), url);
}

void AboutFormTest::mailLinkAndClick() {
  TAboutForm form;
  form.Build(WriteIni("EMail=hilfe@beispiel.example\r\nWeb=\r\nKurzname=Müller-IT\r\n"), QString());
  QVERIFY(!find<QLabel>(form, "LnkWeb"));
  auto* mail = find<QLabel>(form, "LnkMail");
  QCOMPARE(mail->toolTip(),
           QStringLiteral("mailto:hilfe@beispiel.example?subject=Fakturon%20") + VersionText());
  QCOMPARE(form.MakerValue(QStringLiteral("kurzname"), QString()), QStringLiteral("Müller-IT"));
}

void AboutFormTest::systemInformationAndCopy() {
  TAboutForm form;
  form.Build("/x/Fakturon.ini", QStringLiteral("Ausgabe       : A\nDateiname     : B.pdf\n\n  \n"));
  const QString info = find<QPlainTextEdit>(form, "FInfo")->toPlainText();
  const QStringList lines = info.split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), 8);
  QVERIFY(lines[0].startsWith(QStringLiteral("Programm      : Fakturon ") + VersionText() +
                              QStringLiteral("  (")));
  QVERIFY(lines[1].startsWith(QLatin1String("Programmdatei : /")));
  QVERIFY(lines[2].startsWith(QLatin1String("Compiler      : ")));
  QVERIFY(lines[3].startsWith(QLatin1String("Betriebssystem: ")));
  QCOMPARE(lines[4], QStringLiteral("Darstellung   : Hell"));
  QCOMPARE(lines[5], QStringLiteral("Einstellungen : /x/Fakturon.ini"));
  QCOMPARE(lines[7], QStringLiteral("Dateiname     : B.pdf")); // trailing blank lines removed

  QTest::mouseClick(find<QPushButton>(form, "BtnCopy"), Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), info);
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].text,
           QStringLiteral("Systeminformationen in die Zwischenablage kopiert."));
}

void AboutFormTest::versionText() {
  QCOMPARE(VersionText(), QStringLiteral(FAKTURON_EXPECTED_VERSION));
  QVERIFY(ExeFileDate().isValid());
  QVERIFY(ExeFileDate().secsTo(QDateTime::currentDateTime()) >= -5);
}

void AboutFormTest::documentUrl_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("scheme");
  QTest::addColumn<QString>("expected"); // the local file or the whole address
  QTest::newRow("pdf with blanks") << "/tmp/Müller & Co/R #1 (2).pdf"
                                   << "file"
                                   << "/tmp/Müller & Co/R #1 (2).pdf";
  QTest::newRow("colon in a path") << "/tmp/a:b.pdf"
                                   << "file"
                                   << "/tmp/a:b.pdf";
  QTest::newRow("relative path") << "rechnung.pdf"
                                 << "file"
                                 << QDir::current().absoluteFilePath(
                                        QStringLiteral("rechnung.pdf"));
  QTest::newRow("https") << "https://www.beispiel.example/a?b=1"
                         << "https"
                         << "https://www.beispiel.example/a?b=1";
  QTest::newRow("mail") << "mailto:a@b.example?subject=Fakturon%201.0.0"
                        << "mailto"
                        << "mailto:a@b.example?subject=Fakturon%201.0.0";
}

void AboutFormTest::documentUrl() {
  QFETCH(QString, target);
  QFETCH(QString, scheme);
  QFETCH(QString, expected);
  const QUrl url = DocumentUrl(target.toStdString());
  QCOMPARE(url.scheme(), scheme);
  QCOMPARE(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded), expected);
}

} // namespace fakturon

QTEST_MAIN(fakturon::AboutFormTest)
#include "about_form_test.moc"

// The settings dialog: live example of the pattern, the checks before saving, what OK writes.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "desktop/settings_form.h"
#include "desktop/widgets.h"
#include "desktop_test_env.h"

namespace fakturon {

// Drives the settings dialog through its child widgets, found by object name, and checks what it
// shows, what it asks or warns before accepting, and what OK stores. Every test starts from
// settings reset by init, builds a fresh Form that builds and shows the dialog, acts with
// simulated clicks and keys, then compares the dialog result, the messages recorded by FEnv,
// Config() and the file reloaded through TConfig. FEnv.answer sets the reply to any question the
// dialog asks. fontChoice runs once for each row that fontChoice_data adds.
class SettingsFormTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void showsCurrentSettings();
  void previewFollowsTyping();
  void resetRestoresDefaultPattern();
  void folderControlsFollowRadioButtons();
  void patternWithoutPlaceholderAsks();
  void blankPatternBecomesDefaultAfterYes();
  void fixedFolderWithoutFolderWarns();
  void okWritesSettingsFile();
  void giroCodeCheckBox();
  void escapeCancelsAndEnterConfirms();
  void showSettingsDialogReturnsTrueOnOk();
  void fontChoice_data();
  void fontChoice();
  void fontListOffersOnlyEmbeddableFaces();

private:
  // Builds and shows the dialog on construction, before any lookup; one Form per scope gives each
  // block of a test its own dialog, destroyed at the closing brace.
  struct Form {
    Form() {
      f.Build();
      f.show();
    }
    // Returns nullptr when no child has both this type and this name; only giroCodeCheckBox checks
    // the pointer before using it.
    template <typename T> T* find(const char* name) {
      return f.findChild<T*>(QString::fromLatin1(name));
    }
    QString preview() { return find<TElidedLabel>("LblPreview")->text(); }
    void clickOk() { QTest::mouseClick(find<QPushButton>("BtnOk"), Qt::LeftButton); }
    TSettingsForm f;
  };

  test::DesktopTestEnv FEnv;
};

// Qt Test calls init before each test function, so the tests assume that afterwards no settings
// file exists, FEnv.messages is empty and Config() holds the defaults such as kDefaultPattern.
void SettingsFormTest::init() {
  FEnv.ResetSettings();
}

// Values set before the Form is built must appear in it; CbSkin index 3 is DarkOrange, the last of
// the four skins.
void SettingsFormTest::showsCurrentSettings() {
  Config().Skin = TAppSkin::DarkOrange;
  Config().OutputMode = TOutputMode::FixedFolder;
  Config().OutputDir = "/srv/pdf";
  Config().Overwrite = true;
  Form form;
  QCOMPARE(form.f.windowTitle(), QStringLiteral("Einstellungen"));
  QCOMPARE(form.f.size(), QSize(620, 650));
  auto* skins = form.find<QComboBox>("CbSkin");
  QCOMPARE(skins->count(), 4);
  QCOMPARE(skins->itemText(1), QStringLiteral("Dunkel – grüne Akzente"));
  QCOMPARE(skins->currentIndex(), 3);
  // The pattern was not set here, yet the edit shows the default pattern, and the preview fills it
  // with the example invoice data.
  QCOMPARE(form.find<QLineEdit>("EdPattern")->text(),
           QStringLiteral("{Lieferant} - {Art} {Nummer}"));
  QVERIFY(form.find<QRadioButton>("RbFolder")->isChecked());
  QCOMPARE(form.find<QLineEdit>("EdDir")->text(), QStringLiteral("/srv/pdf"));
  QVERIFY(form.find<QCheckBox>("ChkOverwrite")->isChecked());
  QVERIFY(!form.find<QCheckBox>("ChkOpen")->isChecked());
  QVERIFY(form.find<QCheckBox>("ChkOriginal")->isChecked());
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: Muster Bau GmbH - Rechnung RE-2026-0815.pdf"));
}

void SettingsFormTest::previewFollowsTyping() {
  Form form;
  auto* edit = form.find<QLineEdit>("EdPattern");
  // Clearing the edit previews exactly as the default pattern does, shown by comparing with the
  // same text as showsCurrentSettings.
  edit->clear(); // an empty pattern is the default one
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: Muster Bau GmbH - Rechnung RE-2026-0815.pdf"));
  QTest::keyClicks(edit, QStringLiteral("{Datum}"));
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: 2026-12-09.pdf"));
  QTest::keyClicks(edit, QStringLiteral(" {Betrag}"));
  // Each keystroke updates the preview: {Betrag} becomes "1190,00 EUR", and ".pdf" is always
  // appended.
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: 2026-12-09 1190,00 EUR.pdf"));
  QTest::keyClick(edit, Qt::Key_Backspace);
  // Backspace removes the closing brace; the incomplete "{Betrag" stays in the name literally
  // rather than counting as an unknown placeholder.
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: 2026-12-09 {Betrag.pdf"));
  edit->setText(QStringLiteral("{Lieferant} & Co {Nummer}"));
  // The ampersand shows once.
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: Muster Bau GmbH & Co RE-2026-0815.pdf"));
  // The colour of a valid example, kept to prove that the error text below is drawn differently.
  const QColor example =
      form.find<TElidedLabel>("LblPreview")->palette().color(QPalette::WindowText);
  // A placeholder the program does not know is named, in another colour.
  edit->setText(QStringLiteral("{Firma} {Nummer}"));
  // An unknown placeholder replaces the whole example with a message naming it.
  QCOMPARE(form.preview(), QStringLiteral("Unbekannter Platzhalter {Firma} im Muster"));
  QVERIFY(form.find<TElidedLabel>("LblPreview")->palette().color(QPalette::WindowText) != example);
}

void SettingsFormTest::resetRestoresDefaultPattern() {
  Config().Pattern = "{Nummer}";
  Form form;
  // The stored pattern is what the dialog opens with; BtnStandard then writes the default back
  // into the edit, and the preview follows.
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: RE-2026-0815.pdf"));
  QTest::mouseClick(form.find<QPushButton>("BtnStandard"), Qt::LeftButton);
  QCOMPARE(form.find<QLineEdit>("EdPattern")->text(),
           QStringLiteral("{Lieferant} - {Art} {Nummer}"));
  QCOMPARE(form.preview(), QStringLiteral("Beispiel: Muster Bau GmbH - Rechnung RE-2026-0815.pdf"));
}

void SettingsFormTest::folderControlsFollowRadioButtons() {
  Config().OutputDir = "/alt/ordner";
  Form form;
  auto* dir = form.find<QLineEdit>("EdDir");
  auto* button = form.find<QPushButton>("BtnDir");
  QVERIFY(form.find<QRadioButton>("RbBeside")->isChecked());
  QVERIFY(!dir->isEnabled() && !button->isEnabled());
  // The click lands at an explicit point instead of the widget centre that QTest uses by default.
  QTest::mouseClick(form.find<QRadioButton>("RbFolder"), Qt::LeftButton, {}, QPoint(8, 11));
  QVERIFY(dir->isEnabled() && button->isEnabled());
  QTest::mouseClick(form.find<QRadioButton>("RbBeside"), Qt::LeftButton, {}, QPoint(8, 11));
  QVERIFY(!dir->isEnabled() && !button->isEnabled());
  QCOMPARE(dir->text(), QStringLiteral("/alt/ordner"));
  form.clickOk();
  // OK stores the mode chosen last, while OutputDir keeps its old value.
  QCOMPARE(Config().OutputMode, TOutputMode::BesideSource);
  QCOMPARE(Config().OutputDir, std::string("/alt/ordner")); // kept while beside the source
}

void SettingsFormTest::patternWithoutPlaceholderAsks() {
  Form form;
  form.find<QLineEdit>("EdPattern")->setText(QStringLiteral("Rechnung"));
  // With the reply no, OK leaves the dialog open and unaccepted, writes no file and leaves
  // Config().Pattern unchanged.
  FEnv.answer = false;
  form.clickOk();
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Question);
  QCOMPARE(FEnv.messages[0].text,
           QStringLiteral("Das Muster enthält keinen Platzhalter – alle PDF-Dateien bekämen "
                          "denselben Namen. Trotzdem übernehmen?"));
  QVERIFY(form.f.isVisible());
  QCOMPARE(form.f.result(), int(QDialog::Rejected));
  QVERIFY(!FileExists(ConfigFileName()));
  QCOMPARE(Config().Pattern, std::string(kDefaultPattern));

  // The same OK with the reply yes accepts and saves the placeholder-free pattern as typed.
  FEnv.answer = true;
  form.clickOk();
  QCOMPARE(form.f.result(), int(QDialog::Accepted));
  QCOMPARE(Config().Pattern, std::string("Rechnung"));
  QVERIFY(FileExists(ConfigFileName()));
}

void SettingsFormTest::blankPatternBecomesDefaultAfterYes() {
  Config().Pattern = "{Nummer}";
  Form form;
  // A pattern of spaces still raises one message, yet the dialog accepts under the reply FEnv
  // gives after reset, and the blank is stored as kDefaultPattern.
  form.find<QLineEdit>("EdPattern")->setText(QStringLiteral("   "));
  form.clickOk();
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(form.f.result(), int(QDialog::Accepted));
  QCOMPARE(Config().Pattern, std::string(kDefaultPattern));
}

void SettingsFormTest::fixedFolderWithoutFolderWarns() {
  Form form;
  QTest::mouseClick(form.find<QRadioButton>("RbFolder"), Qt::LeftButton, {}, QPoint(8, 11));
  // Blank input counts as no folder: a single warning, the dialog stays open, nothing is saved and
  // the mode stays BesideSource.
  form.find<QLineEdit>("EdDir")->setText(QStringLiteral("   "));
  form.clickOk();
  QCOMPARE(FEnv.messages.size(), std::size_t(1));
  QCOMPARE(FEnv.messages[0].kind, TMessageKind::Warning);
  QCOMPARE(FEnv.messages[0].text,
           QStringLiteral("Bitte einen Ordner für die PDF-Dateien auswählen."));
  QVERIFY(form.f.isVisible());
  QVERIFY(!FileExists(ConfigFileName()));
  QCOMPARE(Config().OutputMode, TOutputMode::BesideSource);

  // Surrounding spaces are trimmed from the folder before it is stored.
  form.find<QLineEdit>("EdDir")->setText(QStringLiteral("  /srv/rechnungen  "));
  form.clickOk();
  QCOMPARE(form.f.result(), int(QDialog::Accepted));
  QCOMPARE(Config().OutputMode, TOutputMode::FixedFolder);
  QCOMPARE(Config().OutputDir, std::string("/srv/rechnungen"));
}

void SettingsFormTest::okWritesSettingsFile() {
  Form form;
  // Index 2 of CbSkin is DarkBlue, as the reloaded file shows below.
  form.find<QComboBox>("CbSkin")->setCurrentIndex(2);
  // The leading and trailing spaces are trimmed away in the saved pattern.
  form.find<QLineEdit>("EdPattern")->setText(QStringLiteral("  {Jahr}-{Monat} {Nummer} "));
  QTest::mouseClick(form.find<QCheckBox>("ChkOpen"), Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mouseClick(form.find<QCheckBox>("ChkOriginal"), Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mouseClick(form.find<QCheckBox>("ChkPartial"), Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mouseClick(form.find<QCheckBox>("ChkCompact"), Qt::LeftButton, {}, QPoint(8, 11));
  // ChkCheckReport starts ticked and ChkStrict unticked, so the clicks below flip each to the
  // opposite of its default.
  QVERIFY(form.find<QCheckBox>("ChkCheckReport")->isChecked());
  QVERIFY(!form.find<QCheckBox>("ChkStrict")->isChecked());
  QTest::mouseClick(form.find<QCheckBox>("ChkCheckReport"), Qt::LeftButton, {}, QPoint(8, 11));
  QTest::mouseClick(form.find<QCheckBox>("ChkStrict"), Qt::LeftButton, {}, QPoint(8, 11));
  form.clickOk();
  // No message was raised, since the pattern has placeholders and the mode is BesideSource.
  QVERIFY(FEnv.messages.empty());
  QCOMPARE(form.f.result(), int(QDialog::Accepted));

  TConfig saved(ConfigFileName());
  saved.Load();
  QCOMPARE(saved.Skin, TAppSkin::DarkBlue);
  QCOMPARE(saved.Pattern, std::string("{Jahr}-{Monat} {Nummer}"));
  QVERIFY(saved.OpenAfter);
  QVERIFY(!saved.EmbedOriginal);
  QVERIFY(saved.PartialAsInvoice);
  QVERIFY(saved.CompactPdf);
  QVERIFY(!saved.CheckReportInPdf);
  QVERIFY(saved.RefuseRuleViolations);
  // Untouched options keep their defaults in the file: Overwrite off, mode BesideSource.
  QVERIFY(!saved.Overwrite);
  QCOMPARE(saved.OutputMode, TOutputMode::BesideSource);
  const std::string text = test::ReadFile(ConfigFileName());
  // rfind with position 0 is a starts-with test: the file begins with the UTF-8 byte order mark,
  // the section [Allgemein] and the skin key, with CRLF line ends.
  QVERIFY(text.rfind("\xEF\xBB\xBF[Allgemein]\r\nDarstellung=Dunkel-Blau\r\n", 0) == 0);
}

// Three dialogs in turn share one settings file: cancelling saves nothing, OK saves the box
// ticked, and reopening shows it ticked and saves the unticked state.
void SettingsFormTest::giroCodeCheckBox() {
  {
    Form form;
    auto* box = form.find<QCheckBox>("ChkGiroCode");
    QVERIFY(box);
    QCOMPARE(box->text(),
             QStringLiteral("GiroCode (QR-Code für die Überweisung) auf die Rechnung"));
    QVERIFY(!box->isChecked()); // off by default
    // Inside the dialog, clear of the buttons below it.
    QVERIFY(box->geometry().bottom() < form.find<QPushButton>("BtnOk")->geometry().top());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 11));
    QVERIFY(box->isChecked());
    // Cancel keeps the settings as they were.
    QTest::keyClick(form.find<QLineEdit>("EdPattern"), Qt::Key_Escape);
    QVERIFY(!Config().GiroCode);
    QVERIFY(!FileExists(ConfigFileName()));
  }
  {
    Form form;
    QTest::mouseClick(form.find<QCheckBox>("ChkGiroCode"), Qt::LeftButton, {}, QPoint(8, 11));
    form.clickOk();
    QCOMPARE(form.f.result(), int(QDialog::Accepted));
    QVERIFY(Config().GiroCode);
    // Both the [PDF] section header and the key with value 1 must appear, each followed by CRLF.
    QVERIFY(test::ReadFile(ConfigFileName()).find("[PDF]\r\n") != std::string::npos);
    QVERIFY(test::ReadFile(ConfigFileName()).find("GiroCode=1\r\n") != std::string::npos);
  }
  {
    // The saved setting shows when the dialog opens again; unticking it saves 0.
    Form form;
    auto* box = form.find<QCheckBox>("ChkGiroCode");
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 11));
    form.clickOk();
    TConfig saved(ConfigFileName());
    saved.Load();
    QVERIFY(!saved.GiroCode);
  }
}

void SettingsFormTest::escapeCancelsAndEnterConfirms() {
  {
    Form form;
    form.find<QLineEdit>("EdPattern")->setText(QStringLiteral("{Nummer}"));
    // Escape rejects and hides the dialog; the typed pattern reaches neither Config() nor a file.
    QTest::keyClick(form.find<QLineEdit>("EdPattern"), Qt::Key_Escape);
    QCOMPARE(form.f.result(), int(QDialog::Rejected));
    QVERIFY(!form.f.isVisible());
    QVERIFY(!FileExists(ConfigFileName()));
    QCOMPARE(Config().Pattern, std::string(kDefaultPattern));
  }
  {
    Form form;
    form.find<QLineEdit>("EdPattern")->setText(QStringLiteral("{Nummer}"));
    // Enter means OK even with the focus on another button.
    QTest::keyClick(form.find<QPushButton>("BtnStandard"), Qt::Key_Return);
    QCOMPARE(form.f.result(), int(QDialog::Accepted));
    QCOMPARE(Config().Pattern, std::string("{Nummer}"));
  }
}

// ShowSettingsDialog runs the dialog modally; a zero-delay timer fires inside that modal loop,
// finds the dialog as the active modal widget and clicks OK, then in the second round Cancel. The
// return value is true for OK and false for Cancel.
void SettingsFormTest::showSettingsDialogReturnsTrueOnOk() {
  QWidget parent;
  parent.show();
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    QVERIFY(form);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
  });
  QVERIFY(ShowSettingsDialog(&parent));
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    QVERIFY(form);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
  });
  QVERIFY(!ShowSettingsDialog(&parent));
}

void SettingsFormTest::fontChoice_data() {
  QTest::addColumn<QString>("configured");
  // An empty chosen value leaves the combo box at the face it opened with.
  QTest::addColumn<QString>("chosen"); // empty: left as shown
  QTest::addColumn<QString>("saved");
  // Liberation comes with the program's dependencies; "Arial" usually stands for it.
  QTest::newRow("default kept") << "Arial"
                                << ""
                                << "Arial";
  QTest::newRow("installed family chosen") << "Arial"
                                           << "Liberation Serif"
                                           << "Liberation Serif";
  QTest::newRow("back to the default") << "Liberation Serif"
                                       << "Arial"
                                       << "Arial";
  QTest::newRow("missing face kept") << "Gibt Es Nicht Sans"
                                     << ""
                                     << "Gibt Es Nicht Sans";
}

// The configured face, even one not installed, is preselected; the list is not editable and offers
// each name once.
void SettingsFormTest::fontChoice() {
  QFETCH(QString, configured);
  QFETCH(QString, chosen);
  QFETCH(QString, saved);
  Config().FontName = configured.toStdString();
  Form form;
  auto* fonts = form.find<QComboBox>("CbFont");
  QCOMPARE(fonts->currentText(), configured);
  QVERIFY(!fonts->isEditable());
  const QStringList offered = [&] {
    QStringList items;
    for (int i = 0; i < fonts->count(); ++i)
      items << fonts->itemText(i);
    return items;
  }();
  // Exactly one entry: the configured face is neither missing nor listed twice when it is also
  // installed.
  QCOMPARE(offered.count(configured), 1);
  QVERIFY2(offered.contains(QStringLiteral("Liberation Sans")), qPrintable(offered.join(',')));
  QCOMPARE(offered.count(QStringLiteral("Arial")), 1);
  if (!chosen.isEmpty()) {
    // findText matches the whole item text; an index below zero fails the row.
    const int index = fonts->findText(chosen);
    QVERIFY(index >= 0);
    fonts->setCurrentIndex(index);
  }
  form.clickOk();
  QCOMPARE(form.f.result(), int(QDialog::Accepted));
  // OK updates Config() and the file alike; the reload checks that the name was written.
  QCOMPARE(QString::fromStdString(Config().FontName), saved);
  TConfig file(ConfigFileName());
  file.Load();
  QCOMPARE(QString::fromStdString(file.FontName), saved);
}

void SettingsFormTest::fontListOffersOnlyEmbeddableFaces() {
  // The PDF embeds TrueType outlines only. fonts-urw-base35 installs C059 and Nimbus Sans as
  // CFF and Type 1 faces: offered, they would be replaced by another face in every PDF.
  QVERIFY2(QFile::exists(QStringLiteral("/usr/share/fonts/opentype/urw-base35/C059-Roman.otf")),
           "fonts-urw-base35 is missing (scripts/install-deps installs it)");
  // EmbeddableFontFamilies leaves out the CFF and Type 1 faces, while FontFamilies given a name
  // adds that face to the offer.
  const QStringList families = EmbeddableFontFamilies();
  QVERIFY(families.contains(QStringLiteral("Liberation Sans")));
  QVERIFY(families.contains(QStringLiteral("DejaVu Sans")));
  QVERIFY(!families.contains(QStringLiteral("C059")));
  QVERIFY(!families.contains(QStringLiteral("Nimbus Sans")));
  // A face the settings name stays choosable: the PDF says which face took its place.
  QVERIFY(FontFamilies(QStringLiteral("C059")).contains(QStringLiteral("C059")));
}

} // namespace fakturon

// QTEST_MAIN creates the application and runs the private slots in declaration order, calling init
// before each.
QTEST_MAIN(fakturon::SettingsFormTest)
#include "settings_form_test.moc"

/*
 * Builds the fixed-size settings dialog from the shared Config(), lets the user edit it, and saves
 * it once every entry passes its checks. Build places every control at absolute coordinates and
 * fills each one from the configuration. Only then does it connect the signals, so the handlers
 * first run through the explicit calls at its end. ConfirmAndSave validates the file-name pattern
 * and the output folder, copies all controls into Config(), saves it and accepts. Any failed step
 * leaves the dialog open. The font list comes from fontconfig and is limited to TrueType outline
 * faces that cover German.
 */
#include "desktop/settings_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fontconfig/fontconfig.h>

#include "base/text.h"
#include "config/config.h"
#include "convert/naming.h"
#include "desktop/app_theme.h"
#include "desktop/messages.h"
#include "desktop/result_grid.h"
#include "desktop/widgets.h"

namespace fakturon {
namespace {

constexpr int kClientWidth = 620;
constexpr int kClientHeight = 650;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Sets the position and size, names the widget when a name is given, and returns the same pointer
// with its own type. A single call can therefore create, place and store a control.
template <typename W> W* Place(W* w, int x, int y, int width, int height, const char* name) {
  w->setGeometry(x, y, width, height);
  if (name)
    w->setObjectName(QString::fromLatin1(name));
  return w;
}

} // namespace

QStringList EmbeddableFontFamilies() {
  // fontconfig's format "TrueType" is an outline font with TrueType (glyf) outlines; the PDF
  // embeds no other. CFF and Type 1 faces (such as the URW replacements of the PostScript
  // fonts) would be replaced by another face in every PDF.
  QStringList families;
  // These are a pattern of required properties and the set of properties each listed face reports.
  // If either cannot be created, the list stays empty.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr);
  if (pattern && objects) {
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // A null configuration makes FcFontList search the current one. A family can come back in
    // several entries, which the contains check below collapses.
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        FcLangSet* languages = nullptr;
        // Faces for Latin text only, as a German invoice needs (symbol and script faces out).
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch ||
            FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &languages) != FcResultMatch ||
            FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("de")) ==
                FcLangDifferentLang)
          continue;
        // Only the family name at index 0 is read. Names starting with a dot are skipped, and a
        // family already in the list is not added again.
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
        if (!name.startsWith(QLatin1Char('.')) && !families.contains(name))
          families << name;
      }
      FcFontSetDestroy(fonts);
    }
  }
  if (objects)
    FcObjectSetDestroy(objects);
  if (pattern)
    FcPatternDestroy(pattern);
  families.sort(Qt::CaseInsensitive);
  return families;
}

QStringList FontFamilies(const QString& current) {
  QStringList families = EmbeddableFontFamilies();
  // The default face "Arial" is usually not installed on Linux but stands for its
  // metric-compatible substitute; a face of the settings file that is missing stays choosable.
  for (const QString& keep : {current, QString::fromUtf8(kDefaultFontName)})
    if (!keep.isEmpty() && !families.contains(keep))
      families.prepend(keep);
  return families;
}

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent) {}

QLabel* TSettingsForm::AddLabel(int x, int y, const QString& text, bool heading, bool muted,
                                int width) {
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  if (heading)
    label->setFont(PixelFont(font(), 13, true));
  if (muted)
    SetTextColor(label, SkinMutedColor());
  // A width of zero or less stretches the label to 20 pixels short of the dialog's right edge.
  // Headings are 22 pixels high and other labels 20.
  label->setGeometry(x, y, width > 0 ? width : kClientWidth - x - 20, heading ? 22 : 20);
  return label;
}

void TSettingsForm::Build() {
  setWindowTitle(QStringLiteral("Einstellungen"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  const TConfig& c = Config();

  AddLabel(20, 16, QStringLiteral("Darstellung"), true, false, 300);
  CbSkin = Place(new QComboBox(this), 20, 44, 300, 28, "CbSkin");
  // Item i is the caption of skin value i, from 0 to DarkOrange. The combo index and the enum
  // value are therefore interchangeable, which setCurrentIndex here and the cast in ConfirmAndSave
  // rely on.
  for (int i = 0; i <= static_cast<int>(TAppSkin::DarkOrange); ++i)
    CbSkin->addItem(Q(SkinCaption(static_cast<TAppSkin>(i))));
  CbSkin->setCurrentIndex(static_cast<int>(c.Skin));

  AddLabel(340, 16, QStringLiteral("Schrift der PDF"), true, false);
  CbFont = Place(new QComboBox(this), 340, 44, 260, 28, "CbFont");
  CbFont->addItems(FontFamilies(Q(c.FontName)));
  // FontFamilies keeps a non-empty configured face in the list even when it is not installed, so
  // that name is always found here.
  CbFont->setCurrentText(Q(c.FontName));
  CbFont->setToolTip(QStringLiteral("Die Schrift der Rechnungsseiten. Ist sie nicht installiert, "
                                    "nimmt das System die ähnlichste installierte Schrift."));

  AddLabel(20, 92, QStringLiteral("Dateiname der PDF"), true, false);
  EdPattern = Place(new QLineEdit(Q(c.Pattern), this), 20, 120, 480, 28, "EdPattern");
  auto* reset =
      Place(new QPushButton(QStringLiteral("Standard"), this), 508, 120, 92, 28, "BtnStandard");
  AddLabel(20, 154,
           QStringLiteral("Platzhalter: {Lieferant}  {Nummer}  {Art}  {Datum}  {Jahr}  {Monat}  "
                          "{Kaeufer}  {Betrag}  {Datei}"),
           false, true);
  LblPreview = Place(new TElidedLabel(this), 20, 176, kClientWidth - 40, 20, "LblPreview");
  SetTextColor(LblPreview, SkinAccentColor());

  AddLabel(20, 216, QStringLiteral("Speicherort"), true, false);
  RbBeside = Place(new QRadioButton(QStringLiteral("Neben der XML-Datei"), this), 20, 244, 400, 22,
                   "RbBeside");
  RbFolder = Place(new QRadioButton(QStringLiteral("In diesem Ordner:"), this), 20, 275, 150, 22,
                   "RbFolder");
  // The group makes the two radio buttons exclusive.
  auto* group = new QButtonGroup(this); // radio group "ziel"
  group->addButton(RbBeside);
  group->addButton(RbFolder);
  RbBeside->setChecked(c.OutputMode == TOutputMode::BesideSource);
  RbFolder->setChecked(c.OutputMode == TOutputMode::FixedFolder);
  EdDir = Place(new QLineEdit(Q(c.OutputDir), this), 172, 272, 384, 28, "EdDir");
  BtnDir = Place(new QPushButton(QStringLiteral("…"), this), 562, 272, 38, 28, "BtnDir");

  AddLabel(20, 320, QStringLiteral("Optionen"), true, false);
  ChkOverwrite =
      Place(new QCheckBox(
                QStringLiteral("Vorhandene PDF überschreiben (sonst wird „ (2)“ angehängt)"), this),
            20, 348, 580, 22, "ChkOverwrite");
  ChkOpen =
      Place(new QCheckBox(
                QStringLiteral("PDF nach der Umwandlung öffnen (bei einer einzelnen Datei)"), this),
            20, 374, 580, 22, "ChkOpen");
  ChkOriginal = Place(
      new QCheckBox(
          QStringLiteral("Bei UBL-Rechnungen die Original-XML zusätzlich in die PDF einbetten"),
          this),
      20, 400, 580, 22, "ChkOriginal");
  ChkPartial =
      Place(new QCheckBox(QStringLiteral("Teilrechnungen (Art 326) als normale Rechnung ausgeben "
                                         "(PDF und Dateiname)"),
                          this),
            20, 426, 580, 22, "ChkPartial");
  ChkPartial->setToolTip(QStringLiteral("Die eingebettete XML bleibt unverändert."));
  ChkCompact =
      Place(new QCheckBox(QStringLiteral("Kompakte PDF-Dateien (Schriften als Teilmenge)"), this),
            20, 452, 580, 22, "ChkCompact");
  ChkCompact->setToolTip(
      QStringLiteral("Bettet nur die Zeichen der Schrift ein, die eine Rechnung zeigen kann: "
                     "die Dateien werden etwa um zwei Drittel kleiner."));
  ChkGiroCode =
      Place(new QCheckBox(QStringLiteral("GiroCode (QR-Code für die Überweisung) auf die Rechnung"),
                          this),
            20, 478, 580, 22, "ChkGiroCode");
  ChkGiroCode->setToolTip(
      QStringLiteral("Banking-Apps lesen daraus Empfänger, IBAN, Betrag und Verwendungszweck. "
                     "Nur bei SEPA-Überweisungen in Euro auf genau ein Konto mit gültiger IBAN."));
  ChkCheckReport = Place(new QCheckBox(QStringLiteral("Prüfbericht in die PDF aufnehmen"), this),
                         20, 504, 580, 22, "ChkCheckReport");
  ChkCheckReport->setToolTip(
      QStringLiteral("Das Ergebnis der Prüfung (XML-Schema, EN 16931, XRechnung) steht im Block "
                     "„Elektronische Rechnung“, die Befunde in einem Abschnitt „Prüfbericht“."));
  ChkStrict =
      Place(new QCheckBox(QStringLiteral("Rechnungen mit Regelverstoß nicht umwandeln"), this), 20,
            530, 580, 22, "ChkStrict");
  ChkStrict->setToolTip(QStringLiteral(
      "Nur Rechnungen, die die Prüfung annimmt, werden umgewandelt. Auch eine Rechnung, deren "
      "Prüfung nicht vollständig laufen konnte, wird dann nicht umgewandelt."));
  ChkOverwrite->setChecked(c.Overwrite);
  ChkOpen->setChecked(c.OpenAfter);
  ChkOriginal->setChecked(c.EmbedOriginal);
  ChkPartial->setChecked(c.PartialAsInvoice);
  ChkCompact->setChecked(c.CompactPdf);
  ChkGiroCode->setChecked(c.GiroCode);
  ChkCheckReport->setChecked(c.CheckReportInPdf);
  ChkStrict->setChecked(c.RefuseRuleViolations);

  auto* ok = Place(new QPushButton(QStringLiteral("OK"), this), kClientWidth - 230,
                   kClientHeight - 48, 100, 30, "BtnOk");
  auto* cancel = Place(new QPushButton(QStringLiteral("Abbrechen"), this), kClientWidth - 120,
                       kClientHeight - 48, 100, 30, "BtnCancel");
  // Enter means OK wherever the focus is; Esc closes through QDialog::reject.
  for (QPushButton* b : findChildren<QPushButton*>())
    b->setAutoDefault(false);
  ok->setDefault(true);

  // The signals are connected only after every control has its value, so the setText and
  // setChecked calls above trigger no handler. The two calls at the end set the preview and the
  // enabled state of the folder controls instead.
  connect(EdPattern, &QLineEdit::textChanged, this, &TSettingsForm::UpdatePreview);
  connect(reset, &QPushButton::clicked, this, &TSettingsForm::ResetPattern);
  connect(RbBeside, &QRadioButton::toggled, this, &TSettingsForm::UpdateFolderControls);
  connect(RbFolder, &QRadioButton::toggled, this, &TSettingsForm::UpdateFolderControls);
  connect(BtnDir, &QPushButton::clicked, this, &TSettingsForm::PickFolder);
  connect(ok, &QPushButton::clicked, this, &TSettingsForm::ConfirmAndSave);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  UpdatePreview();
  UpdateFolderControls();
  EdPattern->setFocus();
}

void TSettingsForm::UpdatePreview() {
  const std::string pattern = EdPattern->text().toStdString();
  // An unknown placeholder replaces the preview with a message in the failed-row colour. The other
  // branch sets the accent colour back, because an earlier call may have left the failed-row
  // colour in place.
  if (const std::string unknown = UnknownPlaceholder(pattern); !unknown.empty()) {
    LblPreview->setText(QStringLiteral("Unbekannter Platzhalter ") + Q(unknown) +
                        QStringLiteral(" im Muster"));
    SetTextColor(LblPreview, RowStateColor(TRowState::Failed));
    return;
  }
  LblPreview->setText(QStringLiteral("Beispiel: ") + Q(PatternPreview(pattern)));
  SetTextColor(LblPreview, SkinAccentColor());
}

void TSettingsForm::ResetPattern() {
  EdPattern->setText(QString::fromUtf8(kDefaultPattern));
  UpdatePreview();
}

void TSettingsForm::UpdateFolderControls() {
  const bool folder = RbFolder->isChecked();
  EdDir->setEnabled(folder);
  BtnDir->setEnabled(folder);
}

void TSettingsForm::PickFolder() {
  const QString dir = QFileDialog::getExistingDirectory(
      this, QStringLiteral("Ordner für die ZUGFeRD-PDF-Dateien"), EdDir->text());
  // A cancelled dialog returns an empty string and leaves the field unchanged.
  if (!dir.isEmpty())
    EdDir->setText(dir);
}

void TSettingsForm::ConfirmAndSave() {
  // The checks run in this order, and each failed one returns with the dialog still open: an
  // unknown placeholder, then no placeholder at all (only when the user declines), then a blank
  // folder in folder mode.
  if (const std::string unknown = UnknownPlaceholder(EdPattern->text().toStdString());
      !unknown.empty()) {
    ShowMessage(this, TMessageKind::Warning,
                QStringLiteral("Unbekannter Platzhalter ") + Q(unknown) +
                    QStringLiteral(" im Muster. Bitte einen der genannten Platzhalter verwenden."));
    return;
  }
  // The question defaults to Nein. For example, a blank pattern contains no '{', so this question
  // comes first; after Ja, the pattern is saved as kDefaultPattern.
  if (!EdPattern->text().contains(QLatin1Char('{')) &&
      !ShowMessage(this, TMessageKind::Question,
                   QStringLiteral("Das Muster enthält keinen Platzhalter – alle PDF-Dateien "
                                  "bekämen denselben Namen. Trotzdem übernehmen?")))
    return;
  // In the beside-source mode the folder field is not checked and may stay empty.
  if (RbFolder->isChecked() && IsBlank(EdDir->text().toStdString())) {
    ShowMessage(this, TMessageKind::Warning,
                QStringLiteral("Bitte einen Ordner für die PDF-Dateien auswählen."));
    return;
  }

  // From here on, Config() is changed in place; these are the same settings Build read at its
  // start.
  TConfig& c = Config();
  // The clamp turns an index of -1, which an empty combo reports, into 0.
  c.Skin = static_cast<TAppSkin>(std::clamp(CbSkin->currentIndex(), 0, 3));
  c.Pattern = Trim(EdPattern->text().toStdString());
  if (c.Pattern.empty())
    c.Pattern = kDefaultPattern;
  c.OutputMode = RbFolder->isChecked() ? TOutputMode::FixedFolder : TOutputMode::BesideSource;
  // The folder is stored even in the beside-source mode, so Build shows it again the next time the
  // dialog opens.
  c.OutputDir = Trim(EdDir->text().toStdString());
  c.Overwrite = ChkOverwrite->isChecked();
  c.OpenAfter = ChkOpen->isChecked();
  c.EmbedOriginal = ChkOriginal->isChecked();
  c.PartialAsInvoice = ChkPartial->isChecked();
  c.CompactPdf = ChkCompact->isChecked();
  c.GiroCode = ChkGiroCode->isChecked();
  c.CheckReportInPdf = ChkCheckReport->isChecked();
  c.RefuseRuleViolations = ChkStrict->isChecked();
  c.FontName = CbFont->currentText().toStdString();
  // Save may throw. Its message is then shown as an error, and the dialog stays open without
  // accepting.
  try {
    c.Save();
  } catch (const std::exception& e) {
    ShowMessage(this, TMessageKind::Error, QString::fromUtf8(e.what()));
    return;
  }
  accept();
}

bool ShowSettingsDialog(QWidget* parent) {
  // The form lives on the stack, and Build must run before exec. The function returns true only
  // when ConfirmAndSave reached accept, so Abbrechen, Esc or closing the window gives false.
  TSettingsForm form(parent);
  form.Build();
  return form.exec() == QDialog::Accepted;
}

} // namespace fakturon

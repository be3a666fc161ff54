#pragma once
// The settings dialog: skin, font of the PDF, file-name pattern with a live example, where the
// PDFs go and the conversion options. Writes the settings and saves the file only when confirmed
// with OK.

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace fakturon {

class TElidedLabel;

class TSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TSettingsForm(QWidget* parent = nullptr);
  // Creates the controls with the values of Config().
  void Build();

private:
  // width 0: up to the dialog's right margin.
  QLabel* AddLabel(int x, int y, const QString& text, bool heading, bool muted, int width = 0);
  void UpdatePreview();
  void ResetPattern();
  void UpdateFolderControls();
  void PickFolder();
  void ConfirmAndSave();

  QComboBox* CbSkin = nullptr;
  QComboBox* CbFont = nullptr;
  QLineEdit* EdPattern = nullptr;
  QLineEdit* EdDir = nullptr;
  TElidedLabel* LblPreview = nullptr;
  QRadioButton* RbBeside = nullptr;
  QRadioButton* RbFolder = nullptr;
  QPushButton* BtnDir = nullptr;
  QCheckBox* ChkOverwrite = nullptr;
  QCheckBox* ChkOpen = nullptr;
  QCheckBox* ChkOriginal = nullptr;
  QCheckBox* ChkPartial = nullptr;
  QCheckBox* ChkCompact = nullptr;
  QCheckBox* ChkGiroCode = nullptr;
  QCheckBox* ChkCheckReport = nullptr;
  QCheckBox* ChkStrict = nullptr;
};

// The installed font families for Latin text that a PDF can embed (TrueType outlines; not CFF
// or Type 1), sorted, through fontconfig.
QStringList EmbeddableFontFamilies();

// The font families the font choice offers: EmbeddableFontFamilies(), with the current face and
// the default face put in front where they are not among them.
QStringList FontFamilies(const QString& current);

// Shows the dialog modally over the parent; true when it was closed with OK.
bool ShowSettingsDialog(QWidget* parent);

} // namespace fakturon

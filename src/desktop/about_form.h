#pragma once
// The About dialog: name, version and build date, the maker's contact data with web and
// e-mail links (overridable in the settings file's section "Hersteller") and system
// information that can be copied for support requests.

#include <string>

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPainter;

namespace fakturon {

class TPaintBox;

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* parent = nullptr);
  // iniFileName: the settings file; sysInfo: further lines of system information.
  void Build(const std::string& iniFileName, const QString& sysInfo);

  // The maker value of the settings file's section "Hersteller", else def.
  QString MakerValue(const QString& key, const QString& def) const;

private:
  int AddDescription(int y, const QString& version);
  int AddMakerBlock(int y, const QString& version);
  int AddSystemInfo(int y, const QString& version, const std::string& iniFileName,
                    const QString& sysInfo);
  void AddButtons();
  QLabel* AddLine(int y, const QString& text, int size, bool bold);
  QLabel* AddLink(int y, const QString& text, const QString& url);
  void PaintHeader(QPainter& p, const QRect& r);
  void CopySystemInfo();

  std::string FIniFileName;
  QPlainTextEdit* FInfo = nullptr;
  TPaintBox* FHeader = nullptr;
};

void ShowAboutDialog(QWidget* parent, const std::string& iniFileName, const QString& sysInfo);

} // namespace fakturon

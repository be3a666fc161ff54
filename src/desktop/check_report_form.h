#pragma once
// The check report of one file: the verdict with its reason, the scenario and the rule sets,
// and a sortable table of the findings (Schwere, Regel, Meldung, Stelle) that can be copied as
// text or saved as a text or HTML file.

#include <QDialog>

#include "convert/converter.h"

class QLabel;
class QTableWidget;

namespace fakturon {

class TCheckReportForm : public QDialog {
  Q_OBJECT
public:
  explicit TCheckReportForm(QWidget* parent = nullptr);
  // Shows the report of the result (its check, or why there is none).
  void Build(const TConvertResult& result);

  // Puts the report as plain text on the clipboard.
  void CopyReport();
  // Asks for a file and saves the report there: HTML for a name ending in ".html" or ".htm" or
  // when the HTML filter is chosen, plain text otherwise.
  void SaveReportAs();
  // Saves the report at path (replacing a file that is there, never leaving half a file);
  // a failure is shown as a message. True when the file was written.
  bool SaveReport(const QString& path, bool html);

private:
  TConvertResult FResult;
  QTableWidget* FTable = nullptr;
};

// Opens the report of the result over the parent, without blocking it; the dialog deletes
// itself when closed.
TCheckReportForm* ShowCheckReport(QWidget* parent, const TConvertResult& result);

} // namespace fakturon

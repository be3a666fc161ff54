#pragma once
// The rows of the main window's result grid: what a row shows of a result, and how it is
// painted: each row carries its state, and a failed row, a row with notices or with a rule
// violation keeps its colour also when selected.

#include <vector>

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include "convert/converter.h"

class QPalette;

namespace fakturon {

// The outcome a row of the grid shows, from the least to the most serious.
enum class TRowState { Ok, Notice, RuleViolation, Failed };

// What a row shows of a result: its state, the texts of the status, format and last column,
// and the tooltip of its cells. The state's colour goes to every cell of a failed row, else to
// the status and the last column.
struct TRowView {
  TRowState State = TRowState::Ok;
  QString Status;
  QString Format;
  QString Last;
  QString ToolTip;
};
TRowView RowView(const TConvertResult& r);

// The counts under the grid: "3 umgewandelt (1 mit Hinweis, 1 mit Regelverstoß), 1 mit
// Fehler", for checked files "2 geprüft: 1 annehmen, 1 zurückweisen"; both joined by "; ".
// The words of a count are joined by no-break spaces.
QString CountText(const std::vector<TConvertResult>& results);

// Item data role holding the TRowState whose colour a cell's text takes.
inline constexpr int kRowStateRole = Qt::UserRole + 1;

// Text colour of a state in the applied skin (red for failures, purple for rule violations,
// amber for notices); invalid for Ok, whose cells keep the grid's text colour.
QColor RowStateColor(TRowState state);
// Background of a selected row: the selection colour laid thinly over the grid's background,
// light enough in the light skin and dark enough in the dark ones for every state colour and
// for the normal text.
QColor SelectedRowColor(const QPalette& palette);

// Paints a cell in its state's colour and a selected row with SelectedRowColor instead of the
// style's selection, whose text colour would hide the state.
class TResultDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

} // namespace fakturon

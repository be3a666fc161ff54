#pragma once
// How the rows of the main window's result grid are painted: each row carries its state, and
// a failed row or a row with notices keeps its colour also when selected.

#include <QColor>
#include <QStyledItemDelegate>

class QPalette;

namespace fakturon {

// The outcome a row of the grid shows.
enum class TRowState { Ok, Notice, Failed };

// Item data role holding the TRowState whose colour a cell's text takes.
inline constexpr int kRowStateRole = Qt::UserRole + 1;

// Text colour of a state in the applied skin (red for failures, amber for notices); invalid for
// Ok, whose cells keep the grid's text colour.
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

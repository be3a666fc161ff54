#include "desktop/result_grid.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "desktop/app_theme.h"

namespace fakturon {

QColor RowStateColor(TRowState state) {
  const bool dark = IsDarkSkin();
  switch (state) {
  case TRowState::Failed:
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xC6, 0x28, 0x28);
  case TRowState::Notice:
    return dark ? QColor(0xE3, 0xB3, 0x41) : QColor(0x9A, 0x67, 0x00);
  case TRowState::Ok:
    break;
  }
  return QColor();
}

QColor SelectedRowColor(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Active, QPalette::Base);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  // A quarter of the selection colour in the light skin, where the base is white; more in the
  // dark skins, where the dark selection colours lie close to the base.
  const qreal share = base.lightness() > 128 ? 0.25 : 0.45;
  auto mix = [share](int b, int h) { return qRound(b + (h - b) * share); };
  return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                mix(base.blue(), highlight.blue()));
}

void TResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const QColor stateColor =
      RowStateColor(static_cast<TRowState>(index.data(kRowStateRole).toInt()));
  if (opt.state & QStyle::State_Selected) {
    painter->fillRect(opt.rect, SelectedRowColor(opt.palette));
    opt.state &= ~QStyle::State_Selected;
  }
  if (stateColor.isValid())
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      opt.palette.setColor(group, QPalette::Text, stateColor);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

} // namespace fakturon

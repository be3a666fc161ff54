/*
 * Implements the helpers and widgets declared in widgets.h. TElidedLabel keeps its text and
 * alignment and cuts the text to the current width only when painting. TPaintBox hands painting to
 * its stored function and turns a left press followed by a left release inside the box into one
 * OnClick call. TImageBox draws its image scaled to fit and centred.
 */
#include "desktop/widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace fakturon {

QFont PixelFont(const QFont& base, int pixelSize, bool bold) {
  QFont f = base;
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
}

TElidedLabel::TElidedLabel(QWidget* parent) : QWidget(parent) {}

void TElidedLabel::setText(const QString& text) {
  // An unchanged text skips the repaint.
  if (text == FText)
    return;
  FText = text;
  update();
}

void TElidedLabel::setAlignment(Qt::Alignment alignment) {
  FAlignment = alignment;
  update();
}

QSize TElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  // The hint is the full width of the uncut text, so a layout that has the room shows it whole.
  return QSize(fm.horizontalAdvance(FText), fm.height());
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  const QString shown = fontMetrics().elidedText(FText, Qt::ElideRight, width());
  // Without Qt::TextShowMnemonic, drawText shows an "&" as itself.
  p.drawText(rect(), static_cast<int>(FAlignment | Qt::TextSingleLine), shown);
}

TPaintBox::TPaintBox(PaintProc paint, QWidget* parent)
    : QWidget(parent), FPaint(std::move(paint)) {}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  if (FPaint)
    FPaint(p, rect());
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  // Without an OnClick handler, the press goes to the base class.
  if (OnClick && event->button() == Qt::LeftButton) {
    FPressed = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the box, or without a press this box took, is no click.
  const bool click =
      FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  if (click && OnClick) {
    event->accept();
    OnClick();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize)
    OnResize();
}

TImageBox::TImageBox(QWidget* parent) : QWidget(parent) {}

void TImageBox::setImage(const QImage& image) {
  FImage = image;
  update();
}

void TImageBox::paintEvent(QPaintEvent*) {
  if (FImage.isNull())
    return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A 200×100 image in a 100×100 box becomes 100×50, placed 25 pixels down.
  QSizeF size = QSizeF(FImage.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  p.drawImage(target, FImage);
}

} // namespace fakturon

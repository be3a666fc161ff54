#pragma once
// Small widgets that the windows of the desktop program are built from.

#include <functional>

#include <QImage>
#include <QWidget>

namespace fakturon {

// A font of the given pixel size (sizes of the window layouts are in logical pixels).
QFont PixelFont(const QFont& base, int pixelSize, bool bold = false);
// Sets the text colour of a label-like widget (WindowText and Text roles).
void SetTextColor(QWidget* widget, const QColor& color);

// One line of text, cut with an ellipsis at the character where it no longer fits. The text
// is shown literally: an "&" is an ampersand, never a shortcut mark.
class TElidedLabel : public QWidget {
public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return FText; }
  void setAlignment(Qt::Alignment alignment);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString FText;
  Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A widget painted by a function; optional handlers for a click and for resizing.
class TPaintBox : public QWidget {
public:
  using PaintProc = std::function<void(QPainter&, const QRect&)>;
  explicit TPaintBox(PaintProc paint, QWidget* parent = nullptr);
  std::function<void()> OnClick;
  std::function<void()> OnResize;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  PaintProc FPaint;
  bool FPressed = false;
};

// An image scaled to fit its rectangle, keeping its proportions; empty shows nothing.
class TImageBox : public QWidget {
public:
  explicit TImageBox(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return FImage; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage FImage;
};

} // namespace fakturon

/*
 * Draws the program's pictures with QPainter instead of loading image files. DrawAppSymbol
 * expresses each point as a fraction of the target square through the at lambda, so the symbol
 * scales to any size. It saves and restores the painter, so the caller's pen, brush and font
 * survive. MakeLogoImage paints a logo into a transparent image at double resolution.
 */
#include "desktop/app_symbol.h"

#include <cmath>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace fakturon {

static QFont SymbolFont(double pixelSize, bool bold) {
  QFont f;
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("DejaVu Sans")});
  // Rounded, with at least 1 pixel since a font needs a positive pixel size; at s = 96 the band
  // text gets 0.135 × 96 = 12.96, rounded to 13 pixels.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  f.setBold(bold);
  return f;
}

void DrawAppSymbol(QPainter& canvas, const QRectF& r) {
  // Only the width is used, so a non-square r still gets a square symbol anchored at its top-left
  // corner.
  const double s = r.width();
  const QPointF o = r.topLeft();
  auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };

  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  canvas.setOpacity(1);

  QLinearGradient background(r.topLeft(), r.bottomLeft());
  background.setColorAt(0, QColor::fromRgba(0xFF6BBF4E));
  background.setColorAt(1, QColor::fromRgba(0xFF367022));
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(background);
  canvas.drawRoundedRect(r, 0.2 * s, 0.2 * s);

  // The page's top-right corner is cut between x 0.61 and y 0.28, and the fold triangle drawn next
  // fills exactly that cut.
  const QPointF page[] = {at(0.25, 0.14), at(0.61, 0.14), at(0.75, 0.28), at(0.75, 0.86),
                          at(0.25, 0.86)};
  canvas.setBrush(Qt::white);
  canvas.drawPolygon(page, 5);

  const QPointF fold[] = {at(0.61, 0.14), at(0.61, 0.28), at(0.75, 0.28)};
  canvas.setBrush(QColor::fromRgba(0xFFC8D7C3));
  canvas.drawPolygon(fold, 3);

  QPen line(QColor::fromRgba(0xFF529F35), 0.035 * s, Qt::SolidLine, Qt::RoundCap);
  canvas.setPen(line);
  canvas.drawLine(at(0.33, 0.33), at(0.67, 0.33));
  canvas.drawLine(at(0.33, 0.43), at(0.67, 0.43));
  canvas.drawLine(at(0.33, 0.53), at(0.52, 0.53));

  // The band spans 0.17 to 0.83 across, wider than the page's 0.25 to 0.75, so it overhangs both
  // sides.
  const QRectF band(at(0.17, 0.6), at(0.83, 0.8));
  canvas.setPen(Qt::NoPen);
  canvas.fillRect(band, QColor::fromRgba(0xFFD63027));

  canvas.setPen(Qt::white);
  canvas.setFont(SymbolFont(0.135 * s, true));
  canvas.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("PDF"));
  canvas.restore();
}

QImage MakeLogoImage(const QColor& textColor, const QColor& mutedColor) {
  constexpr int kScale = 2;
  // 336 × 152 physical pixels; the device pixel ratio of 2 lets the drawing below use logical
  // coordinates up to 168 × 76 and stay sharp on high-density screens.
  QImage image(168 * kScale, 76 * kScale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(kScale);

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The mark: a "V" of two bars, blue and teal, meeting in a point at the bottom.
  QPainterPath left;
  left.moveTo(4, 14);
  left.lineTo(17, 14);
  left.lineTo(31, 50);
  left.lineTo(25, 64);
  left.closeSubpath();
  // Both bars end at (25, 64), the point where the left bar's bottom corner meets the right bar.
  QPainterPath right;
  right.moveTo(58, 14);
  right.lineTo(45, 14);
  right.lineTo(25, 64);
  right.lineTo(38, 64);
  right.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2F, 0x80, 0xC9));
  p.drawPath(left);
  QLinearGradient teal(QPointF(58, 14), QPointF(25, 64));
  teal.setColorAt(0, QColor(0x3F, 0xB9, 0x8F));
  teal.setColorAt(1, QColor(0x2A, 0x95, 0x9E));
  p.setBrush(teal);
  p.drawPath(right);

  QFont word = SymbolFont(34, true);
  word.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  p.setFont(word);
  p.setPen(textColor);
  p.drawText(QRectF(66, 8, 102, 40), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("velto"));

  QFont sub = SymbolFont(10.5, true);
  sub.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  p.setFont(sub);
  p.setPen(mutedColor);
  p.drawText(QRectF(67, 50, 101, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("IT HOLLWEDE"));
  return image;
}

} // namespace fakturon

#pragma once
// The program's own pictures, drawn in code: the application symbol (a page with a red "PDF"
// band on a green tile) and the maker's logo for the main window's header.

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace fakturon {

// Draws the application symbol into the square r (its width is the size).
void DrawAppSymbol(QPainter& canvas, const QRectF& r);

// The maker's logo, 168 × 76 logical pixels at twice the resolution; the word mark in the
// given colours so that it reads on the light and the dark header.
QImage MakeLogoImage(const QColor& textColor, const QColor& mutedColor);

} // namespace fakturon

#pragma once
// Skins of the desktop program: the toolkit's own light look (Fusion) or one of three dark
// looks made from a single dark style (palette and style sheet with blue accents, carried as
// a Qt resource) whose accents are moved to green or orange. Also the small colour palette
// that the program's own windows paint with.

#include <optional>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "config/config.h"

namespace fakturon {

// The program's font: Segoe UI where installed, else a face with the same proportions
// (Liberation Sans), 12 pixels, so that the fixed layouts of the windows fit their texts.
QFont AppFont();

// Makes the skin the look of the whole program. A dark style that cannot be loaded falls back
// to TAppSkin::Light silently; CurrentSkin() then says so.
void ApplySkin(TAppSkin skin);
TAppSkin CurrentSkin();
bool IsDarkSkin();

// The palette of the applied skin (not of the configured one).
QColor SkinAccentColor();
QColor SkinPanelColor();
QColor SkinTextColor();
QColor SkinMutedColor();

// Hue (0 to 1) that RecolorColor moves blue colours to; 0.36 at start, kept between calls.
float TargetHue();
void SetTargetHue(float hue);

// A colour with saturation above 0.3 and hue between 0.5 and 0.695 gets the hue `hue` with
// the same saturation, lightness and alpha; every other colour, and any colour with alpha 0,
// is returned unchanged.
QRgb RecolorColor(QRgb color, float hue);
inline QRgb RecolorColor(QRgb color) {
  return RecolorColor(color, TargetHue());
}

// The dark style prepared for a skin: palette and style sheet.
struct TSkinStyle {
  QPalette palette;
  QString styleSheet;
};

// Loads the dark style and, unless the skin is TAppSkin::DarkBlue, moves its accents (sets
// TargetHue to 0.078 for orange, 0.36 otherwise). nullopt when the style cannot be loaded or has no
// palette.
std::optional<TSkinStyle> LoadSkinStyle(TAppSkin skin);

// Every "#rrggbb" and "#aarrggbb" colour of a style text passed through RecolorColor.
QString RecolorStyleText(const QString& text);

namespace testing {
// Where the dark style is read from (a resource path by default); for the fallback tests.
void SetDarkStylePath(const QString& path);
QString DarkStylePath();
} // namespace testing

} // namespace fakturon

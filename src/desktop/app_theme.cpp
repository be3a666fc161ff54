/*
 * Keeps the application's look as module state: the current skin, the hue the dark sheet is
 * recoloured to, and the sheet's path. ApplySkin is the entry point; for a dark skin it calls
 * LoadSkinStyle, which reads the sheet, recolours its colour literals unless the skin is DarkBlue,
 * and parses a palette from its "@palette" block. Any failure falls back to Light. The Skin*Color
 * getters read the current skin's table row, so they change only once ApplySkin has set it.
 */
#include "desktop/app_theme.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>

namespace fakturon {
namespace {

const QString kDefaultDarkStylePath = QStringLiteral(":/fakturon/darkstyle.qss");

TAppSkin g_currentSkin = TAppSkin::Light;
float g_targetHue = 0.36f;
QString g_darkStylePath = kDefaultDarkStylePath;

struct SkinColors {
  QRgb accent, panel, text, muted;
};

// Indexed by the skin's enum value in Colors(), so the rows must stay in the enum's order; each
// row is accent, panel, text, muted.
constexpr SkinColors kSkinColors[] = {
    {0xFF0078D7, 0xFFF4F4F4, 0xFF202020, 0xFF707070}, // TAppSkin::Light
    {0xFF3FB950, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A}, // TAppSkin::Dark
    {0xFF3A96DD, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A}, // TAppSkin::DarkBlue
    {0xFFE8730C, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A}, // TAppSkin::DarkOrange
};

const SkinColors& Colors() {
  return kSkinColors[static_cast<std::size_t>(g_currentSkin)];
}

// Hue, saturation and lightness, each 0 to 1, in single precision like the original tables.
void RgbToHsl(QRgb c, float& h, float& s, float& l) {
  // For pure red (255, 0, 0): cmax 1, cmin 0, l 0.5, s = 1 / (2 − 1) = 1 and h 0. A negative raw
  // hue, as for (255, 0, 128), wraps to about 0.92.
  const float r = qRed(c) / 255.0f, g = qGreen(c) / 255.0f, b = qBlue(c) / 255.0f;
  const float cmax = std::max({r, g, b}), cmin = std::min({r, g, b});
  l = (cmax + cmin) / 2;
  if (cmax == cmin) {
    h = 0;
    s = 0;
    return;
  }
  const float d = cmax - cmin;
  s = l < 0.5f ? d / (cmax + cmin) : d / (2 - cmax - cmin);
  if (r == cmax)
    h = (g - b) / d;
  else if (g == cmax)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h /= 6;
  if (h < 0)
    h += 1;
}

float HueToChannel(float p, float q, float t) {
  // t is wrapped into 0 to 1 first, because HslToRgb passes h ± 1/3.
  if (t < 0)
    t += 1;
  if (t > 1)
    t -= 1;
  if (t < 1.0f / 6)
    return p + (q - p) * 6 * t;
  if (t < 0.5f)
    return q;
  if (t < 2.0f / 3)
    return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

QRgb HslToRgb(float h, float s, float l, int alpha) {
  float r = l, g = l, b = l;
  if (s > 0) {
    // For s 1 and l 0.5, q is 1 and p is 0, so hue 0 gives green 0 and red 1.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    r = HueToChannel(p, q, h + 1.0f / 3);
    g = HueToChannel(p, q, h);
    b = HueToChannel(p, q, h - 1.0f / 3);
  }
  auto channel = [](float v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
  return qRgba(channel(r), channel(g), channel(b), alpha);
}

const std::pair<const char*, QPalette::ColorRole> kRoles[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
    {"PlaceholderText", QPalette::PlaceholderText},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"BrightText", QPalette::BrightText},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Mid", QPalette::Mid},
    {"Dark", QPalette::Dark},
    {"Shadow", QPalette::Shadow},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"Link", QPalette::Link},
    {"LinkVisited", QPalette::LinkVisited},
};

const std::pair<const char*, QPalette::ColorGroup> kGroups[] = {
    {"Active", QPalette::Active},
    {"Inactive", QPalette::Inactive},
    {"Disabled", QPalette::Disabled},
};

// Reads the "@palette" … "@end" block: lines "Role #colour" for all colour groups or
// "Group:Role #colour" for one. Lines that name no known role are skipped. nullopt when the
// block is missing or sets nothing.
std::optional<QPalette> ParsePaletteBlock(const QString& text) {
  const qsizetype begin = text.indexOf(QLatin1String("@palette"));
  // The "@end" search starts at "@palette", so an earlier "@end" is not taken; 8 is the length of
  // "@palette".
  const qsizetype end = text.indexOf(QLatin1String("@end"), begin);
  if (begin < 0 || end < 0)
    return std::nullopt;
  QPalette palette;
  bool any = false;
  const QStringList lines = text.mid(begin + 8, end - begin - 8).split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    // simplified() collapses runs of whitespace, so "Window    #112233" splits into exactly two
    // parts; any other count skips the line.
    const QStringList parts = raw.simplified().split(QLatin1Char(' '));
    if (parts.size() != 2)
      continue;
    const QColor colour(parts[1]);
    if (!colour.isValid())
      continue;
    QString roleName = parts[0];
    std::optional<QPalette::ColorGroup> group;
    if (const qsizetype colon = roleName.indexOf(QLatin1Char(':')); colon >= 0) {
      const QString groupName = roleName.left(colon);
      roleName = roleName.mid(colon + 1);
      for (const auto& [name, g] : kGroups)
        if (groupName == QLatin1String(name))
          group = g;
      // An unknown group prefix skips the whole line rather than applying it to all groups.
      if (!group)
        continue;
    }
    for (const auto& [name, role] : kRoles) {
      if (roleName != QLatin1String(name))
        continue;
      // Without a group, setColor fills the role in every group; a later "Group:Role" line can
      // still override one group.
      if (group)
        palette.setColor(*group, role, colour);
      else
        palette.setColor(role, colour);
      any = true;
    }
  }
  if (!any)
    return std::nullopt;
  return palette;
}

} // namespace

QFont AppFont() {
  QFont f = QApplication::font();
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  f.setPixelSize(12);
  return f;
}

TAppSkin CurrentSkin() {
  return g_currentSkin;
}
bool IsDarkSkin() {
  return g_currentSkin != TAppSkin::Light;
}

QColor SkinAccentColor() {
  return QColor::fromRgba(Colors().accent);
}
QColor SkinPanelColor() {
  return QColor::fromRgba(Colors().panel);
}
QColor SkinTextColor() {
  return QColor::fromRgba(Colors().text);
}
QColor SkinMutedColor() {
  return QColor::fromRgba(Colors().muted);
}

float TargetHue() {
  return g_targetHue;
}
void SetTargetHue(float hue) {
  g_targetHue = hue;
}

QRgb RecolorColor(QRgb color, float hue) {
  // Fully transparent colours are returned exactly as they are.
  if (qAlpha(color) == 0)
    return color;
  float h, s, l;
  RgbToHsl(color, h, s, l);
  // Only colours with saturation above 0.3 and a hue from 0.5 to 0.695 are moved, keeping
  // saturation, lightness and alpha; e.g. hue 0.6 at s 0.8 becomes the given hue at s 0.8.
  if (s > 0.3f && h >= 0.5f && h <= 0.695f)
    return HslToRgb(hue, s, l, qAlpha(color));
  return color;
}

QString RecolorStyleText(const QString& text) {
  // The lookahead stops a literal of seven or nine-plus hex digits from matching in part;
  // three-digit literals are not matched and stay as written.
  static const QRegularExpression colourLiteral(
      QStringLiteral("#([0-9a-fA-F]{8}|[0-9a-fA-F]{6})(?![0-9a-fA-F])"));
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  for (auto it = colourLiteral.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString hex = m.captured(1);
    const QRgb original = QColor(m.captured(0)).rgba();
    const QRgb changed = RecolorColor(original);
    // Unchanged literals are copied verbatim, so their spelling and letter case survive; changed
    // ones are written in lower case.
    if (changed == original)
      out += m.captured(0);
    else if (hex.size() == 8) // "#aarrggbb", as Qt reads it
      out += QStringLiteral("#%1").arg(changed, 8, 16, QLatin1Char('0'));
    else
      out += QStringLiteral("#%1").arg(changed & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

std::optional<TSkinStyle> LoadSkinStyle(TAppSkin skin) {
  QFile file(g_darkStylePath);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QString text = QString::fromUtf8(file.readAll());
  if (text.trimmed().isEmpty())
    return std::nullopt;
  // DarkBlue keeps the sheet's colours as written; the other skins set g_targetHue just before
  // recolouring.
  if (skin != TAppSkin::DarkBlue) {
    g_targetHue = skin == TAppSkin::DarkOrange ? 0.078f : 0.36f;
    text = RecolorStyleText(text);
  }
  // The palette is parsed after recolouring, so its colours carry the new hue too; a sheet without
  // a usable palette block counts as a failure.
  std::optional<QPalette> palette = ParsePaletteBlock(text);
  if (!palette)
    return std::nullopt;
  return TSkinStyle{*palette, text};
}

void ApplySkin(TAppSkin skin) {
  std::optional<TSkinStyle> style;
  if (skin != TAppSkin::Light) {
    // Any exception while loading is treated like a missing sheet and ends in the Light skin.
    try {
      style = LoadSkinStyle(skin);
    } catch (...) {
      style.reset();
    }
  }
  if (!style)
    skin = TAppSkin::Light;

  // Back to the toolkit's default look first, then the dark palette and sheet on top.
  qApp->setStyleSheet(QString());
  if (QApplication::style()->name() != QLatin1String("fusion"))
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (style) {
    qApp->setPalette(style->palette);
    qApp->setStyleSheet(style->styleSheet);
  } else {
    qApp->setPalette(QApplication::style()->standardPalette());
  }
  // Set last, so it records the skin actually applied, which is Light after a failed load.
  g_currentSkin = skin;
}

namespace testing {
void SetDarkStylePath(const QString& path) {
  g_darkStylePath = path.isEmpty() ? kDefaultDarkStylePath : path;
}
QString DarkStylePath() {
  return g_darkStylePath;
}
} // namespace testing

} // namespace fakturon

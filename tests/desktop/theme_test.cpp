// Skins: recolouring of the dark style's accents, the palette of each skin, applying a dark
// skin and going back to the light one, and the fallback when the dark style is missing.

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include "desktop/app_theme.h"
#include "desktop_test_env.h"

namespace fakturon {

class ThemeTest : public QObject {
  Q_OBJECT
private slots:
  void recolorColor_data();
  void recolorColor();
  void recolorUsesTargetHue();
  void recolorStyleText();
  void palette_data();
  void palette();
  void darkSkinAndBackToLight();
  void blueSkinKeepsBlueAccents();
  void missingDarkStyleFallsBackToLight();
  void indicatorsStandOut_data();
  void indicatorsStandOut();

private:
  test::DesktopTestEnv FEnv;
};

// Colours are 0xAARRGGBB. Blue to hue 0.36: 0062B1 has hue about 0.574; hue 0.36 lies between
// green and cyan, so green takes the maximum B1, red the minimum 00 and blue 0.16 × 6 × B1, about
// 1C, which gives 00B11C.
void ThemeTest::recolorColor_data() {
  QTest::addColumn<uint>("color");
  QTest::addColumn<float>("hue");
  QTest::addColumn<uint>("expected");
  // Expected values from the HLS conversion of Python's colorsys.
  QTest::newRow("style blue to green") << 0xFF0062B1u << 0.36f << 0xFF00B11Cu;
  QTest::newRow("style blue to orange") << 0xFF0062B1u << 0.078f << 0xFFB15300u;
  QTest::newRow("light blue to green") << 0xFF3A96DDu << 0.36f << 0xFF3ADD54u;
  QTest::newRow("alpha kept") << 0x800072D5u << 0.36f << 0x8000D522u;
  QTest::newRow("hue 0.5 is in range") << 0xFF00FFFFu << 0.078f << 0xFFFF7700u;
  // These rows show that grey, black, red, a colour of low saturation, violet and fully
  // transparent colours are left as they are.
  QTest::newRow("grey unchanged") << 0xFF4A4A4Au << 0.36f << 0xFF4A4A4Au;
  QTest::newRow("black unchanged") << 0xFF000000u << 0.36f << 0xFF000000u;
  QTest::newRow("red unchanged") << 0xFFD63027u << 0.36f << 0xFFD63027u;
  QTest::newRow("greyish blue unchanged (saturation 0.14)") << 0xFF8090A0u << 0.36f << 0xFF8090A0u;
  QTest::newRow("violet unchanged (hue 0.74)") << 0xFF6A00FFu << 0.36f << 0xFF6A00FFu;
  QTest::newRow("transparent blue unchanged") << 0x000072D5u << 0.36f << 0x000072D5u;
}

void ThemeTest::recolorColor() {
  QFETCH(uint, color);
  QFETCH(float, hue);
  QFETCH(uint, expected);
  // Compared as hex text, so a failure shows readable colour values.
  QCOMPARE(QString::number(RecolorColor(color, hue), 16), QString::number(expected, 16));
}

// The one-argument RecolorColor takes its hue from the last SetTargetHue call.
void ThemeTest::recolorUsesTargetHue() {
  SetTargetHue(0.078f);
  QCOMPARE(RecolorColor(0xFF0062B1u), 0xFFB15300u);
  SetTargetHue(0.36f);
  QCOMPARE(RecolorColor(0xFF0062B1u), 0xFF00B11Cu);
}

// Hex colours are rewritten in lower case and grey stays. "#0062b1aa" is read as AARRGGBB with
// alpha 00, so it counts as transparent and is kept.
void ThemeTest::recolorStyleText() {
  SetTargetHue(0.36f);
  QCOMPARE(RecolorStyleText(QStringLiteral("a { color: #0062B1; background: #4a4a4a; "
                                           "border-color: #800072d5; } b { x: #0062b1aa; }")),
           QStringLiteral("a { color: #00b11c; background: #4a4a4a; border-color: #8000d522; } "
                          "b { x: #0062b1aa; }"));
}

// The three dark skins share panel, text and muted colours and differ only in their accent.
void ThemeTest::palette_data() {
  QTest::addColumn<int>("skin");
  QTest::addColumn<uint>("accent");
  QTest::addColumn<uint>("panel");
  QTest::addColumn<uint>("text");
  QTest::addColumn<uint>("muted");
  QTest::newRow("Hell") << int(TAppSkin::Light) << 0xFF0078D7u << 0xFFF4F4F4u << 0xFF202020u
                        << 0xFF707070u;
  QTest::newRow("Dunkel") << int(TAppSkin::Dark) << 0xFF3FB950u << 0xFF262626u << 0xFFEDEDEDu
                          << 0xFF9A9A9Au;
  QTest::newRow("Dunkel-Blau") << int(TAppSkin::DarkBlue) << 0xFF3A96DDu << 0xFF262626u
                               << 0xFFEDEDEDu << 0xFF9A9A9Au;
  QTest::newRow("Dunkel-Orange") << int(TAppSkin::DarkOrange) << 0xFFE8730Cu << 0xFF262626u
                                 << 0xFFEDEDEDu << 0xFF9A9A9Au;
}

void ThemeTest::palette() {
  QFETCH(int, skin);
  QFETCH(uint, accent);
  QFETCH(uint, panel);
  QFETCH(uint, text);
  QFETCH(uint, muted);
  // ApplySkin changes the whole application, so every test returns to Light at its end and the
  // order of tests does not matter.
  ApplySkin(static_cast<TAppSkin>(skin));
  QCOMPARE(int(CurrentSkin()), skin);
  QCOMPARE(IsDarkSkin(), static_cast<TAppSkin>(skin) != TAppSkin::Light);
  QCOMPARE(SkinAccentColor().rgba(), accent);
  QCOMPARE(SkinPanelColor().rgba(), panel);
  QCOMPARE(SkinTextColor().rgba(), text);
  QCOMPARE(SkinMutedColor().rgba(), muted);
  ApplySkin(TAppSkin::Light);
}

void ThemeTest::darkSkinAndBackToLight() {
  ApplySkin(TAppSkin::Dark);
  QCOMPARE(CurrentSkin(), TAppSkin::Dark);
  QCOMPARE(TargetHue(), 0.36f);
  QVERIFY(!qApp->styleSheet().isEmpty());
  QVERIFY(qApp->palette().color(QPalette::Window).lightness() < 60);
  // The style's blue accents are green now.
  QVERIFY(!qApp->styleSheet().contains(QStringLiteral("#0b4f8a")));
  float h, s, l;
  qApp->palette().color(QPalette::Highlight).getHslF(&h, &s, &l);
  // Hue within 0.01 of the target; on failure the actual hue is printed.
  QVERIFY2(qAbs(h - 0.36f) < 0.01f, qPrintable(QString::number(h)));

  ApplySkin(TAppSkin::DarkOrange);
  QCOMPARE(TargetHue(), 0.078f);
  qApp->palette().color(QPalette::Highlight).getHslF(&h, &s, &l);
  QVERIFY2(qAbs(h - 0.078f) < 0.01f, qPrintable(QString::number(h)));

  ApplySkin(TAppSkin::Light);
  QCOMPARE(CurrentSkin(), TAppSkin::Light);
  QVERIFY(!IsDarkSkin());
  QVERIFY(qApp->styleSheet().isEmpty());
  // Back on Light, the fusion style is used and its standard palette applies, with nothing of the
  // dark skin left.
  QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
  QCOMPARE(qApp->palette().color(QPalette::Window),
           QApplication::style()->standardPalette().color(QPalette::Window));
}

void ThemeTest::blueSkinKeepsBlueAccents() {
  // A hue other than DarkBlue's is set first, to show that ApplySkin(DarkBlue) neither uses nor
  // changes it.
  SetTargetHue(0.078f);
  ApplySkin(TAppSkin::DarkBlue);
  QCOMPARE(CurrentSkin(), TAppSkin::DarkBlue);
  QVERIFY(qApp->styleSheet().contains(QStringLiteral("#0b4f8a")));
  QCOMPARE(qApp->palette().color(QPalette::Highlight), QColor(0x0b, 0x4f, 0x8a));
  QCOMPARE(TargetHue(), 0.078f); // left as it was
  QCOMPARE(SkinAccentColor().rgba(), 0xFF3A96DDu);
  ApplySkin(TAppSkin::Light);
}

void ThemeTest::missingDarkStyleFallsBackToLight() {
  // A resource path that does not exist; each dark skin then falls back to Light.
  testing::SetDarkStylePath(QStringLiteral(":/fakturon/gibt-es-nicht.qss"));
  for (TAppSkin skin : {TAppSkin::Dark, TAppSkin::DarkBlue, TAppSkin::DarkOrange}) {
    ApplySkin(skin);
    QCOMPARE(CurrentSkin(), TAppSkin::Light);
    QCOMPARE(SkinAccentColor().rgba(), 0xFF0078D7u);
    QVERIFY(qApp->styleSheet().isEmpty());
  }
  // A style without its palette block is unusable as well.
  QTemporaryFile broken;
  QVERIFY(broken.open());
  broken.write("QPushButton { color: #0062b1; }");
  broken.close();
  testing::SetDarkStylePath(broken.fileName());
  ApplySkin(TAppSkin::Dark);
  QCOMPARE(CurrentSkin(), TAppSkin::Light);
  // With an empty path set, Dark applies again.
  testing::SetDarkStylePath(QString());
  ApplySkin(TAppSkin::Dark);
  QCOMPARE(CurrentSkin(), TAppSkin::Dark);
  ApplySkin(TAppSkin::Light);
}

void ThemeTest::indicatorsStandOut_data() {
  QTest::addColumn<int>("skin");
  QTest::addColumn<bool>("radio");
  QTest::addColumn<bool>("checked");
  // Relies on the skins being numbered without gaps from 0 up to DarkOrange.
  for (int skin = 0; skin <= static_cast<int>(TAppSkin::DarkOrange); ++skin)
    for (bool radio : {false, true})
      for (bool checked : {false, true})
        QTest::addRow("%s %s %s", SkinName(static_cast<TAppSkin>(skin)).c_str(),
                      radio ? "radio" : "check", checked ? "checked" : "unchecked")
            << skin << radio << checked;
}

// Some pixel of the indicator (its frame, the check mark or the dot) differs clearly from the
// window behind it; the dark skins once drew an unchecked box nearly in the window's colour.
void ThemeTest::indicatorsStandOut() {
  QFETCH(int, skin);
  QFETCH(bool, radio);
  QFETCH(bool, checked);
  ApplySkin(static_cast<TAppSkin>(skin));
  QWidget window;
  QAbstractButton* button =
      radio ? static_cast<QAbstractButton*>(new QRadioButton(&window)) : new QCheckBox(&window);
  button->setText(QStringLiteral("Option"));
  button->setChecked(checked);
  window.resize(120, 40);
  button->setGeometry(10, 10, 100, 22);
  window.show();
  // Waits until the window is shown, so that the later grab paints real content.
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  QStyleOptionButton option;
  option.initFrom(button);
  const QRect indicator = button->style()->subElementRect(
      radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
  // A smaller area would mean no indicator was found in the style.
  QVERIFY(indicator.width() >= 12 && indicator.height() >= 12);
  const QImage image = button->grab(indicator).toImage();
  const int background = window.palette().color(QPalette::Window).lightness();
  // The largest difference in lightness between any pixel and the window; for example, a window of
  // lightness 38 and a frame pixel of 90 give 52, which passes the limit of 40.
  int contrast = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      contrast = std::max(contrast, std::abs(QColor(image.pixel(x, y)).lightness() - background));
  QVERIFY2(contrast >= 40, qPrintable(QString::number(contrast)));
  ApplySkin(TAppSkin::Light);
}

} // namespace fakturon

QTEST_MAIN(fakturon::ThemeTest)
#include "theme_test.moc"

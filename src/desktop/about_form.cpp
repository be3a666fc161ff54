/*
 * Builds the About dialog as a fixed 600 × 640 window laid out by absolute pixel positions. Build
 * stores the settings file name first, because MakerValue reads it from both the maker block and
 * the header painter. The header paint box, description, maker block and system information are
 * then added top to bottom, each Add step taking its start y and returning the y the next one
 * builds on, with the buttons last. ShowAboutDialog runs the dialog modally.
 */
#include "desktop/about_form.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>

#include "base/files.h"
#include "base/text.h"
#include "config/config.h"
#include "config/ini_file.h"
#include "desktop/app_symbol.h"
#include "desktop/app_theme.h"
#include "desktop/desktop_utils.h"
#include "desktop/messages.h"
#include "desktop/widgets.h"

namespace fakturon {
namespace {

// Every position below is derived from these two sizes, so changing them moves the buttons and
// resizes the system information box.
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 640;

// Built-in contact data of the maker; the settings file's section "Hersteller" overrides them.
constexpr const char* kMakerName = "Velto IT Hollwede GmbH";
constexpr const char* kMakerShortName = "Velto IT";
constexpr const char* kMakerWeb = "www.velto-it.example";
constexpr const char* kMakerEMail = "support@velto-it.example";
constexpr const char* kMakerPhone = "05741 0815-0";
constexpr const char* kMakerFax = "05741 0815-99";
constexpr const char* kMakerAddress = "Am Hafen 12|32100 Hollwede";

// A label that opens its address when clicked.
class TLinkLabel : public QLabel {
public:
  TLinkLabel(const QString& text, QString url, QWidget* parent)
      : QLabel(text, parent), FUrl(std::move(url)) {}

protected:
  // Opens only on a left-button release inside the label, so pressing and then dragging off it
  // cancels; the base handler still runs afterwards.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      OpenDocument(FUrl.toStdString());
    QLabel::mouseReleaseEvent(event);
  }

private:
  QString FUrl;
};

// Sized in pixels to match the fixed pixel layout of the header; the family list falls back in
// order to whichever font is installed.
QFont HeaderFont(int pixelSize, bool bold) {
  QFont f;
  f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("DejaVu Sans")});
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// The compiler line of the system information: compiler, platform and Qt of the build.
QString CompilerLine() {
  // The kernel type is capitalised for display, so "linux" becomes "Linux", giving for example
  // "Linux x86_64 (64-Bit)"; WordSize is the pointer width in bits.
  QString kernel = QSysInfo::kernelType();
  if (!kernel.isEmpty())
    kernel[0] = kernel[0].toUpper();
  return QStringLiteral("%1 (C++20), %2 %3 (%4-Bit), Qt %5")
      .arg(CompilerText(), kernel, QSysInfo::buildCpuArchitecture(),
           QString::number(QSysInfo::WordSize), QString::fromLatin1(qVersion()));
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {}

QString TAboutForm::MakerValue(const QString& key, const QString& def) const {
  // The file is loaded afresh on every call, including each repaint of the header, and a missing
  // or unreadable file yields def. A key present with an empty value returns that empty value,
  // which makes the maker block skip that line.
  if (!FileExists(FIniFileName))
    return def;
  try {
    const IniFile ini = IniFile::Load(FIniFileName);
    if (const auto v = ini.Read("Hersteller", key.toStdString()))
      return QString::fromStdString(*v);
  } catch (const std::exception&) { // an unreadable file gives the built-in values
  }
  return def;
}

// Plain text so values from the settings file are never read as markup; each line spans the client
// width minus 24-pixel margins and is size + 10 pixels high.
QLabel* TAboutForm::AddLine(int y, const QString& text, int size, bool bold) {
  auto* label = new QLabel(text, this);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setFont(PixelFont(font(), size, bold));
  label->setGeometry(24, y, kClientWidth - 48, size + 10);
  return label;
}

QLabel* TAboutForm::AddLink(int y, const QString& text, const QString& url) {
  auto* label = new TLinkLabel(text, url, this);
  label->setTextFormat(Qt::PlainText);
  QFont f = PixelFont(font(), 12, false);
  f.setUnderline(true);
  label->setFont(f);
  label->setGeometry(24, y, 320, 22);
  // The 320 width is only a start: adjustSize fits the label to its text so only the text itself
  // is clickable, then the height is fixed at 22 again.
  label->adjustSize();
  label->setFixedHeight(22);
  SetTextColor(label, SkinAccentColor());
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(url);
  label->setProperty("url", url);
  return label;
}

void TAboutForm::Build(const std::string& iniFileName, const QString& sysInfo) {
  FIniFileName = iniFileName;
  setWindowTitle(QStringLiteral("Über Fakturon"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  FHeader = new TPaintBox([this](QPainter& p, const QRect& r) { PaintHeader(p, r); }, this);
  FHeader->setObjectName(QStringLiteral("Header"));
  // The header band is 118 pixels high, so the description starts just below it at 132.
  FHeader->setGeometry(0, 0, kClientWidth, 118);

  const QString version = VersionText();
  int y = AddDescription(132, version);
  y = AddMakerBlock(y, version);
  y = AddSystemInfo(y, version, iniFileName, sysInfo);
  AddButtons();
}

// Version and build date, and what the program does; returns the next line's y.
int TAboutForm::AddDescription(int y, const QString& version) {
  AddLine(y,
          QStringLiteral("Version %1  ·  erstellt am %2")
              .arg(version, FormatExeFileDate(QStringLiteral("dd.MM.yyyy"))),
          12, false)
      ->setObjectName(QStringLiteral("LblVersion"));
  y += 22;
  AddLine(y,
          QStringLiteral("Wandelt X-Rechnungen (UBL 2.1 und UN/CEFACT CII) in ZUGFeRD-2- / "
                         "Factur-X-Dateien um:"),
          12, false);
  y += 18;
  AddLine(y,
          QStringLiteral("PDF/A-3 mit lesbarer Rechnung und eingebetteter XML (factur-x.xml, "
                         "bei XRechnung xrechnung.xml), Anhänge inklusive."),
          12, false);
  y += 18;
  AddLine(y,
          QStringLiteral("Der Dateiname enthält Lieferant und Rechnungsnummer. Drag & Drop, auch "
                         "mehrere Dateien."),
          12, false);
  // The returned y is the top of the last line written, not below it; AddMakerBlock adds its own
  // 32-pixel gap.
  return y;
}

// The maker's name and contact data, each line only when it is given.
int TAboutForm::AddMakerBlock(int y, const QString& version) {
  const QString web = MakerValue(QStringLiteral("Web"), QString::fromUtf8(kMakerWeb));
  const QString mail = MakerValue(QStringLiteral("EMail"), QString::fromUtf8(kMakerEMail));
  const QString phone = MakerValue(QStringLiteral("Telefon"), QString::fromUtf8(kMakerPhone));
  const QString fax = MakerValue(QStringLiteral("Fax"), QString::fromUtf8(kMakerFax));
  const QString address = MakerValue(QStringLiteral("Anschrift"), QString::fromUtf8(kMakerAddress));

  y += 32;
  AddLine(y, QStringLiteral("Entwicklung und Support"), 13, true);
  y += 24;
  AddLine(y, MakerValue(QStringLiteral("Name"), QString::fromUtf8(kMakerName)), 12, true)
      ->setObjectName(QStringLiteral("LblMaker"));
  y += 20;
  // The separators '|' become " · ", so a multi-line address shows on one line, e.g. "street|town"
  // becomes "street · town".
  if (!address.isEmpty()) {
    AddLine(y, QString(address).replace(QLatin1Char('|'), QStringLiteral("  ·  ")), 12, false)
        ->setObjectName(QStringLiteral("LblAddress"));
    y += 20;
  }
  // Phone and fax share one line; when only one is given, just that one is shown with its label.
  if (!phone.isEmpty() || !fax.isEmpty()) {
    QString line;
    if (!phone.isEmpty() && !fax.isEmpty())
      line = QStringLiteral("Telefon ") + phone + QStringLiteral("  ·  Fax ") + fax;
    else if (!phone.isEmpty())
      line = QStringLiteral("Telefon ") + phone;
    else
      line = QStringLiteral("Fax ") + fax;
    AddLine(y, line, 12, false)->setObjectName(QStringLiteral("LblPhone"));
    y += 20;
  }
  if (!web.isEmpty()) {
    const QString url = web.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                            ? web
                            : QStringLiteral("https://") + web;
    AddLink(y, web, url)->setObjectName(QStringLiteral("LnkWeb"));
    y += 20;
  }
  if (!mail.isEmpty()) {
    // The version goes into the mail subject after the program name and an encoded space.
    AddLink(y, mail,
            QStringLiteral("mailto:") + mail + QStringLiteral("?subject=Fakturon%20") + version)
        ->setObjectName(QStringLiteral("LnkMail"));
    y += 20;
  }
  // Each shown line has advanced y by 20, so the result is the first free line.
  return y;
}

// The copyable system information for support requests, down to the buttons.
int TAboutForm::AddSystemInfo(int y, const QString& version, const std::string& iniFileName,
                              const QString& sysInfo) {
  y += 14;
  AddLine(y, QStringLiteral("Systeminformationen"), 13, true);
  y += 24;

  // Labels are padded to a common width so the values line up, which is why the box below uses a
  // monospaced font.
  QStringList lines;
  lines << QStringLiteral("Programm      : Fakturon ") + version + QStringLiteral("  (") +
               FormatExeFileDate(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral(")");
  lines << QStringLiteral("Programmdatei : ") + QCoreApplication::applicationFilePath();
  lines << QStringLiteral("Compiler      : ") + CompilerLine();
  lines << QStringLiteral("Betriebssystem: ") + QSysInfo::prettyProductName() +
               QStringLiteral(" (Kernel ") + QSysInfo::kernelVersion() + QStringLiteral(")");
  lines << QStringLiteral("Darstellung   : ") + QString::fromStdString(SkinCaption(CurrentSkin()));
  lines << QStringLiteral("Einstellungen : ") + QString::fromStdString(iniFileName);
  QString extra = sysInfo;
  // Trailing whitespace of the caller's lines is cut so the text does not end in blank lines.
  while (!extra.isEmpty() && extra.back().isSpace())
    extra.chop(1);
  lines << extra;

  FInfo = new QPlainTextEdit(this);
  FInfo->setObjectName(QStringLiteral("FInfo"));
  // The box runs from y down to 62 pixels above the bottom, leaving 16 pixels above the buttons at
  // kClientHeight − 46.
  FInfo->setGeometry(24, y, kClientWidth - 48, kClientHeight - y - 62);
  FInfo->setReadOnly(true);
  FInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono;
  mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"),
                    QStringLiteral("DejaVu Sans Mono")});
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(11);
  FInfo->setFont(mono);
  FInfo->setPlainText(lines.join(QLatin1Char('\n')));

  return y;
}

void TAboutForm::AddButtons() {
  auto* copy = new QPushButton(QStringLiteral("Systeminfo kopieren"), this);
  copy->setObjectName(QStringLiteral("BtnCopy"));
  copy->setGeometry(24, kClientHeight - 46, 170, 30);
  // Keeps the copy button from becoming default when focused, so Enter always goes to OK.
  copy->setAutoDefault(false);
  connect(copy, &QPushButton::clicked, this, &TAboutForm::CopySystemInfo);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("BtnOk"));
  ok->setGeometry(kClientWidth - 124, kClientHeight - 46, 100, 30);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

// Runs on each repaint of the header box, reading the short name through MakerValue every time.
void TAboutForm::PaintHeader(QPainter& p, const QRect& r) {
  const int w = r.width(), h = r.height();
  p.fillRect(QRect(0, 0, w, h), SkinPanelColor());
  p.fillRect(QRect(0, h - 3, w, 3), SkinAccentColor());
  DrawAppSymbol(p, QRectF(20, 11, 96, 96));

  p.setFont(HeaderFont(26, true));
  p.setPen(SkinTextColor());
  p.drawText(QRect(132, 14, w - 20 - 132, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Fakturon"));
  p.setFont(HeaderFont(13, false));
  p.setPen(SkinMutedColor());
  p.drawText(QRect(134, 54, w - 20 - 134, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("X-Rechnung (XML) in ZUGFeRD-PDF umwandeln"));
  p.setFont(HeaderFont(12, false));
  p.drawText(QRect(0, 74, w - 20, 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("entwickelt von"));

  const QString shortName = QString::fromStdString(AsciiUpper(
      MakerValue(QStringLiteral("Kurzname"), QString::fromUtf8(kMakerShortName)).toStdString()));
  p.setFont(HeaderFont(21, true));
  p.setPen(SkinAccentColor());
  // The text rect is the measured width plus 4 pixels, so the right-aligned name ends 20 pixels
  // from the edge whatever its length.
  const int tw = p.fontMetrics().horizontalAdvance(shortName);
  p.drawText(QRect(w - 20 - tw - 4, 86, tw + 4, 26), Qt::AlignRight | Qt::AlignVCenter, shortName);
}

void TAboutForm::CopySystemInfo() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a clipboard nothing is copied and no message is shown.
  if (!clipboard)
    return;
  // The box is read-only, so this is exactly the text AddSystemInfo put there.
  clipboard->setText(FInfo->toPlainText());
  ShowMessage(this, TMessageKind::Information,
              QStringLiteral("Systeminformationen in die Zwischenablage kopiert."));
}

void ShowAboutDialog(QWidget* parent, const std::string& iniFileName, const QString& sysInfo) {
  // The form lives on the stack and is destroyed when the modal exec returns.
  TAboutForm form(parent);
  form.Build(iniFileName, sysInfo);
  form.exec();
}

} // namespace fakturon

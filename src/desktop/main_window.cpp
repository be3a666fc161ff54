#include "desktop/main_window.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/error.h"
#include "base/files.h"
#include "base/number_format.h"
#include "base/text.h"
#include "config/config.h"
#include "convert/batch.h"
#include "convert/input_files.h"
#include "convert/source_input.h"
#include "desktop/about_form.h"
#include "desktop/app_symbol.h"
#include "desktop/app_theme.h"
#include "desktop/check_report_form.h"
#include "desktop/desktop_utils.h"
#include "desktop/file_drop.h"
#include "desktop/messages.h"
#include "desktop/result_grid.h"
#include "desktop/settings_form.h"
#include "desktop/widgets.h"

namespace fakturon {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

struct Column {
  const char* header;
  int width;
};

// The last column takes the rest of the grid's width, at least its own width here, so that at
// the default window size every column fits and a wider window widens only the messages.
constexpr Column kColumns[] = {
    {"Status", 100}, {"Lieferant", 180}, {"Rechnung", 124},           {"Datum", 82},
    {"Betrag", 106}, {"Format", 140},    {"PDF-Datei / Meldung", 240}};
constexpr int kLastColumn = static_cast<int>(std::size(kColumns)) - 1;

// The drop zone's height, and that of the slim bar it becomes where the grid would show fewer
// than kMinGridRows rows beside it.
constexpr int kDropZoneHeight = 150;
constexpr int kSlimDropZoneHeight = 34;
constexpr int kMinGridRows = 8;

// Texts shown on one line where it fits, else broken into their parts, one per line.
const QStringList kSubtitle = {QStringLiteral("X-Rechnung (UBL oder CII)  →"),
                               QStringLiteral("ZUGFeRD-PDF (PDF/A-3 mit eingebetteter XML)")};
const QStringList kDropHint = {
    QStringLiteral("XML-Dateien in UBL oder CII – auch mehrere Dateien oder ganze Ordner."),
    QStringLiteral("Der Dateiname der PDF enthält Lieferant und Rechnungsnummer.")};

QString LinesThatFit(const QFontMetrics& metrics, int width, const QStringList& parts) {
  const QString oneLine = parts.join(QStringLiteral("  "));
  return metrics.horizontalAdvance(oneLine) <= width ? oneLine : parts.join(QLatin1Char('\n'));
}

// A container that places one widget with the given margins around it.
QWidget* WithMargins(QWidget* parent, QWidget* child, int left, int top, int right, int bottom) {
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(left, top, right, bottom);
  layout->setSpacing(0);
  layout->addWidget(child);
  return box;
}

// What the paths of a batch name: the files to convert, in the order of the paths (a folder
// gives its *.xml files, sorted by name, without subfolders; a file itself whatever its
// extension), and a failed result for each path that names nothing to convert, with the number
// of files before it, so that its row comes where the path stood.
struct TCollectedPaths {
  std::vector<std::string> Files;
  std::vector<std::pair<std::size_t, TConvertResult>> Failures;
};

TConvertResult PathFailure(const std::string& path, const std::string& message) {
  TConvertResult r;
  r.Source = path;
  r.Message = message;
  return r;
}

TCollectedPaths CollectFiles(const std::vector<std::string>& paths) {
  TCollectedPaths collected;
  for (const std::string& path : paths) {
    if (DirectoryExists(path)) {
      std::vector<std::string> inside;
      try {
        inside = FilesMatching(path, "*.xml");
      } catch (const Error& e) {
        collected.Failures.emplace_back(collected.Files.size(), PathFailure(path, e.what()));
        continue;
      }
      if (inside.empty())
        collected.Failures.emplace_back(collected.Files.size(),
                                        PathFailure(path, "Keine XML-Dateien gefunden: " + path));
      collected.Files.insert(collected.Files.end(), inside.begin(), inside.end());
    } else if (FileExists(path) || SpecialFileExists(path)) {
      collected.Files.push_back(path); // the conversion says why a special file is refused
    } else {
      collected.Failures.emplace_back(collected.Files.size(),
                                      PathFailure(path, "Datei nicht gefunden: " + path));
    }
  }
  return collected;
}

} // namespace

TfrmMain::TfrmMain(std::vector<std::string> args, QWidget* parent)
    : QWidget(parent), FArgs(std::move(args)) {
  setWindowTitle(QStringLiteral("Fakturon – X-Rechnung in ZUGFeRD-PDF umwandeln"));
  resize(1040, 700);
  setMinimumSize(720, 520);
  if (QScreen* s = screen())
    move(s->availableGeometry().center() - rect().center());

  BuildUI();
  ApplyColors();
  UpdateTargetLabel();
  UpdateButtons();

  StartTimer = new QTimer(this);
  StartTimer->setSingleShot(true);
  StartTimer->setInterval(250);
  connect(StartTimer, &QTimer::timeout, this, &TfrmMain::StartTimerTick);
  StartTimer->start();
}

TfrmMain::~TfrmMain() {
  FCloseRequested = true;
  StopWorker();
}

QLabel* TfrmMain::MakeLabel(QWidget* parent, const QString& text, int size, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setFont(PixelFont(font(), size, bold));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

QPushButton* TfrmMain::MakeButton(QWidget* parent, const QString& text, int width,
                                  void (TfrmMain::*handler)()) {
  auto* button = new QPushButton(text, parent);
  button->setFixedSize(width, 30);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, handler);
  return button;
}

void TfrmMain::BuildUI() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(BuildHeader());
  AccentBar =
      new TPaintBox([](QPainter& p, const QRect& r) { p.fillRect(r, SkinAccentColor()); }, this);
  AccentBar->setFixedHeight(3);
  root->addWidget(AccentBar);
  root->addWidget(BuildTopRow());
  root->addWidget(BuildDropZone());
  root->addWidget(BuildGrid(), 1);
  root->addWidget(BuildBottomRow());
  root->addWidget(BuildStatusBar());
  LoadLogo();
}

// Header with symbol, title, description and logo.
QWidget* TfrmMain::BuildHeader() {
  Header =
      new TPaintBox([](QPainter& p, const QRect& r) { p.fillRect(r, SkinPanelColor()); }, this);
  Header->setObjectName(QStringLiteral("Header"));
  Header->setFixedHeight(96);
  Symbol = new TPaintBox([](QPainter& p, const QRect& r) { DrawAppSymbol(p, QRectF(r)); }, Header);
  Symbol->setObjectName(QStringLiteral("Symbol"));
  Symbol->setGeometry(18, 16, 64, 64);
  Symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
  LblTitle = MakeLabel(Header, QStringLiteral("Fakturon"), 24, true);
  LblTitle->setObjectName(QStringLiteral("LblTitle"));
  LblSub = MakeLabel(Header, kSubtitle.join(QStringLiteral("  ")), 13, false);
  LblSub->setObjectName(QStringLiteral("LblSub"));
  LblSub->setWordWrap(true);
  Logo = new TImageBox(Header);
  Logo->setObjectName(QStringLiteral("Logo"));
  Logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  Header->OnResize = [this] { PlaceHeader(); };
  return Header;
}

// Top buttons and the target label.
QWidget* TfrmMain::BuildTopRow() {
  auto* topRow = new QWidget(this);
  topRow->setFixedHeight(4 + 48);
  auto* top = new QHBoxLayout(topRow);
  top->setContentsMargins(16, 4, 16, 0);
  top->setSpacing(8);
  BtnOpen = MakeButton(topRow, QStringLiteral("X-Rechnungen öffnen …"), 190, &TfrmMain::PickFiles);
  BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
  BtnOpen->setDefault(true);
  BtnCheck = MakeButton(topRow, QStringLiteral("Nur prüfen …"), 120, &TfrmMain::PickFilesToCheck);
  BtnCheck->setObjectName(QStringLiteral("BtnCheck"));
  BtnCheck->setToolTip(QStringLiteral("X-Rechnungen prüfen (XML-Schema, EN 16931, XRechnung), "
                                      "ohne PDF-Dateien zu schreiben"));
  auto* btnSettings =
      MakeButton(topRow, QStringLiteral("Einstellungen"), 120, &TfrmMain::BtnSettingsClick);
  btnSettings->setObjectName(QStringLiteral("BtnSettings"));
  auto* btnInfo = MakeButton(topRow, QStringLiteral("Info"), 70, &TfrmMain::BtnInfoClick);
  btnInfo->setObjectName(QStringLiteral("BtnInfo"));
  // The target takes the room the buttons leave and is cut with an ellipsis where it is less.
  LblTarget = new TElidedLabel(topRow);
  LblTarget->setObjectName(QStringLiteral("LblTarget"));
  LblTarget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  LblTarget->setFont(PixelFont(font(), 12));
  LblTarget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(BtnOpen);
  top->addWidget(BtnCheck);
  top->addWidget(btnSettings);
  top->addWidget(btnInfo);
  top->addSpacing(8);
  top->addWidget(LblTarget, 1);
  return topRow;
}

// The drop zone with its two centred texts, inside its margins.
QWidget* TfrmMain::BuildDropZone() {
  DropZone = new TPaintBox([this](QPainter& p, const QRect& r) { PaintDropZone(p, r); }, this);
  DropZone->setObjectName(QStringLiteral("DropZone"));
  DropZone->setFixedHeight(kDropZoneHeight);
  DropZone->setCursor(Qt::PointingHandCursor);
  DropZone->setToolTip(QStringLiteral("Klicken, um X-Rechnungen auszuwählen"));
  DropZone->OnClick = [this] { PickFiles(); };
  LblDrop1 = MakeLabel(DropZone, QStringLiteral("X-Rechnungen hierher ziehen"), 22, true);
  LblDrop1->setObjectName(QStringLiteral("LblDrop1"));
  LblDrop1->setAlignment(Qt::AlignCenter);
  LblDrop2 = MakeLabel(DropZone, QString(), 12, false);
  LblDrop2->setObjectName(QStringLiteral("LblDrop2"));
  LblDrop2->setAlignment(Qt::AlignCenter);
  LblDrop2->setWordWrap(true); // a sentence wider than the zone still wraps
  DropZone->OnResize = [this] { PlaceDropTexts(); };
  DropBox = WithMargins(this, DropZone, 16, 8, 16, 12);
  return DropBox;
}

// The result grid, inside its margins.
QWidget* TfrmMain::BuildGrid() {
  Grid = new QTableWidget(0, static_cast<int>(std::size(kColumns)), this);
  Grid->setObjectName(QStringLiteral("Grid"));
  QStringList headers;
  for (const Column& c : kColumns)
    headers << QString::fromUtf8(c.header);
  Grid->setHorizontalHeaderLabels(headers);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
    Grid->setColumnWidth(i, kColumns[i].width);
  Grid->setItemDelegate(new TResultDelegate(Grid));
  Grid->viewport()->installEventFilter(this);
  connect(Grid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int) {
            if (column != kLastColumn)
              FitLastColumn();
          });
  Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Grid->horizontalHeader()->setHighlightSections(false);
  Grid->horizontalHeader()->setFixedHeight(26);
  Grid->verticalHeader()->setVisible(false);
  Grid->verticalHeader()->setDefaultSectionSize(24);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setAlternatingRowColors(true);
  Grid->setWordWrap(false);
  Grid->setShowGrid(false);
  connect(Grid, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { GridCellDblClick(column, row); });
  connect(Grid, &QTableWidget::itemSelectionChanged, this, &TfrmMain::GridSelChanged);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QTableWidget::customContextMenuRequested, this, &TfrmMain::GridContextMenu);
  return WithMargins(this, Grid, 16, 0, 16, 4);
}

// Bottom buttons and the counts.
QWidget* TfrmMain::BuildBottomRow() {
  auto* bottomRow = new QWidget(this);
  bottomRow->setFixedHeight(48 + 2);
  auto* bottom = new QHBoxLayout(bottomRow);
  bottom->setContentsMargins(16, 0, 16, 2);
  bottom->setSpacing(8);
  BtnPdf = MakeButton(bottomRow, QStringLiteral("PDF öffnen"), 110, &TfrmMain::BtnPdfClick);
  BtnPdf->setObjectName(QStringLiteral("BtnPdf"));
  BtnReveal =
      MakeButton(bottomRow, QStringLiteral("Im Ordner zeigen"), 136, &TfrmMain::BtnRevealClick);
  BtnReveal->setObjectName(QStringLiteral("BtnReveal"));
  BtnReport =
      MakeButton(bottomRow, QStringLiteral("Prüfbericht"), 100, &TfrmMain::ShowSelectedReport);
  BtnReport->setObjectName(QStringLiteral("BtnReport"));
  BtnClear = MakeButton(bottomRow, QStringLiteral("Liste leeren"), 100, &TfrmMain::BtnClearClick);
  BtnClear->setObjectName(QStringLiteral("BtnClear"));
  // The counts take the room the buttons leave and wrap after a comma where it is too little.
  LblCount = MakeLabel(bottomRow, QString(), 12, false);
  LblCount->setObjectName(QStringLiteral("LblCount"));
  LblCount->setWordWrap(true);
  LblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bottom->addWidget(BtnPdf);
  bottom->addWidget(BtnReveal);
  bottom->addWidget(BtnReport);
  bottom->addWidget(BtnClear);
  bottom->addSpacing(8);
  bottom->addWidget(LblCount, 1);
  return bottomRow;
}

// Status bar.
QWidget* TfrmMain::BuildStatusBar() {
  StatusBar =
      new TPaintBox([](QPainter& p, const QRect& r) { p.fillRect(r, SkinPanelColor()); }, this);
  StatusBar->setFixedHeight(28);
  LblStatus = new TElidedLabel(StatusBar);
  LblStatus->setObjectName(QStringLiteral("LblStatus"));
  LblStatus->setFont(PixelFont(font(), 12));
  LblStatus->setText(QStringLiteral("Bereit."));
  // The progress of a batch, shown while it runs, and the button that stops it.
  Progress = new QProgressBar(StatusBar);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setFixedSize(160, 12);
  Progress->setTextVisible(false);
  Progress->hide();
  BtnCancel = MakeButton(StatusBar, QStringLiteral("Abbrechen"), 100, &TfrmMain::CancelConversion);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setFixedHeight(22);
  BtnCancel->setFont(PixelFont(font(), 12));
  BtnCancel->setEnabled(false);
  auto* statusLayout = new QHBoxLayout(StatusBar);
  statusLayout->setContentsMargins(16, 0, 16, 0);
  statusLayout->setSpacing(8);
  statusLayout->addWidget(LblStatus, 1);
  statusLayout->addWidget(Progress);
  statusLayout->addWidget(BtnCancel);
  return StatusBar;
}

void TfrmMain::LoadLogo() {
  Logo->setImage(MakeLogoImage(SkinTextColor(), SkinMutedColor()));
  PlaceHeader();
}

// Symbol left, logo right, title and description between them. The description wraps where
// one line does not fit; the logo shrinks only when the texts would get too narrow, and never
// covers them.
void TfrmMain::PlaceHeader() {
  constexpr int kTextLeft = 98, kGap = 16, kRight = 18, kLogoHeight = 76, kMinTextWidth = 300;
  const int width = Header->width(), height = Header->height();
  const QImage& image = Logo->image();
  const int naturalWidth = image.height() >= 1 ? image.width() * kLogoHeight / image.height() : 140;
  const int logoWidth =
      std::clamp(width - kTextLeft - kGap - kRight - kMinTextWidth, 0, naturalWidth);
  const int logoHeight = logoWidth * kLogoHeight / std::max(naturalWidth, 1);
  Logo->setGeometry(width - kRight - logoWidth, (height - logoHeight) / 2, logoWidth, logoHeight);
  const bool showLogo = logoWidth >= 40;
  Logo->setVisible(showLogo);

  const int textRight = showLogo ? Logo->x() - kGap : width - kRight;
  const int textWidth = std::max(textRight - kTextLeft, 0);
  const int titleHeight = 36;
  LblSub->setText(LinesThatFit(LblSub->fontMetrics(), textWidth - 2, kSubtitle));
  const int subHeight = LblSub->heightForWidth(textWidth - 2);
  const int top = std::max((height - titleHeight - 2 - subHeight) / 2, 0);
  LblTitle->setGeometry(kTextLeft, top, textWidth, titleHeight);
  LblSub->setGeometry(kTextLeft + 2, top + titleHeight + 2, textWidth - 2, subHeight);
}

// The two texts of the drop zone, centred: the hint on one line where it fits, else one
// sentence per line.
void TfrmMain::PlaceDropTexts() {
  constexpr int kPadding = 16, kTitleHeight = 40;
  const int width = std::max(DropZone->width() - 2 * kPadding, 0);
  if (FSlimDropZone) {
    LblDrop1->setGeometry(kPadding, 0, width, DropZone->height());
    return;
  }
  LblDrop2->setText(LinesThatFit(LblDrop2->fontMetrics(), width, kDropHint));
  const int hintHeight = LblDrop2->heightForWidth(width);
  const int top = std::max((DropZone->height() - kTitleHeight - hintHeight) / 2, 0);
  LblDrop1->setGeometry(kPadding, top, width, kTitleHeight);
  LblDrop2->setGeometry(kPadding, top + kTitleHeight, width, hintHeight);
}

// The last column fills the grid's width, never narrower than its own default width.
void TfrmMain::FitLastColumn() {
  int others = 0;
  for (int i = 0; i < kLastColumn; ++i)
    others += Grid->columnWidth(i);
  const int width = std::max(kColumns[kLastColumn].width, Grid->viewport()->width() - others);
  if (Grid->columnWidth(kLastColumn) != width)
    Grid->setColumnWidth(kLastColumn, width);
}

// Where the grid would show fewer than kMinGridRows rows beside the full drop zone, the zone
// shrinks to a slim bar with its title only, and grows back where the window is high enough.
// Measured on the grid as laid out, so that a horizontal scroll bar counts.
void TfrmMain::FitDropZone() {
  const int rowHeight = Grid->verticalHeader()->defaultSectionSize();
  const int besideFullZone = Grid->viewport()->height() + DropZone->height() - kDropZoneHeight;
  const bool slim = besideFullZone < kMinGridRows * rowHeight;
  if (slim == FSlimDropZone)
    return;
  FSlimDropZone = slim;
  LblDrop1->setFont(PixelFont(font(), slim ? 16 : 22, true));
  LblDrop2->setVisible(!slim);
  DropZone->setFixedHeight(slim ? kSlimDropZoneHeight : kDropZoneHeight);
  DropBox->layout()->setContentsMargins(16, slim ? 6 : 8, 16, slim ? 6 : 12);
  PlaceDropTexts();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid->viewport() && event->type() == QEvent::Resize) {
    FitLastColumn();
    FitDropZone();
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::PaintDropZone(QPainter& p, const QRect& r) {
  const QColor accent = SkinAccentColor();
  QColor fill = accent;
  fill.setAlpha(FDragActive ? 0x40 : 0x14);
  QPen pen(accent, 2, FDragActive ? Qt::SolidLine : Qt::DashLine);
  p.setPen(pen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 12, 12);
}

void TfrmMain::ApplyColors() {
  Header->update();
  StatusBar->update();
  AccentBar->update();
  Symbol->update();
  SetTextColor(LblTitle, SkinAccentColor());
  SetTextColor(LblSub, SkinMutedColor());
  SetTextColor(LblTarget, SkinMutedColor());
  SetTextColor(LblDrop2, SkinMutedColor());
  SetTextColor(LblCount, SkinTextColor());
  SetTextColor(LblDrop1, SkinTextColor());
  SetDragActive(FDragActive);
  SetTextColor(LblStatus, FStatusIsError ? QColor::fromRgba(0xFFFF0000) : SkinMutedColor());
  // The selected row stays visible while the grid has no focus.
  QPalette gp = Grid->palette();
  gp.setColor(QPalette::Inactive, QPalette::Highlight,
              qApp->palette().color(QPalette::Active, QPalette::Highlight));
  gp.setColor(QPalette::Inactive, QPalette::HighlightedText,
              qApp->palette().color(QPalette::Active, QPalette::HighlightedText));
  Grid->setPalette(gp);
  LoadLogo();
}

void TfrmMain::StartTimerTick() {
  StartTimer->stop();
  // The drop target needs the native window; until it exists, try again a little later.
  if (!RegisterFileDrop(
          this, [this](const std::vector<std::string>& files) { ConvertFiles(files); },
          [this](bool active) { SetDragActive(active); })) {
    StartTimer->start();
    return;
  }
  std::vector<std::string> paths;
  // A path that names nothing stays as given: its row says so in the user's words.
  for (const std::string& arg : FArgs)
    paths.push_back(FileExists(arg) || DirectoryExists(arg) || SpecialFileExists(arg)
                        ? AbsolutePath(arg)
                        : arg);
  FArgs.clear();
  if (!paths.empty())
    ConvertFiles(paths);
}

void TfrmMain::SetDragActive(bool active) {
  FDragActive = active;
  LblDrop1->setText(active ? QStringLiteral("Loslassen zum Umwandeln")
                           : QStringLiteral("X-Rechnungen hierher ziehen"));
  DropZone->update();
}

void TfrmMain::UpdateTargetLabel() {
  const TConfig& c = Config();
  if (c.OutputMode == TOutputMode::FixedFolder && !c.OutputDir.empty())
    LblTarget->setText(QStringLiteral("Ziel: ") + Q(c.OutputFolder()));
  else
    LblTarget->setText(QStringLiteral("Ziel: neben der XML-Datei"));
  LblTarget->setToolTip(QStringLiteral("Dateiname: ") + Q(c.Pattern) + QStringLiteral(".pdf"));
}

void TfrmMain::SetStatus(const QString& text, bool isError) {
  FStatusIsError = isError;
  LblStatus->setText(text);
  SetTextColor(LblStatus, isError ? QColor::fromRgba(0xFFFF0000) : SkinMutedColor());
}

bool TfrmMain::SelectedResult(TConvertResult& result) const {
  const QList<QTableWidgetItem*> selected = Grid->selectedItems();
  const int r = selected.isEmpty() ? -1 : selected.first()->row();
  if (r < 0 || r >= static_cast<int>(FResults.size()))
    return false;
  result = FResults[static_cast<std::size_t>(r)];
  return true;
}

void TfrmMain::UpdateButtons() {
  TConvertResult selected;
  const bool haveSelected = SelectedResult(selected);
  const bool okSelected = haveSelected && selected.Ok;
  BtnPdf->setEnabled(okSelected);
  BtnReveal->setEnabled(okSelected);
  BtnReport->setEnabled(haveSelected && selected.Check.has_value());
  BtnClear->setEnabled(!FResults.empty());
  LblCount->setText(CountText(FResults));
}

void TfrmMain::AddResultRow(const TConvertResult& r) {
  FResults.push_back(r);
  const int row = static_cast<int>(FResults.size()) - 1;
  Grid->setRowCount(row + 1);

  QString amount;
  if (!r.Number.empty())
    amount = Q(FormatGermanNumber(r.Amount, 2, 2, true) + " " + r.Currency);
  const TRowView view = RowView(r);
  const QString cells[] = {
      view.Status, Q(r.Seller),
      Q(r.Number), r.IssueDate.IsSet() ? Q(r.IssueDate.FormatGerman()) : QString(),
      amount,      view.Format,
      view.Last,
  };
  // A failed row is coloured throughout; a row with notices or a rule violation in its state
  // and its last column.
  const TRowState state = view.State;
  for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (state == TRowState::Failed || (state != TRowState::Ok && (c == 0 || c == kLastColumn)))
      item->setData(kRowStateRole, static_cast<int>(state));
    item->setToolTip(view.ToolTip);
    if (c == 4)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Grid->setItem(row, c, item);
  }
  if (Grid->currentRow() != row)
    Grid->selectRow(row);
  Grid->scrollToItem(Grid->item(row, 0));
}

void TfrmMain::ConvertFiles(const std::vector<std::string>& paths) {
  if (FCloseRequested)
    return;
  if (FBusy) {
    FWaiting.push_back({paths, false});
    ShowProgress();
    return;
  }
  StartBatch(paths, false);
}

void TfrmMain::CheckFiles(const std::vector<std::string>& paths) {
  if (FCloseRequested)
    return;
  if (FBusy) {
    FWaiting.push_back({paths, true});
    ShowProgress();
    return;
  }
  StartBatch(paths, true);
}

void TfrmMain::StartBatch(const std::vector<std::string>& paths, bool checkOnly) {
  TCollectedPaths collected = CollectFiles(paths);
  for (auto& failure : collected.Failures)
    failure.second.CheckOnly = checkOnly;
  if (collected.Files.empty()) {
    // Nothing to start: every path has its row saying why.
    for (const auto& failure : collected.Failures)
      AddResultRow(failure.second);
    SetStatus(checkOnly ? QStringLiteral("Nichts geprüft – Meldung siehe Liste.")
                        : QStringLiteral("Nichts umgewandelt – Meldung siehe Liste."),
              true);
    UpdateButtons();
    return;
  }
  std::vector<std::string>& files = collected.Files;

  // A copy: settings changed while the batch runs apply to the next one.
  const TConfig& c = Config();
  TConvertOptions options;
  options.Pattern = c.Pattern;
  options.OutputDir = c.OutputMode == TOutputMode::FixedFolder ? c.OutputFolder() : std::string();
  options.Overwrite = c.Overwrite;
  options.EmbedOriginal = c.EmbedOriginal;
  options.PartialAsInvoice = c.PartialAsInvoice;
  options.FontName = c.FontName;
  options.CompactPdf = c.CompactPdf;
  options.GiroCode = c.GiroCode;
  options.CheckReportInPdf = c.CheckReportInPdf;
  options.Strict = c.RefuseRuleViolations;
  options.CheckOnly = checkOnly;

  // A fixed folder that cannot be used fails every file alike: said once, and nothing starts.
  if (!checkOnly && !options.OutputDir.empty()) {
    if (const std::optional<std::string> problem = PrepareOutputFolder(options.OutputDir)) {
      SetStatus(QStringLiteral("Nichts umgewandelt: Der Zielordner kann nicht verwendet werden."),
                true);
      ShowMessage(this, TMessageKind::Error, Q(*problem));
      UpdateButtons();
      return;
    }
  }

  FBusy = true;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  FBatch = TBatchState{};
  FBatch.Files = std::move(files);
  FBatch.CheckOnly = checkOnly;
  FBatch.FirstRow = Grid->rowCount();
  FBatch.Failures.assign(collected.Failures.begin(), collected.Failures.end());
  AddPathFailures(0);
  FCancel = false;
  Progress->setRange(0, static_cast<int>(FBatch.Files.size()));
  Progress->setValue(0);
  Progress->show();
  BtnCancel->setEnabled(true);
  ShowProgress();

  // The worker hands every result and the end of the batch to the UI thread as queued calls;
  // the window joins the worker before it goes, so they never reach a destroyed window.
  FWorker = std::jthread([this, files = FBatch.Files, options] {
    QString error;
    try {
      ConvertBatch(
          files, options, 0,
          [this](std::size_t, TConvertResult&& r) {
            QMetaObject::invokeMethod(
                this, [this, r = std::move(r)] { BatchResult(r); }, Qt::QueuedConnection);
          },
          &FCancel);
    } catch (const std::exception& e) {
      // Not a file's fault (those are in the results): no memory or no thread to be had.
      error = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, error] { BatchFinished(error); }, Qt::QueuedConnection);
  });
}

void TfrmMain::StartWaitingBatch() {
  while (!FBusy && !FCloseRequested && !FWaiting.empty()) {
    const TWaitingBatch next = std::move(FWaiting.front());
    FWaiting.pop_front();
    StartBatch(next.Paths, next.CheckOnly);
  }
}

void TfrmMain::BatchResult(TConvertResult r) {
  // A font that is not installed concerns the settings, not the file: said in one row.
  if (!r.FontNotice.empty() && FShownFontNotices.insert(r.FontNotice).second)
    r.Notices.push_back(r.FontNotice);
  AddResultRow(r);
  ++FBatch.Done;
  if (RowView(r).State == TRowState::RuleViolation)
    ++FBatch.Violations;
  if (r.Ok || (r.CheckOnly && r.Check)) {
    ++FBatch.Ok;
    FBatch.Last = r.Target;
  } else {
    ++FBatch.Failed;
  }
  AddPathFailures(static_cast<std::size_t>(FBatch.Done));
  Progress->setValue(FBatch.Done);
  ShowProgress();
  UpdateButtons();
}

void TfrmMain::AddPathFailures(std::size_t filesDone) {
  while (!FBatch.Failures.empty() && FBatch.Failures.front().first <= filesDone) {
    AddResultRow(FBatch.Failures.front().second);
    ++FBatch.Failed;
    FBatch.Failures.pop_front();
  }
}

void TfrmMain::SelectFirstConverted() {
  for (int row = FBatch.FirstRow; row < static_cast<int>(FResults.size()); ++row) {
    if (FResults[static_cast<std::size_t>(row)].Ok) {
      Grid->selectRow(row);
      Grid->scrollToItem(Grid->item(row, 0));
      return;
    }
  }
}

void TfrmMain::ShowProgress() {
  if (!FBusy)
    return;
  if (FCancel) {
    SetStatus(QStringLiteral("Wird abgebrochen: Die begonnenen Dateien werden noch fertig "
                             "geschrieben …"),
              false);
    return;
  }
  QString text = (FBatch.CheckOnly ? QStringLiteral("%1 von %2 geprüft …")
                                   : QStringLiteral("%1 von %2 umgewandelt …"))
                     .arg(FBatch.Done)
                     .arg(static_cast<int>(FBatch.Files.size()));
  if (!FWaiting.empty())
    text += QStringLiteral(" Danach folgen die weiteren Dateien.");
  SetStatus(text, false);
}

void TfrmMain::BatchFinished(const QString& error) {
  if (FWorker.joinable())
    FWorker.join(); // its last act was handing over this call
  FBusy = false;
  QApplication::restoreOverrideCursor();
  Progress->hide();
  BtnCancel->setEnabled(false);

  Config().LastDir = FolderOf(FBatch.Files.back());
  try {
    Config().SaveLastFolder();
  } catch (const std::exception& e) {
    ShowMessage(this, TMessageKind::Error, QString::fromUtf8(e.what()));
  }

  // Paths after the last file converted before a cancel still get their rows.
  AddPathFailures(FBatch.Files.size());
  // Converted rows first: "PDF öffnen" works on the first PDF of the batch.
  SelectFirstConverted();

  // The counts are under the grid; the status says how the batch ended and where to look.
  const int total = static_cast<int>(FBatch.Files.size());
  const int ok = FBatch.Ok, failed = FBatch.Failed, violations = FBatch.Violations;
  if (FBatch.CheckOnly) {
    QString text = QStringLiteral("Geprüft");
    if (!error.isEmpty())
      text = QStringLiteral("Die Prüfung wurde unterbrochen");
    else if (FBatch.Done < total)
      text = QStringLiteral("Abgebrochen: %1 von %2 Dateien geprüft").arg(FBatch.Done).arg(total);
    SetStatus(text + QStringLiteral(" – Prüfbericht per Doppelklick."),
              violations > 0 || failed > 0 || !error.isEmpty());
    if (!error.isEmpty())
      ShowMessage(this, TMessageKind::Error,
                  QStringLiteral("Die Prüfung wurde unterbrochen.\n\n") + error);
    UpdateButtons();
    StartWaitingBatch();
    return;
  }
  if (!error.isEmpty()) {
    SetStatus(QStringLiteral("Die Umwandlung wurde unterbrochen – Meldung siehe Liste."), true);
    ShowMessage(this, TMessageKind::Error,
                QStringLiteral("Die Umwandlung wurde unterbrochen.\n\n") + error);
  } else if (FBatch.Done < total) {
    SetStatus(QStringLiteral("Abgebrochen: %1 von %2 Dateien umgewandelt; die übrigen wurden "
                             "nicht umgewandelt.")
                  .arg(ok)
                  .arg(total),
              failed > 0);
  } else if (failed > 0) {
    SetStatus(QStringLiteral("Nicht alles umgewandelt – Meldung siehe Liste."), true);
  } else if (violations > 0) {
    SetStatus(QStringLiteral("Umgewandelt – Prüfbericht per Doppelklick."), false);
  } else if (ok == 1) {
    SetStatus(QStringLiteral("ZUGFeRD-PDF erstellt: ") + Q(FBatch.Last), false);
  } else {
    SetStatus(QStringLiteral("Alle Dateien umgewandelt."), false);
  }

  if (total == 1 && ok == 1 && failed == 0 && Config().OpenAfter && !FCloseRequested)
    OpenPdf(FBatch.Last);
  UpdateButtons();
  StartWaitingBatch();
}

void TfrmMain::CancelConversion() {
  if (!FBusy)
    return;
  FWaiting.clear();
  FCancel = true;
  BtnCancel->setEnabled(false);
  ShowProgress();
}

void TfrmMain::StopWorker() {
  if (!FWorker.joinable())
    return;
  FWaiting.clear();
  FCancel = true;
  FWorker.join();
  // The rows of the files written meanwhile and the end of the batch, handed over but not yet
  // taken.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QString InvoiceFileFilter() {
  return QStringLiteral("E-Rechnungen (*.xml *.pdf *.XML *.PDF);;Alle Dateien (*)");
}

std::vector<std::string> TfrmMain::AskForFiles(const QString& title) {
  const QString start = Q(Config().LastDir);
  const QStringList chosen = QFileDialog::getOpenFileNames(this, title, start, InvoiceFileFilter());
  std::vector<std::string> paths;
  for (const QString& f : chosen)
    paths.push_back(QFile::encodeName(f).toStdString());
  return paths;
}

void TfrmMain::PickFiles() {
  if (const std::vector<std::string> paths = AskForFiles(QStringLiteral("X-Rechnungen auswählen"));
      !paths.empty())
    ConvertFiles(paths);
}

void TfrmMain::PickFilesToCheck() {
  if (const std::vector<std::string> paths =
          AskForFiles(QStringLiteral("X-Rechnungen zum Prüfen auswählen"));
      !paths.empty())
    CheckFiles(paths);
}

void TfrmMain::ShowSelectedReport() {
  TConvertResult r;
  if (SelectedResult(r) && r.Check)
    ShowCheckReport(this, r);
}

void TfrmMain::BtnSettingsClick() {
  if (!ShowSettingsDialog(this))
    return;
  if (Config().Skin != CurrentSkin())
    ApplySkin(Config().Skin);
  ApplyColors();
  UpdateTargetLabel();
  Symbol->update();
}

void TfrmMain::BtnInfoClick() {
  const TConfig& c = Config();
  const QString info =
      QStringLiteral("Ausgabe       : ") + LblTarget->text() + QLatin1Char('\n') +
      QStringLiteral("Dateiname     : ") + Q(c.Pattern) + QStringLiteral(".pdf\n") +
      QStringLiteral("PDF           : PDF/A-3b, ZUGFeRD 2 / Factur-X (factur-x.xml, bei "
                     "XRechnung xrechnung.xml), Schrift ") +
      Q(c.FontName) + QLatin1Char('\n') +
      QStringLiteral(
          "Eingabe       : X-Rechnung UBL 2.1 (Invoice, CreditNote) und UN/CEFACT CII D16B");
  ShowAboutDialog(this, c.FileName(), info);
}

void TfrmMain::BtnPdfClick() {
  TConvertResult r;
  if (SelectedResult(r) && r.Ok && FileExists(r.Target))
    OpenPdf(r.Target);
}

void TfrmMain::BtnRevealClick() {
  TConvertResult r;
  if (!SelectedResult(r) || !r.Ok || !FileExists(r.Target))
    return;
  // The file manager may answer after the window has gone.
  QPointer<TfrmMain> self(this);
  const QString folder = Q(FolderOf(r.Target));
  RevealInExplorer(r.Target, [self, folder] {
    ShowMessage(self, TMessageKind::Warning,
                QStringLiteral("Der Ordner kann nicht angezeigt werden: Es ist kein Dateimanager "
                               "eingerichtet, der ihn öffnen kann.\n\n") +
                    folder);
  });
}

void TfrmMain::OpenPdf(const std::string& target) {
  if (!OpenDocument(target))
    ShowMessage(this, TMessageKind::Warning,
                QStringLiteral("Die PDF-Datei kann nicht geöffnet werden: Es ist kein Programm "
                               "zum Anzeigen von PDF-Dateien eingerichtet.\n\n") +
                    Q(target));
}

void TfrmMain::BtnClearClick() {
  FResults.clear();
  Grid->setRowCount(0);
  SetStatus(QStringLiteral("Bereit."), false);
  UpdateButtons();
}

void TfrmMain::GridCellDblClick(int /*column*/, int row) {
  if (row < 0 || row >= static_cast<int>(FResults.size()))
    return;
  const TConvertResult& r = FResults[static_cast<std::size_t>(row)];
  // Every file that was checked shows its report, converted or not; the PDF opens from there
  // or with "PDF öffnen".
  if (r.Check) {
    ShowCheckReport(this, r);
    return;
  }
  if (r.Ok) {
    if (FileExists(r.Target))
      OpenPdf(r.Target);
    return;
  }
  ShowMessage(this, TMessageKind::Error,
              Q(FileNameOf(r.Source)) + QStringLiteral("\n\n") + Q(r.Message));
}

void TfrmMain::GridSelChanged() {
  UpdateButtons();
}

bool TfrmMain::CanSaveXml(int row) const {
  if (row < 0 || row >= static_cast<int>(FResults.size()))
    return false;
  const TConvertResult& r = FResults[static_cast<std::size_t>(row)];
  return r.Kind == SourceKind::HybridPdf && !r.EmbeddedXmlName.empty();
}

void TfrmMain::GridContextMenu(const QPoint& pos) {
  const int row = Grid->rowAt(pos.y());
  if (!CanSaveXml(row))
    return;
  QMenu menu(this);
  QAction* save = menu.addAction(QStringLiteral("XML speichern …"));
  if (menu.exec(Grid->viewport()->mapToGlobal(pos)) == save)
    SaveEmbeddedXmlAs(row);
}

void TfrmMain::SaveEmbeddedXmlAs(int row) {
  if (!CanSaveXml(row))
    return;
  const TConvertResult& r = FResults[static_cast<std::size_t>(row)];
  // Beside the PDF, named after it; the dialog asks before a file is replaced.
  const QFileInfo source(Q(r.Source));
  const QString suggested =
      source.absolutePath() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".xml");
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Eingebettete XML speichern"), suggested,
                                   QStringLiteral("XML-Dateien (*.xml);;Alle Dateien (*)"));
  if (!path.isEmpty())
    SaveEmbeddedXml(row, path);
}

bool TfrmMain::SaveEmbeddedXml(int row, const QString& path) {
  if (!CanSaveXml(row))
    return false;
  const TConvertResult& r = FResults[static_cast<std::size_t>(row)];
  try {
    // The PDF as it is now: the XML comes from the file, not from what was converted.
    const TSourceXml xml = SourceXmlFromBytes(ReadFileBytes(r.Source));
    if (xml.Kind != SourceKind::HybridPdf)
      throw Error("Die Datei ist keine PDF-Datei mehr.");
    WriteFileAtomic(QFile::encodeName(path).toStdString(), xml.Xml, WriteMode::Replace);
  } catch (const std::bad_alloc&) {
    ShowMessage(this, TMessageKind::Error,
                QStringLiteral("Die XML konnte nicht gespeichert werden.\n\n") +
                    QString::fromUtf8(kOutOfMemoryMessage));
    return false;
  } catch (const std::exception& e) {
    ShowMessage(this, TMessageKind::Error,
                QStringLiteral("Die XML konnte nicht gespeichert werden.\n\n") +
                    Q(FileNameOf(r.Source)) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    return false;
  }
  SetStatus(QStringLiteral("XML gespeichert: ") + path, false);
  return true;
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    BtnOpen->click(); // the default button
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A running batch stops after the files already started, which are written whole.
  FCloseRequested = true;
  StopWorker();
  QWidget::closeEvent(event);
}

} // namespace fakturon

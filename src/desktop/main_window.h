#pragma once
// The main window: drop zone, file dialog and command line start batches of conversions that
// run on worker threads while the window stays responsive; a grid lists the outcome of every
// file as it is written.

#include <atomic>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QWidget>

#include "convert/converter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace fakturon {

class TElidedLabel;
class TImageBox;
class TPaintBox;

// The file dialog's filters for invoices to convert or check: XML files and hybrid PDFs first.
QString InvoiceFileFilter();

class TfrmMain : public QWidget {
  Q_OBJECT
public:
  // args: the command-line paths, converted 250 ms after the window was created.
  explicit TfrmMain(std::vector<std::string> args = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Converts the files and the *.xml files directly inside the folders in the background;
  // while a batch runs, the paths wait and are converted after it.
  void ConvertFiles(const std::vector<std::string>& paths);
  // The same, but only checks the files and writes nothing: the rows show the verdicts.
  void CheckFiles(const std::vector<std::string>& paths);
  // Opens the check report of the selected row; nothing when no row is selected.
  void ShowSelectedReport();
  // Stops the running batch after the files already started and drops the waiting ones.
  void CancelConversion();
  // Recolours the window's own elements after a skin change.
  void ApplyColors();

  // The row's source is a hybrid PDF whose invoice XML was found: "XML speichern …" offers it.
  bool CanSaveXml(int row) const;
  // Writes the invoice XML embedded in the row's source PDF to path, byte for byte, replacing a
  // file there (the save dialog has asked); says why when it cannot. True when written.
  bool SaveEmbeddedXml(int row, const QString& path);

  bool Busy() const { return FBusy; }
  bool DragActive() const { return FDragActive; }
  const std::vector<TConvertResult>& Results() const { return FResults; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildUI();
  QWidget* BuildHeader();
  QWidget* BuildTopRow();
  QWidget* BuildDropZone();
  QWidget* BuildGrid();
  QWidget* BuildBottomRow();
  QWidget* BuildStatusBar();
  QLabel* MakeLabel(QWidget* parent, const QString& text, int size, bool bold);
  QPushButton* MakeButton(QWidget* parent, const QString& text, int width,
                          void (TfrmMain::*handler)());
  void LoadLogo();
  void PlaceHeader();
  void PlaceDropTexts();
  void FitLastColumn();
  void FitDropZone();
  void PaintDropZone(QPainter& p, const QRect& r);

  void StartTimerTick();
  void SetDragActive(bool active);
  void UpdateTargetLabel();
  void SetStatus(const QString& text, bool isError);
  bool SelectedResult(TConvertResult& result) const;
  void UpdateButtons();
  void AddResultRow(const TConvertResult& r);
  // The rows of the batch's paths that name nothing to convert and stood before the file with
  // this index.
  void AddPathFailures(std::size_t filesDone);
  // Selects the batch's first converted row, if any.
  void SelectFirstConverted();

  // A batch: started on the UI thread, converted by FWorker, each result and the end handed
  // back to the UI thread.
  void StartBatch(const std::vector<std::string>& paths, bool checkOnly);
  void StartWaitingBatch();
  void BatchResult(TConvertResult r);
  void BatchFinished(const QString& error);
  void ShowProgress();
  // Lets the worker end and takes the results it has handed over; nothing is left half
  // written.
  void StopWorker();

  void PickFiles();
  void PickFilesToCheck();
  // The files the user picks in the file dialog; empty when cancelled.
  std::vector<std::string> AskForFiles(const QString& title);
  void BtnSettingsClick();
  void BtnInfoClick();
  void BtnPdfClick();
  void BtnRevealClick();
  // Opens the PDF with the desktop's program for it; says so when there is none.
  void OpenPdf(const std::string& target);
  void BtnClearClick();
  void GridCellDblClick(int column, int row);
  void GridSelChanged();
  void GridContextMenu(const QPoint& pos);
  void SaveEmbeddedXmlAs(int row);

  TPaintBox* Header = nullptr;
  TPaintBox* AccentBar = nullptr;
  TPaintBox* DropZone = nullptr;
  QWidget* DropBox = nullptr; // the drop zone with its margins
  TPaintBox* StatusBar = nullptr;
  TPaintBox* Symbol = nullptr;
  QLabel* LblTitle = nullptr;
  QLabel* LblSub = nullptr;
  QLabel* LblDrop1 = nullptr;
  QLabel* LblDrop2 = nullptr;
  TElidedLabel* LblTarget = nullptr;
  TElidedLabel* LblStatus = nullptr;
  QLabel* LblCount = nullptr;
  TImageBox* Logo = nullptr;
  QTableWidget* Grid = nullptr;
  QPushButton* BtnOpen = nullptr;
  QPushButton* BtnCheck = nullptr;
  QPushButton* BtnPdf = nullptr;
  QPushButton* BtnReport = nullptr;
  QPushButton* BtnReveal = nullptr;
  QPushButton* BtnClear = nullptr;
  QPushButton* BtnCancel = nullptr;
  QProgressBar* Progress = nullptr;
  QTimer* StartTimer = nullptr;
  std::vector<TConvertResult> FResults;
  std::set<std::string> FShownFontNotices; // font notices already in the grid
  bool FDragActive = false;
  bool FSlimDropZone = false; // the drop zone is a slim bar: the window is low
  bool FBusy = false;

  std::vector<std::string> FArgs;
  bool FStatusIsError = false;
  bool FCloseRequested = false;

  // The running batch: its files and what has been reported of them so far.
  struct TBatchState {
    std::vector<std::string> Files;
    bool CheckOnly = false;
    int Done = 0, Ok = 0, Failed = 0;
    int Violations = 0; // converted, or checked, with a rule violation
    std::string Last;   // the last PDF written
    int FirstRow = 0;   // the grid row of the batch's first result
    // Paths that name nothing to convert, with the number of files before each.
    std::deque<std::pair<std::size_t, TConvertResult>> Failures;
  } FBatch;
  // Paths given while a batch runs, and whether they are only to be checked.
  struct TWaitingBatch {
    std::vector<std::string> Paths;
    bool CheckOnly = false;
  };
  std::deque<TWaitingBatch> FWaiting;
  std::atomic<bool> FCancel{false};
  // Converts the running batch; joined before anything it uses goes.
  std::jthread FWorker;
};

} // namespace fakturon

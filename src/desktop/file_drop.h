#pragma once
// Receiving files and folders dropped from a file manager (file URLs). The target reports a
// drag with files entering and leaving, so that the window can highlight its drop zone, and
// hands the dropped paths over after the drop event has returned.

#include <functional>
#include <string>
#include <vector>

#include <QObject>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace fakturon {

using TFilesDroppedProc = std::function<void(const std::vector<std::string>&)>;
using TDragStateProc = std::function<void(bool)>;

class TFileDropTarget : public QObject {
  Q_OBJECT
public:
  TFileDropTarget(TFilesDroppedProc onDrop, TDragStateProc onState, QObject* parent = nullptr);

  // True between a drag with files entering and its leaving or dropping.
  bool HasFiles() const { return FHasFiles; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void DragEnter(QDragEnterEvent* event);
  void DragOver(QDragMoveEvent* event);
  void DragLeave();
  void Drop(QDropEvent* event);

  TFilesDroppedProc FOnDrop;
  TDragStateProc FOnState;
  bool FHasFiles = false;
};

// The local paths of the drag data's file URLs, in their order; empty names and URLs that
// are not local files are skipped.
std::vector<std::string> DroppedFiles(const QMimeData* data);

// Installs a new drop target on the window, replacing one installed before. False without
// doing anything when there is no window or it has no native window yet.
bool RegisterFileDrop(QWidget* form, TFilesDroppedProc onDrop, TDragStateProc onState);

} // namespace fakturon

/*
 * Turns the toolkit's drag events on a window into two callbacks: a state callback for a drag with
 * files entering and ending, and a drop callback with the local paths. RegisterFileDrop installs a
 * TFileDropTarget as the window's event filter. The filter records in FHasFiles whether the
 * entering drag had files, and the move and leave handlers act on that.
 */
#include "desktop/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace fakturon {

TFileDropTarget::TFileDropTarget(TFilesDroppedProc onDrop, TDragStateProc onState, QObject* parent)
    : QObject(parent), FOnDrop(std::move(onDrop)), FOnState(std::move(onState)) {}

bool TFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // All four drag events are consumed here, so the window's own drag handlers never see them.
  switch (event->type()) {
  case QEvent::DragEnter:
    DragEnter(static_cast<QDragEnterEvent*>(event));
    return true;
  case QEvent::DragMove:
    DragOver(static_cast<QDragMoveEvent*>(event));
    return true;
  case QEvent::DragLeave:
    DragLeave();
    return true;
  case QEvent::Drop:
    Drop(static_cast<QDropEvent*>(event));
    return true;
  default:
    return QObject::eventFilter(watched, event);
  }
}

void TFileDropTarget::DragEnter(QDragEnterEvent* event) {
  FHasFiles = !DroppedFiles(event->mimeData()).empty();
  if (!FHasFiles) {
    // Ignoring the enter event refuses the drag, so no state is reported for it.
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (FOnState)
    FOnState(true);
}

void TFileDropTarget::DragOver(QDragMoveEvent* event) {
  if (FHasFiles) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFileDropTarget::DragLeave() {
  if (FHasFiles && FOnState)
    FOnState(false);
  FHasFiles = false;
}

void TFileDropTarget::Drop(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedFiles(event->mimeData());
  // Reported as false unconditionally, so a drop ends the highlight even though no leave event
  // follows it.
  if (FOnState)
    FOnState(false);
  FHasFiles = false;
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The batch that the paths start runs after the drag operation has ended.
  if (FOnDrop)
    QMetaObject::invokeMethod(
        this, [onDrop = FOnDrop, paths] { onDrop(paths); }, Qt::QueuedConnection);
}

std::vector<std::string> DroppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls())
    return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile())
      continue;
    const QString local = url.toLocalFile();
    if (local.isEmpty())
      continue;
    paths.push_back(QFile::encodeName(local).toStdString());
  }
  return paths;
}

bool RegisterFileDrop(QWidget* form, TFilesDroppedProc onDrop, TDragStateProc onState) {
  if (!form || !form->testAttribute(Qt::WA_WState_Created))
    return false;
  // Old targets are removed so that one window never has two filters reporting the same drag.
  for (TFileDropTarget* old : form->findChildren<TFileDropTarget*>(Qt::FindDirectChildrenOnly)) {
    form->removeEventFilter(old);
    delete old;
  }
  auto* target = new TFileDropTarget(std::move(onDrop), std::move(onState), form);
  form->installEventFilter(target);
  form->setAcceptDrops(true);
  return true;
}

} // namespace fakturon

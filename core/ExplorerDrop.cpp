/*
 * Turns file drops on a watched control into callbacks. SetDestinationControl installs the event
 * filter, eventFilter accepts drags that carry URLs and collects the local names of a drop, and
 * Drop filters these and reports in a fixed order: the beginning, each refused name, then the
 * list.
 */
#include "ExplorerDrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace ExplorerDropLogic {
QStringList FilterDropped(const QStringList& names, bool allowFolders, QStringList* notAllowed) {
  if (allowFolders) return names;
  QStringList files;
  for (const QString& n : names) {
    // A name that does not exist fails isFile as well and is reported the same way as a folder.
    if (QFileInfo(n).isFile()) files << n;
    else if (notAllowed) *notAllowed << n;
  }
  return files;
}
}  // namespace ExplorerDropLogic

TExplorerDrop::TExplorerDrop(QObject* owner) : QObject(owner) {}

TExplorerDrop::~TExplorerDrop() { SetDestinationControl(nullptr); }

void TExplorerDrop::SetDestinationControl(QWidget* control) {
  // The old control is released first, or it would go on accepting drops; the QPointer is null if
  // that control was destroyed meanwhile.
  if (FDestination) {
    FDestination->removeEventFilter(this);
    FDestination->setAcceptDrops(false);
  }
  FDestination = control;
  if (FDestination) {
    FDestination->installEventFilter(this);
    FDestination->setAcceptDrops(FEnabled);
  }
}

void TExplorerDrop::SetEnabled(bool on) {
  FEnabled = on;
  if (FDestination) FDestination->setAcceptDrops(on);
}

void TExplorerDrop::Drop(const QStringList& names, const QPoint& at) {
  if (OnBeginDrop) OnBeginDrop(this);
  QStringList notAllowed;
  Files = ExplorerDropLogic::FilterDropped(names, AllowFolders, &notAllowed);
  for (const QString& n : notAllowed)
    if (OnFolderNotAllowed) OnFolderNotAllowed(this, n);
  // Also called when the filter left nothing, then with an empty list and a count of 0.
  if (OnDropped) OnDropped(this, Files, int(Files.size()), at.x(), at.y());
}

bool TExplorerDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FDestination && FEnabled) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves the
      // two.
      auto* e = static_cast<QDropEvent*>(event);
      if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      QStringList names;
      for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) names << u.toLocalFile();
      if (!names.isEmpty()) {
        e->acceptProposedAction();
        Drop(names, e->position().toPoint());
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

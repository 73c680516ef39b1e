#pragma once
// Files dropped from the desktop on a control: the component watches its destination control
// and reports the dropped names, listing folders only when AllowFolders is set.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ExplorerDropLogic {
// The names to list: with AllowFolders every name, else only existing files; the others go to
// NotAllowed.
QStringList FilterDropped(const QStringList& names, bool allowFolders, QStringList* notAllowed);
}

class TExplorerDrop : public QObject {
  Q_OBJECT

 public:
  explicit TExplorerDrop(QObject* owner = nullptr);
  ~TExplorerDrop() override;

  QWidget* DestinationControl() const { return FDestination; }
  void SetDestinationControl(QWidget* control);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);
  bool AllowFolders = false;
  QStringList Files;  // the last dropped files

  std::function<void(QObject*)> OnBeginDrop;
  std::function<void(QObject*, const QStringList& files, int fileCount, int x, int y)> OnDropped;
  std::function<void(QObject*, const QString& fileName)> OnFolderNotAllowed;

  // A drop of these names at that point (the drop handling without a drag, for tests too).
  void Drop(const QStringList& names, const QPoint& at);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FDestination;
  bool FEnabled = true;
};

#pragma once
// The project picker of the document library: the project heads of the data module's table
// FKT in a read-only grid (typing jumps to a project number), the marked head's numbers,
// dates, address and subject in a pane beside it; "Übernehmen" hands its project key to the
// caller. The file is opened when the window is shown and closed when it is freed.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QPushButton;
class QSplitter;
class QTableView;
class QTextEdit;
class TBTRVGridModel;

namespace btrv {
class TBTRVTable;
}
namespace libcommon {
class TDM_Global;
}

namespace archivon {

class TFKTSearch_Form : public QDialog {
  Q_OBJECT

 public:
  explicit TFKTSearch_Form(libcommon::TDM_Global& dm, QWidget* parent = nullptr);
  ~TFKTSearch_Form() override;

  // The project key of the marked head when the window was closed with "Übernehmen"; else
  // empty.
  void GetSelectedKey(QString& key) const;
  // The information pane's lines for the current head.
  static QStringList InfoLines(const btrv::TBTRVTable& fkt);

  QTableView* FKTGrid = nullptr;
  QTextEdit* Info = nullptr;
  QPushButton *Abbruch = nullptr, *Uebernahme = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FKTGridClick();
  void Seek(const QString& text);

  libcommon::TDM_Global& FDM;
  TBTRVGridModel* FModel = nullptr;
  bool FShown = false;
  QString FTyped;
  QElapsedTimer FLastKey;
};

}  // namespace archivon

#pragma once
// "Dokumentenzuordnung Anlagen": the files and folders linked to one device (DeviceLinkLogic.h)
// in a grid grouped as the user likes. Links come from a drop of files or folders from the
// desktop, from the file dialog or from a typed path; a double click on the document opens it
// (programs are never started), folder links are yellow and links to files that are gone red;
// deleting a link renumbers the rest and offers to move the file itself to the trash.
//
// The host sets the eight header members, then shows it modally.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "DeviceLinkLogic.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TExplorerDrop;
class TFormPosition;
class TZRGrid;
namespace btrv {
class TDM_Btrieve;
}

class TDocAnlZuOrd : public QDialog {
 public:
  explicit TDocAnlZuOrd(QWidget* owner = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TDocAnlZuOrd() override;

  int ProjectNumber = 0;
  QString ProjectKey, OperatorAccount, OperatorKey, SiteNumber, SiteKey, DeviceNumber, DeviceKey;

  // The commands, as the user reaches them.
  void NewLink();                                 // Ins, F2, the navigator's insert
  void DroppedFiles(const QStringList& paths);    // a drop from the desktop
  void FileSearch();                              // "&Dateien suchen", "Datei suchen"
  void DeleteCurrent();                           // "&Datensatz löschen ", Ctrl+Del
  void OpenCurrent();                             // following the document link
  void StartExplorer();                           // "E&xplorer starten"
  void ShowFileInfo();                            // "Datei&info"
  void Export(const QString& format, bool all);   // "html", "xlsx", "text"
  void Reload();

  QString ExplorerPath() const;  // "lastExplorerPfad", else the company documents folder
  TDeviceLinkLogic* Logic() const { return FLogic.get(); }
  const QVector<TDeviceLink>& Links() const { return FLinks; }
  int CurrentRow() const;

  // Tests answer the file dialogs: the file picked (empty: cancelled) and the export target.
  std::function<QString(const QString& folder)> PickFile;
  std::function<QString(const QString& defaultName, const QString& filter)> SaveFile;

  TZRGrid* dxDBGrid = nullptr;
  QPushButton *TButtonESC = nullptr, *TButtonExplorer = nullptr, *TButtonInfo = nullptr, *Suchen = nullptr;
  QCheckBox* CBZHoehe = nullptr;
  QLineEdit *edProjekt = nullptr, *edSuchbegriff = nullptr, *edBetreiber = nullptr, *edBetreiberKey = nullptr,
            *edStandort = nullptr, *edStandortKey = nullptr, *edAnlage = nullptr, *edAnlageKey = nullptr;
  TExplorerDrop* ExplorerDrop1 = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FillGrid();
  void FocusNumber(int number);
  bool CellEdited(const QString& key, const QString& field, const QString& value);
  void RememberExplorerPath(const QString& path);
  int RowOfKey(const QString& key) const;

  std::unique_ptr<TDeviceLinkLogic> FLogic;
  TFormPosition* FPosition = nullptr;
  QVector<TDeviceLink> FLinks;
  uint32_t FNewLink = 0;  // the link made by Ins/F2 that waits for its document
};

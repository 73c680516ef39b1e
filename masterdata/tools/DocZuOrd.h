#pragma once
// Files and folders linked to an account or a project (KZ_BAZ_1.DAT, file 64). The links of
// one owner run 1, 2, 3 ... without gaps; deleting one renumbers the later ones within the same
// engine transaction, so that a failure leaves the numbers as they were. The owner's links are
// read by key range (accounts) or by value (projects): no text of an account or a project ever
// becomes part of a filter.
//
// TDocZuOrdLogic runs without a display; TDocZuOrd ("Dokumentenzuordnung") is its window.

#include "DocZuOrdCall.h"

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QStandardItemModel;
class QTreeView;
class QPushButton;
class QLabel;
class QMenu;
class TExplorerDrop;
class TFormPosition;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

struct TDocLink {
  QString KZ, Konto, KommNr, Kategorie;
  int lfdNr = 0;
  QDate Anlage, letzteAenderung;
  QString Dokument, Bemerkung, Dateitype;
  int istVerzeichnis = 0;
  uint32_t Position = 0;  // record position in the link file
};

class TDocZuOrdLogic {
 public:
  explicit TDocZuOrdLogic(btrv::TBTRVTable& links) : FLinks(links) {}

  void SetOwner(const TDocOwner& owner) { FOwner = owner; }
  const TDocOwner& Owner() const { return FOwner; }

  // The owner's links in key order.
  QVector<TDocLink> Links();

  // Empty when the path can be stored, else the message (over 255 characters, or characters the
  // file's code page cannot hold).
  static QString CheckPath(const QString& path);
  // The shell's type name of the path; folders are "Dateiordner".
  static QString FileType(const QString& path, bool* isFolder = nullptr);
  // The background of the document cell: a file link whose file is gone light red, a folder
  // link light yellow, else invalid (the grid's own).
  static QColor DocumentColour(const TDocLink& link);
  // The question before the file itself is deleted ("Verzeichnis"/"Originaldokument" ...);
  // empty when there is nothing on the disk to delete.
  static QString DeleteFileQuestion(const TDocLink& link);

  // A new link with the path (the next number of the owner, today's date, the file type);
  // false with the message in Error().
  bool AddLink(const QString& path);
  // The link at the position gets the path, today as its change date and the new type.
  bool ReplaceDocument(uint32_t position, const QString& path);
  // Deletes the link and renumbers the owner's later links in one transaction.
  bool DeleteLink(uint32_t position);
  // The link belongs to the project. In customer mode a project of another customer needs the
  // confirmation (false from Confirm leaves the link as it is).
  std::function<bool(const QString& question)> Confirm;
  bool AssignProject(uint32_t position, const QString& kommNr, const QString& projectCustomer);

  QString Error() const { return FError; }

  // Exports of rows (the visible columns' captions and texts).
  static QString HtmlTable(const QStringList& captions, const QVector<QStringList>& rows);
  static QString TextTable(const QStringList& captions, const QVector<QStringList>& rows);
  static bool WriteXlsx(const QString& path, const QStringList& captions, const QVector<QStringList>& rows);

 private:
  bool InOwner(btrv::TBTRVTable& t) const;
  bool Write(const std::function<void()>& change);

  btrv::TBTRVTable& FLinks;
  TDocOwner FOwner;
  QString FError;
};

// "Dokumentenzuordnung": the links of the owner in a grid grouped by one column.
class TDocZuOrd : public QDialog {
  Q_OBJECT

 public:
  explicit TDocZuOrd(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TDocZuOrd() override;

  void SetOwner(const TDocOwner& owner);
  bool OpenTables();
  TDocZuOrdLogic* Logic() { return FLogic.get(); }

  // The columns: Anlage, Dokument, Bemerkung, Dateityp, letzteAenderung, then the hidden ones.
  static QStringList ColumnCaptions();
  // Groups the rows by the column (-1: no grouping).
  void SetGroupColumn(int column);
  void Reload();
  int CurrentLinkRow() const;
  const QVector<TDocLink>& ShownLinks() const { return FShown; }

  QTreeView* Grid;
  QStandardItemModel* Model;
  QPushButton* B_Beenden;
  QPushButton* B_Explorer;
  QPushButton* B_Dateiinfo;
  QPushButton* B_Suchen;
  QPushButton* B_Projekt;
  // "Projekt": the project selection; the chosen project goes into the current link.
  void ChooseProject();
  QPushButton* B_Zeilenhoehe;
  QLabel* L_Owner;
  QLabel* L_Projekt;
  QMenu* ContextMenu;
  TExplorerDrop* Drop;

  void DroppedFiles(const QStringList& files);
  void DeleteCurrent();
  void FileSearch();
  void ExportHtml(bool all);
  void ExportExcel(bool all);
  void ExportText(bool all);
  void ShowFileInfo();

  // The file the export writes to (the desktop question, the save dialog); tests set it.
  std::function<QString(const QString& defaultName, const QString& filter)> ExportTarget;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillModel();
  void ShowProject(const TDocLink* link);
  QVector<QStringList> RowsToExport(bool all, QStringList& captions) const;
  QString ChooseExportFile(const QString& defaultName, const QString& filter);
  void Export(bool all, const QString& defaultName, const QString& filter,
              const std::function<bool(const QString& path, const QStringList& captions,
                                       const QVector<QStringList>& rows)>& write);

  btrv::TDM_Btrieve* FModule;
  std::unique_ptr<btrv::TBTRVTable> FLinks;
  std::unique_ptr<TDocZuOrdLogic> FLogic;
  TDocOwner FOwner;
  QVector<TDocLink> FShown;
  TFormPosition* FPosition;
  QString FLastExplorerPfad;
  int FGroupColumn = -1;
  bool FOpen = false;
};

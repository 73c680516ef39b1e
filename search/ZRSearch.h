#pragma once
// "Projekte suchen...": the modal window through which the page editor, the bands, the
// calculation, the document printer and the document links pick a project and, in the copy and
// selection modes, elements of its position chain. Other folders reach it through
// SearchWindows.h (TSearchFktCall, ShowSearchFkt).
//
// The rules live in ProjectSearchLogic; the tree is read by TProjectTreeWorker on views of its
// own. Heads are read without locks: the project open in the editor (which the editor locks)
// can be a copy source, and a project shown here stays free for its other users.

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

#include "ProjectSearchLogic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBTR_ListBox;
class TFormPosition;
class TFragResultList;
class TFragSearch;
class TProjectTreeWorker;
struct TProjectTreeSource;
class TVAccess;

class TSearchFkt : public QDialog {
  Q_OBJECT

 public:
  explicit TSearchFkt(QWidget* owner = nullptr);
  ~TSearchFkt() override;

  // ---- set by the caller before the show ----
  bool PositionsKopie = false;
  bool StuecklistenKopie = false;
  QChar Auswahl;            // null none, 'P' print selection
  bool GanzerBaum = false;
  int32_t StartFKTPos = 0;
  bool WartungsModus = false;
  // ---- results ----
  int32_t FKTPos = 0;
  int32_t SprungPos = 0;
  QStringList Markiert;     // valid until the window is freed

  QString GetKommNr() const { return FKommNr; }
  // The head view, on the head read last.
  TVAccess* HeadView() const { return FHead.get(); }

  void OpenProject(int32_t headPosition);
  void ShowTree();
  void LoadTree();
  // The close query while the tree is built; true when the window may close.
  bool ConfirmStopTree();
  void MarkClick(QTreeWidgetItem* item);

  // ---- parts, for the program's own tests ----
  QLineEdit* EditKommNr;
  QLineEdit* EditKundenKey;
  QLineEdit* EditBaustelle;
  QCheckBox* CheckSort;
  TBTR_ListBox* List;
  QLineEdit* SearchEdit;
  QCheckBox* CheckCase;
  QLabel* SearchLabel;
  TFragResultList* FragList;
  QTableView* PosGrid;
  QStandardItemModel* PosModel;
  QTextEdit* Info;
  QTreeWidget* Tree;
  QTextEdit* BomBox;
  QLabel* HintLine;
  QLabel* WaitText;
  QLabel* StatusCount;
  QLabel* StatusFound;
  QLabel* StatusText;
  QProgressBar* Meter;
  QPushButton *BtnKey, *BtnProjFrag, *BtnPosFrag, *BtnMakeFrag, *BtnUebernahme, *BtnKopieren, *BtnBack, *BtnBeenden;
  QWidget* CopyOptions;
  std::vector<QRadioButton*> FaktorRadios;
  QCheckBox *CheckStdLohn, *CheckAufmass, *CheckFestpreis;
  QMenu* TreeMenu;
  TFragSearch* FragSearch;
  TProjectTreeWorker* Worker;
  bool Busy() const { return FBusy; }
  bool TreeReady() const { return FTreeReady; }
  int CurrentView() const { return FView; }  // 0 key search, 1 project fragments, 2 position fragments, 3 tree
  const ProjectSearch::TMarkTree& Marks() const { return FMarks; }
  void RunPositionSearch();
  // The position search moves the meter and lets events run at most this often.
  static inline int PumpMs = 50;
  void Cancel() { FCancel = true; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void reject() override;

 public:
  void done(int r) override;

 protected:

 private:
  void BuildWindow();
  void DoShow();
  void CloseViews();
  bool OpenView(int fileNumber, std::unique_ptr<TVAccess>& view);
  void SetList(int key, const QString& start);
  void EnterField(int key);
  void FieldChanged(int key, const QString& text);
  void SetView(int view);
  void ShowInfo(const QStringList& extra = {});
  bool ReadHead(int32_t position);
  void Beenden();
  void Uebernahme();
  void Kopieren();
  void BackToProjects();
  void ShowPosRow(int row);
  void TakePosRow(int row);
  void AddNodes(const std::vector<ProjectSearch::TTreeNode>& nodes);
  void TreeFinished();
  void RefreshItem(int node);
  void RefreshAllItems();
  void ShowPositionBom(QTreeWidgetItem* item);
  void BomHandOver(const QString& prefix);
  void SetAll(bool on);
  void UpdateKopieren();
  void StoreOptions();
  int NodeOf(QTreeWidgetItem* item) const;
  QString HeadField(const char* name) const;
  TProjectTreeSource TreeSource() const;
  bool CopyMode() const { return PositionsKopie || !Auswahl.isNull(); }

  std::unique_ptr<TVAccess> FHead, FPos, FLot, FTitle, FLines, FRich, FBom;
  TFormPosition* FPlacement;
  QString FKommNr;
  int FActiveKey = 6;
  QHash<int, QString> FSearchText;
  QChar FListKind = QLatin1Char('A');
  QChar FKindFilter;
  int32_t FCandidateHead = 0, FCandidateJump = 0;
  bool FCancel = false;
  bool FSearching = false;
  bool FBusy = false;
  bool FTreeReady = false;
  bool FClosing = false;
  int FView = 0;
  bool FKeyButtonsGone = false;
  ProjectSearch::TMarkTree FMarks;
  ProjectSearch::TCopyOptions FOptions;
  std::vector<QTreeWidgetItem*> FItems;
  QWidget* KeyPanel;
  QWidget* FragPanel;
};

#pragma once
// "Auswahl Dokumente": the modal window through which the page editor opens a document of a
// project, starts the next one or deletes one. Its logic is TDocAuswahlLogic; the window shows
// the tree, the type buttons in three accordion groups and the number panel, and passes the
// user's clicks and keys on.

#include "DocAuswahlLogic.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class TFormPosition;

class TDocAuswahl : public QDialog {
  Q_OBJECT

 public:
  TDocAuswahl(QWidget* owner, TVAccess& positions, TVAccess& titles, TVAccess& lots, TVAccess& head,
              TDocAuswahlLogic::TOpenTable open = {}, TDocAuswahlLogic::TDrawNumber draw = {});
  ~TDocAuswahl() override;

  // Set by the caller before showing.
  bool WartungMode = false;
  // Results.
  TDocType DocType() const { return FLogic->DocType; }
  int TeilRecNr() const { return FLogic->TeilRecNr; }
  bool Cancelled() const { return FLogic->Cancelled; }
  TDocAuswahlLogic& Logic() { return *FLogic; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void BuildTree();
  void OpenGroup(int group);
  void DocButtonClick(QToolButton* button);
  void NaechsteNRClick();
  void B_UebernahmeClick();
  void B_DELClick();
  void SBBeendenClick();
  void ZRPageControl1Change(int tab);
  void ProjektTreeView1DblClick();
  void ShowNumberPanel(bool on);
  int SelectedNode() const;
  void Finish();

  std::unique_ptr<TDocAuswahlLogic> FLogic;
  TFormPosition* FFormPosition = nullptr;
  bool FShown = false;

  QFrame* FGroups[3] = {};
  QPushButton* FGroupCaptions[3] = {};
  QWidget* FGroupBodies[3] = {};
  int FOpenGroup = 0;
  QToolButton *FAngebot = nullptr, *FAuftrag = nullptr, *FRechnung = nullptr, *FTeil = nullptr, *FAbschlag = nullptr,
              *FSchluss = nullptr, *FGutschrift = nullptr, *FRepRechnung = nullptr, *FNachtrag = nullptr;
  QLabel* FAuftragLabel = nullptr;

  QTabWidget* FPages = nullptr;
  QTreeWidget* FTree = nullptr;
  QTreeWidget* FPosTree = nullptr;
  QPlainTextEdit* FNotes = nullptr;

  QFrame* FNumberPanel = nullptr;
  QLabel* FNumberLabel = nullptr;
  QLineEdit* FDocNr = nullptr;
  QToolButton* FNaechsteNr = nullptr;
  QLabel* FPartLabel = nullptr;
  QLineEdit* FPartNr = nullptr;
  QDateEdit* FDate = nullptr;
  QCheckBox* FMengen = nullptr;
  QLabel* FPicture = nullptr;
  QTimer* FTimer1 = nullptr;

  QPushButton* FUebernehmen = nullptr;
  QPushButton* FDelete = nullptr;
  QPushButton* FBeenden = nullptr;
  QMenu* FDeleteMenu = nullptr;
};

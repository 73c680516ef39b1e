#pragma once
// The cost-centre window (kind 28): the list of TKostenstellenDatei in a read-only grid, search
// by number or search term, and a work panel for new and changed entries. The list is kept in
// memory while the window is open and written back when it closes.

#include "KostenstellenDatei.h"

#include <QWidget>

class QAbstractTableModel;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;
class TFormPosition;

class TKostenstellen : public QWidget {
  Q_OBJECT

 public:
  explicit TKostenstellen(QWidget* parent = nullptr);
  ~TKostenstellen() override;

  enum class TMode { Browse, Delete, Edit };
  TMode Mode() const { return FMode; }
  TKostenstellenDatei& Datei() { return FDatei; }
  int ActiveRow() const;
  void SetActiveRow(int row);

  // The controls, for the tests.
  QToolButton* B_Neu;
  QToolButton* B_Aendern;
  QToolButton* B_Suchen;
  QToolButton* B_Loeschen;
  QToolButton* B_LoeschenOk;
  QToolButton* B_LoeschenAbbruch;
  QToolButton* B_Speichern;
  QToolButton* B_Abbruch;
  QToolButton* B_Ausgabe;
  QToolButton* B_Beenden;
  QTableView* Grid;
  QLineEdit* SucheNr;
  QLineEdit* SucheBegriff;
  QWidget* WorkPanel;
  QLineEdit* E_Nr;
  QLineEdit* E_Such;
  QLineEdit* E_Bez;
  QLineEdit* E_Beschr;

  void B_NeuClick();
  void B_AendernClick();
  void B_SpeichernClick();
  void B_LoeschenClick();
  void B_LoeschenOkClick();
  void B_AbbruchClick();
  void E_NrExit();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetMode(TMode mode);
  void ShowActive();
  void SearchTyped(int field, const QString& text);
  void Reload();

  TKostenstellenDatei FDatei;
  QAbstractTableModel* FModel;
  TFormPosition* FPosition;
  QWidget* FToolBar;
  TMode FMode = TMode::Browse;
  bool FNewEntry = false;
  bool FLoaded = false;
};

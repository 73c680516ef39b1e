#pragma once
// The three dialogs on the address extension file (KZ_ADL_1.DAT, file 92) and the access-data
// file (KZ_ADD_1.DAT, file 60): invoice addresses of an account, the extended address of an
// address or project, and a supplier's DATANORM access data. Callers outside the address
// window use AdressDialogs.h.
//
// Guarantees: every write status is checked and reported with its number; an invoice address
// keeps the Index it got when it was made (documents refer to it by that number), a new one
// gets the account's highest Index + 1; rows of an account are read by key, never through a
// filter text built from data; the access-data password is stored protected
// (AccessDataPassword.h).

#include <QDialog>
#include <QList>
#include <QMap>

#include "BTRVIParams.h"
#include "TVAccess.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TFormPosition;
class TForm_Controll;

// Opens a record-access control on a file number of the company through the program's
// services (an own service object when the program has none, as in tests).
bool OpenAddressFile(int fileNumber, TVAccess& access, TForm_Controll*& own);

class TADRRechnung : public QDialog {
  Q_OBJECT
 public:
  explicit TADRRechnung(QWidget* parent = nullptr);
  ~TADRRechnung() override;

  bool PickMode = false;
  bool OfferTakeOver = false;
  int ChosenIndex = 0;

  TVAccess ADR, ADR_temp, DEB;

  bool OpenFor(QChar kind, const QString& account, const BTRVI::TADRLongRecord& source);
  void SetCaptionText(const QString& text);
  void SetLayout(int layout);  // 1 list, 0 edit
  bool BeginEdit(bool isNew);
  bool LocateSelected();

  // Commands.
  void ErstellenClick();
  void BearbeitenClick();
  void LoeschenClick();
  void SpeichernClick();
  void NichtSpeichernClick();
  void KundenlisteClick();
  void UebernehmenClick();

  // The list's rows; a click remembers one.
  struct TRow {
    int Index = 0;
    QString Name2, Strasse, Ort;
  };
  const QList<TRow>& Rows() const { return FRows; }
  void SelectRow(int row);
  QLineEdit* Edit(const QString& field) const { return FEdits.value(field); }
  QPushButton* Button(const QString& objectName) const;
  QString CaptionText() const { return FCaptionText; }
  int Layout() const { return FLayout; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LoadRows();
  bool ReadRow(int index);
  void FieldsToBuffer();
  void BufferToFields();

  QString FAccount;
  QChar FKind = QLatin1Char('R');
  QString FSource;
  int FSelectedIndex = 0;
  bool FSelected = false;
  bool FNewRow = false;
  int FLayout = 1;
  QString FCaptionText;
  QList<TRow> FRows;
  QMap<QString, QLineEdit*> FEdits;
  QList<QPushButton*> FButtons;
  QLabel *FCaption1 = nullptr, *FCaption2 = nullptr, *FAccountLabel = nullptr;
  QGroupBox *FListGroup = nullptr, *FDataGroup = nullptr;
  QTableView* FGrid = nullptr;
  QStandardItemModel* FModel = nullptr;
  TFormPosition* FPosition = nullptr;
  TForm_Controll* FOwn = nullptr;
};

class TADRLong : public QDialog {
  Q_OBJECT
 public:
  explicit TADRLong(QWidget* parent = nullptr);
  ~TADRLong() override;

  bool Changed = false;
  bool NamesLocked = false;
  TVAccess ADR;

  bool OpenFor(QChar kind, const QString& key, const BTRVI::TADRLongRecord& source);
  void SetCaptionText(const QString& text);
  void UpdateButtons();
  void SpeichernClick();
  void LoeschenClick();
  void CopyClick();

  QLineEdit* Edit(const QString& field) const { return FEdits.value(field); }
  QPushButton* Button(const QString& objectName) const;
  QString CaptionText() const { return FCaptionText; }
  bool NewRow() const { return FNewRow; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BufferToFields();
  void FieldsToBuffer();
  int ProjectIndex() const;

  QChar FKind;
  bool FNewRow = false;
  QString FCaptionText;
  QMap<QString, QLineEdit*> FEdits;
  QList<QPushButton*> FButtons;
  QLabel *FCaption = nullptr, *FAccountLabel = nullptr, *FMailLabel = nullptr, *FHomeLabel = nullptr;
  TForm_Controll* FOwn = nullptr;
};

class TZugangsdaten : public QDialog {
  Q_OBJECT
 public:
  explicit TZugangsdaten(QWidget* parent = nullptr);
  ~TZugangsdaten() override;

  TVAccess ADD;
  // The supplier (read-only fields), set before the dialog is shown.
  void SetSupplier(const QString& konto, const QString& firma, const QString& strasse, const QString& ort,
                   const QString& telefon);
  // Reads the supplier's row (the show step); false when the file cannot be opened.
  bool Prepare();
  bool SpeichernClick();
  void LoeschenClick();
  // The close step: asks to save a modified row; the file is closed.
  void FinishClose();

  QLineEdit* Edit(const QString& field) const { return FEdits.value(field); }
  QComboBox* GroupBox() const { return FGroup; }
  QPushButton* Button(const QString& objectName) const;
  bool RowExists() const { return FExists; }
  bool Modified() const { return FModified; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QString Account() const;
  QMap<QString, QLineEdit*> FEdits;
  QComboBox* FGroup = nullptr;
  QList<QPushButton*> FButtons;
  bool FExists = false;
  bool FNewRow = false;
  bool FModified = false;
  bool FPrepared = false;
  bool FClosed = false;
  TFormPosition* FPosition = nullptr;
  TForm_Controll* FOwn = nullptr;
};

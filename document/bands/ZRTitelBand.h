#pragma once
// The title band: one title record ("T") of a document on a page of the page editor, with its
// number, a text of at most two lines, the surcharge or discount the title's sum gets on
// printing (marker "A"), and the alternative and supplement marks the editor sets through the
// band's menu. A new title finds the first free number after the record it follows; a stored
// title whose number changed carries the new number to the records that belong to it
// (BandNumbering does the numbering headless).
//
// Guarantees: a renumbering walk either writes every new number or none (every new position
// number is checked before anything is written; a failed write undoes the walk and says so).
// A typed number that already exists is refused with a message and the stored number comes
// back. The band writes its surcharge only when it is saved.
// Caveats: the record buffer of the chain view is shared by the bands of a page; every
// operation positions the view on the band's record first. A print form without the field
// "TitelNr" or "TitelText" leaves the edit without parent and unseen; the band still reads and
// writes it.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

#include "BandNumbering.h"
#include "ZRNumberedBand.h"

class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class TZREdit;
class TZRNumEdit;
class TZRRichEdit;

// "Titel-Zu/Abschlag": the surcharge (or, negative, the discount) of one title, as a
// percentage of the title's sum or as a plain value.
class TTitelZuAb : public QDialog {
  Q_OBJECT
 public:
  explicit TTitelZuAb(QWidget* parent = nullptr);

  bool SaveOK = false;  // closed with "&OK"
  QString TitelNr() const;
  void SetTitelNr(const QString& number);
  bool AufAbProz() const;
  void SetAufAbProz(bool percent);
  double AAWert() const;
  void SetAAWert(double value);

  void TButtonSaveClick();
  void TButtonESCClick();

  QLabel* TitelNrLabel = nullptr;
  TZRNumEdit* ZRTitelzuschlag = nullptr;
  QRadioButton* RBProz = nullptr;
  QRadioButton* RBWert = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* ESCButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TZRTitelBand : public TZRNumberedBand {
  Q_OBJECT
 public:
  // The menu's marks: (sender, record position, set). The editor sets or resets the marks of
  // the title and its positions.
  using TTitleMarkEvent = std::function<void(QObject* sender, int32_t ofs, bool set)>;

  TZRTitelBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize);
  ~TZRTitelBand() override;

  TTitleMarkEvent OnTitelNachtrag;
  TTitleMarkEvent OnAlternativTitel;

  // The base's virtual operations beyond what lot and title share.
  int InitRecord(TVAccess* table) override;
  void RefreshNumbers(TVAccess* table) override;

  // A clipboard line "KZT;<position>;<number>;...;<line 1>;<line 2>;" into the band; mark:
  // the number gets "?" (to be checked). False for a line without "KZ".
  bool PasteClipboardLine(const QString& line, bool mark);
  // 1: alternative title ("alternativ" below the number, band 32 high); 0: none.
  void SetAlternative(int state);
  // Carries a changed or new number to the title's records (only while the number changed).
  void RenumberTitle();
  // The surcharge dialog; the band takes its values when it closed with OK.
  void EditSurcharge();
  // The band's record re-read, the edits' number and text put into the buffer (not stored).
  void RefreshFromRecord();
  // The title's menu, 50 pixels above the given global place.
  void ShowTitleMenu(const QPoint& globalPos);
  QMenu* TitleMenu() const { return FMenu; }

  QLabel* SurchargeMarker() const { return FMarker; }
  QLabel* AlternativeLabel() const { return FAlternativeLabel; }
  int Alternative() const { return FAlternative; }
  double SurchargeValue() const { return FSurcharge; }
  bool SurchargePercent() const { return FPercent; }
  void SetSurcharge(double value, bool percent);
  QString LoadedTitleNr() const { return FLoadedNr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // What the title makes different in the steps it shares with the lot.
  void PrepareNewRecord(TVAccess& table, const QString& projectNumber) override;
  void ShowOwnFields(TVAccess& table, int32_t pos) override;
  bool TypedNumberExists() override;
  void PutOwnFields(TVAccess& table) override;
  int StoreInserted(TVAccess& table, int status, const QString& stored) override;
  void WalkDone() override;

 private:
  void CreateMarker();
  void ShowMarker();

  int FAlternative = 0;
  QLabel* FAlternativeLabel = nullptr;
  QString FLot;  // the title's lot, trimmed
  double FSurcharge = 0;
  bool FPercent = false;
  QLabel* FMarker = nullptr;
  QMenu* FMenu = nullptr;
};

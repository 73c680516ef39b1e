#pragma once
// The maintenance lists "Wartungsdruck": the due contracts ("Fälligkeitsliste", 'f'), the
// visit list ("Terminliste", 'l'), the flat-rate list ("P.-Rechnungsliste", 'p') and the tour
// plan ("Tourenplanung", 't') on the user's forms of the kinds "WL_F*", "WL_TER*", "WL_P*" and
// "WL_TOU*". Each entry prints its detail band, with "Notiz ausgeben" followed by the device's
// note with its merge fields filled. The window only reads.
//
// One window serves the four lists: a request for another list while it is open switches it
// (print kind, caption, help context, forms offered).

#include <QWidget>

#include <array>
#include <map>
#include <memory>

#include "WartListWalk.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TVAccess;
class TWartPrintFrame;
class TZRDateEdit;

namespace report {
class TQRCustomBand;
class TQuickRep;
}  // namespace report

class TWartDruck : public QWidget {
  Q_OBJECT
 public:
  explicit TWartDruck(QWidget* parent = nullptr);
  ~TWartDruck() override;

  void SetPrintKind(QChar kind);
  QChar PrintKind() const { return FWalk.PrintKind; }

  TWartPrintFrame* Frame() const { return FFrame; }
  TZRDateEdit* DE_vonWart() const { return FVon; }
  TZRDateEdit* DE_bisWart() const { return FBis; }
  QLineEdit* MonteurVon() const { return FMonteurVon; }
  QLineEdit* MonteurBis() const { return FMonteurBis; }
  QCheckBox* CBNotiz() const { return FCBNotiz; }
  QCheckBox* cbxAchteVEnde() const { return FcbxAchteVEnde; }
  QPushButton* SBWS() const { return FSBWS; }
  TWartListWalk& Walk() { return FWalk; }

  // ---- handlers ----
  void MonteurDblClick(QLineEdit* field);
  void ZRGetReport1ItemClick();

  // The help context of a print kind.
  static int HelpContextOf(QChar kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum { Dr_WPL, Dr_PRO, Dr_STO, Dr_ANL, Dr_Ver, Dr_WST, Dr_DEB, kTables };
  void FormShow();
  void TakeSelections();
  void ListBeforePrint(report::TQuickRep* report, bool& printReport);
  void ListNeedData(report::TQuickRep* report, bool& moreData);
  bool LoadDeviceNote(report::TQRCustomBand* band);
  void PlaceDetail();
  // A fault order without an operator prints its customer's address in the band's operator,
  // billing and site labels; after the band the labels print their own fields again.
  void FaultOrderBeforePrint(report::TQRCustomBand* band);
  void CustomerLabelsAfterPrint(report::TQRCustomBand* band);

  TWartPrintFrame* FFrame;
  TZRDateEdit *FVon, *FBis;
  QLineEdit *FMonteurVon, *FMonteurBis;
  QCheckBox *FCBNotiz, *FcbxAchteVEnde;
  QPushButton* FSBWS;
  QTextEdit* FRichEdit1;
  std::array<std::unique_ptr<TVAccess>, kTables> FTables;
  bool FFaultTablesOpen = false;
  TWartListWalk FWalk;
  // The redirected labels' own field names, for the way back.
  std::map<report::TQRPrintable*, QString> FRedirected;
  bool FFirstRequest = true, FNotePending = false;
};

// Puts kind 8 into the opener.
class TWindowOpener;
void RegisterWartDruck(TWindowOpener* opener);

#pragma once
// The flat-rate invoice window "Wartungsdruck" (window kind 11, print kind 'P'): one invoice
// per plan entry in "Berechnen" whose contract is billed "Pauschal", on a form "WR_P*.WRL".
// "&Drucken" prints one report per entry; with "verbuchen" each invoice is numbered, booked
// into the journal and its contract advanced (TFlatRateRun), with "löschen" the entry leaves
// the plan. "&Anzeigen" shows all invoices in one view-only report, numbered "(Vorschau)",
// with nothing written.
//
// The amounts of the invoice are the journal's: on the "Position" band, labels not bound to a
// field whose VarName is "Warenwert", "MwStProzent1", "MwstWert1" or "Gesamtpreis" show the
// net flat rate, the company's first VAT rate, the VAT and the gross amount as booked.

#include <QWidget>

#include <array>
#include <memory>

#include "FlatRateRun.h"
#include "WartPrintPreparation.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TVAccess;
class TWartPrintFrame;
class TZRDateEdit;

namespace report {
class TQRCustomBand;
class TQuickRep;
}  // namespace report

class TWartRecDruck : public QWidget {
  Q_OBJECT
 public:
  explicit TWartRecDruck(QWidget* parent = nullptr);
  ~TWartRecDruck() override;

  void SetPrintKind(QChar kind);

  TWartPrintFrame* Frame() const { return FFrame; }
  TZRDateEdit* DE_vonWart() const { return FVon; }
  TZRDateEdit* DE_bisWart() const { return FBis; }
  TZRDateEdit* BucDate() const { return FBucDate; }
  QLineEdit* MonteurVon() const { return FMonteurVon; }
  QLineEdit* MonteurBis() const { return FMonteurBis; }
  QLineEdit* KundeVon() const { return FKundeVon; }
  QLineEdit* KundeBis() const { return FKundeBis; }
  QLineEdit* Kostenstelle() const { return FKostenstelle; }
  QLineEdit* Erloeskonto() const { return FErloeskonto; }
  QComboBox* VCBStatus() const { return FStatus; }
  QCheckBox* VerbuchBox() const { return FVerbuch; }
  QCheckBox* CBloesch() const { return FLoesch; }
  TVAccess* Table(int i) const { return FTables[size_t(i)].get(); }

  // ---- handlers ----
  void TButtonPrintClick();
  void TButtonPreviewClick();
  void VerbuchBoxClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void SetUpRun();
  void PrintBeforePrint(report::TQuickRep* report, bool& printReport);
  void PrintNeedData(report::TQuickRep* report, bool& moreData);
  void PreviewBeforePrint(report::TQuickRep* report, bool& printReport);
  void PreviewNeedData(report::TQuickRep* report, bool& moreData);
  bool BookFlatRateInvoice();
  bool LoadLetterText(report::TQRCustomBand* band);
  void PageHeaderBeforePrint(report::TQRCustomBand* header, int page);
  void FillAmounts(report::TQRCustomBand* position);
  void SuchenDblClick(QLineEdit* field);

  TWartPrintFrame* FFrame;
  TZRDateEdit *FVon, *FBis, *FBucDate;
  QLineEdit *FMonteurVon, *FMonteurBis, *FKundeVon, *FKundeBis, *FKostenstelle, *FErloeskonto;
  QComboBox* FStatus;
  QCheckBox *FVerbuch, *FLoesch;
  std::array<std::unique_ptr<TVAccess>, 5> FTables;  // 80, 75, 76, 77, 78
  TFlatRateRun FRun;
  TOperatorBlock FOperator;
  bool FPrinting = false;
  bool TextPending = true, PositionPending = true;
  bool FNextEntry = false, FFirstInvoice = true;
};

// Registers window kind 11 with the opener.
class TWindowOpener;
void RegisterWartRecDruck(TWindowOpener* opener);

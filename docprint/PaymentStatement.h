#pragma once
// The invoice and payment statement of a project ("Rechnungs- / Zahlungsaufstellung"): the
// order values of the head, every part-payment entry of the project (kind "Z" in its element
// chain) with the payments received against it, and totals. TZahlForm loads the entries into
// ZParts and takes each paid amount of an entry into the payments file KZ_ZAD_1.DAT (as payment 1
// of its invoice) unless that invoice has a payment 1 already; TZahljourList1 is the report,
// coded on the band engine.
//
// Guarantees:
// - The payments of a row are the key-0 range of its project and invoice number: the numbers
//   are compared as values, so any character in them is just a character.
// - Every write's status is checked; a payment that cannot be stored says "Die Zahlung konnte
//   nicht gespeichert werden (Status <n>)." and the statement still shows.
// - A second statement finds the payments the first one stored and writes nothing again.
// Caveats: GUI thread. The files (head view 17, part-payment view 25, payments 61) are opened
// through FormControll for the form's life.

#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
class TVAccess;

namespace report {
class TQuickRep;
class TStreamComponent;
struct TPreviewOptions;
}

// One row of ZParts: a part-payment entry of the project.
struct TZPartRow {
  QString R_Art;
  QString LosNr;
  int LosNrI = 0;
  QDate ReDatum;
  QString RechnNr;
  double NettoBetrag = 0, MwStBetrag = 0, MwStPro = 0, TeilBetrag = 0, SichWert = 0;
  QDate Zahldatum;
  double ZahlBetrag = 0, SkontoBtr = 0, SkontoPrz = 0, ZahlBrutto = 0, ZahlNetto = 0;
  double ZahlRech = 0, ZahlSich = 0, ZahlMwSt = 0, RabPro = 0, ZahlRab = 0;
  QString KommNr, TitelNr, Art, KZ, PosNr;
  bool SplitVat = false;  // one of the five split VAT amounts is set
};

// One payment record of KZ_ZAD_1.DAT.
struct TZahlung {
  int32_t RefNr = 0;
  QString KommNr, RechnNr, Datum;
  double Gezahlt = 0, Skonto = 0, SkontoProz = 0, Brutto = 0;
};

// The order values of the head shown under "Auftragswerte:".
struct TOrderValues {
  double Net = 0, Discount = 0, Subtotal = 0, Vat = 0, Total = 0, Security = 0;
  double DiscountPercent = 0, SecurityPercent = 0, VatPercent = 0;
};
// Net AUFWNETTO, discount GRRABATT1 %, VAT MWST %, security SICHERHEIT %, amounts rounded to cents.
TOrderValues ComputeOrderValues(double net, double discountPercent, double vatPercent, double securityPercent,
                                bool flatRateVat);

class TZahljourList1;

class TZahlForm {
 public:
  TZahlForm();
  ~TZahlForm();
  TZahlForm(const TZahlForm&) = delete;
  TZahlForm& operator=(const TZahlForm&) = delete;

  // Loads the project's entries and previews the statement (print allowed, no export). A key
  // that finds no head shows nothing; false then.
  bool ShowStatement(const QString& projectKey);
  // The load alone (the head must be current): ZParts filled, payments taken over.
  void LoadPartPayments(const QString& projectKey);
  // Takes the row's paid amount into the payments file when the invoice has no payment 1.
  // 0 (also when nothing was to be written) or the failing status.
  int WritePaymentRecord(const TZPartRow& row);
  // The payments of a row in key order.
  std::vector<TZahlung> PaymentsOf(const TZPartRow& row);

  const std::vector<TZPartRow>& ZParts() const { return FZParts; }
  TVAccess* Head() const { return FHead.get(); }
  TZahljourList1* Report() const { return FReport.get(); }
  bool FlatRateVat() const { return FMwStPauschal; }

 private:
  std::unique_ptr<TVAccess> FHead, FParts, FPayments;
  std::vector<TZPartRow> FZParts;
  std::unique_ptr<TZahljourList1> FReport;
  bool FMwStPauschal = false;
};

// The statement's report (A4 landscape, millimetres, first page header, last page footer).
class TZahljourList1 {
 public:
  explicit TZahljourList1(TZahlForm* form);
  ~TZahljourList1();
  report::TQuickRep* Zahlungsjournal() const { return FRep; }
  // Sets the title and previews.
  void Preview(const QString& projectKey);

  // Totals of the last run.
  double SumNet = 0, SumVat = 0, SumGross = 0, SumSecurity = 0, SumDiscount = 0, SumPaid = 0, SumPaidGross = 0;
  TOrderValues Order;

 private:
  void Build();
  void ZahlungsjournalBeforePrint(bool& printReport);
  void ZahlungsjournalNeedData(bool& moreData);
  void RechnBandBeforePrint(bool& printBand);
  void ZahlBandBeforePrint(int payment, bool& printBand);
  void GrpFussBeforePrint(bool& printBand);
  void QRSummenBeforePrint(bool& printBand);
  void QRDBText22Print(QString& value);
  void SelectPayments();

  TZahlForm* FForm;
  std::unique_ptr<report::TStreamComponent> FHost;
  report::TQuickRep* FRep = nullptr;
  class TBands;
  std::unique_ptr<TBands> FBands;
  int FRow = -1;
  bool FFirstNeed = true;
  std::vector<TZahlung> FPayments;  // of the current row
  double RowPaid = 0, RowDiscount = 0, RowGross = 0;
};

// The print dialog's call: a statement of the project, shown and freed, pending events run.
void ShowPaymentStatement(const QString& projectKey);

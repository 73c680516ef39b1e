#pragma once
// What the band engine reads and calls of the print run: the option boxes by their stored key,
// the run's values, the binding's remembered heights, the record-access controls of the chain,
// the head, the addresses and the company, and the print-run services (part quantities, print
// range, sales statistics, position prices). The program's context sits on TDocPrintRun
// (RegisterDocBandEngine); tests give the engine a context of their own.
//
// Guarantees the engine relies on: every table pointer of Tables() is valid for the whole run
// (a table that is not open answers every read with a status); the values do not change while
// the report runs, except those the engine writes itself (SetBookMaterial, LMFGSSplit).

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>

#include "BOMLineSource.h"

class QTextDocument;
class TVAccess;
class TZRQuickRep;

// The run values of the print dialog (its print-run state).
struct TDocRunValues {
  QString DocType;           // "Angebot", "Rechnung", "AbschlRech", ...
  int32_t HeadPosition = 0;  // record position of the document head
  int32_t PartNumber = 0;
  int32_t HeadLevel = 1, PrintLevel = 1;
  bool Cumulative = false;
  bool VobInvoice = false;
  double CopperValue = 0;
  double Overhead = 0, OverheadAmount = 0;
  double HeadVatRate = 0;
  int32_t NetBefore0104 = 0;
  bool Printing = false, Previewing = false;
  bool BookStatistics = false, BookMaterial = false;
};

// What the binding remembered of the form (heights and tops in 0.1 mm).
struct TDocBindValues {
  double PositionHeight = 0;
  double LMPositionHeight = 0;
  double PageFooterHeight = 0;
  double PageUebFooterHeight = 0;
  double ZusDetailHeight = 0;
  double LMUnitPriceTop = 0;
  double LMTotalPriceTop = 0;
  bool HasPosition2Band = false;
  bool HasSaveTextBand = false;
  int GaebLevel3Digits = 0;
  int GaebDepth = 0;  // numbering levels of the head's GAEB mask (0, 2, 3 or 4)
};

// The run's record-access controls the engine reads (names as the print dialog has them).
struct TDocBandTables {
  TVAccess* DBFKT = nullptr;        // document head
  TVAccess* DBLOS = nullptr;        // the chain as lot, title, position and text views
  TVAccess* DBTITEL = nullptr;
  TVAccess* DBPOS = nullptr;
  TVAccess* DBTEXT = nullptr;
  TVAccess* DBZAHL = nullptr;       // payments
  TVAccess* DBDEB = nullptr;        // customers (address file)
  TVAccess* DBPER = nullptr;        // staff (address file)
  TVAccess* ADR = nullptr;          // extended addresses
  TVAccess* DBMAT = nullptr;        // articles
  TVAccess* DBSTK = nullptr;        // bill of materials
  TVAccess* DBMAS = nullptr;        // quantity take-off
  TVAccess* DBPOSTXT = nullptr;     // position texts
  TVAccess* DBPOSRTFTXT = nullptr;  // formatted position texts
  TVAccess* DBFIR = nullptr;        // company record
};

// The five cost amounts of a position at a price level: wage, material, subcontracted work,
// devices, other.
using TPositionCosts = std::array<double, 5>;

class TDocBandContext {
 public:
  virtual ~TDocBandContext() = default;

  // The option box of the stored key ("LosVorschub", "Abrechn", ...): ticked or not. An unknown
  // key is never ticked.
  virtual bool Option(QStringView key) const = 0;
  virtual void Untick(QStringView key) = 0;

  virtual TDocRunValues RunValues() const = 0;
  virtual void SetBookMaterial(bool on) = 0;
  // The run's switch "labour, material, ... apart" (kept across runs).
  virtual bool& LMFGSSplit() = 0;
  virtual TDocBindValues BindValues() const = 0;

  // The two band lists: the report that prints, and the store the document bands wait in.
  virtual TZRQuickRep* DesignedReport() = 0;
  virtual TZRQuickRep* BandStore() = 0;

  virtual TDocBandTables& Tables() = 0;
  // The hidden editor that measures take-off texts (may be null).
  virtual QTextDocument* MeasureEdit() = 0;

  // Print-run services, on the position in DBPOS.
  virtual double PartQuantity(int n) = 0;
  virtual bool IsPositionSelected(QChar kind, int32_t position) = 0;
  virtual void StartStatistics() = 0;
  virtual void CollectStatistics(double quantity, const TPrintBOMLineSource& lines) = 0;
  virtual TPositionCosts CalcPositionPrice(int level) = 0;

  // The chosen form's file name and the chosen printer's name.
  virtual QString FormFileName() const = 0;
  virtual QString PrinterName() const = 0;

  // Shows a message to the user (an error box in the program).
  virtual void Message(const QString& text) = 0;

  // The payment-term texts selected in the dialog's list, in list order (none by default).
  virtual QStringList SelectedPaymentTermTexts() const { return {}; }
  // Ends the dialog's grid of project payment terms, so that its edits are in the file.
  virtual void CloseProjectTerms() {}
};

#pragma once
// The bill of materials of the current service: up to 199 lines in memory, read from and written
// to KZ_LMA_1.DAT under the service's number, filled from master records and rolled up into the
// service's five cost values (wage, material, external services, devices, other) and its time in
// minutes. The grid of the services window shows the rows in place and runs its row operations
// (insert, delete, exchange, resolve) through this class, so all of it works without a window.

#include <QString>

#include <array>
#include <vector>

class TVAccess;
class TGetFir_Para;

// One line in memory. A row is empty when its ST_Art is empty.
struct TLmaRow {
  int Naechst = 0;
  QString Owner;  // number of the owning service
  QString Konto;
  QString Art;
  QString ST_Art;
  QString Bez1;
  QString Bez2;
  QString Einheit;
  int Mwst = 0;
  double Preis1_1 = 0;  // wage
  double Preis2_1 = 0;  // material
  double Preis3_1 = 0;  // external services
  double Preis4_1 = 0;  // devices
  double Preis5_1 = 0;  // other
  double Preis1_2 = 0;
  double Preis1_3 = 0;
  double Zeit1 = 0;
  QString Lief1;
  double Menge1 = 0;
  double Fakt1 = 0;
  QString Akkord_T_Art;
  bool Ohne_Kalk = false;
  double AkkordPreis = 0;
  double EP = 0;
  double GP = 0;

  bool IsEmpty() const { return ST_Art.isEmpty(); }
};

// What the rows roll up to.
struct TLmaSums {
  std::array<double, 5> Netto{};  // wage, material, external, device, other
  double Zeit = 0;                // minutes
  bool HasWage = false;           // a wage line contributed
};

class TZRLMA_RWK {
 public:
  static constexpr int kRows = 199;

  TZRLMA_RWK();

  // Rows are numbered 1 .. 199; out of range gives a scratch row that is never used.
  TLmaRow& Row(int n);
  const TLmaRow& Row(int n) const;
  void Clear();                       // every row zeroed, nothing read
  int RowCount() const { return FCount; }  // rows filled by the last read
  // More lines are stored than the table holds: shown, but never rewritten from here.
  bool ReadOnly() const { return FReadOnly; }
  // The last refusal or failure as German text.
  QString LastError() const { return FError; }

  // Company wage parameters for the roll-up (MittelLohn, NK_P_Direkt, NK_DM_Allgem).
  void SetLohnKalkulation(double mittelLohn, double nkPDirekt, double nkDmAllgem);
  // Device rates are kept per hour and taken per minute (company parameter Geraet_Min).
  void SetGeraetMin(bool on) { FGeraetMin = on; }
  void LoadCompanyParameters(TGetFir_Para& para);

  // Fills the rows from the stored lines of the service in the service control's buffer.
  // False when the read failed other than by reaching the end.
  bool Read_Parts(bool& hasWage, TVAccess* lines, TVAccess* service);
  // Replaces the stored lines by the filled rows, renumbered 1, 2, 3 ... without gaps, in one
  // engine transaction: any failing status aborts it, the old lines stay and the result is false.
  // Refused while ReadOnly().
  bool Write_Parts(TVAccess* lines, TVAccess* service);
  // Deletes every stored line of the service; runs inside the caller's transaction when one is
  // open. The first failing status, else 0.
  int DeleteParts(TVAccess* lines, TVAccess* service);

  // Fills row n from the source record at the given record position of the source control
  // (kind M material, S service, G device, F external service, L wage type). False when nothing
  // was filled: a row out of range, another kind, the record not found, or the service itself
  // (then with a message). The row is zeroed first, its descriptions kept unless copied.
  bool FillParts(TVAccess* service, TVAccess* source, bool copyDescriptions, double quantity,
                 int32_t position, QChar kind, int n);
  // The supplier price window's choice for a material row: number, supplier and the
  // calculation price it returns, which is already per price unit.
  void TakeSupplierPrice(int n, const QString& konto, const QString& lief, double price);

  // The grid's "Mat." cell: EP = wage + material, GP = quantity x factor x EP, each rounded.
  void SetMaterialPrice(int n, double price);
  // A grid cell of row n was edited: EP from the row's prices by kind (F external, G device,
  // L wage, X other; M wage + material and S the sum of the five, each rounded), then
  // GP = quantity x factor x EP (per 60 for wage lines), rounded.
  void CellEdited(int n);
  // The quantity or factor editor of row n was left: GP from the row's EP, 0 when EP is 0.
  void QuantityEdited(int n);

  TLmaSums KalkParts() const;
  void KalkPartsAnz(TVAccess* service) const;
  // Entering the grid: the stored values are split into the bill-of-materials part and the
  // manual rests, and set to 0 in the buffer.
  void Kalk_LeiWithOutLMA(TVAccess* service);
  // After every change of the lines and when leaving the grid: rest + computed part.
  void Kalk_LeiWithLMA(TVAccess* service) const;

  // EP and GP of a row as a read computes them (GP rounded to 2 decimals).
  static void CalcRow(TLmaRow& row);
  // A row filled from a stored line (EP and GP computed).
  static TLmaRow RowFromLine(const TVAccess& lines);

  // --- row operations of the grid ---------------------------------------------------------
  // Rows n .. 198 move down by one and row n is zeroed; refused on a full table.
  bool InsertRow(int n);
  // The Delete key: an empty row (no kind, no description) goes at once; any other row is
  // first only marked, and goes at the second Delete while the mark stands. True when deleted.
  bool DeleteRequest(int n);
  int MarkedRow() const { return FMarked; }
  void LeaveRow() { FMarked = 0; }  // leaving the row clears the mark
  // Removes row n; the rows below move up and row 199 is zeroed.
  void RemoveRow(int n);
  void ExchangeRows(int a, int b);
  // Resolves service row n into the given lines of that service: the first takes row n, each
  // further one a row inserted below the previous; each line's quantity is multiplied by the
  // row's quantity. Refused when the rows would not fit.
  bool ResolveRow(int n, const std::vector<TLmaRow>& subLines);
  // Reads the lines of the service in row n (its number in Konto) from the lines control and
  // resolves the row into them. False when the row is no service row or has no lines.
  bool ResolveRow(int n, TVAccess* lines);

  // The list was changed since the last read or write.
  bool Changed() const { return FChanged; }
  void SetChanged(bool on) { FChanged = on; }

 private:
  int LastFilledRow() const;
  static void StartAt(TVAccess* lines, const QString& owner);
  static bool SameOwner(const TVAccess& lines, const QString& owner);

  std::vector<TLmaRow> FRows;  // index 0 = row 1
  TLmaRow FScratch;
  int FCount = 0;
  bool FReadOnly = false;
  bool FChanged = false;
  int FMarked = 0;
  QString FError;
  bool FGeraetMin = false;
  double FMittelLohn = 0, FNkPDirekt = 0, FNkDmAllgem = 0;
  std::array<double, 5> FRest{};
  double FZeitRest = 0;
};

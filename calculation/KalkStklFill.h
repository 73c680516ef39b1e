#pragma once
// What the bill-of-materials grid does to its lines, without the grid: filling a line from a
// catalogue record already read, the edit rules of each cell, the manual material line, the
// lines of a DiGiS file, resolving a service into its own lines and appending copied lines.
// The window reads the records and asks the questions; everything here works on the line list
// of TKalkStueckliste and reports what it could not take.
//
// Guarantees:
// - A record is filled into a line only after it was read: a failed read leaves the line as it
//   was (the caller shows the message).
// - Making room never drops line 199: a full list stops the import, the resolution or the copy
//   and tells how many lines were not taken.
// - Resolving a service takes the bill of materials' share out of the position before and puts
//   it back after, so the position's costs follow the new lines.

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "KalkStueckliste.h"

// The company switches the grid follows.
struct TKalkStklSwitches {
  bool StkMenge = false;       // a quantity goes to all three levels
  bool StkFakMat = false;      // a factor or price goes to all three levels
  bool StlPreisInPos = false;  // the position's wage follows the bill of materials
  bool GeraetMin = false;      // devices priced per minute
};

// Catalogue records as the window read them (texts trimmed by the caller or not; the fill cuts).
struct TStklExternalRec {
  QString Konto, Bezeichn, Bez2, Einheit;
  double Preis = 0;
  int32_t MwSt = 0;
};
struct TStklDeviceRec {
  QString Konto, Bezeichn, Bez2;
  double StdSatz = 0;
  int32_t MwSt = 0;
};
struct TStklWageRec {
  QString Konto, Bezeichn, Bez2;
  double Gesamt = 0;
  int32_t MwSt = 0;
  bool K_L_a = false;
};
struct TStklMaterialRec {
  QString M_Konto, Bezeichn, Bez2, Einheit, LiefNr, LagerPlatz, Bestell_Nr;
  int32_t MwSt = 0;
  double Preis = 0;  // KalkEK after recomputation, per price unit when that is in use
  double Zeit = 0, PreisZeit = 0;
};
struct TStklServiceRec {
  QString L_Konto, Bezeichn, Bez2, Einheit, Tab_Art;
  int32_t MwSt = 0;
  double Zeit1 = 0;
  double Netto[10] = {};  // 1..5 and 9
};
// What the service fill needs of the position and the head.
struct TStklServiceContext {
  QString PosKonto;        // the service the position was made from
  double StdLohn[4] = {};  // STDLOHN<l>
  double GemKosten = 0, GemKostenDM = 0;
  bool StlPreisInPos = false;
};

// One line of a DiGiS file.
struct TUgsLine {
  bool Article = false;
  QString Number;
  double Menge = 0;
};

// What a command that adds lines could not do.
struct TStklAddResult {
  int LastRow = 0;    // the row the cursor ends on
  int NotTaken = 0;   // lines that did not fit
  int Taken = 0;
  QString Message;    // German, empty when all went well
};

class TVAccess;
struct TVAField;

// Catalogue records read through the window's record-access controls, by field name. A record
// is looked up before anything of the line is touched, so a record deleted meanwhile leaves
// the line as it was.
class TKalkStklRecords {
 public:
  // Reads the record at a record position (key 0); false when it is gone.
  static bool ReadAt(TVAccess& a, int32_t pos);
  // Looks a material up by number (key 0, get equal); false when there is none.
  static bool FindMaterial(TVAccess& art, const QString& key, int32_t& pos);
  // The current record; price is the material's calculation price after recomputation.
  static TStklMaterialRec Material(TVAccess& art, double price);
  // The same, with the fields looked up once (an import reads many records of one control).
  class TMaterialReader {
   public:
    explicit TMaterialReader(const TVAccess& art);
    TStklMaterialRec Read(const TVAccess& art, double price) const;

   private:
    const TVAField *FKonto, *FBez, *FBez2, *FEinheit, *FMwst, *FLief, *FLager, *FBestell, *FZeit, *FPreisZeit;
    int FCodePage;
  };
  static TStklDeviceRec Device(TVAccess& ger);
  static TStklWageRec Wage(TVAccess& lha);
  static TStklExternalRec External(TVAccess& frm);
  static TStklServiceRec Service(TVAccess& lei);
};

class TKalkStklFill {
 public:
  static constexpr int kZeilen = TKalkStueckliste::kZeilen;

  // Columns of the grid.
  enum Column { cKZ, cMenge, cEinheit, cBezeichnung, cEP, cFaktor, cGesPreis, cNummer,
                cLohn, cMaterial, cFremd, cGeraete, cSonstiges, cBestellNr, cColumnCount };

  // Bezeichn alone, or Bezeichn CR LF Bez2; at most 82 characters.
  static QString Description(const QString& bez, const QString& bez2);

  // ---- filling from a record (times and prices of all levels are zeroed first) ----
  static void FillExternal(TStkZeile& z, int32_t pos, const TStklExternalRec& r, int L);
  static void FillDevice(TStkZeile& z, int32_t pos, const TStklDeviceRec& r, bool geraetMin, int L);
  static void FillWage(TStkZeile& z, int32_t pos, const TStklWageRec& r, int L);
  static void FillMaterial(TStkZeile& z, QChar kind, int32_t pos, const TStklMaterialRec& r, int L);
  // False (message, line cleared) when the service is the position's own.
  static bool FillService(TStkZeile& z, int32_t pos, const TStklServiceRec& r, const TStklServiceContext& c,
                          int L, QString* message);
  static QString OwnServiceText();
  static QString RecordDeletedText();

  // ---- editing ----
  // Whether the cell may be edited; a refused wage cell gives its message.
  static bool CanEdit(const TStkZeile& z, int column, int L, QString* message = nullptr);
  // The order number only on a line without number or a manual one.
  static bool OrderNumberEditable(const TStkZeile& z);
  // After the cell wrote its field: copies to the levels, EP by kind and GesPreis.
  // rememberedWage is the wage price the line had when the wage cell was entered.
  static void DoneEdit(TStkZeile& z, int column, int L, const TKalkStklSwitches& s, double rememberedWage,
                       QString* message = nullptr);
  static void EditPrice(TStkZeile& z, int L);
  // The levels whose share an edit takes out and puts back.
  static std::vector<int> EditLevels(const TKalkStklSwitches& s, int L);
  // The hint of a cell.
  static QString Hint(int column, const TStkZeile& z);
  // The unit of a digit key (0 chooses the tenth), cut to 5; empty for another key.
  static QString UnitForDigit(int digit, const QStringList& units);

  // ---- the manual material line ----
  static QString ManualNumber(const QDateTime& at);
  static void FillManualLine(TStkZeile& z, const QDateTime& at);
  // F5 at row r and column: nothing outside "KZ". Makes room when the line is in use (false with
  // the message when the list is full). clock gives the time; the wait of one second between
  // two numbers is the caller's.
  static bool InsertManualLine(TKalkStueckliste& stk, int row, int column, const QDateTime& at, QString* message);

  // ---- DiGiS ----
  // One raw line (code page 437) normalised to 35 characters.
  static TUgsLine ParseUgsLine(const QByteArray& raw);
  static QString UgsKey(QChar prefix, const QString& number);
  // Imports the lines at row: the first article fills row, the next ones are inserted below.
  // lookup reads a material by key (false: not found). The share hook is not called here.
  using TMaterialLookup = std::function<bool(const QString& key, TStklMaterialRec& rec, int32_t& pos)>;
  static TStklAddResult ImportUgs(TKalkStueckliste& stk, int row, const std::vector<QByteArray>& lines, QChar prefix,
                                  const TMaterialLookup& lookup, int L);

  // ---- resolving a service ----
  // The service line at row is replaced by sub (each filled from the level-1 fields of its
  // record, Selbst its record position); quantities are multiplied by the service line's.
  // share runs with '-' for levels 1..3 before and '+' after.
  static TStklAddResult Resolve(TKalkStueckliste& stk, int row, const std::vector<TStkZeile>& sub, int L,
                                const std::function<void(QChar, int)>& share);

  // ---- copying ----
  // The number of the last line in use, 0 when none.
  static int CountLines(const TKalkStueckliste& stk);
  // Appends the lines in use of src behind line after; what does not fit is counted.
  static TStklAddResult AppendLines(TKalkStueckliste& stk, int after, const std::vector<TStkZeile>& src);
  static QString CopyQuestionText();
  static QString FullText();
  static QString NotTakenText(int n);

 private:
  static void ClearTimesAndPrices(TStkZeile& z);
};

// The grid's commands on the records behind them: the window asks the questions and shows the
// messages, this reads the catalogue records through the window's controls (by field name),
// fills the lines and takes the bill of materials' share out of the position before and puts
// it back after through Share. It needs no display.
struct TKalkStklTables {
  TVAccess* Kopf = nullptr;      // the document head (copper price, overheads)
  TVAccess* Position = nullptr;  // the open position (its service, its hourly wages)
  TVAccess *Lha = nullptr, *Art = nullptr, *Lei = nullptr, *Ger = nullptr, *Frm = nullptr;
  TVAccess* Lma = nullptr;       // the services' bills of materials (resolving)
  TVAccess* PosTTH = nullptr;    // the position records read by a copy
};

class TKalkStklCommands {
 public:
  explicit TKalkStklCommands(TKalkStueckliste& stk) : FStk(stk) {}

  TKalkStklTables Tables;
  TKalkStklSwitches Switches;
  bool MitCU = false;
  double GemKosten = 0, GemKostenDM = 0;
  int Level = 1;
  // Runs with '-' before and '+' after a change, per level.
  std::function<void(QChar sign, int level)> Share;

  // Fills line row from the record of that kind at that record position. False with a message
  // when the record is gone (the line is kept) or is the position's own service (the line is
  // cleared); false without one when there is nothing to do.
  bool AssignMasterRecord(int row, QChar kind, int32_t pos, QString* message);
  // One record of the container: lands at row, a line in use there moves down. The row the
  // cursor goes on to; message as above, or the full list.
  int AddPickedRecord(int row, QChar kind, int32_t pos, QString* message);
  // The supplier price taken for the material line at row (level FEbene's share out and in).
  void TakeSupplierPrice(int row, const QString& artikelNr, const QString& liefNr, const QString& bestellNr,
                         double kalkEK);
  // The DiGiS file at row with the prefix letter (null: none); levels 1..3 out and in, also when
  // the file cannot be read (Message then says so).
  TStklAddResult ImportUgsFile(int row, const QString& path, QChar prefix);
  // The service line at row replaced by its own bill of materials; nothing when the service or
  // its lines are not found.
  TStklAddResult ResolveRow(int row);
  // The bills of materials of the marked positions ("<kind>;<record position>") appended behind
  // the last line in use, or replacing the list (append false). Levels 1..3 out and in.
  TStklAddResult CopyPositions(const QStringList& marked, bool append);

 private:
  bool ReadMaterialLine(TStkZeile& z, int32_t pos);
  TStklMaterialRec MaterialOfCurrent();
  void ShareAll(QChar sign);

  TKalkStueckliste& FStk;
};

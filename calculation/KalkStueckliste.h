#pragma once
// The bill of materials of one document position as the calculation window edits it: up to 199
// lines in memory, read from and written to KZ_PMA_1.DAT (file 22) under the position's key
// (project, lot, title, position) and a running number, priced for one level and summed per
// cost type. It needs no window, so the page editor's import of article lines drives it too.
//
// Guarantees:
// - Loading walks the position's records from running number 0 on, so a list whose stored
//   numbers have gaps is read whole.
// - Saving replaces the stored lines by the lines in use, numbered 1, 2, 3 ... in list order,
//   in one engine transaction (joining the caller's when one is open): a failing write leaves
//   the old lines (the whole transaction is undone) and is returned with a German text.
// - A position with more than 199 stored lines, or with records of the other record length,
//   is loaded read-only: shown and summed, never written back from here (a save would lose
//   lines or fields).
// - Inserting a line never pushes line 199 out of the list: a full list refuses the insert.
//
// Cost types t = 1..7 (wage, material, external work, devices, other, fixed prices,
// percentage fixed prices; 6 and 7 only in the sums) and levels l = 1..3 index the arrays
// directly; index 0 is unused.

#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVAccess;
struct TStkFields;

struct TStkZeile {
  QString Art1;         // kind letter L, M, F, G, S, X; empty: the line is not in use
  int32_t Selbst = 0;   // record position carried by the line
  QString Konto;        // at most 15
  QString Text;         // description, two lines joined by CR LF, at most 82 characters
  QString Einheit;      // at most 5
  int32_t MwSt = 0;
  double EP = 0;        // unit price at the current level (not stored)
  double GesPreis = 0;  // total at the current level (not stored)
  double Preis[6][4] = {};  // [cost type 1..5][level 1..3]
  double Menge[4] = {};
  double Zeit[4] = {};  // minutes per unit
  double Fakt[4] = {};
  double Frachtm[4] = {};
  QString Lief[4];      // at most 10
  bool Ohne_Kalk = false;
  QString MatLagerNr;
  QString Akkord_T_Art;
  double AkkordPreis = 0;
  QString Pos_Konto;
  QString Gruppe;
  int32_t TDatum = 0;
  QString Ref_Nr;
  QString LagerKey;
  bool gebucht = false;
  QString PreisArt;
  bool FestMenge = false;
  QString Ws_Art[5];    // material-surcharge blocks 1..4
  double Ws_Basis[5] = {};
  double Ws_Pr_einh[5] = {};
  double Ws_Gewicht[5] = {};

  bool InUse() const { return !Art1.isEmpty(); }
  bool IsEmpty() const { return Art1.isEmpty() && Selbst == 0; }
};

class TKalkStueckliste {
 public:
  static constexpr int kZeilen = 199;
  static constexpr int kRecordLength = 521;

  TKalkStueckliste();

  // The record-access control of KZ_PMA_1.DAT (opened by the caller).
  void SetTable(TVAccess* pstk) { PSTK = pstk; }
  TVAccess* Table() const { return PSTK; }
  // The head's overhead percentage and amount (GEMKOSTEN, GEMKOSTENDM) and its wage rates of
  // levels 1..3 (ANGEBLOHN<l>), which the wage sums use.
  void SetOverheads(double gemKosten, double gemKostenDM) { FGemKosten = gemKosten, FGemKostenDM = gemKostenDM; }
  void SetWageRate(int level, double angebLohn);

  // Lines 1..199; out of range gives a scratch line.
  TStkZeile& Zeile(int n);
  const TStkZeile& Zeile(int n) const;
  std::vector<TStkZeile> FStkZeilen;  // index 0 unused, 1..199
  int FStkAnzahl = 0;
  double FStkSumme[8][4] = {};        // [cost type 1..7][level 1..3]
  double FStkZeit[4] = {};
  bool FStkGeaendert = false;

  // Every line zeroed, nothing read, the flags cleared.
  void Clear();
  // The position's key as read from its record.
  QString KommNr, LosNr, TitelNr, PosNr;

  // Fills the list from the stored lines of the position (the list is emptied first) and sums
  // level Ebene. False when the read failed other than by reaching the end (LastError).
  bool LoadBillOfMaterials(const QString& kommNr, const QString& losNr, const QString& titelNr,
                           const QString& posNr, int ebene);
  // Replaces the stored lines; 0 or the failing status (LastError tells it). Refused while
  // ReadOnly (status -1).
  int SaveBillOfMaterials();
  // Deletes every stored line of the position; runs in the caller's transaction when one is
  // open. 0 or the first failing status.
  int DeleteBillOfMaterials();
  bool ReadOnly() const { return FReadOnly; }
  QString LastError() const { return FError; }

  // EP and GesPreis of every line for level L.
  void PriceLines(int ebene);
  // EP and GesPreis of one line for level L.
  static void PriceLine(TStkZeile& z, int ebene);
  // FStkSumme[1..7][L] and FStkZeit[L].
  void SumCostTypes(int ebene);

  // Lines r..198 move down one, line r is zeroed. Refused (false, LastError) when line 199 is
  // in use or the list is read-only.
  bool InsertLine(int r);
  // The delete command on line r: an empty line goes at once; any other is armed by the first
  // request and goes with the next one on the same line. True when the line was removed.
  bool DeleteRequest(int r);
  int ArmedLine() const { return FArmed; }
  void Disarm() { FArmed = 0; }
  // Removes line r: lines below move up, line 199 becomes empty. When the line was in use the
  // share hook (if set) runs with '-' for each level before and with '+' after.
  void DeleteLine(int r);
  std::function<void(QChar sign, int level)> FShareHook;

  // The lines of a service's own bill of materials (KZ_LMA_1.DAT on lma, key 0: Kennung "S" and
  // Pos_konto = lKonto) in key order, read by field name, each with its record position in
  // Selbst. The layout is the one of KZ_PMA_1.DAT but for the kind, which is ST_Art there.
  static std::vector<TStkZeile> ReadServiceLines(TVAccess& lma, const QString& lKonto);

  // A value as the six-byte real of the record holds it.
  static double ToReal48(double value);

 private:
  void WriteKey(int naechst);
  bool SamePosition() const;
  // The line fields of the table's current layout, looked up again when the table or its
  // layout changed.
  std::shared_ptr<const TStkFields> Fields() const;

  TVAccess* PSTK = nullptr;
  mutable std::shared_ptr<const TStkFields> FFields;
  TStkZeile FScratch;
  bool FReadOnly = false;
  bool FOldLayout = false;
  int FArmed = 0;
  QString FError;
  double FGemKosten = 0, FGemKostenDM = 0;
  double FAngebLohn[4] = {};
};

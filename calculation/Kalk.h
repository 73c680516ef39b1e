#pragma once
// TPos_Kalk: the windowless price engine of document positions. The page editor, the
// calculation windows and document printing each own one (owner: their window) and call it for
// the position in hand.
//
// - CalcPositionPrice turns a position's stored costs into unit price and total at one level
//   (1..3) and writes PREIS<l>, EPREIS and GESAMT into the position's buffer; the result
//   fields below tell the breakdown until the next call.
// - PositionFromMaster fills a position from a catalogue article (material, service, device,
//   external work, wage type) and the head's defaults; the caller stores and prices it.
// - UpdatePositionFromMaster brings one level's stored costs up to date from the master files,
//   or from the position's bill of materials (UpdateLevelsFromMaster several levels in one
//   walk); RepriceDocument prices a whole document.
//
// The pricing and filling steps work on field buffers (TFieldBuffer), so that they run on a
// record-access control's buffer (TVAccessFieldBuffer) as on an in-memory one; nothing is
// written to a file by them. The alignment and the document walk work on record-access
// controls and write: each position's writes are one engine transaction (joining the
// caller's), a failed write undoes that position's writes, is returned and is reported as a
// German line; no message is ever shown by the engine itself.
//
// Cost types t = 1..5 (wage, material, external work, device, other) and levels l = 1..3
// index the result arrays directly; index 0 is unused.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TFieldBuffer;
class TVAccess;

class TPos_Kalk : public QObject {
  Q_OBJECT

 public:
  explicit TPos_Kalk(QObject* owner = nullptr);

  // ---- results (CalcPositionPrice clears NetCost, Factor, FactoredCost, MinuteWage, CostSum,
  // LevelPrice and Total; the rest keep the previous call's values unless a path sets them) ----
  std::array<double, 6> Multiplier{};    // head MULTIPL<t><l>, 0 read as 1
  std::array<double, 6> NetCost{};       // NETTO<t><l> (type 1 after the wage step)
  std::array<double, 6> Factor{};        // FAKTOR<t><l>, out-of-range values as 1
  std::array<double, 6> FactoredCost{};  // Round2(NetCost × Factor × Multiplier)
  std::array<double, 4> MinuteWage{};    // wage per minute incl. overheads, priced level only
  double HourlyWage = 0;                 // STDLOHN<l>
  double CostSum = 0;                    // NetCost[1..5] added up
  double LevelPrice = 0;                 // unit price of the level
  double Total = 0;                      // total of the position
  double FixedPriceDifference = 0;       // fixed price minus the price its costs give
  int16_t PartInvoiceNo = 0;             // head TRECHNR

  // ---- pricing ----
  void CalcPositionPrice(TFieldBuffer& head, TFieldBuffer& position, int level);
  // The two paths, for a quantity already rounded by its unit.
  void CalcFromCosts(TFieldBuffer& head, TFieldBuffer& position, int level, double quantity);
  void CalcFixedPrice(TFieldBuffer& head, TFieldBuffer& position, int level, double quantity);
  // Statuses the engine computes a price for (STATDR 1, 10 and unknown ones are not).
  static bool IsPricedPrintStatus(int statDr);
  // The numbers of the fields the pricing uses in one table layout (Kalk.cpp).
  struct TPriceFields;

  // ---- position from master data ----
  // The position as typed values; texts cut to their field lengths.
  struct TPosImage {
    QString KZ;
    int32_t VOR = 0, SELBST = 0, NAECHST = 0;
    QString KOMMNR, LOSNR, TITELNR, POSNR, KENNUNG;
    int ART = 0;
    QString POS_KONTO, GRUPPE, POSBEZ1, POSBEZ2;
    std::array<double, 42> MENGE{};  // 1..41
    QString EM;
    double EPREIS = 0, GESAMT = 0;
    double NETTO[6][4] = {}, ZEIT[6][4] = {}, FAKTOR[6][4] = {};  // [t 1..5][l 1..3]
    bool KALKON[4] = {}, FESTON[4] = {}, VKON[4] = {};
    double PREIS[4] = {}, STDLOHN[4] = {};
    double PREISEINH = 0;
    int STATDR = 0;
    int MWST = 0;
    QString LIEFERNR, MATLAGERNR, AKKORD_T_ART;
    double AKKORD_PREIS = 0;
    bool NACHTRAG = false;
    int32_t UNTERPOSNR = 0;
    int UNTERPOS = 0;  // a number in the position record, kept as it is
  };
  TPosImage PosImage;

  // Kind M, S, G, F or L takes the master record (Master must then be given); X only the head
  // defaults; any other letter rewrites the position as it is.
  void PositionFromMaster(QChar kind, TFieldBuffer& head, TFieldBuffer* master, TFieldBuffer& position);
  void ReadPosition(TFieldBuffer& position);
  void ApplyHeadDefaults(TFieldBuffer& head);
  void TakeMaterial(TFieldBuffer& head, TFieldBuffer& material);
  void TakeService(TFieldBuffer& head, TFieldBuffer& service);
  void TakeDevice(TFieldBuffer& head, TFieldBuffer& device);
  void TakeExternalWork(TFieldBuffer& head, TFieldBuffer& externalWork);
  void TakeWageType(TFieldBuffer& head, TFieldBuffer& wageType);
  // Offers the article's supplier prices (window only when there is a choice); a taken row
  // sets LIEFERNR, NETTO2<l> to its calculation price per price unit and, on levels without a
  // fixed-price group, PREIS<l> to its sales price per price unit.
  void ChooseSupplierPrice(TFieldBuffer& head);
  void WritePosition(TFieldBuffer& position);

  // ---- price alignment ----
  // One level of the position Position stands on. With Refresh or Store every control is
  // needed (KeyPosition gives the bill of materials' project number); otherwise Head,
  // Position, Service, WageType and BillOfMaterials do and the masters may be null. Missing
  // master records add lines to Messages. With Refresh or Store the bill-of-materials lines and,
  // for services and manual positions, the position are updated in one transaction (a line the
  // refresh leaves as it is stored is not written); 0 or the status of the write that failed
  // (then nothing of the position was changed in the files).
  int UpdatePositionFromMaster(const QString& kommNr, const QString& losNr, const QString& titelNr,
                               const QString& posNr, TVAccess* head, TVAccess* keyPosition, TVAccess* position,
                               TVAccess* material, TVAccess* service, TVAccess* device, TVAccess* externalWork,
                               TVAccess* wageType, TVAccess* billOfMaterials, int level, bool refresh, bool store,
                               QStringList& messages);
  // Levels FirstLevel..LastLevel at once, leaving the position, its lines and Messages as the
  // single-level call would for each level in turn (a missing master is one line, not one a
  // level): each master record and each bill-of-materials line is read and written once for
  // all of them, and the position once. The alignment of a document prices its three levels so.
  // With WritePosition false the position is left in the buffer for the caller, who writes it
  // in the transaction it holds open (its lines are written all the same).
  int UpdateLevelsFromMaster(const QString& kommNr, const QString& losNr, const QString& titelNr,
                             const QString& posNr, TVAccess* head, TVAccess* keyPosition, TVAccess* position,
                             TVAccess* material, TVAccess* service, TVAccess* device, TVAccess* externalWork,
                             TVAccess* wageType, TVAccess* billOfMaterials, int firstLevel, int lastLevel,
                             bool refresh, bool store, QStringList& messages, bool writePosition = true);

  // While kept (the document alignment's groups, each one transaction), each master record the
  // refresh reads is read from its file once, by file and number, and shown from memory for
  // every other position of the group: the group prices each article as it read it first.
  // Released, every read goes to the file again.
  void KeepMasterReads(bool keep);
  struct TMasterReads;

  // ---- the whole document ----
  struct TRepriceResult {
    int Count = 0;   // positions priced and written (all undone when Status is not 0)
    int Status = 0;  // the first failing write's status, or the commit's
    QString PosNr;   // the position whose write failed (trimmed)
  };
  // Walks the document of Head (its ERSTEPOS, while KOMMNR equals its KEY; a position met
  // twice ends the walk), prices every "P" element at the levels in the order given and
  // updates it, all in one transaction that the first failure rolls back.
  TRepriceResult RepriceDocument(TVAccess& head, TVAccess& positions, const QList<int>& levels);

  // The message line of a master record that is missing.
  static QString MissingMasterMessage(const QString& project, const QString& position, const QString& kindText,
                                      const QString& article);
  // The message line of a position whose writes failed.
  static QString NotStoredMessage(const QString& project, const QString& position, int status);

 private:
  // Of the last head and position layouts priced: a control's buffer is read by field number.
  std::shared_ptr<const TPriceFields> FHeadFields, FPositionFields;
  struct TBomContext;
  int SumBillOfMaterials(TBomContext& c);
  // Of the last bill-of-materials layout walked: its lines are read by field number.
  struct TLineFields;
  mutable std::shared_ptr<const TLineFields> FLineFields;
  const TLineFields& LineFields(const TVAccess& lines) const;
  std::shared_ptr<TMasterReads> FMasterReads;
  bool GeraetMin() const;
};

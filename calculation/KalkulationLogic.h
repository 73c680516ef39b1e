#pragma once
// The non-visual half of the calculation window: the state of one position being priced at one
// of three levels, what the cost-type page and the final-price page show, the project totals
// kept current while fields are edited, the bill of materials' share in the position and the
// close command. The window shows the values it computes and forwards the user's edits; the
// page editor's import of article lines uses it (with its line list) without any window.
//
// Values go into the position's record buffer (POSKLK) as fields are left; nothing is written
// to a file before the head update (WriteHead) and the close command (Close), which stores the
// position, its bill of materials and, when asked, the head and the re-priced document in one
// engine transaction: a failure undoes all of it and is returned as German text.
//
// Cost types t = 1..7 and levels l = 1..3 index the arrays directly; index 0 is unused.

#include <QString>

#include <functional>
#include <vector>

#include "Kalk.h"
#include "KalkStueckliste.h"

class TVAccess;

// What the cost-type page of the position shows for the current level.
struct TCostTypeView {
  double Netto[6] = {}, Faktor[6] = {}, Multi[6] = {}, Brutto[6] = {}, Diff[6] = {};
  double NettoG = 0, BruttoG = 0, DiffG = 0, FaktorG = 0;
  double MinLohn = 0, Mittellohn = 0, Zeit = 0;
  QString FaktorHint[6];
  QString EP, GP;  // header texts
};

// The final-price page for its level.
struct TFinalPriceView {
  double Netto[8] = {}, Faktor[8] = {}, Brutto[8] = {}, Diff[8] = {}, Mult[8] = {}, BruttoNeu[8] = {}, DiffNeu[8] = {};
  double NettoG = 0, FaktorG = 0, BruttoG = 0, DiffG = 0, BruttoNeuG = 0, DiffNeuG = 0;
};

class TKalkulationLogic {
 public:
  TKalkulationLogic();

  // The controls: the caller's head, the window's position control on KZ_LTP_1.DAT and its
  // bill-of-materials control on KZ_PMA_1.DAT (all opened by the caller).
  void SetTables(TVAccess* kopf, TVAccess* posklk, TVAccess* pstk);

  // ---- opening ----
  // Reads head, multipliers and the position at record position PositionRecord. False when the
  // position cannot be read (HeaderText then says so).
  bool OpenCalculation(int32_t positionRecord, int32_t erstePos, const QString& projektKey, int modus);
  static QString StatusLabel(int statDr);

  // ---- the cost-type page ----
  TCostTypeView RefreshCostTypePage();
  void SetNetto(int t, double value);  // a net field was left (wage time rule for t = 1)
  void SetFaktor(int t, double value);
  void SetZeit(double minutes);
  double ZeitMinuten() const;  // ZEIT1<l> of level FEbene
  void SetMittellohn(double value);
  // The bill of materials' share and the rest of the net per cost type (net split).
  void NetSplit(double stk[6], double rest[6], double& stkG, double& restG) const;
  // The level tabs: both bars show level FEbene.
  void ChangeLevel(int level);

  // ---- project totals ----
  struct TSummary {
    double Netto[8][4] = {}, Brutto[8][4] = {}, BruttoFakt[8][4] = {}, Diff[8][4] = {};
    double Zeit[4] = {};
    double LosBrutto[4] = {}, TitelBrutto[4] = {};
  };
  void SummaryFinished(const TSummary& s);
  QString CaptionAfterSummary(const TSummary& s) const;
  void AdjustProjectTotals(bool withTime, QChar sign, int t, int level, double quantity);
  // The position page's project columns (GGes<t>, GGesDif<t>) of level FEbene; [6] the sum.
  void ProjectColumns(double gges[7], double ggesDif[7]) const;

  // ---- the final-price page ----
  TFinalPriceView ShowFinalPricePage(int changedType);
  void EditMultiplier(int t, double value);  // EPKMult<t> left after typing
  void ChangeFinalPriceLevel(int level);
  // A page change: writes the head when a multiplier or the level changed. 0 or the status.
  int PageChanged();

  // ---- the bill of materials' share in the position ----
  void RechneStuecklistePlusMinus(int level, QChar richtung);

  // ---- writing ----
  // Writes FMultNeu into the head; on success they are the head's. 0 or the status (LastError).
  int Update_FKT();
  // The close command. levelQuestion asks whether the changed level is to be the document's.
  // The position, its lines, the head and (when needed) every position of the document are
  // written in one transaction; 0 or the failing status (LastError tells it).
  int Close(const std::function<bool(const QString&)>& levelQuestion);
  static QString LevelQuestionText();
  static QString BomChangedQuestionText();
  static QString RepricingHintText();
  // The program's hint line; the close command shows there that the document is re-priced.
  std::function<void(const QString&)> OnHint;
  QString LastError() const { return FError; }

  // ---- state ----
  TVAccess* FKopf = nullptr;
  TVAccess* POSKLK = nullptr;
  TKalkStueckliste FStk;
  TPos_Kalk FKalk;
  int FEbene = 1, FEbeneStart = 1, FModus = 1, FEbeneEndpreis = 1;
  double FAngebLohn[4] = {}, FGemKosten = 0, FGemKostenDM = 0;
  double FMultKopf[8][4] = {}, FMultNeu[8][4] = {};
  bool FKopfGeaendert = false, FEbeneMultGeaendert[4] = {}, FKopfGeschrieben = false, FPositionenNeu = false;
  double FMenge = 0;
  int FStatDr = 0;
  bool FFestpreis = false, FPositionGeladen = false, FDiffMalMenge = false, FFaktorGetippt = false;
  double FGemeldetesBrutto = 0;
  int32_t FPositionRecord = 0, FErstePos = 0;
  QString FProjektKey, FLosTTH, FTitelTTH;
  QString StaticPosNr, StaticPosMenge = QStringLiteral("0.000"), StaticPosEinheit, StaticPosBez1, StaticPosBez2,
                       StatLabel = QStringLiteral("Status");
  bool FQuickKalk = false, FStlPreisInPos = false;
  // Project totals.
  double FProjNetto[8][4] = {}, FProjBrutto[8][4] = {}, FProjBruttoFakt[8][4] = {}, FProjDiff[8][4] = {};
  double FProjFaktor[6][4] = {}, FProjZeit[4] = {}, FBruttoNeu[8][4] = {}, FDiffNeu[6][4] = {};
  double FGesNetto[4] = {}, FGesBrutto[4] = {}, FGesFaktor[4] = {}, FGesDiff[4] = {};
  bool FSummeLaeuft = false;

 private:
  double Pos(const QString& field) const;
  void SetPos(const QString& field, double value);
  bool FestOn(int level) const;
  void Price(int level);
  int WriteDocument();
  QString FError;
};

/*
 * Turns a chain of position records into cost, value, margin and time totals per price level. Init
 * opens a second, read-only access to the table's file, Start notes the lot and title of the
 * current record and starts the thread, and Run clears the tables and adds up the priced positions
 * from the start element on. FStop ends the walk early, while FDiscardEnd keeps a stopped run from
 * reporting. Reopening and stopping both go through StopRun, so the walk's access is not replaced
 * before the thread has been told to stop.
 */
#include "ZRSummaryController.h"

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"

#include <QThread>

namespace {

// The fields a run reads, looked up once per run.
struct TSummaryFields {
  const TVAField *Kz = nullptr, *StatDr = nullptr, *Nachtrag = nullptr, *Em = nullptr, *Menge = nullptr;
  const TVAField *LosNr = nullptr, *TitelNr = nullptr;
  const TVAField *Zeit[4] = {}, *Preis[4] = {}, *FestOn[4] = {};
  const TVAField* Netto[6][4] = {};
  const TVAField* Faktor[6][4] = {};

  // Looks the fields up by name and answers false if one is missing, so Run can dereference them
  // unchecked. Cost type precedes level in the names: type 2, level 3 gives NETTO23 and FAKTOR23.
  bool Bind(const TVAccess& view) {
    auto f = [&](const QString& name) { return view.FindField(name); };
    Kz = f(QStringLiteral("KZ"));
    StatDr = f(QStringLiteral("STATDR"));
    Nachtrag = f(QStringLiteral("NACHTRAG"));
    Em = f(QStringLiteral("EM"));
    Menge = f(QuantityField(0));
    LosNr = f(QStringLiteral("LOSNR"));
    TitelNr = f(QStringLiteral("TITELNR"));
    bool ok = Kz && StatDr && Nachtrag && Em && Menge && LosNr && TitelNr;
    for (int l = 1; l <= 3; ++l) {
      const QString level = QString::number(l);
      Zeit[l] = f(QStringLiteral("ZEIT1") + level);
      Preis[l] = f(QStringLiteral("PREIS") + level);
      FestOn[l] = f(QStringLiteral("FESTON") + level);
      ok = ok && Zeit[l] && Preis[l] && FestOn[l];
      for (int t = 1; t <= 5; ++t) {
        Netto[t][l] = f(QStringLiteral("NETTO%1%2").arg(t).arg(l));
        Faktor[t][l] = f(QStringLiteral("FAKTOR%1%2").arg(t).arg(l));
        ok = ok && Netto[t][l] && Faktor[t][l];
      }
    }
    return ok;
  }
};

// A text field's characters as stored (the length byte's count for lstrings), untrimmed.
QByteArray StoredText(const TVAField* f, const uint8_t* record, int length) {
  if (!f || f->Offset + f->Size > length) return QByteArray();
  const char* p = reinterpret_cast<const char*>(record + f->Offset);
  // The stored count is capped at the field size less its length byte, so a bad count cannot read
  // into the next field.
  if (f->Type == TVAFieldType::LString) return QByteArray(p + 1, std::min<int>(uint8_t(p[0]), f->Size - 1));
  return QByteArray(p, f->Size);
}

double Number(const TVAField* f, const uint8_t* record, int length, int decimals) {
  return RoundFigure(decimals, TVAFieldCodec::ToDouble(*f, record, length));
}

bool Flag(const TVAField* f, const uint8_t* record, int length) {
  return f->Offset < length && record[f->Offset] != 0;
}

}  // namespace

TZRSummaryController::TZRSummaryController(QObject* owner) : QObject(owner), FThread(this) {
  FThread.OnExecute = [this](TThreadComp*) { Run(); };
  FThread.OnTerminating = [this](TThreadComp*) {
    if (FDiscardEnd) return;
    if (OnTerminate) OnTerminate(this);
  };
}

TZRSummaryController::~TZRSummaryController() {
  FDiscardEnd = true;
  // Both flags are set before the thread is stopped: the walk sees FStop at its next step, and the
  // ending does not call OnTerminate on an object being destroyed.
  FStop = true;
  FThread.SetThreadState(tsStop);
}

void TZRSummaryController::StopRun() {
  if (FThread.ThreadState() == tsStop) return;
  // The running walk stops between two engine calls; its end is not reported.
  FDiscardEnd = true;
  FStop = true;
  FThread.SetThreadState(tsStop);
  FDiscardEnd = false;
}

void TZRSummaryController::Init(TVAccess* table, int32_t startPos) {
  // Taken over before the early return, so a new start element on the same table needs no
  // reopening. After a failed open FOwn is empty, and the next call tries again.
  FStart = startPos;
  if (table == FTable && FOwn) return;
  StopRun();
  FTable = table;
  FOwn.reset();
  if (!table) return;
  // The walk's own position block on the window's file, opened here, on the GUI thread.
  FOwn = std::make_unique<TVAccess>();
  FOwn->SetRefreshLocations(table->RefreshLocations());
  FOwn->SetDdfPath(table->DdfPath());
  FOwn->SetTableName(table->TableName());
  FOwn->SetLocation(table->Location());
  FOwn->SetDataCodePage(table->DataCodePage());
  FOwn->SetOpenMode(omReadOnly);
  if (FOwn->Open() != 0) FOwn.reset();  // the run then gives zeros
}

bool TZRSummaryController::Running() const { return FThread.ThreadState() != tsStop; }

void TZRSummaryController::Clear() {
  for (TTable* t : {&NetCost, &Value, &FactorValue, &Margin})
    for (auto& row : *t) row.fill(0);
  for (TLevels* l : {&WorkTime, &LotNet, &TitleNet, &LotValue, &TitleValue}) l->fill(0);
}

void TZRSummaryController::Start() {
  StopRun();
  // StopRun leaves the flag set after stopping a run; without this reset the new walk would end
  // before its first record.
  FStop = false;
  FLot.clear();
  FTitle.clear();
  if (FTable) {
    FLot = StoredText(FTable->FindField(QStringLiteral("LOSNR")), FTable->Buffer(), FTable->BufferCapacity());
    FTitle = StoredText(FTable->FindField(QStringLiteral("TITELNR")), FTable->Buffer(), FTable->BufferCapacity());
  }
  FThread.SetThreadState(tsRun);
}

void TZRSummaryController::Run() {
  // Clearing comes before the early return, so a failed open or a missing field leaves zeros
  // rather than the last run's figures.
  Clear();
  TSummaryFields f;
  if (!FOwn || !f.Bind(*FOwn)) return;
  TVAccess& view = *FOwn;
  TLevels percentNet{};  // Σ nsum × quantity of the level's percentage positions
  TChainWalker walk(view, FStart);
  while (!FStop && walk.Next()) {
    const uint8_t* r = view.Buffer();
    const int len = view.BufferCapacity();
    if (r[f.Kz->Offset] != uint8_t(ChainKind::Position)) continue;
    if (!IsPricedStatus(int(TVAFieldCodec::ToDouble(*f.StatDr, r, len))) || Flag(f.Nachtrag, r, len)) continue;
    const QString unit = TVAFieldCodec::ToText(*f.Em, r, len, view.DataCodePage());
    const bool percentage = IsPercentUnit(unit);
    // The quantity is rounded to 3 decimals, then to those of its unit, and this figure weights
    // all sums below.
    const double quantity = RoundFigure(TForm_Controll::QuantityDecimals(unit), Number(f.Menge, r, len, 3));
    const QByteArray lot = StoredText(f.LosNr, r, len);
    const bool sameLot = lot == FLot;
    // A title matches only within the same lot, so an equal title number in another lot is not
    // counted.
    const bool sameTitle = sameLot && StoredText(f.TitelNr, r, len) == FTitle;
    for (int l = 1; l <= 3; ++l) {
      WorkTime[l] += TVAFieldCodec::ToDouble(*f.Zeit[l], r, len) * quantity;
      const double price = TVAFieldCodec::ToDouble(*f.Preis[l], r, len);
      if (!Flag(f.FestOn[l], r, len)) {
        for (int t = 1; t <= 5; ++t) {
          const double n = Number(f.Netto[t][l], r, len, 6);
          if (n == 0 && price == 0) continue;
          const double factor = Number(f.Faktor[t][l], r, len, 6);
          // Rounding is per unit, before the quantity: net 2, factor 1.234, multiplier 1 gives
          // 2.47, and 24.70 for quantity 10, not 24.68.
          const double value = RoundFigure(2, n * factor * Multiplier[t][l]) * quantity;
          NetCost[t][l] += n * quantity;
          FactorValue[t][l] += RoundFigure(2, n * factor) * quantity;
          Value[t][l] += value;
          Margin[t][l] = Value[t][l] - NetCost[t][l];
          if (sameLot) {
            LotNet[l] += n * quantity;
            LotValue[l] += value;
          }
          if (sameTitle) {
            TitleNet[l] += n * quantity;
            TitleValue[l] += value;
          }
        }
        continue;
      }
      // With a fixed price the cost types only supply net cost: factors and multipliers are
      // ignored and NetCost stays untouched, but the lot and title sums still take the net.
      double nsum = 0;
      for (int t = 1; t <= 5; ++t) {
        const double n = TVAFieldCodec::ToDouble(*f.Netto[t][l], r, len);
        nsum += n;
        if (sameLot) LotNet[l] += n * quantity;
        if (sameTitle) TitleNet[l] += n * quantity;
      }
      double v = 0;
      if (percentage) {
        // The quantity is the percentage and the price its base: price 2000 and quantity 5 give
        // 100.
        v = price * 0.01 * quantity;
        FactorValue[7][l] += v;
        Value[7][l] += v;
        percentNet[l] += nsum * quantity;
        Margin[7][l] = Value[7][l] - percentNet[l];
      } else {
        v = price * quantity;
        FactorValue[6][l] += v;
        Value[6][l] = FactorValue[6][l];
        // A fixed-price position without net cost adds its value but no margin; otherwise its
        // whole price would count as margin.
        if (nsum != 0) Margin[6][l] += v - nsum * quantity;
      }
      if (sameLot) LotValue[l] += v;
      if (sameTitle) TitleValue[l] += v;
    }
  }
}

/*
 * Adds up position amounts along a document's record chain, for the whole order value or for one
 * subtotal. TSumWalkFields looks the fields up once and judges the record now in the view's
 * buffer, while a TChainWalker moves that same view from record to record. SumRange may first
 * search by key for a stored range start and falls back to the given first position when the
 * search finds nothing.
 */
#include "ZRSumWalks.h"

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TVAFieldCodec.h"

namespace SumWalks {

namespace {

// The fields a walk reads, looked up once per walk: the walks read every record of a document.
class TSumWalkFields {
 public:
  explicit TSumWalkFields(const TVAccess& view)
      : FView(view),
        FKz(view.FindField(QStringLiteral("KZ"))),
        FKennung(view.FindField(QStringLiteral("KENNUNG"))),
        FStatDr(view.FindField(QStringLiteral("STATDR"))),
        FNachtrag(view.FindField(QStringLiteral("NACHTRAG"))),
        FGesamt(view.FindField(QStringLiteral("GESAMT"))) {}

  // A missing KENNUNG reads as a blank and does not exclude the record, whereas any of the other
  // four fields missing means it does not count.
  bool Counts() const {
    if (!FKz || !FStatDr || !FNachtrag || !FGesamt) return false;
    if (Char(FKz) != 'P' || Char(FKennung) == 'Z') return false;
    if (!IsPricedStatus(int(Number(FStatDr)))) return false;
    // A logical field is tested by its raw byte, where 0 means no supplement; other types are
    // compared as text.
    if (FNachtrag->Type == TVAFieldType::Logical)
      return FNachtrag->Offset < FView.BufferCapacity() && FView.Buffer()[FNachtrag->Offset] == 0;
    return FView.FieldValue(FNachtrag->Name).trimmed() != QLatin1String("True");
  }
  double Gesamt() const { return FGesamt ? Number(FGesamt) : 0.0; }

 private:
  char Char(const TVAField* f) const {
    if (!f || f->Offset >= FView.BufferCapacity()) return ' ';
    const char c = char(FView.Buffer()[f->Offset]);
    return c == 0 ? ' ' : c;
  }
  double Number(const TVAField* f) const { return TVAFieldCodec::ToDouble(*f, FView.Buffer(), FView.BufferCapacity()); }

  const TVAccess& FView;
  const TVAField *FKz, *FKennung, *FStatDr, *FNachtrag, *FGesamt;
};

TRangeNumbers RecordNumbers(const TVAccess& view) {
  return {view.FieldValue(QStringLiteral("LOSNR")), view.FieldValue(QStringLiteral("TITELNR")),
          view.FieldValue(QStringLiteral("POSNR"))};
}

// Finds the range start by key 0; true when the record read is the start's own.
bool FindRangeStart(TVAccess& view, const QString& projectKey, const TRangeNumbers& from) {
  view.SetIndexNumber(0);
  view.ClearBuffer();
  SetChainKey(view, projectKey, from.LosNr, from.TitelNr, from.PosNr);
  view.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  // The search may land on a later record: asked for position 5 when only 7 exists, it returns 7.
  // The project, kind and number are therefore compared before the start is accepted.
  if (view.GetGreaterOrEqual() != 0) return false;
  return view.FieldValue(QStringLiteral("KOMMNR")).trimmed() == projectKey.trimmed() &&
         view.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("P") &&
         RecordNumbers(view).Key() == from.Key();
}

}  // namespace

QString TRangeNumbers::Key() const {
  return TForm_Controll::LeftJustify(LosNr.trimmed(), 2) + TForm_Controll::JustifyKey(TitelNr, 10) +
         TForm_Controll::JustifyKey(PosNr, 10);
}

bool CountsInOrderValue(const TVAccess& view) { return TSumWalkFields(view).Counts(); }
bool CountsInSubtotal(const TVAccess& view) { return TSumWalkFields(view).Counts(); }

double OrderValue(TVAccess& view, int32_t start) {
  const TSumWalkFields fields(view);
  double sum = 0;
  TChainWalker walk(view, start);
  while (walk.Next())
    if (fields.Counts()) sum += TForm_Controll::Round2(fields.Gesamt());
  return sum;
}

TSubtotalWalk SumRange(TVAccess& view, const QString& projectKey, const TRangeNumbers& from,
                       const TRangeNumbers& to, int32_t ownPos, int32_t erstePos, int32_t endPos) {
  TSubtotalWalk result;
  const TSumWalkFields fields(view);
  int32_t start = erstePos;
  if (!from.IsEmpty() && FindRangeStart(view, projectKey, from)) {
    result.RangeStart = true;
    start = view.Position();
    // With a range start the caller's end no longer applies; the subtotal itself becomes the
    // limit.
    endPos = ownPos;
  }
  result.EndPos = endPos;
  if (!result.RangeStart && endPos == 0) {
    // The subtotal is the document's first element: nothing lies before it.
    result.Status = kWalkStopped;
    return result;
  }
  const QString endKey = to.IsEmpty() ? QString() : to.Key();
  TChainWalker walk(view, start);
  while (walk.Next()) {
    const int32_t at = walk.Position();
    // Checked before adding, so the subtotal never includes its own record.
    if (ownPos != 0 && at == ownPos) break;
    // The first record is exempt, so the range start is not cut off by this limit.
    if (result.RangeStart && walk.Count() > 1 && !endKey.isEmpty() && RecordNumbers(view).Key() > endKey) break;
    if (fields.Counts()) {
      result.Sum += fields.Gesamt();
      ++result.Count;
    }
    if (!result.RangeStart && at == endPos) break;
  }
  result.Status = walk.End() == TChainWalker::ceReadFailed ? walk.Status() : kWalkStopped;
  view.SetIndexNumber(0);
  return result;
}

}  // namespace SumWalks

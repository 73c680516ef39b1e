// Three more positions on the demo offer 1001, one of each way a position is priced: a wage
// position calculated from the hourly wage with the offer's overhead (3 h at 40,00 with 10 %
// and 2,00 per hour gives 23,00 per hour and 69,00), a fixed price, and a percentage position
// over the positions before it.
#include <QDate>

#include "DemoSamples.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"

namespace demo {
namespace {

// Extends the sample offer by three priced positions at the end of its chain. WritePositionSamples
// finds the offer's head, stops if its own first position is already there, and walks the chain
// for the last element and the sum so far. Each new position is then prepared by PsNew, completed
// with its prices and linked by PsAppend, in that order, because PsAppend leaves another record in
// the buffer. The last element and the sum move on from position to position, since the percentage
// position is worked out from those before it.
double PsNumber(const TVAccess& a, const char* field) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(field)).trimmed(), v);
  return v;
}

QString PsText(double v) { return TVAFieldCodec::FormatNumber(v, 15); }

// Appends the element in the buffer after `last` (inserted with SELBST 0, then given its own).
bool PsAppend(TVAccess& chain, int32_t& last, const QString& what, QString* why) {
  auto fail = [&](int status) {
    if (why) *why = QStringLiteral("Beispielangebot, %1: Status %2.").arg(what).arg(status);
    return false;
  };
  // The new element points back to last, but its own position is known only after the insert, so
  // SELBST is written in a second step.
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
  int status = chain.Insert();
  if (status != 0) return fail(status);
  const int32_t self = chain.Position();
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
  if ((status = chain.Update()) != 0) return fail(status);
  // Loads the former last element to point it forward, which replaces the new record in the
  // buffer. With last at 100 and the new element at 200, 200 gets VOR 100 and 100 gets NAECHST
  // 200.
  chain.SetPosition(last);
  if ((status = chain.GetDirect()) != 0) return fail(status);
  chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
  if ((status = chain.Update()) != 0) return fail(status);
  // Moves on only after both records are linked; on a failure the caller still has the old last
  // element.
  last = self;
  return true;
}

// Clears the buffer first, so that no price or range field of another record is carried into the
// new position.
void PsNew(TVAccess& pos, const char* number, const char* kennung, const char* text, const char* unit) {
  pos.ClearBuffer();
  pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  SetChainKey(pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(number));
  pos.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  pos.SetFieldValue(QStringLiteral("TDATUM"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  pos.SetFieldValue(QStringLiteral("KENNUNG"), QString::fromLatin1(kennung));
  pos.SetFieldValue(QStringLiteral("POSBEZ1"), QString::fromUtf8(text));
  pos.SetFieldValue(QStringLiteral("EM"), QString::fromLatin1(unit));
  pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
  pos.SetFieldValue(QStringLiteral("MWST"), QStringLiteral("1"));
  for (int l = 1; l <= 3; ++l) pos.SetFieldValue(QStringLiteral("FAKTOR1") + QString::number(l), QStringLiteral("1"));
}

}  // namespace

bool WritePositionSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  auto pos = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  if (!head || !pos) return false;
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (head->GetEqual() != 0) return true;  // no demo offer
  // A second run finds the wage position and leaves the offer alone.
  pos->ClearBuffer();
  SetChainKey(*pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("4"));
  pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  pos->SetIndexNumber(1);
  pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  const bool present = pos->GetEqual() == 0;
  pos->SetIndexNumber(0);
  if (present) return true;

  // Fills in the overhead only if both fields are 0, so rates already entered stay. The wage
  // position's prices below are fixed texts worked out for 10 and 2.
  if (PsNumber(*head, "GEMKOSTEN") == 0 && PsNumber(*head, "GEMKOSTENDM") == 0) {
    head->SetFieldValue(QStringLiteral("GEMKOSTEN"), QStringLiteral("10"));
    head->SetFieldValue(QStringLiteral("GEMKOSTENDM"), QStringLiteral("2"));
    if (const int status = head->Update(); status != 0) {
      if (why) *why = QStringLiteral("Beispielangebot, Kopf: Status %1.").arg(status);
      return false;
    }
  }

  // The last element and the sum of the positions so far (the percentage position's base).
  int32_t last = 0;
  double sum = 0;
  bool ok = false;
  TChainWalker walk(*pos, head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt(&ok));
  while (walk.Next()) {
    last = walk.Position();
    // Only positions add to the sum, while every element moves last along, whatever its kind.
    if (pos->FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("P")) sum += PsNumber(*pos, "GESAMT");
  }
  // An empty chain has no element to append to, which counts as nothing to do.
  if (last == 0) return true;

  PsNew(*pos, "4", "L", "Montage Heizkessel", "Std");
  pos->SetFieldValue(QuantityField(0), QStringLiteral("3"));
  for (int l = 1; l <= 3; ++l) {
    const QString s = QString::number(l);
    pos->SetFieldValue(QStringLiteral("STDLOHN") + s, QStringLiteral("40"));
    // 30 minutes at 40 an hour make 20, 10 % overhead makes 22, and 2 an hour for half an hour
    // makes 23; three units give 69.
    pos->SetFieldValue(QStringLiteral("ZEIT1") + s, QStringLiteral("30"));
    pos->SetFieldValue(QStringLiteral("NETTO1") + s, QStringLiteral("23"));
    pos->SetFieldValue(QStringLiteral("KALKON") + s, QStringLiteral("True"));
    pos->SetFieldValue(QStringLiteral("PREIS") + s, QStringLiteral("23"));
  }
  pos->SetFieldValue(QStringLiteral("EPREIS"), QStringLiteral("23"));
  pos->SetFieldValue(QStringLiteral("GESAMT"), QStringLiteral("69"));
  if (!PsAppend(*pos, last, QStringLiteral("Position 4"), why)) return false;
  sum += 69;

  PsNew(*pos, "5", "X", "Inbetriebnahme pauschal", "Stk");
  pos->SetFieldValue(QuantityField(0), QStringLiteral("2"));
  for (int l = 1; l <= 3; ++l) {
    const QString s = QString::number(l);
    pos->SetFieldValue(QStringLiteral("FESTON") + s, QStringLiteral("True"));
    pos->SetFieldValue(QStringLiteral("KALKON") + s, QStringLiteral("True"));
    // Two units at 15,5 make the 31 stored in GESAMT.
    pos->SetFieldValue(QStringLiteral("PREIS") + s, QStringLiteral("15,5"));
  }
  pos->SetFieldValue(QStringLiteral("GESAMT"), QStringLiteral("31"));
  if (!PsAppend(*pos, last, QStringLiteral("Position 5"), why)) return false;
  sum += 31;

  // 5 % of positions 1 to 5.
  PsNew(*pos, "6", "X", "Kleinmaterial 5 %", "%");
  pos->SetFieldValue(QuantityField(0), QStringLiteral("5"));
  // The VP_ and BP_ fields hold the first and last position of the range, here 01/1/1 to 01/1/5.
  // Title and position numbers go through JustifyKey with a width of 10, while the lot number is
  // stored as it is.
  pos->SetFieldValue(QStringLiteral("VP_LOSNR"), QStringLiteral("01"));
  pos->SetFieldValue(QStringLiteral("VP_TITELNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("VP_POSNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("BP_LOSNR"), QStringLiteral("01"));
  pos->SetFieldValue(QStringLiteral("BP_TITELNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("BP_POSNR"), TForm_Controll::JustifyKey(QStringLiteral("5"), 10));
  pos->SetFieldValue(QStringLiteral("VON_BIS_ART"), QStringLiteral(" "));
  // The price is the base and the quantity the percentage: if positions 1 to 3 came to 400, the
  // base would be 500 and GESAMT 25.
  for (int l = 1; l <= 3; ++l) pos->SetFieldValue(QStringLiteral("PREIS") + QString::number(l), PsText(sum));
  pos->SetFieldValue(QStringLiteral("GESAMT"), PsText(TForm_Controll::Round2(sum * 0.01 * 5)));
  return PsAppend(*pos, last, QStringLiteral("Position 6"), why);
}

}  // namespace demo

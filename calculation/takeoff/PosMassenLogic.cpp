/*
 * Moves quantities between a position record and plain arrays for the two quantity windows, which
 * thus share field names and unit rules. Open reads the record and sets the state that CanStore
 * checks before WriteQuantities writes. The writing methods do not read the record again, so the
 * access must still stand on the record that was loaded.
 */
#include "PosMassenLogic.h"

#include "FormControll.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

#include <QLocale>

namespace {

// Pads the index to two digits: 1 gives MENGE01 and 12 gives MENGE12.
QString MengeName(int index) { return QStringLiteral("MENGE%1").arg(index, 2, 10, QLatin1Char('0')); }

// The unit without its padding; a leading blank is part of it (it chooses three decimals).
QString Unit(const TVAccess& pos) {
  QString unit = pos.FieldValue(QStringLiteral("EM"));
  while (!unit.isEmpty() && unit.back() == u' ') unit.chop(1);
  return unit;
}

}  // namespace

// "kg" gives three decimals through its K, "m" gives two.
bool TPosMassenLogic::ThreeDecimals(const QString& unit) {
  const QChar c = unit.isEmpty() ? QChar(u' ') : unit.at(0).toUpper();
  return QStringLiteral(" %CGKT").contains(c);
}

// Uses German format whatever the system is set to and drops the grouping dots: 1234.5 with two
// decimals becomes "1234,50".
QString TPosMassenLogic::QuantityText(double value, bool threeDecimals) {
  return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', threeDecimals ? 3 : 2).remove(u'.');
}

TPosMassenLogic::TOpenResult TPosMassenLogic::Open(TVAccess& pos, int recordPosition, int partIndex) {
  // Index 0 and 1 both display MENGE01; index 3 displays MENGE03 and is titled "Teilmenge 2".
  PartIndex = partIndex;
  DisplayIndex = partIndex < 1 ? 1 : partIndex;
  // Cleared before the read, so a failed open shows nothing of the previous position and CanStore
  // stays false.
  Header = {};
  HeaderQuantity = 0;
  IsPosition = false;
  pos.ClearBuffer();
  pos.SetIndexNumber(0);
  pos.SetPosition(recordPosition);
  ReadStatus = pos.GetDirect();
  if (ReadStatus != 0) {
    Header.Bez1 = QStringLiteral("Keine Position ausgewählt!");
    return orUnreadable;
  }
  if (pos.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("P")) return orNotPosition;
  IsPosition = true;
  Header.LosNr = pos.FieldValue(QStringLiteral("LosNr")).trimmed();
  Header.TitelNr = pos.FieldValue(QStringLiteral("TitelNr")).trimmed();
  Header.PosNr = pos.FieldValue(QStringLiteral("PosNr")).trimmed();
  Header.TRechNr = partIndex < 2 ? QStringLiteral("     Angebot") : QStringLiteral("Teilmenge %1").arg(partIndex - 1);
  HeaderQuantity = ReadQuantities(pos)[DisplayIndex];
  Header.Einheit = Unit(pos);
  Header.Menge = QuantityText(HeaderQuantity, ThreeDecimals(Header.Einheit));
  Header.Bez1 = pos.FieldValue(QStringLiteral("PosBez1")).trimmed();
  Header.Bez2 = pos.FieldValue(QStringLiteral("PosBez2")).trimmed();
  return orPosition;
}

TPosMassenLogic::TQuantities TPosMassenLogic::ReadQuantities(const TVAccess& pos) {
  TQuantities q{};
  // The field buffer takes a non-const access; only reads are made through it here.
  TVAccessFieldBuffer buffer(const_cast<TVAccess&>(pos));
  for (int i = 1; i <= kQuantityCount; ++i) q[i] = buffer.FieldDouble(MengeName(i));
  return q;
}

int TPosMassenLogic::WriteQuantities(TVAccess& pos, const TQuantities& quantities) const {
  if (!CanStore()) return 0;
  TVAccessFieldBuffer buffer(pos);
  // When a partial quantity is measured, the offer quantity in the record is left as it is.
  if (PartIndex < 2) buffer.SetFieldDouble(MengeName(1), quantities[1]);
  for (int i = 2; i <= kQuantityCount; ++i) buffer.SetFieldDouble(MengeName(i), quantities[i]);
  return pos.Update();
}

double TPosMassenLogic::ReportedValue(const TQuantities& quantities) const {
  return TForm_Controll::RoundQuantity(Header.Einheit, quantities[DisplayIndex]);
}

QString TPosMassenLogic::StoreFailedText(int status) {
  return QStringLiteral("Die Mengen konnten nicht in die Position geschrieben werden.\r\nStatus: ") +
         QString::number(status);
}

void TTeilmengenLogic::Load(const TVAccess& pos) {
  ThreeDecimals = TPosMassenLogic::ThreeDecimals(Unit(pos));
  const auto q = TPosMassenLogic::ReadQuantities(pos);
  for (int i = 1; i <= 41; ++i) Values[i] = q[i];
}

// Leaves out index 1, the offer. An offer of 100 with partial quantities 30 and 20 gives a sum of
// 50 and a Difference of 50.
double TTeilmengenLogic::PartialSum() const {
  double sum = 0;
  for (int i = 2; i <= 41; ++i) sum += Values[i];
  return sum;
}

// Quantities not marked keep the value in the buffer. The update runs even if none is marked.
int TTeilmengenLogic::Write(TVAccess& pos, const std::array<bool, 42>& changed) const {
  TVAccessFieldBuffer buffer(pos);
  for (int i = 1; i <= 41; ++i)
    if (changed[i]) buffer.SetFieldDouble(MengeName(i), Values[i]);
  return pos.Update();
}

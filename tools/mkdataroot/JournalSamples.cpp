// The invoice journal window's demo: the company's revenue and VAT-claim accounts, and five
// entries of this year beside the other samples' (a cost centre with payment terms, a credit
// note with its own revenue account, a VAT claim, one booked and handed over, one with cost
// centre and cost unit).
#include "DemoSamples.h"

#include <QDate>

#include "TVAccess.h"
#include "btrapi.h"

namespace demo {

namespace {

// More holds the fields that only some entries set. An initializer_list does not own its elements:
// they live as long as the samples array that is initialised with them, so an entry must not be
// copied out of that function.
struct TJournalWindowSample {
  const char* Konto;
  const char* Name;
  const char* Nummer;
  double Netto, Mwst, Brutto;
  int Month, Day;
  std::initializer_list<std::pair<const char*, const char*>> More;
};

// Gives two decimals with a comma and no thousands separator: 47.5 becomes 47,50 and -19 becomes
// -19,00.
QString Amount(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

bool WriteJournalWindowSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto fir = OpenSampleFile(dataDir, "FIR_Table", QStringLiteral("KZ_FIR_%1.DAT").arg(n), why);
  if (!fir) return false;
  fir->ClearBuffer();
  fir->SetIndexNumber(0);
  fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  int status = fir->GetEqual();
  // The accounts are set after the lookup because GetEqual fills the buffer with the stored
  // record; Update then writes it back with its other fields unchanged.
  if (status == B_NO_ERROR) {
    fir->SetFieldValue(QStringLiteral("Erloeskonto"), QStringLiteral("8400"));
    fir->SetFieldValue(QStringLiteral("Ekto1"), QStringLiteral("8400"));
    fir->SetFieldValue(QStringLiteral("Ekto2"), QStringLiteral("8401"));
    fir->SetFieldValue(QStringLiteral("Kto_Mwst_Nach"), QStringLiteral("1776"));
    status = fir->Update();
  }
  if (status != B_NO_ERROR) {
    if (why) *why = QStringLiteral("Firmenstamm, Erlöskonten: Status %1.").arg(status);
    return false;
  }

  auto jou = OpenSampleFile(dataDir, "JOU_TableNeu", QStringLiteral("KZ_JOU_%1.DAT").arg(n), why, 437, 1024);
  if (!jou) return false;
  // The three amounts are entered by hand and must agree: net plus VAT is gross, and VAT is 19
  // percent of net because the loop writes that rate for each entry. For 250 that is 47,50 and
  // 297,50. The credit note has all three negative.
  const TJournalWindowSample samples[] = {
      {"10003", "Ayse Öztürk", "2100031", 500, 95, 595, 4, 8,
       {{"Kostenstelle", "4711"}, {"Faellig_Tage", "30"}, {"SkontoTage", "10"}, {"Skonto", "2"}}},
      {"10002", "Wohnbau Schäfer GmbH", "2100032", -100, -19, -119, 4, 20, {{"Erloeskonto", "8410"}}},
      {"10001", "Max Mustermann", "2100033", 1000, 190, 1190, 5, 6, {{"MwstNachf", "50"}}},
      {"10002", "Wohnbau Schäfer GmbH", "2100034", 2000, 380, 2380, 5, 19,
       {{"FMerk", "255"}, {"DMerk", "255"}, {"OPUebernahme", "1"}}},
      {"10001", "Max Mustermann", "2100035", 250, 47.5, 297.5, 6, 3, {{"Kostenstelle", "20"}, {"Kostentraeger", "12"}}},
  };
  // Month and day are fixed and the year is the current one, so a run early in the year writes
  // entries dated ahead of today.
  const int year = QDate::currentDate().year();
  for (const TJournalWindowSample& s : samples) {
    const QString number = QString::fromLatin1(s.Nummer);
    jou->ClearBuffer();
    jou->SetIndexNumber(3);
    jou->SetFieldValue(QStringLiteral("Drucknummer"), number);
    // The search is by number alone. A run in a later year therefore finds the old entries and
    // leaves their dates as they are.
    if (jou->GetEqual(0) == B_NO_ERROR) continue;  // written by an earlier run
    // The day is in the lowest byte, the month in the next and the year above them, so packed
    // dates sort by time as plain numbers. 8 April 2025 gives 2025 × 65536 + 4 × 256 + 8 =
    // 132711432.
    const QString packed = QString::number(year * 65536 + s.Month * 256 + s.Day);
    // Cleared again because the search has used the buffer; what it left there would otherwise go
    // into the new entry.
    jou->ClearBuffer();
    const std::pair<const char*, QString> values[] = {
        {"DebKonto", QString::fromLatin1(s.Konto)}, {"DebName", QString::fromUtf8(s.Name)},
        {"Drucknummer", number},                    {"NrKey", number},
        {"DruckNr", number.left(8)},                {"DruckDatum", packed},
        {"DatumKey", packed},                       {"AuftragsDat", packed},
        {"Warenwert", Amount(s.Netto)},             {"MwStProzent1", QStringLiteral("19")},
        {"MwstWert1", Amount(s.Mwst)},              {"Gesamtpreis", Amount(s.Brutto)},
        {"MwstSchl1", QStringLiteral("1")},         {"DB_Waehrung", QStringLiteral("1")}};
    for (const auto& [field, value] : values) jou->SetFieldValue(QString::fromLatin1(field), value);
    // The extra fields come after the common ones, so an entry could also override one of those.
    // Their values are read as Latin-1 and should stay plain ASCII.
    for (const auto& [field, value] : s.More) jou->SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(value));
    if (!InsertSample(*jou, QStringLiteral("Journaleintrag ") + number, why)) return false;
  }
  return true;
}

}  // namespace demo

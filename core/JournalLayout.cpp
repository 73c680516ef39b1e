/*
 * Tells which of two layouts a journal file holds, turns the entry in a control's buffer into a
 * plain record, and warns at start-up about a file without the newer key. Reading goes through a
 * table of field numbers, looked up by name once per layout and kept per thread; small helpers
 * then fetch a number, integer or text by field number. The date test reads an entry of its own
 * into the control's buffer, so it belongs before positioning on an entry, not between that and
 * ReadJournalRecord.
 */
#include "JournalLayout.h"

#include <QDate>
#include <QFileInfo>

#include "BTRVIParams.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TVAccess.h"

#include <cstdint>

namespace {

constexpr int kDruckDatumOffset = 167;
constexpr int kHighestCurrentYear = 2300;

// The journal's field numbers in one view; -1 for a field the view lacks.
struct TJournalFieldNumbers {
  // The layout these numbers were looked up for; JournalNumbersOf compares it with the control's
  // stamp.
  uint64_t Stamp = 0;
  int Firma = -1, Status = -1, DMerk = -1, DebKonto = -1, AuftragsNr = -1, DebName = -1, DebKey = -1,
      DebBranche = -1, AuftragsDat = -1, DruckNr = -1, DruckDatum = -1, Provision = -1, Warenwert = -1,
      RabattWert = -1, Gesamtpreis = -1, Skonto = -1, SkontoWert = -1, FMerk = -1, Herkunft = -1,
      OPUebernahme = -1, NrKey = -1, DatumKey = -1, TRechNr = -1, U_Zchn = -1, Erloeskonto = -1,
      Kostenstelle = -1, Faellig_Tage = -1, MwstNachf = -1, R_Art = -1, DB_Waehrung = -1, EURO_JN = -1,
      SkontoTage = -1, Kostentraeger = -1, Drucknummer = -1;
  // These start at 0 instead of -1, but the constructor fills all five slots of each.
  std::array<int, 5> MwStProzent{}, MwstWert{}, MwstSchl{}, EinzelBtr{};

  explicit TJournalFieldNumbers(const TVAccess& j) : Stamp(j.LayoutStamp()) {
    auto n = [&j](const char* name) { return j.FieldNumber(QLatin1StringView(name)); };
    Firma = n("Firma");
    Status = n("Status");
    DMerk = n("DMerk");
    DebKonto = n("DebKonto");
    AuftragsNr = n("AuftragsNr");
    DebName = n("DebName");
    DebKey = n("DebKey");
    DebBranche = n("DebBranche");
    AuftragsDat = n("AuftragsDat");
    DruckNr = n("DruckNr");
    DruckDatum = n("DruckDatum");
    Provision = n("Provision");
    Warenwert = n("Warenwert");
    RabattWert = n("RabattWert");
    Gesamtpreis = n("Gesamtpreis");
    Skonto = n("Skonto");
    SkontoWert = n("SkontoWert");
    FMerk = n("FMerk");
    Herkunft = n("Herkunft");
    OPUebernahme = n("OPUebernahme");
    NrKey = n("NrKey");
    DatumKey = n("DatumKey");
    TRechNr = n("TRechNr");
    U_Zchn = n("U_Zchn");
    Erloeskonto = n("Erloeskonto");
    Kostenstelle = n("Kostenstelle");
    Faellig_Tage = n("Faellig_Tage");
    MwstNachf = n("MwstNachf");
    R_Art = n("R_Art");
    DB_Waehrung = n("DB_Waehrung");
    EURO_JN = n("EURO_JN");
    SkontoTage = n("SkontoTage");
    Kostentraeger = n("Kostentraeger");
    Drucknummer = n("Drucknummer");
    // The field names count from 1 and the slots from 0: slot 0 takes "MwStProzent1", slot 4
    // "MwStProzent5".
    for (int i = 0; i < 5; ++i) {
      const QByteArray d = QByteArray::number(i + 1);
      MwStProzent[size_t(i)] = n(("MwStProzent" + d).constData());
      MwstWert[size_t(i)] = n(("MwstWert" + d).constData());
      MwstSchl[size_t(i)] = n(("MwstSchl" + d).constData());
      EinzelBtr[size_t(i)] = n(("EinzelBtr" + d).constData());
    }
  }
};

// The numbers of the control's layout: looked up again only when another layout comes.
const TJournalFieldNumbers& JournalNumbersOf(const TVAccess& j) {
  // One cache per thread needs no lock. The reference returned holds until a call on the same
  // thread brings another layout, and switching between two views entry by entry would repeat the
  // lookup each time.
  thread_local std::optional<TJournalFieldNumbers> numbers;
  if (!numbers || numbers->Stamp != j.LayoutStamp()) numbers.emplace(j);
  return *numbers;
}

// A numeric field is decoded straight from the buffer. Other fields are parsed from their text,
// and text that is no number counts as 0.
double JournalNumberAt(const TVAccess& j, int number) {
  const TVAField* f = j.FieldAt(number);
  if (!f) return 0;
  if (TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, j.Buffer(), j.DataLength());
  double v = 0;
  return TVAFieldCodec::ParseNumber(j.FieldText(number).trimmed(), v) ? v : 0;
}

int64_t JournalIntegerAt(const TVAccess& j, int number) {
  const double v = JournalNumberAt(j, number);
  // Rounds half away from zero, since the cast alone cuts off: 2.9999 gives 3 and -2.5 gives -3.
  return int64_t(v < 0 ? v - 0.5 : v + 0.5);
}

QString JournalTextAt(const TVAccess& j, int number) { return number < 0 ? QString() : j.FieldText(number); }

}  // namespace

bool JournalHasOldLayout(TVAccess& journal) {
  // Counting keys needs no read, so the buffer is touched only when there are at least four.
  if (journal.Keys().size() < 4) return true;
  return JournalHasOldDates(journal);
}

bool JournalHasOldDates(TVAccess& journal) {
  if (journal.Keys().size() < 3) return false;
  const int index = journal.IndexNumber();
  // With an empty key value the greater-or-equal search lands on the first entry of the key.
  journal.ClearBuffer();
  journal.SetIndexNumber(2);
  const int status = journal.GetGreaterOrEqual();
  bool old = false;
  // An empty file or a failed read leaves the answer at false.
  if (status == 0) {
    // The upper two bytes are the year of a packed date, such as 2024. With text there, the
    // characters "." and "1" give 0x312E, which is 12590 and far above the bound. The unsigned
    // cast keeps a set top bit from making the year negative.
    int32_t packed = 0;
    if (journal.CopyFromBuffer(&packed, sizeof packed, kDruckDatumOffset))
      old = (uint32_t(packed) >> 16) > uint32_t(kHighestCurrentYear);
  }
  // Only the key number is restored. The buffer keeps the entry read here, so the caller has to
  // position again.
  journal.SetIndexNumber(index);
  return old;
}

double TJournalRecord::Vat(bool pauschal) const {
  if (pauschal) return MwstWert[0];
  double sum = 0;
  for (double v : MwstWert) sum += v;
  return sum;
}

TJournalRecord ReadJournalRecord(const TVAccess& j) {
  // Resolved once here, so the lines below work with numbers only and look up no names.
  const TJournalFieldNumbers& n = JournalNumbersOf(j);
  TJournalRecord r;
  r.Position = j.Position();
  r.Firma = int(JournalIntegerAt(j, n.Firma));
  r.Status = int(JournalIntegerAt(j, n.Status));
  r.DMerk = int(JournalIntegerAt(j, n.DMerk));
  r.DebKonto = JournalTextAt(j, n.DebKonto);
  r.AuftragsNr = JournalTextAt(j, n.AuftragsNr);
  r.DebName = JournalTextAt(j, n.DebName);
  r.DebKey = JournalTextAt(j, n.DebKey);
  r.DebBranche = JournalTextAt(j, n.DebBranche);
  r.AuftragsDat = int32_t(JournalIntegerAt(j, n.AuftragsDat));
  r.DruckNr = JournalTextAt(j, n.DruckNr);
  r.DruckDatum = int32_t(JournalIntegerAt(j, n.DruckDatum));
  r.Provision = JournalNumberAt(j, n.Provision);
  r.Warenwert = JournalNumberAt(j, n.Warenwert);
  r.RabattWert = JournalNumberAt(j, n.RabattWert);
  for (size_t i = 0; i < 5; ++i) {
    r.MwStProzent[i] = JournalNumberAt(j, n.MwStProzent[i]);
    r.MwstWert[i] = JournalNumberAt(j, n.MwstWert[i]);
    r.MwstSchl[i] = int(JournalIntegerAt(j, n.MwstSchl[i]));
    r.EinzelBtr[i] = JournalNumberAt(j, n.EinzelBtr[i]);
  }
  r.Gesamtpreis = JournalNumberAt(j, n.Gesamtpreis);
  r.Skonto = JournalTextAt(j, n.Skonto).trimmed();
  r.SkontoWert = JournalNumberAt(j, n.SkontoWert);
  r.FMerk = int(JournalIntegerAt(j, n.FMerk));
  r.Herkunft = JournalTextAt(j, n.Herkunft);
  r.OPUebernahme = int(JournalIntegerAt(j, n.OPUebernahme));
  r.NrKey = JournalTextAt(j, n.NrKey);
  r.DatumKey = int32_t(JournalIntegerAt(j, n.DatumKey));
  r.TRechNr = int(JournalIntegerAt(j, n.TRechNr));
  r.U_Zchn = JournalTextAt(j, n.U_Zchn);
  r.Erloeskonto = int32_t(JournalIntegerAt(j, n.Erloeskonto));
  r.Kostenstelle = int32_t(JournalIntegerAt(j, n.Kostenstelle));
  r.Faellig_Tage = int(JournalIntegerAt(j, n.Faellig_Tage));
  // Without this test a missing field would be stored as 0 and could not be told from a real 0.
  if (n.MwstNachf >= 0) r.MwstNachf = JournalNumberAt(j, n.MwstNachf);
  r.R_Art = JournalTextAt(j, n.R_Art);
  r.DB_Waehrung = int(JournalIntegerAt(j, n.DB_Waehrung));
  // The flag is compared as text: exactly "True" counts, and a missing field or other text gives
  // false.
  r.EURO_JN = n.EURO_JN >= 0 && JournalTextAt(j, n.EURO_JN).trimmed() == QLatin1String("True");
  r.SkontoTage = int(JournalIntegerAt(j, n.SkontoTage));
  r.Kostentraeger = int32_t(JournalIntegerAt(j, n.Kostentraeger));
  r.Drucknummer = JournalTextAt(j, n.Drucknummer);
  return r;
}

QString JournalDateText(int32_t packed) {
  // Negative values end here too, so the shifts below work on positive numbers. For example
  // 132645647 is 2024 x 65536 + 3 x 256 + 15 and gives "15.03.2024".
  if (packed <= 0) return QString();
  const QDate d(int(packed >> 16), (packed >> 8) & 0xFF, packed & 0xFF);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

void CheckJournalStructure() {
  const QString stored = BTRVI::Pfad[6].trimmed();
  const QString dir = stored.isEmpty() ? BTRVI::DataDir : stored;
  // The file name is appended without a separator, so the directory text has to end in one.
  const QString file = TPathHelper::NativePath(dir + QStringLiteral("KZ_JOU_1.DAT"), BTRVI::RootPath);
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  TVAccess journal;
  // The settings come before Open, which works with them.
  journal.SetRefreshLocations(false);
  journal.SetRequireOpen(true);
  journal.SetDdfPath(TPathHelper::NativePath(BTRVI::DataDir, BTRVI::RootPath));
  journal.SetTableName(QStringLiteral("JOU_TableNeu"));
  journal.SetLocation(file);
  journal.SetOpenMode(omReadOnly);
  // Whatever the reason for a failed open, the check ends without a message.
  if (journal.Open() != 0) return;
  // Noted while the control is open; the file is closed before the warning, so it is not held
  // while the message shows.
  const bool hasLongNumbers = journal.Keys().size() >= 4;
  journal.Close();
  if (!hasLongNumbers)
    Messages::ShowWarning(
        QStringLiteral("Die Struktur des Rechnungsjournals wurde geändert,\rum längere Rechnungsnummern zu "
                       "unterstützen.\rUm eine korrekte Funktion sicherzustellen,\rsollten Sie das Journal vor der "
                       "nächsten Rechnungslegung reorganisieren."));
}

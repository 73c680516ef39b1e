// What the reorganisation mends, to be seen before and after a run: project 1900
// "REORG-BEISPIEL", whose last position points at itself and which has a text line of a
// position that is not in its chain, and a material without number; a booking file of the
// post-calculation still in its old layout for the record-layout check.
#include "DemoSamples.h"

#include <QDate>
#include <QFileInfo>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace demo {
namespace {

// The result is false in every case; the functions that return a position discard it and return 0
// instead.
bool ReorgFail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Reorganisationsbeispiel, %1: Status %2.").arg(what).arg(status);
  return false;
}

// A position of the project: inserted, given its own position, and linked behind `last` (or
// made the head's first element). The element's position.
int32_t AppendReorgPosition(TVAccess& chain, TVAccess& head, const QString& project, const QString& number, int32_t last,
                       QString* why) {
  // The head must be the current record of its table, since the first element updates it. A result
  // of 0 means failure, while 0 passed as `last` means there is no predecessor.
  chain.ClearBuffer();
  SetChainKey(chain, project, QStringLiteral("01"), QStringLiteral("1"), number);
  chain.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral(" "));
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
  int status = chain.Insert();
  // The comma operator runs ReorgFail for its message, drops its false and returns 0.
  if (status != 0) return ReorgFail(why, QStringLiteral("Position ") + number, status), 0;
  const int32_t self = chain.Position();
  // The position is known only after the insert, so SELBST needs this second write.
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
  status = chain.Update();
  // Both branches ask for status 0, so a failed Update touches no link and falls through to the
  // common check below.
  if (status == 0 && last == 0) {
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
    status = head.Update();
  } else if (status == 0) {
    // From here the buffer holds the predecessor and no longer the new element; the caller has to
    // read that one again before changing it.
    chain.SetPosition(last);
    status = chain.GetDirect();
    if (status == 0) {
      chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      status = chain.Update();
    }
  }
  if (status != 0) return ReorgFail(why, QStringLiteral("Position ") + number, status), 0;
  return self;
}

bool ReorgTextLine(TVAccess& texts, const QString& project, const QString& number, const QString& line, QString* why) {
  // The line refers to its position by project, lot, title and number, not by a place in the
  // chain. Nothing here looks the position up, which lets the caller write a line for one that
  // does not exist.
  texts.ClearBuffer();
  texts.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(project));
  texts.SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
  // Title and position number are brought to a width of ten by JustifyKey.
  texts.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  texts.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(number, 10));
  texts.SetFieldValue(QStringLiteral("kennung"), QString());
  texts.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  texts.SetFieldValue(QStringLiteral("Line1"), line);
  return InsertSample(texts, QStringLiteral("Langtext der Position %1 des Projekts %2").arg(number, project), why);
}

}  // namespace

// Three independent parts: project 1900 is written only when its head is missing, the material is
// handed to InsertSample on every run that gets that far, and the bookings depend on whether their
// file exists.
bool WriteReorgSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  auto chain = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto texts = OpenSampleFile(dataDir, "PTX_Table", QStringLiteral("KZ_PTX_%1.DAT").arg(n), why);
  auto material = OpenSampleFile(dataDir, "MAT_Table", QStringLiteral("KZ_MAT_%1.DAT").arg(n), why);
  if (!head || !chain || !texts || !material) return false;
  const QString project = QStringLiteral("1900");

  // Index and key have to be set before GetEqual, and KEY in the form of ProjectKey, as it is
  // stored below.
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  if (head->GetEqual() != 0) {  // a second run leaves the project as it is
    head->ClearBuffer();
    // ERSTEPOS is left out because the first append sets it. The head is not read again before
    // that, so it must still be the current record after InsertSample.
    const std::pair<const char*, QString> fields[] = {
        {"KEY", ProjectKey(project)}, {"KENNZ", QStringLiteral("K")}, {"KONTO", QStringLiteral("10001")},
        {"BEZEICHN", QStringLiteral("REORG-BEISPIEL")}, {"BETR1", QStringLiteral("Kette mit Fehlern für die Reorganisation")},
        {"DATUM", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))}, {"TRECHNR", QStringLiteral("1")},
        {"SCHLUSSRECHN", QStringLiteral("False")}, {"VOB_RECHN", QStringLiteral("False")}, {"AUFEBENE", QStringLiteral("1")},
        {"PosAbstand", QStringLiteral("1")}, {"MWST", QStringLiteral("19")}};
    for (const auto& [field, value] : fields) head->SetFieldValue(QString::fromLatin1(field), value);
    if (!InsertSample(*head, QStringLiteral("Projektkopf 1900"), why)) return false;
    // Passing 0 makes this the head's first element. With positions p1 and p2 the sound chain is:
    // head to p1, p1 with NAECHST p2, p2 with VOR p1 and NAECHST 0.
    const int32_t first = AppendReorgPosition(*chain, *head, project, QStringLiteral("1"), 0, why);
    if (first == 0) return false;
    const int32_t second = AppendReorgPosition(*chain, *head, project, QStringLiteral("2"), first, why);
    if (second == 0) return false;
    // the chain's end points at itself
    chain->SetPosition(second);
    // This read is needed: the last append left position 1 in the buffer, and an Update without it
    // would change that record.
    int status = chain->GetDirect();
    if (status == 0) {
      // NAECHST of p2 becomes p2 instead of 0, so a walk that waits for 0 would never end. VOR and
      // SELBST stay correct.
      chain->SetFieldValue(QStringLiteral("NAECHST"), QString::number(second));
      status = chain->Update();
    }
    if (status != 0) return ReorgFail(why, QStringLiteral("Kettenende"), status);
    // This line belongs to an existing position and shows the sound case beside the stray line for
    // position 9.
    if (!ReorgTextLine(*texts, project, QStringLiteral("1"), QStringLiteral("Langtext der ersten Position"), why)) return false;
    // a text of a position the chain does not hold
    if (!ReorgTextLine(*texts, project, QStringLiteral("9"), QStringLiteral("Verwaister Langtext"), why)) return false;
  }

  material->ClearBuffer();
  // The empty M_Konto is the point of this record; Key is what it can be recognised by.
  material->SetFieldValue(QStringLiteral("M_Konto"), QString());
  material->SetFieldValue(QStringLiteral("Key"), QStringLiteral("OHNE NUMMER"));
  if (!InsertSample(*material, QStringLiteral("Material ohne Nummer"), why)) return false;

  // the bookings of project 1900 in the old layout, made only where the root has no booking file
  const QString bookings = QStringLiteral("KZ_BEL_%1.DAT").arg(n);
  // The test must come before the open, which creates the file when it is missing. An existing
  // booking file stays untouched whatever its layout.
  if (QFileInfo::exists(dataDir + bookings)) return true;
  auto bel = OpenSampleFile(dataDir, "BelALT_Table", bookings, why);
  if (!bel) return false;
  for (int i = 1; i <= 3; ++i) {
    bel->ClearBuffer();
    // The quantity is twice the running number and the total follows from it: booking 3 has 6 x
    // 12,40 = 74,40. The unit price stands here twice, as the text 12,40 and as 12.4 in the
    // product, and both must change together.
    const std::pair<const char*, QString> fields[] = {
        {"KundenNr", QStringLiteral("10001")}, {"ProjektNr", project}, {"BelegNr", QStringLiteral("R-1900-%1").arg(i)},
        {"Monat", QDate::currentDate().toString(QStringLiteral("MM"))},
        {"Datum", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))}, {"Kennung", QStringLiteral("M")},
        {"KontoNr", QStringLiteral("CU-ROHR-%1").arg(i)}, {"KtoBez1", QStringLiteral("Kupferrohr 15 mm")},
        {"PosBez", QStringLiteral("Kupferrohr 15 mm, Stange 5 m")}, {"Menge", QString::number(i * 2)},
        {"EinzelPreis", QStringLiteral("12,40")}, {"GesamtPreis", QString::number(i * 2 * 12.4, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))}};
    for (const auto& [field, value] : fields) bel->SetFieldValue(QString::fromLatin1(field), value);
    if (!InsertSample(*bel, QStringLiteral("Buchung %1 im alten Satzaufbau").arg(i), why)) return false;
  }
  return true;
}

}  // namespace demo

// One offer for the sample customer: a lot, a title and three positions over the sample
// service and articles, chained the way the page editor chains them.
#include "DemoSamples.h"

#include <QDate>
#include <QFile>

#include <memory>

#include "DocumentRecords.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace demo {
namespace {

// Writes offer 1001 as one head record plus a doubly linked chain of a lot, a title and three
// positions. WriteDocumentSamples makes sure the chain file exists, stops with success if the head
// is already there, and otherwise inserts the head first, because the first chain element is
// entered in it. For each element NewElement fills the common fields, the caller adds the fields
// of that kind, and AppendElement stores and links it. The variable last carries the position of
// the newest element from one call to the next, so the order of the calls is the order of the
// offer.
struct TPositionSample {
  const char *Nr, *Kennung, *Konto, *Bez, *Unit, *Menge, *Preis, *Gesamt, *Zeit;
  int CostType;  // the cost type whose net cost the price is: 1 wage, 2 material
};

// The element in the buffer is inserted with SELBST 0, then gets its own position, and its
// predecessor (or the head) is pointed at it.
bool AppendElement(TVAccess& chain, TVAccess& head, int32_t& last, const QString& what, QString* why) {
  // For the first element last is 0, so VOR 0 marks the start of the chain, just as NAECHST 0
  // marks its end until a successor is appended.
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
  auto fail = [&](int status) {
    if (why) *why = QStringLiteral("Beispielangebot, %1: Status %2.").arg(what).arg(status);
    return false;
  };
  // The element's position is known only after the insert, which is why SELBST needs a second
  // write through Update.
  int status = chain.Insert();
  if (status != 0) return fail(status);
  const int32_t self = chain.Position();
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
  status = chain.Update();
  if (status != 0) return fail(status);
  // Only the first element goes into the head, so the head's record must still be the current one
  // from its insert. With positions a, b and c, the head's ERSTEPOS becomes a, then a gets NAECHST
  // b, and b gets NAECHST c.
  if (last == 0) {
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
    status = head.Update();
  } else {
    // GetDirect replaces the new element in the buffer with its predecessor, so the Update that
    // stored SELBST has to come first. The predecessor may be of another kind: the title's view
    // reads the lot here, which works because the views share one file and only NAECHST is
    // changed.
    chain.SetPosition(last);
    status = chain.GetDirect();
    if (status == 0) {
      chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      status = chain.Update();
    }
  }
  if (status != 0) return fail(status);
  // Moves on only after both directions are linked; the next element takes this value as its VOR.
  last = self;
  return true;
}

// Clears the buffer first, since AppendElement may have left the predecessor in it. Fields of a
// single kind, such as L_BEZ1, must therefore be set after this call and before AppendElement. A
// lot passes an empty title and position, a title an empty position.
void NewElement(TVAccess& chain, char kind, const QString& lot, const QString& title, const QString& position) {
  chain.ClearBuffer();
  chain.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  SetChainKey(chain, QStringLiteral("1001"), lot, title, position);
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("TDATUM"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

}  // namespace

// Returns true both when the offer was written and when it was already there. On failure it
// returns false, with the reason in why where the caller passed one. The file name is appended
// directly to dataDir, which therefore has to end with a separator.
bool WriteDocumentSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  const QString chainFile = QStringLiteral("KZ_LTP_%1.DAT").arg(n);
  // Positions of the chain file start where no typed number reaches; OpenSampleFile would
  // create it without that.
  if (!QFile::exists(dataDir + chainFile)) {
    TVAccess create;
    create.SetRefreshLocations(false);
    create.SetDdfPath(dataDir);
    create.SetTableName(QStringLiteral("POS_Table"));
    create.SetLocation(dataDir + chainFile);
    create.SetPageSize(2048);
    create.SetFirstRecordId(servalo::dictionary::FindTableDefinition("POS_Table")->FirstRecordId);
    const int status = create.Create(0);
    if (status != 0) {
      if (why) *why = QStringLiteral("%1 kann nicht angelegt werden (Status %2).").arg(chainFile).arg(status);
      return false;
    }
  }
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  // Three views of the same file, each with the table definition of one element kind, so that a
  // lot, a title or a position can be filled by its own field names.
  auto pos = OpenSampleFile(dataDir, "POS_Table", chainFile, why);
  auto lot = OpenSampleFile(dataDir, "LOS_Table", chainFile, why);
  auto title = OpenSampleFile(dataDir, "Titel_Table", chainFile, why);
  if (!head || !pos || !lot || !title) return false;

  // A second run finds its offer and leaves it alone.
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (head->GetEqual() == 0) return true;

  const QDate today = QDate::currentDate();
  // The search above left its key in the buffer; the new head starts from an empty one.
  head->ClearBuffer();
  const std::pair<const char*, QString> headFields[] = {
      {"KEY", ProjectKey(QStringLiteral("1001"))},
      {"KENNZ", QStringLiteral("A")},
      {"ANGEBOTSNR", QStringLiteral("A-1001")},
      {"KONTO", QStringLiteral("10001")},
      {"KUNDENKEY", QStringLiteral("MUSTERMANN")},
      {"ANREDE", QStringLiteral("Herrn")},
      {"BEZEICHN", QStringLiteral("Max Mustermann")},
      {"STRASSE", QStringLiteral("Lindenstraße 12")},
      {"ORT", QStringLiteral("70173 Stuttgart")},
      {"BETR1", QStringLiteral("Kesseltausch Heizungsanlage")},
      {"BAUSTELLE", QStringLiteral("Lindenstraße 12")},
      {"DATUM", today.toString(QStringLiteral("dd.MM.yyyy"))},
      {"AngDate", QString::number(QDate(1899, 12, 30).daysTo(today))},
      {"AUFEBENE", QStringLiteral("1")},
      {"PosAbstand", QStringLiteral("1")},
      {"MWST", QStringLiteral("19")},
      {"ERSTEPOS", QStringLiteral("0")},
  };
  // AngDate is a day count from 30 December 1899, so 1 January 2000 would be 36526. ERSTEPOS stays
  // 0 until the first AppendElement call fills it.
  for (const auto& [field, value] : headFields) head->SetFieldValue(QString::fromLatin1(field), value);
  // A minute of wage costs 1,00.
  SetSampleHeadCalculation(*head, QStringLiteral("60"));
  if (!InsertSample(*head, QStringLiteral("Angebotskopf 1001"), why)) return false;

  int32_t last = 0;
  NewElement(*lot, 'L', QStringLiteral("01"), QString(), QString());
  lot->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Heizung"));
  if (!AppendElement(*lot, *head, last, QStringLiteral("Los 01"), why)) return false;
  NewElement(*title, 'T', QStringLiteral("01"), QStringLiteral("1"), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Kesseltausch"));
  if (!AppendElement(*title, *head, last, QStringLiteral("Titel 1"), why)) return false;

  // The totals are literals and are not calculated here, so quantity, price and total must be
  // changed together: 12 x 9,80 = 117,60 and 8 x 4,20 = 33,60.
  const TPositionSample positions[] = {
      {"1", "S", "100", "Wartung Gas-Brennwertkessel", "Stk", "1", "46,00", "46,00", "60", 1},
      {"2", "M", "1000", "Kupferrohr 15 x 1 mm", "m", "12", "9,80", "117,60", "0", 2},
      {"3", "M", "1010", "Pressfitting Bogen 90°", "Stk", "8", "4,20", "33,60", "0", 2},
  };
  for (const TPositionSample& p : positions) {
    NewElement(*pos, 'P', QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(p.Nr));
    const QString price = QString::fromLatin1(p.Preis);
    pos->SetFieldValue(QStringLiteral("KENNUNG"), QString::fromLatin1(p.Kennung));
    pos->SetFieldValue(QStringLiteral("POS_KONTO"), QString::fromLatin1(p.Konto));
    // The description is read as UTF-8 because of characters such as the degree sign; the other
    // columns are plain ASCII.
    pos->SetFieldValue(QStringLiteral("POSBEZ1"), QString::fromUtf8(p.Bez));
    pos->SetFieldValue(QStringLiteral("EM"), QString::fromLatin1(p.Unit));
    pos->SetFieldValue(QuantityField(0), QString::fromLatin1(p.Menge));
    pos->SetFieldValue(QStringLiteral("EPREIS"), price);
    pos->SetFieldValue(QStringLiteral("GESAMT"), QString::fromLatin1(p.Gesamt));
    pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    pos->SetFieldValue(QStringLiteral("MWST"), QStringLiteral("1"));
    // All three levels get the same values. The field names are built from cost type and level:
    // the copper pipe, type 2, fills NETTO23 and FAKTOR23 at level 3, while the service, type 1,
    // fills NETTO13 and FAKTOR13. The 1 in ZEIT1 is fixed and does not follow the cost type.
    for (int l = 1; l <= 3; ++l) {
      const QString level = QString::number(l);
      const QString type = QString::number(p.CostType);
      pos->SetFieldValue(QStringLiteral("PREIS") + level, price);
      pos->SetFieldValue(QStringLiteral("NETTO") + type + level, price);
      pos->SetFieldValue(QStringLiteral("FAKTOR") + type + level, QStringLiteral("1"));
      pos->SetFieldValue(QStringLiteral("ZEIT1") + level, QString::fromLatin1(p.Zeit));
      pos->SetFieldValue(QStringLiteral("KALKON") + level, QStringLiteral("True"));
      pos->SetFieldValue(QStringLiteral("FESTON") + level, QStringLiteral("False"));
    }
    if (!AppendElement(*pos, *head, last, QStringLiteral("Position %1").arg(QString::fromLatin1(p.Nr)), why))
      return false;
  }
  return true;
}

}  // namespace demo

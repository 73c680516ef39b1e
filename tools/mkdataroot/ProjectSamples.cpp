// Projects at other stages than the demo offer, for the document choice and the order
// overview: one with no document yet, and one with an order, two printed part invoices (the
// first a part, the second a down-payment invoice, both in the journal of customer 10001) and
// purchase orders for its first position.
#include "DemoSamples.h"

#include <QDate>

#include <memory>

#include "DocumentRecords.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace demo {
namespace {

// Day number as text, counted from 30 December 1899: 1 January 2000 gives 36526. The head's
// AngDate, AuftrDate and RechDate and the order's Termin take this form, other date fields take
// formatted text.
QString Day(const QDate& d) { return QString::number(QDate(1899, 12, 30).daysTo(d)); }

// The result is false in every case, so a caller can report and leave in one return statement. A
// null why only drops the message.
bool Fail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Beispielprojekt, %1: Status %2.").arg(what).arg(status);
  return false;
}

// Appends the element in the buffer to the project's chain (inserted with SELBST 0, then its
// own position, its predecessor or the head pointed at it).
bool Append(TVAccess& chain, TVAccess& head, int32_t& last, const QString& what, QString* why) {
  // `last` is the position of the element appended before, 0 for the first one. The caller passes
  // the same variable to each call, whichever table of the chain file the element belongs to.
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
  int status = chain.Insert();
  if (status != 0) return Fail(why, what, status);
  // The position exists only once the record is inserted, which is why SELBST goes in as 0 and is
  // corrected by a second write. It has to be read while the new record is still the current one.
  const int32_t self = chain.Position();
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
  status = chain.Update();
  if (status != 0) return Fail(why, what, status);
  // Without a predecessor the head takes the link. Its Update works on the head's current record,
  // so the caller must have read the project's head before the first append.
  if (last == 0) {
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
    status = head.Update();
  } else {
    // GetDirect replaces the new element in the buffer with its predecessor, so that only NAECHST
    // changes there. The predecessor may be of another kind: Titel 1 links back to Los 01 through
    // the title table, which works because both tables lie on the same file. Afterwards the buffer
    // still holds the predecessor.
    chain.SetPosition(last);
    status = chain.GetDirect();
    if (status == 0) {
      chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      status = chain.Update();
    }
  }
  if (status != 0) return Fail(why, what, status);
  // Moves on only after both directions are written; after a failure the caller's value still
  // names the previous element.
  last = self;
  return true;
}

void NewElement(TVAccess& chain, const QString& project, char kind, const QString& lot, const QString& title,
                const QString& position) {
  // Append leaves the predecessor in the buffer, so without this its fields would leak into the
  // next element. This function only fills the buffer; the caller adds its own fields and Append
  // writes the record and its links.
  chain.ClearBuffer();
  chain.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  // Levels below the element stay empty: a lot passes neither title nor position, a title no
  // position.
  SetChainKey(chain, project, lot, title, position);
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral(" "));
}

bool InsertHead(TVAccess& head, const std::vector<std::pair<const char*, QString>>& fields, QString* why) {
  head.ClearBuffer();
  for (const auto& [field, value] : fields) head.SetFieldValue(QString::fromLatin1(field), value);
  // The label for the message comes from the KEY just set, so KEY has to be among the fields.
  return InsertSample(head, QStringLiteral("Projektkopf ") + head.FieldValue(QStringLiteral("KEY")).trimmed(), why);
}

bool ReadHead(TVAccess& head, const QString& project) {
  // The search runs over index 6 with KEY in the form ProjectKey gives it, the same form
  // InsertHead stores. On true the head is loaded and current, which Append relies on; any status
  // other than 0 counts as not found.
  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  return head.GetEqual() == 0;
}

}  // namespace

// Project 1002 is only a head. Project 1003 is built in a fixed order: the head first, since the
// chain hangs from it, then lot, title and positions, then payments and journal entries, the text
// of the second invoice and last the purchase orders. The first failure ends the call with what
// was written so far left in place.
bool WriteProjectSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  const QString chainFile = QStringLiteral("KZ_LTP_%1.DAT").arg(n);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  // Five tables share the one chain file, each with its own field layout and its own buffer. A
  // position number is therefore valid in all of them.
  auto pos = OpenSampleFile(dataDir, "POS_Table", chainFile, why);
  auto lot = OpenSampleFile(dataDir, "LOS_Table", chainFile, why);
  auto title = OpenSampleFile(dataDir, "Titel_Table", chainFile, why);
  auto zahl = OpenSampleFile(dataDir, "ZAHL_Table", chainFile, why);
  auto text = OpenSampleFile(dataDir, "POS_TXT_Table", chainFile, why);
  auto jou = OpenSampleFile(dataDir, "JOU_TableNeu", QStringLiteral("KZ_JOU_%1.DAT").arg(n), why, 437, 1024);
  auto bpo = OpenSampleFile(dataDir, "BPO_Table", QStringLiteral("KZ_BPO_%1.DAT").arg(n), why, 437, 2048);
  auto bko = OpenSampleFile(dataDir, "BKO_Table", QStringLiteral("KZ_BKO_%1.DAT").arg(n), why, 437, 1536);
  if (!head || !pos || !lot || !title || !zahl || !text || !jou || !bpo || !bko) return false;
  const QDate today = QDate::currentDate();

  // A project without any document yet.
  if (!ReadHead(*head, QStringLiteral("1002"))) {
    // Tested apart from project 1003, so each of the two can be added when the other is already
    // there.
    if (!InsertHead(*head,
                    {{"KEY", ProjectKey(QStringLiteral("1002"))}, {"KENNZ", QStringLiteral("K")},
                     {"KONTO", QStringLiteral("10002")}, {"BEZEICHN", QStringLiteral("Wohnanlage Sonnenhang")},
                     {"BETR1", QStringLiteral("Sanierung Heizzentrale")}, {"DATUM", today.toString(QStringLiteral("dd.MM.yyyy"))},
                     {"TRECHNR", QStringLiteral("1")}, {"SCHLUSSRECHN", QStringLiteral("False")},
                     {"VOB_RECHN", QStringLiteral("False")}, {"AUFEBENE", QStringLiteral("1")},
                     {"PosAbstand", QStringLiteral("1")}, {"MWST", QStringLiteral("19")}},
                    why))
      return false;
  }

  // An order with two printed part invoices.
  const QString project = QStringLiteral("1003");
  // The head stands for the whole set: once it is found, the chain, invoices, journal entries and
  // orders below are all left alone.
  if (ReadHead(*head, project)) return true;  // written by an earlier run
  // The order lies 60 days back and the invoices 30 and 10 days, with the offer another 14 days
  // before the order, that is 74 days back. Both the head and the invoice records use these dates,
  // so they agree.
  const QDate ordered = today.addDays(-60), first = today.addDays(-30), second = today.addDays(-10);
  // RECHNNR and RechDate repeat the second invoice, and TRECHNR is 3 after two part invoices where
  // project 1002 has 1 with none. ERSTEPOS starts at 0 until the first Append sets it.
  if (!InsertHead(*head,
                  {{"KEY", ProjectKey(project)}, {"KENNZ", QStringLiteral("U")}, {"KONTO", QStringLiteral("10001")},
                   {"KUNDENKEY", QStringLiteral("MUSTERMANN")}, {"ANREDE", QStringLiteral("Herrn")},
                   {"BEZEICHN", QStringLiteral("Max Mustermann")}, {"STRASSE", QStringLiteral("Lindenstraße 12")},
                   {"ORT", QStringLiteral("70173 Stuttgart")}, {"BETR1", QStringLiteral("Fußbodenheizung Neubau")},
                   {"DATUM", ordered.toString(QStringLiteral("dd.MM.yyyy"))},
                   {"ANGEBOTSNR", QStringLiteral("A-1003")}, {"AngDate", Day(ordered.addDays(-14))},
                   {"AUFTRAGSNR", QStringLiteral("AU-1003")}, {"AuftrDate", Day(ordered)},
                   {"RECHNNR", QStringLiteral("2100012")}, {"RechDate", Day(second)}, {"TRECHNR", QStringLiteral("3")},
                   {"SCHLUSSRECHN", QStringLiteral("False")}, {"VOB_RECHN", QStringLiteral("False")},
                   {"AUFEBENE", QStringLiteral("1")}, {"PosAbstand", QStringLiteral("1")}, {"MWST", QStringLiteral("19")},
                   {"ERSTEPOS", QStringLiteral("0")}},
                  why))
    return false;
  // Reads the stored head back, so that it is the current record when Append writes ERSTEPOS into
  // it.
  if (!ReadHead(*head, project)) return Fail(why, QStringLiteral("Projektkopf 1003"), head->Status());

  // 0 tells Append that the chain is still empty. The calls below then link Los 01, Titel 1,
  // position 1 and position 2 in just this order.
  int32_t last = 0;
  NewElement(*lot, project, 'L', QStringLiteral("01"), QString(), QString());
  lot->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Erdgeschoss"));
  if (!Append(*lot, *head, last, QStringLiteral("Los 01"), why)) return false;
  NewElement(*title, project, 'T', QStringLiteral("01"), QStringLiteral("1"), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Fußbodenheizung"));
  if (!Append(*title, *head, last, QStringLiteral("Titel 1"), why)) return false;
  // Numbers are kept as text with a decimal comma, as the fields receive them. Gesamt must equal
  // Menge times Preis: 120 x 9,80 = 1176,00 and 60 x 4,20 = 252,00.
  struct TPos {
    const char *Nr, *Konto, *Bez, *Unit, *Menge, *Teil1, *Teil2, *Preis, *Gesamt;
  } const positions[] = {
      {"1", "1000", "Kupferrohr 15 x 1 mm", "m", "120", "40", "50", "9,80", "1176,00"},
      {"2", "1010", "Pressfitting Bogen 90°", "Stk", "60", "20", "30", "4,20", "252,00"},
  };
  for (const TPos& p : positions) {
    NewElement(*pos, project, 'P', QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(p.Nr));
    pos->SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
    pos->SetFieldValue(QStringLiteral("POS_KONTO"), QString::fromLatin1(p.Konto));
    // The degree sign takes two bytes in UTF-8, so the description needs fromUtf8.
    pos->SetFieldValue(QStringLiteral("POSBEZ1"), QString::fromUtf8(p.Bez));
    pos->SetFieldValue(QStringLiteral("EM"), QString::fromLatin1(p.Unit));
    // Slot 0 takes the full quantity, slots 1 and 2 the shares of the two part invoices. For
    // position 1 that is 120 with 40 and 50, leaving 30 not invoiced.
    pos->SetFieldValue(QuantityField(0), QString::fromLatin1(p.Menge));
    pos->SetFieldValue(QuantityField(1), QString::fromLatin1(p.Teil1));
    pos->SetFieldValue(QuantityField(2), QString::fromLatin1(p.Teil2));
    pos->SetFieldValue(QStringLiteral("EPREIS"), QString::fromLatin1(p.Preis));
    pos->SetFieldValue(QStringLiteral("GESAMT"), QString::fromLatin1(p.Gesamt));
    pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    pos->SetFieldValue(QStringLiteral("MWST"), QStringLiteral("1"));
    // The digit is appended to the field name, so NETTO2 becomes NETTO21 to NETTO23 and FAKTOR2
    // becomes FAKTOR21 to FAKTOR23. All three sets get the same price with factor 1.
    for (int l = 1; l <= 3; ++l) {
      pos->SetFieldValue(QStringLiteral("PREIS") + QString::number(l), QString::fromLatin1(p.Preis));
      pos->SetFieldValue(QStringLiteral("NETTO2") + QString::number(l), QString::fromLatin1(p.Preis));
      pos->SetFieldValue(QStringLiteral("FAKTOR2") + QString::number(l), QStringLiteral("1"));
    }
    if (!Append(*pos, *head, last, QStringLiteral("Position %1").arg(QString::fromLatin1(p.Nr)), why)) return false;
  }

  // The printed part invoices: part-payment records, the down-payment invoice's text, the
  // journal entries.
  struct TPart {
    // Brutto includes Mwst: 701,29 less 111,97 is 589,32, and 952,00 less 152,00 is 800,00.
    // Whoever changes the second entry must also change the Wert of the invoice text below, and
    // its number and date in the head.
    int Part;
    const char *Art, *Nummer, *Brutto, *Mwst;
    QDate Date;
  } const parts[] = {
      {1, "T", "2100011", "701,29", "111,97", first},
      {2, "A", "2100012", "952,00", "152,00", second},
  };
  for (const TPart& p : parts) {
    zahl->ClearBuffer();
    zahl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    // Payment records lie in the chain file but are not linked into the chain. They reuse its key:
    // the part number stands in the lot's place, the title stays empty and the kind stands in the
    // position's place, so the first has "1", "" and "T".
    SetChainKey(*zahl, project, QString::number(p.Part), QString(), QString::fromLatin1(p.Art));
    zahl->SetFieldValue(QStringLiteral("RECHNNR"), QString::fromLatin1(p.Nummer));
    zahl->SetFieldValue(QStringLiteral("REDATUM"), p.Date.toString(QStringLiteral("dd.MM.yy")));
    zahl->SetFieldValue(QStringLiteral("TEILBETRAG"), QString::fromLatin1(p.Brutto));
    zahl->SetFieldValue(QStringLiteral("MWSTPRO"), QStringLiteral("19"));
    zahl->SetFieldValue(QStringLiteral("MWSTBETRAG"), QString::fromLatin1(p.Mwst));
    zahl->SetFieldValue(QStringLiteral("R_ART"), QString::fromLatin1(p.Art));
    zahl->SetFieldValue(QStringLiteral("VERBUCHT"), QStringLiteral("False"));
    if (!InsertSample(*zahl, QStringLiteral("Zahlung ") + QString::fromLatin1(p.Nummer), why)) return false;

    const QString number = QString::fromLatin1(p.Nummer);
    // Year, month and day are packed into one integer, which keeps dates in order when compared as
    // numbers. 5 March 2024 gives 2024 x 65536 + 3 x 256 + 5 = 132645637.
    const int packed = p.Date.year() * 65536 + p.Date.month() * 256 + p.Date.day();
    const double brutto = QString::fromLatin1(p.Brutto).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    const double mwst = QString::fromLatin1(p.Mwst).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    jou->ClearBuffer();
    // Warenwert is computed back from gross and tax and rounded to two places, 589,32 for the
    // first invoice, then given its comma again. TRechNr is one above the part number, so the
    // second entry has 3 like the head's TRECHNR. The numbers have seven digits, so left(8) keeps
    // them whole.
    const std::pair<const char*, QString> values[] = {
        {"DebKonto", QStringLiteral("10001")}, {"AuftragsNr", project}, {"DebName", QStringLiteral("Max Mustermann")},
        {"Drucknummer", number}, {"NrKey", number}, {"DruckNr", number.left(8)},
        {"DruckDatum", QString::number(packed)}, {"DatumKey", QString::number(packed)},
        {"AuftragsDat", QString::number(packed)},
        {"Warenwert", QString::number(brutto - mwst, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))},
        {"MwStProzent1", QStringLiteral("19")}, {"MwstWert1", QString::fromLatin1(p.Mwst)},
        {"MwstSchl1", QStringLiteral("1")}, {"Gesamtpreis", QString::fromLatin1(p.Brutto)},
        {"TRechNr", QString::number(p.Part + 1)}, {"Herkunft", QStringLiteral("U")}, {"DB_Waehrung", QStringLiteral("1")}};
    for (const auto& [field, value] : values) jou->SetFieldValue(QString::fromLatin1(field), value);
    if (!InsertSample(*jou, QStringLiteral("Journaleintrag ") + number, why)) return false;
  }
  // The down-payment invoice's text chain: one line with its net amount.
  text->ClearBuffer();
  text->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
  // The "2" is the part number of the down-payment invoice and ties the text to it. Title and
  // position get zeros for the insert.
  SetChainKey(*text, project, QStringLiteral("2"), QStringLiteral("00000"), QStringLiteral("000000"));
  text->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  text->SetFieldValue(QStringLiteral("LINE01"), QStringLiteral("2. Abschlag gemäß Baufortschritt"));
  // The net amount of the second invoice, 952 less 152.
  text->SetFieldValue(QStringLiteral("Wert"), QStringLiteral("800"));
  text->SetFieldValue(QStringLiteral("TXP_NACHTRAG"), QStringLiteral("False"));
  int status = text->Insert();
  if (status == 0) {
    // Insert is called directly because the record's own position is needed next. SELBST and POSNR
    // both take it, POSNR padded to ten characters, so 4711 becomes six blanks and 4711.
    const int32_t self = text->Position();
    text->SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
    text->SetFieldValue(QStringLiteral("POSNR"), QString::number(self).rightJustified(10));
    status = text->Update();
  }
  if (status != 0) return Fail(why, QStringLiteral("Rechnungstext 2"), status);

  // Purchase orders for position 1: two orders at the wholesaler, one of them not sent yet.
  struct TOrder {
    // Status also picks the quantities below, and DaysAhead 0 means that the order gets no date.
    const char *Nr, *Name, *Ort, *Zustaendig;
    int Status, DaysAhead;
  } const orders[] = {
      {"B-24001", "Sanitär Großhandel Süd", "70565 Stuttgart", "MM", 1, 7},
      {"B-24002", "Rohr & Fitting GmbH", "71634 Ludwigsburg", "", 0, 0},
  };
  // Runs on over both orders, so their lines get Counter 1 and 2 instead of each starting at 1.
  int counter = 0;
  for (const TOrder& o : orders) {
    bko->ClearBuffer();
    bko->SetFieldValue(QStringLiteral("BestellNr"), QString::fromLatin1(o.Nr));
    bko->SetFieldValue(QStringLiteral("KommNr"), project);
    bko->SetFieldValue(QStringLiteral("Name1"), QString::fromUtf8(o.Name));
    bko->SetFieldValue(QStringLiteral("Ort"), QString::fromLatin1(o.Ort));
    bko->SetFieldValue(QStringLiteral("Zustaendig"), QString::fromLatin1(o.Zustaendig));
    bko->SetFieldValue(QStringLiteral("BStatus"), QString::number(o.Status));
    // The same due date is stored twice, as a day number in Termin and as text in BTermin. For the
    // second order both fields stay as ClearBuffer left them.
    if (o.DaysAhead > 0) {
      const QDate due = today.addDays(o.DaysAhead);
      bko->SetFieldValue(QStringLiteral("Termin"), Day(due));
      bko->SetFieldValue(QStringLiteral("BTermin"), due.toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (!InsertSample(*bko, QStringLiteral("Bestellung ") + QString::fromLatin1(o.Nr), why)) return false;
    bpo->ClearBuffer();
    // LosNr, TitelNr and PosNr name position 1 of the chain, the last two padded on the left to
    // ten characters. A status other than 0 gives BMenge 50 with LMenge 40, status 0 gives 30 with
    // 0.
    const std::pair<const char*, QString> values[] = {
        {"SE", QStringLiteral("E")}, {"Counter", QString::number(++counter)}, {"BestellNr", QString::fromLatin1(o.Nr)},
        {"LieferantNr", QStringLiteral("70001")}, {"ArtikelNr", QStringLiteral("1000")}, {"KommNr", project},
        {"LosNr", QStringLiteral("01")}, {"TitelNr", QStringLiteral("1").rightJustified(10)},
        {"PosNr", QStringLiteral("1").rightJustified(10)}, {"Bez", QStringLiteral("Kupferrohr 15 x 1 mm")},
        {"Einheit", QStringLiteral("m")}, {"BMenge", o.Status ? QStringLiteral("50") : QStringLiteral("30")},
        {"LMenge", o.Status ? QStringLiteral("40") : QStringLiteral("0")}, {"RMenge", QStringLiteral("0")},
        {"EPreis", QStringLiteral("6,40")}, {"BuchArt", QStringLiteral("1")}};
    for (const auto& [field, value] : values) bpo->SetFieldValue(QString::fromLatin1(field), value);
    if (!InsertSample(*bpo, QStringLiteral("Bestellposition ") + QString::fromLatin1(o.Nr), why)) return false;
  }
  return true;
}

}  // namespace demo

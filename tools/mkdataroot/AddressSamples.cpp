// A few customers, suppliers and staff with their mail rows, so that the address window shows
// all three tabs filled.

#include "DemoSamples.h"

#include "TVAccess.h"
#include "btrapi.h"

#include <QDate>

#include <memory>

namespace demo {
namespace {

// Fills a company's address file, mail file and journal with fixed demo rows. WriteAddressSamples
// opens the mail file, then takes each sample through the view of the address file that fits its
// kind, adds the mail row, and finally writes the journal entries. A repeated run adds nothing
// twice: addresses and mail rows are recognised by the duplicate key status, journal entries by a
// search for their number. The first error ends the run with false and a message in why, and rows
// written before it stay.
struct TSample {
  const char* Kind;
  const char* Konto;
  const char* Key;
  const char* Name1;
  const char* Name2;
  const char* Strasse;
  const char* Ort;
  const char* Telefon;
  const char* EMail;
};

// Name1 goes into Anrede and Name2 into Bezeichn, so a staff row has its first name where
// customers and suppliers have the form of address. Texts may hold umlauts and are read as UTF-8.
const TSample kSamples[] = {
    {"D", "10001", "MUSTERMANN", "Herrn", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart", "0711 123456",
     "max@mustermann.example"},
    {"D", "10002", "WOHNBAU", "Firma", "Wohnbau Schäfer GmbH", "Am Bahnhof 3", "71032 Böblingen", "07031 98765",
     "info@wohnbau-schaefer.example"},
    {"D", "10003", "ÖZTÜRK", "Frau", "Ayse Öztürk", "Gartenweg 7", "70565 Stuttgart", "0711 445566", ""},
    {"K", "70001", "HEIZTECHNIK", "Firma", "Heiztechnik Großhandel KG", "Industriestraße 40", "73760 Ostfildern",
     "0711 3400", "bestellung@heiztechnik.example"},
    {"K", "70002", "SANITÄR", "Firma", "Sanitär-Zentrum Neckar", "Hafenstraße 8", "70327 Stuttgart", "0711 2200",
     ""},
    {"P", "1001", "KELLER", "Thomas", "Keller", "Ahornweg 2", "70771 Leinfelden", "0711 750011", ""},
    {"P", "1002", "BRAUN", "Julia", "Braun", "Eichenstraße 9", "70794 Filderstadt", "0711 770022", ""},
};

// Creates the file only when Open reports it missing; any other status is returned as an error
// without touching the file. createTable supplies the definition for creating, table the view the
// caller works with. The file name is appended to dataDir directly, so dataDir must end with a
// separator. Returns null on failure.
std::unique_ptr<TVAccess> OpenOrCreate(const QString& dataDir, const QString& table, const QString& createTable,
                                       const QString& file, int pageSize, QString* why) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dataDir);
  a->SetTableName(table);
  a->SetLocation(dataDir + file);
  int status = a->Open();
  if (status == B_FILE_NOT_FOUND) {
    a->SetTableName(createTable);
    // Page size and compression belong to the file's creation, so both are set before Create.
    a->SetPageSize(pageSize);
    a->SetCreateFlag(cfDataCompression, true);
    status = a->Create(0);
    a->SetTableName(table);
    if (status == 0) status = a->Open();
  }
  // The status is that of the last step tried: the first open, the create or the open after it.
  if (status != 0) {
    if (why) *why = QStringLiteral("Datei %1 kann nicht angelegt werden (%2).").arg(file).arg(status);
    return nullptr;
  }
  return a;
}

// Journal entries of this and last year, so that the turnover reconciliation has something to
// book: customer, document number, net amount, years back, month, day.
struct TJournalSample {
  const char* Konto;
  const char* Nummer;
  const char* Netto;
  int YearsBack, Month, Day;
};
// The number in the second column identifies an entry on later runs, so it must be unique: a
// second row with the same number would be skipped without a message.
const TJournalSample kJournal[] = {
    {"10001", "2100001", "1250,00", 0, 1, 15}, {"10001", "2100004", "480,50", 0, 3, 2},
    {"10001", "2000017", "990,00", 1, 3, 20},  {"10002", "2100002", "15800,00", 0, 2, 10},
    {"10002", "2000009", "12400,00", 1, 2, 11}, {"10003", "2100003", "310,00", 1, 11, 5},
};

// Dates are counted back from the current year, but an entry is looked up by its number alone; a
// run in a later year therefore keeps the dates of the first one.
bool WriteJournalSamples(const QString& dataDir, const QString& digit, QString* why) {
  auto jou = OpenSampleFile(dataDir, "JOU_TableNeu", QStringLiteral("KZ_JOU_%1.DAT").arg(digit), why, 437, 1024);
  if (!jou) return false;
  const int year = QDate::currentDate().year();
  for (const TJournalSample& j : kJournal) {
    const QString number = QString::fromLatin1(j.Nummer);
    jou->ClearBuffer();
    jou->SetIndexNumber(3);
    jou->SetFieldValue(QStringLiteral("Drucknummer"), number);
    if (jou->GetEqual(0) == 0) continue;  // written by an earlier run
    // The day is in the lowest byte, the month in the next and the year above them: 15 January
    // 2024 gives 2024 * 65536 + 1 * 256 + 15 = 132645135.
    const int packed = (year - j.YearsBack) * 65536 + j.Month * 256 + j.Day;
    const double net = QString::fromLatin1(j.Netto).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Removes what the search left in the buffer before the new entry is filled in.
    jou->ClearBuffer();
    const std::pair<const char*, QString> values[] = {
        {"DebKonto", QString::fromLatin1(j.Konto)}, {"Drucknummer", number}, {"NrKey", number},
        {"DruckNr", number.left(8)},                {"DruckDatum", QString::number(packed)},
        {"DatumKey", QString::number(packed)},      {"AuftragsDat", QString::number(packed)},
        {"Warenwert", QString::fromLatin1(j.Netto)}, {"MwStProzent1", QStringLiteral("19")},
        {"MwstWert1", QString::number(net * 0.19, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))},
        {"Gesamtpreis", QString::number(net * 1.19, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))},
        {"MwstSchl1", QStringLiteral("1")},         {"DB_Waehrung", QStringLiteral("1")}};
    for (const auto& [field, value] : values) jou->SetFieldValue(QString::fromLatin1(field), value);
    if (!InsertSample(*jou, QStringLiteral("Journaleintrag ") + number, why)) return false;
  }
  return true;
}

}  // namespace

// The company number is part of each file name: company 1 uses KZ_ADR_1.DAT and KZ_ADL_1.DAT.
bool WriteAddressSamples(const QString& dataDir, int company, QString* why) {
  const QString digit = QString::number(company);
  const QString adrFile = QStringLiteral("KZ_ADR_%1.DAT").arg(digit);
  const QString adlFile = QStringLiteral("KZ_ADL_%1.DAT").arg(digit);
  // Every view of the address file is created from the customer view (all seven keys).
  auto adl = OpenOrCreate(dataDir, QStringLiteral("ADR_Table"), QStringLiteral("ADR_Table"), adlFile, 1536, why);
  if (!adl) return false;
  const QString tables[] = {QStringLiteral("DEB_Table"), QStringLiteral("KRE_Table"), QStringLiteral("PER_Table")};
  for (const TSample& s : kSamples) {
    // The index picks the view in tables and decides below which fields exist; a kind other than D
    // or K counts as staff.
    const int tab = s.Kind[0] == 'D' ? 0 : s.Kind[0] == 'K' ? 1 : 2;
    // Opened anew for each sample, because the view changes with the kind while the file stays the
    // same. Creating through tables[0] keeps the file's layout independent of which kind comes
    // first.
    auto v = OpenOrCreate(dataDir, tables[tab], tables[0], adrFile, 1536, why);
    if (!v) return false;
    v->ClearBuffer();
    v->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(s.Kind));
    v->SetFieldValue(QStringLiteral("Konto"), QString::fromUtf8(s.Konto));
    v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    v->SetFieldValue(QStringLiteral("Key"), QString::fromUtf8(s.Key));
    v->SetFieldValue(QStringLiteral("Anrede"), QString::fromUtf8(s.Name1));
    v->SetFieldValue(QStringLiteral("Bezeichn"), QString::fromUtf8(s.Name2));
    v->SetFieldValue(QStringLiteral("Strasse"), QString::fromUtf8(s.Strasse));
    v->SetFieldValue(QStringLiteral("Ort"), QString::fromUtf8(s.Ort));
    v->SetFieldValue(QStringLiteral("Telefon"), QString::fromUtf8(s.Telefon));
    // The staff view spells this field with a hyphen.
    v->SetFieldValue(tab == 2 ? QStringLiteral("E-Mail") : QStringLiteral("EMail"), QString::fromUtf8(s.EMail));
    v->SetFieldValue(QStringLiteral("ADRWaehrung"), QStringLiteral("1"));
    v->SetFieldValue(QStringLiteral("EuroKonv"), QStringLiteral("1"));
    // The tax field has a different name in the customer and supplier views, and staff get none.
    if (tab == 0) v->SetFieldValue(QStringLiteral("Mwst"), QStringLiteral("1"));
    if (tab == 1) v->SetFieldValue(QStringLiteral("MwStKz"), QStringLiteral("1"));
    if (tab == 2) v->SetFieldValue(QStringLiteral("MArt"), QStringLiteral("M"));  // the demo staff are technicians
    int status = v->Insert();
    // The continue passes over this sample's mail row as well.
    if (status == B_DUPLICATE_KEY_VALUE) continue;  // written by an earlier run
    if (status != 0) {
      if (why) *why = QStringLiteral("Adresse %1 konnte nicht gespeichert werden (%2).").arg(QString::fromUtf8(s.Konto)).arg(status);
      return false;
    }
    adl->ClearBuffer();
    // The mail row carries the account but not the address kind; the sample accounts differ across
    // the kinds, so each row points to one address. A sample without a mail address gets a row
    // with an empty Email.
    adl->SetFieldValue(QStringLiteral("Konto"), QString::fromUtf8(s.Konto));
    adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
    adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
    adl->SetFieldValue(QStringLiteral("Email"), QString::fromUtf8(s.EMail));
    status = adl->Insert();
    // A mail row that is already there counts as success, unlike other errors.
    if (status != 0 && status != B_DUPLICATE_KEY_VALUE) {
      if (why) *why = QStringLiteral("E-Mail-Adresse %1 konnte nicht gespeichert werden (%2).").arg(QString::fromUtf8(s.Konto)).arg(status);
      return false;
    }
  }
  // Comes last, after the customers 10001 to 10003 that the entries refer to.
  return WriteJournalSamples(dataDir, digit, why);
}

}  // namespace demo

// A few customers, suppliers and staff with their mail rows, so that the address window shows
// all three tabs filled.

#include "DemoSamples.h"

#include "TVAccess.h"
#include "btrapi.h"

#include <memory>

namespace demo {
namespace {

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
    a->SetPageSize(pageSize);
    a->SetCreateFlag(cfDataCompression, true);
    status = a->Create(0);
    a->SetTableName(table);
    if (status == 0) status = a->Open();
  }
  if (status != 0) {
    if (why) *why = QStringLiteral("Datei %1 kann nicht angelegt werden (%2).").arg(file).arg(status);
    return nullptr;
  }
  return a;
}

}  // namespace

bool WriteAddressSamples(const QString& dataDir, int company, QString* why) {
  const QString digit = QString::number(company);
  const QString adrFile = QStringLiteral("KZ_ADR_%1.DAT").arg(digit);
  const QString adlFile = QStringLiteral("KZ_ADL_%1.DAT").arg(digit);
  // Every view of the address file is created from the customer view (all seven keys).
  auto adl = OpenOrCreate(dataDir, QStringLiteral("ADR_Table"), QStringLiteral("ADR_Table"), adlFile, 1536, why);
  if (!adl) return false;
  const QString tables[] = {QStringLiteral("DEB_Table"), QStringLiteral("KRE_Table"), QStringLiteral("PER_Table")};
  for (const TSample& s : kSamples) {
    const int tab = s.Kind[0] == 'D' ? 0 : s.Kind[0] == 'K' ? 1 : 2;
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
    v->SetFieldValue(tab == 2 ? QStringLiteral("E-Mail") : QStringLiteral("EMail"), QString::fromUtf8(s.EMail));
    v->SetFieldValue(QStringLiteral("ADRWaehrung"), QStringLiteral("1"));
    v->SetFieldValue(QStringLiteral("EuroKonv"), QStringLiteral("1"));
    if (tab == 0) v->SetFieldValue(QStringLiteral("Mwst"), QStringLiteral("1"));
    if (tab == 1) v->SetFieldValue(QStringLiteral("MwStKz"), QStringLiteral("1"));
    if (tab == 2) v->SetFieldValue(QStringLiteral("MArt"), QStringLiteral("M"));  // the demo staff are technicians
    int status = v->Insert();
    if (status == B_DUPLICATE_KEY_VALUE) continue;  // written by an earlier run
    if (status != 0) {
      if (why) *why = QStringLiteral("Adresse %1 konnte nicht gespeichert werden (%2).").arg(QString::fromUtf8(s.Konto)).arg(status);
      return false;
    }
    adl->ClearBuffer();
    adl->SetFieldValue(QStringLiteral("Konto"), QString::fromUtf8(s.Konto));
    adl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
    adl->SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
    adl->SetFieldValue(QStringLiteral("Email"), QString::fromUtf8(s.EMail));
    status = adl->Insert();
    if (status != 0 && status != B_DUPLICATE_KEY_VALUE) {
      if (why) *why = QStringLiteral("E-Mail-Adresse %1 konnte nicht gespeichert werden (%2).").arg(QString::fromUtf8(s.Konto)).arg(status);
      return false;
    }
  }
  return true;
}

}  // namespace demo

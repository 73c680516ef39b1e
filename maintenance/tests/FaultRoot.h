/*
 * Seeds the master data that fault-order tests work on and gives them a short way to write an
 * order and find it again. SetUp inserts customers, staff, projects, sites, devices and contracts,
 * and leaves the fault-order file without a record. Order writes an order and returns its counter,
 * which OrderValue and OrderPosition then use to look it up by key 8. The order helpers share the
 * one access behind Orders(), so each call moves the current record and overwrites the buffer the
 * previous one left.
 */
#pragma once
// The fault-service planning's starting data: customers 10001 "MUSTERMANN" and 10002, the
// technician 1001 "Keller" (and a staff member 1002 who is no technician), project 1 with its
// site 001 (technician 1001), device 001 and contract 001 (standard time 0), project 2 with two
// sites (002 with technician 7777, who is none), and helpers to write and read fault orders.

#include "MaintenanceRoot.h"

#include <QDate>

class TFaultRoot : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    for (const auto& [konto, key] : {std::pair{"10001", "MUSTERMANN"}, std::pair{"10002", "WOHNBAU"}})
      ASSERT_EQ(Insert(File("DEB_Table", "KZ_ADR_1.DAT"), {{"KZ", "D"}, {"Konto", konto}, {"Extension", "0"},
                                                           {"Key", key}, {"Bezeichn", QStringLiteral("Firma %1").arg(key)},
                                                           {"Strasse", "Lindenstraße 12"}, {"Ort", "70173 Stuttgart"}}),
                0);
    // Accesses are kept by file name. Customers (KZ "D") and staff (KZ "P") share this file, so
    // the access made with DEB_Table is dropped before the staff records are written.
    FAccess.erase("KZ_ADR_1.DAT");
    ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1001"}, {"Extension", "0"}, {"Bezeichn", "Keller"}, {"MArt", "M"}}), 0);
    ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1002"}, {"Extension", "0"}, {"Bezeichn", "Büro"}, {"MArt", "B"}}), 0);
    FAccess.erase("KZ_ADR_1.DAT");
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTER"}, {"Bez1", "Haus Muster"}, {"BetreiberNr", "10001"}}), 0);
    ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}, {"Key", "WOHNBAU"}, {"Bez1", "Wohnanlage"}, {"BetreiberNr", "10002"}}), 0);
    // Has a site but no device and no contract.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "3"}, {"Key", "LEER"}, {"Bez1", "Ohne Anlagen"}, {"BetreiberNr", "10001"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Strasse", "Hauptstr. 1"}, {"Monteur", "1001"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "2"}, {"StOrtNr", "001"}, {"Strasse", "Am Bahnhof 3"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "2"}, {"StOrtNr", "002"}, {"Strasse", "Am Bahnhof 5"}, {"Monteur", "7777"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "3"}, {"StOrtNr", "001"}, {"Strasse", "Leerweg 1"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Key", "KESSEL"}, {"GFormular", "GAS"}}), 0);
    // No project has Konto 4. This device and the contract 005 below belong to none of the
    // projects above, so a search that ignores Konto would wrongly find them.
    ASSERT_EQ(Insert(Devices(), {{"Konto", "4"}, {"StOrtNr", "001"}, {"AnlNr", "009"}, {"Key", "FREMD"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Vorgabezeit", "0"}, {"Preis", "180"}}),
              0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "4"}, {"StOrtNr", "001"}, {"AnlNr", "009"}, {"VertragNr", "005"},
                                   {"Vorgabezeit", "30"}}),
              0);
  }

  TVAccess& Orders() { return File("WN_WST", "KZ_WST_1.DAT"); }
  // A fault order with the usual fields and the pairs given; its record counter.
  QString Order(std::initializer_list<std::pair<const char*, QString>> fields) {
    TVAccess& o = Orders();
    // Without this, fields not named here would keep the values of the record last read or
    // written.
    o.ClearBuffer();
    const std::pair<const char*, QString> base[] = {{"Termin", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))},
                                                    {"vereinbarteZeit", QStringLiteral("10:00")},
                                                    {"Kunde", QStringLiteral("10001")},
                                                    {"ProjNr", QStringLiteral("1")},
                                                    {"StOrtNr", QStringLiteral("001")},
                                                    {"Status", QStringLiteral("0")},
                                                    {"VorgabeZeit", QStringLiteral("60")},
                                                    {"SatzZaehler", QStringLiteral("0")}};
    // The usual values go in first, so a pair from the caller replaces them: Order({{"Status",
    // "1"}}) changes the status and keeps the other seven.
    for (const auto& [name, value] : base) o.SetFieldValue(QString::fromLatin1(name), value);
    // A field name the table does not know fails the test and is named.
    for (const auto& [name, value] : fields) EXPECT_TRUE(o.SetFieldValue(QString::fromLatin1(name), value)) << name;
    EXPECT_EQ(o.Insert(), 0);
    // The counter goes in as 0 and is read back from the buffer after the insert, which is how the
    // caller learns the number given to the order.
    return o.FieldValue(QStringLiteral("SatzZaehler")).trimmed();
  }
  // One field of the order with that counter, read afresh.
  QString OrderValue(const QString& counter, const char* field) {
    TVAccess& o = Orders();
    o.SetIndexNumber(8);
    o.ClearBuffer();
    o.SetFieldValue(QStringLiteral("SatzZaehler"), counter);
    // Tells a missing order from one whose field is empty.
    if (o.GetEqual() != 0) return QStringLiteral("<fehlt>");
    return o.FieldValue(QString::fromLatin1(field)).trimmed();
  }
  int OrderCount() {
    TVAccess& o = Orders();
    o.SetIndexNumber(8);
    o.ClearBuffer();
    int n = 0;
    // Ends at the first status other than 0, so an error while reading also ends the count.
    for (int s = o.GetFirst(); s == 0; s = o.GetNext()) ++n;
    return n;
  }
  int32_t OrderPosition(const QString& counter) {
    TVAccess& o = Orders();
    o.SetIndexNumber(8);
    o.ClearBuffer();
    o.SetFieldValue(QStringLiteral("SatzZaehler"), counter);
    // Only reports a missing order; the position returned then is of no use.
    EXPECT_EQ(o.GetEqual(), 0);
    return o.Position();
  }
};

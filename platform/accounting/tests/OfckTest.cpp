// The driver binding against the fake driver: loading from the installation setting only, the
// shared module counted across instances, the texts of result codes, and the arguments each
// operation hands the library (seen in the fake's log).
#include "FakeOfckControl.h"
#include "InstallationSettings.h"
#include "Messages.h"
#include "TRegistry.h"
#include "ZR_OFCK.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each test its own temporary settings folder, a recording message hook and a freshly reset
// fake library whose path is already written as the driver setting. A test that wants another
// driver calls UseDriver before it constructs a TZR_OFCK, then compares what the binding returned
// with two records: FMessages, the texts shown to the user, and FFake's log, the calls that
// reached the library. The hook points into the fixture object, so it is set in SetUp and taken
// out in TearDown, before the object goes.
class OfckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test writes
    // settings without a folder of its own.
    ASSERT_TRUE(FDir.isValid());
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    // Answering mrOk at once lets code that shows a message go on without a user.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(mrOk);
    });
    ASSERT_TRUE(FFake.Ready()) << FFake.Error().toStdString();
    FFake.Reset();
    UseDriver(QStringLiteral(FAKE_OFCK_PATH));
  }
  // The hook captured this; left in place, a later message would write into a destroyed fixture.
  void TearDown() override { Messages::SetHook(nullptr); }

  // ASSERT_TRUE needs a void function and returns from this helper alone; the calling test body
  // would continue after a failed write.
  void UseDriver(const QString& path) { ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(path)); }

  QTemporaryDir FDir;
  QStringList FMessages;
  TFakeOfckControl FFake{QStringLiteral(FAKE_OFCK_PATH)};
};

TEST_F(OfckTest, LoadsFromTheSettingAndResolvesAllNamesInOrder) {
  TZR_OFCK ofck;
  EXPECT_TRUE(ofck.Loaded());
  EXPECT_EQ(ofck.Version(), 98);
  // Loading a good driver has to be silent, so even a harmless notice fails the test.
  EXPECT_TRUE(FMessages.isEmpty());
  QSet<QString> names;
  for (int i = 0; i < ofck::kEntryCount; ++i) {
    // Stops the test at a null name, because the next lines build a string from it.
    ASSERT_NE(ofck::kEntryNames[i], nullptr) << i;
    names.insert(QLatin1String(ofck::kEntryNames[i]));
    EXPECT_NE(ofck.Entry(i), nullptr) << ofck::kEntryNames[i];
  }
  // The set drops duplicates, so its size reaches kEntryCount only when no name occurs twice in
  // the table.
  EXPECT_EQ(names.size(), ofck::kEntryCount);
  // The places the program calls by.
  const std::pair<int, const char*> places[] = {
      {ofck::eStatus, "OFCK_Status"},           {ofck::eHoleMandantenNr, "OFCK_HoleMandantenNr"},
      {ofck::eHoleStapelNr, "OFCK_HoleStapelNr"}, {ofck::eHoleKonto, "OFCK_HoleKonto"},
      {ofck::eBuchungEinfuegen, "OFCK_BuchungEinfuegen"}, {ofck::eSplitStart, "OFCK_SplitStart"},
      {ofck::eSplitEinfuegen, "OFCK_SplitEinfuegen"}, {ofck::eSplitKobuEinfuegen, "OFCK_SplitKobuEinfuegen"},
      {ofck::eSplitEnde, "OFCK_SplitEnde"},     {ofck::eInitHoleOP, "OFCK_InitHoleOP"},
      {ofck::eHoleOP, "OFCK_HoleOP"},           {ofck::eHoleMandantenInfo, "OFCK_HoleMandantenInfo"},
      {ofck::eExistiertKonto, "OFCK_ExistiertKonto"}, {ofck::eHoleSaldo, "OFCK_HoleSaldo"}};
  // Entries are fetched by index and cast to a signature by the caller, as with Entry(4) below. A
  // constant that slipped by one place would therefore call a different function with the wrong
  // arguments.
  for (const auto& [place, name] : places) EXPECT_STREQ(ofck::kEntryNames[place], name);
  // This place has no constant in the list above; checking it shows a name inserted or dropped
  // further up the table.
  EXPECT_STREQ(ofck::kEntryNames[87], "OFCK_ErmittleBonitaet");
  // An entry the program never calls answers "not possible".
  auto peko = reinterpret_cast<int32_t (*)()>(ofck.Entry(4));
  // The same code that ErrorText turns into "Operation ist nicht möglich".
  EXPECT_EQ(peko(), -38);
}

TEST_F(OfckTest, UnusableDriversAreNamedAndNothingIsCalled) {
  struct Case {
    const char* what;
    QString path;
    QString message;
  };
  const QString missing = FDir.path() + "/nicht/da/libOfck.so";
  const QString noLibrary = FDir.path() + "/Kein.so";
  {
    // The inner block closes the file, so its bytes are written out before a driver is loaded from
    // that path.
    QFile f(noLibrary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keine Bibliothek");
  }
  // These three cases have a message known in full. A relative path is reported as missing, just
  // like an absolute path that does not exist.
  const Case cases[] = {
      {"no setting", QString(), TZR_OFCK::NoDriverText()},
      {"missing file", missing, TZR_OFCK::MissingDriverText(missing)},
      {"relative path", QStringLiteral("libfakeofck.so"), TZR_OFCK::MissingDriverText(QStringLiteral("libfakeofck.so"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseDriver(c.path);
    // Messages pile up over the loop, so each case starts from an empty list; the comparison below
    // then also proves that exactly one message came.
    FMessages.clear();
    TZR_OFCK ofck;
    EXPECT_FALSE(ofck.Loaded());
    EXPECT_EQ(ofck.Version(), 0);
    EXPECT_EQ(FMessages, QStringList{c.message});
    int status = 5;
    // An object without a driver stays usable: its operations fail by their return value, Probe
    // with false and InsertBooking with 0.
    EXPECT_FALSE(ofck.Probe(status));
    TOfckBookingRecord record;
    EXPECT_EQ(ofck.InsertBooking(record, 1), 0);
  }
  // The loop compares the message with the function that supplies it, so the wording itself is
  // pinned here once.
  EXPECT_EQ(TZR_OFCK::NoDriverText(),
            QStringLiteral("Die Kommunikation mit der Balvoren ist nicht möglich.\r\rEs ist kein Buchhaltungstreiber eingerichtet."));
  // A file that exists but is no library fails at a later stage and has a different message, of
  // which only the opening is compared.
  UseDriver(noLibrary);
  FMessages.clear();
  TZR_OFCK bad;
  EXPECT_FALSE(bad.Loaded());
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Die Kommunikation mit der Balvoren ist fehlgeschlagen.")));
  // Covers the whole test: none of the four unusable settings led to a call into the fake library.
  EXPECT_TRUE(FFake.Log().isEmpty());
}

TEST_F(OfckTest, ALibraryWithoutStatusIsIncompatible) {
  UseDriver(QStringLiteral(FAKE_OFCK_NOSTATUS_PATH));
  TZR_OFCK ofck;
  // Loaded does not promise that every entry was found. Here the status entry is null while others
  // resolve, and it is Probe that turns the library down.
  ASSERT_TRUE(ofck.Loaded());
  EXPECT_EQ(ofck.Entry(ofck::eStatus), nullptr);
  EXPECT_NE(ofck.Entry(ofck::eHoleMandantenNr), nullptr);
  int status = 1;
  EXPECT_FALSE(ofck.Probe(status));
  ASSERT_EQ(FMessages.size(), 1);
  // The comparison ends at the directory label, since what follows depends on the installation.
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral(
      "Die Kommunikation mit der Balvoren wurde unerwartet abgebrochen.\r\rEs wurde eine Schnittstellenbibliothek "
      "gefunden, die nicht zur installierten Programm- oder Buchhaltungsversion passt. Bitte tragen Sie die "
      "Schnittstellenbibliothek der Balvoren als Buchhaltungstreiber ein.\r\rOrvilan-Verzeichnis: ")));
}

TEST_F(OfckTest, TheSharedModuleLivesWhileOneInstanceHoldsIt) {
  auto first = std::make_unique<TZR_OFCK>();
  auto second = std::make_unique<TZR_OFCK>();
  // The count is shared by all instances in the process, so the exact numbers here rely on earlier
  // tests having destroyed theirs.
  EXPECT_EQ(TZR_OFCK::HolderCount(), 2);
  first.reset();
  EXPECT_EQ(TZR_OFCK::HolderCount(), 1);
  ASSERT_TRUE(second->Loaded());
  TOfckBookingRecord record;
  record.SetInt(TOfckBookingRecord::oClient, 1);
  // Calls through the second instance after the first has gone: had the first one's release
  // unloaded the module, this entry address would no longer be valid.
  EXPECT_EQ(second->InsertBooking(record, 1), 1);
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).size(), 1);
  second.reset();
  EXPECT_EQ(TZR_OFCK::HolderCount(), 0);
}

TEST_F(OfckTest, ErrorTexts) {
  const std::pair<int, const char*> rows[] = {
      {0, "Abbruch / Kein Konto"},
      {-1, "Keine Mandanten/Stapel/Konten/Zahlungsziele/Kostenschablonen"},
      {-2, "sonstiger Fehler"},
      {-3, "Datenbank-Fehler"},
      {-5, "Unzulässige Mandanten-Nummer"},
      {-6, "Unzulässige Stapel-Nummer"},
      {-7, "Unzulässige Kontoart"},
      {-8, "Unzulässige Sollkonto-Nummer"},
      {-9, "Unzulässige Habenkonto-Nummer"},
      {-10, "Unzulässige Konto-Nummer"},
      {-11, "Unzulässiges Belegdatum"},
      {-12, "Unzulässiger Bruttobetrag"},
      {-13, "Unzulässiger Steuersatz"},
      {-14, "Unzulässiger Steuerbetrag"},
      {-15, "Unzulässiges Gegenkonto"},
      {-16, "Unzulässige Bankverbindung"},
      {-17, "Unzulässige Skontoprozente"},
      {-18, "Unzulässige Mahnkennziffer"},
      {-19, "Unzulässiges Kürzel"},
      {-20, "Unzulässiges Format"},
      {-23, "Unzulässige Kostenstelle"},
      {-24, "Unzulässige Kostenrechnung"},
      {-25, "Unzulässige Teilbuchungsanzahl"},
      {-26, "Unzulässiger Split"},
      {-27, "Unzulässiges Zahlungsziel"},
      {-28, "Kein Konto"},
      {-29, "Kein Kürzel"},
      {-30, "Kein Name"},
      {-32, "Kürzel existiert"},
      {-36, "Ini-Fehler"},
      {-37, "Überlauf"},
      {-38, "Operation ist nicht möglich"},
      {-39, "Kein Datensatz"},
      {-40, "Kein Initialisierung"},
      {-42, "Thread"},
      {-44, "Unzulässiger Zeitraum"},
      {-46, "Unzulässige Kostenkennung"},
      {-47, "Unzulässiger Kostenbetrag"},
  };
  // The rows are narrow literals with umlauts, hence the decoding from UTF-8.
  for (const auto& [code, text] : rows) EXPECT_EQ(TZR_OFCK::ErrorText(code), QString::fromUtf8(text)) << code;
  // The codes the table leaves out between 0 and -47, plus one beyond each end (1 and -48). For
  // example, -4 gives "Unbekannter FehlerCode: -4".
  for (int code : {-4, -21, -22, -31, -33, -34, -35, -41, -43, -45, 1, -48})
    EXPECT_EQ(TZR_OFCK::ErrorText(code), QStringLiteral("Unbekannter FehlerCode: %1").arg(code));
}

TEST_F(OfckTest, BookingRecordFieldsRefuseTextsLongerThanTheirBuffer) {
  TOfckBookingRecord r;
  // The size includes the terminating zero: of 8 bytes 7 are left for text, so "1234567" fits and
  // "12345678" does not.
  EXPECT_TRUE(r.SetText(TOfckBookingRecord::oAccount, 8, QStringLiteral("1234567")));
  EXPECT_EQ(r.Text(TOfckBookingRecord::oAccount, 8), QStringLiteral("1234567"));
  EXPECT_FALSE(r.SetText(TOfckBookingRecord::oAccount, 8, QStringLiteral("12345678")));
  // A refused text empties the field; the earlier "1234567" does not survive, nor is the new text
  // cut to fit.
  EXPECT_EQ(r.Text(TOfckBookingRecord::oAccount, 8), QString());
  EXPECT_TRUE(r.SetText(TOfckBookingRecord::oGross, 13, QStringLiteral("-9999999,99")));
  EXPECT_FALSE(r.SetText(TOfckBookingRecord::oGross, 13, QStringLiteral("99999999999,99")));
  // Texts are in code page 1252: one byte per umlaut.
  EXPECT_TRUE(r.SetText(TOfckBookingRecord::oText, 36, QStringLiteral("Wärmepumpe")));
  // The second letter, ä, is the single byte 0xE4; in UTF-8 it would take two bytes and shift the
  // rest.
  EXPECT_EQ(r.Data()[TOfckBookingRecord::oText + 1], uint8_t(0xE4));
  EXPECT_EQ(r.Text(TOfckBookingRecord::oText, 36), QStringLiteral("Wärmepumpe"));
  for (int offset : {40, 47, 64, 100, 108, 116, 129, 135, 148, 165, 172, 176, 226, 262})
    EXPECT_GT(TOfckBookingRecord::FieldSize(offset), 0) << offset;
  // The last field has to end exactly at the record's end: 262 + 51 = 313 bytes.
  EXPECT_EQ(262 + TOfckBookingRecord::FieldSize(262), TOfckBookingRecord::Size);
}

TEST_F(OfckTest, OperationsHandTheLibraryTheirArguments) {
  // Accounts are keyed client/kind/number. An open item lists document number, document date, due
  // date, text, gross, outstanding, currency and dunning date, separated by bars; an empty place
  // means no value.
  FFake.Configure(QStringLiteral(
      "[Treiber]\nStatus=1\nMandant=2\nStapel=7\nKonto=8400\nKontoName=Erlöse 19 %\n"
      "[Mandanten]\n1=Musterfirma GmbH\n2=Müller Haustechnik\n"
      "[Konten]\n1/4/10001=30,00\n"
      "[OP 1/4/10001]\n1=R-100|05.03.2026|04.04.2026|Heizung Wartung|100,00|30,00|EUR|\n"
      "2=R-101|06.03.2026||Kessel|50,00|50,00|EUR|20.04.2026\n"));
  TZR_OFCK ofck;
  int status = 0;
  ASSERT_TRUE(ofck.Probe(status));
  EXPECT_EQ(status, 1);

  QString name;
  EXPECT_EQ(ofck.ChooseClient(nullptr, name), 2);
  EXPECT_EQ(name, QStringLiteral("Müller Haustechnik"));
  EXPECT_EQ(ofck.ClientInfo(1, name), 1);
  EXPECT_EQ(name, QStringLiteral("Musterfirma GmbH"));
  EXPECT_LE(ofck.ClientInfo(9, name), 0);
  EXPECT_EQ(ofck.ChooseBatch(nullptr, 1), 7);

  QString account, accountName, key;
  EXPECT_EQ(ofck.SelectAccount(nullptr, 1, QStringLiteral("0"), QStringLiteral("9999"), account, accountName, key), 1);
  EXPECT_EQ(account, QStringLiteral("8400"));
  EXPECT_EQ(accountName, QStringLiteral("Erlöse 19 %"));
  // The log shows an extra 1 and a closing -1 that the caller did not pass, while both account
  // bounds arrive unchanged.
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_HoleKonto")),
            QStringList{QStringLiteral("OFCK_HoleKonto(H, 1, 1, \"0\", \"9999\", -1) = 1")});

  EXPECT_EQ(ofck.AccountExists(1, QStringLiteral("10001"), 4), 1);
  // Same client and number but kind 2 instead of 4, so the kind takes part in the lookup.
  EXPECT_EQ(ofck.AccountExists(1, QStringLiteral("10001"), 2), 0);
  QString a, b;
  EXPECT_EQ(ofck.GetSaldo(1, QStringLiteral("10001"), 4, a, b), 1);
  EXPECT_EQ(b, QStringLiteral("30,00"));
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_HoleSaldo")),
            QStringList{QStringLiteral("OFCK_HoleSaldo(1, \"10001\", 4, 1, 2, 0) = 1")});

  // Starts the list that NextOpenItem then walks: 1 for each item, 0 after the last.
  EXPECT_EQ(ofck.InitOpenItems(1, QStringLiteral("10001"), 4), 1);
  TOfckOpenItemRecord item;
  ASSERT_EQ(ofck.NextOpenItem(item), 1);
  EXPECT_EQ(item.DocumentNumber(), QStringLiteral("R-100"));
  EXPECT_EQ(item.DocumentDate(), QStringLiteral("05.03.2026"));
  EXPECT_EQ(item.DueDate(), QStringLiteral("04.04.2026"));
  EXPECT_EQ(item.BookingText(), QStringLiteral("Heizung Wartung"));
  EXPECT_EQ(item.Gross(), QStringLiteral("100,00"));
  EXPECT_EQ(item.Outstanding(), QStringLiteral("30,00"));
  EXPECT_EQ(item.Currency(), QStringLiteral("EUR"));
  EXPECT_EQ(item.DunningDate(), QString());
  ASSERT_EQ(ofck.NextOpenItem(item), 1);
  // The record is reused, so an empty due date here proves that the first item's 04.04.2026 was
  // cleared.
  EXPECT_EQ(item.DueDate(), QString());
  EXPECT_EQ(item.DunningDate(), QStringLiteral("20.04.2026"));
  EXPECT_EQ(ofck.NextOpenItem(item), 0);
  // Reaching the end clears the record as well, leaving no stale item behind.
  EXPECT_EQ(item.DocumentNumber(), QString());
  // The constant 2 goes to the library as argument 14.
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_HoleOP")).value(0), QStringLiteral("OFCK_HoleOP(2) = 1"));
  // No open items are configured for 10002; the library's negative code comes back unchanged.
  EXPECT_EQ(ofck.InitOpenItems(1, QStringLiteral("10002"), 4), -10);

  TOfckBookingRecord r;
  r.SetInt(TOfckBookingRecord::oClient, 1);
  r.SetInt(TOfckBookingRecord::oBatch, 7);
  r.SetText(TOfckBookingRecord::oDate, 7, QStringLiteral("050326"));
  r.SetText(TOfckBookingRecord::oDocument, 17, QStringLiteral("2100001"));
  r.SetText(TOfckBookingRecord::oText, 36, QStringLiteral("Sanierung Heizzentrale"));
  r.SetText(TOfckBookingRecord::oAccount, 8, QStringLiteral("10001"));
  r.SetText(TOfckBookingRecord::oCounterAccount, 8, QStringLiteral("8400"));
  r.SetText(TOfckBookingRecord::oGross, 13, QStringLiteral("1190,00"));
  r.SetText(TOfckBookingRecord::oVat, 13, QStringLiteral("190,00"));
  r.SetText(TOfckBookingRecord::oDate2, 7, QStringLiteral("050326"));
  r.SetText(TOfckBookingRecord::oCurrency, 4, QStringLiteral("EUR"));
  // The log is compared as a whole below, so the earlier calls must go first.
  FFake.ClearLog();
  EXPECT_EQ(ofck.SplitStart(r), 1);
  EXPECT_EQ(ofck.SplitInsert(r), 1);
  EXPECT_EQ(ofck.SplitCostInsert(QStringLiteral("4711"), QStringLiteral("1000,00"), r), 1);
  // A cost number of 13 characters is refused with 0 before the library is called, which is why
  // the expected log holds a single OFCK_SplitKobuEinfuegen line.
  EXPECT_EQ(ofck.SplitCostInsert(QStringLiteral("1234567890123"), QStringLiteral("1000,00"), r), 0);
  EXPECT_EQ(ofck.SplitEnd(1, 1), 1);
  // One record feeds two calls: client, batch, dates, document and currency go to the start,
  // accounts, amounts and text to the insert.
  EXPECT_EQ(FFake.Log(),
            (QStringList{
                QStringLiteral("OFCK_SplitStart(1, 7, \"050326\", \"2100001\", 0, 0, \"\", \"050326\", \"EUR\", 0, \"\", \"\") = 1"),
                QStringLiteral("OFCK_SplitEinfuegen(\"10001\", 4, \"8400\", 1, \"1190,00\", \"\", \"190,00\", "
                               "\"Sanierung Heizzentrale\", 0, \"\") = 1"),
                QStringLiteral("OFCK_SplitKobuEinfuegen(\"4711\", \"\", 1, \"1000,00\", \"Sanierung Heizzentrale\", "
                               "\"\", \"\", \"\", \"\", \"\") = 1"),
                QStringLiteral("OFCK_SplitEnde(1, 1) = 1")}));
}

TEST_F(OfckTest, ResultsByCallNumberAndDocument) {
  // "#2" sets the result of the second call and "@2100009" that of a document number. The four
  // calls below therefore give 1, -12, 1 and, once the document changes, -5.
  FFake.Configure(QStringLiteral("[Ergebnisse]\nOFCK_BuchungEinfuegen#2=-12\nOFCK_BuchungEinfuegen@2100009=-5\n"));
  TZR_OFCK ofck;
  TOfckBookingRecord r;
  r.SetText(TOfckBookingRecord::oDocument, 17, QStringLiteral("2100001"));
  EXPECT_EQ(ofck.InsertBooking(r, 1), 1);
  EXPECT_EQ(ofck.InsertBooking(r, 1), -12);
  EXPECT_EQ(ofck.InsertBooking(r, 1), 1);
  r.SetText(TOfckBookingRecord::oDocument, 17, QStringLiteral("2100009"));
  EXPECT_EQ(ofck.InsertBooking(r, 1), -5);
  // The record goes over whole: 313 bytes in hexadecimal.
  const QString line = FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).value(0);
  // Takes what lies between the opening bracket and the first comma, the record argument.
  const QString hex = line.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0);
  ASSERT_EQ(hex.size(), 626);
  // The document field starts at byte 47; the explicit length 8 keeps the terminating zero in the
  // comparison.
  EXPECT_EQ(QByteArray::fromHex(hex.toLatin1()).mid(47, 8), QByteArray("2100001\0", 8));
}

}  // namespace

// The transfer of journal entries into the fake driver: the booking record byte by byte, the
// split sequence of an entry with a cost centre, credit notes and VAT claims, the run's start
// (revenue account, status, batch) and the refusals named at the end.
#include "../../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "FakeOfckControl.h"
#include "GetFirPara.h"
#include "InstallationSettings.h"
#include "JournalTransfer.h"
#include "Messages.h"
#include "TRegistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the transfer step directly, without a journal run. The hooks collect messages, hints and
// beeps in the fixture, the company data lies in memory, and what reached the product is read back
// from the fake driver's log.
class JournalTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(QStringLiteral(FAKE_OFCK_PATH)));
    ASSERT_TRUE(FFake.Ready());
    FFake.Reset();
    // Answers each message with OK, so that no dialog waits for a user, and keeps the texts in
    // their order.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(mrOk);
    });
    TJournalTransfer::SetHintHook([this](const QString& h) { FHints << h; });
    TJournalTransfer::SetBeepHook([this] { ++FBeeps; });
    Company(8400, 1776);
  }
  void TearDown() override {
    // The global points into the object FFir owns, so it is cleared before that object goes.
    GetFir_Para = nullptr;
    FFir.reset();
    // The hooks capture this fixture and must not outlive it.
    Messages::SetHook({});
    TJournalTransfer::SetHintHook({});
    TJournalTransfer::SetBeepHook({});
    BTRVI::ResetToInitialValues();
  }
  // Puts company 1 in place with the given revenue and VAT-claim accounts; 0 stands for no
  // account. A test may call it again to replace the company SetUp made, but has to do so before
  // Prepare, which takes the accounts for the run.
  void Company(int revenue, int vatClaim) {
    GetFir_Para = nullptr;
    auto company = std::make_shared<TMemoryCompanyFile>();
    auto& r = company->Records[1];
    r.SetFieldText(QStringLiteral("FirNr"), QStringLiteral("1"));
    r.SetFieldText(QStringLiteral("ErLoesKonto"), QString::number(revenue));
    r.SetFieldText(QStringLiteral("Kto_Mwst_Nach"), QString::number(vatClaim));
    FFir = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(company, 1));
    GetFir_Para = FFir.get();
  }
  static TJournalRecord Entry(const char* number = "2100001", double gross = 1190, double vat = 190) {
    TJournalRecord e;
    e.Drucknummer = QString::fromLatin1(number);
    // The packed date is year * 65536 + month * 256 + day, here 5 March 2026, which the booking
    // shows as "050326".
    e.DruckDatum = 2026 * 65536 + 3 * 256 + 5;
    e.DebKonto = QStringLiteral("10001");
    e.Gesamtpreis = gross;
    e.MwstWert[0] = vat;
    return e;
  }
  // Returns a step ready to book in batch 7 unless the ini says otherwise. The driver is
  // configured before Prepare asks it for status and batch, and the log is cleared afterwards, so
  // that a test sees only the calls of its own entries.
  std::unique_ptr<TJournalTransfer> Prepared(const QString& ini = QStringLiteral("[Treiber]\nStapel=7\n")) {
    FFake.Configure(ini);
    auto t = std::make_unique<TJournalTransfer>();
    EXPECT_TRUE(t->Prepare(1, nullptr));
    FFake.ClearLog();
    return t;
  }
  // The record of the one OFCK_BuchungEinfuegen call of the log.
  QByteArray BookedRecord(int index = 0) const {
    // With fewer calls than index asks for, value() gives an empty line and the record comes back
    // empty, so the test fails on its comparison instead of reading past the list.
    const QString line = FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).value(index);
    return QByteArray::fromHex(line.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0).toLatin1());
  }
  // Reads a fixed-width field up to its first zero byte, or in full when it has none: offset 108,
  // size 8 gives "8400" from "8400" and four zeros.
  static QByteArray Text(const QByteArray& record, int offset, int size) {
    const QByteArray f = record.mid(offset, size);
    return f.left(f.indexOf('\0') < 0 ? f.size() : f.indexOf('\0'));
  }

  QTemporaryDir FDir;
  TFakeOfckControl FFake{QStringLiteral(FAKE_OFCK_PATH)};
  std::unique_ptr<TGetFir_Para> FFir;
  QStringList FMessages, FHints;
  int FBeeps = 0;
};

TEST_F(JournalTransferTest, AnInvoiceIsOneBookingWithItsRecordByteForByte) {
  auto t = Prepared();
  EXPECT_EQ(t->Batch(), 7);
  EXPECT_TRUE(t->TransferEntry(Entry(), QStringLiteral("Sanierung Heizzentrale")));
  ASSERT_EQ(FFake.Log().size(), 1);
  EXPECT_TRUE(FFake.Log()[0].endsWith(QStringLiteral(", 1) = 1")));
  const QByteArray r = BookedRecord();
  ASSERT_EQ(r.size(), 313);
  // Starting from zeros also checks the bytes no field sets, and gives the texts below their end,
  // as putText copies none.
  QByteArray expected(313, '\0');
  auto putInt = [&](int offset, int32_t v) { std::memcpy(expected.data() + offset, &v, 4); };
  auto putText = [&](int offset, const char* text) { std::memcpy(expected.data() + offset, text, std::strlen(text)); };
  putInt(0, 1);
  putInt(4, 7);
  // The two account kinds: 4 for the customer, 1 for the revenue account.
  putInt(24, 4);
  putInt(28, 1);
  putText(40, "050326");
  putText(47, "2100001");
  putText(64, "Sanierung Heizzentrale");
  putText(100, "10001");
  putText(108, "8400");
  putText(116, "1190,00");
  putText(135, "190,00");
  putText(165, "050326");
  putText(172, "EUR");
  // Compared as hex, so that a failure shows the differing bytes in readable form.
  EXPECT_EQ(r.toHex(), expected.toHex());
  EXPECT_TRUE(t->Refused().isEmpty());
  EXPECT_EQ(FBeeps, 0);
}

// With a cost centre the entry goes out as four calls instead of one. The cost line carries the
// net amount, 1190 - 190 = 1000, while the split line carries gross and VAT.
TEST_F(JournalTransferTest, ACostCentreMakesASplitBooking) {
  auto t = Prepared();
  TJournalRecord e = Entry();
  e.Kostenstelle = 4711;
  EXPECT_TRUE(t->TransferEntry(e, QStringLiteral("Sanierung Heizzentrale")));
  EXPECT_EQ(FFake.Log(),
            (QStringList{
                QStringLiteral("OFCK_SplitStart(1, 7, \"050326\", \"2100001\", 0, 0, \"\", \"050326\", \"EUR\", 0, \"\", \"\") = 1"),
                QStringLiteral("OFCK_SplitEinfuegen(\"10001\", 4, \"8400\", 1, \"1190,00\", \"\", \"190,00\", "
                               "\"Sanierung Heizzentrale\", 0, \"\") = 1"),
                QStringLiteral("OFCK_SplitKobuEinfuegen(\"4711\", \"\", 1, \"1000,00\", \"Sanierung Heizzentrale\", "
                               "\"\", \"\", \"\", \"\", \"\") = 1"),
                QStringLiteral("OFCK_SplitEnde(1, 1) = 1")}));
  // Each call only after the one before it was taken; an open split is no booking.
  struct Case {
    const char* results;
    // The calls expected in the log, the refused one included: after a refused second call, the
    // third and fourth are not made.
    int calls;
  };
  // The last case pins the limit: a result of 0 is a refusal as well, since only a value above 0
  // counts as taken.
  const Case cases[] = {{"OFCK_SplitStart=-5", 1}, {"OFCK_SplitEinfuegen=-12", 2}, {"OFCK_SplitKobuEinfuegen=-23", 3},
                        {"OFCK_SplitEnde=-2", 4}, {"OFCK_SplitEnde=0", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.results);
    FFake.Reset();
    auto u = Prepared(QStringLiteral("[Treiber]\nStapel=7\n[Ergebnisse]\n%1\n").arg(QLatin1String(c.results)));
    EXPECT_FALSE(u->TransferEntry(e, QStringLiteral("x")));
    EXPECT_EQ(FFake.Log().size(), c.calls);
    EXPECT_EQ(u->Refused().size(), 1);
  }
}

// One step books all these entries, so the log grows from block to block; the index given to
// BookedRecord counts the bookings since the log was last cleared.
TEST_F(JournalTransferTest, CreditNotesVatClaimsAndAccounts) {
  auto t = Prepared();
  // A credit note: "Gutschrift" and negative amounts, whatever the head says.
  EXPECT_TRUE(t->TransferEntry(Entry("2100005", -119, -19), QStringLiteral("Sanierung")));
  QByteArray r = BookedRecord(0);
  EXPECT_EQ(Text(r, 64, 36), "Gutschrift");
  EXPECT_EQ(Text(r, 116, 13), "-119,00");
  EXPECT_EQ(Text(r, 135, 13), "-19,00");
  // No head: "Ausgangsrechnung", told with a beep.
  EXPECT_TRUE(t->TransferEntry(Entry("2100002"), std::nullopt));
  EXPECT_EQ(Text(BookedRecord(1), 64, 36), "Ausgangsrechnung");
  EXPECT_EQ(FBeeps, 1);
  EXPECT_EQ(FMessages, QStringList{TJournalTransfer::HeadMissingText()});
  EXPECT_EQ(TJournalTransfer::HeadMissingText(), QStringLiteral("Projekt nicht gefunden\rÜbernahme Buchungstext nicht möglich"));
  // A VAT claim of 50 in 1190: the invoice without it, then the claim on its own account.
  TJournalRecord claim = Entry("2100006");
  // The claim comes off both amounts of the invoice: gross 1190 - 50 = 1140, VAT 190 - 50 = 140.
  claim.MwstNachf = 50;
  // The entry's own revenue account goes before the company's 8400.
  claim.Erloeskonto = 8410;
  FFake.ClearLog();
  EXPECT_TRUE(t->TransferEntry(claim, QStringLiteral("Wartung")));
  ASSERT_EQ(FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).size(), 2);
  r = BookedRecord(0);
  EXPECT_EQ(Text(r, 108, 8), "8410");
  EXPECT_EQ(Text(r, 116, 13), "1140,00");
  EXPECT_EQ(Text(r, 135, 13), "140,00");
  r = BookedRecord(1);
  EXPECT_EQ(Text(r, 64, 36), "MwSt Nachforderung");
  EXPECT_EQ(Text(r, 100, 8), "10001");
  // The claim is booked for the same customer, but against the company's VAT-claim account, with
  // the 50 as its gross amount and no VAT of its own.
  EXPECT_EQ(Text(r, 108, 8), "1776");
  EXPECT_EQ(Text(r, 116, 13), "50,00");
  EXPECT_EQ(Text(r, 135, 13), "");
  EXPECT_EQ(Text(r, 40, 7), "050326");
  EXPECT_EQ(Text(r, 172, 4), "EUR");
  // A refused invoice books no claim (the next run offers the entry again).
  FFake.Configure(QStringLiteral("[Ergebnisse]\nOFCK_BuchungEinfuegen@2100007=-12\n"));
  FFake.ClearLog();
  // The configured refusal holds for this number only. The new ini names no batch, yet the entry
  // is still offered, because the step keeps the batch it got in Prepare.
  claim.Drucknummer = QStringLiteral("2100007");
  EXPECT_FALSE(t->TransferEntry(claim, QStringLiteral("Wartung")));
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).size(), 1);
  EXPECT_EQ(t->Refused(), QStringList{QStringLiteral("2100007: Unzulässiger Bruttobetrag")});
}

// A missing revenue account does not stop the run: the user is asked once at the start, and
// without a choice the bookings go out with an empty counter account.
TEST_F(JournalTransferTest, WithoutAnyRevenueAccountTheCounterAccountStaysEmpty) {
  Company(0, 0);
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=7\n"));  // no account chosen
  TJournalTransfer t;
  ASSERT_TRUE(t.Prepare(1, nullptr));
  // The account is asked for before the batch, so its hint is the first.
  EXPECT_EQ(FHints.value(0), TJournalTransfer::NoRevenueAccountHint());
  EXPECT_TRUE(FHints.contains(TJournalTransfer::ChooseBatchHint()));
  // The result 0 means that no account was picked; Prepare went on to the batch all the same.
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_HoleKonto")),
            QStringList{QStringLiteral("OFCK_HoleKonto(H, 1, 1, \"0\", \"9999\", -1) = 0")});
  EXPECT_TRUE(t.TransferEntry(Entry(), QStringLiteral("x")));
  EXPECT_EQ(Text(BookedRecord(), 108, 8), "");
  // The account chosen at the start becomes the run's.
  FFake.Reset();
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=7\nKonto=8405\n"));
  TJournalTransfer u;
  ASSERT_TRUE(u.Prepare(1, nullptr));
  // The picked account is kept for the run and used for entries that have none of their own.
  EXPECT_EQ(u.RunRevenueAccount(), 8405);
  EXPECT_TRUE(u.TransferEntry(Entry(), QStringLiteral("x")));
  EXPECT_EQ(Text(BookedRecord(), 108, 8), "8405");
}

// Each way Prepare can fail must leave the step closed, so that a later TransferEntry does not
// reach the driver.
TEST_F(JournalTransferTest, ABadStatusOrNoBatchOffersNothing) {
  struct Case {
    const char* ini;
    QStringList messages;
  };
  // A negative status or batch number is an error, whose reason is shown before the no-batch text;
  // a batch of 0 is merely no choice and shows that text alone.
  const Case cases[] = {
      {"[Treiber]\nStatus=-3\n", {QStringLiteral("Datenbank-Fehler"), TJournalTransfer::NoBatchText()}},
      {"[Treiber]\nStapel=0\n", {TJournalTransfer::NoBatchText()}},
      {"[Treiber]\nStapel=-6\n", {QStringLiteral("Unzulässige Stapel-Nummer"), TJournalTransfer::NoBatchText()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    FFake.Reset();
    FFake.Configure(QString::fromLatin1(c.ini));
    FMessages.clear();
    TJournalTransfer t;
    EXPECT_FALSE(t.Prepare(1, nullptr));
    EXPECT_EQ(FMessages, c.messages);
    // Drops the calls Prepare made, so that the empty log below speaks for TransferEntry alone.
    FFake.ClearLog();
    EXPECT_FALSE(t.TransferEntry(Entry(), QStringLiteral("x")));
    EXPECT_TRUE(FFake.Log().isEmpty());
  }
  // Without a driver nothing is prepared, and the run is told so once by the binding.
  ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(QString()));
  FMessages.clear();
  TJournalTransfer none;
  EXPECT_FALSE(none.Prepare(1, nullptr));
  // The list is compared whole: the missing driver is told once, and the no-batch text does not
  // follow it.
  EXPECT_EQ(FMessages, QStringList{TZR_OFCK::NoDriverText()});
}

TEST_F(JournalTransferTest, ValuesThatDoNotFitAreNotHandedOver) {
  auto t = Prepared();
  TJournalRecord longAccount = Entry("2100010");
  // Eight characters, one more than the account field takes.
  longAccount.DebKonto = QStringLiteral("12345678");
  EXPECT_FALSE(t->TransferEntry(longAccount, QStringLiteral("x")));
  // "1234567890,50" has 13 characters, one over the 12 an amount may have.
  TJournalRecord big = Entry("2100011", 1234567890.5, 0);
  EXPECT_FALSE(t->TransferEntry(big, QStringLiteral("x")));
  // Both entries were turned down before the first call, so their reasons are the step's own and
  // not the product's.
  EXPECT_TRUE(FFake.Log().isEmpty());
  ASSERT_EQ(t->Refused().size(), 2);
  EXPECT_TRUE(t->Refused()[0].startsWith(QStringLiteral("2100010: Das Kundenkonto \"12345678\"")));
  EXPECT_TRUE(t->Refused()[1].startsWith(QStringLiteral("2100011: Der Bruttobetrag \"1234567890,50\"")));
  // The booking text is cut to 35 characters, as the product takes it.
  EXPECT_TRUE(t->TransferEntry(Entry(), QString(40, QLatin1Char('x'))));
  // The field is 36 bytes wide, so 35 of the 40 characters leave room for the closing zero.
  EXPECT_EQ(Text(BookedRecord(), 64, 36), QByteArray(35, 'x'));
}

TEST_F(JournalTransferTest, DatesAndTheRegisteredStep) {
  EXPECT_EQ(TJournalTransfer::DateText(2026 * 65536 + 3 * 256 + 5), QStringLiteral("050326"));
  // Only the last two digits of the year are kept: 1999 gives "99".
  EXPECT_EQ(TJournalTransfer::DateText(1999 * 65536 + 12 * 256 + 31), QStringLiteral("311299"));
  // A packed 0 is no date and gives an empty text, not "000000".
  EXPECT_EQ(TJournalTransfer::DateText(0), QString());
  // Emptied first, so that the factory found below can only come from RegisterAccountingTransfer.
  SetJournalTransferFactory({});
  RegisterAccountingTransfer();
  ASSERT_TRUE(HasJournalTransferFactory());
  auto step = MakeJournalTransferStep();
  ASSERT_NE(dynamic_cast<TJournalTransfer*>(step.get()), nullptr);
  SetJournalTransferFactory({});
}

// Both steps use the same driver, so freeing one must not take it away from the other, which has
// already been prepared.
TEST_F(JournalTransferTest, OfTwoStepsOneFreedTheOtherStillBooks) {
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=7\n"));
  auto a = std::make_unique<TJournalTransfer>();
  auto b = std::make_unique<TJournalTransfer>();
  ASSERT_TRUE(b->Prepare(1, nullptr));
  a.reset();
  EXPECT_TRUE(b->TransferEntry(Entry(), QStringLiteral("x")));
  EXPECT_EQ(FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")).size(), 1);
}

}  // namespace

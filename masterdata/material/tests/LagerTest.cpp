// Stock booking and the moving average price as a pure rule, the booking under a record lock
// over real stock files (also from a second process), and the store list lines.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "../../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Lager.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "TVABoundControls.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "MasterDataFiles.h"
#include "TestDataRoot.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// Checks stock booking on three levels. The first tests run the booking arithmetic on plain
// structs, without a file. The next ones put rows into real stock files and book them by record
// position, where the row is reread, locked and written; forked processes play the other
// workstation. The last ones work the stock window through its buttons and compare what it shows
// with what a fresh access finds in the file. Messages collect in FMessages and questions are
// answered from FAnswer, so a test can assert what the user was told and decide the reply.
TEST(StockBooking, MovingAverageAndQuantities) {
  struct Case {
    const char* what;
    // The first four numbers go into the booking, average is the value before it. The row
    // initialisers run Zugang, Abgang, Verbestand, Lagermenge: {4, 2, 8, 10} with receipt 3 and
    // issue 1 has to end as {7, 3, 10, 12}.
    double total, receipt, issue, price, average;
    TStockRow before;
    // Receipt and old stock are weighted: (10 * 7 + 10 * 5) / 20 = 6. A negative total does not
    // weigh in, so with -2 in stock and 5 received at 3.00 the average is 3.00. Where total and
    // receipt come to -2, as with 10 and -12, the old 5.00 stays.
    double wantAverage;
    TStockRow want;
  } cases[] = {
      {"10 @ 5.00 + 10 @ 7.00", 10, 10, 0, 7.0, 5.0, {0, 0, 10, 10}, 6.0, {10, 0, 20, 20}},
      {"total 0 + 5 @ 4.00", 0, 5, 0, 4.0, 9.0, {0, 0, 0, 0}, 4.0, {5, 0, 5, 5}},
      {"total -2 + 5 @ 3.00", -2, 5, 0, 3.0, 8.0, {0, 2, -2, -2}, 3.0, {5, 2, 3, 3}},
      {"total 10, receipt -12", 10, -12, 0, 2.0, 5.0, {0, 0, 10, 10}, 5.0, {-12, 0, -2, -2}},
      {"receipt 3, issue 1", 10, 3, 1, 5.0, 5.0, {4, 2, 8, 10}, 5.0, {7, 3, 10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStockRow row = c.before;
    TStockPrices prices{c.average, 1.0};
    ApplyStockBooking(row, prices, {c.total, c.receipt, c.issue, c.price});
    EXPECT_DOUBLE_EQ(prices.Durchschnitt, c.wantAverage);
    // EKPreis takes the booking price even where the average stays: the receipt of -12 keeps 5.00
    // as average but sets EKPreis to 2.00.
    EXPECT_DOUBLE_EQ(prices.EKPreis, c.price);
    EXPECT_DOUBLE_EQ(row.Zugang, c.want.Zugang);
    EXPECT_DOUBLE_EQ(row.Abgang, c.want.Abgang);
    EXPECT_DOUBLE_EQ(row.Verbestand, c.want.Verbestand);
    EXPECT_DOUBLE_EQ(row.Lagermenge, c.want.Lagermenge);
  }
}

TEST(StockBooking, NoAverageYetStartsFromTheLastPriceAndIssuesLeavePricesAlone) {
  TStockRow row{0, 0, 10, 10};
  TStockPrices prices{0, 5.0};
  // With an average of 0 the last price of 5.00 values the stock on hand: (10 * 7 + 10 * 5) / 20 =
  // 6. Otherwise the old stock would count as free and the average come out at 3.50.
  ApplyStockBooking(row, prices, {10, 10, 0, 7.0});
  EXPECT_DOUBLE_EQ(prices.Durchschnitt, 6.0);
  prices = {6.0, 7.0};
  // A booking without a receipt must ignore its price, so the 99.00 reaches neither field. The
  // quantity goes on from the booking above: 10 + 10 - 4 = 16.
  ApplyStockBooking(row, prices, {20, 0, 4, 99.0});
  EXPECT_DOUBLE_EQ(prices.Durchschnitt, 6.0);
  EXPECT_DOUBLE_EQ(prices.EKPreis, 7.0);
  EXPECT_DOUBLE_EQ(row.Lagermenge, 16);
}

TEST(StockBooking, ZeroStockShowsAndCountsTheAvailableQuantity) {
  TStockRow row{0, 0, 8, 0};
  EXPECT_DOUBLE_EQ(StockRowQuantity(row), 8);
  ApplyStockDisplayRule(row);
  EXPECT_DOUBLE_EQ(row.Lagermenge, 8);
  row = {0, 0, 8, 3};
  EXPECT_DOUBLE_EQ(StockRowQuantity(row), 3);
}

class StockFiles : public TMasterDataFiles {
 protected:
  // Opens the stock file on the row of store 1 of article 4711 and gives its position.
  int OpenRow(TVAccess& lags) {
    EXPECT_TRUE(FFc->OpenTable(8, &lags));
    lags.ClearBuffer();
    lags.SetIndexNumber(2);
    // The blanks belong to the key: the store number is filled up to ten characters and the
    // article number follows. Index 2 is the one searched by this key.
    lags.SetFieldValue(QStringLiteral("LAGERKEY"), QStringLiteral("1         4711"));
    EXPECT_EQ(lags.GetEqual(), 0);
    return lags.Position();
  }
  void AddStock(const QString& lagermenge, const QString& verbestand) {
    // ZUGANG starts at 2 rather than 0, so that a booking that overwrites the sum instead of
    // adding to it is noticed.
    AddRow(8, {{"LAGERNR", "1"}, {"L_KONTO", "4711"}, {"LAGERKEY", "1         4711"},
               {"LAGERMENGE", lagermenge}, {"VERBESTAND", verbestand}, {"ZUGANG", "2"}});
  }
  TStockRow Stored() {
    // A fresh access reads the file itself, so a booking that changed just the buffer of the
    // caller's access would not pass.
    TVAccess a;
    OpenRow(a);
    return ReadStockRow(a);
  }

};

TEST_F(StockFiles, BookingRereadsTheRowAppliesTheDisplayRuleAndWritesIt) {
  AddStock(QStringLiteral("0"), QStringLiteral("8"));
  TVAccess lags;
  const int pos = OpenRow(lags);
  TStockPrices prices{5.0, 5.0};
  TStockRow booked;
  ASSERT_EQ(BookStockRow(lags, pos, {8, 3, 1, 7.0}, prices, &booked), 0);
  const TStockRow row = Stored();
  EXPECT_DOUBLE_EQ(row.Lagermenge, 10);  // 8 shown for 0, +3 -1
  EXPECT_DOUBLE_EQ(row.Verbestand, 10);
  EXPECT_DOUBLE_EQ(row.Zugang, 5);
  EXPECT_DOUBLE_EQ(row.Abgang, 1);
  EXPECT_DOUBLE_EQ(booked.Lagermenge, 10);
  // The receipt alone is weighted against the old total: 21 + 40 = 61 over 11, about 5.55. The
  // issue of 1 lowers the quantity but does not enter the average.
  EXPECT_NEAR(prices.Durchschnitt, (3 * 7.0 + 5.0 * 8) / 11, 1e-9);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

TEST_F(StockFiles, ARowHeldElsewhereIsToldAndNothingIsBooked) {
  AddStock(QStringLiteral("10"), QStringLiteral("10"));
  TVAccess holder;
  const int pos = OpenRow(holder);
  holder.SetPosition(pos);
  // The read with 200 keeps the row locked for this access until Unlock, even against another
  // access of the same process.
  ASSERT_EQ(holder.GetDirect(200), 0);

  TVAccess lags;
  OpenRow(lags);
  TStockPrices prices{5.0, 5.0};
  // Without the lock the call returns the status, tells the user and leaves the prices as passed
  // in. Prices changed before the write would give the article an average for goods that were not
  // booked.
  EXPECT_EQ(BookStockRow(lags, pos, {10, 10, 0, 7.0}, prices), B_RECORD_IN_USE);
  EXPECT_EQ(FMessages, QStringList{StockLockedText()});
  EXPECT_DOUBLE_EQ(prices.Durchschnitt, 5.0);
  EXPECT_DOUBLE_EQ(prices.EKPreis, 5.0);
  EXPECT_DOUBLE_EQ(Stored().Lagermenge, 10);

  ASSERT_EQ(holder.Unlock(0), 0);
  FMessages.clear();
  EXPECT_EQ(BookStockRow(lags, pos, {10, 10, 0, 7.0}, prices), 0);
  EXPECT_DOUBLE_EQ(Stored().Lagermenge, 20);
  EXPECT_DOUBLE_EQ(prices.Durchschnitt, 6.0);
}

TEST_F(StockFiles, TwoProcessesBookingOneRowLoseNoReceipt) {
  AddStock(QStringLiteral("10"), QStringLiteral("10"));
  TVAccess lags;
  const int pos = OpenRow(lags);  // shown before the other station books
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child opens its own access and reports through its exit status, since a failed expectation
  // here would not reach the parent's test result. _exit leaves without running the exit handlers
  // inherited from the parent.
  if (child == 0) {
    TVAccess other;
    int status = 1;
    if (FFc->OpenTable(8, &other)) {
      TStockPrices p{5.0, 5.0};
      status = BookStockRow(other, pos, {10, 5, 0, 5.0}, p);
    }
    other.Close();
    _exit(status == 0 ? 0 : 1);
  }
  int wstatus = 0;
  // Waiting here fixes the order: the child's 5 are in the file before the parent books, while
  // lags still holds the row with 10.
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  ASSERT_EQ(WEXITSTATUS(wstatus), 0);
  TStockPrices prices{5.0, 5.0};
  // The booking has to start from the stored row: 15 + 7 = 22, and Zugang 2 + 5 + 7 = 14. Working
  // from the buffer read at the start would store 17 and 9 and lose the child's receipt.
  ASSERT_EQ(BookStockRow(lags, pos, {15, 7, 0, 5.0}, prices), 0);
  EXPECT_DOUBLE_EQ(Stored().Lagermenge, 22);
  EXPECT_DOUBLE_EQ(Stored().Zugang, 14);
}

TEST_F(StockFiles, AnotherProcessHoldingTheRowIsReported) {
  AddStock(QStringLiteral("10"), QStringLiteral("10"));
  TVAccess lags;
  const int pos = OpenRow(lags);
  // Two pipes replace a fixed wait: over up the child tells whether it holds the lock, over down
  // the parent tells it to let go.
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TVAccess other;
    char ok = FFc->OpenTable(8, &other) ? 'y' : 'n';
    other.SetPosition(pos);
    if (other.GetDirect(200) != 0) ok = 'n';
    (void)!write(up[1], &ok, 1);
    char c;
    (void)!read(down[0], &c, 1);
    other.Unlock(0);
    other.Close();
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child has tried the lock, so the booking below cannot come too early. With an
  // 'n' the row is not held and the test would prove nothing.
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  TStockPrices prices{5.0, 5.0};
  EXPECT_EQ(BookStockRow(lags, pos, {10, 5, 0, 5.0}, prices), B_RECORD_IN_USE);
  EXPECT_EQ(FMessages, QStringList{StockLockedText()});
  (void)!write(down[1], "x", 1);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  EXPECT_DOUBLE_EQ(Stored().Lagermenge, 10);
}

TEST_F(StockFiles, TotalCountsAvailableForZeroStockAndOnlyTheArticlesRows) {
  AddStock(QStringLiteral("0"), QStringLiteral("8"));
  AddRow(8, {{"LAGERNR", "2"}, {"L_KONTO", "4711"}, {"LAGERKEY", "2         4711"}, {"LAGERMENGE", "5"}, {"VERBESTAND", "1"}});
  AddRow(8, {{"LAGERNR", "1"}, {"L_KONTO", "47110"}, {"LAGERKEY", "1         47110"}, {"LAGERMENGE", "100"}});
  TVAccess lags;
  ASSERT_TRUE(FFc->OpenTable(8, &lags));
  // Store 1 counts its available 8 for a stock of 0, store 2 its stock of 5 and not the available
  // 1. Article 47110 begins with 4711, so a comparison by prefix would add its 100.
  EXPECT_DOUBLE_EQ(RecalcStockTotal(lags, QStringLiteral("4711")), 13);
  EXPECT_DOUBLE_EQ(RecalcStockTotal(lags, QStringLiteral("0815")), 0);
}

TEST_F(StockFiles, SavingARowReportsEveryRefusedWrite) {
  AddStock(QStringLiteral("10"), QStringLiteral("10"));
  TVAccess lags;
  ASSERT_TRUE(FFc->OpenTable(8, &lags));
  int pos = 0;
  lags.ClearBuffer();
  EXPECT_EQ(SaveStockRow(lags, QStringLiteral("4711"), true, &pos), -1);  // no store number
  EXPECT_EQ(FMessages.size(), 1);

  lags.ClearBuffer();
  lags.SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("1"));
  // Store 1 already has its row for 4711, so the file refuses the key. pos stays 0, and a refused
  // row cannot be mistaken for a stored one.
  EXPECT_EQ(SaveStockRow(lags, QStringLiteral("4711"), true, &pos), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(pos, 0);
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(FMessages.last().contains(QStringLiteral("Status 5")));

  lags.ClearBuffer();
  lags.SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("3"));
  lags.SetFieldValue(QStringLiteral("LAGERMENGE"), QStringLiteral("4"));
  // The blanks around the article number must go before the key is built, or a search for 4711
  // would miss the row.
  ASSERT_EQ(SaveStockRow(lags, QStringLiteral(" 4711 "), true, &pos), 0);
  EXPECT_NE(pos, 0);
  EXPECT_EQ(lags.FieldValue(QStringLiteral("LAGERKEY")).trimmed(), QStringLiteral("3         4711"));
  EXPECT_EQ(StockKey(QStringLiteral("3"), QStringLiteral("4711")).size(), 25);
  EXPECT_DOUBLE_EQ(RecalcStockTotal(lags, QStringLiteral("4711")), 14);
  EXPECT_EQ(FMessages.size(), 2);
}

TEST_F(StockFiles, StoreListLinesLeaveOutEmptyNumbers) {
  TVAccess lli;
  ASSERT_TRUE(FFc->OpenTable(55, &lli));
  TDataModuleLager dm;
  EXPECT_EQ(dm.MaxLager, 500);
  EXPECT_FALSE(dm.MakeOK);
  EXPECT_EQ(dm.LagerAccess, nullptr);
  dm.ListeAccess = &lli;
  dm.LagerListe << QStringLiteral("alt");
  // The leftover line shows that the list is emptied even when there is nothing to read and the
  // call returns false.
  EXPECT_FALSE(dm.ReadLagerListe());
  EXPECT_TRUE(dm.LagerListe.isEmpty());

  // Read by search term, so that the store without a number is met first.
  AddRow(55, {{"Konto", "2"}, {"Key", "B"}, {"Name", "Außenlager"}, {"Ort", "Halle 2"}});
  AddRow(55, {{"Konto", ""}, {"Key", "A"}, {"Name", "ohne Nummer"}});
  AddRow(55, {{"Konto", "1"}, {"Key", "C"}, {"Name", "Hauptlager"}});
  // By search term the stores come as the one without a number, then 2, then 1. Expecting 2 before
  // 1 shows that the reading keeps the index set here and passes over an empty number instead of
  // stopping at it.
  lli.SetIndexNumber(1);
  ASSERT_TRUE(dm.ReadLagerListe());
  EXPECT_EQ(dm.LagerListe, (QStringList{QStringLiteral("2") + QString(10, QLatin1Char(' ')) + QStringLiteral("Außenlager"),
                                        QStringLiteral("1") + QString(10, QLatin1Char(' ')) + QStringLiteral("Hauptlager")}));
}


// The stock window over real files: opened for article 4711 with stores 1 and 2 in the list.
class StockWindow : public StockFiles {
 protected:
  void SetUp() override {
    StockFiles::SetUp();
    AddRow(55, {{"Konto", "1"}, {"Key", "HAUPT"}, {"Name", "Hauptlager"}, {"Ort", "Halle 1"}});
    AddRow(55, {{"Konto", "2"}, {"Key", "WAGEN"}, {"Name", "Fahrzeug"}, {"Ort", "Hof"}});
  }
  void AddStore(const char* nr, const QString& lagermenge, const QString& verbestand) {
    AddRow(8, {{"LAGERNR", nr}, {"L_KONTO", "4711"}, {"LAGERKEY", StockKey(QString::fromLatin1(nr), "4711")},
               {"LAGERMENGE", lagermenge}, {"VERBESTAND", verbestand}});
  }
  std::unique_ptr<TLager> Open(const QString& main, double total = 0) {
    auto w = std::make_unique<TLager>();
    // The input goes in before show(): when Open returns, the window has already chosen its row or
    // asked about a missing one.
    w->ArtikelNr = QStringLiteral("4711");
    w->Hauptlager = main;
    w->GesamtMenge = total;
    w->EKDurchschnitt = 5.0;
    w->EKPreis = 5.0;
    w->show();
    return w;
  }
  static QString Shown(TLager& w, const char* field) { return w.Field(QString::fromLatin1(field))->text().trimmed(); }
  int RowOf(const char* store) {
    TVAccess a;
    EXPECT_TRUE(FFc->OpenTable(8, &a));
    a.ClearBuffer();
    a.SetIndexNumber(2);
    a.SetFieldValue(QStringLiteral("LAGERKEY"), StockKey(QString::fromLatin1(store), "4711"));
    // 0 means that the store has no row; the tests use this to ask whether a row exists.
    return a.GetEqual() == 0 ? a.Position() : 0;
  }
  TStockRow StoredOf(const char* store) {
    TVAccess a;
    EXPECT_TRUE(FFc->OpenTable(8, &a));
    a.SetPosition(RowOf(store));
    EXPECT_EQ(a.GetDirect(), 0);
    return ReadStockRow(a);
  }
};

TEST_F(StockWindow, OpensOnTheMainStoresOwnRowAndShowsAvailableForZeroStock) {
  AddStore("1", QStringLiteral("0"), QStringLiteral("8"));
  AddStore("2", QStringLiteral("5"), QStringLiteral("5"));
  auto w = Open(QStringLiteral("2"), 13);
  // Layouts as the tests meet them: 1 while a row is shown, 2 while a delete waits for its second
  // click, 3 while a new row or a booking is entered, 4 when no row exists and none was started.
  EXPECT_EQ(w->Layout(), 1);
  EXPECT_EQ(w->CurrentRow(), RowOf("2"));
  EXPECT_EQ(Shown(*w, "LAGERNR"), QStringLiteral("2"));
  EXPECT_EQ(w->CBLager->currentText().left(1), QStringLiteral("2"));
  w->GoToRow(RowOf("1"));
  EXPECT_EQ(Shown(*w, "LAGERNR"), QStringLiteral("1"));
  EXPECT_EQ(Shown(*w, "LAGERMENGE").toDouble(), 8);
  w->RecalcTotal();
  EXPECT_DOUBLE_EQ(w->GesamtMenge, 13);
  w->BeendenClick();
  EXPECT_EQ(w->GewaehltePosition, 0);
  EXPECT_EQ(StoredOf("1").Lagermenge, 0);  // shown, never written
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

TEST_F(StockWindow, ANewRowIsTakenOverEvenWhenTheWindowIsLeftWithBeenden) {
  auto w = Open(QString(), 7);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Kein Lager zu diesem Artikel gefunden!")));
  ASSERT_TRUE(w->NewRowPending());
  EXPECT_EQ(w->Layout(), 3);
  w->CBLager->setCurrentIndex(1);
  EXPECT_EQ(Shown(*w, "LAGERNAME"), QStringLiteral("Fahrzeug"));
  EXPECT_EQ(Shown(*w, "LAGERORT"), QStringLiteral("Hof"));
  w->SpeichernClick();
  EXPECT_EQ(w->Layout(), 1);
  EXPECT_FALSE(w->NewRowPending());
  w->BeendenClick();
  EXPECT_EQ(w->GewaehltePosition, RowOf("2"));
  EXPECT_EQ(w->GewaehltesLager, QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(w->GesamtMenge, 7);
  // The total of 7 passed in becomes the stock of the article's first row, and GesamtMenge stays 7
  // instead of growing to 14.
  EXPECT_DOUBLE_EQ(StoredOf("2").Lagermenge, 7);
}

TEST_F(StockWindow, ARefusedSecondRowForOneStoreIsReportedAndNotTakenOver) {
  AddStore("1", QStringLiteral("4"), QStringLiteral("4"));
  auto w = Open(QStringLiteral("1"), 4);
  w->AnlegenClick();
  w->CBLager->setCurrentIndex(0);
  w->SpeichernClick();
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral("Status 5")));
  EXPECT_EQ(w->GewaehltePosition, 0);
  EXPECT_TRUE(w->NewRowPending());  // the row stays open
  EXPECT_EQ(w->Layout(), 3);
}

TEST_F(StockWindow, NoRowDeclinedLeavesOnlyAnlegenAndAnEmptyStoreListIsTold) {
  FAnswer = mrNo;
  {
    auto w = Open(QString());
    EXPECT_FALSE(w->RowExists());
    EXPECT_EQ(w->Layout(), 4);
    EXPECT_TRUE(w->Button("Anlegen")->isVisibleTo(w.get()));
    EXPECT_FALSE(w->Button("Buchen")->isVisibleTo(w.get()));
  }
  TVAccess lli;
  ASSERT_TRUE(FFc->OpenTable(55, &lli));
  while (lli.GetFirst() == 0) ASSERT_EQ(lli.Delete(), 0);
  FMessages.clear();
  auto w = Open(QString());
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(FMessages[1].startsWith(QStringLiteral("\"Daten - Lagerliste\" überprüfen / eintragen!")));
}

TEST_F(StockWindow, BookingWaitsForARowHeldElsewhereAndThenBooksOntoTheStoredRow) {
  AddStore("1", QStringLiteral("10"), QStringLiteral("10"));
  auto w = Open(QStringLiteral("1"), 10);
  const int pos = RowOf("1");
  w->BuchenClick();
  ASSERT_TRUE(w->Booking());
  EXPECT_EQ(w->EEK->text(), QStringLiteral("5,00"));
  w->EZugang->setText(QStringLiteral("10"));
  w->EAbgang->setText(QStringLiteral("0"));
  w->EEK->setText(QStringLiteral("7,00"));
  {
    TLockHolderProcess other;
    // The returned pointer keeps the access, and with it the lock, alive in the other process
    // until this block ends. A shared_ptr<void> made from a shared_ptr<TVAccess> still destroys a
    // TVAccess, because the deleter goes with it.
    ASSERT_TRUE(other.Start([&]() -> std::shared_ptr<void> {
      auto a = std::make_shared<TVAccess>();
      if (!FFc->OpenTable(8, a.get())) return nullptr;
      a->SetPosition(pos);
      return a->GetDirect(200) == 0 ? a : nullptr;
    }));
    w->SpeichernClick();
    EXPECT_EQ(FMessages, QStringList{StockLockedText()});
    EXPECT_TRUE(w->Booking());
    EXPECT_EQ(w->Layout(), 3);
    EXPECT_DOUBLE_EQ(StoredOf("1").Lagermenge, 10);
    EXPECT_DOUBLE_EQ(w->EKDurchschnitt, 5.0);
  }
  // Nothing is typed again: the refused click has to leave booking mode and input in place. Now 10
  // + 10 = 20 and (70 + 50) / 20 = 6.00.
  w->SpeichernClick();
  EXPECT_FALSE(w->Booking());
  EXPECT_EQ(w->Layout(), 1);
  EXPECT_DOUBLE_EQ(StoredOf("1").Lagermenge, 20);
  EXPECT_DOUBLE_EQ(w->GesamtMenge, 20);
  EXPECT_DOUBLE_EQ(w->EKDurchschnitt, 6.0);
  EXPECT_DOUBLE_EQ(w->EKPreis, 7.0);
  EXPECT_EQ(Shown(*w, "ZUGANG").toDouble(), 10);
}

TEST_F(StockWindow, OnlyDeletingTheMainStoresRowReportsTheMainStoreGone) {
  AddStore("1", QStringLiteral("4"), QStringLiteral("4"));
  AddStore("2", QStringLiteral("3"), QStringLiteral("3"));
  auto w = Open(QStringLiteral("1"), 7);
  w->GoToRow(RowOf("2"));
  // The first click arms the delete and the second carries it out; NichtLoeschenClick in between
  // takes it back, so two more clicks are needed below.
  w->LoeschenClick();
  EXPECT_TRUE(w->DeletePending());
  EXPECT_EQ(w->Layout(), 2);
  w->NichtLoeschenClick();
  EXPECT_NE(RowOf("2"), 0);
  w->LoeschenClick();
  w->LoeschenClick();
  EXPECT_EQ(RowOf("2"), 0);
  EXPECT_DOUBLE_EQ(w->GesamtMenge, 4);
  // The flag concerns the main store alone: losing store 2 lowers the total from 7 to 4 and leaves
  // it unset, losing store 1 sets it.
  EXPECT_FALSE(w->LagerGeloescht);
  w->GoToRow(RowOf("1"));
  w->LoeschenClick();
  w->LoeschenClick();
  EXPECT_TRUE(w->LagerGeloescht);
  EXPECT_DOUBLE_EQ(w->GesamtMenge, 0);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

}  // namespace

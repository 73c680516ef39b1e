/*
 * Prepares the records and a complete booking request, runs the booking and reads the results back
 * from the files. SetUp installs the message hook before it writes records, and creates Bookings
 * last. A test changes Request, queues Answers, calls Book and then checks Shown and the files.
 * Answers are used up in the order the questions come, so a queue must follow that order. The
 * reading helpers open their own access on each call, so they see what was stored and not a buffer
 * held by Bookings.
 */
#pragma once
// A data root for the bookings' tests: a project head "4711" of customer "10001" with its totals,
// the customer, material 1000 with a stock row in store "01", and a request for an invoice
// numbered "R-100" booked on 15.03.2025. Questions are answered from a queue (No when empty);
// every message shown is kept.

#include <QDate>

#include <deque>
#include <memory>

#include "Bookings.h"
#include "DateTimeUtil.h"
#include "DocPrintRoot.h"
#include "LongTextStore.h"

class TBookingFixture : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      // Only a message that offers Yes takes an answer from the queue. Plain notices return OK and
      // leave it alone, so tests queue answers for questions only.
      if (m.Buttons & mbYes) {
        if (Answers.empty()) return int(mrNo);
        const bool yes = Answers.front();
        Answers.pop_front();
        return int(yes ? mrYes : mrNo);
      }
      return int(mrOk);
    });
    {
      auto head = Open(17);
      HeadPos = InsertHead(*head, QStringLiteral("4711"), QStringLiteral("10001"));
    }
    {
      auto deb = Open(3);
      deb->ClearBuffer();
      Put(*deb, "KZ", QStringLiteral("D"));
      Put(*deb, "Konto", QStringLiteral("10001"));
      Put(*deb, "Key", QStringLiteral("MUELLER"));
      Put(*deb, "Faellig", QStringLiteral("30"));
      EXPECT_EQ(deb->Insert(), 0);
    }
    AddMaterial(QStringLiteral("1000"), 100, QStringLiteral("01"));
    // The material and its store row both start at 100, so a booking must lower the two alike.
    AddStockRow(QStringLiteral("1000"), QStringLiteral("01"), 100, 100);
    Request.DocType = QStringLiteral("Rechnung");
    Request.HeadPosition = HeadPos;
    // The booking date lies in March and the invoice date in February, which lets a test tell
    // which of them a field was filled from.
    Request.BookingDate = QStringLiteral("15.03.2025");
    Request.Journal = true;
    Request.Head.Konto = QStringLiteral("10001");
    Request.Head.Key = QStringLiteral("4711");
    Request.Head.RechnNr = QStringLiteral("R-100");
    Request.Head.Bezeichn = QStringLiteral("Müller GmbH");
    Request.Head.Branche = QStringLiteral("Heizungsbau");
    Request.Head.Datum = QStringLiteral("28.02.2025");
    // The same day as Datum, but as a day number written as text.
    Request.Head.RechDateText = QString::number(DateTimeUtil::EncodeDate(2025, 2, 28));
    Request.Head.MwSt = 19;
    Request.Head.MwSt7 = 7;
    // VAT and gross total: 1190 - 190 leaves the net value of 1000 that the journal tests expect.
    Request.Head.Summe06 = 190;
    Request.Head.Summe09 = 1190;
    Request.Head.KennZ = QStringLiteral("P");
    Request.Company.Erloeskonto = QStringLiteral("8400");
    Request.User = QStringLiteral("Anna");
    Bookings = std::make_unique<TDocBookings>();
    Bookings->RetryMs = 300;
  }
  void TearDown() override {
    // Bookings goes before the data root it works on is torn down.
    Bookings.reset();
    TDocPrintRoot::TearDown();
  }

  // Writes the material record only. A row for its store needs AddStockRow as well.
  void AddMaterial(const QString& konto, double stock, const QString& store) {
    auto mat = Open(6);
    mat->ClearBuffer();
    Put(*mat, "M_Konto", konto);
    Put(*mat, "Bezeichn", QStringLiteral("Kupferrohr ") + konto);
    Put(*mat, "Bez2", QStringLiteral("15 mm"));
    Put(*mat, "LagerPlatz", store);
    Put(*mat, "Lagermenge", TVAFieldCodec::FormatNumber(stock, 15));
    EXPECT_EQ(mat->Insert(), 0);
  }
  void AddStockRow(const QString& konto, const QString& store, double lagermenge, double verbestand) {
    auto lag = Open(8);
    lag->ClearBuffer();
    Put(*lag, "LAGERNR", store);
    Put(*lag, "L_KONTO", konto);
    // The store is padded to ten characters before the account follows: "01" and "1000" give "01",
    // eight blanks and "1000".
    Put(*lag, "LAGERKEY", store.leftJustified(10) + konto);
    Put(*lag, "LAGERMENGE", TVAFieldCodec::FormatNumber(lagermenge, 15));
    Put(*lag, "VERBESTAND", TVAFieldCodec::FormatNumber(verbestand, 15));
    EXPECT_EQ(lag->Insert(), 0);
  }
  // Net is the price of one unit, not of the line: 3 at 9.80 are booked as 29.40.
  static StatEntry Material(const QString& konto, double quantity, double net) {
    StatEntry e;
    e.Kind = QLatin1Char('M');
    e.Account = konto;
    e.Text1 = QStringLiteral("Rohr");
    e.Text2 = QStringLiteral("verzinkt");
    e.Quantity = quantity;
    e.Net = net;
    return e;
  }
  // The field of the first record of a file read through key 0 with the given key fields.
  double MatNumber(const QString& konto, const char* field) {
    auto mat = Open(6);
    mat->ClearBuffer();
    Put(*mat, "M_Konto", konto);
    EXPECT_EQ(mat->GetEqual(), 0);
    return Number(*mat, field);
  }
  // Finds the row by account and store through index 3, so the padded LAGERKEY is not needed. A
  // missing row fails the test but still returns a number.
  double StockNumber(const QString& konto, const QString& store, const char* field) {
    auto lag = Open(8);
    lag->ClearBuffer();
    Put(*lag, "L_KONTO", konto);
    Put(*lag, "LAGERNR", store);
    lag->SetIndexNumber(3);
    EXPECT_EQ(lag->GetEqual(), 0);
    return Number(*lag, field);
  }
  int Count(int fileNumber) {
    auto f = Open(fileNumber);
    int n = 0;
    // The walk ends at the first status other than 0, so an empty file gives 0.
    for (int s = f->GetFirst(); s == 0; s = f->GetNext()) ++n;
    return n;
  }
  // The journal entry of the number (current layout); false when there is none.
  bool JournalEntryOf(const QString& number, std::unique_ptr<TVAccess>& jou) {
    // The access is handed over even when nothing is found. On success it stands on the entry, and
    // a test may change and update it.
    jou = Open(37);
    jou->ClearBuffer();
    Put(*jou, "Drucknummer", number);
    jou->SetIndexNumber(3);
    return jou->GetEqual() == 0;
  }
  // The part-payment entries of the project in key order.
  std::vector<std::unique_ptr<TVAccess>> Entries() {
    std::vector<std::unique_ptr<TVAccess>> all;
    auto z = Open(25);
    for (int s = z->GetFirst(); s == 0; s = z->GetNext()) {
      if (Text(*z, "KZ") != QLatin1String("Z")) continue;
      auto copy = Open(25);
      // Each entry gets an access of its own, placed by record position, so the results stay valid
      // while the walk moves on.
      copy->SetPosition(z->Position());
      EXPECT_EQ(copy->GetDirect(), 0);
      all.push_back(std::move(copy));
    }
    return all;
  }
  bool Book(bool* booked = nullptr) { return Bookings->Book(Request, {}, booked); }

  int32_t HeadPos = 0;
  TBookingRequest Request;
  std::unique_ptr<TDocBookings> Bookings;
  std::deque<bool> Answers;
};

// The demo root's project 1002 as the bookings see it: the final invoice after parts 1 and 2
// books its journal entry beside theirs and takes its copper pipe from store "01", once; a
// reprint asks before anything is booked again.
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "Bookings.h"
#include "DemoRoot.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"

namespace {

// Record fields come back as text, so padding is trimmed and the codec parses the rest before a
// comparison as a number.
double DemoBookingNumber(const TVAccess& a, const char* name) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QLatin1String(name)).trimmed(), v);
  return v;
}

TEST(DemoBookings, TheFinalInvoiceOf1002BooksOnceAndAReprintAsks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRoot(root));
  QStringList questions;
  // Only boxes that offer Yes are recorded, and each is answered No; plain notices get OK and
  // leave the list alone. The list's size is therefore the number of questions asked.
  Messages::SetHook([&](const TMessageRecord& m) {
    if (m.Buttons & mbYes) questions << m.Text;
    return int((m.Buttons & mbYes) ? mrNo : mrOk);
  });
  {
    // The inner block ends the life of the tables and then of fc, which is declared before them,
    // while the hook is still set.
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head, pos, jou, lag;
    ASSERT_TRUE(ReadDemoHead(fc, head, QStringLiteral("1002")));
    TBookingRequest r;
    r.DocType = QStringLiteral("SchlussRech");
    r.PartNumber = 3;
    r.HeadPosition = head.Position();
    r.BookingDate = QStringLiteral("15.03.2025");
    r.Journal = r.Material = true;
    r.StandardStore = false;
    r.StoreText = QStringLiteral("01         Baustellenlager");
    r.Head = TBookingHead::FromRecord(head);
    r.Head.RechnNr = QStringLiteral("2100023");
    r.Head.Summe09 = 4760;
    r.Head.Summe06 = 760;
    // The pipe position of the invoice: material 1000, 12 m in part 3.
    ASSERT_TRUE(fc.OpenTable(20, &pos));
    pos.SetIndexNumber(3);
    pos.ClearBuffer();
    pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
    pos.SetFieldValue(QStringLiteral("POS_KONTO"), QStringLiteral("1000"));
    bool inProject = false;
    // The key holds no project, so the walk passes the pipe positions of other projects too.
    // GetNext runs on past the key, hence the check of POS_KONTO on each step.
    for (int s = pos.GetEqual(); s == 0 && pos.FieldValue(QStringLiteral("POS_KONTO")).trimmed() == QLatin1String("1000");
         s = pos.GetNext())
      inProject = inProject || pos.FieldValue(QStringLiteral("KOMMNR")).trimmed() == QLatin1String("1002");
    EXPECT_TRUE(inProject);
    StatEntry e;
    e.Kind = QLatin1Char('M');
    e.Account = QStringLiteral("1000");
    e.Quantity = 12;
    e.Net = 28.5;
    r.Entries = {e};

    TDocBookings bookings;
    // Book's return value and this flag are separate: the reprint below must also return true,
    // although every question is answered No.
    bool booked = false;
    ASSERT_TRUE(bookings.Book(r, {}, &booked));
    EXPECT_TRUE(booked);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(fc.OpenTable(37, &jou));
    int entries = 0;
    // Counts over the whole journal: the entries of parts 1 and 2 plus the one just booked make 3.
    for (int s = jou.GetFirst(); s == 0; s = jou.GetNext())
      if (jou.FieldValue(QStringLiteral("AuftragsNr")).trimmed() == QLatin1String("1002")) ++entries;
    EXPECT_EQ(entries, 3);
    ASSERT_TRUE(fc.OpenTable(8, &lag));
    lag.SetIndexNumber(3);
    lag.ClearBuffer();
    lag.SetFieldValue(QStringLiteral("L_KONTO"), QStringLiteral("1000"));
    lag.SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("01"));
    ASSERT_EQ(lag.GetEqual(), 0);
    // Taking 12 m once from 50 leaves 38; a second withdrawal would leave 26.
    EXPECT_DOUBLE_EQ(DemoBookingNumber(lag, "LAGERMENGE"), 38);

    // The reprint asks for the part's entry, the journal entry and the stock; No keeps all.
    ASSERT_TRUE(bookings.Book(r, {}, &booked));
    // The first run asked nothing, so all three come from the reprint. ASSERT stops here on a
    // shorter list, before it is indexed.
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[1], QStringLiteral("Beleg \"2100023\" im Journal schon vorhanden!\rWollen Sie überschreiben?"));
    EXPECT_TRUE(questions[2].startsWith(QStringLiteral("Das Material von Beleg \"2100023\" wurde schon am 15.03.2025")));
    // Reads the record again with the key still in the buffer; without this the old 38 would be
    // compared once more.
    ASSERT_EQ(lag.GetEqual(), 0);
    EXPECT_DOUBLE_EQ(DemoBookingNumber(lag, "LAGERMENGE"), 38);
    // The global must not outlive the local fc it points to.
    FormControll = nullptr;
  }
  // The hook holds a reference to the local question list, so it is removed before the list goes.
  Messages::SetHook({});
}

}  // namespace

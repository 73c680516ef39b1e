// The journal entry read as a record, its VAT, the date convention and the start-up check of
// the journal's structure.

#include "JournalLayout.h"
#include "JournalRoot.h"

namespace {

class JournalRecordTest : public TJournalRoot {};

TEST_F(JournalRecordTest, ACreditNoteReadsNegativeAndItsDatesPacked) {
  auto j = Open(37);
  j->ClearBuffer();
  Put(*j, "DebKonto", QStringLiteral("10002"));
  Put(*j, "Drucknummer", QStringLiteral("2100005"));
  Put(*j, "NrKey", QStringLiteral("2100005"));
  Put(*j, "DruckDatum", QString::number(Packed(2026, 12, 14)));
  Put(*j, "DatumKey", QString::number(Packed(2026, 12, 14)));
  Put(*j, "Warenwert", -100.0);
  Put(*j, "MwStProzent1", 19.0);
  Put(*j, "MwstWert1", -19.0);
  Put(*j, "MwstWert2", -1.5);
  Put(*j, "Gesamtpreis", -119.0);
  Put(*j, "Skonto", QStringLiteral("2,5"));
  Put(*j, "Kostenstelle", QStringLiteral("4711"));
  Put(*j, "MwstNachf", 0.0);
  Put(*j, "FMerk", QStringLiteral("255"));
  ASSERT_EQ(j->Insert(), 0);
  const int32_t at = j->Position();
  j->ClearBuffer();
  j->SetPosition(at);
  ASSERT_EQ(j->GetDirect(), 0);
  const TJournalRecord r = ReadJournalRecord(*j);
  EXPECT_EQ(r.Position, at);
  EXPECT_EQ(r.DebKonto, QStringLiteral("10002"));
  EXPECT_EQ(r.Drucknummer, QStringLiteral("2100005"));
  EXPECT_EQ(r.DruckDatum, 132779022);
  EXPECT_EQ(r.DatumKey, 132779022);
  EXPECT_EQ(JournalDateText(r.DruckDatum), QStringLiteral("14.12.2026"));
  EXPECT_DOUBLE_EQ(r.Gesamtpreis, -119.0);
  EXPECT_DOUBLE_EQ(r.Warenwert, -100.0);
  EXPECT_TRUE(r.IsCreditNote());
  EXPECT_DOUBLE_EQ(r.Vat(true), -19.0);
  EXPECT_DOUBLE_EQ(r.Vat(false), -20.5);
  EXPECT_EQ(r.Skonto, QStringLiteral("2,5"));
  EXPECT_EQ(r.Kostenstelle, 4711);
  EXPECT_EQ(r.FMerk, kJournalBooked);
  ASSERT_TRUE(r.MwstNachf.has_value());
  EXPECT_EQ(*r.MwstNachf, 0.0);

  // The earlier view has no VAT claim: unset there.
  auto old = Open(36);
  old->ClearBuffer();
  ASSERT_EQ(old->GetFirst(), 0);
  EXPECT_FALSE(ReadJournalRecord(*old).MwstNachf.has_value());
  EXPECT_EQ(ReadJournalRecord(*old).DebKonto, QStringLiteral("10002"));
}

TEST_F(JournalRecordTest, PackedDatesKeepTheCalendarOrder) {
  const struct {
    int y, m, d;
    const char* text;
  } cases[] = {{2026, 12, 14, "14.12.2026"}, {2026, 1, 31, "31.01.2026"}, {2026, 2, 1, "01.02.2026"}};
  for (const auto& c : cases) EXPECT_EQ(JournalDateText(Packed(c.y, c.m, c.d)), QLatin1String(c.text));
  EXPECT_LT(Packed(2026, 1, 31), Packed(2026, 2, 1));
  EXPECT_EQ(JournalDateText(0), QString());
  EXPECT_EQ(JournalDateText(Packed(2026, 2, 30)), QString());
}

TEST_F(JournalRecordTest, AnOldTextDateFailsTheLayoutTest) {
  // A file of the current structure that still holds an entry written in the earlier layout.
  auto current = Open(37);
  auto old = Open(36);
  old->ClearBuffer();
  Put(*old, "DebKonto", QStringLiteral("10001"));
  Put(*old, "NrKey", QStringLiteral("9001"));
  Put(*old, "DruckDatum", QStringLiteral("14.12.98"));
  Put(*old, "DatumKey", QStringLiteral("14.12.98"));
  ASSERT_EQ(old->Insert(), 0);
  EXPECT_TRUE(JournalHasOldLayout(*current));
  const TJournalRecord r = ReadJournalRecord(*current);
  EXPECT_GT(r.DruckDatum, kJournalLastPackedDate);
}

TEST_F(JournalRecordTest, AJournalWithoutTheLongNumberKeyGetsTheStructureMessage) {
  const QString structure = QStringLiteral(
      "Die Struktur des Rechnungsjournals wurde geändert,\rum längere Rechnungsnummern zu unterstützen.\rUm eine "
      "korrekte Funktion sicherzustellen,\rsollten Sie das Journal vor der nächsten Rechnungslegung reorganisieren.");
  // No journal file: nothing is said.
  CheckJournalStructure();
  EXPECT_TRUE(Shown.isEmpty());
  {
    // A file made by the earlier layout has three keys.
    TVAccess old;
    old.SetRefreshLocations(false);
    old.SetDdfPath(DataDir());
    old.SetTableName(QStringLiteral("JOU_Table"));
    old.SetLocation(DataDir() + QStringLiteral("KZ_JOU_1.DAT"));
    old.SetPageSize(1024);
    ASSERT_EQ(old.Create(0), 0);
  }
  CheckJournalStructure();
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], structure);
  // The same file in company path 6 is the one checked; the data directory's is not.
  ASSERT_TRUE(QFile::remove(DataDir() + QStringLiteral("KZ_JOU_1.DAT")));
  Open(37);
  Shown.clear();
  CheckJournalStructure();
  EXPECT_TRUE(Shown.isEmpty());
}

}  // namespace

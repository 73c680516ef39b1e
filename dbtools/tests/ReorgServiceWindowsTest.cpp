// The two service windows of the reorganisation window as a user meets them: the record-layout
// check converting files of the old layouts (and keeping the old file whenever the copy is not
// whole or cannot take its place), and the position-chain viewer listing, checking and editing
// a chain. Another process holding a file is played by a forked child.

#include "ReorgRoot.h"

#include "CheckRec.h"
#include "DebugBox.h"
#include "DocumentRecords.h"
#include "ZRInfo.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>


namespace {

class RecordCheckTest : public TReorgRoot {
 protected:
  // A booking of the old layout.
  void OldBooking(TVAccess& bel, int i) {
    ASSERT_EQ(Insert(bel, {{"KundenNr", QStringLiteral("K%1").arg(i % 7)},
                           {"ProjektNr", QStringLiteral("P%1").arg(i)},
                           {"Monat", QStringLiteral("%1").arg(1 + i % 12, 2, 10, QLatin1Char('0'))},
                           {"Datum", QStringLiteral("03.04.2024")},
                           {"PosBez", QStringLiteral("Kupferrohr %1").arg(i)},
                           {"Menge", QStringLiteral("%1,5").arg(i)},
                           {"GesamtPreis", QStringLiteral("12,25")},
                           {"gebucht", QStringLiteral("1")},
                           {"KEAS_Filler", QStringLiteral("True")}}),
              0);
  }
  // A bill-of-materials line of the old layout with the fields that move.
  static void OldLine(TVAccess& a, int naechst, bool services) {
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KommNr"), QStringLiteral("1001"));
    a.SetFieldValue(QStringLiteral("Naechst"), QString::number(naechst));
    a.SetFieldValue(services ? QStringLiteral("Pos_konto") : QStringLiteral("Konto"), QStringLiteral("L%1").arg(naechst));
    a.SetFieldValue(QStringLiteral("W_Art"), QStringLiteral("K"));
    a.SetFieldValue(QStringLiteral("Ws_Basis_2"), QStringLiteral("12,5"));
    a.SetFieldValue(QStringLiteral("LagerKey"), QStringLiteral("LAGER-%1").arg(naechst));
    a.SetFieldValue(QStringLiteral("Akkordpreis"), QStringLiteral("3,25"));
    ASSERT_EQ(a.Insert(), 0);
  }
  // Shows the dialog and waits until its work is done.
  void Run(TRecordCheck& check) {
    check.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return check.SBbeenden->isVisible(); }, 60000));
    EXPECT_FALSE(check.Working());
  }
  int RecordLengthOf(const char* table, const char* file) {
    TVAccess& a = File(table, file);
    const int length = a.RecordLength();
    a.Close();
    return length;
  }
};

TEST_F(RecordCheckTest, CurrentFilesAndAnEmptyOldFileNeedNoConversion) {
  ASSERT_EQ(Insert(File("PMA_Table", "KZ_PMA_1.DAT"), {{"KommNr", QStringLiteral("1")}}), 0);
  File("LMA_Table526", "KZ_LMA_1.DAT");  // old layout, but empty
  ASSERT_EQ(Insert(File("BEL_Table", "KZ_BEL_1.DAT"), {{"KundenNr", QStringLiteral("K1")}}), 0);
  CloseAll();
  TRecordCheck check;
  EXPECT_FALSE(check.PmaNeedsConversion());
  EXPECT_FALSE(check.LmaNeedsConversion());
  EXPECT_FALSE(check.BelNeedsConversion());
  EXPECT_FALSE(check.NeedsConversion());
}

// A missing file is not made by the test: made through the old layout, the program's later
// records would be taken for old ones and shifted.
TEST_F(RecordCheckTest, MissingFilesAreNotCreated) {
  TRecordCheck check;
  EXPECT_FALSE(check.NeedsConversion());
  EXPECT_FALSE(ReorgFiles::Exists(Path("KZ_PMA_1.DAT")));
  EXPECT_FALSE(ReorgFiles::Exists(Path("KZ_LMA_1.DAT")));
}

TEST_F(RecordCheckTest, OldBookingsMoveTheMeterByOnePercentEveryTenRecords) {
  TVAccess& old = File("BelALT_Table", "KZ_BEL_1.DAT");
  for (int i = 0; i < 1000; ++i) ASSERT_NO_FATAL_FAILURE(OldBooking(old, i));
  CloseAll();
  TRecordCheck check;
  ASSERT_TRUE(check.BelNeedsConversion());
  EXPECT_FALSE(check.PmaNeedsConversion());
  std::vector<int> meter;
  QObject::connect(check.OvcMeter1, &QProgressBar::valueChanged, [&](int v) { meter.push_back(v); });
  Run(check);
  EXPECT_EQ(check.Label3->text(), QStringLiteral("Dateiüberprüfung erfolgreich beendet!"));
  EXPECT_FALSE(check.OvcMeter1->isVisible());
  std::vector<int> expected;
  for (int v = 1; v <= 100; ++v) expected.push_back(v);
  EXPECT_EQ(meter, expected);
  EXPECT_TRUE(check.Label2->text().endsWith(QStringLiteral("KZ_BEL_1.DAT"))) << check.Label2->text().toStdString();

  EXPECT_EQ(RecordLengthOf("BEL_Table", "KZ_BEL_1.DAT"), 980);
  EXPECT_FALSE(ReorgFiles::Exists(Path("$Z_BEL_1.DAT")));
  EXPECT_FALSE(ReorgFiles::Exists(Path("KZ_BEL_1.DATxxx")));
  TVAccess& now = File("BEL_Table", "KZ_BEL_1.DAT");
  int n = 0;
  for (int s = now.BtrOperation(B_STEP_FIRST); s == 0; s = now.BtrOperation(B_STEP_NEXT), ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(now.FieldValue(QStringLiteral("ProjektNr")).trimmed(), QStringLiteral("P%1").arg(n));
    EXPECT_EQ(now.FieldValue(QStringLiteral("Menge")), QStringLiteral("%1,5").arg(n));
    EXPECT_EQ(now.FieldValue(QStringLiteral("GesamtPreis")), QStringLiteral("12,25"));
    EXPECT_EQ(now.FieldValue(QStringLiteral("Datum")), QStringLiteral("03.04.2024"));
    EXPECT_EQ(now.FieldValue(QStringLiteral("KEAS_Filler")), QStringLiteral("True"));
    for (const char* empty : {"MwStPro", "SkontoPro", "SkontoTg", "NMerk", "Zeitgebucht", "SatzZaehler"})
      EXPECT_EQ(now.FieldValue(QString::fromLatin1(empty)), QStringLiteral("0")) << empty;
    EXPECT_EQ(now.FieldValue(QStringLiteral("Fibugebucht")).trimmed(), QString());
    if (HasFatalFailure() || n > 1000) break;
  }
  EXPECT_EQ(n, 1000);
}

TEST_F(RecordCheckTest, BothBillsOfMaterialsAreConvertedPositionsFirst) {
  TVAccess& pma = File("PMA_Table526", "KZ_PMA_1.DAT");
  TVAccess& lma = File("LMA_Table526", "KZ_LMA_1.DAT");
  for (int i = 1; i <= 40; ++i) {
    ASSERT_NO_FATAL_FAILURE(OldLine(pma, i, false));
    ASSERT_NO_FATAL_FAILURE(OldLine(lma, i, true));
  }
  CloseAll();
  TRecordCheck check;
  ASSERT_TRUE(check.PmaNeedsConversion());
  ASSERT_TRUE(check.LmaNeedsConversion());
  EXPECT_FALSE(check.BelNeedsConversion());
  // which file the dialog names, in the order it names them
  QStringList named;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString name = QFileInfo(check.Label2->text()).fileName();
    if (!name.isEmpty() && (named.isEmpty() || named.last() != name)) named << name;
  });
  watch.start();
  Run(check);
  watch.stop();
  EXPECT_EQ(named, (QStringList{QStringLiteral("KZ_PMA_1.DAT"), QStringLiteral("KZ_LMA_1.DAT")}));
  EXPECT_EQ(check.Label3->text(), QStringLiteral("Dateiüberprüfung erfolgreich beendet!"));

  for (const auto& [table, file] : {std::pair{"PMA_Table", "KZ_PMA_1.DAT"}, std::pair{"LMA_Table", "KZ_LMA_1.DAT"}}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(RecordLengthOf(table, file), 521);
    TVAccess& now = File(table, file);
    int n = 0;
    for (int s = now.BtrOperation(B_STEP_FIRST); s == 0; s = now.BtrOperation(B_STEP_NEXT)) {
      ++n;
      EXPECT_EQ(now.FieldValue(QStringLiteral("Ws_Basis_2")), QStringLiteral("12,5"));
      EXPECT_EQ(now.FieldValue(QStringLiteral("LagerKey")).trimmed(), QStringLiteral("LAGER-%1").arg(now.FieldValue(QStringLiteral("Naechst"))));
      EXPECT_EQ(now.FieldValue(QStringLiteral("Akkordpreis")), QStringLiteral("3,25"));
      EXPECT_EQ(now.FieldValue(QStringLiteral("KommNr")).trimmed(), QStringLiteral("1001"));
    }
    EXPECT_EQ(n, 40);
    now.Close();
  }
}

// A record the copy refuses (its key is unique in the current layout only): the old file stays
// whole and the incomplete copy goes.
TEST_F(RecordCheckTest, ARefusedInsertKeepsTheOldFile) {
  // the old file made with the service lines' keys, which let the two lines share a key
  TVAccess& old = File("LMA_Table526", "KZ_PMA_1.DAT");
  ASSERT_NO_FATAL_FAILURE(OldLine(old, 1, false));
  ASSERT_NO_FATAL_FAILURE(OldLine(old, 1, false));
  CloseAll();
  TRecordCheck check;
  ASSERT_TRUE(check.PmaNeedsConversion());
  Run(check);
  EXPECT_EQ(check.Label3->text(), QStringLiteral("      Dateiüberprüfung beendet!"));
  EXPECT_EQ(RecordLengthOf("PMA_Table526", "KZ_PMA_1.DAT"), 526);
  EXPECT_EQ(Records("PMA_Table526", "KZ_PMA_1.DAT", "LagerKey").size(), 2u);
  EXPECT_FALSE(ReorgFiles::Exists(Path("$Z_PMA_1.DAT")));
}

// A copy an earlier run left is not filled on: the file stays in the old layout.
TEST_F(RecordCheckTest, ALeftoverCopyEndsTheConversionBeforeItStarts) {
  TVAccess& old = File("BelALT_Table", "KZ_BEL_1.DAT");
  ASSERT_NO_FATAL_FAILURE(OldBooking(old, 1));
  ASSERT_EQ(Insert(File("BEL_Table", "$Z_BEL_1.DAT"), {{"KundenNr", QStringLiteral("ALT")}}), 0);
  CloseAll();
  TRecordCheck check;
  Run(check);
  EXPECT_EQ(check.Label3->text(), QStringLiteral("      Dateiüberprüfung beendet!"));
  EXPECT_EQ(RecordLengthOf("BelALT_Table", "KZ_BEL_1.DAT"), 964);
  EXPECT_EQ(Records("BEL_Table", "$Z_BEL_1.DAT", "KundenNr").size(), 1u);
}

// A booking amount that is no number ends the conversion with the error report; nothing is
// replaced.
TEST_F(RecordCheckTest, AnAmountThatIsNoNumberEndsTheConversion) {
  TVAccess& old = File("BelALT_Table", "KZ_BEL_1.DAT");
  ASSERT_NO_FATAL_FAILURE(OldBooking(old, 1));
  ASSERT_NO_FATAL_FAILURE(OldBooking(old, 2));
  ASSERT_EQ(old.BtrOperation(B_STEP_FIRST), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(old.CopyToBuffer(&nan, 8, 398));  // Menge
  ASSERT_EQ(old.Update(), 0);
  CloseAll();
  TRecordCheck check;
  Run(check);
  ASSERT_EQ(FMessages.size(), 1) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral("ist kein gültiger Gleitkommawert"))) << FMessages[0].toStdString();
  EXPECT_EQ(check.Label3->text(), QStringLiteral("      Dateiüberprüfung beendet!"));
  EXPECT_EQ(RecordLengthOf("BelALT_Table", "KZ_BEL_1.DAT"), 964);
  EXPECT_EQ(Records("BelALT_Table", "KZ_BEL_1.DAT", "ProjektNr").size(), 2u);
  EXPECT_FALSE(ReorgFiles::Exists(Path("$Z_BEL_1.DAT")));
}

// Another process holds the booking file while it is converted: the copy cannot take its
// place, the user is told, and the old file keeps every record in its layout.
TEST_F(RecordCheckTest, AFileHeldByAnotherProcessIsNotReplaced) {
  TVAccess& old = File("BelALT_Table", "KZ_BEL_1.DAT");
  for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(OldBooking(old, i));
  const auto before = Records("BelALT_Table", "KZ_BEL_1.DAT", "ProjektNr");
  CloseAll();
  TForkedHolder holder(FData, "BelALT_Table", Path("KZ_BEL_1.DAT"));
  ASSERT_TRUE(holder.Holding());
  {
    TRecordCheck check;
    ASSERT_TRUE(check.BelNeedsConversion());
    Run(check);
    EXPECT_EQ(check.Label3->text(), QStringLiteral("    Dateiüberprüfung beendet...!"));
  }
  holder.Release();
  ASSERT_EQ(FMessages.size(), 1) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral(" kann nicht gelöscht werden!"))) << FMessages[0].toStdString();
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral("evtl. noch von einem anderen Arbeitsplatz in Nutzung!")));
  EXPECT_EQ(RecordLengthOf("BelALT_Table", "KZ_BEL_1.DAT"), 964);
  EXPECT_EQ(Records("BelALT_Table", "KZ_BEL_1.DAT", "ProjektNr"), before);
  EXPECT_FALSE(ReorgFiles::Exists(Path("KZ_BEL_1.DATxxx")));
  // the whole copy stays beside it for the next reorganisation's leftover test
  EXPECT_EQ(Records("BEL_Table", "$Z_BEL_1.DAT", "ProjektNr").size(), before.size());
}

// ---- the position-chain viewer ----

class ChainViewerTest : public TReorgRoot {
 protected:
  void SetUp() override {
    TReorgRoot::SetUp();
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(m.Buttons & mbYes ? FAnswer : mrOk);
    });
  }
  void TearDown() override {
    FViewer.reset();
    TReorgRoot::TearDown();
  }
  TVAccess& Heads() { return File("FKT_Table", "KZ_FKT_1.DAT"); }
  TVAccess& Positions() { return File("POS_Table", "KZ_LTP_1.DAT"); }

  void Head(const QString& project) {
    ASSERT_EQ(Insert(Heads(), {{"KENNZ", QStringLiteral("A")}, {"KEY", ProjectKey(project)}}), 0);
    FLast = 0;
  }
  void SetHead(const QString& project, const char* field, const QString& value) {
    TVAccess& h = Heads();
    h.SetIndexNumber(6);
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(h.GetEqual(), 0);
    h.SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(h.Update(), 0);
  }
  void SetElement(int32_t at, const char* field, const QString& value) {
    TVAccess& p = Positions();
    p.SetPosition(at);
    ASSERT_EQ(p.GetDirect(), 0);
    p.SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(p.Update(), 0);
  }
  int32_t Append(const QString& project, char kind, const QString& number, const char* art = "0") {
    TVAccess& p = Positions();
    p.ClearBuffer();
    SetChainKey(p, project, QStringLiteral("01"), QStringLiteral("1"), number);
    p.SetFieldValue(QStringLiteral("KZ"), kind ? QString(QLatin1Char(kind)) : QString());
    p.SetFieldValue(QStringLiteral("ART"), QString::fromLatin1(art));
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(FLast));
    EXPECT_EQ(p.Insert(), 0);
    const int32_t at = p.Position();
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(at));
    EXPECT_EQ(p.Update(), 0);
    if (FLast) SetElement(FLast, "NAECHST", QString::number(at));
    else SetHead(project, "ERSTEPOS", QString::number(at));
    FLast = at;
    return at;
  }
  // The viewer over the two files as the reorganisation window hands them over.
  TDebugForm& Open(const QString& project) {
    TVAccess& head = Heads();
    head.SetIndexNumber(6);
    head.ClearBuffer();
    if (!project.isEmpty()) {
      head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
      EXPECT_EQ(head.GetEqual(), 0);
    }
    FViewer = std::make_unique<TDebugForm>(Positions(), head, head.FieldValue(QStringLiteral("ERSTEPOS")), project);
    FViewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FViewer.get()));
    return *FViewer;
  }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = FViewer->StringGrid1->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }
  int Listed() const { return FViewer->RowsUsed() - 1; }
  // Types the project into the entry and presses Enter.
  void Lookup(const QString& project) {
    FViewer->Edit1->setFocus();
    QTest::mouseClick(FViewer->Edit1, Qt::LeftButton);
    FViewer->Edit1->clear();
    QTest::keyClicks(FViewer->Edit1, project);
    QTest::keyClick(FViewer->Edit1, Qt::Key_Return);
  }
  // Closes the chain check's notice as soon as it shows; the text it showed.
  void CloseInfoWhenShown() {
    auto* timer = new QTimer(FViewer.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this, timer] {
      if (FViewer->Info->isVisible()) {
        FShownInfo = FViewer->Info->InfoBox->toPlainText();
        FViewer->Info->close();
        timer->stop();
      }
    });
    timer->start();
  }
  // Edits the cell as a user does: double click on it, the new text, Enter.
  void EditCell(int row, int column, const QString& text) {
    QTableWidget* grid = FViewer->StringGrid1;
    const QRect r = grid->visualItemRect(grid->item(row, column));
    // a double click is a click and the second press
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::qWait(20);
  }
  QString Field(int32_t at, const char* field) {
    TVAccess& p = Positions();
    p.SetPosition(at);
    EXPECT_EQ(p.GetDirect(), 0);
    return p.FieldValue(QString::fromLatin1(field)).trimmed();
  }

  std::unique_ptr<TDebugForm> FViewer;
  int32_t FLast = 0;
  TModalResult FAnswer = mrYes;
  QString FShownInfo;
};

TEST_F(ChainViewerTest, AHandedOverProjectIsListedAtOnceWithItsMarks) {
  Head(QStringLiteral("1001"));
  const int32_t lot = Append(QStringLiteral("1001"), 'L', QStringLiteral("1"));
  const int32_t kindless = Append(QStringLiteral("1001"), 0, QStringLiteral("2"));
  const int32_t art1 = Append(QStringLiteral("1001"), 'P', QStringLiteral("3"), "1");
  TDebugForm& viewer = Open(QStringLiteral("1001"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listed() == 3; }, 3000));
  EXPECT_FALSE(viewer.Panel2->isVisible());
  EXPECT_EQ(viewer.windowTitle(), QStringLiteral("DebugForm"));
  QStringList titles;
  for (int c = 0; c < viewer.StringGrid1->columnCount(); ++c) titles << viewer.StringGrid1->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles, TDebugForm::ColumnTitles());
  EXPECT_EQ(viewer.Label3->text(), QString::number(lot));
  EXPECT_EQ(viewer.Edit2->text(), QString::number(lot));
  struct Row {
    int32_t Self, Next;
    const char* Kz;
    const char* Info;
  };
  const Row rows[] = {{lot, kindless, "L", ""}, {kindless, art1, "", "Problem!"}, {art1, 0, "P", "Problem!"}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Cell(r, 0), QString::fromLatin1(rows[r].Kz));
    EXPECT_EQ(Cell(r, 2), QString::number(rows[r].Self));
    EXPECT_EQ(Cell(r, 3), QString::number(rows[r].Next));
    EXPECT_EQ(Cell(r, 4), QStringLiteral("1001"));
    EXPECT_EQ(Cell(r, 9), QString::fromLatin1(rows[r].Info));
  }
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

// A chain whose end points back: with the check the looping row is marked, the message shows
// once and the listing ends with the chain check's lines; without it the listing ends at the
// element met before instead of growing until "Abbruch".
TEST_F(ChainViewerTest, AChainThatRunsBackEndsWithAndWithoutTheCheck) {
  Head(QStringLiteral("1001"));
  const int32_t a = Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("2"));
  const int32_t c = Append(QStringLiteral("1001"), 'P', QStringLiteral("3"));
  SetElement(c, "NAECHST", QString::number(a));
  TDebugForm& viewer = Open(QString());
  ASSERT_TRUE(viewer.Panel2->isVisible());
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    FMessages.clear();
    FShownInfo.clear();
    if (viewer.CBKettung->isChecked() != checked) QTest::mouseClick(viewer.CBKettung, Qt::LeftButton);
    ASSERT_EQ(viewer.CBKettung->isChecked(), checked);
    if (checked) CloseInfoWhenShown();
    Lookup(QStringLiteral("1001"));
    EXPECT_EQ(Listed(), 3);
    EXPECT_EQ(Cell(0, 9), checked ? QStringLiteral("Kettung!") : QString());
    EXPECT_EQ(Cell(2, 9), QString());
    EXPECT_EQ(FMessages.count(QStringLiteral("\"Naechst\" zeigt auf bestehende \"Selbst\"!")), checked ? 1 : 0);
    EXPECT_EQ(viewer.StringGrid1->currentRow(), checked ? 2 : viewer.StringGrid1->currentRow());
    EXPECT_EQ(FShownInfo.isEmpty(), !checked) << FShownInfo.toStdString();
    EXPECT_FALSE(viewer.StopRequested());
  }
  // the focus coming back with the window after the messages keeps the listing; a new entry
  // into the project field starts with an empty grid
  for (const auto& [reason, kept] : {std::pair{Qt::ActiveWindowFocusReason, true}, std::pair{Qt::MouseFocusReason, false}}) {
    QFocusEvent focus(QEvent::FocusIn, reason);
    QApplication::sendEvent(viewer.Edit1, &focus);
    EXPECT_EQ(Listed(), kept ? 3 : 0) << reason;
  }
}

TEST_F(ChainViewerTest, LookupsThatFindNoChain) {
  Head(QStringLiteral("1002"));  // no elements
  Head(QStringLiteral("1003"));
  SetHead(QStringLiteral("1003"), "ERSTEPOS", QStringLiteral("4711"));  // no such element
  Open(QString());
  struct Case {
    const char* Project;
    QStringList Messages;
  };
  const Case cases[] = {
      {"9999", {QStringLiteral("Projekt nicht gefunden!\r\n\r\nProjekt: 9999\r\nStatus: 4"),
                QStringLiteral("Das Projekt enthält keine Positionen.")}},
      {"1002", {QStringLiteral("Das Projekt enthält keine Positionen.")}},
      {"1003", {QStringLiteral("Es ist ein Fehler aufgetreten!\r\nStatus: 43")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Project);
    FMessages.clear();
    Lookup(QString::fromLatin1(c.Project));
    EXPECT_EQ(FMessages, c.Messages);
    EXPECT_EQ(Listed(), 0);
  }
}

TEST_F(ChainViewerTest, PosKeyListsTheProjectsRecordsByKey) {
  Head(QStringLiteral("1001"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("2"));
  Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  Head(QStringLiteral("1002"));
  Append(QStringLiteral("1002"), 'P', QStringLiteral("1"));
  TDebugForm& viewer = Open(QStringLiteral("1001"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listed() == 2; }, 3000));
  QTest::mouseClick(viewer.BitBtn2, Qt::LeftButton);
  ASSERT_EQ(Listed(), 2);
  EXPECT_EQ(Cell(0, 4), QStringLiteral("1001"));
  EXPECT_EQ(Cell(1, 4), QStringLiteral("1001"));
  EXPECT_EQ(Cell(0, 7), QStringLiteral("1"));  // key order, not chain order
}

// Editing: Yes writes the field of the element read at the row's position ("Selbst" edited:
// at the old value); a change the file refuses is reported and the cell shows the stored
// value again; No writes nothing; ART and INFO cannot be edited.
TEST_F(ChainViewerTest, EditedCellsAreSavedOnceOrReported) {
  Head(QStringLiteral("1001"));
  const int32_t a = Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  const int32_t b = Append(QStringLiteral("1001"), 'P', QStringLiteral("2"));
  TDebugForm& viewer = Open(QStringLiteral("1001"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listed() == 2; }, 3000));

  EditCell(0, 3, QStringLiteral("0"));  // NAECHST of the first element
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Änderung speichern?!")});
  EXPECT_EQ(Field(a, "NAECHST"), QStringLiteral("0"));
  EXPECT_EQ(Cell(0, 3), QStringLiteral("0"));

  FMessages.clear();
  EditCell(1, 2, QStringLiteral("777"));  // SELBST of the second, read at its old position
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Änderung speichern?!")});
  EXPECT_EQ(Field(b, "SELBST"), QStringLiteral("777"));
  EXPECT_EQ(Cell(1, 2), QStringLiteral("777"));

  // POSNR "1" of the first element onto "2" of the second: the unique key refuses it; the
  // second row names a position no element has any more: the read fails
  struct Refused {
    int Row;
    const char* Status;
    const char* Shown;
  };
  for (const Refused& r : {Refused{0, "5", "1"}, Refused{1, "43", "2"}}) {
    SCOPED_TRACE(r.Row);
    FMessages.clear();
    EditCell(r.Row, 7, r.Row == 0 ? QStringLiteral("         2") : QStringLiteral("         9"));
    ASSERT_EQ(FMessages.size(), 2) << FMessages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(FMessages[1].toStdString(),
              (QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nStatus: ") + QLatin1String(r.Status)).toStdString());
    EXPECT_EQ(Cell(r.Row, 7), QString::fromLatin1(r.Shown));
  }
  EXPECT_EQ(Field(a, "POSNR"), QStringLiteral("1"));
  EXPECT_EQ(Field(b, "POSNR"), QStringLiteral("2"));

  FMessages.clear();
  FAnswer = mrNo;
  EditCell(0, 0, QStringLiteral("X"));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Änderung speichern?!")});
  EXPECT_EQ(Field(a, "KZ"), QStringLiteral("P"));

  for (int column : {8, 9}) EXPECT_FALSE(viewer.StringGrid1->item(0, column)->flags() & Qt::ItemIsEditable) << column;
}

TEST_F(ChainViewerTest, AFailedChangeOfTheFirstPositionIsReported) {
  Head(QStringLiteral("1001"));
  const int32_t a = Append(QStringLiteral("1001"), 'P', QStringLiteral("1"));
  TDebugForm& viewer = Open(QString());
  // no head read yet: the update has no record to change
  viewer.Edit2->setText(QStringLiteral("5"));
  QTest::mouseClick(viewer.BitBtn4, Qt::LeftButton);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Änderung konnte nicht gespeichert werden.\r\nStatus: 8")});
  // after the lookup the head is there and takes the new first position
  Lookup(QStringLiteral("1001"));
  viewer.Edit2->setText(QString::number(a + 1));
  FMessages.clear();
  QTest::mouseClick(viewer.BitBtn4, Qt::LeftButton);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  TVAccess& h = Heads();
  h.SetIndexNumber(6);
  h.ClearBuffer();
  h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  ASSERT_EQ(h.GetEqual(), 0);
  EXPECT_EQ(h.FieldValue(QStringLiteral("ERSTEPOS")).trimmed(), QString::number(a + 1));
  EXPECT_EQ(h.FieldValue(QStringLiteral("KENNZ")).trimmed(), QStringLiteral("A"));  // the failed click wrote nothing
}

}  // namespace

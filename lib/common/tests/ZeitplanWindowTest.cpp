// The scheduling window as a user sees it: opened through the side bar's call of the real
// libKalendor93.so over fault orders and plan entries, its list and bars, clicks on bars, the
// periods, the detail panel per kind, the note of a plan entry and the rebuild from the tool bar.
#include "DateTimeUtil.h"
#include "LibraryFixture.h"
#include "LockHolderProcess.h"
#include "ZRFunctions.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// These tests write source records into the tables, open the scheduling window over them and then
// drive it with real mouse and key events. Write must come before the window opens, or be followed
// by a rebuild, because the window shows what it collected at that moment. State is read back
// through the window's properties and child widgets, since its class lives in the library. Boxes
// and dialogs block the call that raised them, so Answering or a local timer closes them from
// inside. All entries are dated FToday, taken once per test.
class ZeitplanWindowTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // Needs FRoot, so it follows the base SetUp. The tables opened directly by Write and by the
    // tests are looked up here.
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    FToday = QDate::currentDate();
    // The window's settings of an earlier test would change what this one sees.
    FSettings = ZRFunctions::GetSpecialFolder(5) + QStringLiteral("Orvilan/Zeitplan.ini");
    QFile::remove(FSettings);
  }
  void TearDown() override {
    // The settings file lies in a special folder rather than under FRoot, so it is deleted
    // explicitly.
    QFile::remove(FSettings);
    LibraryFixture::TearDown();
  }
  QString FSettings;
  // One source record. Kind 'S' goes to the fault table and any other kind to the plan table. Name
  // and Arbeiten are read as UTF-8, the other texts as Latin-1, so umlauts belong in those two
  // only.
  struct TSource {
    QChar Kind;
    int Counter;
    const char* Monteur;
    const char* Name;
    QDate Termin;
    QTime Zeit;
    double Minuten;
    const char* Kunde;
    int ProjNr;
    const char* StOrtNr;
    const char* Arbeiten;
  };
  // Sources, customers and sites written as maintenance management keeps them.
  void Write(const QVector<TSource>& sources, bool withCustomer = true) {
    libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
    dm.OpenTableByNumber(81, dm.WST);
    dm.OpenTableByNumber(80, dm.WPL);
    dm.OpenTableByNumber(3, dm.DEB);
    dm.OpenTableByNumber(76, dm.WSTo);
    for (const TSource& s : sources) {
      // Both branches are tables of the same type, so t refers to the table itself and the loop
      // below can serve either one.
      btrv::TBTRVTable& t = s.Kind == QLatin1Char('S') ? dm.WST : dm.WPL;
      const bool fault = s.Kind == QLatin1Char('S');
      t.Append();
      // The two tables spell their counter differently and name their status differently; the
      // remaining fields set here share their names, apart from Arbeiten, which is written for
      // faults only.
      t.FieldByName(fault ? QStringLiteral("SatzZaehler") : QStringLiteral("Satzzaehler")).SetAsInteger(s.Counter);
      t.FieldByName(fault ? QStringLiteral("Status") : QStringLiteral("WartStatus")).SetAsInteger(1);
      t.FieldByName(QStringLiteral("MonteurNr")).SetAsString(QString::fromLatin1(s.Monteur));
      t.FieldByName(QStringLiteral("MonteurName")).SetAsString(QString::fromUtf8(s.Name));
      t.FieldByName(QStringLiteral("Termin")).SetValue(s.Termin);
      t.FieldByName(QStringLiteral("vereinbarteZeit")).SetValue(s.Zeit);
      t.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(s.Minuten);
      t.FieldByName(QStringLiteral("Kunde")).SetAsString(QString::fromLatin1(s.Kunde));
      t.FieldByName(QStringLiteral("ProjNr")).SetAsInteger(s.ProjNr);
      t.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QString::fromLatin1(s.StOrtNr));
      // The note that the test of the held plan entry expects to find before it types its own.
      t.FieldByName(QStringLiteral("Anmerkung")).SetAsString(QStringLiteral("alt"));
      if (fault) t.FieldByName(QStringLiteral("Arbeiten")).SetAsString(QString::fromUtf8(s.Arbeiten));
      t.Post();
    }
    // A second Write in the same test passes false, otherwise the customer and the site would be
    // appended twice.
    if (!withCustomer) return;
    dm.DEB.Append();
    dm.DEB.FieldByName(QStringLiteral("KZ")).SetAsString(QStringLiteral("D"));
    // The account that Demo's entries name as Kunde. An entry with an empty Kunde finds no
    // customer.
    dm.DEB.FieldByName(QStringLiteral("Konto")).SetAsString(QStringLiteral("10003"));
    dm.DEB.FieldByName(QStringLiteral("Bezeichn")).SetAsString(QStringLiteral("Ayse Öztürk"));
    dm.DEB.FieldByName(QStringLiteral("Telefon")).SetAsString(QStringLiteral("0711 445566"));
    dm.DEB.Post();
    dm.WSTo.Append();
    // Project 2 with site "002" matches Braun's plan entry in Demo. Keller's plan entry names
    // project 1 and site "001", for which no site is written.
    dm.WSTo.FieldByName(QStringLiteral("Konto")).SetAsInteger(2);
    dm.WSTo.FieldByName(QStringLiteral("StOrtNr")).SetAsString(QStringLiteral("002"));
    dm.WSTo.FieldByName(QStringLiteral("Telefon")).SetAsString(QStringLiteral("07031 1234"));
    dm.WSTo.Post();
  }
  // In list order these are Keller's plan entry at 08:00, Keller's fault at 08:30 and Braun's plan
  // entry at 10:30, so the order written here differs from the order shown. Counters run
  // separately per kind, which is why 'S' and 'P' can both have a 1.
  QVector<TSource> Demo() const {
    return {{'S', 1, "1001", "Keller", FToday, QTime(8, 30), 120, "10003", 0, "", "Brenner geht auf Störung"},
            {'P', 1, "1002", "Braun", FToday, QTime(10, 30), 90, "10003", 2, "002", ""},
            {'P', 2, "1001", "Keller", FToday, QTime(8, 0), 60, "", 1, "001", ""}};
  }

  // Runs Call while every box is noted and answered with the button of that text.
  QStringList Answering(const QString& button, const std::function<void()>& call) {
    // The timer fires inside the event loop of the open box. Clicking its button closes the box,
    // so each box is noted once and the call can go on.
    QStringList boxes;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
          boxes << box->text();
          QAbstractButton* answer = nullptr;
          for (QAbstractButton* b : box->buttons()) {
            // Button texts may carry an "&" for their shortcut key, which would spoil the
            // comparison.
            const QString text = b->text().remove(QLatin1Char('&'));
            // The wanted button wins wherever it stands; "OK" is taken only while nothing else is
            // found. With "Ja" as the answer, a question is confirmed and an information box after
            // it, having only "OK", is closed too.
            if (text == button || (!answer && text == QLatin1String("OK"))) answer = b;
          }
          if (answer) answer->click();
        }
    });
    timer.start();
    call();
    timer.stop();
    return boxes;
  }
  static QWidget* Child(QWidget* w, const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); }
  // Finds hidden labels as well, so a check for invisibility works on the result. It is null when
  // no label has exactly this text, and many checks below use it directly.
  static QLabel* Label(QWidget* w, const QString& text) {
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text() == text) return l;
    return nullptr;
  }
  static QAction* Action(QWidget* w, const QString& text) {
    for (QAction* a : w->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  static QString Text(QWidget* w, const char* edit) {
    auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(edit));
    return e ? e->text() : QStringLiteral("<none>");
  }
  // A click on the bar of that label and start.
  static void ClickBar(QWidget* w, int bar) {
    QWidget* chart = Child(w, "Zeitplan");
    ASSERT_NE(chart, nullptr);
    // Read at the moment of the click, because a redraw can move the bars. The index is the one
    // BarOf finds in BarLabels, so both lists must run in the same order.
    const QVariantList rects = w->property("BarRects").toList();
    ASSERT_LT(bar, rects.size());
    QTest::mouseClick(chart, Qt::LeftButton, {}, rects[bar].toRect().center());
  }
  static int BarOf(QWidget* w, const QString& label, int nth = 0) {
    const QStringList labels = w->property("BarLabels").toStringList();
    for (int i = 0; i < labels.size(); ++i)
      if (labels[i].trimmed() == label && nth-- == 0) return i;
    return -1;
  }
  QDate FToday;
};

TEST_F(ZeitplanWindowTest, ListBarsClicksAndTheDetailPanelPerKind) {
  Write(Demo());
  THauptform hf({});
  // OpenScheduling runs under Answering so that an unexpected box fails the check below instead of
  // blocking the test.
  QStringList boxes = Answering(QStringLiteral("OK"), [&] { hf.OpenScheduling(); });
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
  QWidget* w = SchedulingWindow();
  ASSERT_NE(w, nullptr);
  // Bars are clicked by their pixel positions, so the window has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_GE(w->width(), 660);
  EXPECT_EQ(w->property("PlanningEntries").toInt(), 3);

  // The list: key "1" order (technician, start), the shown columns and their texts.
  auto* tree = w->findChild<QTreeView*>();
  ASSERT_NE(tree, nullptr);
  QAbstractItemModel* m = tree->model();
  ASSERT_EQ(m->rowCount(), 3);
  QStringList headers;
  for (int c = 0; c < m->columnCount(); ++c)
    if (!tree->isColumnHidden(c)) headers << m->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{QStringLiteral("Monteur-Nr."), QStringLiteral("Monteurname"), QStringLiteral("Termin"),
                                  QStringLiteral("Ende"), QStringLiteral("Vorgabe"), QStringLiteral("Typ")}));
  const QString day = FToday.toString(QStringLiteral("dd.MM.yy"));
  // The column numbers are those of the model, hidden columns included, and so do not match
  // positions in the header list above.
  EXPECT_EQ(m->index(0, 3).data().toString(), day + QStringLiteral("  08:00"));
  // The end is the start plus the planned minutes: 08:30 and 120 minutes give 10:30.
  EXPECT_EQ(m->index(1, 5).data().toString(), day + QStringLiteral("  10:30"));
  EXPECT_EQ(m->index(1, 7).data().toString(), QStringLiteral("120"));
  EXPECT_EQ(m->index(0, 10).data().toString(), QStringLiteral("Wartung"));
  EXPECT_EQ(m->index(1, 10).data().toString(), QStringLiteral("Störung"));

  // The chart: "1 Tag" from 07:00 today, a row per entry, bars named after the technician.
  EXPECT_EQ(w->property("Period").toInt(), 16);
  // Dates count in days, so 7 / 24.0 is 07:00; with an integer 24 the division would give 0. The
  // tolerance of 1e-9 days is below a tenth of a millisecond.
  const double start = DateTimeUtil::FromQDate(FToday) + 7 / 24.0;
  EXPECT_NEAR(w->property("RangeStart").toDouble(), start, 1e-9);
  EXPECT_NEAR(w->property("RangeEnd").toDouble(), start + 1, 1e-9);
  // The technician's number repeats here because both of Keller's entries have their own row.
  EXPECT_EQ(w->property("RowLabels").toStringList(),
            (QStringList{QStringLiteral("1001"), QStringLiteral("1001"), QStringLiteral("1002")}));
  EXPECT_EQ(w->property("BarLabels").toStringList(),
            (QStringList{QStringLiteral("Keller"), QStringLiteral("Keller"), QStringLiteral("Braun")}));

  // A click on Braun's bar: the list follows, the panel shows the plan entry with its site.
  ClickBar(w, BarOf(w, QStringLiteral("Braun")));
  EXPECT_EQ(w->property("CurrentKind").toString(), QStringLiteral("P"));
  EXPECT_EQ(w->property("CurrentMonteur").toString(), QStringLiteral("1002"));
  EXPECT_EQ(tree->currentIndex().row(), 2);
  QWidget* panel = Child(w, "DetailPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(Label(w, QStringLiteral("WARTUNGSPLANUNG"))->isVisible());
  EXPECT_FALSE(Label(w, QStringLiteral("Arbeiten:"))->isVisible());
  EXPECT_FALSE(Label(w, QStringLiteral("Tel. Störung:"))->isVisible());
  EXPECT_TRUE(Label(w, QStringLiteral("Prj/St/An:"))->isVisible());
  EXPECT_TRUE(Label(w, QStringLiteral("Tel. Standort:"))->isVisible());
  // Comes from the site record, found by the entry's project 2 and site "002", not from the
  // customer's telephone.
  EXPECT_EQ(Text(w, "edTelStandort"), QStringLiteral("07031 1234"));
  EXPECT_EQ(Text(w, "edName"), QStringLiteral("Ayse Öztürk"));
  // The note can be edited for a plan entry only; the fault below shows it read-only.
  EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("edHinweis"))->isReadOnly());

  // The fault order: its work text and telephone, no project line without a project.
  ClickBar(w, BarOf(w, QStringLiteral("Keller"), 1));
  EXPECT_EQ(w->property("CurrentKind").toString(), QStringLiteral("S"));
  EXPECT_TRUE(Label(w, QStringLiteral("STÖRUNG"))->isVisible());
  EXPECT_TRUE(Label(w, QStringLiteral("Arbeiten:"))->isVisible());
  EXPECT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("edArbeiten"))->toPlainText(),
            QStringLiteral("Brenner geht auf Störung"));
  EXPECT_FALSE(Label(w, QStringLiteral("Prj/St/An:"))->isVisible());
  EXPECT_FALSE(Label(w, QStringLiteral("Tel. Standort:"))->isVisible());
  EXPECT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("edHinweis"))->isReadOnly());

  // The plan entry without customer: no data of the entry shown before.
  ClickBar(w, BarOf(w, QStringLiteral("Keller"), 0));
  EXPECT_EQ(w->property("CurrentKind").toString(), QStringLiteral("P"));
  // The fault clicked before belongs to customer 10003, so empty fields show that the panel was
  // cleared and not merely left unfilled.
  EXPECT_EQ(Text(w, "edName"), QString());
  EXPECT_EQ(Text(w, "edTelKunde"), QString());

  // A click beside every bar changes nothing.
  QTest::mouseClick(Child(w, "Zeitplan"), Qt::LeftButton, {}, QPoint(5, 5));
  // Row 0 is Keller's plan entry, chosen by the click before this one.
  EXPECT_EQ(tree->currentIndex().row(), 0);

  // Periods: "1 Woche" and the formats with and without weekday.
  auto* period = w->findChild<QComboBox*>(QStringLiteral("cmbZeitraum"));
  ASSERT_NE(period, nullptr);
  EXPECT_EQ(period->count(), 13);
  period->setCurrentIndex(5);
  EXPECT_EQ(w->property("Period").toInt(), 19);
  // The range keeps its start at 07:00 today and only its end moves, to seven days later.
  EXPECT_NEAR(w->property("RangeEnd").toDouble(), start + 7, 1e-9);
  EXPECT_EQ(w->property("AxisFormat").toString(), QStringLiteral("dd.mm hh:nn"));
  period->setCurrentIndex(0);
  EXPECT_EQ(w->property("AxisFormat").toString(), QStringLiteral("hh:nn"));
  // The option stays on from here, so the axis format keeps its weekday for the rest of the test.
  Action(w, QStringLiteral("Wochentag anzeigen"))->trigger();
  EXPECT_EQ(w->property("AxisFormat").toString(), QStringLiteral("ddd hh:nn"));
  // Back to "1 Tag". The range checks further down count on one day, and the settings check at the
  // end expects index 4.
  period->setCurrentIndex(4);

  // One row per technician.
  Action(w, QStringLiteral("Pro Monteur eine Zeile"))->trigger();
  // Keller's two entries now share a row, so three rows become two.
  EXPECT_EQ(w->property("RowLabels").toStringList(), (QStringList{QStringLiteral("1001"), QStringLiteral("1002")}));
  // A click into the chart redraws in the same range.
  QTest::mouseClick(Child(w, "Zeitplan"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_NEAR(w->property("RangeEnd").toDouble(), start + 1, 1e-9);

  // Without the table the upper pane is gone.
  Action(w, QStringLiteral("Tabelle anzeigen"))->trigger();
  EXPECT_FALSE(tree->isVisible());
  // Triggered a second time to bring the table back, leaving the window as it was for the steps
  // below.
  Action(w, QStringLiteral("Tabelle anzeigen"))->trigger();
  EXPECT_TRUE(tree->isVisible());

  // The hidden, disabled rescheduling; the chart tool bar's four commands, the hand-over's among them.
  QAction* reschedule = Action(w, QStringLiteral("Einträge neu terminieren"));
  // The action is found although it is hidden, because the search goes through the window's
  // children and not through its menus or tool bars.
  ASSERT_NE(reschedule, nullptr);
  EXPECT_FALSE(reschedule->isVisible());
  EXPECT_FALSE(reschedule->isEnabled());
  auto* bar = w->findChild<QToolBar*>(QStringLiteral("TeeCommander1"));
  ASSERT_NE(bar, nullptr);
  for (const char* text : {"Export", "Chart Drucken", "Liste Drucken", "Ausgabe zur Mappoint - Datenschnittstelle!"}) {
    QAction* a = Action(w, QString::fromUtf8(text));
    ASSERT_NE(a, nullptr) << text;
    QWidget* button = bar->widgetForAction(a);
    ASSERT_NE(button, nullptr) << text;
    EXPECT_TRUE(button->isVisible()) << text;
  }

  // Zoom: a drag from left to right zooms into the rectangle, one from right to left undoes it.
  QWidget* chart = Child(w, "Zeitplan");
  // The zoom has to undo itself to exactly this value, which is still 07:00 tomorrow.
  const double before = w->property("RangeEnd").toDouble();
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    // Built by hand so that the move states the left button as held, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), chart->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    // sendEvent delivers at once, which keeps the move between press and release.
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
  };
  const QPoint mid(chart->width() / 2, chart->height() / 2);
  drag(mid - QPoint(60, 30), mid + QPoint(60, 10));
  // before - start is the full day, so any shorter span proves the zoom.
  EXPECT_LT(w->property("RangeEnd").toDouble() - w->property("RangeStart").toDouble(), before - start);
  drag(mid + QPoint(60, 10), mid - QPoint(60, 30));
  EXPECT_NEAR(w->property("RangeEnd").toDouble(), before, 1e-9);

  // The chart's print preview by its caption, and the export into each format.
  QTimer closer;
  QString previewCaption;
  // The preview holds up trigger() until it is closed, so this timer must be running beforehand.
  // If no such dialog appears, the caption stays empty and the check below fails.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->windowTitle() == QStringLiteral("Zeitplan Druckansicht")) {
        previewCaption = d->windowTitle();
        d->reject();
      }
  });
  closer.start(20);
  Action(w, QStringLiteral("Chart Drucken"))->trigger();
  closer.stop();
  EXPECT_EQ(previewCaption, QStringLiteral("Zeitplan Druckansicht"));
  for (const char* name : {"chart.png", "chart.jpg", "chart.bmp", "chart.pdf"}) {
    const QString file = FRoot + QLatin1String(name);
    bool written = false;
    // Called by name through Qt's meta-object, because the window's class is not known here. If
    // the call cannot be made, written stays false.
    QMetaObject::invokeMethod(w, "ExportChart", Q_RETURN_ARG(bool, written), Q_ARG(QString, file));
    EXPECT_TRUE(written) << name;
    EXPECT_GT(QFileInfo(file).size(), 100) << name;
  }
  // Reading the picture back proves a valid image, which the size alone does not.
  EXPECT_FALSE(QImage(FRoot + QStringLiteral("chart.png")).isNull());

  // Ctrl + right button on the chart's tool bar rebuilds after the question.
  Write({{'S', 7, "1002", "Braun", FToday, QTime(15, 0), 30, "10003", 0, "", "Neu"}}, false);
  boxes = Answering(QStringLiteral("Ja"),
                    [&] { QTest::mouseClick(bar, Qt::RightButton, Qt::ControlModifier, QPoint(bar->width() - 3, 5)); });
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Planungsliste erneut abgleichen?")});
  // The three entries of Demo plus the fault just written. The window was open all the while, so
  // only the rebuild can have added it.
  EXPECT_EQ(w->property("PlanningEntries").toInt(), 4);
  EXPECT_EQ(tree->model()->rowCount(), 4);
  hf.close();  // the library torn down with its files
  // The window's settings kept for the next start.
  QSettings ini(FSettings, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("TZeitPlanung"));
  EXPECT_EQ(ini.value(QStringLiteral("cmbZeitraum.ItemIndex")).toInt(), 4);
  EXPECT_TRUE(ini.contains(QStringLiteral("Zeitplan.Chart3DPercent")));
  EXPECT_TRUE(ini.contains(QStringLiteral("TrackBar1.Position")));
  EXPECT_EQ(ini.value(QStringLiteral("dtpArbeitsbeginn.Time")).toString(), QStringLiteral("07:00"));
}

TEST_F(ZeitplanWindowTest, TheNoteOfAPlanEntryHeldElsewhereStaysInTheField) {
  Write(Demo());
  // The other workstation holds Braun's plan entry (started before this process opens files).
  int32_t position = 0;
  QString file;
  {
    libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
    dm.OpenTableByNumber(80, dm.WPL);
    dm.WPL.SetIndexName(QStringLiteral("8"));
    // Key 1 is the counter Demo gives Braun's plan entry. The record's position and its table name
    // are what the lock holder needs to lock the same record.
    ASSERT_TRUE(dm.WPL.GetEqual({1}));
    position = int32_t(dm.WPL.GetPosition());
    file = dm.WPL.TableName();
  }
  TLockHolderProcess holder;
  // The lock is held by a process of its own, so the window meets it as it would meet another
  // workstation.
  ASSERT_TRUE(holder.Start(
      TLockHolderProcess::RecordLock(FRoot + QStringLiteral("DATA/BASE/"), QStringLiteral("WN_WPL"), file, position)));
  THauptform hf({});
  Answering(QStringLiteral("OK"), [&] { hf.OpenScheduling(); });
  QWidget* w = SchedulingWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ClickBar(w, BarOf(w, QStringLiteral("Braun")));
  auto* note = w->findChild<QLineEdit*>(QStringLiteral("edHinweis"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("alt"));
  note->setFocus();
  // Selecting everything makes the typed text replace "alt" instead of being added to it.
  note->selectAll();
  QTest::keyClicks(note, QStringLiteral("Hund im Hof"));
  // Return tries to save the note. The refusal must leave the typed text in the field, so that it
  // can be tried again.
  QStringList boxes = Answering(QStringLiteral("OK"), [&] { QTest::keyClick(note, Qt::Key_Return); });
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Der Eintrag wird an einem anderen Arbeitsplatz bearbeitet.")});
  EXPECT_EQ(note->text(), QStringLiteral("Hund im Hof"));
  // Another entry chosen while the plan entry is still held: the list stays on it, so does the text.
  boxes = Answering(QStringLiteral("OK"), [&] { ClickBar(w, BarOf(w, QStringLiteral("Keller"), 1)); });
  // Choosing another entry tries to save the note first. As that fails, the change of entry is
  // refused, and 1002 stays current although Keller's bar was clicked.
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Der Eintrag wird an einem anderen Arbeitsplatz bearbeitet.")});
  EXPECT_EQ(w->property("CurrentMonteur").toString(), QStringLiteral("1002"));
  EXPECT_EQ(note->text(), QStringLiteral("Hund im Hof"));
  holder.Release();
  // The same text is saved by another Return once the lock is gone, without typing it again.
  boxes = Answering(QStringLiteral("OK"), [&] { QTest::keyClick(note, Qt::Key_Return); });
  EXPECT_TRUE(boxes.isEmpty());
  // A data module of its own reads the stored record, so the check does not rest on what the
  // window shows.
  libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
  dm.OpenTableByNumber(80, dm.WPL);
  dm.WPL.SetIndexName(QStringLiteral("8"));
  ASSERT_TRUE(dm.WPL.GetEqual({1}));
  EXPECT_EQ(dm.WPL.FieldByName(QStringLiteral("Anmerkung")).AsString().trimmed(), QStringLiteral("Hund im Hof"));
  hf.close();
}

TEST_F(ZeitplanWindowTest, ABarOfARowWithoutTechnicianFindsItsEntry) {
  QVector<TSource> sources = Demo();
  // Neither number nor name is given. The work text "ohne Monteur" identifies the entry once it is
  // clicked.
  sources << TSource{'S', 5, "", "", FToday, QTime(9, 0), 30, "10003", 0, "", "ohne Monteur"};
  Write(sources);
  THauptform hf({});
  Answering(QStringLiteral("OK"), [&] { hf.OpenScheduling(); });
  QWidget* w = SchedulingWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Key "1" puts the entry without technician first: its row is "?1", its name repaired.
  EXPECT_EQ(w->property("RowLabels").toStringList().value(0), QStringLiteral("?1"));
  const int bar = BarOf(w, QStringLiteral("???"));
  ASSERT_GE(bar, 0);
  // Braun is chosen first so that the next click has to change the current entry. The entry
  // without technician leads the list and might otherwise be current already.
  ClickBar(w, BarOf(w, QStringLiteral("Braun")));
  ClickBar(w, bar);
  EXPECT_EQ(w->property("CurrentMonteur").toString(), QString());
  EXPECT_EQ(w->property("CurrentKind").toString(), QStringLiteral("S"));
  EXPECT_EQ(w->findChild<QPlainTextEdit*>(QStringLiteral("edArbeiten"))->toPlainText(), QStringLiteral("ohne Monteur"));
  hf.close();
}

TEST_F(ZeitplanWindowTest, TheHandOverToRoutePlanningWritesAFilePerTechnician) {
  Write(Demo());
  THauptform hf({});
  Answering(QStringLiteral("OK"), [&] { hf.OpenScheduling(); });
  QWidget* w = SchedulingWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  auto* bar = w->findChild<QToolBar*>(QStringLiteral("TeeCommander1"));
  ASSERT_NE(bar, nullptr);
  QAction* handOver = Action(w, QStringLiteral("Ausgabe zur Mappoint - Datenschnittstelle!"));
  ASSERT_NE(handOver, nullptr);
  QWidget* button = bar->widgetForAction(handOver);
  // Tests the button on the tool bar and not just the action, since the click below goes to the
  // button.
  ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
  // The question is answered with "Ja", and the closing message falls back to its "OK".
  const QStringList boxes = Answering(QStringLiteral("Ja"), [&] { QTest::mouseClick(button, Qt::LeftButton); });
  EXPECT_EQ(boxes, (QStringList{QStringLiteral("MapPoint - Datenübergabe starten?"), QStringLiteral("Übergabe beendet.")}));
  // The files are named after the technician's number. Keller's two entries share 1001.CSV.
  for (const char* file : {"DATA/MapPoint/1001.CSV", "DATA/MapPoint/1002.CSV"}) {
    QFile f(FRoot + QLatin1String(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    EXPECT_TRUE(f.readLine().startsWith("Konto;Adresse1;")) << file;
  }
  // "Liste Drucken": the preview of "Zeitenliste", found by its caption.
  QAction* listPrint = Action(w, QStringLiteral("Liste Drucken"));
  ASSERT_NE(listPrint, nullptr);
  QWidget* listButton = bar->widgetForAction(listPrint);
  ASSERT_TRUE(listButton && listButton->isVisible() && listButton->isEnabled());
  QTimer closer;
  QStringList captions;
  // Collects the caption and closes the preview, which would otherwise hold up the click on the
  // button below.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible() && d->windowTitle().startsWith(QStringLiteral("Zeitenliste"))) {
        captions << d->windowTitle();
        d->reject();
      }
  });
  closer.start(20);
  QTest::mouseClick(listButton, Qt::LeftButton);
  closer.stop();
  // value(0) gives an empty text when no preview appeared, so the check fails without reading past
  // the list.
  EXPECT_EQ(captions.value(0), QStringLiteral("Zeitenliste"));

  QFile keller(FRoot + QStringLiteral("DATA/MapPoint/1001.CSV"));
  ASSERT_TRUE(keller.open(QIODevice::ReadOnly));
  // The single byte F6 is "ö" in Latin-1, whereas UTF-8 would need two bytes, so this fixes the
  // file's encoding as well as its content. The escape ends before "r", which is no hex digit.
  EXPECT_TRUE(keller.readAll().contains("Brenner geht auf St\xF6rung"));
  hf.close();
}

}  // namespace

// The title and lot bands on a page, offscreen: numbering a new title or lot, storing the
// text and the surcharge, the title's menu and marks, pasting a clipboard line and carrying a
// changed number to the records that belong to the title or lot.
#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "BandNumbering.h"
#include "PosBandForm.h"
#include "ZRBandEdits.h"
#include "ZRLabel.h"
#include "ZRPosBand.h"
#include "ZRTitelLosFixture.h"

namespace {

// Tests put records into the chain with Rec and compare them through At, which gives kind, lot,
// title and position number as one string, such as "T 01/01.03/". MakeTitle and MakeLot take the
// record's position, or 0 for a new one together with the record it goes behind. Bands store when
// they are left, so most checks of the tables follow a Leave().
class TitelLosBandsTest : public TTitelLosFixture {
 public:
  // Writes to the title table past the band. A band already on the page takes the value over only
  // when it reads its record again.
  void SetTitleField(int32_t position, const char* name, const QString& value) {
    Titles->SetPosition(position);
    ASSERT_EQ(Titles->GetDirect(), 0);
    ASSERT_TRUE(Titles->SetFieldValue(QString::fromLatin1(name), value)) << name;
    ASSERT_EQ(Titles->Update(), 0);
  }
  // The title menu of a right click on the band's number edit (the visible texts).
  QMenu* OpenTitleMenu(TZRTitelBand* band) {
    // The click goes to the middle of the number edit, which is also the point the menu's place is
    // measured from. When no menu came up the result is null, so callers check it before use.
    QTest::mouseClick(band->NumberEdit(), Qt::RightButton, {}, band->NumberEdit()->rect().center());
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // The editor's window again after a modal dialog (the offscreen platform does not give it back).
  void Reactivate() {
    QApplication::setActiveWindow(&Box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
  }
  // Separators have no text of their own to compare and are left out.
  static QStringList Items(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out << a->text();
    return out;
  }
  // Chosen by keyboard: a release reaching a menu just after it popped up may be taken for the
  // opening click's.
  static void Choose(QMenu* menu, const QString& item) {
    for (QAction* a : menu->actions())
      if (a->text() == item) {
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no menu item " << item.toStdString();
    // A popup left open would take the keys and clicks meant for the rest of the test.
    menu->close();
  }
};

TEST_F(TitelLosBandsTest, NewTitleAfterALotTakesTheNextFreeNumberAndIsInsertedBehindIt) {
  const int32_t lot = Rec('L', "01", "", "");
  const int32_t t1 = Rec('T', "01", "01.01", "");
  Rec('P', "01", "01.01", "01.01.0010");
  Rec('T', "01", "01.02", "");
  // Number and place are found separately. 01.01 and 01.02 are taken in the lot, so the number is
  // 01.03; the place is directly behind the current record, here the lot itself.
  TZRTitelBand* band = MakeTitle(0, lot);
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("01.03"));
  EXPECT_TRUE(band->IsNew());

  TypeText(band->TextEdit(), QStringLiteral("Heizung"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  ASSERT_NE(band->RecordPosition(), 0);
  // The position is known only once the band has been left; before that the title exists on the
  // page alone.
  const int32_t title = band->RecordPosition();
  EXPECT_EQ(At(title), "T 01/01.03/");
  EXPECT_EQ(TitleField(title, "T_BEZ1"), QStringLiteral("Heizung"));
  // Behind the lot, in front of its first title, which keeps its number and its positions.
  EXPECT_EQ(Field(*Pos, lot, "NAECHST").toInt(), title);
  // The old first title now follows the new one, so the chain is not in number order, and that is
  // accepted.
  EXPECT_EQ(Field(*Pos, title, "NAECHST").toInt(), t1);
  EXPECT_EQ(At(t1), "T 01/01.01/");
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('|')).toStdString();
}

// Typing wraps the first line at 50 characters; a longer one comes from a pasted line.
TEST_F(TitelLosBandsTest, TitleTextIsSplitIntoItsTwoFields) {
  const QString sixty = QStringLiteral("Heizungsanlage im Keller erneuern, Kessel und Leitungen ab 1");
  // The expected values below cut at 50 and rely on exactly ten characters being left over.
  ASSERT_EQ(sixty.size(), 60);
  struct TCase {
    QString line1, line2, bez1, bez2;
  };
  // The first field takes 50 characters, which here ends inside a word: "Leit" stays and "ungen ab
  // 1" moves on. The second field gets that remainder, then a blank and the second line if there
  // is one: "ungen ab 1 Zweite". A first line that fits is left alone, and the second is stored as
  // typed.
  const std::vector<TCase> cases = {
      {sixty, QStringLiteral("Zweite"), sixty.left(50), sixty.mid(50) + QStringLiteral(" Zweite")},
      {sixty, QString(), sixty.left(50), sixty.mid(50)},
      {QStringLiteral("Kurz"), QStringLiteral("Zeile zwei"), QStringLiteral("Kurz"), QStringLiteral("Zeile zwei")},
  };
  const int32_t lot = Rec('L', "01", "", "");
  int n = 0;
  for (const TCase& c : cases) {
    TZRTitelBand* band = MakeTitle(0, lot);
    // The titles stay stored from one round to the next, so each case needs a number of its own:
    // 01.01, 01.02, 01.03.
    const QString number = QStringLiteral("01.0%1").arg(++n);
    // The false keeps the question mark off the number, which would otherwise be stored with it.
    ASSERT_TRUE(band->PasteClipboardLine(
        QStringLiteral("KZT;0;%1;0;0;;%2;%3;").arg(number, c.line1, c.line2), false));
    ASSERT_TRUE(Focus(band->TextEdit()));
    Leave();
    ASSERT_NE(band->RecordPosition(), 0) << c.line1.toStdString();
    const int32_t t = band->RecordPosition();
    EXPECT_EQ(At(t), "T 01/" + number.toStdString() + "/");
    EXPECT_EQ(TitleField(t, "T_BEZ1"), c.bez1) << c.line1.toStdString();
    EXPECT_EQ(TitleField(t, "T_BEZ2"), c.bez2.trimmed()) << c.line1.toStdString();
    Drop(band);
  }
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(TitelLosBandsTest, StoredTitleShowsItsTwoLinesAndTheSurchargeMarkerExactlyForANonZeroSurcharge) {
  struct TCase {
    const char* value;
    bool shown;
  };
  // A discount is a negative value and has to show the marker just as a surcharge does; only 0
  // hides it.
  for (const TCase& c : {TCase{"0", false}, TCase{"5", true}, TCase{"-20", true}}) {
    const int32_t t = Rec('T', "  ", qPrintable(QString::number(Last + 1)), "");
    SetTitleField(t, "T_AUFAB1", QString::fromLatin1(c.value));
    SetTitleField(t, "T_BEZ1", QStringLiteral("Heizung"));
    SetTitleField(t, "T_BEZ2", QStringLiteral("Kessel und Leitungen"));
    TZRTitelBand* band = MakeTitle(t);
    EXPECT_EQ(band->SurchargeMarker()->isVisible(), c.shown) << c.value;
    // Seen on the band, not covered by an edit nor outside the band.
    if (c.shown) {
      const QPoint middle = band->SurchargeMarker()->geometry().center();
      EXPECT_TRUE(band->rect().contains(middle)) << c.value;
      // isVisible() would also be true for a marker lying beneath an edit. childAt() gives the
      // topmost child at the point, so this proves that it can be seen.
      EXPECT_EQ(band->childAt(middle), band->SurchargeMarker()) << c.value;
    }
    // Both text lines are shown: the edit and the band take the loaded text's height.
    EXPECT_EQ(band->TextEdit()->height(), band->TextEdit()->RequestedHeight());
    // The two stored lines need at least two font heights; an edit left at the height for one line
    // would fail here.
    EXPECT_GE(band->TextEdit()->height(), 2 * band->TextEdit()->fontMetrics().height());
    EXPECT_EQ(band->height(), band->TextEdit()->height() + 4);
    EXPECT_EQ(band->SurchargeMarker()->text(), QStringLiteral("A"));
    EXPECT_EQ(band->SurchargeMarker()->toolTip(), QStringLiteral("Titelzu-/abschlag vorhanden"));
    Drop(band);
  }
}

TEST_F(TitelLosBandsTest, SurchargeDialogTakesItsValuesOnlyOnOK) {
  const int32_t t = Rec('T', "01", "01.01", "");
  TZRTitelBand* band = MakeTitle(t);
  // Runs the dialog once: opens it from the title's menu, enters a value and its kind, and presses
  // the button with the given caption. The dialog is modal, so the second function has to work on
  // it while the first is still waiting in the menu choice. Returns the title number the dialog
  // showed.
  auto edit = [&](const char* button, const QString& value, bool percent) {
    QString shownNumber;
    WithModal(
        [&] {
          QMenu* menu = OpenTitleMenu(band);
          ASSERT_NE(menu, nullptr);
          Choose(menu, QStringLiteral("Titel-Zu/Abschlag"));
        },
        [&](QWidget* w) {
          auto* dialog = qobject_cast<TTitelZuAb*>(w);
          ASSERT_NE(dialog, nullptr);
          EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Titel-Zu/Abschlag"));
          // Taken while the dialog is open, as it cannot be relied on after a button has closed
          // it.
          shownNumber = dialog->TitelNr();
          EXPECT_EQ(dialog->focusWidget(), dialog->ZRTitelzuschlag);
          // The typed value has to replace the one shown and not be added to it.
          dialog->ZRTitelzuschlag->selectAll();
          QTest::keyClicks(dialog->ZRTitelzuschlag, value);
          QRadioButton* kind = percent ? dialog->RBProz : dialog->RBWert;
          // A radio button reacts on its circle and caption, not on the empty space to the right
          // of them; the middle of a wide one could miss both.
          QTest::mouseClick(kind, Qt::LeftButton, {}, QPoint(5, kind->height() / 2));
          // Percent and amount exclude each other, and one of them is always chosen.
          EXPECT_NE(dialog->RBProz->isChecked(), dialog->RBWert->isChecked());
          for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(button)) QTest::mouseClick(b, Qt::LeftButton);
        });
    QApplication::processEvents();
    return shownNumber;
  };

  // Neither the 7 nor the percent choice may reach the band after cancelling.
  EXPECT_EQ(edit("&Abbrechen", QStringLiteral("7"), true), QStringLiteral("01.01"));
  EXPECT_EQ(band->SurchargeValue(), 0);
  EXPECT_FALSE(band->SurchargeMarker()->isVisible());

  // With OK the band holds the 5 and shows the marker, while the table keeps 0 until the band is
  // left.
  edit("&OK", QStringLiteral("5"), true);
  Reactivate();
  EXPECT_EQ(band->SurchargeValue(), 5);
  EXPECT_TRUE(band->SurchargePercent());
  EXPECT_TRUE(band->SurchargeMarker()->isVisible());
  // Written when the band is saved, not before.
  EXPECT_EQ(TitleField(t, "T_AUFAB1").toDouble(), 0);
  Leave();
  EXPECT_EQ(TitleField(t, "T_AUFAB1").toDouble(), 5);
  EXPECT_EQ(TitleField(t, "T_AufAbProz1"), QStringLiteral("True"));

  // The band was left above, so it needs the focus again for the next Leave() to store. A
  // surcharge of 0 takes the marker away, and the choice of an amount resets the stored percent
  // flag.
  ASSERT_TRUE(Focus(band->TextEdit()));
  edit("&OK", QStringLiteral("0"), false);
  Reactivate();
  EXPECT_FALSE(band->SurchargeMarker()->isVisible());
  Leave();
  EXPECT_EQ(TitleField(t, "T_AUFAB1").toDouble(), 0);
  EXPECT_EQ(TitleField(t, "T_AufAbProz1"), QStringLiteral("False"));
}

TEST_F(TitelLosBandsTest, TitleMenuFiresTheMarkEventsAndShowsTheAlternativeState) {
  Rec('L', "01", "", "");
  const int32_t t = Rec('T', "01", "01.02", "");
  Box.move(50, 300);  // room above for the menu
  QApplication::processEvents();
  TZRTitelBand* band = MakeTitle(t);
  QStringList calls;
  // The editor's part, as a stand-in: it stores the title's alternative state and shows it.
  band->OnAlternativTitel = [&](QObject* sender, int32_t ofs, bool set) {
    EXPECT_EQ(sender, band);
    // Each call is noted as text: the first 1 says that the position handed over is this title's,
    // the second digit whether the mark is set or reset. "alternativ 1 0" is a reset for the right
    // title.
    calls << QStringLiteral("alternativ %1 %2").arg(ofs == t).arg(set);
    SetTitleField(t, "T_STATUS", set ? QStringLiteral("1") : QStringLiteral("0"));
  };
  // Stores nothing, so the supplement steps below must leave the alternative display as it was.
  band->OnTitelNachtrag = [&](QObject*, int32_t ofs, bool set) {
    calls << QStringLiteral("nachtrag %1 %2").arg(ofs == t).arg(set);
  };

  QMenu* menu = OpenTitleMenu(band);
  ASSERT_NE(menu, nullptr);
  // The first entry names the title the menu belongs to; the others act on it.
  EXPECT_EQ(Items(menu), (QStringList{QStringLiteral("Titel: 01.02"), QStringLiteral("Titel-Zu/Abschlag"),
                                      QStringLiteral("Alternativtitel setzen"),
                                      QStringLiteral("Alternativtitel zurücksetzen"), QStringLiteral("Nachtrag setzen"),
                                      QStringLiteral("Nachtrag zurücksetzen")}));
  // 50 pixels above the click.
  const QPoint click = band->NumberEdit()->mapToGlobal(band->NumberEdit()->rect().center());
  // The window was moved down before this, because a menu without enough room above would be
  // pushed back onto the screen and stand elsewhere.
  EXPECT_EQ(menu->pos().y(), click.y() - 50);

  struct TStep {
    const char* item;
    const char* call;
    bool alternativeShown;
  };
  // The order matters, as each step starts from the state the one before it stored. The
  // alternative label must outlast "Nachtrag setzen" and go only with its own reset.
  for (const TStep& s : {TStep{"Alternativtitel setzen", "alternativ 1 1", true},
                         TStep{"Nachtrag setzen", "nachtrag 1 1", true},
                         TStep{"Alternativtitel zurücksetzen", "alternativ 1 0", false},
                         TStep{"Nachtrag zurücksetzen", "nachtrag 1 0", false}}) {
    calls.clear();
    menu = OpenTitleMenu(band);
    ASSERT_NE(menu, nullptr);
    Choose(menu, QString::fromUtf8(s.item));
    // Exactly one call per choice: a list with a second entry, or one from the other event, would
    // not be equal.
    EXPECT_EQ(calls, QStringList{QString::fromLatin1(s.call)}) << s.item;
    // The band shows the stored state when its menu is opened next.
    menu = OpenTitleMenu(band);
    ASSERT_NE(menu, nullptr);
    menu->close();
    // The label may not exist as long as the title was never alternative, so the pointer is tested
    // first.
    const bool shown = band->AlternativeLabel() && band->AlternativeLabel()->isVisible();
    EXPECT_EQ(shown, s.alternativeShown) << s.item;
    if (shown) {
      EXPECT_EQ(band->AlternativeLabel()->text(), QStringLiteral("alternativ"));
      EXPECT_EQ(band->AlternativeLabel()->font().family(), QStringLiteral("Arial"));
      EXPECT_EQ(band->AlternativeLabel()->font().pointSize(), 7);
      // The band is made high enough for the label below the number, even when the text has only
      // one line.
      EXPECT_EQ(band->height(), 32);
    }
  }
  EXPECT_EQ(TitleField(t, "T_STATUS").toInt(), 0);

  // A title stored as alternative shows it when it is loaded.
  SetTitleField(t, "T_STATUS", QStringLiteral("1"));
  // A fresh band has had no menu opened, so what it shows can only come from loading the stored
  // state.
  Drop(band);
  band = MakeTitle(t);
  ASSERT_NE(band->AlternativeLabel(), nullptr);
  EXPECT_TRUE(band->AlternativeLabel()->isVisible());
  EXPECT_EQ(band->Alternative(), 1);
}

TEST_F(TitelLosBandsTest, PastedLinesFillNumberAndText) {
  struct TCase {
    const char* line;
    bool mark;
    bool taken;
    const char* number;
    const char* text;
  };
  // The parts are separated by semicolons: the kind, a value not checked here, the number, three
  // more parts, then the two text lines. Blanks around the number are dropped, and missing parts
  // at the end do no harm. With the mark a "?" is put behind the number. Another kind, or a fourth
  // part that is neither empty nor a number, is refused, and then number and text both stay empty.
  const std::vector<TCase> cases = {
      {"KZT;12;01.02;0;0;;Erste Zeile;Zweite Zeile;", true, true, "01.02?", "Erste Zeile\nZweite Zeile"},
      {"KZT;12;01.02;0;0;;Erste Zeile;;", false, true, "01.02", "Erste Zeile"},
      {"KZT;12; 01.02 ;;;;Nur eins", true, true, "01.02?", "Nur eins"},
      {"T;12;01.02;0;0;;Erste Zeile;", true, false, "", ""},
      {"KZT;12;01.02;x;0;;Erste Zeile;", true, false, "", ""},
  };
  for (const TCase& c : cases) {
    // The band is bound to no record: pasting fills the edits alone and reads or writes no table.
    auto* band = new TZRTitelBand(Page, &Contr, Size);
    EXPECT_EQ(band->PasteClipboardLine(QString::fromLatin1(c.line), c.mark), c.taken) << c.line;
    EXPECT_EQ(band->NumberEdit()->text(), QString::fromLatin1(c.number)) << c.line;
    EXPECT_EQ(band->TextEdit()->toPlainText(), QString::fromLatin1(c.text)) << c.line;
    Drop(band);
  }
  auto* lot = new TZRLosBand(Page, &Contr, Size);
  // A lot takes the same layout under its own kind, KZL, and has no choice of a mark.
  EXPECT_TRUE(lot->PasteClipboardLine(QStringLiteral("KZL;3;04;0;0;;Los vier;Bauteil B;")));
  EXPECT_EQ(lot->NumberEdit()->text(), QStringLiteral("04"));
  EXPECT_EQ(lot->TextEdit()->toPlainText(), QStringLiteral("Los vier\nBauteil B"));
  Drop(lot);
}

// The walk starts at the title and ends at the next one. Between them stand a position, a text, a
// subtotal and another position, since each kind treats its number differently. Title 01.03 and
// its position must stay untouched.
TEST_F(TitelLosBandsTest, ChangedTitleNumberIsCarriedToTheTitlesRecords) {
  Rec('L', "01", "", "");
  const int32_t t = Rec('T', "01", "01.02", "");
  const int32_t p1 = Rec('P', "01", "01.02", "01.02.0010");
  const int32_t x = Rec('X', "01", "01.02", "01.02.!00", {{"KENNUNG", QStringLiteral("T")}});
  const int32_t z = Rec('P', "01", "01.02", "", {{"KENNUNG", QStringLiteral("Z")}});
  const int32_t p2 = Rec('P', "01", "01.02", "01.02.0020");
  const int32_t next = Rec('T', "01", "01.03", "");
  const int32_t p3 = Rec('P', "01", "01.03", "01.03.0010");
  // A position band of the page shows the new number once the title is stored.
  auto* shownPosition = new TZRPosBand(Page, &Contr, Size);
  shownPosition->LoadPosition(Pos.get(), p2, QStringLiteral("1001"), Head.get(), Ptx.get(), Pxn.get(), nullptr,
                              nullptr, true);
  Show(shownPosition);
  ASSERT_EQ(shownPosition->NumberEdit()->text(), QStringLiteral("01.02.0020"));
  TZRTitelBand* band = MakeTitle(t);

  // Too long for the positions' numbers: nothing changes, not even the title.
  TypeNumber(band->NumberEdit(), QStringLiteral("01.0234567"));
  Leave();
  EXPECT_EQ(Shown, QStringList{BandNumbering::PositionNumberTooLongMessage()});
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("01.02"));
  EXPECT_EQ(At(t), "T 01/01.02/");
  EXPECT_EQ(At(p1), "P 01/01.02/01.02.0010");

  Shown.clear();
  TypeNumber(band->NumberEdit(), QStringLiteral("01.05"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(At(t), "T 01/01.05/");
  // Only the front of the number is exchanged: 01.02.0010 becomes 01.05.0010, and the position's
  // own ending is kept.
  EXPECT_EQ(At(p1), "P 01/01.05/01.05.0010");
  // A text moves to the new title but keeps its own number, although that begins with the old
  // title's.
  EXPECT_EQ(At(x), "X 01/01.05/01.02.!00");
  // A subtotal has its record position in place of a number, so there is no front part to
  // exchange.
  EXPECT_EQ(At(z), "P 01/01.05/" + std::to_string(z));
  EXPECT_EQ(At(p2), "P 01/01.05/01.05.0020");
  EXPECT_EQ(At(next), "T 01/01.03/");
  EXPECT_EQ(At(p3), "P 01/01.03/01.03.0010");
  // The band was loaded before the change and is not loaded again by the test; storing the title
  // has to bring it up to date.
  EXPECT_EQ(shownPosition->NumberEdit()->text(), QStringLiteral("01.05.0020"));
  EXPECT_FALSE(band->RenumberPending());
  // Four records followed the title, too few for the wait window.
  EXPECT_EQ(band->WaitShown(), 0);

  // Another title's number is refused and the stored one comes back.
  TypeNumber(band->NumberEdit(), QStringLiteral("01.03"));
  Leave();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Titelnummer \"01.03\" ist bereits vorhanden.\r\nBitte vergeben Sie "
                                              "eine eindeutige Titelnummer.")});
  // The whole save is turned down before the walk, so the positions keep 01.05 as well.
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("01.05"));
  EXPECT_EQ(At(t), "T 01/01.05/");
  EXPECT_EQ(At(p1), "P 01/01.05/01.05.0010");
}

TEST_F(TitelLosBandsTest, RenumberingShowsTheWaitWindowOnlyPastTenRecords) {
  const int32_t small = Rec('T', "  ", "01", "");
  // The endings are four digits filled with zeros: the third position gets 01.0030, the tenth
  // 01.0100.
  for (int i = 1; i <= 10; ++i) Rec('P', "  ", "01", qPrintable(QStringLiteral("01.%1").arg(i * 10, 4, 10, QLatin1Char('0'))));
  const int32_t large = Rec('T', "  ", "02", "");
  int32_t last = 0;
  for (int i = 1; i <= 11; ++i)
    last = Rec('P', "  ", "02", qPrintable(QStringLiteral("02.%1").arg(i * 10, 4, 10, QLatin1Char('0'))));
  struct TCase {
    int32_t title;
    const char* number;
    int waitShown;
  };
  // The two titles sit on both sides of the limit: ten positions show no window, eleven show it
  // once.
  for (const TCase& c : {TCase{small, "07", 0}, TCase{large, "08", 1}}) {
    TZRTitelBand* band = MakeTitle(c.title);
    TypeNumber(band->NumberEdit(), QString::fromLatin1(c.number));
    Leave();
    EXPECT_EQ(band->WaitShown(), c.waitShown) << c.number;
    Drop(band);
  }
  // The last of the eleven was 02.0110. That it has the new front part shows that the walk went
  // through to its end. The lot is blank, so nothing stands before the first slash.
  EXPECT_EQ(At(last), "P /08/08.0110");
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(TitelLosBandsTest, NewLotNumbers) {
  // The first lot of a document.
  TZRLosBand* first = MakeLot(0, 0);
  EXPECT_EQ(first->NumberEdit()->text(), QStringLiteral("01"));
  Drop(first);
  EXPECT_TRUE(Shown.isEmpty());

  int32_t lot = 0;
  // Takes up the numbers 01 to 99, so no number of two digits is left. The band then shows "?"
  // together with the message instead of a number that is already used.
  for (int n = 1; n <= 99; ++n) lot = Rec('L', qPrintable(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))), "", "");
  TZRLosBand* band = MakeLot(0, lot);
  EXPECT_EQ(Shown, QStringList{BandNumbering::LotNumberTooHighMessage()});
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("?"));
}

TEST_F(TitelLosBandsTest, NewLotIsStoredWithItsTextAndATooLongTextIsWarnedAbout) {
  // There is no lot record 03, only a position that carries this lot. It counts all the same, so
  // the next lot is 04 and not 01.
  const int32_t p = Rec('P', "03", "", "03.0010");
  {
    // Bound without text the band is 21 high (the page's height check raises it to the form's).
    TZRLosBand probe(nullptr, &Contr, Size);
    probe.SetRecord(Lots.get(), 0, QStringLiteral("1001"));
    EXPECT_EQ(probe.height(), 21);
  }
  TZRLosBand* band = MakeLot(0, p);
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("04"));
  const QString line1 = QStringLiteral("Erdgeschoss mit Bad, Kueche und Hausanschlussraum");  // 48
  // Typing wraps the first line at 40 characters; a longer one comes from a pasted line.
  ASSERT_TRUE(band->PasteClipboardLine(
      QStringLiteral("KZL;0;04;0;0;;%1;zweite Zeile mit 35 Zeichen Laenge.;").arg(line1)));
  ASSERT_TRUE(Focus(band->TextEdit()));
  Leave();
  ASSERT_NE(band->RecordPosition(), 0);
  const int32_t lot = band->RecordPosition();
  EXPECT_EQ(At(lot), "L 04//");
  EXPECT_EQ(LotField(lot, "L_BEZ1"), line1.left(40));
  // The rest of the first line, "hlussraum", a blank and the 35 characters of the second line make
  // 45. The field holds 40, so the last five are lost, and that loss is what the warning is about.
  EXPECT_EQ(LotField(lot, "L_BEZ2"), (line1.mid(40) + QStringLiteral(" zweite Zeile mit 35 Zeichen Laenge.")).left(40));
  ASSERT_FALSE(Shown.isEmpty());
  // Looked for among the messages; this check does not ask that it is the only one.
  EXPECT_TRUE(Shown.contains(BandNumbering::LotTextCutMessage()));
  EXPECT_EQ(Field(*Pos, p, "NAECHST").toInt(), lot);
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('|')).toStdString();
}

TEST_F(TitelLosBandsTest, ChangedLotNumberIsCarriedToTheLotsRecords) {
  const int32_t lot = Rec('L', "01", "", "");
  const int32_t t = Rec('T', "01", "01.01", "");
  const int32_t p = Rec('P', "01", "01.01", "01.01.0010");
  const int32_t z = Rec('P', "01", "01.01", "", {{"KENNUNG", QStringLiteral("Z")}});
  // Stands between the lot's positions on purpose: it belongs to the lot and gets the new number,
  // but nothing behind it does.
  const int32_t closing = Rec('A', "01", "", "");
  const int32_t after = Rec('P', "01", "01.01", "01.01.0020");
  const int32_t other = Rec('L', "02", "", "");
  TZRLosBand* band = MakeLot(lot);
  TypeNumber(band->NumberEdit(), QStringLiteral("05"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(At(lot), "L 05//");
  // Only the lot changes. Title and position numbers do not contain it and stay as they are.
  EXPECT_EQ(At(t), "T 05/01.01/");
  EXPECT_EQ(At(p), "P 05/01.01/01.01.0010");
  EXPECT_EQ(At(z), "P 05/01.01/" + std::to_string(z));
  EXPECT_EQ(At(closing), "A 05//" + std::to_string(closing));
  // The closing text ended the walk.
  EXPECT_EQ(At(after), "P 01/01.01/01.01.0020");
  EXPECT_EQ(At(other), "L 02//");

  // Another lot's number is refused and the stored one comes back.
  TypeNumber(band->NumberEdit(), QStringLiteral("02"));
  Leave();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Losnummer \"02\" ist bereits vorhanden.\r\nBitte vergeben Sie eine "
                                              "eindeutige Losnummer.")});
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("05"));
  EXPECT_EQ(At(lot), "L 05//");
}

}  // namespace

namespace {

// A new band treats a taken number differently from a stored one: it has no old number to go back
// to, so it returns to the free one it had found itself and is stored under that.
TEST_F(TitelLosBandsTest, NewTitleOrLotWithATakenNumberIsStoredUnderTheNumberFound) {
  const int32_t lot = Rec('L', "01", "", "");
  Rec('T', "01", "01.01", "");
  Rec('T', "01", "01.02", "");
  TZRTitelBand* title = MakeTitle(0, lot);
  ASSERT_EQ(title->NumberEdit()->text(), QStringLiteral("01.03"));
  // The free number is overwritten with that of a title in the same lot.
  TypeNumber(title->NumberEdit(), QStringLiteral("01.01"));
  Leave();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Der neue Titel konnte nicht gespeichert werden.\r\nDie Titelnummer "
                                              "\"01.01\" ist bereits vorhanden.\r\nBitte vergeben Sie eine eindeutige "
                                              "Titelnummer.")});
  EXPECT_EQ(title->NumberEdit()->text(), QStringLiteral("01.03"));
  // In spite of the message the record is there, under 01.03, and what was entered is not lost.
  ASSERT_NE(title->RecordPosition(), 0);
  EXPECT_EQ(At(title->RecordPosition()), "T 01/01.03/");

  Shown.clear();
  // The new lot goes behind the title just stored, and its number 02 follows from lot 01.
  TZRLosBand* band = MakeLot(0, title->RecordPosition());
  ASSERT_EQ(band->NumberEdit()->text(), QStringLiteral("02"));
  TypeNumber(band->NumberEdit(), QStringLiteral("01"));
  Leave();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Das neue Los konnte nicht gespeichert werden.\r\nDie Losnummer \"01\" "
                                              "ist bereits vorhanden.\r\nBitte vergeben Sie eine eindeutige Losnummer.")});
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("02"));
  ASSERT_NE(band->RecordPosition(), 0);
  EXPECT_EQ(At(band->RecordPosition()), "L 02//");
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('|')).toStdString();
}

// A print form without the number or text field: the edits have no parent and are not seen,
// and the band still loads and stores their values.
TEST_F(TitelLosBandsTest, WithoutTheFormsFieldsTheEditsStayUnseenAndStillCarryTheValues) {
  const int32_t lot = Rec('L', "01", "", "");
  Lots->SetPosition(lot);
  ASSERT_EQ(Lots->GetDirect(), 0);
  Lots->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Keller"));
  ASSERT_EQ(Lots->Update(), 0);
  const int32_t t = Rec('T', "01", "01.02", "");
  SetTitleField(t, "T_BEZ1", QStringLiteral("Heizung"));
  // An empty form, so neither band finds a place for its number or text. It is created outside the
  // blocks below because both bands are built on its size data and must be gone first.
  TFormSetup bare = MakeSetup(QByteArray(), QString());
  {
    TZRTitelBand band(nullptr, &Contr, bare.Size);
    EXPECT_EQ(band.NumberEdit()->parentWidget(), nullptr);
    EXPECT_EQ(band.TextEdit()->parentWidget(), nullptr);
    band.SetRecord(Titles.get(), t, QStringLiteral("1001"));
    EXPECT_EQ(band.NumberEdit()->text(), QStringLiteral("01.02"));
    EXPECT_EQ(band.TextEdit()->toPlainText(), QStringLiteral("Heizung"));
    // An edit that is not on the page cannot take the focus and be left, so the text is set
    // directly and Save() is called by hand; 0 means stored.
    band.TextEdit()->setPlainText(QStringLiteral("Heizung neu"));
    EXPECT_EQ(band.Save(), 0);
  }
  EXPECT_EQ(TitleField(t, "T_BEZ1"), QStringLiteral("Heizung neu"));
  EXPECT_EQ(At(t), "T 01/01.02/");
  {
    TZRLosBand band(nullptr, &Contr, bare.Size);
    EXPECT_EQ(band.NumberEdit()->parentWidget(), nullptr);
    EXPECT_EQ(band.TextEdit()->parentWidget(), nullptr);
    band.SetRecord(Lots.get(), lot, QStringLiteral("1001"));
    EXPECT_EQ(band.NumberEdit()->text(), QStringLiteral("01"));
    EXPECT_EQ(band.TextEdit()->toPlainText(), QStringLiteral("Keller"));
    // Saved without a change: the stored text must come through and not be replaced by an empty
    // one.
    EXPECT_EQ(band.Save(), 0);
  }
  EXPECT_EQ(LotField(lot, "L_BEZ1"), QStringLiteral("Keller"));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

}  // namespace

namespace {

// A walk that cannot be written (the new number and its marked form are both held already)
// undoes the title's own new number with it.
TEST_F(TitelLosBandsTest, AFailedTitleWalkLeavesTheTitleAndItsRecordsAsTheyWere) {
  // Title number 01.05 itself is free, since no title record has it, but two positions already
  // carry its numbers. The change therefore gets past the check of the title and fails only in the
  // walk: 01.02.10 would become 01.05.10, which is held, and so is 01.05.10?, the marked form
  // tried instead.
  Rec('L', "01", "", "");
  const int32_t t = Rec('T', "01", "01.02", "");
  const int32_t p1 = Rec('P', "01", "01.02", "01.02.10");
  const int32_t p2 = Rec('P', "01", "01.02", "01.02.20");
  Rec('T', "01", "01.03", "");
  Rec('P', "01", "01.05", "01.05.10");
  Rec('P', "01", "01.05", "01.05.10?");
  TZRTitelBand* band = MakeTitle(t);
  TypeNumber(band->NumberEdit(), QStringLiteral("01.05"));
  // Changed in the same visit to show that undoing the number does not undo the text.
  TypeText(band->TextEdit(), QStringLiteral("Sanitaer"));
  Leave();
  EXPECT_EQ(Shown, QStringList{BandNumbering::CheckPositionNumbersMessage()});
  EXPECT_EQ(band->NumberEdit()->text(), QStringLiteral("01.02"));
  EXPECT_EQ(At(t), "T 01/01.02/");
  EXPECT_EQ(TitleField(t, "T_BEZ1"), QStringLiteral("Sanitaer"));  // the text typed along is kept
  // No position may be left with a new number while its title has the old one.
  EXPECT_EQ(At(p1), "P 01/01.02/01.02.10");
  EXPECT_EQ(At(p2), "P 01/01.02/01.02.20");
  // Nothing is left waiting, so the next time the band is left the failed change is not tried
  // again.
  EXPECT_FALSE(band->RenumberPending());

  // With the numbers free the same walk goes through.
  Shown.clear();
  // No record carries a number beginning with 01.06, so nothing stands in the way.
  TypeNumber(band->NumberEdit(), QStringLiteral("01.06"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(At(t), "T 01/01.06/");
  EXPECT_EQ(At(p1), "P 01/01.06/01.06.10");
}

}  // namespace

// Lot and title show their numbers and texts at the places and in the fonts of the form's fields
// (as the positions of the same form do), at every zoom; at the working zoom a band of one line
// is no higher than the page layout reckons with.
TEST_F(TitelLosBandsTest, NumbersAndTextsTakeTheFormsFieldsAtEveryZoom) {
  const int32_t lot = Rec('L', "01", "", "");
  const int32_t title = Rec('T', "01", "1", "");
  Lots->SetPosition(lot);
  ASSERT_EQ(Lots->GetDirect(), 0);
  Lots->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Heizung"));
  ASSERT_EQ(Lots->Update(), 0);
  SetTitleField(title, "T_BEZ1", QStringLiteral("Wärmeerzeuger"));
  // With 250 as the divisor these are 100, 120 and 88 percent. A field 100 pixels from the left
  // stands at 100, 120 and 88.
  for (const int zoom : {250, 300, 220}) {
    SCOPED_TRACE(zoom);
    // Set before the band is made, so that creation and ApplyZoom() work with the same scale.
    Size->ScaleNumerator = zoom;
    Size->ScaleDenominator = 250;
    for (const char* band : {"Los", "Titel"}) {
      SCOPED_TRACE(band);
      const bool isLot = QLatin1String(band) == QLatin1String("Los");
      // The cast gives both branches a common type; two unrelated band pointers could not stand in
      // one conditional expression.
      TZRNumberedBand* b = isLot ? static_cast<TZRNumberedBand*>(MakeLot(lot)) : MakeTitle(title);
      b->ApplyZoom();
      QApplication::processEvents();
      const QString key = QString::fromLatin1(band);
      // The form's fields are named after the band: LosNr and LosText, TitelNr and TitelText.
      for (const auto& [edit, field] : {std::pair<QWidget*, QString>{b->NumberEdit(), key + QStringLiteral("Nr")},
                                        std::pair<QWidget*, QString>{b->TextEdit(), key + QStringLiteral("Text")}}) {
        SCOPED_TRACE(field.toStdString());
        PosBandForm::TFieldPlace place;
        ASSERT_TRUE(PosBandForm::FieldIn(Size, key, field, place));
        // Font and place are each scaled from the form's own value and rounded once. Scaling an
        // already rounded size again would let them drift apart from one zoom to the next.
        EXPECT_EQ(edit->font().pixelSize(), int(std::lround(place.Font.pixelSize() * zoom / 250.0)));
        EXPECT_EQ(edit->x(), int(std::lround(place.Rect.left() * zoom / 250.0)));
      }
      // The layout's height is compared at the working zoom alone, with 2 pixels allowed; the
      // stored texts are short enough for one line.
      if (zoom == 250) {
        EXPECT_LE(b->height(), PosBandForm::BandHeightOf(Size, key) + 2);
      }
      Drop(b);
    }
  }
  // Back to a scale of one, as the size data belongs to the fixture and not to this loop.
  Size->ScaleNumerator = Size->ScaleDenominator = 250;
}

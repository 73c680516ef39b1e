// The bound entry controls on a fixture data file: what the user types goes into the control's
// record buffer only, and the refresh message shows the buffer again.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ControlsFixture.h"
#include "Messages.h"
#include "ZRBoundControls.h"
#include "ZRDateEdit.h"
#include "ZRFormSize.h"

// Each test gets a table with two records, Nr 1 (Eins, 19,56, True) and Nr 2 (Zwei, -19,56,
// False), both dated 01.03.2024. A is the record-access control the bound widgets share: its
// buffer takes what is typed, while Stored looks at the file past that buffer. SetUp leaves A on
// record 1, and the tests count on that start.
class BoundWidgets : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    A = Open(QStringLiteral("ZRT_Table"), QStringLiteral("ZRT.DAT"), QStringLiteral("ZRT"));
    for (int nr : {1, 2}) {
      A->ClearBuffer();
      A->SetFieldValue(QStringLiteral("Nr"), QString::number(nr));
      A->SetFieldValue(QStringLiteral("Name"), nr == 1 ? QStringLiteral("Eins") : QStringLiteral("Zwei"));
      A->SetFieldValue(QStringLiteral("Betrag"), nr == 1 ? QStringLiteral("19,56") : QStringLiteral("-19,56"));
      A->SetFieldValue(QStringLiteral("Aktiv"), nr == 1 ? QStringLiteral("True") : QStringLiteral("False"));
      A->SetFieldValue(QStringLiteral("Datum10"), QStringLiteral("01.03.2024"));
      // A fatal failure in SetUp makes the test body be skipped, so no test runs on a half-filled
      // table.
      ASSERT_EQ(A->Insert(), 0);
    }
    ASSERT_EQ(A->GetFirst(), 0);
  }
  // The record as the file holds it, read through a second control.
  QString Stored(const QString& field, int nr = 1) {
    // A second control has a buffer of its own, so unsaved edits in A cannot show up here. The
    // record is found by Nr, which must be set before GetEqual.
    auto b = Open(QStringLiteral("ZRT_Table"), QStringLiteral("ZRT.DAT"));
    b->SetFieldValue(QStringLiteral("Nr"), QString::number(nr));
    // ASSERT_EQ is not possible in a function that returns a value, so a failed lookup is recorded
    // and the read still runs.
    EXPECT_EQ(b->GetEqual(), 0);
    return b->FieldValue(field).trimmed();
  }
  std::unique_ptr<TVAccess> A;
};

// Binds six kinds of control to one record-access control, changes each, and compares three
// places: the widget, A's buffer and the file. Moving to the next record and back then drops the
// unsaved buffer.
TEST_F(BoundWidgets, TypingWritesTheBufferNotTheFileAndRefreshRereads) {
  QWidget window;
  auto* text = new TZRStringEdit(&window);
  auto* number = new TZRNumericEdit(&window);
  auto* spin = new TZRSpinEdit(&window);
  auto* check = new TZRCheckBox(&window);
  auto* combo = new TZRComboBox(&window);
  auto* mask = new TZRMaskEdit(&window);
  text->SetVAccess(A.get());
  text->SetVAccessField(QStringLiteral("Name"));
  EXPECT_EQ(text->VAccessName(), QStringLiteral("ZRT"));
  number->SetVAccess(A.get());
  number->SetVAccessField(QStringLiteral("Betrag"));
  // With curNone as base the field's 19,56 is expected as it stands, without conversion.
  number->SetCurrencyBase(curNone);
  spin->SetVAccess(A.get());
  spin->SetVAccessField(QStringLiteral("Menge"));
  check->SetVAccess(A.get());
  check->SetVAccessField(QStringLiteral("Aktiv"));
  combo->SetVAccess(A.get());
  combo->SetVAccessField(QStringLiteral("Datum8"));
  mask->SetVAccess(A.get());
  mask->SetVAccessField(QStringLiteral("Datum10"));
  window.show();
  NotifyControls(&window);
  EXPECT_EQ(text->text(), QStringLiteral("Eins"));
  EXPECT_EQ(number->text(), QStringLiteral("19,56"));
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(mask->text(), QStringLiteral("01.03.2024"));

  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, QStringLiteral("Neu"));
  number->setFocus();
  number->selectAll();
  QTest::keyClicks(number, QStringLiteral("12,5"));
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, QStringLiteral("7x"));  // the letter is refused
  check->click();
  combo->setFocus();
  QTest::keyClicks(combo, QStringLiteral("AB"));
  mask->setFocus();
  mask->selectAll();
  QTest::keyClicks(mask, QStringLiteral("05.05.2025"));

  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Neu"));
  // The buffer holds the text as typed, 12,5 and not 12,50.
  EXPECT_EQ(A->FieldValue(QStringLiteral("Betrag")), QStringLiteral("12,5"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Menge")), QStringLiteral("7"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Aktiv")), QStringLiteral("False"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum8")).trimmed(), QStringLiteral("AB"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), QStringLiteral("05.05.2025"));
  // Nothing reached the file.
  EXPECT_EQ(Stored(QStringLiteral("Name")), QStringLiteral("Eins"));
  EXPECT_EQ(Stored(QStringLiteral("Aktiv")), QStringLiteral("True"));
  EXPECT_EQ(Stored(QStringLiteral("Datum10")), QStringLiteral("01.03.2024"));

  // Moving on and refreshing shows the next record; moving back re-reads the file's values.
  ASSERT_EQ(A->GetNext(), 0);
  // GetNext is expected to replace the buffer, so the typed values are gone; the refresh then
  // brings Zwei and the unchecked box to the widgets.
  NotifyControls(&window);
  EXPECT_EQ(text->text(), QStringLiteral("Zwei"));
  EXPECT_FALSE(check->isChecked());
  ASSERT_EQ(A->GetFirst(), 0);
  NotifyControls(&window);
  EXPECT_EQ(text->text(), QStringLiteral("Eins"));
  EXPECT_EQ(number->text(), QStringLiteral("19,56"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Eins"));  // reading wrote nothing
}

// Four edits on the same field differ only in their parent: the window, a notify panel, a page
// inside a page control and a plain frame. NotifyControls sends to direct children, so an inner
// edit sees the refresh only if its container hands it on.
TEST_F(BoundWidgets, RefreshReachesDirectChildrenAndNotifyContainersOnly) {
  QWidget window;
  auto* direct = new TZRStringEdit(&window);
  auto* panel = new TZRNotifyPanel(&window);
  auto* inPanel = new TZRStringEdit(panel);
  auto* pages = new TZRPageControl(&window);
  auto* page = new QWidget;
  pages->addTab(page, QStringLiteral("Seite"));
  auto* onPage = new TZRStringEdit(page);
  auto* plain = new QFrame(&window);
  auto* inPlain = new TZRStringEdit(plain);
  for (TZRStringEdit* e : {direct, inPanel, onPage, inPlain}) {
    e->SetVAccess(A.get());
    e->SetVAccessField(QStringLiteral("Name"));
  }
  NotifyControls(&window);
  EXPECT_EQ(direct->text(), QStringLiteral("Eins"));
  EXPECT_EQ(inPanel->text(), QStringLiteral("Eins"));
  EXPECT_EQ(onPage->text(), QStringLiteral("Eins"));
  EXPECT_EQ(inPlain->text(), QString());  // a plain panel passes nothing on
  // The record-access control's reposition can drive the window's notification.
  NotifyOnReposition(A.get(), &window);
  // No NotifyControls call follows: the connection made above must refresh the edit by itself when
  // GetNext moves the record.
  ASSERT_EQ(A->GetNext(), 0);
  EXPECT_EQ(direct->text(), QStringLiteral("Zwei"));
}

// Follows one amount through a currency switch: the field keeps DM, the edit shows euros, and an
// amount typed in euros is turned back into DM. The factor is DM per euro, so showing divides by
// it and storing multiplies.
TEST_F(BoundWidgets, NumericEditShowsEurosAndKeepsTheBaseCurrency) {
  QWidget window;
  auto* n = new TZRNumericEdit(&window);
  auto* label = new TZRAttachLabel(&window);
  label->SetText(QStringLiteral("Preis"));
  label->SetAttachedControl(n);
  n->SetVAccess(A.get());
  n->SetVAccessField(QStringLiteral("Betrag"));
  n->SetCurrencyBase(curDM);
  n->SetCurrency(curDM);
  NotifyControls(&window);
  EXPECT_EQ(n->text(), QStringLiteral("19,56"));
  BroadcastCurrency(&window, 1.95583, curDM, curEuro);
  // 19,56 / 1.95583 = 10.0009, shown with two decimals as 10,00.
  EXPECT_EQ(n->text(), QStringLiteral("10,00"));
  EXPECT_EQ(label->text(), QStringLiteral("Preis EUR"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Betrag")), QStringLiteral("19,56"));  // the switch writes nothing
  ASSERT_EQ(A->GetNext(), 0);
  NotifyControls(&window);
  EXPECT_EQ(n->text(), QStringLiteral("-10,00"));  // negative amounts are converted as well
  // Typing euros stores the amount in the base currency.
  window.show();
  n->setFocus();
  n->selectAll();
  QTest::keyClicks(n, QStringLiteral("5"));
  // 5 * 1.95583 = 9.77915, rounded to 9,78 for the field.
  EXPECT_EQ(A->FieldValue(QStringLiteral("Betrag")), QStringLiteral("9,78"));
  BroadcastCurrency(&window, 1.95583, curDM, curDM);
  EXPECT_EQ(n->text(), QStringLiteral("9,78"));
  EXPECT_EQ(label->text(), QStringLiteral("Preis DM"));
}

// Compares the two ways to give the edit a font. Both must end with the same font, the start text
// 0,00 and right alignment.
TEST_F(BoundWidgets, NumericEditMadeWithItsFontEqualsOneGivenTheFontAfterwards) {
  QWidget window;
  QFont font(QStringLiteral("Arial"), 7);
  font.setBold(true);
  auto* withFont = new TZRNumericEdit(&window, font);
  auto* later = new TZRNumericEdit(&window);
  later->setFont(font);
  for (TZRNumericEdit* n : {withFont, later}) {
    EXPECT_EQ(n->text(), QStringLiteral("0,00"));
    EXPECT_EQ(n->font(), later->font());
    // WA_SetFont is the mark Qt leaves when a widget's font was set explicitly; it must be there
    // for the constructor font as well.
    EXPECT_TRUE(n->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(n->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  }
  withFont->SetAsFloat(12.5);
  EXPECT_EQ(withFont->text(), QStringLiteral("12,50"));
  EXPECT_DOUBLE_EQ(withFont->AsFloat(), 12.5);
}

// Two date edits are bound to a ten-character and an eight-character field. Covered are the
// century given to two-digit years, stepping with keypad minus, the conversions to other date
// forms, and the empty date.
TEST_F(BoundWidgets, DateEditCenturyStepsAndEmptyDate) {
  QWidget window;
  auto* d10 = new TZRDateEdit(&window);
  auto* d8 = new TZRDateEdit(&window);
  d10->SetVAccess(A.get());
  d10->SetVAccessField(QStringLiteral("Datum10"));
  d8->SetVAccess(A.get());
  d8->SetVAccessField(QStringLiteral("Datum8"));
  window.show();
  NotifyControls(&window);
  EXPECT_EQ(d10->GetEditText(), QStringLiteral("01.03.2024"));

  // Empties the edit and puts the caret at the start, so that the digits fill the mask from the
  // day on. Only digits are sent; the dots in the expected results come from the control.
  auto type = [](TZRDateEdit* d, const QString& keys) {
    d->Edit()->setFocus();
    d->Edit()->selectAll();
    QTest::keyClick(d->Edit(), Qt::Key_Backspace);
    d->Edit()->setCursorPosition(0);
    QTest::keyClicks(d->Edit(), keys);
  };
  // Two-digit years get their century from the control: 05 becomes 2005 while 45 becomes 1945.
  type(d10, QStringLiteral("010205"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), QStringLiteral("01.02.2005"));
  type(d10, QStringLiteral("010245"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), QStringLiteral("01.02.1945"));
  type(d8, QStringLiteral("010205"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum8")), QStringLiteral("01.02.05"));
  // A year typed in full still ends as two digits in the short field, the same text as from six
  // digits.
  type(d8, QStringLiteral("01022005"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum8")), QStringLiteral("01.02.05"));
  EXPECT_EQ(d8->Epoch(), 2000);

  // Keypad minus in the day of 01.03.2024, then in the month of 15.01.2024.
  d10->SetTextAsString(QStringLiteral("01.03.2024"));
  d10->Edit()->setFocus();
  d10->Edit()->setCursorPosition(0);
  // One day back from 01.03.2024 crosses into February of a leap year, hence the 29th.
  QTest::keyClick(d10->Edit(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(d10->GetEditText(), QStringLiteral("29.02.2024"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), QStringLiteral("29.02.2024"));
  d10->SetTextAsString(QStringLiteral("15.01.2024"));
  // Position 4 lies between the two month digits (day 0-1, dot 2, month 3-4). One month back from
  // January must also lower the year: 15.12.2023.
  d10->Edit()->setCursorPosition(4);
  QTest::keyClick(d10->Edit(), Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(d10->GetEditText(), QStringLiteral("15.12.2023"));

  d10->SetTextAsString(QStringLiteral("14.12.2026"));
  // The number packs year, month and day: 2026 * 65536 + 12 * 256 + 14 = 132779022.
  EXPECT_EQ(d10->GetAsBtrieveDate(), 132779022);
  EXPECT_EQ(d10->GetShortDateText(), QStringLiteral("14.12.26"));
  // Zero stands for no date: the edit shows the empty mask, reads back as 0, and the buffer gets
  // the empty field text padded to ten characters. The file still has its old date.
  d10->SetAsDateTime(0);
  EXPECT_EQ(d10->GetEditText(), ZRDate::EmptyMask);
  EXPECT_EQ(d10->GetAsDateTime(), 0);
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), ZRDate::EmptyField.leftJustified(10));
  EXPECT_EQ(Stored(QStringLiteral("Datum10")), QStringLiteral("01.03.2024"));
}

// Both records hold the same date: a refresh over the same bytes shows the record's date
// again wherever the shown text was changed meanwhile, and an emptied date shows the mask.
TEST_F(BoundWidgets, DateEditShowsTheRecordsDateOnEveryRefreshOverTheSameBytes) {
  QWidget window;
  auto* d = new TZRDateEdit(&window);
  d->SetVAccess(A.get());
  d->SetVAccessField(QStringLiteral("Datum10"));
  window.show();
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), QStringLiteral("01.03.2024"));
  {
    const QSignalBlocker quiet(d->Edit());  // shown only, the buffer keeps its date
    d->Edit()->setText(QStringLiteral("05.05.2025"));
  }
  // Record 2 has the same date bytes as record 1. A refresh that skipped unchanged bytes would
  // leave 05.05.2025 standing.
  ASSERT_EQ(A->GetNext(), 0);
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), QStringLiteral("01.03.2024"));
  ASSERT_EQ(A->GetFirst(), 0);
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), QStringLiteral("01.03.2024"));
  A->SetFieldValue(QStringLiteral("Datum10"), QString());
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), ZRDate::EmptyMask);
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), ZRDate::EmptyMask);
  ASSERT_EQ(A->GetNext(), 0);
  d->RefreshFromField();
  EXPECT_EQ(d->GetEditText(), QStringLiteral("01.03.2024"));
}

// CalendarExec takes the place of running the calendar window: the function gets the calendar,
// acts as the user would, and returns 1 for taken or 0 for cancelled.
TEST_F(BoundWidgets, DateEditCalendarTakesOrCancels) {
  TZRDateEdit d;
  d.SetVAccess(A.get());
  d.SetVAccessField(QStringLiteral("Datum10"));
  d.SetTextAsString(QStringLiteral("14.12.2026"));
  d.CalendarExec = [](TZRCalendarControl& c) {
    EXPECT_EQ(c.Calendar()->selectedDate(), QDate(2026, 12, 14));
    // One month on from 14.12.2026 is 14.01.2027, which TakeDate must bring to both edit and
    // buffer.
    c.MoveMonths(1);
    c.TakeDate();
    return 1;
  };
  d.OpenCalendar();
  EXPECT_EQ(d.GetEditText(), QStringLiteral("14.01.2027"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum10")), QStringLiteral("14.01.2027"));
  d.CalendarExec = [](TZRCalendarControl& c) {
    c.MoveMonths(12);
    c.Cancel();
    return 0;
  };
  d.OpenCalendar();
  EXPECT_EQ(d.GetEditText(), QStringLiteral("14.01.2027"));
}

// First a combo box whose list comes from records: typing is refused, choosing writes to the
// buffer. Then a spin edit at its limits and in read-only state.
TEST_F(BoundWidgets, ComboBoxPickOnlyAndSpinRange) {
  QWidget window;
  auto* combo = new TZRComboBox(&window);
  combo->SetVAccess(A.get());
  combo->SetVAccessField(QStringLiteral("Name"));
  combo->SetBoxAccess(A.get());
  combo->BoxAccessField = QStringLiteral("Name");
  combo->SetEnabled(true);
  window.show();
  combo->setFocus();
  QTest::keyClicks(combo, QStringLiteral("xy"));
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Eins"));  // typing swallowed
  combo->showPopup();
  EXPECT_EQ(combo->count(), 2);  // filled from the box control's records
  combo->hidePopup();
  combo->setCurrentIndex(1);
  EXPECT_EQ(A->FieldValue(QStringLiteral("Name")).trimmed(), QStringLiteral("Zwei"));  // choosing writes
  // Ctrl+Delete removes the entry from the list only.
  Messages::SetHook([](const TMessageRecord&) { return int(mrYes); });
  QTest::keyClick(combo, Qt::Key_Delete, Qt::ControlModifier);
  Messages::SetHook({});
  EXPECT_EQ(combo->count(), 1);
  // Opening the list reads the records again, so the removed entry is back: the record itself was
  // not deleted.
  combo->showPopup();
  EXPECT_EQ(combo->count(), 2);
  combo->hidePopup();

  TZRSpinEdit spin;
  spin.MinValue = 1;
  spin.MaxValue = 10;
  // 50 is cut to the maximum of 10, and a step up from there stays at 10.
  spin.SetValue(50);
  EXPECT_EQ(spin.GetValue(), 10);
  spin.UpClick();
  EXPECT_EQ(spin.GetValue(), 10);
  spin.DownClick();
  EXPECT_EQ(spin.GetValue(), 9);
  // LastValue is the value before the step: 10 went down to 9.
  EXPECT_EQ(spin.LastValue(), 10);
  spin.setReadOnly(true);
  spin.DownClick();
  EXPECT_EQ(spin.GetValue(), 9);
}

// A combo box bound to one file lists accounts from another. The test pages through that list in
// both directions from a start value, then adds a new entry to the list and its file. The counts
// follow from ten accounts, M00001 to M00010.
TEST_F(BoundWidgets, ComboBoxFillsOnUpAndDownInTheDroppedListAndInsertsIntoTheBoxFile) {
  auto mat = Open(QStringLiteral("MAT_Table"), QStringLiteral("MAT.DAT"));
  auto sbk = Open(QStringLiteral("SBK_Table"), QStringLiteral("SBK.DAT"));
  auto sbn = Open(QStringLiteral("SBN_Table"), QStringLiteral("SBN.DAT"));
  FillMaterial(*mat, *sbk, *sbn, 10, [](int i, QString& b, QString&) { b = QStringLiteral("Teil %1").arg(i); });
  // Builds the account as M and five digits with leading zeros: 5 gives M00005.
  auto account = [](int i) { return QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')); };
  QStringList messages;
  int answer = mrNo;
  Messages::SetHook([&](const TMessageRecord& m) {
    messages.append(m.Text);
    return answer;
  });

  QWidget window;
  auto* combo = new TZRComboBox(&window);
  combo->SetVAccess(A.get());
  combo->SetVAccessField(QStringLiteral("Name"));
  combo->BoxAccessIndex = 0;
  combo->SetBoxAccess(mat.get());
  combo->BoxAccessField = QStringLiteral("M_Konto");
  combo->BoxMustField1 = account(5);  // a start value only: the list runs from it to the end
  window.show();
  combo->showPopup();
  ASSERT_EQ(combo->count(), 6);
  EXPECT_EQ(combo->itemText(0), account(5));
  QAbstractItemView* view = combo->view();

  // Up on the first item of the dropped list reads backwards from that item.
  view->setCurrentIndex(view->model()->index(0, 0));
  QTest::keyClick(view, Qt::Key_Up);
  // The four accounts before M00005 replace the list in rising order, and the choice lands on the
  // last, the one next to where the reading began.
  ASSERT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->itemText(0), account(1));
  EXPECT_EQ(combo->itemText(3), account(4));
  EXPECT_EQ(combo->currentIndex(), 3);

  // Down on the last item reads on from it; the box control is put back where it was.
  const int32_t boxPosition = mat->Position();
  view->setCurrentIndex(view->model()->index(3, 0));
  // From M00004 the reading goes on to M00005 through M00010, six entries. The list is replaced,
  // not extended.
  QTest::keyClick(view, Qt::Key_Down);
  ASSERT_EQ(combo->count(), 6);
  EXPECT_EQ(combo->itemText(0), account(5));
  EXPECT_EQ(combo->itemText(5), account(10));
  EXPECT_EQ(mat->Position(), boxPosition);
  // On the end of the file a further Down changes nothing.
  view->setCurrentIndex(view->model()->index(5, 0));
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(combo->count(), 6);
  combo->hidePopup();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

  // Looks for an account through a freshly opened control, so neither the list nor mat's own
  // position takes part in the answer.
  auto inFile = [&](const QString& konto) {
    auto b = Open(QStringLiteral("MAT_Table"), QStringLiteral("MAT.DAT"));
    b->SetIndexNumber(0);
    b->SetFieldValue(QStringLiteral("M_Konto"), konto);
    return b->GetEqual() == 0;
  };
  // Insert: a text already in the list, or no text, asks nothing.
  combo->setEditText(account(7));
  QTest::keyClick(combo, Qt::Key_Insert);
  combo->setEditText(QString());
  QTest::keyClick(combo, Qt::Key_Insert);
  EXPECT_TRUE(messages.isEmpty());
  // A new text asks; No leaves list and file alone.
  combo->setEditText(QStringLiteral("M00099"));
  QTest::keyClick(combo, Qt::Key_Insert);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Eintrag einfügen?")});
  EXPECT_EQ(combo->count(), 6);
  EXPECT_FALSE(inFile(QStringLiteral("M00099")));
  // Yes appends it and inserts a record into the box file.
  answer = mrYes;
  // The edit still holds M00099 from the refused attempt, so pressing Insert again asks a second
  // time.
  QTest::keyClick(combo, Qt::Key_Insert);
  EXPECT_EQ(messages.size(), 2);
  EXPECT_EQ(combo->count(), 7);
  EXPECT_GE(combo->findText(QStringLiteral("M00099")), 0);
  EXPECT_TRUE(inFile(QStringLiteral("M00099")));
  // The entry bound field's own file is not written.
  EXPECT_EQ(Stored(QStringLiteral("Name")), QStringLiteral("Eins"));
  Messages::SetHook({});
}

// Runs the field chooser in its two roles. As a window of its own, a double-click accepts and
// closes it; embedded, it lives in a layout, hides its buttons and only updates SelectedField.
TEST_F(BoundWidgets, FieldChooserAloneClosesOnChoiceAndEmbeddedStaysAsAPlainFieldList) {
  const auto doubleClick = [](TACFieldsDialog& d, const QString& name) {
    const auto items = d.ListBox1->findItems(name, Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1) << name.toStdString();
    if (items.size() != 1) return;
    d.ListBox1->setCurrentItem(items.first());
    const QPoint at = d.ListBox1->visualItemRect(items.first()).center();
    // An item view takes a double-click only after the press of the same click.
    QTest::mouseClick(d.ListBox1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(d.ListBox1->viewport(), Qt::LeftButton, {}, at);
  };

  TACFieldsDialog alone;
  alone.VAccess = A.get();
  alone.show();
  EXPECT_TRUE(alone.isWindow());
  EXPECT_TRUE(alone.ButtonPanel->isVisible());
  EXPECT_EQ(alone.Heading->text(), A->TableName());
  doubleClick(alone, QStringLiteral("Name"));
  EXPECT_EQ(alone.SelectedField, QStringLiteral("Name"));
  EXPECT_EQ(alone.result(), QDialog::Accepted);
  EXPECT_FALSE(alone.isVisible());

  // Embedded in a window: part of its layout, no buttons, the same sorted field list, and a
  // double-click picks a field while the list stays on the window.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* embedded = new TACFieldsDialog(&window, true);
  layout->addWidget(embedded);
  embedded->VAccess = A.get();
  window.show();
  EXPECT_FALSE(embedded->isWindow());
  EXPECT_TRUE(embedded->isVisible());
  EXPECT_FALSE(embedded->ButtonPanel->isVisible());
  EXPECT_FALSE(embedded->OkButton->isVisible());
  EXPECT_FALSE(embedded->CancelButton->isVisible());
  // The counts must match before the loop, since item(i) past the end of the other list would be
  // null. The first dialog is closed but still holds its items.
  ASSERT_EQ(embedded->ListBox1->count(), alone.ListBox1->count());
  for (int i = 0; i < embedded->ListBox1->count(); ++i)
    EXPECT_EQ(embedded->ListBox1->item(i)->text(), alone.ListBox1->item(i)->text());
  doubleClick(*embedded, QStringLiteral("Betrag"));
  EXPECT_EQ(embedded->SelectedField, QStringLiteral("Betrag"));
  EXPECT_TRUE(embedded->isVisible());
  EXPECT_NE(embedded->result(), QDialog::Accepted);
  doubleClick(*embedded, QStringLiteral("Nr"));
  EXPECT_EQ(embedded->SelectedField, QStringLiteral("Nr"));
  EXPECT_TRUE(embedded->isVisible());

  // Without a control the embedded list says so.
  TACFieldsDialog none(&window, true);
  // Called directly because this dialog is not shown; with VAccess never set the list gets one
  // entry of text instead of fields.
  none.FormShow();
  ASSERT_EQ(none.ListBox1->count(), 1);
  EXPECT_EQ(none.ListBox1->item(0)->text(), QStringLiteral("Keine Datenbank"));
}

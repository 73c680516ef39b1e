// The measurement editor as a user works it: typing, keypad, keys, context menu, search and
// the owner's hooks, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "MeasureFixture.h"
#include "ZRMasEdit.h"
#include "ZRNummericList.h"
#include "ZwischSummForm.h"

namespace {

// Shows a real TZRMasEdit for each test and drives it through key and mouse events, so that focus,
// caret and evaluation run as they do for a user. Shown collects the messages the editor raises,
// and RecordNumbers tells which records are stored. A test that needs the files calls Bind first;
// the others work on the text alone.
class TMasEditTest : public TMeasureFixture {
 public:
  void SetUp() override {
    TMeasureFixture::SetUp();
    Edit = std::make_unique<TZRMasEdit>();
    Edit->resize(900, 320);
    Edit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Edit.get()));
    Edit->activateWindow();
    // Qt gives keyboard focus only within the active window, so the focus-dependent checks need
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Edit.get()));
    Edit->PreparePosition(QStringLiteral("m"), 1);
  }
  void TearDown() override {
    // The editor goes first because after Bind it holds plain pointers to the accesses owned by
    // the fixture.
    Edit.reset();
    TMeasureFixture::TearDown();
  }

  // The editor reads and writes only when both pointers are set. Without this call loading and
  // saving leave the files alone.
  void Bind() {
    Edit->TVAccessMAS = Mas.get();
    Edit->TVAccessPOS = Pos.get();
  }
  // Sends one key per character, with Return for a line break. The text is therefore evaluated in
  // each intermediate state as well, and handlers may be called for formulas that are only half
  // typed.
  void Type(const QString& text) {
    Edit->MemoMas->setFocus();
    // Gaining the focus clears Modified, so that has to be over before the first key arrives.
    QApplication::processEvents();
    for (QChar c : text) {
      if (c == QLatin1Char('\n')) QTest::keyClick(Edit->MemoMas, Qt::Key_Return);
      else QTest::keyClicks(Edit->MemoMas, QString(c));
    }
    QApplication::processEvents();
  }
  // Looks the button up by object name; the result is null when there is none.
  QToolButton* Button(const char* name) { return Edit->findChild<QToolButton*>(QString::fromLatin1(name)); }
  // Clicks a line of the text at its real place.
  void ClickLine(int line, Qt::MouseButton button = Qt::LeftButton) {
    const QTextBlock b = Edit->MemoMas->document()->findBlockByNumber(line);
    QTextCursor c(b);
    const QRect r = Edit->MemoMas->cursorRect(c);
    // cursorRect is in viewport coordinates, so the click goes to the viewport and not to the
    // editor widget. The line, counted from 0, has to be scrolled into view.
    QTest::mouseClick(Edit->MemoMas->viewport(), button, {}, r.center() + QPoint(2, 0));
    QApplication::processEvents();
  }
  QMenu* OpenMenu() {
    ClickLine(0, Qt::RightButton);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
  }
  // Compares the whole caption including the "&" of the shortcut, and returns null when no entry
  // matches.
  QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  std::unique_ptr<TZRMasEdit> Edit;
};

}  // namespace

TEST_F(TMasEditTest, TypingEvaluatesEveryLine) {
  // The comma is the decimal sign: 1,5 * 2 = 3.
  Type(QStringLiteral("1,5*2"));
  EXPECT_DOUBLE_EQ(Edit->ResultEditor->Value(1), 3);
  EXPECT_EQ(Edit->AnzLabel3->text(), QStringLiteral("Gesamt: 3,00"));
  EXPECT_EQ(Edit->AnzLabel1->text(), QStringLiteral("Berechnung OK."));
  Type(QStringLiteral("\n4 \"Wand\""));
  EXPECT_DOUBLE_EQ(Edit->ResultEditor->Value(2), 4);
  EXPECT_DOUBLE_EQ(Edit->PosNrAnz->Value(2), 2);
  EXPECT_EQ(Edit->AnzLabel3->text(), QStringLiteral("Gesamt: 7,00"));
  EXPECT_EQ(Edit->AnzLabel2->text(), QStringLiteral("Zeile: 2 / 2"));
  EXPECT_TRUE(Edit->Modified);
  EXPECT_DOUBLE_EQ(Edit->Quantities()[1], 7);
  // The caret's line is marked in both columns.
  EXPECT_EQ(Edit->ResultEditor->HighlightedRow(), 1);
  // The click changes no text; highlight and line label have to follow the caret alone. The
  // highlight counts from 0, the label from 1.
  ClickLine(0);
  EXPECT_EQ(Edit->ItemIndex(), 0);
  EXPECT_EQ(Edit->ResultEditor->HighlightedRow(), 0);
  EXPECT_EQ(Edit->AnzLabel2->text(), QStringLiteral("Zeile: 1 / 2"));
}

TEST_F(TMasEditTest, FaultyLineIsNamedInTheStatusLine) {
  std::vector<int> errors;
  Edit->OnCalcError = [&](TZRMasEdit*, int e) { errors.push_back(e); };
  Type(QStringLiteral("1\n2\n3\n4)"));
  EXPECT_EQ(Edit->AnzLabel1->text(), QStringLiteral("Falscher Rechenbefehl."));
  EXPECT_TRUE(Edit->AnzLabel1->styleSheet().contains(QLatin1String("red")));
  EXPECT_TRUE(Edit->AnzLabelZ->isVisible());
  EXPECT_EQ(Edit->AnzLabelZ->text(), QStringLiteral("(Zeile: 4)"));
  EXPECT_FALSE(errors.empty());
  // This 4 is the evaluator's error number; that the faulty line is also the fourth is a
  // coincidence.
  EXPECT_EQ(errors.back(), 4);
  // The page editor asks once: its handler takes itself off while it runs.
  int asked = 0;
  // The handler clears the very std::function it was called through and then still uses its
  // capture. The editor therefore has to keep the running handler alive, for instance by calling a
  // copy.
  Edit->OnCalcError = [&](TZRMasEdit* sender, int) {
    sender->OnCalcError = nullptr;
    ++asked;
  };
  // The line now reads "4))" and is still faulty, so the handler is reached once more and then no
  // longer set.
  Type(QStringLiteral(")"));
  EXPECT_EQ(asked, 1);
  Edit->MemoMas->setPlainText(QStringLiteral("4)\n1"));  // the error on the first line
  QApplication::processEvents();
  EXPECT_TRUE(Edit->AnzLabel1->styleSheet().contains(QLatin1String("red")));
  // For a fault on the first line the message turns red but the separate line label stays hidden.
  EXPECT_FALSE(Edit->AnzLabelZ->isVisible());
  Edit->MemoMas->setPlainText(QStringLiteral("1"));
  QApplication::processEvents();
  EXPECT_FALSE(Edit->AnzLabel1->styleSheet().contains(QLatin1String("red")));
}

TEST_F(TMasEditTest, KeypadInsertsAtTheCaret) {
  EXPECT_FALSE(Edit->PanelMas->isEnabled());  // until lines are loaded
  // No files are bound, so nothing is read, yet loading still enables the keypad.
  Edit->LoadMeasurement();
  ASSERT_TRUE(Edit->PanelMas->isEnabled());
  ASSERT_TRUE(Button("SB_ABS") && Button("SB_ABS")->isVisible());
  QTest::mouseClick(Button("SB_ABS"), Qt::LeftButton);
  EXPECT_EQ(Edit->MemoMas->toPlainText(), QStringLiteral("ABS()"));
  // Position 4 lies between the brackets of "ABS()", so whatever is inserted next becomes the
  // argument.
  EXPECT_EQ(Edit->MemoMas->textCursor().position(), 4);
  EXPECT_TRUE(Edit->Modified);
  // The keys build 1,5-2 = -0,5 inside the brackets, and ABS turns that into 0,5.
  for (const char* b : {"SB_1", "SB_Komma", "SB_5", "SB_MINUS", "SB_2"}) QTest::mouseClick(Button(b), Qt::LeftButton);
  EXPECT_EQ(Edit->MemoMas->toPlainText(), QStringLiteral("ABS(1,5-2)"));
  EXPECT_DOUBLE_EQ(Edit->Quantities()[1], 0.5);
  // The caret is still before the closing bracket, so the function lands there. Only the insertion
  // is checked, not a result.
  QTest::mouseClick(Button("SB_SQR"), Qt::LeftButton);
  EXPECT_EQ(Edit->MemoMas->toPlainText(), QStringLiteral("ABS(1,5-2SQR())"));
  // The hint property holds a short and a long text separated by "|"; the tooltip shows the short
  // one.
  EXPECT_EQ(Button("SB_SUMME")->property("hint").toString(),
            QStringLiteral("Zwischensumme!|Zwischensumme an der aktuellen Position einfügen!"));
  EXPECT_EQ(Button("SB_SUMME")->toolTip(), QStringLiteral("Zwischensumme!"));
  EXPECT_EQ(Button("SB_Formel")->text(), QStringLiteral("&Formel"));
  // Nothing can be stored without the files, but saving disables the keypad all the same.
  Edit->SaveMeasurement();
  EXPECT_FALSE(Edit->PanelMas->isEnabled());
}

TEST_F(TMasEditTest, SubtotalsFromTheContextMenu) {
  Edit->PreparePosition(QStringLiteral("Stk"), 1);
  Edit->LoadMeasurement();
  // The marker line directs the lines below it to partial quantity 2. The 5 stays in the offer
  // quantity, while 3 and 4 add up to 7 in Quantities()[3], since partial quantity n sits at index
  // n + 1.
  Edit->MemoMas->setPlainText(QStringLiteral("5\n___Teilaufmaß: 2___\n3\n4"));
  QApplication::processEvents();
  Edit->SetItemIndex(3);
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const std::pair<const char*, const char*> items[] = {
      {"&Ausschneiden", "makierten Inhalt ausschneiden!"},
      {"&Kopieren", "makierten Inhalt kopieren!"},
      {"&Einfügen", "Inhalt einfügen!"},
      {"Löschen", "makierten Inhalt löschen!"},
      {"Alles &markieren", "gesamten Inhalt makieren!"},
      {"Zwischensumme", "Bei Angebot Zwischensumme bilden!"},
      {"Zwischensumme von/bis", "Bei Angebot Zwischensumme von /bis bilden!"},
      {"TR. Zwischensumme", "Bei Teilrechnung Zwischensumme bilden!"},
      {"Suchen", "wonach möchten Sie suchen?"},
  };
  for (auto [text, hint] : items) {
    QAction* a = Item(menu, QString::fromUtf8(text));
    ASSERT_NE(a, nullptr) << text;
    EXPECT_TRUE(a->isVisible() && a->isEnabled()) << text;
    EXPECT_EQ(a->statusTip(), QString::fromUtf8(hint));
  }
  EXPECT_EQ(menu->actions().size(), 10);  // with the separator
  // Sums the block around the caret, 3 + 4 = 7, and inserts the line after the caret's line, which
  // makes it the fifth.
  Item(menu, QStringLiteral("TR. Zwischensumme"))->trigger();
  QApplication::processEvents();
  const QStringList lines = Edit->MemoMas->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[4], Edit->Lines().SubtotalLine(QStringLiteral("TR. Zwischensumme: "), 7));
  EXPECT_TRUE(lines[4].endsWith(QLatin1String("TR. Zwischensumme:          7,00\"")));
  // A comment: the sums stay.
  EXPECT_DOUBLE_EQ(Edit->Quantities()[1], 5);
  EXPECT_DOUBLE_EQ(Edit->Quantities()[3], 7);

  // From the first line to the caret's.
  Edit->SetItemIndex(0);
  QTest::mouseClick(Button("SB_SUMME"), Qt::LeftButton);
  EXPECT_EQ(Edit->MemoMas->document()->findBlockByNumber(1).text(),
            Edit->Lines().SubtotalLine(QStringLiteral("Zwischensumme: "), 5));

  // From/to with from above to: 0.
  Edit->SetItemIndex(0);
  menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  // The dialog is modal, so trigger() does not return until it is closed. The timer is queued
  // beforehand and fires inside the dialog's event loop, where the lambda has to press a button to
  // let the test go on.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TZwSummeForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zwischensumme von bis"));
    // Both fields start with the caret's line, counted from 1.
    EXPECT_EQ(form->_von->text(), QStringLiteral("1"));
    EXPECT_EQ(form->_bis->text(), QStringLiteral("1"));
    form->_von->setText(QStringLiteral("4"));
    form->_bis->setText(QStringLiteral("2"));
    QTest::mouseClick(form->TButtonSave, Qt::LeftButton);
  });
  Item(menu, QStringLiteral("Zwischensumme von/bis"))->trigger();
  QApplication::processEvents();
  // A reversed range still inserts its line, labelled with the numbers as entered and a sum of 0.
  EXPECT_EQ(Edit->MemoMas->document()->findBlockByNumber(1).text(),
            Edit->Lines().SubtotalLine(TMasLines::FromToLabel(4, 2), 0));
}

TEST_F(TMasEditTest, OwnerHooksForFormulaAndPartialQuantities) {
  // "!1" is the short form of the marker for partial quantity 1: the first line belongs to the
  // offer, the 2 to the partial quantity.
  Edit->MemoMas->setPlainText(QStringLiteral("1\n!1\n2"));
  QApplication::processEvents();
  Edit->SetItemIndex(0);
  // Without the owner's windows the editor says so.
  Edit->MemoMas->setFocus();
  QTest::keyClick(Edit->MemoMas, Qt::Key_F4);
  QTest::mouseClick(Edit->SB_TeilM, Qt::LeftButton);
  EXPECT_EQ(Shown, (QStringList{QStringLiteral("Die Formelverwaltung ist hier nicht verfügbar."),
                                QStringLiteral("Die Teilmengen-Anzeige ist hier nicht verfügbar.")}));
  int asked = 0;
  Edit->OnFormulaRequest = [&] {
    ++asked;
    return QStringLiteral("2*3");
  };
  QTest::keyClick(Edit->MemoMas, Qt::Key_F4);
  EXPECT_EQ(asked, 1);
  // The formula goes in after the caret's line and thus above the marker, so it counts towards the
  // offer: 1 + 2*3 = 7.
  EXPECT_EQ(Edit->MemoMas->toPlainText(), QStringLiteral("1\n2*3\n!1\n2"));
  EXPECT_DOUBLE_EQ(Edit->Quantities()[1], 7);
  Edit->LoadMeasurement();  // enables the keypad
  Edit->MemoMas->setPlainText(QStringLiteral("1"));
  // The button uses the same hook as F4, hence the second call.
  QTest::mouseClick(Edit->SB_Formel, Qt::LeftButton);
  EXPECT_EQ(asked, 2);

  // Part index 2 selects partial quantity 1, which the total in the status line then shows.
  Edit->PreparePosition(QStringLiteral("m"), 2);
  Edit->MemoMas->setPlainText(QStringLiteral("1\n!1\n2"));
  QApplication::processEvents();
  std::array<double, TMasLines::kQuantityCount> got{};
  int highlight = -1;
  Edit->OnShowPartialQuantities = [&](const auto& q, int h) {
    got = q;
    highlight = h;
  };
  ASSERT_TRUE(Edit->SB_TeilM->isVisible());
  EXPECT_EQ(Edit->SB_TeilM->text(), QStringLiteral("&Teilmengen"));
  QTest::mouseClick(Edit->SB_TeilM, Qt::LeftButton);
  // The hook counts from 0 with the offer first, one less than Quantities(): part index 2 arrives
  // as highlight 1, and its value is in got[1].
  EXPECT_EQ(highlight, 1);
  EXPECT_DOUBLE_EQ(got[0], 1);
  EXPECT_DOUBLE_EQ(got[1], 2);
  EXPECT_EQ(Edit->AnzLabel3->text(), QStringLiteral("Gesamt: 2,00"));
}

TEST_F(TMasEditTest, SearchFindsTheMarkersThenSaysSo) {
  Bind();
  // The lines are stored through the fixture and not the editor, so the load below takes its text
  // from the file. It shows the short markers "!1" and "!2" in their long form.
  Lines.Calculate({QStringLiteral("1"), QStringLiteral("!1"), QStringLiteral("2"), QStringLiteral("!2"),
                   QStringLiteral("3")});
  ASSERT_TRUE(Lines.Store(*Mas, Key, nullptr));
  Edit->LoadMeasurement();
  EXPECT_EQ(Edit->MemoMas->toPlainText(),
            QStringLiteral("1\n___Teilaufmaß: 1___\n2\n___Teilaufmaß: 2___\n3"));
  // The progress bar must be gone after loading, and the line label visible.
  EXPECT_FALSE(Edit->ProgressBar->isVisible());
  EXPECT_TRUE(Edit->AnzLabel2->isVisible());
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  Item(menu, QStringLiteral("Suchen"))->trigger();
  QApplication::processEvents();
  // The search dialog is not modal: trigger() has already returned, so its button can be clicked
  // directly, without a timer.
  ASSERT_TRUE(Edit->FindDialog1->isVisible());
  // The preset text is the common part of the marker lines, so searching steps from one partial
  // block to the next.
  EXPECT_EQ(Edit->FindText->text(), QStringLiteral("Teilaufmaß: "));
  auto* next = Edit->FindDialog1->findChild<QPushButton*>(QStringLiteral("FindNextButton"));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text(), QStringLiteral("&Weitersuchen"));
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(Edit->ItemIndex(), 1);
  EXPECT_EQ(Edit->MemoMas->textCursor().selectedText(), QStringLiteral("Teilaufmaß: "));
  // The search goes on behind the previous hit and finds the marker on the fourth line, index 3.
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(Edit->ItemIndex(), 3);
  EXPECT_TRUE(Shown.isEmpty());
  // There is no third marker. The search reports that and does not start again at the top.
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Keinen weiteren Eintrag gefunden!")});
}

TEST_F(TMasEditTest, SaveAndBackspaceInTheEmptyText) {
  Bind();
  Edit->LoadMeasurement();
  Type(QStringLiteral("2\n3"));
  ASSERT_TRUE(Edit->SaveMeasurement());
  // Both short lines fit into a single record.
  EXPECT_EQ(RecordNumbers(), std::vector<int>{1});
  // Emptying the text keeps the stored lines; Backspace once more deletes them at once.
  Edit->MemoMas->selectAll();
  QTest::keyClick(Edit->MemoMas, Qt::Key_Delete);
  EXPECT_EQ(RecordNumbers(), std::vector<int>{1});
  // The text is already empty, so this key changes nothing in it; the editor has to catch the key
  // itself to delete the stored lines.
  QTest::keyClick(Edit->MemoMas, Qt::Key_Backspace);
  EXPECT_DOUBLE_EQ(Edit->Quantities()[1], 0);
  EXPECT_TRUE(RecordNumbers().empty());
  // Saving the empty text keeps it so.
  ASSERT_TRUE(Edit->SaveMeasurement());
  EXPECT_TRUE(RecordNumbers().empty());
  // Deleting outright, and the focus clears Modified.
  Type(QStringLiteral("4"));
  EXPECT_TRUE(Edit->Modified);
  ASSERT_TRUE(Edit->SaveMeasurement());
  EXPECT_EQ(RecordNumbers(), std::vector<int>{1});
  EXPECT_TRUE(Edit->DeleteMeasurement());
  EXPECT_TRUE(RecordNumbers().empty());
  // The focus has to leave the text first, because setting it on a widget that already has it
  // sends no focus event and Modified would stay set.
  Edit->SB_TeilM->setFocus();
  Edit->SetFocus();
  QApplication::processEvents();
  EXPECT_FALSE(Edit->Modified);
}

TEST_F(TMasEditTest, FailedStoreIsReported) {
  Bind();
  Edit->LoadMeasurement();
  // The line has 3 + 60 + 1 = 64 characters, over the limit of 60. It is a valid formula with a
  // remark, so only storing it fails.
  Edit->MemoMas->setPlainText(QStringLiteral("1 \"") + QString(60, QLatin1Char('x')) + QLatin1Char('"'));
  EXPECT_FALSE(Edit->SaveMeasurement());
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Die Zeile 1 ist länger als 60 Zeichen und kann nicht gespeichert werden.")});
  // The failure appears twice, as a message and in the status line.
  EXPECT_EQ(Edit->AnzLabel1->text(), QStringLiteral("Zeile zu lang (max. 60 Zeichen)."));
}

TEST(ZRNummericList, RowsAndLimit) {
  QStringList shown;
  // This test has no fixture, so it installs its own hook. The hook refers to a local variable and
  // must be removed before the test ends.
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  TZRNummericList list;
  list.SetRowHeight(10);
  list.resize(75, 92);
  // The widget is never shown and Qt holds back resize events for hidden widgets, so the recount
  // is called by hand: (92 + 8) / 10 = 10 rows.
  list.Recount();
  EXPECT_EQ(list.LabelCount(), 10);
  list.SetValue(3, 12.5);
  list.SetValue(11, 1);  // no such row
  // The default mask gives two places; the mask set below gives three for the same stored value.
  EXPECT_EQ(list.RowText(3), QStringLiteral("12,50"));
  EXPECT_EQ(list.RowText(2), QString());
  list.SetPictureMask(QStringLiteral("#######.###"));
  EXPECT_EQ(list.RowText(3), QStringLiteral("12,500"));
  list.Highlight(4);
  EXPECT_EQ(list.HighlightedRow(), 4);
  // The highlight counts from 0, so with 10 rows the last valid index is 9, and 10 clears it.
  list.Highlight(10);
  EXPECT_EQ(list.HighlightedRow(), -1);
  list.ClearValues();
  EXPECT_FALSE(list.HasValue(3));
  EXPECT_TRUE(shown.isEmpty());
  list.resize(75, 20000);
  list.Recount();
  // (20000 + 8) / 10 would be 2000 rows. The limit cuts that to 500 and raises one message for the
  // one recount.
  EXPECT_EQ(list.LabelCount(), 500);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Anzahl der Zeilen auf 500 begrenzt!")});
  Messages::SetHook({});
}

// Lines whose arithmetic fails are told as errors: the label names each with its kind, the
// status line every faulty line, and the total leaves them out.
TEST_F(TMasEditTest, ArithmeticFailuresAreToldForEveryLine) {
  Type(QStringLiteral("2\n1/0\n3\nSQRT(-1)"));
  EXPECT_EQ(Edit->AnzLabel1->text(),
            QStringLiteral("Rechenfehler in Zeile 2: Division durch 0; Zeile 4: Funktion für diesen Wert nicht definiert."));
  EXPECT_TRUE(Edit->AnzLabel1->styleSheet().contains(QLatin1String("red")));
  EXPECT_TRUE(Edit->AnzLabelZ->isVisible());
  // With more than one faulty line the label switches to the plural and lists them in order.
  EXPECT_EQ(Edit->AnzLabelZ->text(), QStringLiteral("(Zeilen: 2, 4)"));
  EXPECT_EQ(Edit->AnzLabel3->text(), QStringLiteral("Gesamt: 5,00"));
}

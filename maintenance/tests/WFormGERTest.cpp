// The window "Gerätedaten" as a user sees it: the mask built from the form (frames, labels,
// fields and the window's size), the buttons of each mode, saving and deleting a sheet, editing
// the form's text, another workstation holding or creating the sheet, values the file cannot
// hold exactly, and the notices of a malformed form and of a form with too many fields.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "DMGeraet.h"
#include "DeviceRoot.h"
#include "LockHolderProcess.h"
#include "MaintenanceCalls.h"
#include "MaintenanceWindows.h"
#include "WFormGER.h"
#include "WindowOpener.h"

namespace {

// Works the device data window through its toolbar and entry fields and compares what it shows
// with what reaches the form file and the stored sheet. A test writes a form file, may store a
// sheet through a separate data module, opens the window and then clicks through its modes: 1
// shows the sheet, 2 edits it, 3 asks before deleting, 4 offers a new sheet and 5 edits the form's
// text. Notices collect in FMessages, and FAnswer holds the reply to a question. Form and sheet
// have to exist before the window opens, except where their absence is the point.
const QStringList kKessel = {QStringLiteral("02|01|b||10|03|"), QStringLiteral("03|02|S|Typ|30|00"),
                             QStringLiteral("03|03|I|Baujahr|04|00"), QStringLiteral("03|04|R|Leistung|08|00"),
                             QStringLiteral("03|05|B|Kennz|01|00"), QStringLiteral("03|06|A|Hinweis|00|00")};

// The helpers find buttons and fields by what the user reads on them, so a changed caption or
// mnemonic has to be followed in the tests. Those that touch the window need an earlier Open.
class WFormGERTest : public TDeviceRoot {
 protected:
  // Events still pending after the window is deleted are handled here, before the base class takes
  // its data away.
  void TearDown() override {
    delete FWindow.data();
    QApplication::processEvents();
    TDeviceRoot::TearDown();
  }
  // The kind, the three key parts and the form name are set before show(), since the mask is
  // expected to be complete once this returns. The reference is valid only until the window is
  // deleted, and a test that opens a second window deletes the first one itself, because FWindow
  // remembers just one.
  TWFormGER& Open(const QString& form = QStringLiteral("KESSEL.MSK"), const QString& kind = QStringLiteral("G")) {
    FWindow = new TWFormGER;
    FWindow->KZ = kind;
    FWindow->Konto = "1001";
    FWindow->StOrtNr = "001";
    FWindow->AnlNr = "001";
    FWindow->FormFile = form;
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  // Only visible buttons count, since captions such as "&Speichern" and "&Löschen" are used in
  // more than one mode. Pending events run first so that a mode change has reached the toolbar.
  QToolButton* Button(const QString& text) {
    QApplication::processEvents();
    for (auto* b : FWindow->ToolBar->findChildren<QToolButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  // Lists captions in the order of the toolbar's children. Buttons without text are skipped, such
  // as the extension button a toolbar brings along.
  QStringList Shown() {
    QApplication::processEvents();
    QStringList s;
    for (auto* b : FWindow->ToolBar->findChildren<QToolButton*>())
      if (b->isVisible() && !b->text().isEmpty()) s << b->text();
    return s;
  }
  // A missing or disabled button ends only this helper with a failure; the test itself continues.
  void Click(const QString& text) {
    QToolButton* b = Button(text);
    ASSERT_TRUE(b) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The entry field beside the label of that caption.
  QLineEdit* Field(const QString& caption) {
    // Label and field belong together when they have the same top edge, so this relies on the mask
    // placing both at one height. A label without a field in its row gives nullptr.
    for (auto* l : FWindow->Mask->findChildren<QLabel*>())
      if (l->text() == caption)
        for (auto* e : FWindow->Mask->findChildren<QLineEdit*>())
          if (e->y() == l->y()) return e;
    return nullptr;
  }
  // Sends real key events instead of calling setText(), so that the field's length limit and the
  // signals for user input take effect as they would for a user.
  void Type(const QString& caption, const QString& text) {
    QLineEdit* e = Field(caption);
    ASSERT_TRUE(e) << caption.toStdString();
    ASSERT_TRUE(e->isEnabled()) << caption.toStdString();
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QApplication::processEvents();
  }
  // Returns object names, though the tests only look at how many there are.
  QStringList EnabledFields() {
    QStringList s;
    for (auto* e : FWindow->Mask->findChildren<QLineEdit*>())
      if (e->isEnabled() && e->isVisible()) s << e->objectName();
    return s;
  }
  // A sheet of the device as another program wrote it.
  void StoreSheet(const std::function<void(TDMGeraet&)>& fill, const QStringList& form = kKessel) {
    // A module of its own writes the record, so an open window does not learn of it. The form
    // lines must be loaded before fill runs, because values are addressed by their position in the
    // form.
    TDMGeraet m;
    m.LoadDeviceFormLines(form);
    fill(m);
    bool isNew = true;
    // The key is the same one Open uses; with another one the window would not find the sheet.
    ASSERT_EQ(m.WriteDeviceData(isNew, "G", "1001", "001", "001"), 0);
  }

  QPointer<TWFormGER> FWindow;
};

}  // namespace

TEST_F(WFormGERTest, TheMaskFollowsTheForm) {
  WriteForm("KESSEL.MSK", kKessel);
  TWFormGER& w = Open();
  EXPECT_EQ(w.windowTitle(), "Gerätedaten  KESSEL");
  ASSERT_EQ(w.Frames.size(), 1u);
  // Columns are 9 pixels wide and rows 22 high: 10 columns give 90 and 3 rows give 66. Starting at
  // column 2 puts the frame at x = 9.
  EXPECT_EQ(w.Frames[0]->geometry(), QRect(9, 0, 90, 66));
  // A frame narrower than the buttons: the window keeps the width the buttons need.
  EXPECT_EQ(w.width(), w.minimumWidth());
  EXPECT_GT(w.width(), 100);
  // Below the 66 pixels of the frame the window adds the toolbar's height and 45 pixels more.
  EXPECT_EQ(w.height(), 66 + w.ToolBar->sizeHint().height() + 45);

  QStringList labels;
  for (auto* l : w.Labels) labels << l->text();
  // The "A" line contributes a label but no field, so there are four labels here and three fields
  // below.
  EXPECT_EQ(labels, QStringList({"Typ", "Baujahr", "Leistung", "Hinweis"}));
  EXPECT_EQ(w.Labels[0]->pos(), QPoint(27, 22));
  EXPECT_EQ(w.Labels[0]->font().family(), "Courier");
  // "B" lines are not shown; a text field of width 30 takes 20 characters.
  ASSERT_EQ(w.Fields().size(), 3u);
  QLineEdit* typ = Field("Typ");
  ASSERT_TRUE(typ);
  EXPECT_EQ(typ->x(), w.Labels[0]->x() + w.Labels[0]->width() + 2);
  // Each character takes 9 pixels, with 5 added for the field: 20 characters give 185, and the 4
  // of "Baujahr" give 41.
  EXPECT_EQ(typ->size(), QSize(9 * 20 + 5, 19));
  EXPECT_EQ(typ->maxLength(), 20);
  EXPECT_EQ(Field("Baujahr")->size(), QSize(9 * 4 + 5, 19));

  // A wide frame: the window is 10 pixels wider than the frame.
  delete FWindow.data();
  WriteForm("BREIT.MSK", {QStringLiteral("02|01|b||80|04|"), QStringLiteral("03|02|S|Typ|30|00")});
  TWFormGER& wide = Open("BREIT.MSK");
  // 80 columns give 720 pixels, plus 10 makes 730, now enough for the buttons. The four rows
  // account for the 88 pixels in the height.
  EXPECT_EQ(wide.width(), 9 * 80 + 10);
  EXPECT_EQ(wide.height(), 88 + wide.ToolBar->sizeHint().height() + 45);

  // Without frames the window keeps its designed size.
  delete FWindow.data();
  WriteForm("OHNE.MSK", {QStringLiteral("01|01|S|Typ|10|00")});
  TWFormGER& plain = Open("OHNE.MSK");
  EXPECT_EQ(plain.size(), QSize(681, 403));
}

TEST_F(WFormGERTest, EachModeShowsItsButtons) {
  WriteForm("KESSEL.MSK", kKessel);
  TWFormGER& w = Open();
  EXPECT_EQ(w.Mode(), 1);
  // No sheet was stored, and the window still starts in the showing mode with its fields disabled.
  EXPECT_TRUE(w.IsNew());
  EXPECT_EQ(Shown(), QStringList({"&Bearbeiten", "&Formular", "Be&enden"}));
  EXPECT_TRUE(EnabledFields().isEmpty());

  Click("&Bearbeiten");
  EXPECT_EQ(Shown(), QStringList({"&Speichern", "&Nicht speichern", "&Löschen", "Be&enden"}));
  EXPECT_EQ(EnabledFields().size(), 3);
  // Editing puts the cursor into the first field, so the user can type at once.
  EXPECT_EQ(QApplication::focusWidget(), Field("Typ"));

  Click("&Löschen");
  EXPECT_EQ(w.Mode(), 3);
  EXPECT_EQ(Shown(), QStringList({"&Nicht löschen", "&Löschen", "Be&enden"}));
  // The coloured background marks the pending deletion. It has to turn white again when the user
  // backs out.
  EXPECT_EQ(Field("Typ")->palette().color(QPalette::Base), QColor(0xFF, 0x88, 0x88));
  EXPECT_EQ(EnabledFields().size(), 3);

  Click("&Nicht löschen");
  // Backing out of the deletion leads to showing the sheet, not back to editing it.
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_EQ(Field("Typ")->palette().color(QPalette::Base), QColor(Qt::white));

  Click("&Bearbeiten");
  Click("&Nicht speichern");
  // Discarding a sheet that was never saved leaves nothing to show, so only creating it or leaving
  // is offered.
  EXPECT_EQ(w.Mode(), 4);
  EXPECT_EQ(Shown(), QStringList({"&Neu anlegen", "Be&enden"}));
  EXPECT_TRUE(EnabledFields().isEmpty());

  Click("&Neu anlegen");
  EXPECT_EQ(w.Mode(), 2);
  Click("&Nicht speichern");
  // The form's text.
  Click("&Neu anlegen");
  // Saving brings the window back to mode 1, where the "&Formular" button is available.
  Click("&Speichern");
  EXPECT_EQ(w.Mode(), 1);
  Click("&Formular");
  EXPECT_EQ(w.Mode(), 5);
  EXPECT_EQ(Shown(), QStringList({"&Drucken", "&Speichern", "&Nicht speichern", "Be&enden"}));
  EXPECT_TRUE(w.Editor->isVisible());
  EXPECT_FALSE(w.Mask->isVisible());
  // Each form line has to stay on one editor line, so long lines must not be wrapped.
  EXPECT_EQ(w.Editor->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(w.Editor->toPlainText().startsWith("02|01|b||10|03|"));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
}

TEST_F(WFormGERTest, ASheetIsSavedAndShownAgain) {
  WriteForm("KESSEL.MSK", kKessel);
  StoreSheet([](TDMGeraet& m) {
    m.SetText(1, "Alt");
    // Position 4 is the "B" line "Kennz", which has no field in the mask. It is set here to see
    // whether saving loses it.
    m.SetChar(4, QLatin1Char('J'));
  });
  TWFormGER& w = Open();
  EXPECT_FALSE(w.IsNew());
  EXPECT_EQ(Field("Typ")->text(), "Alt");
  // Numbers that were never set are shown as zero, the "R" field with two decimals.
  EXPECT_EQ(Field("Baujahr")->text(), "0");
  EXPECT_EQ(Field("Leistung")->text(), "0,00");

  // The form's text is edited and left unsaved; the following save is the device data's.
  Click("&Formular");
  w.Editor->setPlainText("verändert");
  Click("&Nicht speichern");
  // The two kinds of text share the caption "&Speichern". Leaving the form's text must reset this
  // state, or the next save would write the form instead of the sheet.
  EXPECT_FALSE(w.FormTextMode());
  EXPECT_TRUE(w.Mask->isVisible());
  Click("&Bearbeiten");
  Type("Typ", "Brennwert Öl");
  Type("Baujahr", "1998");
  Type("Leistung", "24,5");
  Click("&Speichern");
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();

  // A fresh module reads the record, so the values come from the file and not from the window.
  TDMGeraet m;
  m.LoadDeviceFormLines(kKessel);
  ASSERT_TRUE(m.ReadDeviceData("G", "1001", "001", "001"));
  EXPECT_EQ(m.Text(1), "Brennwert Öl");
  EXPECT_EQ(m.Integer(2), 1998);
  EXPECT_EQ(m.ValueText(3), "24,5");
  // The "B" value the mask does not show is kept.
  EXPECT_EQ(m.Char(4), QLatin1Char('J'));
  QFile form(FForms + "KESSEL.MSK");
  ASSERT_TRUE(form.open(QIODevice::ReadOnly));
  // The discarded text must not have reached the form file.
  EXPECT_TRUE(form.readAll().startsWith("02|01|b||10|03|\r\n"));
}

TEST_F(WFormGERTest, TheFormTextIsSavedInTheWindowsCharacterSet) {
  WriteForm("KESSEL.MSK", kKessel);
  TWFormGER& w = Open();
  Click("&Formular");
  w.Editor->setPlainText("01|01|S|Größe|10|00\n01|02|I|Jahr|04|00");
  Click("&Speichern");
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_FALSE(w.Editor->isVisible());
  QFile form(FForms + "KESSEL.MSK");
  ASSERT_TRUE(form.open(QIODevice::ReadOnly));
  // The editor's line feeds become CR LF, with one after the last line too, and ö and ß are the
  // single bytes F6 and DF. The literal is split before the "e" because it would otherwise be read
  // as part of the hex escape.
  EXPECT_EQ(form.readAll(), QByteArray("01|01|S|Gr\xF6\xDF" "e|10|00\r\n01|02|I|Jahr|04|00\r\n"));
  // The mask shown stays as it was built.
  EXPECT_EQ(w.Fields().size(), 3u);

  // Printed, the text of many lines runs over several pages.
  Click("&Formular");
  QStringList many;
  // The single arg() fills both places of %1, so every line carries its own number.
  for (int i = 0; i < 150; ++i) many << QStringLiteral("%1|01|A|Zeile %1|00|00").arg(i);
  w.Editor->setPlainText(many.join('\n'));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(FDir.path() + "/form.pdf");
  w.PrintFormText(printer);
  QFile pdf(FDir.path() + "/form.pdf");
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // The character after "/Page" is part of the search, so that the "/Pages" node of the PDF is not
  // counted as a page.
  EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

TEST_F(WFormGERTest, LabelsOnlySaveABlockOfZeros) {
  // An "S" line of width 00 gives a label only, like the "A" line, which leaves this mask without
  // fields.
  WriteForm("LEER.MSK", {QStringLiteral("01|01|b||20|02|"), QStringLiteral("02|01|A|Nur Text|00|00"),
                         QStringLiteral("02|02|S|Ohne Feld|00|00")});
  TWFormGER& w = Open("LEER.MSK");
  EXPECT_TRUE(w.Fields().empty());
  Click("&Bearbeiten");
  Click("&Speichern");
  // Saving still writes a full block of 1470 bytes, and each byte reads back as FF.
  EXPECT_EQ(StoredBlock("G", "1001", "001", "001"), QByteArray(1470, char(0xFF)));
}

TEST_F(WFormGERTest, DeletingASheetThatWasNeverSaved) {
  WriteForm("KESSEL.MSK", kKessel);
  TWFormGER& w = Open();
  Click("&Bearbeiten");
  Click("&Löschen");
  Click("&Löschen");
  // The first click on "&Löschen" only asks and the second one deletes. Having no record to delete
  // still counts as success, and the window closes.
  EXPECT_EQ(FMessages, QStringList{"Löschvorgang erfolgreich."});
  EXPECT_FALSE(w.isVisible());
}

TEST_F(WFormGERTest, DeletingASavedSheet) {
  WriteForm("KESSEL.MSK", kKessel);
  StoreSheet([](TDMGeraet& m) { m.SetText(1, "Alt"); });
  Open();
  Click("&Bearbeiten");
  Click("&Löschen");
  Click("&Löschen");
  EXPECT_EQ(FMessages, QStringList{"Löschvorgang erfolgreich."});
  // An empty block means that the record is gone, not merely cleared.
  EXPECT_TRUE(StoredBlock("G", "1001", "001", "001").isEmpty());
}

TEST_F(WFormGERTest, AnotherWorkstationEditingTheSheet) {
  WriteForm("KESSEL.MSK", kKessel);
  StoreSheet([](TDMGeraet& m) { m.SetText(1, "Alt"); });
  TVAccess& d = DeviceData();
  d.ClearBuffer();
  d.SetIndexNumber(0);
  d.SetFieldValue("KZ", "G");
  d.SetFieldValue("Konto", "1001");
  d.SetFieldValue("StOrtNr", "001");
  d.SetFieldValue("AnlNr", "001");
  // Reads the record by its full key, because the lock below is set by the record's position in
  // the file.
  ASSERT_EQ(d.GetEqual(), 0);
  TLockHolderProcess holder;
  // A separate process holds the lock, as another workstation would. It is in place before the
  // window opens, so showing the sheet has to work despite it.
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, "WN_GER", FData + "KZ_WGE_1.DAT", d.Position())));
  TWFormGER& w = Open();
  Click("&Bearbeiten");
  EXPECT_EQ(FMessages, QStringList{"Die Gerätedaten werden an einem anderen Arbeitsplatz bearbeitet."});
  // A refused lock leaves the window in mode 1, and after the release the same button works
  // without reopening.
  EXPECT_EQ(w.Mode(), 1);
  holder.Release();
  Click("&Bearbeiten");
  EXPECT_EQ(w.Mode(), 2);
}

TEST_F(WFormGERTest, AnotherWorkstationCreatedTheSheetMeanwhile) {
  WriteForm("KESSEL.MSK", kKessel);
  // Opened while no record exists, so the window takes the sheet for new. The other sheet has to
  // be stored after this to cause the collision.
  TWFormGER& w = Open();
  Click("&Bearbeiten");
  Type("Typ", "Meins");
  // The other workstation saves its new sheet first: ours is not written over it.
  StoreSheet([](TDMGeraet& m) { m.SetText(1, "Fremd"); });
  Click("&Speichern");
  EXPECT_EQ(FMessages, QStringList{"Die Gerätedaten wurden inzwischen an einem anderen Arbeitsplatz angelegt."});
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_FALSE(w.IsNew());
  // The window switches to the stored sheet, so the user's own "Meins" is replaced by the other
  // workstation's text.
  EXPECT_EQ(Field("Typ")->text(), "Fremd");
}

TEST_F(WFormGERTest, ARefusedWriteIsReported) {
  WriteForm("KESSEL.MSK", kKessel);
  StoreSheet([](TDMGeraet& m) { m.SetText(1, "Alt"); });
  TWFormGER& w = Open();
  Click("&Bearbeiten");
  Type("Typ", "Neu");
  // Closes the window's data file underneath it, so that the write fails with status 3.
  w.Module().Access().Close();
  Click("&Speichern");
  EXPECT_EQ(FMessages, QStringList{"Die Gerätedaten konnten nicht gespeichert werden (Status 3)."});
  // After a failed write the window stays in edit mode with the typed text, so nothing has to be
  // entered again.
  EXPECT_EQ(w.Mode(), 2);
  EXPECT_EQ(Field("Typ")->text(), "Neu");
}

TEST_F(WFormGERTest, ValuesTheFileCannotHoldAreNamed) {
  WriteForm("KESSEL.MSK", kKessel);
  TWFormGER& w = Open();
  Click("&Bearbeiten");
  Type("Baujahr", "-1");
  Type("Leistung", "515,99");
  // Answers the question with No: the window stays in edit mode and no record is written.
  FAnswer = mrNo;
  Click("&Speichern");
  ASSERT_EQ(FMessages.size(), 1);
  // The changed values are listed in form order, each with the typed text and what the file would
  // hold instead.
  EXPECT_EQ(FMessages[0],
            "Folgende Werte können nicht genau gespeichert werden:\r\nBaujahr: -1 → 0\r\nLeistung: 515,99 → "
            "512,01\r\nTrotzdem speichern?");
  EXPECT_EQ(w.Mode(), 2);
  EXPECT_TRUE(StoredBlock("G", "1001", "001", "001").isEmpty());
  FAnswer = mrYes;
  Click("&Speichern");
  EXPECT_EQ(w.Mode(), 1);
  // After Yes the mask shows the values as stored, not as typed.
  EXPECT_EQ(Field("Baujahr")->text(), "0");
  EXPECT_EQ(Field("Leistung")->text(), "512,01");
}

TEST_F(WFormGERTest, AMalformedFormIsReported) {
  // The first line is well formed, but the "xx" in the second one makes the whole form count as
  // malformed.
  WriteForm("KAPUTT.MSK", {QStringLiteral("01|01|S|Typ|10|00"), QStringLiteral("xx|02|A|Kaputt|00|00")});
  TWFormGER& w = Open("KAPUTT.MSK");
  EXPECT_EQ(FMessages, QStringList{"Fehler bei der Initialisierung.\r\nBitte Prüfen Sie die Daten."});
  EXPECT_EQ(w.Mode(), 1);
  // Neither the sheet nor the form's text can be edited from here; leaving is all that remains.
  EXPECT_FALSE(Button("&Bearbeiten")->isEnabled());
  EXPECT_FALSE(Button("&Formular")->isEnabled());
  EXPECT_TRUE(Button("Be&enden")->isEnabled());
}

TEST_F(WFormGERTest, AMissingFormStillOpens) {
  TWFormGER& w = Open("FEHLT.MSK");
  // The notice names the full path. The window opens all the same, with an empty mask.
  EXPECT_EQ(FMessages, QStringList{"Formular: " + FForms + "FEHLT.MSK nicht gefunden!"});
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_TRUE(w.Fields().empty());
}

TEST_F(WFormGERTest, FieldsPastTheSeventiethAreDisabled) {
  QStringList lines;
  // Builds 72 integer fields captioned W1 to W72, two more than a sheet can hold.
  for (int i = 0; i < 72; ++i) lines << QStringLiteral("01|%1|I|W%2|04|00").arg(i % 100, 2, 10, QLatin1Char('0')).arg(i + 1);
  WriteForm("VIEL.MSK", lines);
  TWFormGER& w = Open("VIEL.MSK");
  EXPECT_EQ(FMessages, QStringList{"Die Maske hat mehr als 70 Datenfelder; die weiteren werden nicht gespeichert."});
  // The fields are disabled outside edit mode, so the limit only becomes visible after this click.
  Click("&Bearbeiten");
  ASSERT_EQ(w.Fields().size(), 72u);
  // Counting starts at 0, so index 69 is the seventieth field and the last one that can be saved.
  // The others are still shown.
  EXPECT_TRUE(w.Fields()[69].Edit->isEnabled());
  EXPECT_FALSE(w.Fields()[70].Edit->isEnabled());
  EXPECT_FALSE(w.Fields()[71].Edit->isEnabled());
}

TEST_F(WFormGERTest, TheCallersOpenIt) {
  WriteForm("KESSEL.MSK", kKessel);
  QMdiArea area;
  TWindowOpener opener(&area);
  RegisterMaintenanceWindows(&opener);
  QString title;
  // Queued before the call, because ShowWFormGER does not return until the window is closed. The
  // timer fires inside it, notes the title and closes the window.
  QTimer::singleShot(0, [&] {
    for (auto* top : QApplication::topLevelWidgets())
      if (auto* w = qobject_cast<TWFormGER*>(top); w && w->isVisible()) {
        title = w->windowTitle();
        w->close();
      }
  });
  TWFormGERCall call{"G", "1001", "001", "001", "KESSEL.MSK"};
  EXPECT_TRUE(ShowWFormGER(nullptr, call));
  EXPECT_EQ(title, "Gerätedaten  KESSEL");
  // This setting does not belong to the local opener and would outlast the test, so it is left
  // empty.
  SetWFormGERWindow({});
}

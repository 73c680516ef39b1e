// The material window offscreen over a data root of its own: opening on WindowKey, new records
// with their defaults, saving, delete, copy and renumbering with the dependent rows, keys by
// mode, and the record lock between two processes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "../../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "MaterialVerwaltung.h"
#include "ZRLangtextEdit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "TestDataRoot.h"
#include "ZRBoundControls.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// Drives the material window and its logic against real data files in a temporary directory. The
// fixture builds the data root, sets the global form controller and company parameters, replaces
// message boxes by a recording hook and stores two articles, of which 4711 has stock, supplier and
// long text rows. Tests then act through the logic or the buttons and check the record buffer, the
// mode, the controls and, through separate file accesses, the rows on disk. The window is created
// on first use, so globals it reads while opening must be set before.
class MaterialWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    BTRVI::OhneLip = true;
    // Replaces the dialogs, so no test waits for a click. FAnswer is read at the moment of the
    // message; a test sets it before the action that asks.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
    FFc = std::make_unique<TForm_Controll>();
    // The global is a plain pointer to the fixture's object, as is GetFir_Para below; TearDown
    // clears both before the owners go.
    FormControll = FFc.get();
    auto company = std::make_shared<TMemoryCompanyFile>();
    company->Records[1].SetFieldText(QStringLiteral("FirNr"), QStringLiteral("1"));
    // Ekto2 and M_GemKosten are where a new record's ErloesKto 8400 and M_Gemkosten 5 come from.
    company->Records[1].SetFieldText(QStringLiteral("Ekto2"), QStringLiteral("8400"));
    company->Records[1].SetFieldText(QStringLiteral("M_GemKosten"), QStringLiteral("5"));
    FFir = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(company, 1));
    GetFir_Para = FFir.get();

    AddArticle(QStringLiteral("4711"), QStringLiteral("ROHR"), QStringLiteral("Kupferrohr 15 mm"));
    AddArticle(QStringLiteral("4800"), QStringLiteral("VENTIL"), QStringLiteral("Ventil"));
    // LAGERKEY is written out as store padded to 10 and article padded to 15 characters.
    AddRow(8, {{"LAGERNR", "1"}, {"L_KONTO", "4711"}, {"LAGERKEY", "1         4711           "}, {"LAGERMENGE", "5"}});
    AddRow(8, {{"LAGERNR", "2"}, {"L_KONTO", "4711"}, {"LAGERKEY", "2         4711           "}, {"LAGERMENGE", "7"}});
    AddRow(7, {{"P_Konto", "4711"}, {"LifNr", "70001"}, {"EK", "3"}});
    TVAccess ltx, lxn;
    ASSERT_TRUE(FFc->OpenTable(10, &ltx));
    ASSERT_TRUE(FFc->OpenTable(11, &lxn));
    TLongTextStore store(&ltx, &lxn);
    // 5000 bytes do not fit the 3900 byte Text field, so this text takes two rows in file 11 and
    // one in file 10. The copy and renumber tests count on that.
    ASSERT_EQ(store.Save(TLongTextKey::Owner('M', "4711"), QByteArray(5000, 'r'), {QStringLiteral("Langtext")}), 0);
    // Same number under another kind: deleting the material must leave this text.
    ASSERT_EQ(store.Save(TLongTextKey::Owner('S', "4711"), QByteArray(10, 's'), {QStringLiteral("Leistung")}), 0);
  }
  void TearDown() override {
    // The window goes first, while the globals it works with still point to live objects.
    FWindow.reset();
    GetFir_Para = nullptr;
    FormControll = nullptr;
    Messages::SetHook({});
    // Undoes the global settings a test has changed, such as MitCU or the paths, for the next
    // test.
    BTRVI::ResetToInitialValues();
  }

  // UmsatzJ1 is 100 so that a copy without turnover can be told from one that took it along.
  void AddArticle(const QString& nr, const QString& key, const QString& bez) {
    AddRow(6, {{"M_Konto", nr}, {"Key", key}, {"Bezeichn", bez}, {"UmsatzJ1", "100"}, {"KalkFaktor", "1"}});
  }
  // An ASSERT in here ends just this helper; the calling test is marked as failed but runs on.
  void AddRow(int file, std::initializer_list<std::pair<const char*, QString>> fields) {
    TVAccess a;
    ASSERT_TRUE(FFc->OpenTable(file, &a));
    a.ClearBuffer();
    for (const auto& f : fields) a.SetFieldValue(QString::fromLatin1(f.first), f.second);
    ASSERT_EQ(a.Insert(), 0);
  }
  // Rows of the file whose Field holds Value (trimmed).
  int Count(int file, const char* field, const QString& value, const char* kindField = nullptr, const char* kind = nullptr) {
    // An access of its own, so that the scan does not move the window's current record. A file
    // that cannot be opened gives -1, which no expected count can match by accident.
    TVAccess a;
    if (!FFc->OpenTable(file, &a)) return -1;
    int n = 0;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(QString::fromLatin1(field)).trimmed() == value &&
          (!kindField || a.FieldValue(QString::fromLatin1(kindField)) == QString::fromLatin1(kind)))
        ++n;
    return n;
  }
  QStringList StockKeys(const QString& article) {
    TVAccess a;
    FFc->OpenTable(8, &a);
    QStringList keys;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(QStringLiteral("L_KONTO")).trimmed() == article) keys << a.FieldValue(QStringLiteral("LAGERKEY")).trimmed();
    // Sorted, so the comparison does not depend on the order in which the index delivers the rows.
    keys.sort();
    return keys;
  }
  TMaterialVerwaltung* Window() {
    // Built on the first call: tests can set WindowKey, paths or MitCU first, and the process test
    // can fork before any window exists. L() and Show() come through here and create it too.
    if (!FWindow) {
      FWindow = std::make_unique<TMaterialVerwaltung>();
      FWindow->show();
    }
    return FWindow.get();
  }
  TMaterialLogic* L() { return Window()->Logic(); }
  // Reads by article number on index 0 and replaces whatever the buffer held. It takes no lock, so
  // it also works on a record that another process has locked.
  void Show(const QString& nr) {
    L()->Mat()->ClearBuffer();
    L()->Mat()->SetIndexNumber(0);
    L()->SetField(QStringLiteral("M_Konto"), nr);
    ASSERT_EQ(L()->Mat()->GetEqual(), 0);
  }

  // Members are destroyed in reverse order, so the directory outlasts the objects that have files
  // open in it.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  std::unique_ptr<TGetFir_Para> FFir;
  std::unique_ptr<TMaterialVerwaltung> FWindow;
  QStringList FMessages;
  int FAnswer = mrYes;
};

TEST_F(MaterialWindow, OpensOnWindowKeyInBrowseLayout) {
  // Must be set before Window(), since opening uses the key up and leaves it empty.
  BTRVI::WindowKey = QStringLiteral("4711");
  TMaterialVerwaltung* w = Window();
  EXPECT_EQ(w->objectName(), QStringLiteral("MaterialVerwaltung"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Kupferrohr 15 mm"));
  EXPECT_EQ(static_cast<TZRStringEdit*>(w->Entry(QStringLiteral("Bezeichn")))->text(), QStringLiteral("Kupferrohr 15 mm"));
  EXPECT_TRUE(BTRVI::WindowKey.isEmpty());
  EXPECT_EQ(L()->Layout(), 1);
  EXPECT_FALSE(w->Button(QStringLiteral("TBSuchen"))->isHidden());
  EXPECT_TRUE(w->Button(QStringLiteral("TBSpeichern"))->isHidden());
  EXPECT_TRUE(w->MatNummer()->isReadOnly());
  // A number that does not exist leaves an empty record.
  BTRVI::WindowKey = QStringLiteral("9999");
  L()->Mat()->ClearBuffer();
  L()->OpenOnWindowKey();
  EXPECT_TRUE(L()->Field(QStringLiteral("M_Konto")).isEmpty());
}

TEST_F(MaterialWindow, CopperTabOnlyForACompanyWithCopperPrices) {
  for (const bool mitCU : {false, true}) {
    SCOPED_TRACE(mitCU);
    // MitCU takes effect while the window is built, so each round needs a new one.
    FWindow.reset();
    BTRVI::MitCU = mitCU;
    // Stays -1 if there is no such tab at all, which fails both rounds instead of passing for a
    // hidden one.
    int shown = -1;
    for (QTabWidget* pages : Window()->findChildren<QTabWidget*>())
      for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == QStringLiteral("Kupfer")) shown = pages->isTabVisible(i);
    EXPECT_EQ(shown, int(mitCU));
  }
}

TEST_F(MaterialWindow, NewRecordGetsItsDefaultsAndAnExistingNumberOpensIt) {
  L()->StartNew();
  EXPECT_EQ(L()->Mode(), emNew);
  EXPECT_EQ(L()->Layout(), 2);
  EXPECT_FALSE(Window()->MatNummer()->isReadOnly());
  EXPECT_EQ(L()->Field(QStringLiteral("Werks_Einheit1")), QStringLiteral("kg"));
  EXPECT_EQ(L()->Field(QStringLiteral("ErloesKto")), QStringLiteral("8400"));
  EXPECT_EQ(L()->Field(QStringLiteral("M_Gemkosten")).toDouble(), 5);
  EXPECT_EQ(L()->Field(QStringLiteral("KalkFaktor")).toDouble(), 1);
  EXPECT_EQ(L()->Field(QStringLiteral("Mwst")), QStringLiteral("1"));
  EXPECT_EQ(L()->Field(QStringLiteral("Preiseinheit")).toDouble(), 1);
  EXPECT_EQ(L()->Field(QStringLiteral("Altdatum")), QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
  EXPECT_FALSE(Window()->Button(QStringLiteral("TBKopieren"))->isHidden());

  // Leaving the number field with a number that exists gives up the new entry and opens that
  // article for editing, with its record lock.
  L()->ArticleNumberLeft(QStringLiteral("4711"));
  EXPECT_EQ(L()->Mode(), emEdit);
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Kupferrohr 15 mm"));
  EXPECT_TRUE(L()->LockHeld());
}

TEST_F(MaterialWindow, SavingChecksTheSearchTermAndReportsADuplicateNumber) {
  L()->StartNew();
  L()->SetField(QStringLiteral("M_Konto"), QStringLiteral("4711"));
  L()->SetField(QStringLiteral("Bezeichn"), QStringLiteral("getippt"));
  // Both the term and the number are wrong here. The term is checked first, so the duplicate is
  // reported only by the next attempt.
  EXPECT_FALSE(L()->Save());
  EXPECT_EQ(FMessages.value(0), QStringLiteral("Suchbegriff bitte eintragen!"));
  L()->SetField(QStringLiteral("Key"), QStringLiteral("NEU"));
  EXPECT_FALSE(L()->Save());
  EXPECT_EQ(FMessages.value(1), QStringLiteral("Nummer schon vergeben!?\rspeichern nicht möglich!"));
  EXPECT_EQ(L()->Mode(), emNew);  // the typed data stays
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("getippt"));
  L()->SetField(QStringLiteral("M_Konto"), QStringLiteral("5000"));
  // An emptied calculation factor is saved as 1, not as 0, which would make the calculated price
  // 0.
  L()->SetField(QStringLiteral("KalkFaktor"), QString());
  ASSERT_TRUE(L()->Save());
  EXPECT_EQ(L()->Mode(), emBrowse);
  Show(QStringLiteral("5000"));
  EXPECT_EQ(L()->Field(QStringLiteral("KalkFaktor")).toDouble(), 1);

  // Editing with the search term emptied is refused, and editing goes on.
  Show(QStringLiteral("4711"));
  ASSERT_TRUE(L()->StartEdit());
  L()->SetField(QStringLiteral("Key"), QString());
  EXPECT_FALSE(L()->Save());
  EXPECT_EQ(FMessages.last(), QStringLiteral("Suchbegriff bitte eintragen!"));
  EXPECT_EQ(L()->Mode(), emEdit);
  L()->SetField(QStringLiteral("Key"), QStringLiteral("ROHR2"));
  L()->SetField(QStringLiteral("Verkauf"), QStringLiteral("12,5"));
  ASSERT_TRUE(L()->Save());
  EXPECT_FALSE(L()->LockHeld());
}

TEST_F(MaterialWindow, DeleteTakesTheArticleWithItsRowsAndANewEntryIsOnlyDiscarded) {
  // Leaves the engine positioned on 4800 while the new entry below exists in the buffer alone.
  Show(QStringLiteral("4800"));
  L()->StartNew();
  L()->BeginDelete();  // the engine still stands on 4800: nothing may go
  EXPECT_EQ(L()->Mode(), emBrowse);
  EXPECT_EQ(Count(6, "M_Konto", "4800"), 1);

  Show(QStringLiteral("4711"));
  ASSERT_TRUE(L()->StartEdit());
  // This step just switches to the delete mode and its toolbar; the rows go with ConfirmDelete.
  L()->BeginDelete();
  EXPECT_EQ(L()->Mode(), emDelete);
  EXPECT_EQ(L()->Layout(), 3);
  ASSERT_TRUE(L()->ConfirmDelete());
  EXPECT_EQ(Count(6, "M_Konto", "4711"), 0);
  EXPECT_EQ(Count(8, "L_KONTO", "4711"), 0);
  EXPECT_EQ(Count(7, "P_Konto", "4711"), 0);
  // Long texts lie in two files and are told apart by kind, so both are checked for kind M.
  EXPECT_EQ(Count(10, "Pos_konto", "4711", "kennung", "M"), 0);
  EXPECT_EQ(Count(11, "Pos_konto", "4711", "kennung", "M"), 0);
  EXPECT_EQ(Count(10, "Pos_konto", "4711", "kennung", "S"), 1);  // the service's text stays
  EXPECT_EQ(Count(6, "M_Konto", "4800"), 1);
  EXPECT_TRUE(L()->Field(QStringLiteral("M_Konto")).isEmpty());
  EXPECT_EQ(L()->Mode(), emBrowse);
}

TEST_F(MaterialWindow, CopyMakesANewArticleWithItsStockRowsAndText) {
  L()->StartNew();
  // Loads the source into the buffer without writing; false leaves the turnover behind, hence
  // UmsatzJ1 0 further down. Rows are written once a free number is entered.
  ASSERT_TRUE(L()->PickCopySource(QStringLiteral("4711"), false));
  EXPECT_EQ(L()->Mode(), emCopy);
  L()->ArticleNumberLeft(QStringLiteral("4800"));  // exists: refused, nothing written
  EXPECT_EQ(FMessages.last(), QStringLiteral("Artikelnummer existiert schon! Andere vergeben!"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Kupferrohr 15 mm"));
  // A blank number must not produce an article with an empty key.
  L()->ArticleNumberLeft(QStringLiteral("  "));
  EXPECT_EQ(Count(6, "M_Konto", ""), 0);
  L()->ArticleNumberLeft(QStringLiteral("4712"));
  EXPECT_EQ(L()->Mode(), emEdit);
  EXPECT_EQ(Count(6, "M_Konto", "4712"), 1);
  // The stock key contains the article number, so it has to be rebuilt for the copied rows and not
  // just taken over with them.
  EXPECT_EQ(StockKeys(QStringLiteral("4712")),
            (QStringList{QStringLiteral("1         4712"), QStringLiteral("2         4712")}));
  EXPECT_EQ(Count(8, "L_KONTO", "4711"), 2);  // the source rows remain
  EXPECT_EQ(Count(7, "P_Konto", "4712"), 1);
  EXPECT_EQ(Count(11, "Pos_konto", "4712", "kennung", "M"), 2);
  EXPECT_EQ(Count(10, "Pos_konto", "4712", "kennung", "M"), 1);
  EXPECT_EQ(Count(11, "Pos_konto", "4711", "kennung", "M"), 2);
  Show(QStringLiteral("4712"));
  EXPECT_EQ(L()->Field(QStringLiteral("UmsatzJ1")).toDouble(), 0);
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Kupferrohr 15 mm"));
}

TEST_F(MaterialWindow, RenumberingLeavesNothingUnderTheOldNumber) {
  L()->StartNew();
  EXPECT_FALSE(L()->Renumber(QStringLiteral("6000")));  // F2 in a new record does nothing
  EXPECT_EQ(Count(6, "M_Konto", "6000"), 0);
  L()->Cancel();

  Show(QStringLiteral("4711"));
  ASSERT_TRUE(L()->StartEdit());
  L()->SetNumberOnEnter(QStringLiteral("4711"));
  // Typed but not saved. It has to survive the refused attempt and arrive in the renumbered
  // record.
  L()->SetField(QStringLiteral("Bezeichn"), QStringLiteral("geändert"));
  EXPECT_FALSE(L()->Renumber(QStringLiteral("4800")));
  EXPECT_EQ(FMessages.last(), QStringLiteral("Artikelnummer existiert schon! Andere vergeben!"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("geändert"));  // the edit stays
  // The article and its stock, supplier and long text rows move together; a row left under 4711
  // would belong to no article.
  ASSERT_TRUE(L()->Renumber(QStringLiteral("5000")));
  for (auto [file, field] : {std::pair{6, "M_Konto"}, {8, "L_KONTO"}, {7, "P_Konto"}})
    EXPECT_EQ(Count(file, field, "4711"), 0) << file;
  EXPECT_EQ(Count(11, "Pos_konto", "4711", "kennung", "M"), 0);
  EXPECT_EQ(Count(10, "Pos_konto", "4711", "kennung", "M"), 0);
  EXPECT_EQ(StockKeys(QStringLiteral("5000")),
            (QStringList{QStringLiteral("1         5000"), QStringLiteral("2         5000")}));
  EXPECT_EQ(Count(11, "Pos_konto", "5000", "kennung", "M"), 2);
  EXPECT_EQ(L()->Mode(), emEdit);
  EXPECT_EQ(L()->Field(QStringLiteral("M_Konto")), QStringLiteral("5000"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("geändert"));
}

TEST_F(MaterialWindow, PageDownMovesInBrowseButNotWhileEditing) {
  TMaterialVerwaltung* w = Window();
  Show(QStringLiteral("4711"));
  ASSERT_TRUE(L()->StartEdit());
  QKeyEvent pgDn(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // be sent twice.
  QApplication::sendEvent(w, &pgDn);
  EXPECT_EQ(L()->Field(QStringLiteral("M_Konto")), QStringLiteral("4711"));
  L()->Cancel();
  QApplication::sendEvent(w, &pgDn);
  EXPECT_EQ(L()->Field(QStringLiteral("M_Konto")), QStringLiteral("4800"));
  EXPECT_TRUE(L()->LockHeld());  // navigation takes the lock
}

TEST_F(MaterialWindow, ASecondProcessSeesTheArticleLockedUntilTheFirstMovesOn) {
  // The child is the first workstation: it holds 4711 until told to move on. No file of the
  // parent is open while it forks.
  int up[2], down[2];
  // Two one-way pipes: up carries the child's reports to the parent, down the parent's signal to
  // move on.
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TVAccess mat;
    char ok = FFc->OpenTable(6, &mat) ? 'y' : 'n';
    mat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("4711"));
    // 200 is the engine's lock bias for a single record without waiting: if the record is taken,
    // the call returns an error instead of blocking.
    if (mat.GetEqual(200) != 0) ok = 'n';
    (void)!write(up[1], &ok, 1);
    char c;
    (void)!read(down[0], &c, 1);
    mat.Unlock(0);
    mat.Close();
    (void)!write(up[1], &ok, 1);
    // Ends the child without destructors or the rest of the test run. A normal exit path could
    // remove the temporary directory the parent still uses.
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child has reported, so the lock is in place before the window tries to edit.
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  TMaterialVerwaltung* w = Window();
  Show(QStringLiteral("4711"));
  EXPECT_FALSE(L()->StartEdit());
  EXPECT_TRUE(L()->LockedElsewhere());
  EXPECT_EQ(L()->Mode(), emBrowse);
  EXPECT_EQ(w->windowTitle(), TMaterialLogic::LockedCaption());
  EXPECT_EQ(w->windowTitle().size(), 110);
  EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("Artikel wird schon bearbeitet!")));
  EXPECT_TRUE(w->Timer1()->isActive());
  EXPECT_EQ(w->Timer1()->interval(), 100);
  EXPECT_EQ(w->Hint(), QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!"));
  EXPECT_TRUE(w->MatNummer()->isReadOnly());
  EXPECT_FALSE(w->Button(QStringLiteral("TBBearbeiten"))->isEnabled());

  const char go = 'x';
  (void)!write(down[1], &go, 1);
  // The second byte is sent after Unlock and Close, so the edit below cannot run ahead of the
  // release.
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(L()->StartEdit());
  EXPECT_FALSE(L()->LockedElsewhere());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Material"));
  EXPECT_FALSE(w->Timer1()->isActive());
  L()->Cancel();

  // After navigation the shown record is locked; leaving the window asks to save.
  L()->Navigate(B_GET_FIRST);
  ASSERT_TRUE(L()->LockHeld());
  // No gives up the changes and must still release the lock, or other workstations would stay shut
  // out.
  FAnswer = mrNo;
  // Sent by hand, as no other window takes the focus from this one in the test.
  QEvent deactivate(QEvent::ActivationChange);
  QApplication::sendEvent(w, &deactivate);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Artikel wird noch bearbeitet!\rDaten speichern?!"));
  EXPECT_FALSE(L()->LockHeld());
}

}  // namespace

namespace {

TEST_F(MaterialWindow, LongTextEditorLoadsSavesAndAsksOnLeaving) {
  TVAccess ltx, lxn;
  ASSERT_TRUE(FFc->OpenTable(10, &ltx));
  ASSERT_TRUE(FFc->OpenTable(11, &lxn));
  TLTX_Edit edit;
  EXPECT_EQ(edit.BoldButton->toolTip(), QStringLiteral("Fett"));
  EXPECT_EQ(edit.AufloesenButton->toolTip(), QStringLiteral("Text auflösen! (Datanormmischtext)"));
  EXPECT_EQ(edit.AufloesenButton->property("bitmap").toString(), QStringLiteral("LDBN_AUFLOESEN"));
  EXPECT_EQ(edit.UnderlineButton->geometry(), QRect(2, 128, 20, 20));
  EXPECT_TRUE(edit.AutoSpeichern);
  edit.SetLTXAltAccess(&ltx);
  edit.SetLTXNeuAccess(&lxn);

  // The old-form text of 4800 does not exist; the formatted one of 4711 does.
  EXPECT_FALSE(edit.LoadText(nullptr, nullptr, QStringLiteral("4800"), 'M'));
  EXPECT_TRUE(edit.Value().isEmpty());
  edit.SetValue({QStringLiteral("Erste Zeile"), QStringLiteral("Zweite Zeile")});
  // A new cursor stands at the start of the document; extended to the end of its block it selects
  // the first line, so just that line becomes bold.
  QTextCursor c(edit.Langtext->document());
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.mergeCharFormat(bold);
  ASSERT_EQ(edit.SaveText(&ltx, &lxn, QStringLiteral("4800"), 'M'), 0);
  // A second editor reads the text from the files, which shows that the format was stored and not
  // merely kept in the first one.
  TLTX_Edit other;
  ASSERT_TRUE(other.LoadText(&ltx, &lxn, QStringLiteral("4800"), 'M'));
  EXPECT_EQ(other.Value(), (QStringList{QStringLiteral("Erste Zeile"), QStringLiteral("Zweite Zeile")}));
  EXPECT_EQ(other.Langtext->document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
  other.BeginEdit();
  EXPECT_TRUE(other.SpeichernButton->isHidden());  // the caller's controls were given
  EXPECT_FALSE(other.BoldButton->isHidden());

  // Leaving after typing asks, and Yes saves.
  QTextCursor(other.Langtext->document()).insertText(QStringLiteral("Neu "));
  FAnswer = mrYes;
  // The hook answers Yes, so the inserted word is saved here; the first editor then reads it back
  // from the files.
  other.EndEdit();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Textänderungen speichern!?"));
  EXPECT_TRUE(other.BoldButton->isHidden());
  ASSERT_TRUE(edit.LoadText(nullptr, nullptr, QStringLiteral("4800"), 'M'));
  EXPECT_EQ(edit.Value().value(0), QStringLiteral("Neu Erste Zeile"));

  // The text has rows in both files, and each call clears the one it is given.
  EXPECT_TRUE(edit.DeleteText(&lxn, QStringLiteral("4800"), 'M'));
  EXPECT_TRUE(edit.DeleteText(&ltx, QStringLiteral("4800"), 'M'));
  EXPECT_FALSE(edit.LoadText(nullptr, nullptr, QStringLiteral("4800"), 'M'));
}

}  // namespace

// The tabs: picture, notes name, stock total and the stock window's hand-over and take-back,
// copying through the article search, the search panel.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include "Notiz.h"
#include "SearchWindows.h"

namespace {

TEST(MaterialTabs, PictureFilesAndPlacement) {
  QTemporaryDir dir;
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("rohr.JpG")), "JPEG"));
  ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("rohr.png")), "PNG"));
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("sub/b.jpg")), "JPEG"));
  EXPECT_EQ(MaterialTabs::LoadPicture(dir.path(), QStringLiteral("rohr.JpG")).size(), QSize(40, 30));
  // The PNG and the file in the subdirectory exist, so they are refused for their type and their
  // path, not because they are missing.
  for (const char* refused : {"fehlt.jpg", "rohr.png", "sub/b.jpg", "sub\\b.jpg", "../rohr.jpg", ""})
    EXPECT_TRUE(MaterialTabs::LoadPicture(dir.path(), QString::fromLatin1(refused)).isNull()) << refused;
  // A picture too large is scaled until its limiting side is the frame's less 2, then centred on
  // the other axis: (110 - 48) / 2 = 31 from the top, or (140 - 48) / 2 = 46 from the left.
  struct TCase {
    QSize Picture, Frame;
    QRect Expected;
  } cases[] = {
      {{50, 40}, {140, 110}, {1, 1, 50, 40}},     // fits: unscaled, top left
      {{280, 100}, {140, 110}, {1, 31, 138, 48}},  // twice as wide: frame width - 2, centred vertically
      {{100, 220}, {140, 110}, {46, 1, 48, 108}},
  };
  for (const TCase& c : cases) EXPECT_EQ(MaterialTabs::PictureRect(c.Picture, c.Frame), c.Expected) << c.Picture.width();
  EXPECT_EQ(MaterialTabs::NotesFileName(QStringLiteral("12/3\\4 ")), QStringLiteral("12_3_4.TXM"));
  // Even two dots become an ordinary file name, so the notes cannot point to the parent directory.
  EXPECT_EQ(MaterialTabs::NotesFileName(QStringLiteral("..")), QStringLiteral("...TXM"));
}

TEST_F(MaterialWindow, PictureAndNotesOfTheArticle) {
  QDir(FDir.path()).mkdir(QStringLiteral("BILDER"));
  QDir(FDir.path()).mkdir(QStringLiteral("NOTIZ"));
  BTRVI::Pfad[8] = FDir.path() + QStringLiteral("/BILDER/");
  BTRVI::Pfad[5] = FDir.path() + QStringLiteral("/NOTIZ/");
  QImage img(280, 100, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(FDir.filePath(QStringLiteral("BILDER/rohr.jpg")), "JPEG"));
  TMaterialVerwaltung* w = Window();
  Show(QStringLiteral("4711"));
  // The file on disk is in lower case; the name in the record has to find it regardless of case.
  L()->SetField(QStringLiteral("Bilddatei"), QStringLiteral("ROHR.JPG"));
  w->AnzeigenImage();
  EXPECT_FALSE(w->PictureImage()->isHidden());
  EXPECT_TRUE(w->NoPicture()->isHidden());
  EXPECT_EQ(w->PictureImage()->width(), w->PictureFrame()->width() - 2);
  L()->SetField(QStringLiteral("Bilddatei"), QStringLiteral("rohr.wmf"));
  w->AnzeigenImage();
  EXPECT_TRUE(w->PictureImage()->isHidden());
  EXPECT_FALSE(w->NoPicture()->isHidden());

  QString folder, file, filter;
  // Takes the place of showing the notes form and keeps what the window has set up in it.
  w->ExecNotes = [&](TNotizForm* n) {
    folder = n->InitialDir;
    file = n->FileName;
    filter = n->ExtraFilter;
  };
  // A slash in the number would split the path, so the file name gets an underscore instead.
  L()->SetField(QStringLiteral("M_Konto"), QStringLiteral("47/11"));
  w->Button(QStringLiteral("Notiz"))->click();
  EXPECT_EQ(QDir(folder).canonicalPath(), QDir(FDir.filePath(QStringLiteral("NOTIZ"))).canonicalPath());
  EXPECT_EQ(file, QStringLiteral("47_11.TXM"));
  EXPECT_EQ(filter, QStringLiteral("|Materialinfo(*.TXM)|*.TXM"));
}

TEST_F(MaterialWindow, StockTabTotalsAndTakesTheStockWindowBack) {
  AddRow(8, {{"LAGERNR", "3"}, {"L_KONTO", "4711"}, {"LAGERKEY", "3         4711           "}, {"LAGERMENGE", "0"},
             {"VERBESTAND", "3"}});
  TMaterialVerwaltung* w = Window();
  Show(QStringLiteral("4800"));
  L()->SetField(QStringLiteral("Lagermenge"), QStringLiteral("9"));
  EXPECT_FALSE(w->LeseLager());  // no stock rows: the stored total stays
  EXPECT_EQ(L()->Field(QStringLiteral("Lagermenge")).toDouble(), 9);

  Show(QStringLiteral("4711"));
  ASSERT_TRUE(L()->StartEdit());
  L()->SetField(QStringLiteral("LagerPlatz"), QStringLiteral("2"));
  L()->SetField(QStringLiteral("Einkauf"), QStringLiteral("4,00"));
  EXPECT_TRUE(w->LeseLager());
  EXPECT_DOUBLE_EQ(L()->StockTotal(), 15);  // 5 + 7 + the available 3 of a row without stock
  EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("LAGERNAME"))->text(), QString());

  // Without a stock window nothing happens; with one the main store and price come back.
  w->LagerverwaltungClick();
  TVAccess lag;
  ASSERT_TRUE(FFc->OpenTable(8, &lag));
  // Finds the row by article and store; its position is kept so that the fake stock windows below
  // can refer to it.
  lag.SetIndexNumber(3);
  lag.SetFieldValue(QStringLiteral("L_KONTO"), QStringLiteral("4711"));
  lag.SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("1"));
  ASSERT_EQ(lag.GetEqual(), 0);
  const int row1 = lag.Position();
  TStockWindowCall seen;
  w->OnStockTab = [&](TStockWindowCall& call) {
    // Copied before the answers are written, so seen holds what the window handed over.
    seen = call;
    call.GewaehltePosition = row1;
    call.EKPreis = 4.5;
  };
  FAnswer = mrYes;
  w->LagerverwaltungClick();
  EXPECT_EQ(seen.ArtikelNr, QStringLiteral("4711"));
  EXPECT_EQ(seen.Hauptlager, QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(seen.GesamtMenge, 15);
  EXPECT_DOUBLE_EQ(seen.EKPreis, 4);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Neuen EK übernehmen?"));
  EXPECT_EQ(L()->Field(QStringLiteral("LagerPlatz")), QStringLiteral("1"));
  EXPECT_EQ(L()->Field(QStringLiteral("Einkauf")).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 4.5);
  EXPECT_EQ(L()->Mode(), emEdit);

  // A deleted row other than the main store's leaves the main store.
  w->OnStockTab = [](TStockWindowCall& call) { call.LagerGeloescht = true; };
  w->LagerverwaltungClick();
  EXPECT_EQ(L()->Field(QStringLiteral("LagerPlatz")), QStringLiteral("1"));
  w->OnStockTab = [&](TStockWindowCall& call) {
    // Removes store 1, the main store by now. Its 5 go, and 7 + 3 = 10 remain as the total handed
    // back.
    lag.SetPosition(row1);
    ASSERT_EQ(lag.GetDirect(), 0);
    ASSERT_EQ(lag.Delete(), 0);
    call.GesamtMenge = 10;
    call.LagerGeloescht = true;
  };
  w->LagerverwaltungClick();
  EXPECT_EQ(L()->Field(QStringLiteral("LagerPlatz")), QString());
}

TEST_F(MaterialWindow, CopyStartsFromTheArticleSearchAndTheSearchPanelGrows) {
  TMaterialVerwaltung* w = Window();
  EXPECT_TRUE(w->Button(QStringLiteral("TBAusgabe"))->isHidden());  // no list output yet
  // Stands in for the search dialog and answers with article 4711, as if the user had picked it.
  SetSearchDialogHook([](QWidget*, TSearchDialogCall& call) {
    EXPECT_EQ(call.SuchKZ, QLatin1Char('M'));
    call.ResultNumber = QStringLiteral("4711");
    call.ResultKey = QStringLiteral("ROHR");
    return true;
  });
  FAnswer = mrNo;  // no turnover
  w->Button(QStringLiteral("TBNeu"))->click();
  EXPECT_FALSE(w->Button(QStringLiteral("TBKopieren"))->isHidden());
  w->Button(QStringLiteral("TBKopieren"))->click();
  // The hook is global and not reset by TearDown, so it is removed as soon as the copy has used
  // it.
  SetSearchDialogHook({});
  EXPECT_EQ(FMessages.last(), QStringLiteral("Sollen die Umsatzdaten übernommen werden?"));
  EXPECT_EQ(L()->Mode(), emCopy);
  EXPECT_EQ(L()->Field(QStringLiteral("UmsatzJ1")).toDouble(), 0);
  L()->ArticleNumberLeft(QStringLiteral("4713"));
  EXPECT_EQ(Count(6, "M_Konto", "4713"), 1);

  // Puts the window back to browsing with its toolbar, from which the search panel is opened.
  L()->SetMode(emBrowse);
  L()->SetToolbarState(1);
  w->TBSuchenClick();
  EXPECT_FALSE(w->SearchPanel()->isHidden());
  w->Button(QStringLiteral("ErwSuche"))->click();
  EXPECT_TRUE(w->SearchExtended());
  w->Button(QStringLiteral("ErwSuche"))->click();
  EXPECT_FALSE(w->SearchExtended());
  EXPECT_TRUE(w->Button(QStringLiteral("FragmentButton"))->isEnabled());  // the catalogue picker is always there
  w->TBSuchEndeClick();
  EXPECT_TRUE(w->SearchPanel()->isHidden());
}

}  // namespace

// The services window offscreen over a data root of its own: opening on WindowKey, new,
// save with the bill of materials, edit, delete with lines and long texts, the number check,
// a failing insert, discarding a changed list, the wage/time coupling, the percentage unit,
// the grid's cells, and the record lock between two processes. Also the profit/risk form.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "../../../core/tests/MemoryCompanyStore.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "GW_Unit.h"
#include "GetFirPara.h"
#include "LEIListSel.h"
#include "LeistungNotebook.h"
#include "LiefPreisAufruf.h"
#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "Stueckliste.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TestDataRoot.h"
#include "ZRBoundControls.h"
#include "ZRLangtextEdit.h"
#include "btrapi.h"

namespace {

// Each test gets its own data directory, a company record in memory and three services with lines
// in real tables. The window is built at the first Window() or L() call, so a test can still set
// global state such as BTRVI::WindowKey beforehand. Results are checked through separate table
// accesses, so they show what is stored and not what the window holds in its buffers.
class ServicesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    // Message boxes are replaced by this hook: the text is collected in FMessages and FAnswer is
    // returned as the pressed button, so no test waits for a user. It captures the fixture, which
    // is why TearDown has to remove it.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
    // The global only borrows the pointer; FFc stays the owner. It is set before the first
    // AddService, because the helpers open their tables through this object.
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    auto company = std::make_shared<TMemoryCompanyFile>();
    // Record 1 belongs to company number 1, which the store below is opened with. Numbers are
    // given as text with a decimal comma. The first digit after Fakt selects the cost type and the
    // second the level: Fakt11 is the wage factor of level 1, Fakt12 that of level 2.
    auto& r = company->Records[1];
    r.SetFieldText(QStringLiteral("FirNr"), QStringLiteral("1"));
    r.SetFieldText(QStringLiteral("MittelLohn"), QStringLiteral("48"));
    r.SetFieldText(QStringLiteral("Fakt11"), QStringLiteral("1,25"));
    r.SetFieldText(QStringLiteral("Fakt21"), QStringLiteral("1,1"));
    r.SetFieldText(QStringLiteral("Fakt12"), QStringLiteral("2"));
    FFir = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(company, 1));
    GetFir_Para = FFir.get();

    AddService("100", "HEIZUNG", "Heizung warten", "Std");
    AddService("200", "PROZENT", "Zuschlag", "%");
    AddService("300", "ROHR", "Rohr verlegen", "m");
    // The expected values of several tests rest on these lines. For service 300 they roll up to 2
    // x 3 = 6 material and 1 x 0 = 0 other, while its record holds 5 as material, so the manual
    // rest is 5 - 6 = -1.
    AddLine("200", 1, "M", "M1", 1, 5);
    AddLine("300", 1, "M", "M7", 2, 3);
    AddLine("300", 2, "X", "X1", 1, 0);
    // One save fills two tables: file 10 and file 11 each keep a form of the long text, so later
    // checks have to count records in both.
    TVAccess ltx, lxn;
    ASSERT_TRUE(FFc->OpenTable(10, &ltx));
    ASSERT_TRUE(FFc->OpenTable(11, &lxn));
    TLongTextStore store(&ltx, &lxn);
    ASSERT_EQ(store.Save(TLongTextKey::Owner('S', "300"), QByteArray("{\\rtf1 Rohr}"), {QStringLiteral("Rohr")}), 0);
  }
  void TearDown() override {
    // The window goes first, while the objects behind the two global pointers still exist. The
    // globals are cleared next, since the fixture's members are destroyed only after this method.
    FWindow.reset();
    GetFir_Para = nullptr;
    FormControll = nullptr;
    Messages::SetHook({});
    SetSearchDialogHook({});
    // Tests set global values such as WindowKey, MultiUser and OhneLip; without the reset they
    // would carry over into the next test of the same process.
    BTRVI::ResetToInitialValues();
  }

  // Every service starts with wage 10 and material 5, which gives the EP of 15 that several tests
  // expect.
  void AddService(const char* nr, const char* key, const char* bez, const char* unit) {
    AddRow(9, {{"L_Konto", nr}, {"Key", key}, {"Bezeichn", QString::fromUtf8(bez)}, {"Einheit", unit},
               {"Netto1", "10"}, {"Netto2", "5"}});
  }
  // The price goes into the field that belongs to the kind: Preis5_1 for an X line, Preis2_1 for
  // the others. Kennung S and Pos_konto together tie the line to its service.
  void AddLine(const char* owner, int n, const char* kind, const char* konto, double qty, double price) {
    AddRow(12, {{"Kennung", "S"}, {"Pos_konto", owner}, {"Naechst", QString::number(n)}, {"ST_Art", kind},
                {"Konto", konto}, {"Menge1", QString::number(qty)}, {"Fakt1", "1"},
                {kind[0] == 'X' ? "Preis5_1" : "Preis2_1", QString::number(price)}});
  }
  // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
  // the calling test. The buffer is cleared before the fields are set, so a field not named in the
  // list stays empty or zero.
  void AddRow(int file, std::initializer_list<std::pair<const char*, QString>> fields) {
    TVAccess a;
    ASSERT_TRUE(FFc->OpenTable(file, &a));
    a.ClearBuffer();
    for (const auto& f : fields) a.SetFieldValue(QString::fromLatin1(f.first), f.second);
    ASSERT_EQ(a.Insert(), 0);
  }
  // Konto of every stored line of the service, in line order.
  QStringList Lines(const QString& owner) {
    TVAccess a;
    FFc->OpenTable(12, &a);
    QStringList out;
    // The whole table is walked and filtered by owner, so the result does not depend on the key
    // handling that the window's own code uses.
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner) out << a.FieldValue(QStringLiteral("Konto")).trimmed();
    return out;
  }
  // L_Konto is the field of index 0, so setting it in the buffer is enough for the exact read.
  bool ServiceExists(const QString& nr) {
    TVAccess a;
    FFc->OpenTable(9, &a);
    a.SetFieldValue(QStringLiteral("L_Konto"), nr);
    return a.GetEqual() == 0;
  }
  int TextRecords(int file, const QString& nr) {
    TVAccess a;
    FFc->OpenTable(file, &a);
    int n = 0;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(QStringLiteral("Pos_konto")).trimmed() == nr) ++n;
    return n;
  }
  // Created once and then reused. A test that depends on WindowKey must set it before the first
  // call, and L() counts as such a call too.
  TLei_Notebook* Window() {
    if (!FWindow) {
      FWindow = std::make_unique<TLei_Notebook>();
      FWindow->show();
    }
    return FWindow.get();
  }
  TLeiLogic* L() { return Window()->Logic(); }
  // Brings a service into the window's buffer without using its navigation. The order matters: the
  // key is set in an emptied buffer, the record is read, and only then are the lines loaded,
  // because they are looked up under the number in that buffer.
  void Show(const QString& nr) {
    L()->Lei()->ClearBuffer();
    L()->Lei()->SetIndexNumber(0);
    L()->SetField(QStringLiteral("L_Konto"), nr);
    ASSERT_EQ(L()->Lei()->GetEqual(), 0);
    L()->ReadParts();
  }
  // isVisibleTo asks whether the button would show if the window did, so the answer does not
  // depend on the window really being on screen.
  bool Visible(const char* button) { return Window()->Button(QString::fromLatin1(button))->isVisibleTo(Window()); }

  // Members are destroyed in reverse order, so the directory, declared first, is removed last,
  // after the window and the table control have gone.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  std::unique_ptr<TGetFir_Para> FFir;
  std::unique_ptr<TLei_Notebook> FWindow;
  QStringList FMessages;
  // The answer given to every message until a test changes it; it must be set before the call that
  // raises the message.
  int FAnswer = mrOk;
};

TEST_F(ServicesWindow, OpensOnWindowKeyWithTextAndLinesInBrowseLayout) {
  BTRVI::WindowKey = QStringLiteral("300");
  TLei_Notebook* w = Window();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Leistungen"));
  EXPECT_GE(w->minimumWidth(), 570);
  EXPECT_GE(w->minimumHeight(), 500);
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Rohr verlegen"));
  // The key is used up by opening, so a window opened later would not jump to the same service
  // again.
  EXPECT_TRUE(BTRVI::WindowKey.isEmpty());
  EXPECT_EQ(L()->Mode(), lmBrowse);
  EXPECT_EQ(L()->Layout(), 1);
  EXPECT_TRUE(Visible("TBSuchen") && Visible("TBBearbeiten") && Visible("TBNeu"));
  EXPECT_FALSE(Visible("TBSpeichern"));
  EXPECT_TRUE(Visible("TBAusgabe"));
  EXPECT_EQ(L()->Bom().Row(1).Konto, QStringLiteral("M7"));
  EXPECT_EQ(L()->Bom().Row(2).ST_Art, QStringLiteral("X"));
  EXPECT_EQ(w->Editor()->Value(), QStringList{QStringLiteral("Rohr")});
  // 15 is wage 10 plus material 5 from the record itself; the lines, which roll up to 6, are not
  // added on top.
  EXPECT_EQ(L()->Number(QStringLiteral("EP")), 15.0);
  // A percentage service shows its factor instead of the selling price.
  EXPECT_TRUE(w->VKLabel()->isVisibleTo(w));
}

TEST_F(ServicesWindow, PercentageUnitShowsTheFactor) {
  BTRVI::WindowKey = QStringLiteral("200");
  TLei_Notebook* w = Window();
  EXPECT_FALSE(w->VKLabel()->isVisibleTo(w));
  EXPECT_TRUE(w->Entry(QStringLiteral("Netto10"))->isVisibleTo(w));
  // The entry is looked up by its data field Netto10, while the widget itself carries the name
  // Faktor.
  EXPECT_EQ(w->Entry(QStringLiteral("Netto10"))->objectName(), QStringLiteral("Faktor"));
}

TEST_F(ServicesWindow, NewServiceWithLinesIsSavedEditedAndDeleted) {
  TLei_Notebook* w = Window();
  L()->StartNew();
  EXPECT_EQ(L()->Mode(), lmNew);
  EXPECT_EQ(L()->Layout(), 2);
  EXPECT_EQ(L()->Field(QStringLiteral("MwSt")), QStringLiteral("1"));
  EXPECT_FALSE(w->Nummer()->isReadOnly());
  // 250 is free and lies between 200 and 300, which later decides the service shown after the
  // delete.
  EXPECT_TRUE(L()->NumberLeft(QStringLiteral("250")));
  EXPECT_TRUE(L()->CopyEnabled());
  // Saving without a search term is refused.
  EXPECT_FALSE(L()->Save());
  EXPECT_EQ(FMessages.last(), QStringLiteral("Suchbegriff bitte eintragen!"));
  L()->SetField(QStringLiteral("Key"), QStringLiteral("NEU"));
  // Row 1 is filled directly in memory, past the grid. Such an assignment cannot set the change
  // flag, so SetChanged has to follow by hand.
  TLmaRow& r = L()->Bom().Row(1);
  r.ST_Art = QStringLiteral("X");
  r.Konto = QStringLiteral("X9");
  r.Menge1 = 1;
  r.Fakt1 = 1;
  L()->Bom().SetChanged(true);
  ASSERT_TRUE(L()->Save());
  EXPECT_EQ(L()->Mode(), lmBrowse);
  EXPECT_EQ(Lines(QStringLiteral("250")), QStringList{QStringLiteral("X9")});

  Show(QStringLiteral("250"));
  ASSERT_TRUE(L()->StartEdit());
  EXPECT_EQ(L()->Mode(), lmEdit);
  L()->SetField(QStringLiteral("Bezeichn"), QStringLiteral("Geändert"));
  ASSERT_TRUE(L()->Save());
  Show(QStringLiteral("250"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Geändert"));

  // Delete: lines, both text forms and the record; the previous service is shown.
  {
    TVAccess ltx, lxn;
    FFc->OpenTable(10, &ltx);
    FFc->OpenTable(11, &lxn);
    ASSERT_EQ(TLongTextStore(&ltx, &lxn).Save(TLongTextKey::Owner('S', "250"), QByteArray("{\\rtf1 x}"),
                                              {QStringLiteral("x")}),
              0);
  }
  // BeginDelete only switches the mode and offers the delete button; the record and everything
  // attached to it go in ConfirmDelete.
  L()->BeginDelete();
  EXPECT_EQ(L()->Mode(), lmDelete);
  EXPECT_TRUE(Visible("TBLoeschen"));
  ASSERT_TRUE(L()->ConfirmDelete());
  EXPECT_FALSE(ServiceExists(QStringLiteral("250")));
  EXPECT_TRUE(Lines(QStringLiteral("250")).isEmpty());
  EXPECT_EQ(TextRecords(10, QStringLiteral("250")), 0);
  EXPECT_EQ(TextRecords(11, QStringLiteral("250")), 0);
  // With 250 gone, the next lower number in the order 100, 200, 300 is 200.
  EXPECT_EQ(L()->Field(QStringLiteral("L_Konto")), QStringLiteral("200"));
  EXPECT_EQ(L()->Mode(), lmBrowse);
}

TEST_F(ServicesWindow, ExistingNumberIsRefusedAndCancelWritesNothing) {
  Window();
  L()->StartNew();
  // OK keeps the user in the new service to correct the number, with the toolbar disabled; Cancel,
  // tried below with the same number, drops the new service and returns to browsing.
  FAnswer = mrOk;
  EXPECT_FALSE(L()->NumberLeft(QStringLiteral("100")));
  EXPECT_TRUE(FMessages.last().contains(QStringLiteral("Die Leistungsnummer ist bereits vergeben.")));
  EXPECT_FALSE(L()->ToolbarEnabled());
  EXPECT_EQ(L()->Mode(), lmNew);
  FAnswer = mrCancel;
  EXPECT_FALSE(L()->NumberLeft(QStringLiteral("100")));
  EXPECT_EQ(L()->Mode(), lmBrowse);
  EXPECT_EQ(L()->Layout(), 1);
  EXPECT_TRUE(Window()->Nummer()->isReadOnly());
  Show(QStringLiteral("100"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Heizung warten"));
}

TEST_F(ServicesWindow, AFailedInsertKeepsModeTwelveAndWritesNoLines) {
  Window();
  L()->StartNew();
  // Setting the field directly bypasses NumberLeft, so the duplicate shows up only when the engine
  // refuses the insert.
  L()->SetField(QStringLiteral("L_Konto"), QStringLiteral("100"));  // taken, unchecked
  L()->SetField(QStringLiteral("Key"), QStringLiteral("DOPPELT"));
  L()->Bom().Row(1).ST_Art = QStringLiteral("X");
  L()->Bom().Row(1).Konto = QStringLiteral("XX");
  L()->Bom().SetChanged(true);
  EXPECT_FALSE(L()->Save());
  EXPECT_EQ(L()->LastStatus(), B_DUPLICATE_KEY_VALUE);
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("Nummer schon vergeben!?")));
  EXPECT_TRUE(L()->NumberTaken());
  EXPECT_EQ(L()->Mode(), lmNew);
  // Mode and change flag survive the failure, so the user can enter another number and save the
  // same list again.
  EXPECT_TRUE(L()->Bom().Changed());
  // Service 100 starts without lines, so a single stored line here would mean that the list was
  // written although its record was refused.
  EXPECT_TRUE(Lines(QStringLiteral("100")).isEmpty());
}

TEST_F(ServicesWindow, DiscardingAChangedListWithNoReadsTheStoredLinesAgain) {
  Window();
  Show(QStringLiteral("300"));
  ASSERT_TRUE(L()->StartEdit());
  // No SetChanged follows here: RemoveRow itself has to count as a change, or Discard would not
  // ask about the list.
  L()->Bom().RemoveRow(1);
  L()->SetField(QStringLiteral("Bezeichn"), QStringLiteral("getippt"));
  // No drops both kinds of edits: the removed row M7 comes back from the table, and the typed
  // description gives way to the stored one.
  FAnswer = mrNo;
  L()->Discard();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Die Stückliste wurde bearbeitet!\r\rDaten speichern???"));
  EXPECT_EQ(L()->Mode(), lmBrowse);
  EXPECT_EQ(L()->Bom().Row(1).Konto, QStringLiteral("M7"));
  EXPECT_EQ(L()->Field(QStringLiteral("Bezeichn")), QStringLiteral("Rohr verlegen"));
  EXPECT_EQ(Lines(QStringLiteral("300")), (QStringList{QStringLiteral("M7"), QStringLiteral("X1")}));
}

TEST_F(ServicesWindow, WageAndTimeAreCoupledThroughTheCalculationWage) {
  Window();
  Show(QStringLiteral("100"));
  ASSERT_DOUBLE_EQ(L()->Wage(), 48.0);
  L()->SetNumber(QStringLiteral("Zeit1"), 45);
  // The argument is the value the field had on entry. A wage of 48 per hour is 0.8 per minute, so
  // 45 minutes give 45 x 0.8 = 36.
  L()->ZeitLeft(0);
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("Netto1")), 36.0);
  L()->SetNumber(QStringLiteral("Netto1"), 12);
  // The way back: 12 / 0.8 = 15 minutes, and EP becomes wage 12 plus material 5.
  L()->Netto1Left(36);
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("Zeit1")), 15.0);
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("EP")), 17.0);
  // An unchanged value changes nothing.
  L()->SetNumber(QStringLiteral("Zeit1"), 30);
  // Entry value and present value are both 30, so nothing is computed; otherwise the wage would
  // become 30 x 0.8 = 24.
  L()->ZeitLeft(30);
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("Netto1")), 12.0);
}

TEST_F(ServicesWindow, GridCellsFollowTheKindAndRollUp) {
  TLei_Notebook* w = Window();
  Show(QStringLiteral("300"));
  ASSERT_TRUE(L()->StartEdit());
  TStuecklisteModel* m = w->Grid()->Model();
  using C = TStuecklisteModel;
  EXPECT_EQ(C::Heading(C::cBez), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(C::ColumnWidth(C::cBez), 228);
  EXPECT_TRUE(m->Editable(1, C::cMat));     // M row
  EXPECT_FALSE(m->Editable(1, C::cFrm));
  EXPECT_TRUE(m->Editable(2, C::cSon));     // X row
  EXPECT_FALSE(m->Editable(2, C::cLohn));
  EXPECT_FALSE(m->Editable(1, C::cGP));
  EXPECT_FALSE(m->Editable(1, C::cNr));
  // This has to come before the edit: it takes the computed 6 out of the stored material 5 and
  // keeps the rest of -1, to which the new roll-up is added later.
  L()->Bom().Kalk_LeiWithOutLMA(L()->Lei());
  // "Mat." of the material row: EP = wage + material, GP = quantity x factor x EP.
  L()->Bom().Row(1).Preis1_1 = 0.333;
  // Columns and rows count from 1 in the grid's constants and in Bom(), but from 0 in the model
  // index. EP is 0.333 + 1.004 = 1.337, rounded to 1.34, and GP is 2 x 1 x 1.34 = 2.68.
  ASSERT_TRUE(m->setData(m->index(0, C::cMat - 1), QStringLiteral("1,004"), Qt::EditRole));
  EXPECT_DOUBLE_EQ(L()->Bom().Row(1).EP, 1.34);
  EXPECT_DOUBLE_EQ(L()->Bom().Row(1).GP, 2.68);
  EXPECT_TRUE(L()->Bom().Changed());
  EXPECT_EQ(m->data(m->index(0, C::cMenge - 1), Qt::DisplayRole).toString(), QStringLiteral("2,000"));
  // The roll-up reached the service: material 2 x 1.004 rounded, plus the manual rest 5 - 6.
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("Netto2")), 1.01);

  // Delete marks first, the second goes; an empty row goes at once.
  w->Grid()->SetActiveRow(2);
  w->GridDelete();
  EXPECT_EQ(L()->Bom().MarkedRow(), 2);
  EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
  w->GridDelete();
  EXPECT_TRUE(L()->Bom().Row(2).IsEmpty());
  // Row 5 has neither kind nor description, so there is nothing to protect: it is removed without
  // a mark being set.
  w->Grid()->SetActiveRow(5);
  w->GridDelete();
  EXPECT_EQ(L()->Bom().MarkedRow(), 0);

  // A full table refuses an insert with a message.
  for (int n = 1; n <= TZRLMA_RWK::kRows; ++n) L()->Bom().Row(n).ST_Art = QStringLiteral("X");
  w->Grid()->SetActiveRow(1);
  w->GridInsert();
  EXPECT_EQ(FMessages.last(), QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
}

TEST_F(ServicesWindow, F2AssignsThePickedRecordAndF3TakesASupplierPrice) {
  TLei_Notebook* w = Window();
  Show(QStringLiteral("300"));
  ASSERT_TRUE(L()->StartEdit());
  // Called by hand, since the test moves no focus into the grid. Entering is the moment when the
  // stored values are split into computed part and manual rest.
  w->Grid()->OnEnterGrid();
  TVAccess lei;
  ASSERT_TRUE(FFc->OpenTable(9, &lei));
  // Service 100 is picked while 300 is open, because a service may not be filled into its own
  // list. The row is filled by record position, so the position is read here through a separate
  // access.
  lei.SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("100"));
  ASSERT_EQ(lei.GetEqual(), 0);
  const int32_t position = lei.Position();

  // The picker opens in pick mode; its pick fills the active row.
  int picks = 0;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    ++picks;
    EXPECT_TRUE(call.PickMode);
    call.PickedKZ = QLatin1Char('S');
    call.PickedPosition = position;
    return true;
  });
  w->Grid()->SetActiveRow(3);
  w->Grid()->OnAssign();
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(L()->Bom().Row(3).ST_Art, QStringLiteral("S"));
  EXPECT_EQ(L()->Bom().Row(3).Konto, QStringLiteral("100"));
  EXPECT_TRUE(L()->Bom().Changed());
  // A click on a kind cell assigns its row; a click on another cell does not.
  auto cell = [w](int row, int column) {
    const QModelIndex i = w->Grid()->Model()->index(row - 1, column - 1);
    w->Grid()->scrollTo(i);
    return w->Grid()->visualRect(i).center();
  };
  QTest::mouseClick(w->Grid()->viewport(), Qt::LeftButton, {}, cell(5, TStuecklisteModel::cBez));
  EXPECT_EQ(picks, 1);
  QTest::mouseClick(w->Grid()->viewport(), Qt::LeftButton, {}, cell(5, TStuecklisteModel::cArt));
  EXPECT_EQ(picks, 2);
  EXPECT_EQ(L()->Bom().Row(5).Konto, QStringLiteral("100"));
  // A double click on a kind cell inserts a row there: row 5 moves down.
  QTest::mouseDClick(w->Grid()->viewport(), Qt::LeftButton, {}, cell(5, TStuecklisteModel::cArt));
  EXPECT_TRUE(L()->Bom().Row(5).IsEmpty());
  EXPECT_EQ(L()->Bom().Row(6).Konto, QStringLiteral("100"));
  // The hook refers to local variables of this test, so it is removed before they go out of scope.
  SetPageSearcherHook({});

  // F3 on the material row: the supplier-price window for its number; the chosen row's
  // calculation price becomes the material price. Only while supplier prices are in use.
  int calls = 0;
  SetLief_PreisHook([&](QWidget*, TLiefPreisCall& call) {
    ++calls;
    EXPECT_EQ(call.ArtikelNr, QStringLiteral("M7"));
    // The result names another article than the one asked for, which shows that the row takes its
    // number from the chosen price and does not keep M7.
    call.Result.ArtikelNr = QStringLiteral("M8");
    call.Result.LiefNr = QStringLiteral("70001");
    call.Result.KalkEK = 12.5;
    return true;
  });
  w->Grid()->SetActiveRow(1);
  // The window opens only while this flag is true, whatever its name suggests; with false the call
  // on a material row does nothing.
  BTRVI::OhneLip = false;
  w->Grid()->OnSupplierPrices();
  EXPECT_EQ(calls, 0);
  BTRVI::OhneLip = true;
  w->Grid()->SetActiveRow(2);  // not a material row
  w->Grid()->OnSupplierPrices();
  EXPECT_EQ(calls, 0);
  w->Grid()->SetActiveRow(1);
  w->Grid()->OnSupplierPrices();
  SetLief_PreisHook({});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(L()->Bom().Row(1).Konto, QStringLiteral("M8"));
  EXPECT_EQ(L()->Bom().Row(1).Lief1, QStringLiteral("70001"));
  EXPECT_DOUBLE_EQ(L()->Bom().Row(1).Preis2_1, 12.5);
}

TEST_F(ServicesWindow, ResolvingAServiceRowTakesItsLines) {
  TLei_Notebook* w = Window();
  Show(QStringLiteral("100"));
  ASSERT_TRUE(L()->StartEdit());
  TLmaRow& r = L()->Bom().Row(1);
  r.ST_Art = QStringLiteral("S");
  r.Konto = QStringLiteral("300");
  // The row's quantity multiplies that of each resolved line; with 1 they stay as stored, so M7
  // keeps its 2.
  r.Menge1 = 1;
  r.Fakt1 = 1;
  L()->Bom().Row(2).ST_Art = QStringLiteral("X");
  L()->Bom().Row(2).Konto = QStringLiteral("NACH");
  // The first line replaces row 1 and the second is inserted below it, which moves NACH from row 2
  // to row 3 instead of overwriting it.
  w->Grid()->SetActiveRow(1);
  w->GridResolve();
  EXPECT_EQ(L()->Bom().Row(1).Konto, QStringLiteral("M7"));
  EXPECT_EQ(L()->Bom().Row(2).Konto, QStringLiteral("X1"));
  EXPECT_EQ(L()->Bom().Row(3).Konto, QStringLiteral("NACH"));
  EXPECT_TRUE(L()->Bom().Changed());
}

TEST_F(ServicesWindow, CopyTakesThePickedServiceWithLinesAndText) {
  SetSearchDialogHook([](QWidget*, TSearchDialogCall& call) {
    EXPECT_EQ(call.SuchKZ, QLatin1Char('S'));
    call.ResultNumber = QStringLiteral("300");
    call.ResultKey = QStringLiteral("ROHR");
    call.ResultText[1] = QStringLiteral("Rohr verlegen");
    call.ResultText[6] = QStringLiteral("10");
    call.ResultText[7] = QStringLiteral("5");
    return true;
  });
  Window();
  L()->StartNew();
  // The new number is settled before the copy, which must leave it alone: key, prices, lines and
  // text come from 300, but L_Konto stays 301.
  ASSERT_TRUE(L()->NumberLeft(QStringLiteral("301")));
  ASSERT_TRUE(L()->Copy(Window()));
  EXPECT_EQ(L()->Field(QStringLiteral("L_Konto")), QStringLiteral("301"));
  EXPECT_EQ(L()->Field(QStringLiteral("Key")), QStringLiteral("ROHR"));
  EXPECT_DOUBLE_EQ(L()->Number(QStringLiteral("EP")), 15.0);
  EXPECT_TRUE(L()->TextCopied());
  ASSERT_TRUE(L()->Save());
  // Both numbers now have the two lines, so the copy wrote new ones and did not move those of 300.
  EXPECT_EQ(Lines(QStringLiteral("301")), (QStringList{QStringLiteral("M7"), QStringLiteral("X1")}));
  EXPECT_EQ(Lines(QStringLiteral("300")), (QStringList{QStringLiteral("M7"), QStringLiteral("X1")}));
  EXPECT_GT(TextRecords(11, QStringLiteral("301")), 0);
  EXPECT_GT(TextRecords(10, QStringLiteral("301")), 0);
}

TEST_F(ServicesWindow, ASecondProcessLockingTheServiceMakesItReadOnlyUntilReleased) {
  BTRVI::MultiUser = true;
  const QString root = FDir.path();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([root]() -> std::shared_ptr<void> {
    auto fc = std::make_shared<TForm_Controll>();
    auto lei = std::make_shared<TVAccess>();
    if (!fc->OpenTable(9, lei.get())) return nullptr;
    lei->SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("300"));
    // The added 200 makes the read lock the record as well.
    if (lei->GetEqual(200) != 0) return nullptr;
    // The returned pair keeps the table access alive, and with it the lock, until the holder is
    // released. Being the second member, the access is destroyed before the control that opened
    // it.
    return std::make_shared<std::pair<std::shared_ptr<TForm_Controll>, std::shared_ptr<TVAccess>>>(fc, lei);
  }));
  TLei_Notebook* w = Window();
  Show(QStringLiteral("300"));
  EXPECT_FALSE(L()->StartEdit());
  EXPECT_TRUE(L()->ReadOnly());
  EXPECT_EQ(w->windowTitle(), TLeiLogic::LockedCaption());
  EXPECT_EQ(w->windowTitle().size(), 100);
  // The timer runs only in the locked state, every 100 milliseconds; once the lock is obtained it
  // has to stand still again.
  EXPECT_TRUE(w->Timer1()->isActive());
  EXPECT_EQ(w->Timer1()->interval(), 100);
  EXPECT_EQ(w->Hint(), QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!"));
  EXPECT_FALSE(w->Button(QStringLiteral("TBBearbeiten"))->isEnabled());
  EXPECT_FALSE(w->Button(QStringLiteral("_SB_STKLEinf"))->isEnabled());
  EXPECT_FALSE(w->Grid()->Model()->Editable(1, TStuecklisteModel::cMenge));
  EXPECT_EQ(L()->Bom().Row(1).Konto, QStringLiteral("M7"));  // the lines are shown

  holder.Release();
  // 300 is the highest number, so going to the last record reads the same service again. The lock
  // is free by now, so this read obtains it and lifts the read-only state without reopening the
  // window.
  L()->Navigate(B_GET_LAST);
  EXPECT_EQ(L()->Field(QStringLiteral("L_Konto")), QStringLiteral("300"));
  EXPECT_FALSE(L()->ReadOnly());
  EXPECT_TRUE(L()->LockHeld());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Leistungen"));
  EXPECT_FALSE(w->Timer1()->isActive());
  EXPECT_TRUE(L()->StartEdit());
}

TEST_F(ServicesWindow, ALockedLineMakesTheSaveReportAndKeepsTheStoredLines) {
  BTRVI::MultiUser = true;
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([]() -> std::shared_ptr<void> {
    auto fc = std::make_shared<TForm_Controll>();
    auto lma = std::make_shared<TVAccess>();
    if (!fc->OpenTable(12, lma.get())) return nullptr;
    if (lma->GetFirst() != 0) return nullptr;
    // The loop starts with status 0 so that the record already read by GetFirst is tested before
    // GetNext moves on. It stops on the first line of 300, whose key then stays in the buffer for
    // the locking read.
    for (int s = 0; s == 0; s = lma->GetNext())
      if (lma->FieldValue(QStringLiteral("Pos_konto")).trimmed() == QLatin1String("300")) break;
    if (lma->GetEqual(200) != 0) return nullptr;
    return std::make_shared<std::pair<std::shared_ptr<TForm_Controll>, std::shared_ptr<TVAccess>>>(fc, lma);
  }));
  Window();
  Show(QStringLiteral("300"));
  ASSERT_TRUE(L()->StartEdit());
  // The list must differ from the stored one, so that saving has to replace the lines and runs
  // into the locked one.
  L()->Bom().RemoveRow(2);
  EXPECT_FALSE(L()->Save());
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("Die Stückliste konnte nicht gespeichert werden.")));
  EXPECT_EQ(L()->Mode(), lmEdit);
  EXPECT_TRUE(L()->Bom().Changed());
  // X1 is still stored although it was removed in memory: the failed replacement is undone as a
  // whole, so the table keeps the old list and not a mixture.
  EXPECT_EQ(Lines(QStringLiteral("300")), (QStringList{QStringLiteral("M7"), QStringLiteral("X1")}));
}

TEST_F(ServicesWindow, ADeleteTheEngineRefusesLeavesRecordLinesAndTextsWhole) {
  // The other workstation holds the record itself, so deleting it fails with 84.
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([]() -> std::shared_ptr<void> {
    auto fc = std::make_shared<TForm_Controll>();
    auto lei = std::make_shared<TVAccess>();
    if (!fc->OpenTable(9, lei.get())) return nullptr;
    lei->SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("300"));
    if (lei->GetEqual(200) != 0) return nullptr;
    return std::make_shared<std::pair<std::shared_ptr<TForm_Controll>, std::shared_ptr<TVAccess>>>(fc, lei);
  }));
  Window();
  // MultiUser is not switched on here, unlike in the two tests before, and the conflict comes to
  // light at ConfirmDelete, when the engine refuses to remove the record.
  Show(QStringLiteral("300"));
  L()->BeginDelete();
  EXPECT_FALSE(L()->ConfirmDelete());
  EXPECT_EQ(L()->LastStatus(), B_RECORD_IN_USE);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Die Leistung konnte nicht gelöscht werden.\r\nStatus: 84"));
  EXPECT_TRUE(ServiceExists(QStringLiteral("300")));
  EXPECT_EQ(Lines(QStringLiteral("300")), (QStringList{QStringLiteral("M7"), QStringLiteral("X1")}));
  EXPECT_GT(TextRecords(10, QStringLiteral("300")), 0);
  EXPECT_GT(TextRecords(11, QStringLiteral("300")), 0);
  // A failed delete returns to browsing, while a failed save stays in its editing mode to keep the
  // user's input.
  EXPECT_EQ(L()->Mode(), lmBrowse);
}

TEST_F(ServicesWindow, ListPrintHandsTheFinderTheChosenKeyAndRange) {
  TLEIAusgabe dialog;
  dialog.FormShow();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Leistungen drucken"));
  // f is a copy of the state, so it has to be fetched again after each ApplyToFinder; the earlier
  // copy would still show the old choice.
  auto f = dialog.FinderState();
  EXPECT_EQ(f.DBName, QStringLiteral("Leistungen"));
  EXPECT_EQ(f.VAKeys, (QStringList{QStringLiteral("L_Konto"), QStringLiteral("Key")}));
  EXPECT_TRUE(f.HasRecords && f.HasLines);
  dialog.ApplyToFinder();
  f = dialog.FinderState();
  EXPECT_EQ(f.IndexNumber, 0);
  EXPECT_EQ(f.From, QStringLiteral("0"));
  EXPECT_EQ(f.To, QStringLiteral("999999999999999"));
  EXPECT_FALSE(f.Euro);
  dialog.SetSortierung(1);
  dialog.ApplyToFinder();
  f = dialog.FinderState();
  EXPECT_EQ(f.IndexNumber, 1);
  EXPECT_EQ(f.From, QStringLiteral("A"));
  EXPECT_EQ(f.To, QStringLiteral("ü"));
  // A change in a number field takes the number range; the shown panel stays.
  dialog.BisNr()->setText(QStringLiteral("500"));
  dialog.ApplyToFinder();
  f = dialog.FinderState();
  EXPECT_EQ(f.IndexNumber, 0);
  EXPECT_EQ(f.To, QStringLiteral("500"));
  EXPECT_FALSE(dialog.BisNr()->isVisibleTo(&dialog));
  dialog.SetSortierung(0);
  dialog.ApplyToFinder();
  f = dialog.FinderState();
  EXPECT_EQ(f.IndexNumber, 0);
  EXPECT_EQ(f.From, QStringLiteral("0"));
}

TEST_F(ServicesWindow, ProfitRiskAppliesTheLevelFactors) {
  TGW_Form form;
  // The costs must be set before FormShow, whose calculation is checked next: 100 x 1.25 = 125 and
  // 50 x 1.1 = 55, together 180, which is 30 above the net sum of 150.
  form.SetKosten({100, 50, 0, 0, 0});
  form.FormShow();
  const TGWRechnung& c = form.Calc();
  EXPECT_DOUBLE_EQ(c.Brutto[0], 125.0);
  EXPECT_DOUBLE_EQ(c.Brutto[1], 55.0);
  EXPECT_DOUBLE_EQ(c.BruttoG, 180.0);
  EXPECT_DOUBLE_EQ(c.Diff[0], 25.0);
  EXPECT_DOUBLE_EQ(c.Diff[1], 5.0);
  EXPECT_DOUBLE_EQ(c.DiffG, 30.0);
  // A factor stored as 0 reads 1.000 and leaves gross = net.
  EXPECT_DOUBLE_EQ(c.Faktor[2], 1.0);
  // The field names count the cost types from 1 and the arrays from 0, so KLKFaktor3 belongs to
  // Faktor[2].
  EXPECT_EQ(form.FieldByName(QStringLiteral("KLKFaktor3"))->AsFloat(), 1.0);
  // Levels count from 1, so this one takes Fakt12 = 2 and gives 100 x 2 = 200. The tabs count from
  // 0, so tab 2 is the third level.
  form.SetLevel(2);
  EXPECT_DOUBLE_EQ(form.Calc().Brutto[0], 200.0);
  EXPECT_EQ(form.TabSetPOS()->tabText(2), QStringLiteral("Ebene 3"));
  // A typed factor is used as it stands.
  form.FieldByName(QStringLiteral("KLKFaktor2"))->SetAsFloat(2);
  // Setting the field alone does not recalculate; leaving it does: 50 x 2 = 100.
  form.FactorLeft();
  EXPECT_DOUBLE_EQ(form.Calc().Brutto[1], 100.0);
}

}  // namespace

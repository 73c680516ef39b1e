// The device list for serial letters: the column names made from captions, the devices of one
// mask with their values and addresses, the rows a user deletes, the exports, and what the
// Word merge receives; the window opened by its kind as the menu opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "DMGeraet.h"
#include "DeviceRoot.h"
#include "GERForm.h"
#include "GERFormLogic.h"
#include "MaintenanceCalls.h"
#include "MaintenanceWindows.h"
#include "WindowOpener.h"
#include "ZRGrid.h"

namespace {

const QStringList kKesselList = {QStringLiteral("02|01|b||40|05|"), QStringLiteral("03|02|S|Kesseltyp|20|00"),
                             QStringLiteral("03|03|I|Baujahr|04|00"), QStringLiteral("03|04|A|Hinweis|00|00"),
                             QStringLiteral("03|05|R|Leistung kW|08|00"), QStringLiteral("03|06|B|Kennz|01|00")};

class GERFormTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    WriteForm("KESSEL.MSK", kKesselList);
    // Called only to have both files opened, also for tests that insert no customer.
    Devices(), Customers();
  }
  void TearDown() override {
    // The QPointer is null if the test opened no window or the window is already gone, and
    // deleting null does nothing.
    delete FWindow.data();
    QApplication::processEvents();
    // A runner set by a test refers to that test's local variables, so it must not outlive the
    // test.
    SetWordMergeRunner({});
    TDeviceRoot::TearDown();
  }
  TVAccess& Customers() { return File("DEB_Table", "KZ_ADR_1.DAT"); }
  void Device(const QString& konto, const QString& anl, const QString& form, const QString& deb,
              const QString& typ = QString(), int year = 0) {
    ASSERT_EQ(Insert(Devices(), {{"Konto", konto}, {"StOrtNr", "001"}, {"AnlNr", anl}, {"GFormular", form}, {"DebKonto", deb}}), 0);
    // Without a type only the device record is written and no form data, the case of a device that
    // the list leaves out.
    if (typ.isEmpty()) return;
    TDMGeraet m;
    m.LoadDeviceFormLines(kKesselList);
    m.SetText(1, typ);
    m.SetInteger(2, int16_t(year));
    m.SetReal(4, 24.5);
    bool isNew = true;
    ASSERT_EQ(m.WriteDeviceData(isNew, "G", konto, "001", anl), 0);
  }
  void Customer(const QString& konto, const QString& name) {
    ASSERT_EQ(Insert(Customers(), {{"KZ", "D"}, {"Konto", konto}, {"Extension", "0"}, {"Anrede", "Firma"},
                                   {"Bezeichn", name}, {"Strasse", "Hauptstraße 1"}, {"Ort", "70173 Stuttgart"}}),
              0);
  }
  TGERForm& Open() {
    FWindow = new TGERForm;
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  // Visible columns only: RecId is among the field names the merge receives but does not appear
  // here.
  QStringList Captions() {
    QStringList c;
    for (const auto& col : FWindow->dxDBGrid1->Columns())
      if (col.Visible) c << col.Caption;
    return c;
  }
  // The values in the order the grid shows its rows, independent of the selection.
  QStringList Column(const QString& field) {
    QStringList v;
    for (const auto& [key, selected] : FWindow->dxDBGrid1->RowsInOrder()) v << FWindow->dxDBGrid1->Value(key, field);
    return v;
  }

  QPointer<TGERForm> FWindow;
};

}  // namespace

TEST_F(GERFormTest, ColumnNamesFromCaptions) {
  // Each name made is added to this list, so the cases depend on their order. "Kessel Typ" finds
  // KesselTyp taken and becomes KesselTyp1; "Kessel (Typ)" finds both taken and gets its digit
  // behind the 1 already added: KesselTyp12.
  QStringList taken{"RecId", "Nr"};
  struct Case {
    const char* Caption;
    int Number;
    const char* Name;
  };
  // Umlauts and ß are written out, blanks and most signs dropped, while an apostrophe stays. If
  // nothing is left, the column number is the name, as for "!!!". "nr" collides with "Nr", so case
  // does not count when names are compared.
  const Case cases[] = {{"Kessel-Typ:", 1, "KesselTyp"},      {"Ölmenge (l)", 2, "Oelmengel"},
                        {"Kessel Typ", 3, "KesselTyp1"},       {"!!!", 4, "4"},
                        {"Kessel (Typ)", 5, "KesselTyp12"},    {"Größe §5 ´x´", 6, "Groesse5x"},
                        {"Maß_Nr.", 7, "MassNr"},              {"nr", 8, "nr1"},
                        {"", 9, "9"},                          {"Don't", 10, "Don't"}};
  for (const Case& c : cases)
    EXPECT_EQ(TGERFormLogic::MakeFieldName(QString::fromUtf8(c.Caption), c.Number, taken), QString::fromUtf8(c.Name))
        << c.Caption;
  // A number name is taken as well.
  EXPECT_EQ(TGERFormLogic::MakeFieldName("4", 11, taken), "41");
  // Blanks around the name and the ending go, whatever its case; the case of the name itself
  // stays.
  EXPECT_EQ(TGERFormLogic::MaskNameOf(" kessel.msk "), "kessel");
  EXPECT_EQ(TGERFormLogic::MaskNameOf("KESSEL"), "KESSEL");
}

TEST_F(GERFormTest, TheDevicesOfTheMaskAreListed) {
  Customer("10001", "Heizung Müller");
  Device("1001", "001", "KESSEL", "10001", "Brennwert \"Öl\"", 1998);
  // Differs from the mask name in case and by a trailing blank and must still be found, whereas
  // "KESSEL*" below must not match.
  Device("1001", "002", "kessel ", "", "Gas", 2005);
  Device("1001", "003", "KESSEL", "10001");        // no device data: not listed
  Device("1002", "001", "ABGAS", "10001", "Abgas", 1);  // another mask
  Device("1002", "002", "KESSEL*", "", "Nie", 1);
  TGERForm& w = Open();
  EXPECT_EQ(w.windowTitle(), "Serienbrieferstellung / Geräte");
  EXPECT_EQ(w.minimumSize(), QSize(490, 470));
  // The side buttons work on a list, so they stay disabled until one has been built.
  for (QToolButton* b : w.SideItem) EXPECT_FALSE(b->isEnabled());

  w.BuildList("kessel.msk");
  EXPECT_EQ(w.EMaske->text(), "kessel.msk");
  EXPECT_EQ(Captions(), QStringList({"Nr", "DebKonto", "DebName1", "DebName2", "DebName3", "DebName4", "DebStrassse",
                                     "DebOrt", "Kesseltyp", "Baujahr", "LeistungkW"}));
  EXPECT_EQ(Column("Nr"), QStringList({"1", "2"}));
  // A double quote in a value becomes two acute accents; the merge data file encloses each value
  // in double quotes.
  EXPECT_EQ(Column("Kesseltyp"), QStringList({"Brennwert ´´Öl´´", "Gas"}));
  EXPECT_EQ(Column("Baujahr"), QStringList({"1998", "2005"}));
  // The 24.5 that Device stores appears with a decimal comma.
  EXPECT_EQ(Column("LeistungkW"), QStringList({"24,5", "24,5"}));
  EXPECT_EQ(Column("DebName2"), QStringList({"Heizung Müller", ""}));
  // The field name has three s in the grid and is looked up by exactly this spelling.
  EXPECT_EQ(Column("DebStrassse"), QStringList({"Hauptstraße 1", ""}));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('\n').toStdString();
  for (QToolButton* b : w.SideItem) EXPECT_TRUE(b->isEnabled());

  // Without the customer address: "Nr", then the elements.
  w.CBAdresse->setChecked(false);
  // A second build replaces the columns of the first instead of adding to them.
  w.BuildList("KESSEL.MSK");
  EXPECT_EQ(Captions(), QStringList({"Nr", "Kesseltyp", "Baujahr", "LeistungkW"}));
}

// Two devices with unknown customers give one message, not two, and both stay in the list with
// their number and empty address fields.
TEST_F(GERFormTest, AMissingCustomerIsReportedOnce) {
  Device("1001", "001", "KESSEL", "99998", "A", 1);
  Device("1001", "002", "KESSEL", "99999", "B", 2);
  TGERForm& w = Open();
  w.BuildList("KESSEL.MSK");
  EXPECT_EQ(FMessages, QStringList{"Mindestens eine Kundenadresse konnte nicht ermittelt werden."});
  EXPECT_EQ(Column("DebKonto"), QStringList({"99998", "99999"}));
  EXPECT_EQ(Column("DebName2"), QStringList({"", ""}));
}

TEST_F(GERFormTest, AMaskWithoutElementsBuildsNoList) {
  // Neither the A line nor this S line, with 00 in its fifth field, gives a column, so there is
  // nothing to list.
  WriteForm("LEER.MSK", {QStringLiteral("01|01|A|Nur Text|00|00"), QStringLiteral("01|02|S|Ohne|00|00")});
  Device("1001", "001", "LEER", "", "A", 1);
  TGERForm& w = Open();
  w.BuildList("LEER.MSK");
  EXPECT_EQ(w.dxDBGrid1->RowCount(), 0);
  for (QToolButton* b : w.SideItem) EXPECT_FALSE(b->isEnabled());
  w.BuildList("FEHLT.MSK");
  // Being the only message, it also shows that the mask without elements was passed over silently.
  EXPECT_EQ(FMessages, QStringList{"Formular: " + FForms + "FEHLT.MSK nicht gefunden!"});
}

TEST_F(GERFormTest, TheMergeGetsTheListAndRowsCanBeDeleted) {
  Device("1001", "001", "KESSEL", "", "A", 1);
  Device("1001", "002", "KESSEL", "", "B", 2);
  Device("1001", "003", "KESSEL", "", "C", 3);
  TGERForm& w = Open();
  w.CBAdresse->setChecked(false);
  w.BuildList("KESSEL.MSK");
  w.dxDBGrid1->SelectKeys({"2"});
  w.piDeleteClick();
  EXPECT_EQ(FMessages, QStringList{"ACHTUNG!\r1 selektierten Datensatz löschen?"});
  // The remaining rows keep their numbers; 3 does not move up to 2.
  EXPECT_EQ(Column("Nr"), QStringList({"1", "3"}));

  TWordMergeCall seen;
  // Stands in for the word processor: it keeps a copy of the call for the checks below and reports
  // success.
  SetWordMergeRunner([&](QWidget*, TWordMergeCall& c) {
    seen = c;
    return true;
  });
  QTest::mouseClick(w.SideItem[1], Qt::LeftButton);
  EXPECT_EQ(seen.Action, 1);
  EXPECT_TRUE(seen.OutputFile.endsWith("/GerData.txt"));
  EXPECT_EQ(seen.FieldNames, QStringList({"RecId", "Nr", "Kesseltyp", "Baujahr", "LeistungkW"}));
  // The deleted row is missing here too, and RecId and Nr still say 3 for the second row left.
  EXPECT_EQ(seen.Rows, (QVector<QStringList>{{"1", "1", "A", "1", "24,5"}, {"3", "3", "C", "3", "24,5"}}));
  EXPECT_EQ(seen.Delimiter, QLatin1Char('\t'));
  // A blank in a field name becomes an underscore and a dot is dropped, so "a.b" gives "ab". The
  // text is in Latin-1, where Ö is the single byte D6, and lines end in CR LF. In the literal the
  // escape ends at the l only because l is no hex digit.
  EXPECT_EQ(TGERFormLogic::MergeDataFile({"Rec Id", "a.b"}, {{"1", "Öl"}}, '\t'),
            QByteArray("\"Rec_Id\"\t\"ab\"\r\n\"1\"\t\"\xD6l\"\r\n"));

  // Without a word processor the data file alone is still written.
  SetWordMergeRunner({});
  const QString target = FDir.path() + "/GerData.txt";
  // Replaces the file dialog, which would otherwise wait for a user.
  w.SaveTarget = [&](const QString& title, const QString&, const QString&) {
    EXPECT_EQ(title, "Datendatei");
    return target;
  };
  QTest::mouseClick(w.SideItem[4], Qt::LeftButton);
  QFile data(target);
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_TRUE(data.readAll().startsWith("\"RecId\"\t\"Nr\"\t\"Kesseltyp\""));
}

TEST_F(GERFormTest, EachExportHasItsOwnFile) {
  Device("1001", "001", "KESSEL", "", "A", 1);
  TGERForm& w = Open();
  w.BuildList("KESSEL.MSK");
  QStringList asked;
  w.SaveTarget = [&](const QString& title, const QString& name, const QString& filter) {
    asked << title + "|" + name + "|" + filter;
    // The answer for the workbook deliberately has the ending .xls; the export must still write
    // WartGer.xlsx, as checked below.
    return FDir.path() + "/" + (name.endsWith(".xlsx") ? QStringLiteral("WartGer.xls") : name);
  };
  w.ExportGrid("html", true);
  w.ExportGrid("xlsx", true);
  w.ExportGrid("text", true);
  EXPECT_EQ(asked, QStringList({"Sichert Daten als HTML-Datei|WartGer.htm|HTML File (*.htm *.html)",
                                "Sichert Daten als Excel-Arbeitsmappe|WartGer.xlsx|Excel-Arbeitsmappe (*.xlsx)",
                                "Sichert selektierte Daten als Textdatei|WartGer.txt|Textdatei (*.txt)"}));
  EXPECT_TRUE(QFile::exists(FDir.path() + "/WartGer.htm"));
  EXPECT_TRUE(QFile::exists(FDir.path() + "/WartGer.xlsx"));
  QFile text(FDir.path() + "/WartGer.txt");
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(text.readAll().contains("Kesseltyp"));
}

TEST_F(GERFormTest, TheMenuOpensItByItsKind) {
  QMdiArea area;
  TWindowOpener opener(&area);
  RegisterMaintenanceWindows(&opener);
  QWidget* w = opener.OpenChildWindow(22, "Wartungsgeräte");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->objectName(), "GERForm");
  // The caller's title replaces the window's own, "Serienbrieferstellung / Geräte".
  EXPECT_EQ(w->windowTitle(), "Wartungsgeräte");
  EXPECT_EQ(w->property("HelpContext").toInt(), 10120);
  // The registration was given the address of opener, a local of this test, so these two entries
  // are emptied before it goes out of scope.
  SetWFormGERWindow({});
  SetWartProjekteWindow({});
}

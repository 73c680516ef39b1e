// The list-print dialogs of customers, suppliers and staff offscreen over a small data root:
// what each kind shows, the sort table and range fields handed to the finder, print, preview
// and close.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "AddressListPrint.h"
#include "BTRVIParams.h"
#include "DebListSel.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "FormText.h"
#include "KreListSel.h"
#include "Messages.h"
#include "PERListSel.h"
#include "QRExport.h"
#include "TableDefinitions.h"
#include "ZRGetReport.h"
#include "../../masterdata/tests/LockHolderProcess.h"

using namespace report;

namespace {

// A list form of one band printing account and name of each record.
QByteArray ListForm() {
  // The form in its text notation. Each detail line carries two labels, Konto on the left and Ort
  // on the right, so a printed record yields up to two texts in that order. The expected lists
  // below rely on it.
  const QString text = QStringLiteral(
      "object F: TZRHostForm\n object R: TZRQuickRep\n  object D: TQRBand\n   Height = 20\n"
      "   BandType = rbDetail\n   Hint = 'DetailBand'\n"
      "   object K: TZRDBLabel\n    Left = 0\n    Top = 0\n    Width = 150\n    Height = 17\n"
      "    VAFieldName = 'Konto'\n    VarName = 'konto'\n    Datatype = pftString\n    Format = ''\n   end\n"
      "   object N: TZRDBLabel\n    Left = 200\n    Top = 0\n    Width = 150\n    Height = 17\n"
      "    VAFieldName = 'Ort'\n    VarName = 'ort'\n    Datatype = pftString\n    Format = ''\n   end\n"
      "  end\n end\nend\n");
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  return bytes;
}

// Gives each test a data root of its own with fresh dictionary files, and puts recorders in place
// of message boxes, printing and preview. Tests seed tables and forms first, then open a dialog
// and look at the counters or at the pages of its report.
class TAddressListPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    RegisterPrintFormClasses();
    // Global settings are reset before the paths are set, so nothing from an earlier test shows
    // through.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    BTRVI::DataDir = Root() + QStringLiteral("DATA\\BASE\\");
    ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("DATA/BASE")));
    ASSERT_TRUE(QDir().mkpath(FormsDir()));
    // The dictionary files describe the tables, so they have to exist before Seed or a dialog
    // opens one.
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((Root() + QStringLiteral("DATA/BASE/")).toStdString(),
                                                          servalo::dictionary::AllTableDefinitions(), &error))
        << error;
    // Answers each message with OK and keeps its text; a real message box would wait for a user
    // and hang the test.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrOk);
    });
    // Reports success without a printer, so a test can count the jobs.
    TQRPrinter::SetPrintPdfHandler([this](const QString&, const TQRPrintJob&, bool*, QString*) {
      ++Printed;
      return true;
    });
    // No preview window opens. The report's options are copied at this moment, so the test sees
    // them as the preview would.
    TQuickRep::SetPreviewFactory([this](TQuickRep* r, TQRPrinter*, const TPreviewOptions& o) {
      ++Previews;
      PreviewOptions = o;
      PreviewReportOptions = r->Options();
    });
  }
  void TearDown() override {
    // The hooks capture the fixture, so they must be gone before it is destroyed.
    Messages::SetHook({});
    TQRPrinter::SetPrintPdfHandler({});
    TQuickRep::SetPreviewFactory({});
    // Closing a dialog makes the data root the current directory. Leaving it lets the temporary
    // folder be removed, which some platforms refuse for a current directory.
    QDir::setCurrent(QDir::tempPath());
    BTRVI::ResetToInitialValues();
  }
  QString Root() const { return Dir.path() + QLatin1Char('/'); }
  QString FormsDir() const { return Root() + QStringLiteral("system/form"); }
  void WriteForm(const QString& name) {
    QFile f(FormsDir() + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ListForm());
  }
  // One form per kind of list, told apart by the digit of the extension; the customer dialog lists
  // the FR1 files.
  void WriteAllForms() {
    for (const char* n : {"Liste.FR1", "Liste.FR2", "Liste.FR3"}) WriteForm(QString::fromLatin1(n));
  }
  // Inserts address records of a view (the kind letter is the view's own).
  void Seed(int fileNumber, const QString& kz, const std::vector<std::map<QString, QString>>& rows) {
    // Uses a table of its own and closes it again, so the records are in place before a dialog
    // opens the file.
    TForm_Controll fc;
    TVAccess a;
    ASSERT_TRUE(fc.OpenTable(fileNumber, &a));
    for (const auto& row : rows) {
      // Cleared for each row so that a field missing in one row does not inherit the value of the
      // row before.
      a.ClearBuffer();
      ASSERT_TRUE(a.SetFieldValue(QStringLiteral("KZ"), kz));
      for (const auto& [k, v] : row) ASSERT_TRUE(a.SetFieldValue(k, v)) << k.toStdString();
      ASSERT_EQ(a.Insert(), 0) << a.ErrorText().toStdString();
    }
    a.Close();
  }
  static std::unique_ptr<TAddressListDialog> Make(TAddressListKind kind) {
    switch (kind) {
      case TAddressListKind::Customers: return std::make_unique<TKdAusgabe>();
      case TAddressListKind::Suppliers: return std::make_unique<TKreAusgabe>();
      case TAddressListKind::Staff: return std::make_unique<TPerAusgabe>();
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
  }
  // The texts the last run put on its pages.
  static QStringList Texts(TZRGetReport* finder) {
    QStringList out;
    const TPageStore& pages = finder->Report()->PageStore();
    for (int p = 0; p < pages.PageCount(); ++p)
      for (const TPageItem& i : pages.Page(p).Items)
        if (i.Kind == TPageItemKind::Text) out << i.Text;
    return out;
  }

  QTemporaryDir Dir;
  QStringList Shown;
  int Printed = 0, Previews = 0;
  TPreviewOptions PreviewOptions;
  int PreviewReportOptions = 0;
};

const TAddressListKind kKinds[] = {TAddressListKind::Customers, TAddressListKind::Suppliers, TAddressListKind::Staff};

TEST_F(TAddressListPrint, EachKindShowsItsOwnTextsPresetsAndFinderSetup) {
  // One row per dialog, so a new kind needs a row here and a case in Make.
  struct Expected {
    TAddressListKind Kind;
    const char* Title;
    const char* StreetItem;
    const char* From;
    const char* To;
    const char* StreetCaption;
    const char* DBName;
    char Select;
    int Keys;
    bool Customers;
    int AccountLength;
  };
  // 32767 is the default maximum length of a QLineEdit, which means the supplier dialog sets no
  // limit of its own. The captions are compared letter for letter, and the street wording differs
  // between the kinds.
  const Expected cases[] = {
      {TAddressListKind::Customers, "Kunden", "nach Straße", "10000", "69999", "Staße", "Kunden", 'D', 7, true, 8},
      {TAddressListKind::Suppliers, "Lieferanten", "nach Strasse", "70000", "99999", "Straße", "Lieferanten", 'K', 4,
       false, 32767},
      {TAddressListKind::Staff, "Personal", "nach Strasse", "0000", "9999", "Straße", "Personal", 'P', 4, false, 8},
  };
  for (const Expected& c : cases) {
    // Names the kind in the output when one of the checks in the loop fails.
    SCOPED_TRACE(c.Title);
    auto d = Make(c.Kind);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Drucken"));
    EXPECT_EQ(d->TitleLabel->text(), QString::fromUtf8(c.Title));
    EXPECT_EQ(d->SortGroup->title(), QStringLiteral("Sortierung"));
    EXPECT_EQ(d->SortItems[0]->text(), QStringLiteral("nach Konto-Nr."));
    EXPECT_EQ(d->SortItems[2]->text(), QString::fromUtf8(c.StreetItem));
    EXPECT_EQ(d->SortItems[3]->text(), QStringLiteral("nach Ort"));
    EXPECT_TRUE(d->SortItems[0]->isChecked());
    EXPECT_EQ(d->FromEdits[0]->text(), QString::fromLatin1(c.From));
    EXPECT_EQ(d->ToEdits[0]->text(), QString::fromLatin1(c.To));
    // Panels and sort items are numbered differently: panel 2 holds the place and panel 3 the
    // street, while sort item 2 is the street and item 3 the place.
    EXPECT_EQ(d->FromEdits[2]->text(), QStringLiteral("00000"));
    EXPECT_EQ(d->ToEdits[2]->text(), QStringLiteral("999999"));
    // "ü" compares after the plain letters A to Z, so the preset end leaves the search words open
    // upwards.
    EXPECT_EQ(d->ToEdits[1]->text(), QStringLiteral("ü"));
    EXPECT_EQ(d->Panels[3]->title(), QString::fromUtf8(c.StreetCaption));
    EXPECT_EQ(d->FromEdits[0]->maxLength(), c.AccountLength);
    // Turnover and remark controls exist for customers alone; for the other kinds the pointers
    // stay null.
    EXPECT_EQ(d->TurnoverFrom != nullptr, c.Customers);
    EXPECT_EQ(d->RemarkGroup != nullptr, c.Customers);
    EXPECT_FALSE(d->PrinterLabel->text().isEmpty());
    EXPECT_EQ(d->PrinterLabel->toolTip(), d->PrinterLabel->text());
    EXPECT_EQ(d->PrintButton->text(), QStringLiteral("&Drucken"));
    EXPECT_EQ(d->PreviewButton->text(), QStringLiteral("&Anzeigen"));
    EXPECT_EQ(d->CloseButton->text(), QStringLiteral("Be&enden"));
    TZRGetReport* f = d->Finder();
    EXPECT_EQ(f->DBName(), QString::fromLatin1(c.DBName));
    EXPECT_EQ(f->VASelect(), QLatin1Char(c.Select));
    EXPECT_EQ(f->VAKeys.size(), c.Keys);
    EXPECT_EQ(f->VASelKey, QStringLiteral("KZ"));
    EXPECT_EQ(f->IndexNumber(), 0);
    EXPECT_FALSE(f->Euro());
    // The finder walks the dialog's own table, so the dialog must outlive each use of the finder.
    EXPECT_EQ(f->VAccess1.data(), &d->Addresses);
    EXPECT_TRUE(d->Addresses.IsOpen());
    // The second table serves the extended customer address. The other kinds neither open it nor
    // pass it on.
    EXPECT_EQ(f->VAccess2.data(), c.Customers ? &d->Extended : nullptr);
    EXPECT_EQ(d->Extended.IsOpen(), c.Customers);
  }
  // Customer mode widens the customers' default range to its eight-digit accounts.
  BTRVI::FenuroMode = true;
  // The mode is set before the dialog is made, since the edits are read straight after
  // construction. Suppliers keep their five-digit end, and TearDown takes the mode back.
  EXPECT_EQ(Make(TAddressListKind::Customers)->ToEdits[0]->text(), QStringLiteral("99999999"));
  EXPECT_EQ(Make(TAddressListKind::Suppliers)->ToEdits[0]->text(), QStringLiteral("99999"));
}

TEST_F(TAddressListPrint, OpeningLoadsTheFirstFormOrSaysThereIsNone) {
  auto none = Make(TAddressListKind::Customers);
  none->show();
  EXPECT_EQ(none->Finder()->Report(), nullptr);
  // Opening without a form gives exactly one message, and the dialog stays usable.
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Report nicht gefunden.\rBitte legen Sie das Formular im Formulardesigner an.")});
  // Nothing loaded: the preview does nothing.
  none->PreviewButton->click();
  EXPECT_EQ(Previews, 0);
  // The first dialog goes before the forms are written, so the second one starts from its own look
  // at the folder.
  none.reset();
  Shown.clear();
  // Sorts before "Liste.FR1", which shows that the first form of the list is the one loaded.
  WriteForm(QStringLiteral("AListe.FR1"));
  WriteAllForms();
  auto d = Make(TAddressListKind::Customers);
  d->show();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  ASSERT_NE(d->Finder()->Report(), nullptr);
  // Four files lie in the folder by now; the FR2 and FR3 forms must not appear.
  EXPECT_EQ(d->Finder()->FileList()->count(), 2);  // only the customer forms
  EXPECT_EQ(d->Finder()->FileList()->currentItem()->text(), QStringLiteral("AListe.FR1"));
  EXPECT_EQ(d->Selection().Index, 0);
  EXPECT_EQ(d->Selection().From, QStringLiteral("10000"));
  EXPECT_EQ(d->Selection().To, QStringLiteral("69999"));
}

TEST_F(TAddressListPrint, SortOrderAndRangeFieldsReachTheFinderInEveryKind) {
  WriteAllForms();
  // In each kind the second record has the lower search word, against the account order. For
  // customers and suppliers the place order is reversed too, so a list left in account order would
  // be noticed.
  Seed(3, QStringLiteral("D"), {{{"Konto", "10001"}, {"Key", "WEBER"}, {"Ort", "80000 München"}},
                               {{"Konto", "10002"}, {"Key", "ADLER"}, {"Ort", "10115 Berlin"}}});
  Seed(4, QStringLiteral("K"), {{{"Konto", "70001"}, {"key", "ZINK"}, {"Ort", "50667 Köln"}},
                               {{"Konto", "70002"}, {"key", "HAHN"}, {"Ort", "20095 Hamburg"}}});
  Seed(5, QStringLiteral("P"), {{{"Konto", "0001"}, {"Key", "OTT"}, {"Ort", "01067 Dresden"}},
                               {{"Konto", "0002"}, {"Key", "KUHN"}, {"Ort", "99084 Erfurt"}}});
  const std::map<TAddressListKind, QStringList> byPlace{
      {TAddressListKind::Customers, {"10002", "10115 Berlin", "10001", "80000 München"}},
      {TAddressListKind::Suppliers, {"70002", "20095 Hamburg", "70001", "50667 Köln"}},
      {TAddressListKind::Staff, {"0001", "01067 Dresden", "0002", "99084 Erfurt"}}};
  for (TAddressListKind kind : kKinds) {
    SCOPED_TRACE(int(kind));
    auto d = Make(kind);
    d->show();
    ASSERT_NE(d->Finder()->Report(), nullptr);
    // Sort item 3 is the place, which shows panel 2 and hides the account panel.
    d->SortItems[3]->click();
    EXPECT_TRUE(d->Panels[2]->isVisibleTo(d.get()));
    EXPECT_FALSE(d->Panels[0]->isVisibleTo(d.get()));
    // The counter belongs to the fixture and would otherwise carry over from the kind before.
    Printed = 0;
    d->PrintButton->click();
    EXPECT_EQ(Printed, 1);
    EXPECT_EQ(d->Finder()->IndexNumber(), 3);
    // The presets of the place panel must arrive, not those of the account panel that was shown at
    // the start.
    EXPECT_EQ(d->Finder()->SetFrom, QStringLiteral("00000"));
    EXPECT_EQ(d->Finder()->SetTo, QStringLiteral("999999"));
    EXPECT_EQ(Texts(d->Finder()), byPlace.at(kind));
    // The street item shows the street panel and prints over index 2.
    d->SortItems[2]->click();
    EXPECT_TRUE(d->Panels[3]->isVisibleTo(d.get()));
    EXPECT_EQ(d->Selection().Index, 2);
    // A new end typed into the search-word panel counts without choosing its sort order.
    d->ToEdits[1]->setText(QStringLiteral("L"));
    d->PrintButton->click();
    // The street order was chosen last, yet the edited search-word range decides and the list runs
    // over index 1.
    EXPECT_EQ(d->Finder()->IndexNumber(), 1);
    EXPECT_EQ(d->Finder()->SetFrom, QStringLiteral("A"));
    // The end is compared by its own length, so ADLER, HAHN and KUHN lie within "L" while WEBER,
    // ZINK and OTT lie beyond it.
    EXPECT_EQ(d->Finder()->SetTo, QStringLiteral("L"));
    const QStringList texts = Texts(d->Finder());
    ASSERT_EQ(texts.size(), 2);  // the one search word up to "L"
    EXPECT_EQ(texts.front(), kind == TAddressListKind::Customers ? QStringLiteral("10002")
                             : kind == TAddressListKind::Suppliers ? QStringLiteral("70002")
                                                                    : QStringLiteral("0002"));
  }
}

TEST_F(TAddressListPrint, CustomerTurnoverAndRemarkFilters) {
  WriteAllForms();
  // The turnovers sit on and next to the limits: 999 and 5001 just miss, 1000 and 5000 just fit.
  // Account 70000 has a fitting turnover but lies above the preset end of 69999.
  Seed(3, QStringLiteral("D"),
       {{{"Konto", "10000"}, {"Umsatz", "999"}, {"Bemerkung", "Wartung"}},
        {{"Konto", "20000"}, {"Umsatz", "1000"}, {"Bemerkung", "Wartung Heizung"}},
        {{"Konto", "30000"}, {"Umsatz", "3000"}, {"Bemerkung", "Neukunde"}},
        {{"Konto", "40000"}, {"Umsatz", "5000"}, {"Bemerkung", "wartung"}},
        {{"Konto", "50000"}, {"Umsatz", "5001"}, {"Bemerkung", "Wartung"}},
        {{"Konto", "70000"}, {"Umsatz", "2000"}, {"Bemerkung", "Wartung"}}});
  auto d = Make(TAddressListKind::Customers);
  d->show();
  ASSERT_NE(d->Finder()->Report(), nullptr);
  // Choosing another order and returning to the account order must leave the account range as it
  // was.
  d->SortItems[1]->click();
  d->SortItems[0]->click();
  d->TurnoverFrom->setText(QStringLiteral("1000"));
  d->TurnoverTo->setText(QStringLiteral("5000"));
  // The turnover sets index 0 and keeps the account range.
  EXPECT_EQ(d->Selection().Index, 0);
  EXPECT_EQ(d->Selection().From, QStringLiteral("10000"));
  EXPECT_EQ(d->Selection().To, QStringLiteral("69999"));
  d->PrintButton->click();
  EXPECT_EQ(d->Finder()->SetFrom2, QStringLiteral("1000"));
  EXPECT_EQ(d->Finder()->SetTo2, QStringLiteral("5000"));
  QStringList accounts;
  // No place was seeded, so the second label has nothing to show; dropping empty texts leaves the
  // accounts.
  for (const QString& t : Texts(d->Finder()))
    if (!t.isEmpty()) accounts << t;
  EXPECT_EQ(accounts, (QStringList{"20000", "30000", "40000"}));
  d->Remark1->setText(QStringLiteral("Wartung"));
  d->PrintButton->click();
  EXPECT_EQ(d->Finder()->SetBEMFrom, QStringLiteral("Wartung"));
  accounts.clear();
  for (const QString& t : Texts(d->Finder()))
    if (!t.isEmpty()) accounts << t;
  // Account 30000 drops out for its remark. "Wartung Heizung" passes because the text may stand
  // anywhere in the field, and "wartung" because case is ignored.
  EXPECT_EQ(accounts, (QStringList{"20000", "40000"}));
}

TEST_F(TAddressListPrint, PreviewSwitchesAndCloseRestoresTheCurrentDirectory) {
  WriteAllForms();
  // One record is enough to give the preview a page.
  Seed(4, QStringLiteral("K"), {{{"Konto", "70001"}}});
  auto d = Make(TAddressListKind::Suppliers);
  d->show();
  ASSERT_NE(d->Finder()->Report(), nullptr);
  d->PreviewButton->click();
  EXPECT_EQ(Previews, 1);
  EXPECT_TRUE(PreviewOptions.ExportAllowed);
  EXPECT_FALSE(PreviewOptions.LoadAllowed);
  EXPECT_FALSE(PreviewOptions.Reserved2);
  EXPECT_TRUE(PreviewOptions.PrintAllowed);
  EXPECT_TRUE(PreviewReportOptions & Compression);
  // The preview alone must not send a print job.
  EXPECT_EQ(Printed, 0);
  // Moves the current directory away first, otherwise the check after closing could pass without
  // the dialog doing anything.
  ASSERT_TRUE(QDir::setCurrent(FormsDir()));
  d->CloseButton->click();
  EXPECT_FALSE(d->isVisible());
  // Canonical paths are compared because a temporary folder can be reached through a symbolic
  // link.
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(Root()).canonicalPath());
}

// The customer list as the user would export it from the preview: the CSV of the pages holds
// the customers inside both ranges and with the remark, also one another workstation has locked.
TEST_F(TAddressListPrint, CustomerListThroughTheCsvExportWhileAnotherProcessLocksARecord) {
  WriteAllForms();
  // Each excluded record fails for one reason: 10000 by turnover, 40000 by remark, 70000 by
  // account. Account 69999 with a turnover of 5000 sits on both upper limits and must be included.
  Seed(3, QStringLiteral("D"),
       {{{"Konto", "10000"}, {"Umsatz", "500"}, {"Ort", "Bonn"}, {"Bemerkung", "Wartung"}},
        {{"Konto", "20000"}, {"Umsatz", "1000"}, {"Ort", "Kiel"}, {"Bemerkung", "Wartung Gas"}},
        {{"Konto", "30000"}, {"Umsatz", "2500"}, {"Ort", "Ulm"}, {"Bemerkung", "Wartung"}},
        {{"Konto", "40000"}, {"Umsatz", "4000"}, {"Ort", "Jena"}, {"Bemerkung", "Neubau"}},
        {{"Konto", "69999"}, {"Umsatz", "5000"}, {"Ort", "Hof"}, {"Bemerkung", "WARTUNG"}},
        {{"Konto", "70000"}, {"Umsatz", "3000"}, {"Ort", "Gera"}, {"Bemerkung", "Wartung"}}});
  const QString dataDir = Root() + QStringLiteral("DATA/BASE/");
  TLockHolderProcess holder;
  // The table returned keeps the file open and the record held in the other process. A null result
  // means the record could not be opened or locked.
  ASSERT_TRUE(holder.Start([dataDir]() -> std::shared_ptr<void> {
    auto deb = std::make_shared<TVAccess>();
    deb->SetRefreshLocations(false);
    deb->SetDdfPath(dataDir);
    deb->SetTableName(QStringLiteral("DEB_Table"));
    deb->SetLocation(dataDir + QStringLiteral("KZ_ADR_1.DAT"));
    if (deb->Open() != 0) return nullptr;
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    // Account 30000 lies in the middle of the expected list, so a walk that stopped or skipped at
    // the locked record would show in the result.
    deb->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("30000"));
    return deb->GetEqual(200) == 0 ? deb : nullptr;
  }));
  auto d = Make(TAddressListKind::Customers);
  d->show();
  ASSERT_NE(d->Finder()->Report(), nullptr);
  d->TurnoverFrom->setText(QStringLiteral("1000"));
  d->TurnoverTo->setText(QStringLiteral("5000"));
  d->Remark1->setText(QStringLiteral("wartung"));
  d->PrintButton->click();
  EXPECT_EQ(Printed, 1);
  // The locked record must be read without a message to the user.
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  RegisterEngineExportFilters();
  const QString csv = Root() + QStringLiteral("kunden.csv");
  {
    // The inner block ends the filter's life before the file is opened for reading, so the export
    // is complete by then.
    TQRCSVExportFilter filter(csv);
    ExportPages(d->Finder()->Report()->PageStore(), filter, d->Finder()->Report()->PrintFont());
  }
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // One line per record, fields separated by a semicolon and lines ended by CR LF, in account
  // order.
  EXPECT_EQ(f.readAll(), QByteArray("20000;Kiel\r\n30000;Ulm\r\n69999;Hof\r\n"));
  // Released only here, so the lock was held while the list was printed and exported.
  holder.Release();
}

}  // namespace

// The contract print and the customer-service print on a data root of their own: the letter a
// form proposes, the contract with its letter, operator block and articles, the notices of a
// planning window's entries with their address blocks, device sheets and page numbers, and
// both windows as a user sees them behind their seams.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "DeviceRoot.h"
#include "FormText.h"
#include "MaintenanceCalls.h"
#include "MaintenancePrintWindows.h"
#include "ServicePrintLogic.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "WartKDSDrk.h"
#include "WartPrintFrame.h"
#include "WartVerDrk.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

namespace {

// ---- form text ----

QString Element(const char* cls, const QString& name, int left, int top, int width, const QString& props) {
  // Writes one object in the form's text notation. The props must be complete lines that end with
  // a line break. They are inserted by the last arg(), so a percent sign in them is not taken for
  // a placeholder by a later one.
  return QStringLiteral("   object %1: %2\n    Left = %3\n    Top = %4\n    Width = %5\n    Height = 17\n%6   end\n")
      .arg(name, QLatin1String(cls))
      .arg(left)
      .arg(top)
      .arg(width)
      .arg(props);
}
QString Fixed(const QString& name, int top, const QString& caption, const QString& varName = QString(), int left = 10) {
  // With a varName the label is one the print fills by that name; the tests then mostly leave the
  // caption empty. Without it the caption prints as it stands.
  QString props = QStringLiteral("    Caption = '%1'\n").arg(caption);
  if (!varName.isEmpty()) props += QStringLiteral("    VarName = '%1'\n").arg(varName);
  return Element("TZRLabel", name, left, top, 300, props);
}
QString Db(const QString& name, int top, const QString& base, const QString& field, const QString& varName = QString(),
           int left = 10) {
  // VarName falls back to the field name. With an empty base the lines that bind the label to a
  // table are left out, and it is filled by its VarName alone, as the labels for Summe and
  // AdrSteuernummer are.
  QString props = QStringLiteral("    Caption = '%1'\n    VarName = '%2'\n").arg(field, varName.isEmpty() ? field : varName);
  if (!base.isEmpty()) props += QStringLiteral("    VAFieldName = '%1'\n    BaseName = '%2'\n").arg(field, base);
  return Element("TZRDBLabel", name, left, top, 300, props);
}
QString Rich(const QString& name, const QString& varName) {
  // Starts at 20, below a fixed label at the top of the same band, so both can stand in one band
  // without overlapping.
  return Element("TZRRichText", name, 10, 20, 600, QStringLiteral("    VarName = '%1'\n").arg(varName));
}
QString SpBand(const QString& name, const QString& hint, const char* type, const QString& elements, int height = 40) {
  // The hint is the name by which the print knows a band, such as STKKopf or 2.PageHeader, and it
  // is also what a printed item reports as its Band. The object name just has to differ within the
  // form.
  return QStringLiteral("  object %1: TQRBand\n   Height = %4\n   BandType = %3\n   Hint = '%2'\n%5  end\n")
      .arg(name, hint, QLatin1String(type))
      .arg(height)
      .arg(elements);
}
QString OperatorLabels(int firstTop, bool plain) {
  // Six address lines, 20 pixels apart and 17 high; from firstTop 10 they stand at 10, 30, 50, 70,
  // 90 and 110. The position checks below compute with exactly these two numbers, so a change here
  // must be made there too.
  const char* names[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                         "BetreiberOrt"};
  QString out;
  for (int i = 0; i < 6; ++i)
    out += plain ? Fixed(QStringLiteral("B%1").arg(i), firstTop + 20 * i, QString(), QString::fromLatin1(names[i]).toUpper())
                 : Db(QStringLiteral("B%1").arg(i), firstTop + 20 * i, QStringLiteral("Projekte"), QString::fromLatin1(names[i]));
  return out;
}
QString Articles(bool withLines = true) {
  // Head, lines and sum of the article list are three separate detail bands. Without the line band
  // a form can still print head and sum, which is how the letter choice test gets a sum of 0,00.
  return SpBand(QStringLiteral("K"), QStringLiteral("STKKopf"), "rbDetail", Fixed(QStringLiteral("K1"), 2, QStringLiteral("Artikelkopf"))) +
         (withLines ? SpBand(QStringLiteral("L"), QStringLiteral("STKPosition"), "rbDetail",
                           Db(QStringLiteral("L1"), 2, QStringLiteral("Anlagenartikel"), QStringLiteral("Bez1")) +
                               Db(QStringLiteral("L2"), 2, QStringLiteral("Anlagenartikel"), QStringLiteral("Menge"), QString(), 320) +
                               Db(QStringLiteral("L3"), 2, QStringLiteral("Anlagenartikel"), QStringLiteral("GES"), QString(), 420))
                    : QString()) +
         SpBand(QStringLiteral("U"), QStringLiteral("STKSumme"), "rbDetail",
              Fixed(QStringLiteral("U1"), 2, QStringLiteral("Summe:")) +
                  Db(QStringLiteral("U2"), 2, QString(), QStringLiteral("x"), QStringLiteral("Summe"), 320));
}

// ---- what a run printed ----

QStringList Texts(const report::TPageStore& pages, int page = -1) {
  // Collects the trimmed texts of one page, or of all pages for -1. Rich text is found in an
  // item's Document and is added even when empty, while blank labels are skipped. A letter is thus
  // one entry in the list, to be compared as a whole.
  QStringList out;
  for (int i = 0; i < pages.PageCount(); ++i) {
    if (page >= 0 && i != page) continue;
    for (const report::TPageItem& item : pages.Page(i).Items) {
      if (item.Document) out << item.Document->toPlainText().trimmed();
      else if (!item.Text.trimmed().isEmpty()) out << item.Text.trimmed();
    }
  }
  return out;
}
const report::TPageItem* Item(const report::TPageStore& pages, int page, const QString& text) {
  // Returns the first item on the page whose whole text matches, or null. The pointer leads into
  // the store, so it must not be used once that store has been assigned anew, as each further
  // preview does with the tests' page copies.
  for (const report::TPageItem& item : pages.Page(page).Items)
    if (item.Text.trimmed() == text) return &item;
  return nullptr;
}
int CountOf(const QStringList& texts, const QString& text) { return int(texts.count(text)); }

class ServicePrintTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    btrv::DM_Btrieve = &FModule;  // the letters merge through the program's data module
    BTRVI::Pfad[5].clear();  // letters in DATA/DOC of the root
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC")));
    // The print classes must be known before a form that names TZRLabel or TZRRichText is loaded.
    RegisterPrintFormClasses();
    Printers = TFakePrinterBackend::Install();
    Printers->AddStandardPrinters();
    Printers->SetDefault(QStringLiteral("Laser"));
    TPrinters::RefreshPrinters();
    // The preview has the pages produced once, as the preview window does.
    report::TQuickRep::SetPreviewFactory([this](report::TQuickRep* r, report::TQRPrinter* p, const report::TPreviewOptions&) {
      // Takes the place of the preview window: counts the call and hands report and printer to the
      // hook of the running test. Without a hook nothing but the count happens.
      ++Previews;
      if (OnPreview) OnPreview(r, p);
    });
    report::TQRPrinter::SetPrintPdfHandler({});
  }
  void TearDown() override {
    // The factory captures this fixture, so it has to go before the fixture does. The other
    // program-wide settings are taken back here for the same reason.
    report::TQuickRep::SetPreviewFactory({});
    report::TQRPrinter::SetPrintPdfHandler({});
    TPrinters::SetBackend(nullptr);
    btrv::DM_Btrieve = nullptr;
    TDeviceRoot::TearDown();
  }
  void WriteReport(const QString& file, const QString& bands) {
    // Wraps the bands in a host form and a report, then converts the text to the stored form of a
    // .WRL file. The bands bring their own indentation and line ends.
    const QString text = QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n  Options = [FirstPageHeader]\n%1 end\nend\n").arg(bands);
    QByteArray bytes;
    QString error;
    // An ASSERT in a helper ends the helper and not the test; a form that failed to convert then
    // shows up again when the test looks for its file.
    ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    QFile f(FForms + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void WriteLetter(const QString& name, const QByteArray& rtf) {
    QFile f(FDir.path() + QStringLiteral("/DATA/DOC/") + name);
    // An existing letter is overwritten, which lets a test replace the standard letter of
    // Entries() by a longer one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(rtf);
  }
  TVAccess& ArticleLines() { return File("WN_ALI", "KZ_WAL_1.DAT"); }
  TVAccess& Faults() { return File("WN_WST", "KZ_WST_1.DAT"); }
  TVAccess& Customers() { return File("DEB_Table", "KZ_ADR_1.DAT"); }
  void Project(const QString& name2, const QString& name3) {
    Projects().ClearBuffer();
    Projects().SetIndexNumber(0);
    Projects().SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    // A result of 0 means found. The buffer then holds the stored record and is updated; otherwise
    // it is cleared before the fields are set, so that nothing of the search is inserted.
    const bool fresh = Projects().GetEqual() != 0;
    if (fresh) Projects().ClearBuffer();
    const std::pair<const char*, QString> fields[] = {
        {"Konto", "1"},        {"Bez1", "Wartung Muster"}, {"BetreiberName1", "Herrn"}, {"BetreiberName2", name2},
        {"BetreiberName3", name3}, {"BetreiberName4", "Max Muster"}, {"BetreiberStrasse", "Weg 1"},
        {"BetreiberORT", "70173 Stuttgart"}, {"RechName1", "Firma"}, {"RechName2", "Rech GmbH"}};
    for (const auto& [n, v] : fields) Projects().SetFieldValue(QString::fromLatin1(n), v);
    ASSERT_EQ(fresh ? Projects().Insert() : Projects().Update(), 0);
  }
  // Project 1 with site 001, devices 001 (form KESSEL) and 002, the contract of device 001
  // and its three articles (and one of device 002).
  void Tree() {
    Project(QString(), QString());
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Haus"}, {"Strasse", "Weg 1"}}), 0);
    // Device 001 alone names a device form; its data sheet comes from KESSEL.MSK, which Entries()
    // writes.
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Bez1", "Gaskessel"}, {"GFormular", "KESSEL"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"Bez1", "Speicher"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Bezeichn", "Jahreswartung"}, {"Preis", "180,00"}}),
              0);
    // The three lines of device 001 add up to 10 + 20,5 + 5,25 = 35,75. The fourth belongs to
    // device 003 and would raise the sum to 134,75 if it were counted. Device 002 has no lines at
    // all, which the last part of the contract test needs.
    const std::tuple<const char*, const char*, const char*, const char*> lines[] = {
        {"001", "1", "Brenner", "10"}, {"001", "2", "Pumpe", "20,5"}, {"001", "3", "Ventil", "5,25"}, {"003", "1", "Fremd", "99"}};
    for (const auto& [anl, idx, bez, ges] : lines)
      ASSERT_EQ(Insert(ArticleLines(), {{"idx", idx}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", anl}, {"KZ", "M"},
                                        {"Bez1", bez}, {"Menge", "1"}, {"GES", ges}}),
                0);
  }
  static bool Seek(TVAccess& a, std::initializer_list<std::pair<const char*, QString>> keys) {
    // Looks a record up by the fields of index 0 and leaves the table standing on it. The print
    // windows work from that position, so a test seeks first and prints afterwards.
    a.ClearBuffer();
    a.SetIndexNumber(0);
    for (const auto& [n, v] : keys) a.SetFieldValue(QString::fromLatin1(n), v);
    return a.GetEqual() == 0;
  }
  // Clicks the tool button instead of triggering the action, so the click has an effect only where
  // a user's click would, on an enabled button.
  static void Click(TWartPrintFrame* f, QAction* a) { QTest::mouseClick(f->ToolBar()->widgetForAction(a), Qt::LeftButton); }
  static void Pick(TWartPrintFrame* f, const QString& form) {
    // Matches the whole name without regard to letter case. Making the item current is what leads
    // the window to propose a letter.
    const auto items = f->Finder()->FileList()->findItems(form, Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1) << form.toStdString();
    f->Finder()->FileList()->setCurrentItem(items.front());
  }

  TFakePrinterBackend* Printers = nullptr;
  // Number of previews opened so far; tests compare it to see whether a run took place.
  int Previews = 0;
  // Set by a test before it clicks Preview. It runs while the preview counts as open, which is the
  // moment to produce pages or to check the locked buttons.
  std::function<void(report::TQuickRep*, report::TQRPrinter*)> OnPreview;
};

// ---- proposals ----

TEST(ServicePrintLogic, LettersSumsAndNoteNames) {
  // One form name goes through both proposals. With FromName the folder and the ending are dropped
  // and .RTF is added, the same for contract and service. Without it the name of the form chooses
  // between standard letters.
  struct {
    const char* Form;
    bool FromName;
    const char *Contract, *Service;
  } cases[] = {
      {"WL_V_Anlage.WRL", false, "AnlageWartungsvertrag.RTF", "Kundendienst.RTF"},
      {"WL_Vertrag.WRL", false, "Wartungsvertrag.RTF", "Kundendienst.RTF"},
      {"/x/FORM/WL_VService.WRL", true, "WL_VService.RTF", "WL_VService.RTF"},
      {"WP_KDN_Brief.WRL", false, "Wartungsvertrag.RTF", "Benachrichtigung.RTF"},
      {"WP_K_Wartungsplan.WRL", false, "Wartungsvertrag.RTF", "Kundendienst.RTF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServicePrint::ContractLetter(QString::fromLatin1(c.Form), c.FromName), QString::fromLatin1(c.Contract)) << c.Form;
    EXPECT_EQ(ServicePrint::ServiceLetter(QString::fromLatin1(c.Form), c.FromName), QString::fromLatin1(c.Service)) << c.Form;
  }
  // The sum is written with a decimal comma and always two places, so nothing becomes "0,00" and
  // not an empty text.
  EXPECT_EQ(ServicePrint::SumText(10 + 20.5 + 5.25), QStringLiteral("35,75"));
  EXPECT_EQ(ServicePrint::SumText(0), QStringLiteral("0,00"));
  // The blanks are part of the file name: the project is filled up to four characters, and one
  // blank parts site and device. The note test writes its file under exactly this name.
  EXPECT_EQ(ServicePrint::NoteFileName(QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001")),
            QStringLiteral("1   001 001.TXW"));

  ServicePrint::TEntryList list;
  // The first character marks the entry, S for selected and - for not selected; the rest is the
  // counter with leading zeros, so S00002 yields 2.
  list.Entries = {QStringLiteral("-00001"), QStringLiteral("S00002"), QStringLiteral("-00003")};
  int n = 0;
  list.OnlySelected = true;
  // Next() skips what does not qualify, stores the counter and returns true, or returns false at
  // the end of the list. With OnlySelected it passes over entry 1, gives 2 and then finds no more.
  ASSERT_TRUE(list.Next(&n));
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(list.Next(&n));
  list.OnlySelected = false;
  // The list remembers how far it has come, so a second walk has to begin by setting the position
  // back.
  list.Position = 0;
  QList<int> all;
  while (list.Next(&n)) all << n;
  EXPECT_EQ(all, (QList<int>{1, 2, 3}));
}

// ---- the contract ----

TEST_F(ServicePrintTest, ContractPrintsLetterOperatorBlockArticlesAndSum) {
  // Records, letter and form must all exist before the window is opened and the form is picked
  // from its list.
  Tree();
  // Two fields from different tables, the contract's name and the device's, so the printed
  // sentence proves that the merge had both records.
  WriteLetter(QStringLiteral("Wartungsvertrag.RTF"), "{\\rtf1\\ansi Vertrag \\'abVerBezeichn\\'bb f\\'fcr \\'abAnlBez1\\'bb}");
  WriteReport(QStringLiteral("WL_Vertrag.WRL"),
              SpBand(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader",
                   OperatorLabels(10, false) + Db(QStringLiteral("S"), 10, QString(), QString(), QStringLiteral("AdrSteuernummer"), 400),
                   200) +
                  SpBand(QStringLiteral("H2"), QStringLiteral("2.PageHeader"), "rbPageHeader", Fixed(QStringLiteral("F"), 2, QStringLiteral("Folgeseite"))) +
                  SpBand(QStringLiteral("V"), QStringLiteral("Vertrag"), "rbDetail", Fixed(QStringLiteral("V1"), 2, QStringLiteral("NIE"))) +
                  SpBand(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail",
                       Fixed(QStringLiteral("T1"), 0, QStringLiteral("Briefkopf")) + Rich(QStringLiteral("R1"), QStringLiteral("TxtTextzeile"))) +
                  SpBand(QStringLiteral("P"), QStringLiteral("Position"), "rbDetail", Db(QStringLiteral("P1"), 2, QStringLiteral("Anlagen"), QStringLiteral("Bez1"))) +
                  Articles());
  BTRVI::Steuernummer = QStringLiteral("99/123/45678");
  // The caller's controls stand on the device and the contract.
  ASSERT_TRUE(Seek(Projects(), {{"Konto", "1"}}));
  // All four tables must stand on the records to be printed, since the window gets the tables and
  // no numbers.
  ASSERT_TRUE(Seek(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}}));
  ASSERT_TRUE(Seek(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}));
  ASSERT_TRUE(Seek(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}}));
  // Remembered before the window exists. The print reads the same tables, and a caller whose list
  // had moved on to another device would afterwards work on the wrong one.
  const int32_t devicePosition = Devices().Position();

  TWartVERDruck w;
  w.SetPrintKind(QLatin1Char('V'));
  // The views point to the caller's tables, which have to outlive the window.
  w.ProjectView = &Projects();
  w.SiteView = &Sites();
  w.DeviceView = &Devices();
  w.ContractView = &Contracts();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TWartPrintFrame* f = w.Frame();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Vertragsdruck"));
  EXPECT_EQ(f->TextButton()->text(), QStringLiteral("Vertrag"));
  EXPECT_EQ(f->TextButton()->toolTip(), QStringLiteral("Standard - Vertragsformular suchen"));
  EXPECT_EQ(f->Anschreiben()->toolTip(), QStringLiteral("Doppelklick = bearbeiten!"));
  EXPECT_EQ(w.CBVertragstext()->text(), QStringLiteral("Dateiname aus Formularname erstellen"));
  Pick(f, QStringLiteral("WL_Vertrag.WRL"));
  EXPECT_EQ(f->Anschreiben()->text(), QStringLiteral("Wartungsvertrag.RTF"));

  report::TPageStore pages;
  // The pages must be generated before the store is copied. The copy lets the test look at them
  // after the preview has returned.
  OnPreview = [&](report::TQuickRep* r, report::TQRPrinter* p) {
    p->GeneratePages();
    pages = r->PageStore();
  };
  // The contract's preview has finished when the click returns, so the pages can be checked at
  // once; the customer-service window below has to be waited for.
  Click(f, f->PreviewAction());
  ASSERT_EQ(Previews, 1);
  ASSERT_GE(pages.PageCount(), 1);
  const QStringList texts = Texts(pages);
  EXPECT_TRUE(texts.contains(QStringLiteral("Vertrag Jahreswartung für Gaskessel"))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Briefkopf")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Gaskessel")));
  // Three articles, yet a single head: it belongs to the list and not to the line.
  EXPECT_EQ(CountOf(texts, QStringLiteral("Artikelkopf")), 1);
  for (const char* a : {"Brenner", "Pumpe", "Ventil"}) EXPECT_EQ(CountOf(texts, QString::fromLatin1(a)), 1) << a;
  EXPECT_FALSE(texts.contains(QStringLiteral("Fremd"))) << "another device's article";
  EXPECT_TRUE(texts.contains(QStringLiteral("35,75")));
  EXPECT_TRUE(texts.contains(QStringLiteral("99/123/45678")));
  EXPECT_FALSE(texts.contains(QStringLiteral("NIE"))) << "the contract band never prints here";
  // Operator lines 2 and 3 empty: lines 4, street and place up by their two heights.
  const report::TPageItem* first = Item(pages, 0, QStringLiteral("Herrn"));
  const report::TPageItem* fourth = Item(pages, 0, QStringLiteral("Max Muster"));
  const report::TPageItem* place = Item(pages, 0, QStringLiteral("70173 Stuttgart"));
  ASSERT_TRUE(first && fourth && place);
  // Form pixels, 96 to the inch, are converted to the page's tenths of a millimetre, 254 to the
  // inch. One step between lines is 52,9 and a line's height 45,0.
  const double pitch = 20 * 254.0 / 96.0, height = 17 * 254.0 / 96.0;
  EXPECT_NEAR(fourth->Rect.top() - first->Rect.top(), 3 * pitch - 2 * height, 0.5);
  EXPECT_NEAR(place->Rect.top() - first->Rect.top(), 5 * pitch - 2 * height, 0.5);
  // The preview's pages printed again: the block as on the screen.
  ASSERT_TRUE(f->Preparation().Report()->Prepare());
  const report::TPageStore& again = f->Preparation().Report()->PageStore();
  ASSERT_TRUE(Item(again, 0, QStringLiteral("Herrn")) && Item(again, 0, QStringLiteral("70173 Stuttgart")));
  // The labels may not be moved again for the second output. Another shift would give 5 steps less
  // 4 heights, 84,7 instead of 174,6.
  EXPECT_NEAR(Item(again, 0, QStringLiteral("70173 Stuttgart"))->Rect.top() - Item(again, 0, QStringLiteral("Herrn"))->Rect.top(),
              5 * pitch - 2 * height, 0.5);
  // The caller's controls stay where they were.
  EXPECT_EQ(Devices().Position(), devicePosition);
  // Position and buffer are checked separately, because a print could return to the record and
  // still leave other field values behind.
  EXPECT_EQ(Devices().FieldValue(QStringLiteral("AnlNr")).trimmed(), QStringLiteral("001"));

  // The next run with every line: all shown, where designed.
  Project(QStringLiteral("Zweite"), QStringLiteral("Dritte"));
  // The same window and form are used again, so labels that the first run hid or moved have to be
  // back in their designed places. The preview also replaces the stored pages; the item pointers
  // taken from them above are no longer valid.
  Click(f, f->PreviewAction());
  ASSERT_NE(Item(pages, 0, QStringLiteral("Dritte")), nullptr);
  EXPECT_NEAR(Item(pages, 0, QStringLiteral("Max Muster"))->Rect.top() - Item(pages, 0, QStringLiteral("Herrn"))->Rect.top(),
              3 * pitch, 0.5);

  // The device without articles: neither head nor sum.
  ASSERT_TRUE(Seek(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}}));
  // The window was not told of the change: it reads the caller's device table anew for every run,
  // and moving that table was enough.
  Click(f, f->PreviewAction());
  EXPECT_FALSE(Texts(pages).contains(QStringLiteral("Artikelkopf")));
  EXPECT_FALSE(Texts(pages).contains(QStringLiteral("Summe:")));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ServicePrintTest, ContractLetterChoiceAndLetterFailures) {
  Tree();
  // The fixed label next to the rich text shows what became of the band as a whole, whether or not
  // the letter could be filled in.
  const QString letterBand = SpBand(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail",
                                  Fixed(QStringLiteral("T1"), 0, QStringLiteral("Briefkopf")) +
                                      Rich(QStringLiteral("R1"), QStringLiteral("TxtTextzeile")));
  WriteReport(QStringLiteral("WL_V_Anlage.WRL"), letterBand + Articles(false));
  WriteReport(QStringLiteral("WL_VService.WRL"), letterBand);
  ASSERT_TRUE(Seek(Projects(), {{"Konto", "1"}}));
  ASSERT_TRUE(Seek(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}}));
  ASSERT_TRUE(Seek(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}));
  TWartVERDruck w;
  w.SetPrintKind(QLatin1Char('V'));
  w.ProjectView = &Projects();
  w.SiteView = &Sites();
  w.DeviceView = &Devices();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TWartPrintFrame* f = w.Frame();
  Pick(f, QStringLiteral("WL_V_Anlage.WRL"));
  EXPECT_EQ(f->Anschreiben()->text(), QStringLiteral("AnlageWartungsvertrag.RTF"));
  // A check box reacts to clicks on its box and its text, not on its full width, so the click goes
  // to the left edge at half height. The check below makes sure that it hit.
  QTest::mouseClick(w.CBVertragstext(), Qt::LeftButton, {}, QPoint(6, w.CBVertragstext()->height() / 2));
  ASSERT_TRUE(w.CBVertragstext()->isChecked());
  // The choice takes effect with the next form picked, which is why a form is selected after each
  // change of the box.
  Pick(f, QStringLiteral("WL_VService.WRL"));
  EXPECT_EQ(f->Anschreiben()->text(), QStringLiteral("WL_VService.RTF"));
  QTest::mouseClick(w.CBVertragstext(), Qt::LeftButton, {}, QPoint(6, w.CBVertragstext()->height() / 2));
  // With the box cleared the standard letter is proposed again. The rest of the test depends on
  // that name, AnlageWartungsvertrag.RTF, first without such a file and then with a folder in its
  // place.
  Pick(f, QStringLiteral("WL_V_Anlage.WRL"));

  report::TPageStore pages;
  OnPreview = [&](report::TQuickRep* r, report::TQRPrinter* p) {
    p->GeneratePages();
    pages = r->PageStore();
  };
  // No letter file: the band as designed. A form without article lines: head and sum 0,00.
  Click(f, f->PreviewAction());
  QStringList texts = Texts(pages);
  EXPECT_TRUE(texts.contains(QStringLiteral("Briefkopf")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Artikelkopf")));
  // Device 001 does have articles worth 35,75, but the form has no band for them. The sum follows
  // the lines that were printed and therefore stays at zero.
  EXPECT_TRUE(texts.contains(QStringLiteral("0,00"))) << texts.join(QLatin1Char('|')).toStdString();
  // A letter that does not exist is no error and brings no message, unlike one that exists but
  // cannot be opened.
  EXPECT_TRUE(FMessages.isEmpty());

  // A letter that is there but cannot be read (a folder of that name): the error, and the
  // band is left out.
  ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC/AnlageWartungsvertrag.RTF")));
  Click(f, f->PreviewAction());
  // Compared as a standard string so that a failure shows readable text. Joining the list also
  // proves that there was just this one message.
  EXPECT_EQ(FMessages.join(QLatin1Char('|')).toStdString(),
            QString(QStringLiteral("Anschreiben: \"AnlageWartungsvertrag.RTF\"\rkann nicht geöffnet werden!?")).toStdString());
  EXPECT_FALSE(Texts(pages).contains(QStringLiteral("Briefkopf")));
  // A letter that cannot be read costs its own band; the rest of the contract is still printed.
  EXPECT_TRUE(Texts(pages).contains(QStringLiteral("Artikelkopf")));
}

// ---- notices ----

class ServiceNoticeTest : public ServicePrintTest {
 protected:
  // Three plan entries of the gas boiler (counters 1, 2, 3) and the notice form.
  void Entries() {
    Tree();
    // The counters follow the order of insertion, so entries 1, 2 and 3 carry the 1st, 2nd and 3rd
    // of March. The tests recognise a letter's entry by that date.
    for (const char* termin : {"01.03.2027", "02.03.2027", "03.03.2027"})
      ASSERT_EQ(Insert(Plan(), {{"Termin", termin}, {"Kunde", "10001"}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"},
                                {"VertragNR", "001"}, {"vereinbarteZeit", "08:00"}, {"Satzzaehler", "0"}}),
                0);
    // The form lines are addressed in two ways: by SetText and SetReal counting from 0, and by the
    // placeholders of the report counting from 1. The caption Kesseltyp is thus index 2 here and
    // #A3 in the report.
    WriteForm(QStringLiteral("KESSEL.MSK"), {QStringLiteral("01|01|b||46|06|"), QStringLiteral("03|02|A|Daten des Kessels|00|00"),
                                             QStringLiteral("03|03|S|Kesseltyp:|20|00"), QStringLiteral("03|05|R|Leistung kW:|08|00")});
    TDMGeraet module;
    ASSERT_TRUE(module.LoadDeviceForm(true, QStringLiteral("KESSEL.MSK")));
    // The block is emptied first, so the stored sheet holds nothing but the two values set next.
    module.ClearBlock();
    module.SetText(2, QStringLiteral("Brennwert"));
    // The real value is stored as a number and printed with two places, as 24,50.
    module.SetReal(3, 24.5);
    bool fresh = true;
    // Stored under the same project, site and device as the plan entries, for that is where the
    // print has to find the sheet.
    ASSERT_EQ(module.WriteDeviceData(fresh, QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001")), 0);
    WriteLetter(QStringLiteral("Kundendienst.RTF"), "{\\rtf1\\ansi Termin \\'abTermin\\'bb f\\'fcr \\'abAnlBez1\\'bb}");
    // The first address line stands at the band's top edge.
    WriteReport(QStringLiteral("WP_K_Test.WRL"),
                SpBand(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader",
                     OperatorLabels(0, true) + Fixed(QStringLiteral("A"), 0, QString(), QStringLiteral("ADRKONTO"), 400) +
                         Fixed(QStringLiteral("P"), 20, QString(), QStringLiteral("BLOCK_AKTSEITE"), 400),
                     140) +
                    SpBand(QStringLiteral("H2"), QStringLiteral("2.PageHeader"), "rbPageHeader",
                         Fixed(QStringLiteral("P2"), 0, QString(), QStringLiteral("BLOCK_AKTSEITE"), 400)) +
                    SpBand(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail", Rich(QStringLiteral("R1"), QStringLiteral("TxtTextzeile"))) +
                    SpBand(QStringLiteral("N"), QStringLiteral("Langtext"), "rbDetail",
                           Fixed(QStringLiteral("N1"), 0, QStringLiteral("Notiz:")) + Rich(QStringLiteral("R2"), QStringLiteral("Anlagennotiz"))) +
                    SpBand(QStringLiteral("G"), QStringLiteral("Geraet"), "rbDetail",
                         Fixed(QStringLiteral("G1"), 0, QStringLiteral("#A3")) + Fixed(QStringLiteral("G2"), 0, QStringLiteral("#G1"), QString(), 320)) +
                    Articles());
  }
  TWartKDSDruck& Open(QStringList selection, bool onlySelected, QChar kind = QLatin1Char('K')) {
    W = std::make_unique<TWartKDSDruck>();
    // Selection and check box are filled in before the window is shown, as its caller does.
    W->Selection() = selection;
    // Enabled and checked together: where nothing is selected there is nothing to restrict the run
    // to, and the box is locked.
    W->cbxNurSelektierte()->setEnabled(onlySelected);
    W->cbxNurSelektierte()->setChecked(onlySelected);
    W->SetPrintKind(kind);
    W->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    // Shortened so that a test does not have to wait long for the buttons to be released after a
    // preview.
    W->Frame()->Timer1()->setInterval(10);
    OnPreview = [this](report::TQuickRep* r, report::TQRPrinter* p) {
      p->GeneratePages();
      Pages = r->PageStore();
    };
    return *W;
  }
  void Preview() {
    Click(W->Frame(), W->Frame()->PreviewAction());
    // The buttons are locked while a preview is open. Waiting for Close to be enabled runs the
    // event loop until the run is over, and only then does Pages hold its result.
    EXPECT_TRUE(QTest::qWaitFor([this] { return W->Frame()->CloseAction()->isEnabled(); }, 2000));
  }
  // Open() replaces the window, which destroys the one before; a reference returned earlier must
  // not be used after that.
  std::unique_ptr<TWartKDSDruck> W;
  // Copy of the pages of the latest preview, independent of the window's report.
  report::TPageStore Pages;
};

TEST_F(ServiceNoticeTest, OneLetterPerEntryEachOnItsOwnPage) {
  Entries();
  TWartKDSDruck& w = Open({QStringLiteral("-00001"), QStringLiteral("S00002"), QStringLiteral("-00003")}, true);
  EXPECT_EQ(w.Frame()->Anschreiben()->text(), QStringLiteral("Kundendienst.RTF"));
  Preview();
  // Three entries are listed but just the second is marked with S, so a single letter comes out.
  ASSERT_EQ(Pages.PageCount(), 1);
  QStringList texts = Texts(Pages);
  EXPECT_TRUE(texts.contains(QStringLiteral("Termin 02.03.2027 für Gaskessel"))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(FMessages.isEmpty()) << "only the selected entry, without asking";

  // Not only the selected: the question names all three, and each letter starts a page.
  w.cbxNurSelektierte()->setChecked(false);
  // The answer is set in advance, because the question is put during the click.
  FAnswer = mrYes;
  Preview();
  EXPECT_EQ(FMessages.join(QLatin1Char('|')).toStdString(), QString(QStringLiteral("Wollen Sie wirklich die Vorschau für 3 Einträge starten?")).toStdString());
  ASSERT_EQ(Pages.PageCount(), 3);
  // In the order of the list, which must also be the order of the pages.
  const char* dates[] = {"01.03.2027", "02.03.2027", "03.03.2027"};
  for (int page = 0; page < 3; ++page) {
    const QStringList t = Texts(Pages, page);
    EXPECT_TRUE(t.contains(QStringLiteral("Termin %1 für Gaskessel").arg(QLatin1String(dates[page])))) << page;
    // The address block: the first line at the top edge prints, lines 2 and 3 close up.
    EXPECT_TRUE(t.contains(QStringLiteral("Herrn"))) << page;
    EXPECT_TRUE(t.contains(QStringLiteral("10001"))) << "ADRKONTO";
    EXPECT_TRUE(t.contains(QStringLiteral("1"))) << "BLOCK_AKTSEITE";
    // The device sheet every time, from the designed captions: the third entry's caption,
    // and #G1 the real field (the type that comes last in the form).
    EXPECT_TRUE(t.contains(QStringLiteral("Kesseltyp:"))) << page;
    // #G1 stands for the first real field, although that field is the last line of the device
    // form.
    EXPECT_TRUE(t.contains(QStringLiteral("24,50"))) << page;
    EXPECT_EQ(CountOf(t, QStringLiteral("Artikelkopf")), 1);
    // The same sum on every page shows that it starts from zero for each letter; carried on, the
    // second page would read 71,50.
    EXPECT_TRUE(t.contains(QStringLiteral("35,75"))) << page;
  }
  // The block closed up, and closes up the same when the preview's pages print again.
  for (int run = 0; run < 2; ++run) {
    // The first pass looks at the pages of the preview, the second at those produced anew from the
    // same report.
    if (run == 1) {
      ASSERT_TRUE(w.Frame()->Preparation().Report()->Prepare());
      Pages = w.Frame()->Preparation().Report()->PageStore();
    }
    const report::TPageItem* first = Item(Pages, 0, QStringLiteral("Herrn"));
    const report::TPageItem* fourth = Item(Pages, 0, QStringLiteral("Max Muster"));
    ASSERT_TRUE(first && fourth) << run;
    EXPECT_NEAR(fourth->Rect.top() - first->Rect.top(), (3 * 20 - 2 * 17) * 254.0 / 96.0, 0.6) << run;
  }

  // Cancel: nothing runs.
  FMessages.clear();
  FAnswer = mrCancel;
  // Clicked without the helper, because a cancelled run has no end to wait for; the unchanged
  // count shows that nothing was started. The question speaks of printing here and not of the
  // preview.
  const int before = Previews;
  Click(w.Frame(), w.Frame()->PrintAction());
  EXPECT_EQ(FMessages.join(QLatin1Char('|')).toStdString(), QString(QStringLiteral("Wollen Sie wirklich den Druckvorgang für 3 Einträge starten?")).toStdString());
  EXPECT_EQ(Previews, before);
}

TEST_F(ServiceNoticeTest, DeletedEntriesGetNoLetterAndAreNamed) {
  Entries();
  // Entry 2 goes after the list was made.
  Plan().ClearBuffer();
  // The plan is searched by its counter over index 8, which must be chosen before the key field is
  // set. Delete then removes the record that GetEqual found.
  Plan().SetIndexNumber(8);
  Plan().SetFieldValue(QStringLiteral("Satzzaehler"), QStringLiteral("2"));
  ASSERT_EQ(Plan().GetEqual(), 0);
  ASSERT_EQ(Plan().Delete(), 0);
  // The list still names entry 2, as it would if someone else had deleted it while the window was
  // open.
  TWartKDSDruck& w = Open({QStringLiteral("-00001"), QStringLiteral("-00002"), QStringLiteral("-00003")}, false);
  (void)w;
  FAnswer = mrYes;
  Preview();
  // A missing entry is skipped without leaving an empty page, so entry 3 follows entry 1 directly.
  ASSERT_EQ(Pages.PageCount(), 2);
  EXPECT_TRUE(Texts(Pages, 1).contains(QStringLiteral("Termin 03.03.2027 für Gaskessel")));
  // The question before the run comes first, then the notice with the counter of the missing
  // entry.
  ASSERT_EQ(FMessages.size(), 2) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(FMessages[1], QStringLiteral("Diese Einträge gibt es nicht mehr und wurden nicht gedruckt: 2"));
}

TEST_F(ServiceNoticeTest, ALongLetterNumbersItsPagesAndAFaultWithoutCustomerSaysSo) {
  Entries();
  QByteArray longLetter = "{\\rtf1\\ansi ";
  // Enough paragraphs to run over one page, each with a field, so the merge is also tried on many
  // fields in one letter.
  for (int i = 0; i < 80; ++i) longLetter += "Absatz \\'abAnlBez1\\'bb\\par ";
  WriteLetter(QStringLiteral("Kundendienst.RTF"), longLetter + "}");
  Open({QStringLiteral("S00001"), QStringLiteral("S00002")}, true);
  Preview();
  // Two letters of at least two pages each; fewer would leave the second header untested.
  ASSERT_GE(Pages.PageCount(), 4);
  // Each letter: page 1 under PageHeader, page 2 under 2.PageHeader, numbered per letter.
  QStringList numbers;
  // Picks the page numbers out of the two header bands: the position leaves out the address lines
  // at the left, and the length of one character leaves out the customer number 10001 in the same
  // column.
  for (int page = 0; page < Pages.PageCount(); ++page)
    for (const report::TPageItem& item : Pages.Page(page).Items)
      if ((item.Band == QLatin1String("PageHeader") || item.Band == QLatin1String("2.PageHeader")) &&
          item.Rect.left() > 400 * 254.0 / 96.0 - 1 && item.Text.trimmed().size() == 1)
        numbers << item.Text.trimmed();
  EXPECT_EQ(numbers.mid(0, 2), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  // Number 1 occurs once per letter, so the count starts again with the second one. Numbering
  // through the whole run would give a single 1.
  EXPECT_EQ(numbers.count(QStringLiteral("1")), 2) << numbers.join(QLatin1Char(',')).toStdString();

  // A fault order of a customer the address file lacks.
  W.reset();
  // Customer 10099 is stored nowhere, and project 0 offers no operator to use instead.
  ASSERT_EQ(Insert(Faults(), {{"Termin", "05.03.2027"}, {"Kunde", "10099"}, {"ProjNr", "0"}, {"SatzZaehler", "0"}}), 0);
  // Called to have the address file opened, so that the customer is missing and not the file.
  Customers();
  WriteReport(QStringLiteral("WS_K_Test.WRL"),
              SpBand(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader",
                   [] {
                     // All six address lines are on the form, because the notice has to appear in
                     // every one of them and not just in the first.
                     QString out;
                     const char* names[] = {"ADRNAME1", "ADRNAME2", "ADRNAME3", "ADRNAME4", "ADRSTRASSE", "ADRORT"};
                     for (int i = 0; i < 6; ++i)
                       out += Fixed(QStringLiteral("A%1").arg(i), 10 + 20 * i, QString(), QString::fromLatin1(names[i]));
                     return out;
                   }(),
                   140) +
                  SpBand(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail", Fixed(QStringLiteral("X"), 0, QStringLiteral("Brief"))));
  Faults().ClearBuffer();
  Faults().SetIndexNumber(8);
  // This order is the sole one in the file, so the first record is the right one. Its counter is
  // read and not assumed.
  ASSERT_EQ(Faults().GetFirst(), 0);
  const QString counter = Faults().FieldValue(QStringLiteral("SatzZaehler")).trimmed();
  // Builds an entry as the planning window lists it: counter 1 becomes S00001. The kind S makes
  // the window look the counter up among the fault orders and not in the plan.
  Open({QStringLiteral("S") + counter.rightJustified(5, QLatin1Char('0'))}, true, QLatin1Char('S'));
  Preview();
  ASSERT_EQ(Pages.PageCount(), 1);
  // Six labels, six times the same text: a customer that cannot be found is named by number
  // instead of leaving the address blank.
  EXPECT_EQ(CountOf(Texts(Pages), QStringLiteral("[Keine Daten für Nr: 10099]")), 6) << Texts(Pages).join(QLatin1Char('|')).toStdString();
}

TEST_F(ServiceNoticeTest, TheDeviceNoteWhenAskedForAndThere) {
  Entries();
  TWartKDSDruck& w = Open({QStringLiteral("S00001")}, true);
  EXPECT_EQ(w.CBNotiz()->toolTip(), QStringLiteral("Anlagennotiz ausgeben?"));
  // Not asked for: no note band.
  Preview();
  // The fixed label stands for the whole band, which must not appear with an empty text either.
  EXPECT_FALSE(Texts(Pages).contains(QStringLiteral("Notiz:")));
  // Asked for, without its file: left out; with it: the device's note, merged.
  w.CBNotiz()->setChecked(true);
  Preview();
  EXPECT_FALSE(Texts(Pages).contains(QStringLiteral("Notiz:")));
  // The name is the one NoteFileName gives for project 1, site 001 and device 001. In \'fcfen the
  // escape takes exactly two digits, so it reads as ü followed by "fen".
  WriteLetter(QStringLiteral("1   001 001.TXW"), "{\\rtf1\\ansi Brenner von \\'abAnlBez1\\'bb pr\\'fcfen}");
  Preview();
  const QStringList texts = Texts(Pages);
  EXPECT_TRUE(texts.contains(QStringLiteral("Notiz:")));
  // The note goes through the same merge as the letter, so its field is filled with the device's
  // name.
  EXPECT_TRUE(texts.contains(QStringLiteral("Brenner von Gaskessel prüfen"))) << texts.join(QLatin1Char('|')).toStdString();
}

// ---- behind the seams ----

TEST_F(ServiceNoticeTest, BothWindowsOpenModallyThroughTheirSeams) {
  Entries();
  WriteReport(QStringLiteral("WL_Vertrag.WRL"), SpBand(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail", Fixed(QStringLiteral("X"), 0, QStringLiteral("Brief"))));
  RegisterMaintenancePrint(nullptr);
  // Set inside the timer's function. Without it the test would pass even if no window had opened,
  // since none of the checks in there would have run.
  bool seen = false;
  // The call below does not return until its window is closed. The timer therefore has to be
  // started first; it fires in the window's own event loop and plays the user.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TWartKDSDruck*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = true;
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kundendienst / Benachrichtigung"));
    EXPECT_EQ(w->labInfo()->text(), QStringLiteral("Selektierte Einträge: 1, Einträge gesamt: 3"));
    EXPECT_TRUE(w->cbxNurSelektierte()->isEnabled());
    EXPECT_TRUE(w->cbxNurSelektierte()->isChecked());
    EXPECT_EQ(w->CBNotiz()->text(), QStringLiteral("Notiz ausgeben"));
    EXPECT_EQ(w->cbxDateinameAusFormular()->text(), QStringLiteral("Dateiname aus Formularname erstellen"));
    // While the preview is open nothing can be clicked and the window stays.
    w->Frame()->Timer1()->setInterval(10);
    // Runs in the middle of the preview. All three buttons are locked at this point, and a request
    // to close the window is refused.
    OnPreview = [w](report::TQuickRep*, report::TQRPrinter*) {
      for (QAction* a : {w->Frame()->PrintAction(), w->Frame()->PreviewAction(), w->Frame()->CloseAction()})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
      w->close();
      EXPECT_TRUE(w->isVisible());
    };
    QTest::mouseClick(w->Frame()->ToolBar()->widgetForAction(w->Frame()->PreviewAction()), Qt::LeftButton);
    // The window can be closed again only after the preview has ended, so the buttons have to be
    // released before close() is called.
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->Frame()->CloseAction()->isEnabled(); }, 2000));
    // Ends the modal loop and lets ShowWartKDSDruck below return.
    w->close();
  });
  // What the caller of the seam knows about its list: the entries, whether to print just the
  // selected ones, and the text for the info line. The checks above look for these values in the
  // window.
  TWartKDSDruckCall call;
  call.PrintKind = QLatin1Char('K');
  call.Selection = {QStringLiteral("-00001"), QStringLiteral("S00002"), QStringLiteral("-00003")};
  call.NurSelektierte = call.NurSelektierteEnabled = true;
  call.Info = QStringLiteral("Selektierte Einträge: 1, Einträge gesamt: 3");
  // The result tells that a window was registered and shown.
  EXPECT_TRUE(ShowWartKDSDruck(nullptr, call));
  EXPECT_TRUE(seen);

  // Set back, so that the second window has to prove for itself that it was opened.
  seen = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TWartVERDruck*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = true;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vertragsdruck"));
    // No form is picked here, so the letter must have been proposed while the window was opening.
    EXPECT_EQ(w->Frame()->Anschreiben()->text(), QStringLiteral("Wartungsvertrag.RTF"));
    // The properties of a printer that cannot tell them: the driver text of this window.
    TDocPrinterPage* page = w->Frame()->PrinterPage();
    // The printer page has to be in front, as its button would not be visible to a click
    // otherwise.
    w->Frame()->PageControl()->setCurrentWidget(page);
    page->PrinterBox()->setCurrentIndex(TPrinters::IndexOf(QStringLiteral("Etiketten")));
    // Cleared so that the comparison sees nothing but the message caused by this click.
    FMessages.clear();
    QTest::mouseClick(page->PropertiesButton(), Qt::LeftButton);
    EXPECT_EQ(FMessages.join(QLatin1Char('|')).toStdString(), QString(QStringLiteral("\"Druckertreiber\" von Etiketten nicht korrekt installiert!")).toStdString());
    w->close();
  });
  TWartVERDruckCall contract;
  // The project is the one view handed over; this is enough to open the window, and nothing is
  // printed from it.
  contract.ProjectView = &Projects();
  EXPECT_TRUE(ShowWartVERDruck(nullptr, contract));
  EXPECT_TRUE(seen);
  // Both seams are program-wide and are emptied, so that a later test does not open these windows
  // unasked.
  SetWartKDSDruckWindow({});
  SetWartVERDruckWindow({});
}

}  // namespace


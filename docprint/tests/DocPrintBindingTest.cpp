// The binding of a document's print form: which bands go into the band store, which table each
// element prints from, what the print options hide, the printer settings, the run's handlers
// and the GAEB numbering question. The forms are written as files and loaded by the report
// finder, as the run does it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>

#include "BTRVIParams.h"
#include "DocPrintBinding.h"
#include "FormText.h"
#include "Messages.h"
#include "TPaperTable.h"
#include "TVAccess.h"
#include "ZRGetReport.h"

using namespace DocPrintBinding;
using report::TQRCustomBand;
using report::TQuickRep;

namespace {

// Writes small print forms as text, has the report finder load them and checks what BindReportForm
// makes of them. The fixture's binding carries the input (tables, options, printer settings,
// handlers) and receives the result in State. Most handlers just log their name in Calls, so a
// test fires a band or report event and reads which handler was attached. UseForm has to run
// before BindReportForm, because it writes the file and selects it in the finder. The GAEB test
// needs no form and works on a bare report. BandText numbers its bands to keep component names
// unique; tests find bands by hint.
QString BandText(const QString& hint, const char* type, const QString& body = QString()) {
  static int n = 0;
  return QStringLiteral("object B%1: TQRBand\n Height = 40\n Hint = '%2'\n BandType = %3\n%4end\n")
      .arg(++n)
      .arg(hint, QLatin1String(type), body);
}
// The properties must be complete lines, each with its line break, because "end" follows them
// directly. The prefix E and an own counter keep these names apart from those of the bands.
QString ElementText(const char* cls, const QString& props) {
  static int n = 0;
  return QStringLiteral("object E%1: %2\n%3end\n").arg(++n).arg(QLatin1String(cls), props);
}
// The value is put between the quotes as it is, so it must not contain an apostrophe itself.
QString Prop(const char* name, const QString& value) { return QStringLiteral(" %1 = '%2'\n").arg(QLatin1String(name), value); }

// The run's side of a binding: its tables (unopened controls: the binding only hands them out),
// a recorder for every handler, and a finder over a folder of forms.
class BindingTest : public ::testing::Test {
 protected:
  // Gives each test a complete binding: the form classes are registered before a form is loaded,
  // then the tables, the finder's table and the handlers are set.
  void SetUp() override {
    RegisterPrintFormClasses();
    ASSERT_TRUE(Dir.isValid());
    TBindTables& t = Binding.Tables;
    // The list holds the addresses of the pointer members, so the loop can fill them. DBDTX is not
    // among them; the test of the elements sets it with and without a table.
    TVAccess** all[] = {&t.DBFKT, &t.DBFIR, &t.DBPER, &t.DBDEB, &t.DBLOS, &t.DBTITEL, &t.DBPOS,
                        &t.DBTEXT, &t.DBZAHL, &t.DBSTK, &t.DBMAS, &t.DBPOSTXT, &t.DBPOSRTFTXT};
    // Each slot gets a control of its own, so comparing pointers later tells exactly which table
    // an element was bound to.
    for (TVAccess** slot : all) {
      Controls.push_back(std::make_unique<TVAccess>());
      *slot = Controls.back().get();
    }
    // The finder's table is a separate control, which makes an element that kept the finder's
    // binding recognisable.
    Finder.VAccess1 = &FinderTable;
    // Handlers that receive a band also log its hint, so the tests can tell which band an event
    // came from.
    TBindHandlers& h = Binding.Handlers;
    h.ContactPlaceholder = [this](TZRRichText*, QString&) { Calls << "ContactPlaceholder"; };
    h.FillAssignedLongTexts = [this](TZRRichText*, QTextDocument*) { Calls << "FillAssignedLongTexts"; };
    h.DetailNewPageForced = [this](TQRCustomBand* b) { Calls << "DetailNewPageForced " + b->Hint(); };
    h.ComputeDocumentTotals = [this](TQRCustomBand* b, bool&) { Calls << "ComputeDocumentTotals " + b->Hint(); };
    h.PageBandBeforePrint = [this](TQRCustomBand* b, bool&) { Calls << "PageBandBeforePrint " + b->Hint(); };
    h.TextBandFormFeed = [this](TQRCustomBand* b, bool&) { Calls << "TextBandFormFeed " + b->Hint(); };
    h.ReportBeforePrint = [this](TQuickRep*, bool&) { Calls << "ReportBeforePrint"; };
    h.HandleBandPrint = [this](TQuickRep*, bool&) { Calls << "HandleBandPrint"; };
    h.ReportStartPage = [this](TQuickRep*) { Calls << "ReportStartPage"; };
    h.ReportEndPage = [this](TQuickRep*) { Calls << "ReportEndPage"; };
    h.ReportAfterPreview = [this](TQuickRep*) { Calls << "ReportAfterPreview"; };
    h.ClearSumTables = [this] { Calls << "ClearSumTables"; };
    // Adds up the steps, so a test checks the total progress and not how it was divided.
    h.AdvanceProgress = [this](int step) { Progress += step; };
    // Always answers yes and keeps the question, so a test can also prove that none was asked.
    h.AskYesNo = [this](const QString& text) {
      Questions << text;
      return true;
    };
  }
  // A test may have installed a hook that refers to its own local list, which is gone once the
  // test body ends.
  void TearDown() override { Messages::SetHook(nullptr); }

  // Writes a form of one report with these options and bands, and selects it in the finder.
  void UseForm(const QString& bands, const QString& options = QString()) {
    // The bands sit inside the report and the report inside the host form; the two closing "end"
    // lines belong to these two. The Options line is left out when no options are given.
    const QString text = QStringLiteral("object F: TZRHostForm\nobject R: TZRQuickRep\n%1%2end\nend\n")
                             .arg(options.isEmpty() ? QString() : QStringLiteral(" Options = [%1]\n").arg(options), bands);
    QByteArray bytes;
    QString error;
    // The finder reads form files, not this text, so it is converted first; a mistake in the form
    // text fails here with its message.
    ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    // The name is the same each time, so a second call in one test replaces the form and the
    // folder still holds a single file.
    QFile f(QDir(Dir.path()).filePath(QStringLiteral("Rechnung.FDC")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Set only after the file is written and closed, so the finder lists the complete form. The
    // count must be 1 for row 0 to be this form.
    Finder.SetNativeDirectory(Dir.path());
    ASSERT_EQ(Finder.FileList()->count(), 1);
    Finder.FileList()->setCurrentRow(0);
  }
  // Lists the hints in band order, so comparing the result checks the order too. A null report
  // gives an empty list.
  static QStringList Hints(const TQuickRep* report) {
    QStringList out;
    if (report)
      for (TQRCustomBand* b : report->Bands()) out << b->Hint();
    return out;
  }
  // An element of the bound form by VarName, wherever its band went.
  template <class T>
  T* Element(const char* varName) const {
    // Binding moves bands from the form into the band store, so both trees are searched.
    std::vector<report::TStreamComponent*> all = Binding.State.FormHost->Descendants();
    if (Binding.State.BandStore)
      for (report::TStreamComponent* c : Binding.State.BandStore->Descendants()) all.push_back(c);
    // The first component with both the wanted class and the VarName is returned, or null when
    // there is none. A right name on another class does not count.
    for (report::TStreamComponent* c : all)
      if (auto* e = qobject_cast<T*>(c); e && e->StringProp("VarName") == QString::fromUtf8(varName)) return e;
    return nullptr;
  }

  QTemporaryDir Dir;
  // Owns the controls that Binding.Tables refers to by plain pointers. Declared before Binding, so
  // it is destroyed after it.
  std::vector<std::unique_ptr<TVAccess>> Controls;
  TVAccess FinderTable;
  TZRGetReport Finder;
  TDocPrintBinding Binding;
  QStringList Calls, Questions;
  int Progress = 0;
};

// Binds a form with many kinds of bands twice, changing only the footer option, and checks where
// each band went and which events it carries.
TEST_F(BindingTest, DocumentBandsGoToTheBandStore) {
  const QString rich = ElementText("TZRRichText", Prop("VarName", QStringLiteral("Vor")));
  const QString bands =
      BandText("PageHeader", "rbPageHeader") + BandText("2.PageHeader", "rbPageHeader") +
      BandText("Kopf", "rbTitle") + BandText("Los", "rbDetail") + BandText("Titel", "rbDetail") +
      BandText("Position", "rbDetail") + BandText("DetailBand", "rbDetail") + BandText("Position2", "rbDetail") +
      BandText("LMPosition", "rbDetail") + BandText("Vortext", "rbDetail", rich) + BandText("Text", "rbDetail") +
      BandText("SaveText", "rbDetail") + BandText("NettoSummary", "rbSummary") + BandText("Ende", "rbSummary") +
      BandText("ZusDetail", "rbDetail") + BandText("PageUebFooter", "rbPageFooter") +
      BandText("TitelLosSummary", "rbDetail") + BandText("TiteLosSummary", "rbDetail") +
      BandText("PageFooter", "rbPageFooter") + BandText("Fuss2", "rbPageFooter") +
      BandText("position", "rbDetail");  // hints are compared exactly
  // FooterStored says where the PageFooter band is expected: in the band store, or still in the
  // designed report.
  const struct {
    const char* Case;
    const char* Options;
    bool FooterStored;
  } cases[] = {
      {"footer on every page stays in the flow", "FirstPageHeader", false},
      {"footer on the last page only is printed by the band engine", "onlyLastPageFooter", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    UseForm(bands, QLatin1String(c.Options));
    // The fixture serves both cases, so the log and the progress of the first must not count for
    // the second.
    Calls.clear();
    Progress = 0;
    // Filled beforehand so that the check below can show that binding empties it.
    BTRVI::MailRecipient = QStringLiteral("kunde@example.de");
    ASSERT_TRUE(BindReportForm(Binding, Finder));
    const TBindState& s = Binding.State;
    ASSERT_NE(s.DesignedReport, nullptr);
    ASSERT_NE(s.BandStore, nullptr);

    // Listed in the order of the form, because moved bands must keep that order in the store.
    QStringList stored{"PageHeader", "2.PageHeader", "Los", "Titel", "Position", "Position2", "LMPosition",
                       "Vortext", "Text", "SaveText", "NettoSummary", "ZusDetail", "PageUebFooter",
                       // both spellings of the summary band: the copy list's would print at every step
                       "TitelLosSummary", "TiteLosSummary"};
    QStringList kept{"Kopf", "DetailBand", "Ende", "PageFooter", "Fuss2", "position"};
    // Appending is enough to keep the order: in the form, PageFooter comes after all the other
    // stored bands.
    if (c.FooterStored) {
      stored << "PageFooter";
      kept.removeOne(QStringLiteral("PageFooter"));
    }
    EXPECT_EQ(Hints(s.BandStore.get()), stored);
    EXPECT_EQ(Hints(s.DesignedReport), kept);

    TQRCustomBand* position = s.BandStore->FindBand(QStringLiteral("Position"));
    ASSERT_NE(position, nullptr);
    // All bands of the form are written with the same height, so every recorded height must equal
    // that of the Position band. The footer's stays 0 while the footer remains in the report.
    EXPECT_GT(s.PositionHeight, 0);
    EXPECT_EQ(s.PositionHeight, position->HeightUnits());
    EXPECT_EQ(s.LMPositionHeight, position->HeightUnits());
    EXPECT_EQ(s.ZusDetailHeight, position->HeightUnits());
    EXPECT_EQ(s.PageUebFooterHeight, position->HeightUnits());
    EXPECT_EQ(s.PageFooterHeight, c.FooterStored ? position->HeightUnits() : 0);
    EXPECT_TRUE(s.HasPosition2Band);
    EXPECT_TRUE(s.HasSaveTextBand);
    EXPECT_TRUE(s.FormBound);
    EXPECT_EQ(Progress, 70);
    // During binding only the sum tables are cleared; the other handlers are merely attached and
    // wait for their events.
    EXPECT_EQ(Calls, QStringList{"ClearSumTables"});
    EXPECT_TRUE(BTRVI::MailRecipient.isEmpty());

    // The band events: details, the totals band, the page bands, the text band's form feed.
    bool go = true;
    // Fires the events by hand, as no report is printed here. Detail bands must all have
    // OnNewPageForced; the other hooks are optional and are tested before the call.
    for (TQRCustomBand* b : s.BandStore->Bands()) {
      if (b->BandType() == report::rbDetail) {
        ASSERT_TRUE(b->OnNewPageForced) << b->Hint().toStdString();
        b->OnNewPageForced(b);
      }
      if (b->BeforePrint) b->BeforePrint(b, go);
      if (b->BeforePrintFF) b->BeforePrintFF(b, go);
    }
    for (TQRCustomBand* b : s.DesignedReport->Bands())
      if (b->BeforePrint) b->BeforePrint(b, go);
    EXPECT_TRUE(Calls.contains("DetailNewPageForced Position"));
    EXPECT_TRUE(Calls.contains("ComputeDocumentTotals NettoSummary"));
    EXPECT_TRUE(Calls.contains("PageBandBeforePrint 2.PageHeader"));
    EXPECT_TRUE(Calls.contains("PageBandBeforePrint PageUebFooter"));
    EXPECT_TRUE(Calls.contains("PageBandBeforePrint Fuss2"));
    // Holds in both cases: the footer keeps its page band event whether it was moved or not.
    EXPECT_TRUE(Calls.contains("PageBandBeforePrint PageFooter"));
    // Of the two page headers only "2.PageHeader" has the event.
    EXPECT_FALSE(Calls.contains("PageBandBeforePrint PageHeader"));
    // The list must hold this single entry, so neither Vortext nor SaveText may have got the form
    // feed event.
    EXPECT_EQ(Calls.filter(QStringLiteral("TextBandFormFeed")), QStringList{"TextBandFormFeed Text"});
    // DetailBand stays in the designed report, yet it needs the new page event like the stored
    // detail bands.
    TQRCustomBand* detail = s.DesignedReport->FindBand(QStringLiteral("DetailBand"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->OnNewPageForced);

    // This element lies inside the Vortext band, so finding it also shows that a band takes its
    // elements along into the store.
    auto* vortext = Element<TZRRichText>("Vor");
    ASSERT_NE(vortext, nullptr);
    EXPECT_TRUE(vortext->Platzhaltersetzen());
    ASSERT_TRUE(vortext->OnPlatzhalter);
    QString text;
    vortext->OnPlatzhalter(vortext, text);
    EXPECT_EQ(Calls.back(), QStringLiteral("ContactPlaceholder"));

    // The report's own events belong to the run now, not to the finder's list walk.
    TQuickRep* r = s.DesignedReport;
    // All five are checked first, because calling an empty handler would throw instead of failing
    // the test in a readable way.
    ASSERT_TRUE(r->BeforePrint && r->OnNeedData && r->OnStartPage && r->OnEndPage && r->AfterPreview);
    // Emptied so that the log then shows exactly these five calls in their order; OnNeedData is
    // the one that leads to HandleBandPrint.
    Calls.clear();
    r->BeforePrint(r, go);
    r->OnNeedData(r, go);
    r->OnStartPage(r);
    r->OnEndPage(r);
    r->AfterPreview(r);
    EXPECT_EQ(Calls, (QStringList{"ReportBeforePrint", "HandleBandPrint", "ReportStartPage", "ReportEndPage",
                                  "ReportAfterPreview"}));
  }
}

// Puts one element for each table name into a single band and binds it twice, with and without
// long texts.
TEST_F(BindingTest, ElementsPrintFromTheirTables) {
  QString labels;
  // Pairs each BaseName with the table its element must print from. The same map builds the labels
  // and later checks them.
  const std::map<QString, TVAccess*> byBase = {
      {QStringLiteral("Firmenstamm"), Binding.Tables.DBFIR}, {QStringLiteral("Dokumente"), Binding.Tables.DBFKT},
      {QStringLiteral("Personal"), Binding.Tables.DBPER},    {QStringLiteral("Los"), Binding.Tables.DBLOS},
      {QStringLiteral("Titel"), Binding.Tables.DBTITEL},     {QStringLiteral("Zahlungen"), Binding.Tables.DBZAHL},
      {QStringLiteral("Stückliste"), Binding.Tables.DBSTK},  {QStringLiteral("Massen"), Binding.Tables.DBMAS},
      {QStringLiteral("Kunden"), Binding.Tables.DBDEB},      {QStringLiteral("Position"), Binding.Tables.DBPOS},
      {QStringLiteral("Artikel"), &FinderTable},  // not in the table: keeps the finder's binding
  };
  for (const auto& [base, table] : byBase)
    labels += ElementText("TZRDBLabel", Prop("VarName", "L_" + base) + Prop("BaseName", base));
  labels += ElementText("TZRLabel", Prop("VarName", QStringLiteral("AdrTeilrechnung")) + Prop("Caption", QStringLiteral("x")));
  labels += ElementText("TZRDBLabel", Prop("VarName", QStringLiteral("AdrBelegDatum")) + Prop("BaseName", QStringLiteral("Dokumente")));
  labels += ElementText("TZRBarcode", Prop("VarName", QStringLiteral("Code")) + Prop("BaseName", QStringLiteral("Position")));
  // The expression names its base "Dokument", the labels above use "Dokumente"; both must end at
  // DBFKT.
  labels += ElementText("TZRExpr", Prop("VarName", QStringLiteral("SummeDok")) + Prop("BaseName", QStringLiteral("Dokument")));
  labels += ElementText("TZRExpr", Prop("VarName", QStringLiteral("SummePos")) + Prop("BaseName", QStringLiteral("Position")));
  const struct {
    const char* Doc;
    const char* Var;
  } riches[] = {{"Einleitungs-/Abschlußtext", "R_Einl"}, {"Zwischentext", "R_Zw"}, {"Los-Text", "R_Los"},
                {"Titel-Text", "R_Titel"}, {"Positions-Text", "R_Pos"}};
  // Rich text elements name their source in DocBaseName, not in BaseName as the labels do.
  for (const auto& r : riches)
    labels += ElementText("TZRRichText", Prop("VarName", QString::fromUtf8(r.Var)) + Prop("DocBaseName", QString::fromUtf8(r.Doc)));
  UseForm(BandText("Position", "rbDetail", labels));

  TVAccess longTexts;
  Binding.Options.PartNumber = 7;
  Binding.Options.BookingDate = QDate(2026, 3, 5);
  Binding.Options.EuroFactor = 1.95583;
  // The form file stays the same for both rounds; only the long text table and the option change,
  // and always together.
  for (const bool longTextsOpen : {false, true}) {
    SCOPED_TRACE(longTextsOpen ? "long texts open, mit Langtext" : "long texts closed");
    Binding.Tables.DBDTX = longTextsOpen ? &longTexts : nullptr;
    Binding.Options.WithLongText = longTextsOpen;
    ASSERT_TRUE(BindReportForm(Binding, Finder));

    for (const auto& [base, table] : byBase) {
      auto* label = Element<TZRDBLabel>(("L_" + base).toUtf8().constData());
      ASSERT_NE(label, nullptr) << base.toStdString();
      EXPECT_EQ(label->VAccess(), table) << base.toStdString();
    }
    // The designed caption "x" is replaced by the part number from the options.
    EXPECT_EQ(Element<TZRLabel>("AdrTeilrechnung")->Caption(), QStringLiteral("7"));
    // The booking date is printed with a two-digit year: 5 March 2026 becomes 05.03.26.
    EXPECT_EQ(Element<TZRDBLabel>("AdrBelegDatum")->Caption(), QStringLiteral("05.03.26"));
    EXPECT_EQ(Element<TZRBarcode>("Code")->VAccess(), Binding.Tables.DBPOS);

    auto* dok = Element<TZRExpr>("SummeDok");
    auto* pos = Element<TZRExpr>("SummePos");
    EXPECT_EQ(dok->VAccess(), Binding.Tables.DBFKT);
    EXPECT_EQ(pos->VAccess(), Binding.Tables.DBPOS);
    EXPECT_DOUBLE_EQ(dok->EuroFaktor(), 1.95583);
    // The sum is registered with the finder under its VarName, and after the second binding it is
    // still there once.
    EXPECT_EQ(Finder.SumNames.count(QStringLiteral("SummeDok")), 1);
    EXPECT_TRUE(dok->OnPrint);

    const TBindTables& t = Binding.Tables;
    TVAccess* dtx = longTextsOpen ? &longTexts : nullptr;
    // Introduction and intermediate texts share DBTEXT and get placeholders. Position texts have
    // the same side tables but no placeholders, while lot and title texts have their main table
    // only.
    const struct {
      const char* Var;
      TVAccess *VAccess, *Txt, *Rtf, *Dtx;
      bool Placeholder;
    } expected[] = {
        {"R_Einl", t.DBTEXT, t.DBPOSTXT, t.DBPOSRTFTXT, dtx, true},
        {"R_Zw", t.DBTEXT, t.DBPOSTXT, t.DBPOSRTFTXT, dtx, true},
        {"R_Los", t.DBLOS, nullptr, nullptr, nullptr, false},
        {"R_Titel", t.DBTITEL, nullptr, nullptr, nullptr, false},
        {"R_Pos", t.DBPOS, t.DBPOSTXT, t.DBPOSRTFTXT, dtx, false},
    };
    // The handler and the placeholder flag must agree: an element without placeholders gets no
    // handler either.
    for (const auto& e : expected) {
      SCOPED_TRACE(e.Var);
      auto* rich = Element<TZRRichText>(e.Var);
      ASSERT_NE(rich, nullptr);
      EXPECT_EQ(rich->VAccess(), e.VAccess);
      EXPECT_EQ(rich->TXTAccess.data(), e.Txt);
      EXPECT_EQ(rich->RTFAccess.data(), e.Rtf);
      EXPECT_EQ(rich->DTXAccess.data(), e.Dtx);
      EXPECT_EQ(rich->Platzhaltersetzen(), e.Placeholder);
      EXPECT_EQ(bool(rich->OnPlatzhalter), e.Placeholder);
    }
    // The position text gets this handler only in the round with long texts. Table and option
    // change together, so the test does not tell which of them decides.
    EXPECT_EQ(bool(Element<TZRRichText>("R_Pos")->ONFillStkLangtext), longTextsOpen);
  }
}

// Binds the same form under different print options and compares the labels that are then
// invisible.
TEST_F(BindingTest, PrintOptionsHideLabels) {
  const char* names[] = {"PosMenge", "PosEinheit", "PosEinzelpreis", "PosGesamtpreis", "StkEinzelpreis", "StkMenge",
                         "LMPosEinzelpreis", "LMPosGesamtpreis"};
  QString labels;
  // Raised before each use, so the eight labels stand at 20 to 90. LMPosEinzelpreis gets 80 and
  // LMPosGesamtpreis 90, which the last check of the loop relies on.
  int top = 10;
  for (const char* n : names)
    labels += ElementText("TZRLabel", Prop("VarName", QLatin1String(n)) + QStringLiteral(" Top = %1\n").arg(top += 10));
  UseForm(BandText("Position", "rbDetail", labels));
  // Single bits, so one number can tick several options: NoQty | Lmfgs | Prices is 1 + 2 + 16 =
  // 19.
  enum { NoQty = 1, Lmfgs = 2, Lump = 4, Split = 8, Prices = 16 };
  // Hidden must follow the order of names, as the result is collected in that order. StkMenge and
  // the two LMPos labels stay visible in every case.
  const struct {
    const char* Case;
    int Options;
    QStringList Hidden;
  } cases[] = {
      {"nothing ticked: only the bill-of-material price", 0, {"StkEinzelpreis"}},
      {"mit Preisen", Prices, {}},
      {"keine Mengen: position quantity and unit, not the bill of materials", NoQty | Prices, {"PosMenge", "PosEinheit"}},
      {"LMFGS getr.", Lmfgs | Prices, {"PosEinzelpreis", "PosGesamtpreis"}},
      {"Pauschalsumme", Lump | Prices, {"PosEinzelpreis", "PosGesamtpreis"}},
      {"the band engine's split", Split | Prices, {"PosEinzelpreis", "PosGesamtpreis"}},
      {"keine Mengen wins over the price options", NoQty | Lmfgs | Prices, {"PosMenge", "PosEinheit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // All five options are set in each round, so nothing is left over from the case before.
    TBindOptions& o = Binding.Options;
    o.NoQuantities = c.Options & NoQty;
    o.LmfgsSeparate = c.Options & Lmfgs;
    o.LumpSum = c.Options & Lump;
    o.LmfgsSplit = c.Options & Split;
    o.WithPrices = c.Options & Prices;
    ASSERT_TRUE(BindReportForm(Binding, Finder));  // the form is read afresh every time
    QStringList hidden;
    for (const char* n : names)
      if (!Element<TZRLabel>(n)->Visible()) hidden << QLatin1String(n);
    EXPECT_EQ(hidden, c.Hidden);
    // The two tops are recorded in every case, whatever the options hide.
    EXPECT_EQ(Binding.State.LMUnitPriceTop, Element<TZRLabel>("LMPosEinzelpreis")->TopUnits());
    EXPECT_EQ(Binding.State.LMTotalPriceTop, Element<TZRLabel>("LMPosGesamtpreis")->TopUnits());
    EXPECT_GT(Binding.State.LMTotalPriceTop, Binding.State.LMUnitPriceTop);
  }
}

// Sets the printer choices in the binding and reads them back as properties of the bound report.
TEST_F(BindingTest, PrinterStateIntoTheReport) {
  // The first three numbers are list indexes, the other three the codes expected in the report. A
  // bin index of -1 becomes 0 and 0 becomes 1, while the indexes 1 to 4 used here stay as they
  // are.
  const struct {
    int Paper, FirstBin, OtherBin;
    int PaperCode, FirstCode, OtherCode;
  } cases[] = {
      {0, -1, -1, 0, 0, 0},     // all as the printer has them
      {9, 0, 1, 9, 1, 1},       // A4; bin indexes 0 and 1 are both the first bin
      {119, 4, 2, 118, 4, 2},   // the table's second entry of Windows code 118
      {120, 3, -1, 256, 3, 0},  // user-defined size
  };
  for (const auto& c : cases) {
    UseForm(BandText("DetailBand", "rbDetail"));
    Binding.Printer.PrinterIndex = 2;
    Binding.Printer.FirstPage = 3;
    Binding.Printer.LastPage = 5;
    Binding.Printer.Copies = 2;
    Binding.Printer.Collate = false;
    Binding.Printer.PaperIndex = c.Paper;
    Binding.Printer.FirstBinIndex = c.FirstBin;
    Binding.Printer.OtherBinIndex = c.OtherBin;
    ASSERT_TRUE(BindReportForm(Binding, Finder));
    const TQuickRep* r = Binding.State.DesignedReport;
    EXPECT_EQ(r->IntProp("PrinterSettings.PrinterIndex"), 2);
    EXPECT_EQ(r->IntProp("PrinterSettings.FirstPage"), 3);
    EXPECT_EQ(r->IntProp("PrinterSettings.LastPage"), 5);
    EXPECT_EQ(r->IntProp("PrinterSettings.Copies"), 2);
    // The default is true, so a setting that was never written would fail here instead of passing
    // as false.
    EXPECT_FALSE(r->BoolProp("PrinterSettings.Collate", true));
    EXPECT_EQ(r->IntProp("PrinterSettings.PaperSize"), c.PaperCode) << c.Paper;
    // The default -9 keeps a missing property apart from the code 0, which is a valid result.
    EXPECT_EQ(r->IntProp("PrinterSettings.FirstPageOutputBin", -9), c.FirstCode) << c.FirstBin;
    EXPECT_EQ(r->IntProp("PrinterSettings.SecoundPageOutputBin", -9), c.OtherCode) << c.OtherBin;
    // Checks the paper table by itself too, so a failure shows whether the table or the binding is
    // wrong.
    EXPECT_EQ(TPaperTable::WindowsCode(c.Paper), c.PaperCode);
  }
}

// Runs MarkGaebPoints over masks and answers: when the question is asked, and what the report
// holds afterwards.
TEST(GaebNumberingTest, QuestionAndDigits) {
  const struct {
    const char* Case;
    // In these cases the question comes when the mask has at least three levels or when this value
    // is "1". "12PPPP" with "0" is not asked about, "12PP" with "1" is.
    const char* WithDots;
    const char* Mask;
    bool Asked;
    // The answer given if asked; it has no effect in the cases without a question.
    bool Yes;
    std::array<int, 6> Digits;
    bool Dots;
    // The third count again, returned separately: 3 for "1122333PPPPI", and 0 for "12PP", which
    // has no third level.
    int Level3;
  } cases[] = {
      {"no mask, read without dots", "", "", false, true, {}, false, 0},
      {"no mask, GAEB_mitPunkt 0", "0", "", false, true, {}, false, 0},
      {"two levels only", "0", "12PPPP", false, true, {}, false, 0},
      {"three levels, Yes", "", "1122333PPPPI", true, true, {2, 2, 3, 0, 4, 1}, true, 3},
      {"three levels, No", "", "1122333PPPPI", true, false, {}, false, 0},
      {"four levels, other characters count nowhere", "0", "11.22.33.44.PPP", true, true, {2, 2, 2, 2, 3, 0}, true, 2},
      {"read with dots, two levels", "1", "12PP", true, true, {1, 1, 0, 0, 2, 0}, true, 0},
  };
  TQuickRep report;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // The report is shared by all cases and starts each one with wrong values, as does level3, so
    // the zeros expected below must really have been written.
    report.GaebDigits = {9, 9, 9, 9, 9, 9};  // a previous run's
    report.GaebDots = true;
    int level3 = 7;
    QStringList asked;
    MarkGaebPoints(report, QString::fromUtf8(c.WithDots), QString::fromUtf8(c.Mask), level3,
                   [&](const QString& text) {
                     asked << text;
                     return c.Yes;
                   });
    EXPECT_EQ(asked.size(), c.Asked ? 1 : 0);
    // Only then is there an entry to look at; front() on an empty list is not allowed.
    if (c.Asked) {
      EXPECT_EQ(asked.front(), QStringLiteral("Die GAEB-Datei wurde ohne Punkte eingelesen.\r\n"
                                              "Sollen diese bei der Ausgabe wieder gesetzt werden?"));
    }
    EXPECT_EQ(report.GaebDigits, c.Digits);
    EXPECT_EQ(report.GaebDots, c.Dots);
    EXPECT_EQ(level3, c.Level3);
  }
  // The depth is the highest level in the mask, except that level 1 alone counts as none: "1PPP"
  // gives 0, "12PP" gives 2. Dots do not add to it.
  for (const auto& [mask, depth] : {std::pair{"", 0}, std::pair{"1PPP", 0}, std::pair{"12PP", 2},
                                    std::pair{"1122333PPPPI", 3}, std::pair{"11.22.33.44.PPP", 4}})
    EXPECT_EQ(GaebDepthOf(QLatin1String(mask)), depth) << mask;
}

// Binds the same file twice, then once more after it was deleted.
TEST_F(BindingTest, EveryRunBindsAfreshAndWithoutFormNothingRuns) {
  UseForm(BandText("Position", "rbDetail") + BandText("DetailBand", "rbDetail"));
  ASSERT_TRUE(BindReportForm(Binding, Finder));
  // This pointer is only compared, never followed, as the second binding may already have
  // destroyed the store.
  TZRQuickRep* firstStore = Binding.State.BandStore.get();
  // Holding a share keeps the first form alive, so it can still be examined after the second
  // binding replaced it in State.
  std::shared_ptr<TZRHostForm> firstHost = Binding.State.FormHost;
  ASSERT_TRUE(BindReportForm(Binding, Finder));
  EXPECT_NE(Binding.State.FormHost, firstHost);
  EXPECT_NE(Binding.State.BandStore.get(), firstStore);
  EXPECT_EQ(Hints(Binding.State.BandStore.get()), QStringList{"Position"});
  EXPECT_EQ(Hints(Binding.State.DesignedReport), QStringList{"DetailBand"});
  EXPECT_EQ(Hints(firstHost->Reports().front()), QStringList{"DetailBand"});  // the earlier form is untouched

  // The file disappears: the finder says so, the run has no form and nothing is hooked.
  QStringList messages;
  // Takes the finder's message without showing it; the fixture's TearDown removes the hook again.
  Messages::SetHook([&](const TMessageRecord& m) {
    messages << m.Text;
    return int(mrOk);
  });
  // The finder still has the file selected, so the next binding fails while loading and not for
  // want of a selection.
  ASSERT_TRUE(QFile::remove(QDir(Dir.path()).filePath(QStringLiteral("Rechnung.FDC"))));
  Calls.clear();
  EXPECT_FALSE(BindReportForm(Binding, Finder));
  // The state still held the form of the last successful binding; a failed one must clear it, or
  // the run would go on printing the old form.
  EXPECT_EQ(Binding.State.FormHost, nullptr);
  EXPECT_EQ(Binding.State.DesignedReport, nullptr);
  EXPECT_FALSE(Binding.State.FormBound);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_TRUE(Questions.isEmpty());
}

}  // namespace

// The chain walk: which band each element puts into print, in which order, and how faults in
// the chain end the walk with their messages.
#include <gtest/gtest.h>

#include <QImage>

#include "BandRecorder.h"
#include "ChainFixture.h"
#include "FormControll.h"

namespace {

const QString kSummariesMissing =
    QStringLiteral("Die Summen- und Abrechnungsbänder des Dokumentendrucks sind noch nicht verfügbar.");

// End stages that put "DocSummary" into print as the summary sequence and record the settlement.
struct TRecordingStages : TDocEndStages {
  QStringList* Calls;
  explicit TRecordingStages(QStringList* calls) : Calls(calls) {}
  void PrintSummaryBands(TDocBandEngine& e, bool& finished, bool& hold) override {
    *Calls << QStringLiteral("Summary");
    e.ReturnDetailBand();
    e.PutIntoPrint(e.FindStoredBand(QStringLiteral("DocSummary"), true));
    finished = true;
    hold = false;
  }
  void Stage(TDocBandEngine& e, const char* name) {
    *Calls << QString::fromLatin1(name) + QString::number(e.SettlementStage);
    ++e.SettlementStage;
  }
  void PrintSettlementHead(TDocBandEngine& e) override { Stage(e, "Head"); }
  void PrintSettlementRateSplit(TDocBandEngine& e) override { Stage(e, "RateSplit"); }
  void PrintSettlementInvoiceLine(TDocBandEngine& e) override { Stage(e, "InvoiceLine"); }
  void PrintSettlementInvoiceSummary(TDocBandEngine& e) override { Stage(e, "InvoiceSummary"); }
  void PrintSettlementPaymentLine(TDocBandEngine& e) override { Stage(e, "PaymentLine"); }
  void PrintSettlementPaymentSummary(TDocBandEngine& e) override { Stage(e, "PaymentSummary"); }
  void PrintSettlementEndSummary(TDocBandEngine& e) override { Stage(e, "EndSummary"); }
  void PrintSettlementRetention(TDocBandEngine& e) override { Stage(e, "Retention"); }
  void PrintSettlementDeductionLine(TDocBandEngine& e) override { Stage(e, "DeductionLine"); }
  void ApplyNormalRateVat(TDocBandEngine&) override { *Calls << QStringLiteral("NormalRateVat"); }
};

// Recording end stages that look at the engine first, inside the step that prints the summaries.
struct TProbingStages : TRecordingStages {
  std::function<void(TDocBandEngine&)>* Probe;
  TProbingStages(QStringList* calls, std::function<void(TDocBandEngine&)>* probe) : TRecordingStages(calls), Probe(probe) {}
  void PrintSummaryBands(TDocBandEngine& e, bool& finished, bool& hold) override {
    if (*Probe) (*Probe)(e);
    TRecordingStages::PrintSummaryBands(e, finished, hold);
  }
};

class DocBandChainTest : public TChainFixture {
 protected:
  void SetUp() override {
    TChainFixture::SetUp();
    StandardBands();
  }
  void UseRecordingStages() {
    TDocBandEngine::SetEndStagesFactory([this] { return std::make_unique<TRecordingStages>(&StageCalls); });
  }
  // Prints the project as the down-payment invoice of the part: the LINE01 of each text band.
  QStringList DownPaymentTexts(int part) {
    SetHeadField("ERSTEPOS", "0");
    Ctx.Run.DocType = QStringLiteral("AbschlRech");
    Ctx.Run.PartNumber = part;
    TDocBandEngine& e = MakeEngine();
    TBandRecorder rec(e, *Ctx.Designed, {"Text"});
    rec.Fields = {{Ctx.T.DBTEXT, "LINE01"}};
    EXPECT_TRUE(rec.Run());
    return rec.Log;
  }
  // Runs the report over the chain; the log of the watched hints without page starts.
  QStringList Print(const QStringList& watch, bool* printed = nullptr) {
    TDocBandEngine& e = Engine ? *Engine : MakeEngine();
    TBandRecorder rec(e, *Ctx.Designed, watch);
    rec.Run();
    EXPECT_FALSE(rec.Looped);
    if (printed) *printed = rec.Printed;
    Pages = 0;
    QStringList out;
    for (const QString& line : rec.Log)
      if (line == QLatin1String("NEWPAGE")) ++Pages;
      else out << line;
    return out;
  }
  QStringList StageCalls;
  int Pages = 0;
};

TEST_F(DocBandChainTest, PreTextPrintsFirstOnlyWhenTickedAndNowhereElseInTheChain) {
  Chain({Add(QLatin1Char('V')), AddText(), Add(QLatin1Char('V')), AddText()});
  for (const bool ticked : {true, false}) {
    Ctx.Set(QStringLiteral("VorText"), ticked);
    const QStringList expected = ticked ? QStringList{"Vortext", "Text", "Text"} : QStringList{"Text", "Text"};
    EXPECT_EQ(Print({"Vortext", "Text"}), expected) << ticked;
  }
  EXPECT_EQ(Ctx.Shown, (QStringList{kSummariesMissing, kSummariesMissing}));  // once in each run
}

TEST_F(DocBandChainTest, EmptyDocumentPrintsOnlyOnAKdaForm) {
  bool printed = true;
  Ctx.FormFile = QStringLiteral("/forms/Angebot_KDA.FDC");
  Print({}, &printed);
  EXPECT_TRUE(printed);
  EXPECT_TRUE(Ctx.Shown.filter(QStringLiteral("leer")).isEmpty());
  Ctx.FormFile = QStringLiteral("/forms/Angebot.FDC");
  Print({}, &printed);
  EXPECT_FALSE(printed);
  EXPECT_TRUE(Ctx.Shown.contains(
      QStringLiteral("Das Dokument ist leer; leere Dokumente druckt nur ein Formular mit „_KDA“ im Namen.")));
}

// A head whose first element is 0 or names no element of the document, while the document has
// elements: the chain is broken, not empty, and nothing is printed, also on a "_KDA" form.
TEST_F(DocBandChainTest, AHeadWithoutItsFirstElementIsABrokenChainNotAnEmptyDocument) {
  const int32_t a = AddText(), b = AddText();
  Chain({a, b});
  for (const QString& erste : {QStringLiteral("0"), QStringLiteral("99999999")}) {
    for (const char* form : {"/forms/Angebot.FDC", "/forms/Angebot_KDA.FDC"}) {
      SCOPED_TRACE(erste.toStdString() + " " + form);
      Ctx.Shown.clear();
      Ctx.FormFile = QString::fromLatin1(form);
      SetHeadField("ERSTEPOS", erste);
      bool printed = true;
      EXPECT_EQ(Print({"Text"}, &printed), QStringList());
      EXPECT_FALSE(printed);
      EXPECT_EQ(Ctx.Shown, QStringList{QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: der Dokumentkopf "
                                                      "nennt als erstes Element %1, das Dokument hat aber Elemente. "
                                                      "Das Dokument wird nicht gedruckt.")
                                           .arg(erste)});
    }
  }
}

TEST_F(DocBandChainTest, UnreadableHeadStopsTheReportWithItsStatus) {
  Chain({AddText()});
  Ctx.Run.HeadPosition = 999999;
  bool printed = true;
  Print({}, &printed);
  EXPECT_FALSE(printed);
  ASSERT_EQ(Ctx.Shown.size(), 1);
  EXPECT_TRUE(Ctx.Shown[0].startsWith(QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status ")));
}

TEST_F(DocBandChainTest, DownPaymentInvoicePrintsTheTextChainOfItsPartOnly) {
  const int32_t p1 = Add(QLatin1Char('R'), {{"LOSNR", "1"}, {"TITELNR", "00001"}});
  Chain({p1});
  const int32_t r1 = Add(QLatin1Char('R'), {{"LOSNR", "2"}, {"TITELNR", "00001"}, {"LINE01", "Abschlag 2"}});
  const int32_t r2 = Add(QLatin1Char('R'), {{"LOSNR", "2"}, {"TITELNR", "A"}, {"LINE01", "Schluss 2"}});
  Link(r1, r2);
  EXPECT_EQ(DownPaymentTexts(2), (QStringList{"Text LINE01=Abschlag 2", "Text LINE01=Schluss 2"}));

  Ctx.Run.PartNumber = 3;
  bool printed = true;
  Print({}, &printed);
  EXPECT_FALSE(printed);
}

TEST_F(DocBandChainTest, DownPaymentInvoiceFindsItsTextAsTheEditorStoresIt) {
  // The editor's invoice-text band stores the head text of a part with LOSNR left- and TITELNR
  // right-justified.
  const int32_t r1 = Add(QLatin1Char('R'), {{"LOSNR", "2 "},
                                            {"TITELNR", TForm_Controll::JustifyKey(QStringLiteral("00000"), 10)},
                                            {"LINE01", "Abschlag 2"}});
  Link(r1, 0);
  EXPECT_EQ(DownPaymentTexts(2), (QStringList{"Text LINE01=Abschlag 2"}));
}

TEST_F(DocBandChainTest, AlternativeTitleNeedsTheAlternativeBox) {
  report::TQRCustomBand* title = Ctx.Store->FindBand(QStringLiteral("Titel"));
  Label(title, QStringLiteral("TitelStatus"), QStringLiteral("x"));
  Chain({Add(QLatin1Char('T'), {{"LOSNR", "01"}, {"TITELNR", "01"}, {"T_BEZ1", "Heizung"}, {"T_STATUS", "1"}}),
         AddPosition("01", "01", 2), AddText(QLatin1Char('X'), "01", "01")});
  for (const bool with : {true, false}) {
    Ctx.Set(QStringLiteral("Alternativ"), with);
    TDocBandEngine& e = Engine ? *Engine : MakeEngine();
    TBandRecorder rec(e, *Ctx.Designed, {"Titel", "Text"});
    rec.Elements = {QStringLiteral("TitelStatus")};
    ASSERT_TRUE(rec.Run());
    EXPECT_EQ(rec.Log, (with ? QStringList{"Titel TitelStatus=alternativ", "Text"} : QStringList{})) << with;
    EXPECT_EQ(e.TitleList, QStringList{"01 | 01"});
    EXPECT_EQ(e.TitleTexts, QStringList{"alt:Heizung"});
  }
}

TEST_F(DocBandChainTest, PageFeedsSkipTheFirstLotAndTheFirstTitleAfterALot) {
  Ctx.Set(QStringLiteral("LosVorschub"), true);
  Ctx.Set(QStringLiteral("TitelVorschub"), true);
  Chain({Add(QLatin1Char('L'), {{"LOSNR", "01"}}), Add(QLatin1Char('T'), {{"LOSNR", "01"}, {"TITELNR", "01"}}),
         AddPosition("01", "01", 1), Add(QLatin1Char('T'), {{"LOSNR", "01"}, {"TITELNR", "02"}}),
         AddPosition("01", "02", 1), Add(QLatin1Char('L'), {{"LOSNR", "02"}}),
         Add(QLatin1Char('T'), {{"LOSNR", "02"}, {"TITELNR", "01"}}), AddPosition("02", "01", 1)});
  EXPECT_EQ(Print({"Los", "Titel"}), (QStringList{"Los", "Titel", "Titel +FF", "Los +FF", "Titel"}));
  EXPECT_EQ(Pages, 2);
  EXPECT_EQ(Engine->LotList, (QStringList{"01", "02"}));
  EXPECT_EQ(Engine->TitleList, (QStringList{"01 | 01", "01 | 02", "02 | 01"}));
}

TEST_F(DocBandChainTest, EmptyLotPrintsOnlyWithZeroQuantities) {
  Chain({Add(QLatin1Char('L'), {{"LOSNR", "01"}, {"L_BEZ1", "Leer"}}), AddPosition("01", "", 0),
         Add(QLatin1Char('L'), {{"LOSNR", "02"}, {"L_BEZ1", "Keller"}, {"L_BEZ2", "Nord"}}), AddPosition("02", "", 3)});
  for (const bool zero : {false, true}) {
    Ctx.Set(QStringLiteral("NullMenge"), zero);
    EXPECT_EQ(Print({"Los"}), (zero ? QStringList{"Los", "Los"} : QStringList{"Los"}));
    EXPECT_EQ(Engine->LotList, (zero ? QStringList{"01", "02"} : QStringList{"02"}));
    EXPECT_EQ(Engine->LotTexts.last(), QStringLiteral("Keller\r\nNord"));
  }
}

TEST_F(DocBandChainTest, PrintRangeLeavesElementsOut) {
  const int32_t a = AddText(), b = AddText(), c = AddText();
  Chain({a, b, c});
  Ctx.Deselected = {b};
  MakeEngine();
  TBandRecorder rec(*Engine, *Ctx.Designed, {"Text"});
  rec.Fields = {{Ctx.T.DBTEXT, "SELBST"}};
  ASSERT_TRUE(rec.Run());
  EXPECT_EQ(rec.Log, (QStringList{QStringLiteral("Text SELBST=%1").arg(a), QStringLiteral("Text SELBST=%1").arg(c)}));
}

TEST_F(DocBandChainTest, PictureIsLoadedPlacedOrReportedMissing) {
  auto* image = new TZRImage(FHost.get());
  report::TQRCustomBand* picture = Ctx.Store->FindBand(QStringLiteral("Picture"));
  picture->InsertChild(image);
  QImage png(8, 6, QImage::Format_RGB32);
  png.fill(Qt::red);
  ASSERT_TRUE(png.save(BTRVI::RootPath + QStringLiteral("bild.png")));
  struct TCase {
    const char* Line;
    bool Loads;
  } cases[] = {{"#bild.png", true}, {"#fehlt.png", false}, {"#C:\\bilder\\bild.png", false}, {"kein Bild", false}};
  for (const TCase& c : cases) {
    Ctx.Shown.clear();
    const int32_t b = Add(QLatin1Char('B'), {{"LINE01", c.Line}, {"Pic_Top", "4"}, {"Pic_Left", "8"},
                                             {"Pic_Width", "96"}, {"Pic_Hight", "48"}});
    Chain({b});
    MakeEngine();
    TBandRecorder rec(*Engine, *Ctx.Designed, {"Picture"});
    ASSERT_TRUE(rec.Run());
    EXPECT_EQ(rec.Log, QStringList{"Picture"}) << c.Line;
    EXPECT_EQ(!image->Picture().isNull(), c.Loads) << c.Line;
    const bool named = QByteArray(c.Line).startsWith('#');
    EXPECT_EQ(Ctx.Shown.contains(QStringLiteral("Bild konnte nicht gelesen werden!")), named && !c.Loads) << c.Line;
    if (named) {
      EXPECT_EQ(image->IntProp("Top"), 4);
      EXPECT_EQ(image->IntProp("Height"), 48);
      EXPECT_EQ(picture->IntProp("Height"), 54);
    }
  }
}

TEST_F(DocBandChainTest, PartPaymentEntryEndsTheChainOnlyAtItsEnd) {
  const int32_t a = AddText(), z = Add(QLatin1Char('Z')), b = AddText();
  Chain({a, z, b});
  EXPECT_EQ(Print({"Text"}), (QStringList{"Text", "Text"}));
  Chain({a, z});
  EXPECT_EQ(Print({"Text"}), QStringList{"Text"});
}

TEST_F(DocBandChainTest, ClosingTextPrintsAfterTheSummaryOnlyWithEndtext) {
  UseRecordingStages();
  Chain({AddText(), AddText(QLatin1Char('A'))});
  EXPECT_EQ(Print({"Text", "DocSummary"}), (QStringList{"Text", "DocSummary", "Text"}));
  Ctx.Set(QStringLiteral("EndText"), false);
  EXPECT_EQ(Print({"Text", "DocSummary"}), (QStringList{"Text", "DocSummary"}));
  EXPECT_EQ(StageCalls, (QStringList{"Summary", "Summary"}));
}

TEST_F(DocBandChainTest, VobSettlementRunsItsStagesInOrderOnLaterParts) {
  UseRecordingStages();
  Chain({AddText()});
  Ctx.Set(QStringLiteral("Abrechn"), true);
  Ctx.Run.DocType = QStringLiteral("SchlussRech");
  Ctx.Run.PartNumber = 1;
  Print({});
  EXPECT_EQ(StageCalls, QStringList{"Summary"});
  EXPECT_TRUE(Ctx.Option(u"Abrechn"));
  StageCalls.clear();
  Ctx.Run.PartNumber = 2;
  Print({});
  EXPECT_EQ(StageCalls, (QStringList{"Summary", "NormalRateVat", "Head1", "RateSplit2", "InvoiceLine3",
                                     "InvoiceSummary4", "PaymentLine5", "PaymentSummary6", "EndSummary7",
                                     "Retention8", "DeductionLine9"}));
  EXPECT_FALSE(Ctx.Option(u"Abrechn"));
}

TEST_F(DocBandChainTest, TwoRunsPrintAlikeAndStartFromTheirOwnState) {
  Chain({Add(QLatin1Char('L'), {{"LOSNR", "01"}}), AddPosition("01", "", 1), AddText(QLatin1Char('X'), "01")});
  const QStringList first = Print({"Los", "Text"});
  EXPECT_EQ(first, (QStringList{"Los", "Text"}));
  const int32_t lastAfterFirst = Engine->LastPositionRecord;
  Engine->LastPositionRecord = 4711;
  Engine->PendingCarryOver = 12.5;
  EXPECT_EQ(Print({"Los", "Text"}), first);
  // The second run starts afresh: it ends on the same position as the first, not on the stale one.
  EXPECT_EQ(Engine->LastPositionRecord, lastAfterFirst);
  EXPECT_NE(Engine->LastPositionRecord, 4711);
  EXPECT_EQ(Engine->CarryOverSum, 0);
  EXPECT_EQ(Engine->LotList, QStringList{"01"});
}

// A step hands its detail band back by the band's type, which the run takes once per band: a
// band whose type changed between two runs, or a band put in place of a deleted one, is handed
// back by its type of the new run, as an engine made afresh does.
TEST_F(DocBandChainTest, DetailBandsHandedBackByTheirTypeOfTheRun) {
  Chain({Add(QLatin1Char('L'), {{"LOSNR", "01"}}), AddText(QLatin1Char('X'), "01"), AddText(QLatin1Char('X'), "01"),
         AddPosition("01", "", 1)});
  const QStringList watch{"Los", "Text", "Position"};
  const QStringList first = Print(watch);
  EXPECT_EQ(first, (QStringList{"Los", "Text", "Text", "Position"}));
  report::TQRCustomBand* text = nullptr;
  for (report::TQRCustomBand* b : Ctx.Store->Bands())
    if (b->Hint() == QLatin1String("Text")) text = b;
  ASSERT_NE(text, nullptr);
  auto compare = [&](const char* what) {
    const QStringList reused = Print(watch);
    Engine.reset();
    const int reusedBands = int(Ctx.Designed->Bands().size());
    EXPECT_EQ(Print(watch), reused) << what;
    EXPECT_EQ(int(Ctx.Designed->Bands().size()), reusedBands) << what;
    return reused;
  };
  text->SetBandType(report::rbSubDetail);  // not handed back as a detail band any more
  const QStringList changed = compare("type changed");
  EXPECT_NE(changed, first);
  text->SetBandType(report::rbDetail);
  EXPECT_EQ(compare("type back"), first);
  delete text;
  Band(QStringLiteral("Text"), report::rbSubDetail);
  EXPECT_EQ(compare("band made anew"), changed);
}

TEST_F(DocBandChainTest, ChainLinkedBackEndsTheWalkWithAMessage) {
  const int32_t a = AddText(), b = AddText(), c = AddText();
  Chain({a, b, c});
  Link(c, b);
  EXPECT_EQ(Print({"Text"}), (QStringList{"Text", "Text", "Text"}));
  EXPECT_TRUE(Ctx.Shown.contains(QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft (Element %1 mehrfach "
                                                "verkettet). Der Druck endet hier.")
                                     .arg(b)));
  EXPECT_TRUE(Ctx.Shown.contains(kSummariesMissing));  // the end stages still ran
}

// An element of another project behind a damaged link ends the print with the chain message;
// the other project's elements are not printed.
TEST_F(DocBandChainTest, ALinkIntoAnotherProjectEndsThePrintWithAMessage) {
  const int32_t a = AddText(), b = AddText(), c = AddText(), d = AddText();
  Chain({a, b, c, d});
  SetField(c, "KOMMNR", TForm_Controll::LeftJustify(QStringLiteral("2002"), 10));
  SetField(d, "KOMMNR", TForm_Controll::LeftJustify(QStringLiteral("2002"), 10));
  EXPECT_EQ(Print({"Text"}), (QStringList{"Text", "Text"}));
  EXPECT_TRUE(Ctx.Shown.contains(QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft (Element %1 gehört zu "
                                                "einem anderen Projekt). Der Druck endet hier.")
                                     .arg(c)))
      << Ctx.Shown.join(QLatin1Char('|')).toStdString();
}

// A head whose first element was left on the old first one after an insert in front of it: the
// print starts from the chain's true first element.
TEST_F(DocBandChainTest, AStaleFirstElementOfTheHeadPrintsTheWholeChain) {
  const int32_t a = AddText(), b = AddText(), c = AddText();
  Chain({a, b, c});
  SetHeadField("ERSTEPOS", QString::number(b));
  EXPECT_EQ(Print({"Text"}), (QStringList{"Text", "Text", "Text"}));
}

// An element of an unknown kind letter prints nothing and is named; the walk goes on past it.
TEST_F(DocBandChainTest, AnElementOfAnUnknownKindIsNamed) {
  const int32_t a = AddText(), odd = Add(QLatin1Char('Q'), {}), c = AddText();
  Chain({a, odd, c});
  EXPECT_EQ(Print({"Text"}), (QStringList{"Text", "Text"}));
  EXPECT_TRUE(Ctx.Shown.contains(
      QStringLiteral("Element %1 des Dokuments hat die unbekannte Art „Q“ und wird nicht gedruckt.").arg(odd)))
      << Ctx.Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(DocBandChainTest, MissingElementIsReportedAndTheEndStagesStillRun) {
  UseRecordingStages();
  const int32_t a = AddText(), b = AddText(), c = AddText();
  Chain({a, b, c});
  Remove(b);
  EXPECT_EQ(Print({"Text", "DocSummary"}), (QStringList{"Text", "DocSummary"}));
  ASSERT_EQ(Ctx.Shown.size(), 1);
  EXPECT_TRUE(Ctx.Shown[0].startsWith(QStringLiteral("Element %1 des Dokuments fehlt (Status ").arg(b)));
  EXPECT_TRUE(Ctx.Shown[0].endsWith(QStringLiteral("); das Dokument wird unvollständig gedruckt.")));
}

TEST_F(DocBandChainTest, ElementDeletedByAnotherWorkstationDuringTheRun) {
  const int32_t a = AddText(), b = AddText(), c = AddText(), d = AddText();
  Chain({a, b, c, d});
  MakeEngine();
  TBandRecorder rec(*Engine, *Ctx.Designed, {"Text"});
  auto other = Open(21);
  bool deleted = false;
  Label(Ctx.Store->FindBand(QStringLiteral("Text")), QStringLiteral("T"))->OnPrint = [&](report::TQRPrintable*, QString&) {
    if (deleted) return;
    other->SetPosition(c);
    ASSERT_EQ(other->GetDirect(), 0);
    ASSERT_EQ(other->Delete(), 0);
    deleted = true;
  };
  ASSERT_TRUE(rec.Run());
  EXPECT_EQ(rec.Log, (QStringList{"Text", "Text"}));
  EXPECT_EQ(Ctx.Shown.filter(QStringLiteral("Element %1 des Dokuments fehlt").arg(c)).size(), 1);
}

TEST_F(DocBandChainTest, UnreadableElementBeforeTheLastTextPrintsNoOldLotSummary) {
  Ctx.Set(QStringLiteral("LosSumme"), true);
  const int32_t last = AddText(QLatin1Char('A'), "01");
  Chain({Add(QLatin1Char('L'), {{"LOSNR", "01"}}), AddPosition("01", "", 1), last});
  SetField(last, "VOR", QStringLiteral("999"));
  Print({"Text"});
  EXPECT_TRUE(Ctx.Shown.filter(QStringLiteral("Element 999 des Dokuments fehlt")).size() == 1);
  EXPECT_TRUE(Ctx.Shown.filter(QStringLiteral("Los- und Titelsummen")).isEmpty());
}

TEST_F(DocBandChainTest, ManyLotsAndTitlesKeepTheirListsAndSums) {
  std::vector<int32_t> chain;
  for (int i = 1; i <= 300; ++i) {
    const QString lot = QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0'));  // two characters
    chain.push_back(Add(QLatin1Char('L'), {{"LOSNR", lot}}));
    chain.push_back(AddPosition(lot, "", 1));
  }
  Chain(chain);
  Print({});
  ASSERT_EQ(Engine->LotList.size(), 300);
  EXPECT_EQ(Engine->LotList.last(), QStringLiteral("00"));
  TDocBandEngine::At(Engine->LotSums, 250) = 12.5;
  TDocBandEngine::At(Engine->TitleHasQuantity, 600) = 1;
  EXPECT_TRUE(Engine->AnyLotSum(250));
  EXPECT_FALSE(Engine->AnyLotSum(251));
  EXPECT_TRUE(Engine->AnyTitleSum(600));
  EXPECT_FALSE(Engine->AnyTitleSum(601));
  EXPECT_EQ(Engine->LotSums[250], 12.5);
}

TEST_F(DocBandChainTest, NextElementKindReadsAheadAndStaysOnTheElement) {
  const int32_t a = AddText(), b = Add(QLatin1Char('L'), {{"LOSNR", "01"}});
  Chain({a, b});
  TDocBandEngine& e = MakeEngine();
  ASSERT_EQ(e.ReadAt(*Ctx.T.DBPOS, a), 0);
  EXPECT_EQ(e.NextElementKind(), QLatin1Char('L'));
  EXPECT_EQ(Ctx.T.DBPOS->Position(), a);
  ASSERT_EQ(e.ReadAt(*Ctx.T.DBPOS, b), 0);
  EXPECT_EQ(e.NextElementKind(), QLatin1Char('e'));
}

// The engine keeps the option answers of a run by the keys' places in the dialog's table: every
// key as stored is found at its place, any other spelling at none (and asked of the context).
TEST(DocBandOptionIndex, StoredKeysAtTheirPlaceOtherSpellingsNowhere) {
  for (size_t i = 0; i < docprint::kOptionDefs.size(); ++i) {
    const QString key = QLatin1String(docprint::kOptionDefs[i].Key);
    EXPECT_EQ(TDocBandEngine::OptionIndex(key), int(i)) << docprint::kOptionDefs[i].Key;
    for (const QString& other : {key.toLower(), key.toUpper(), key + QLatin1Char('x'), key.chopped(1),
                                 QLatin1Char(' ') + key, key + QStringLiteral("Kum"), QString()}) {
      int want = -1;
      for (size_t j = 0; j < docprint::kOptionDefs.size(); ++j)
        if (other == QLatin1String(docprint::kOptionDefs[j].Key)) want = int(j);
      EXPECT_EQ(TDocBandEngine::OptionIndex(other), want) << other.toStdString();
    }
  }
}

// In the steps of a run every box answers what the context answers for that run (kept from step
// to step): also in a run after every box changed, for other spellings, and at once after the
// engine unticked a box. Outside the steps of a run the context answers.
TEST_F(DocBandChainTest, OptionAnswersInARunAreThoseOfItsBoxes) {
  std::function<void(TDocBandEngine&)> probe;
  TDocBandEngine::SetEndStagesFactory([&] { return std::make_unique<TProbingStages>(&StageCalls, &probe); });
  Chain({AddPosition("", "", 1), AddText(), AddPosition("", "", 2)});
  int probed = 0;
  probe = [&](TDocBandEngine& e) {
    ++probed;
    for (const docprint::TOptionDef& def : docprint::kOptionDefs) {
      const QString key = QLatin1String(def.Key);
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(e.Option(key), Ctx.Option(key)) << def.Key;
        EXPECT_EQ(e.Option(key.toUpper()), Ctx.Option(key.toUpper())) << def.Key;
      }
    }
    // Keys as template arguments (their places looked up once): the same answers, also for a
    // spelling not stored, an unknown key and after an untick.
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(e.Option<u"Kurztext">(), Ctx.Option(u"Kurztext"));
      EXPECT_EQ(e.Option<u"LM">(), Ctx.Option(u"LM"));
      EXPECT_EQ(e.Option<u"Nachtrag">(), Ctx.Option(u"Nachtrag"));
      EXPECT_EQ(e.Option<u"kurztext">(), Ctx.Option(u"kurztext"));
      EXPECT_EQ(e.Option<u"KeinSchalter">(), Ctx.Option(u"KeinSchalter"));
    }
    EXPECT_TRUE(e.Option<u"TextPos">());
    EXPECT_TRUE(e.Option(u"TextPos"));
    e.Untick(u"TextPos");
    EXPECT_FALSE(e.Option(u"TextPos"));
    EXPECT_FALSE(e.Option<u"TextPos">());
  };
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    for (const docprint::TOptionDef& def : docprint::kOptionDefs)
      Ctx.Set(QLatin1String(def.Key), run % 2 == 0 ? def.Default : !def.Default);
    Ctx.Set(QStringLiteral("TextPos"), true);
    probed = 0;
    Print({});
    EXPECT_GE(probed, 1);
    Ctx.Set(QStringLiteral("Kurztext"), !Ctx.Option(u"Kurztext"));
    EXPECT_EQ(Engine->Option(u"Kurztext"), Ctx.Option(u"Kurztext"));
    EXPECT_EQ(Engine->Option<u"Kurztext">(), Ctx.Option(u"Kurztext"));
  }
}

// The state kept on the engine by type: one object per type and engine, the same on every
// call, whatever other types were asked in between and in which order.
struct TStateA {
  int Value = 1;
};
struct TStateB {
  double Value = 2;
};
TEST_F(DocBandChainTest, StateIsOnePerTypeAndEngine) {
  TDocBandEngine& one = MakeEngine();
  TDocBandEngine two(Ctx);
  TStateB& b2 = two.State<TStateB>();
  TStateA& a1 = one.State<TStateA>();
  TStateB& b1 = one.State<TStateB>();
  a1.Value = 10;
  b1.Value = 20;
  EXPECT_NE(static_cast<void*>(&a1), static_cast<void*>(&b1));
  EXPECT_NE(&b1, &b2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&one.State<TStateA>(), &a1);
    EXPECT_EQ(&one.State<TStateB>(), &b1);
    EXPECT_EQ(&two.State<TStateB>(), &b2);
  }
  EXPECT_EQ(two.State<TStateA>().Value, 1);
  EXPECT_EQ(b2.Value, 2);
  EXPECT_EQ(one.State<TStateA>().Value, 10);
  EXPECT_EQ(one.State<TStateB>().Value, 20);
}

}  // namespace

// The position band on the shipped offer form, offscreen, driven as a user drives it: values
// typed into its edits, the focus moved out of the band, and the stored record checked.
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <vector>

#include "BTRVIParams.h"
#include "PosBandFixture.h"
#include "PosBandForm.h"

TEST_F(PosBandTest, ControlsStandWhereTheFormPrintsTheFields) {
  InsertHead();
  TZRPosBand* band = MakeBand(0);
  EXPECT_EQ(band->Kind, QLatin1Char('P'));
  EXPECT_EQ(band->SetZoom, 250);
  for (QWidget* w : std::initializer_list<QWidget*>{band->NumberEdit(), band->QuantityEdit(), band->UnitEdit(),
                                                    band->TextEdit(), band->PriceEdit(), band->TotalEdit()}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_EQ(w->parentWidget(), band);
    EXPECT_TRUE(w->isVisible());
    EXPECT_GT(w->width(), 0);
  }
  EXPECT_EQ(band->NumberEdit()->MaxLength(), 10);
  EXPECT_FALSE(band->TotalEdit()->isEnabled());
  EXPECT_TRUE(band->PriceEdit()->toolTip().startsWith("Festpreis = F7"));
  EXPECT_TRUE(band->UnitEdit()->toolTip().startsWith("Einheiten: 1="));
  EXPECT_TRUE(band->UnitEdit()->toolTip().endsWith("; Auswahl auch per Kontextmenü"));
  // The columns follow the form from left to right.
  EXPECT_LT(band->NumberEdit()->x(), band->QuantityEdit()->x());
  EXPECT_LT(band->TextEdit()->x(), band->PriceEdit()->x());
  EXPECT_LT(band->PriceEdit()->x(), band->TotalEdit()->x());
}

TEST_F(PosBandTest, TypedPositionIsStoredWithItsTotalWhenLeft) {
  InsertHead();
  const int32_t lot = Append('L', QStringLiteral("01"), QString(), QString());
  TZRPosBand* band = MakeBand(0, lot);
  bool tooLong = false;
  EXPECT_EQ(band->NumberEdit()->text(), PosNumbering::NewNumber(QStringLiteral("01.000"), tooLong));
  int totalChanged = 0;
  band->OnGPreisChanged = [&totalChanged](QObject*) { ++totalChanged; };

  Type(band->QuantityEdit(), QStringLiteral("3"), false);
  Type(band->PriceEdit(), QStringLiteral("12"));
  ASSERT_NE(band->RecordPosition(), 0) << Shown.join(QLatin1Char('|')).toStdString();
  const int32_t at = band->RecordPosition();
  EXPECT_DOUBLE_EQ(Num(at, "MENGE01"), 3);
  EXPECT_DOUBLE_EQ(Num(at, "PREIS1"), 12);
  EXPECT_DOUBLE_EQ(Num(at, "GESAMT"), 36);
  EXPECT_EQ(Text(at, "FESTON1"), "True");  // typed where nothing was calculated
  EXPECT_EQ(Text(at, "KZ"), "P");
  EXPECT_EQ(Text(at, "LOSNR"), "01");
  EXPECT_EQ(Text(at, "POSNR"), band->NumberEdit()->text());
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("POSNR")), TForm_Controll::JustifyKey(band->NumberEdit()->text(), 10));
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(totalChanged, 1);

  // Left again without a change: no second notice; a new quantity: one more.
  Focus(band->QuantityEdit());
  Leave();
  EXPECT_EQ(totalChanged, 1);
  Type(band->QuantityEdit(), QStringLiteral("4"));
  EXPECT_DOUBLE_EQ(Num(at, "GESAMT"), 48);
  EXPECT_EQ(totalChanged, 2);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// Quantity, price and total are six-byte reals: past the largest amount they hold to the cent a
// typed or computed value is refused with a message and nothing is stored; at it, it stands.
TEST_F(PosBandTest, AnAmountPastWhatThePositionHoldsIsNotStored) {
  InsertHead();
  const int32_t lot = Append('L', QStringLiteral("01"), QString(), QString());
  TZRPosBand* band = MakeBand(0, lot);
  Type(band->QuantityEdit(), QStringLiteral("3"), false);
  Type(band->PriceEdit(), QStringLiteral("12"));
  const int32_t at = band->RecordPosition();
  ASSERT_NE(at, 0);
  struct Case {
    const char* Name;
    const char* Quantity;
    const char* Price;
    bool Stored;
  } cases[] = {
      {"quantity past the limit", "1000000000000000", "1", false},
      {"price past the limit", "1", "8589934592", false},
      {"total past the limit", "1000000", "100000", false},
      {"negative quantity past the limit", "-8589934592", "1", false},
      {"at the limit", "1", "8589934591,99", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown.clear();
    Type(band->QuantityEdit(), QString::fromLatin1(c.Quantity), false);
    Type(band->PriceEdit(), QString::fromLatin1(c.Price));
    if (c.Stored) {
      EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
      // The field's text shows 11 digits; the stored real holds the cent.
      Num(at, "GESAMT");
      const TVAField* total = Pos->FindField(QStringLiteral("GESAMT"));
      ASSERT_NE(total, nullptr);
      EXPECT_EQ(std::llround(TVAFieldCodec::ToDouble(*total, Pos->Buffer(), Pos->RecordLength()) * 100),
                858993459199LL);
      EXPECT_EQ(band->TotalEdit()->text(), QStringLiteral("8.589.934.591,99"));
    } else {
      ASSERT_FALSE(Shown.isEmpty());
      EXPECT_EQ(Shown.back(), TZRPosBand::AmountTooLargeText());
      EXPECT_DOUBLE_EQ(Num(at, "MENGE01"), 3);
      EXPECT_DOUBLE_EQ(Num(at, "PREIS1"), 12);
      EXPECT_DOUBLE_EQ(Num(at, "GESAMT"), 36);
    }
  }
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PosBandTest, NumberTooLongToCountUpAsksForAManualOne) {
  InsertHead();
  Append('L', QStringLiteral("01"), QString(), QString());
  Append('T', QStringLiteral("01"), QStringLiteral("01.02"), QString());
  const int32_t last = Append('P', QStringLiteral("01"), QStringLiteral("01.02"), QStringLiteral("01.02.9999"));
  TZRPosBand* band = MakeBand(0, last);
  EXPECT_EQ(band->NumberEdit()->text(), "001?");
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], PosNumbering::TooLongText());
}

TEST_F(PosBandTest, DuplicateNumberBringsTheQuery) {
  InsertHead();
  const int32_t first = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"));
  const int32_t second = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0002"));
  struct TCase {
    const char* Name;
    QStringList Answers;  // empty text: cancel
    QString Number;       // shown afterwards
    QString Message;
  };
  const std::vector<TCase> cases = {
      {"a free number ends the query", {QStringLiteral("0003")}, QStringLiteral("0003"), QString()},
      {"eleven characters restore the old number", {QStringLiteral("00000000004")}, QStringLiteral("0002"),
       QStringLiteral("Die Positionsnummer darf 10 Stellen nicht überschreiten.")},
      {"the same number again changes nothing", {QStringLiteral("0002")}, QStringLiteral("0002"),
       QStringLiteral("Die Positionsnummer wurde nicht geändert.")},
      {"a used number asks again", {QStringLiteral("0001"), QStringLiteral("0005")}, QStringLiteral("0005"), QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown.clear();
    QStringList captions;
    int asked = 0;
    TZRPosBand::InputQuery() = [&](const QString& caption, const QString& prompt, QString& text) {
      captions << caption;
      EXPECT_EQ(prompt, "Geben Sie eine andere Pos.-Nr. ein.");
      EXPECT_EQ(text, "0002");
      if (asked >= c.Answers.size()) return false;
      text = c.Answers[asked++];
      return true;
    };
    TZRPosBand* band = MakeBand(second);
    Type(band->NumberEdit(), QStringLiteral("0001"));
    ASSERT_FALSE(captions.isEmpty());
    EXPECT_EQ(captions[0], "Doppelte Pos.-Nr. (0001)");
    EXPECT_EQ(asked, c.Answers.size());
    EXPECT_EQ(band->NumberEdit()->text(), c.Number);
    if (!c.Message.isEmpty()) {
      EXPECT_TRUE(Shown.contains(c.Message)) << Shown.join(QLatin1Char('|')).toStdString();
    }
    Leave();
    EXPECT_EQ(Text(first, "POSNR"), "0001");  // never touched
    if (c.Number != QLatin1String("0002")) {
      EXPECT_EQ(Text(second, "POSNR"), c.Number);
      // Back to 0002 for the next case.
      TZRPosBand::InputQuery() = [](const QString&, const QString&, QString&) { return false; };
      Type(band->NumberEdit(), QStringLiteral("0002"));
      Leave();
      EXPECT_EQ(Text(second, "POSNR"), "0002");
    }
    band->RemoveFromPage();
    delete band;
  }
}

// Under manual numbering a cancelled query asks to delete the position; with no number to go
// back to, Cancel ends the query as well.
TEST_F(PosBandTest, CancelAlwaysEndsTheNumberQuery) {
  InsertHead();
  Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"));
  const int32_t second = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0002"));
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    Shown.clear();
    SetAutoNumbering(Size, automatic);
    int asked = 0;
    TZRPosBand::InputQuery() = [&asked](const QString&, const QString&, QString&) {
      ++asked;
      return false;
    };
    // Not activated yet: the band remembers no number to go back to.
    TZRPosBand* band = MakeBand(second);
    band->NumberEdit()->setText(QStringLiteral("0001"));
    EXPECT_FALSE(band->CheckPosNrUnique(false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(band->NumberEdit()->text(), "???");
    EXPECT_EQ(Shown.contains(QStringLiteral("Löschen Sie die angelegte Position.")), !automatic);
    band->NumberEdit()->setText(QStringLiteral("0002"));
    band->RemoveFromPage();
    delete band;
  }
}

TEST_F(PosBandTest, EscapeWithoutAChangeStoresNothing) {
  TZRRichEdit text;
  text.resize(300, 30);
  text.setPlainText(QStringLiteral("Kurztext"));
  {
    TLongTextEditor editor(&text, 10, 10, &text);
    editor.LoadFromStream(QByteArray());
    editor.show();
    QTest::keyClick(editor.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(editor.Accepted());
    EXPECT_EQ(editor.Editor()->toolTip(), "|Langtext-Editor beenden = ESC");
  }
  {
    TLongTextEditor editor(&text, 10, 10, &text);
    editor.show();
    QTest::keyClicks(editor.Editor(), QStringLiteral("Neu"));
    QTest::keyClick(editor.Editor(), Qt::Key_Escape);
    EXPECT_TRUE(editor.Accepted());
    EXPECT_FALSE(editor.isVisible());
  }
  // The window stays on the screen's available area.
  const QRect area(0, 0, 800, 600);
  EXPECT_EQ(TLongTextEditor::PlaceInside(area, QPoint(100, 560), QSize(300, 90)), QPoint(100, 510));
  EXPECT_EQ(TLongTextEditor::PlaceInside(area, QPoint(700, 100), QSize(300, 90)), QPoint(500, 100));
}

TEST_F(PosBandTest, PlaceholderTextsTakeTheNumberAfterTheFirstSave) {
  InsertHead();
  const int32_t lot = Append('L', QStringLiteral("01"), QString(), QString());
  TZRPosBand* band = MakeBand(0, lot);
  // A text stored before the position had a record (long-text editor, store-as windows).
  TZRRichEdit placeholder;
  placeholder.setPlainText(QStringLiteral("Vorab gespeichert"));
  ASSERT_TRUE(placeholder.SaveToTables(Pxn.get(), Ptx.get(), true, QLatin1Char('X'), QStringLiteral("1001"),
                                       QStringLiteral("99999999"), QString(), QStringLiteral("01")));
  Type(band->QuantityEdit(), QStringLiteral("1"));
  ASSERT_NE(band->RecordPosition(), 0);
  TZRRichEdit check;
  EXPECT_TRUE(check.LoadFromRTFTable(Pxn.get(), QLatin1Char('X'), QStringLiteral("1001"), band->NumberEdit()->text(),
                                     QString(), QStringLiteral("01")));
  EXPECT_TRUE(check.toPlainText().contains(QStringLiteral("Vorab gespeichert")));
  EXPECT_FALSE(check.LoadFromRTFTable(Pxn.get(), QLatin1Char('X'), QStringLiteral("1001"), QStringLiteral("99999999"),
                                      QString(), QStringLiteral("01")));
}

// Another workstation deletes the band's record: the save reports it and writes no other record.
TEST_F(PosBandTest, SaveOfARecordDeletedElsewhereIsReported) {
  InsertHead();
  const int32_t first = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"), {{"MENGE01", "1"}});
  const int32_t second = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0002"), {{"MENGE01", "2"}});
  TZRPosBand* band = MakeBand(second);
  Focus(band->QuantityEdit());
  band->QuantityEdit()->selectAll();
  QTest::keyClicks(band->QuantityEdit(), QStringLiteral("7"));

  const QString dir = Dir->path();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start([dir, second]() -> std::shared_ptr<void> {
    auto a = std::make_shared<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(dir + QLatin1Char('/'));
    a->SetTableName(QStringLiteral("POS_Table"));
    a->SetLocation(dir + QStringLiteral("/KZ_LTP_1.DAT"));
    if (a->Open() != 0) return nullptr;
    a->SetPosition(second);
    if (a->GetDirect() != 0 || a->Delete() != 0) return nullptr;
    return a;
  }));
  other.Release();

  // The shared buffer holds the first position when the band is left.
  Pos->SetPosition(first);
  ASSERT_EQ(Pos->GetDirect(), 0);
  Leave();
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Die Position konnte nicht gespeichert werden (Status ")))
      << Shown[0].toStdString();
  EXPECT_DOUBLE_EQ(Num(first, "MENGE01"), 1);
  EXPECT_EQ(Text(first, "POSNR"), "0001");
  EXPECT_EQ(band->QuantityEdit()->text().trimmed().left(1), "7");  // the typed value stays
}

// After a save: a one-shot OnPreisBerechnung takes the place of the page's recalculation;
// without it every "%" position of the page is priced again and stored.
TEST_F(PosBandTest, SaveRecalculatesThePagesPercentagePositions) {
  InsertHead();
  const int32_t plain = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"), {{"MENGE01", "1"}});
  // Its stored total does not fit its range (empty here: the sums are 0).
  const int32_t percent = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0002"),
                                 {{"MENGE01", "5"}, {"EM", "%"}, {"PREIS1", "1000"}, {"GESAMT", "50"}});
  TZRPosBand* band = MakeBand(plain);
  TZRPosBand* dependant = MakeBand(percent);
  EXPECT_EQ(dependant->UnitEdit()->text(), "%");

  QList<int32_t> fired;
  band->OnPreisBerechnung = [&fired](int32_t ofs) { fired << ofs; };
  Type(band->QuantityEdit(), QStringLiteral("2"));
  EXPECT_EQ(fired, QList<int32_t>{plain});
  EXPECT_FALSE(band->OnPreisBerechnung);
  EXPECT_DOUBLE_EQ(Num(percent, "GESAMT"), 50);  // not recalculated this time

  Type(band->QuantityEdit(), QStringLiteral("3"));
  EXPECT_EQ(fired.size(), 1);
  EXPECT_DOUBLE_EQ(Num(plain, "MENGE01"), 3);
  EXPECT_DOUBLE_EQ(Num(percent, "GESAMT"), 0);
  EXPECT_DOUBLE_EQ(Num(percent, "MENGE01"), 5);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// The calculation windows: while a window is not in place the user is told so and the band reads
// its record back; a window that changed the record is shown and stored at the next leave.
TEST_F(PosBandTest, CalculationWindowsReadTheRecordBack) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"),
                            {{"MENGE01", "2"}, {"KENNUNG", "M"}, {"POS_KONTO", "1000"}, {"NETTO21", "10"},
                             {"FAKTOR21", "1"}});
  TZRPosBand* band = MakeBand(at);
  EXPECT_DOUBLE_EQ(band->PriceEdit()->AsFloat(), 10);
  const std::vector<std::pair<const char*, std::function<void()>>> windows = {
      {"manual", [band] { band->OpenManualCalculation(); }},
      {"partial quantities", [band] { band->OpenPartialQuantities(); }},
      {"calculation group", [band] { band->OpenCalcGroup(); }},
      {"fixed prices", [band] { band->OpenFixedPrices(); }},
  };
  for (const auto& [name, open] : windows) {
    SCOPED_TRACE(name);
    Shown.clear();
    open();
    EXPECT_EQ(Shown, QStringList{CalcWindowMissingText()});
    EXPECT_TRUE(band->Changed());
    EXPECT_DOUBLE_EQ(band->PriceEdit()->AsFloat(), 10);
  }

  // A manual calculation that doubles the material net.
  SetManualPricesHook([](QWidget*, TManualPricesCall& call) {
    call.Position->SetFieldValue(QStringLiteral("NETTO21"), QStringLiteral("20"));
    return true;
  });
  Focus(band->QuantityEdit());
  band->OpenManualCalculation();
  SetManualPricesHook({});
  EXPECT_DOUBLE_EQ(band->PriceEdit()->AsFloat(), 20);
  EXPECT_DOUBLE_EQ(band->TotalEdit()->AsFloat(), 40);
  Leave();
  EXPECT_DOUBLE_EQ(Num(at, "NETTO21"), 20);
  EXPECT_DOUBLE_EQ(Num(at, "GESAMT"), 40);

  // A supplier's prices: purchase price, calculation purchase price and, where the head has no
  // fixed group, the sales price.
  SetLief_PreisHook([](QWidget*, TLiefPreisCall& call) {
    EXPECT_EQ(call.ArtikelNr.trimmed(), "1000");
    call.Result.LiefNr = QStringLiteral("70001");
    call.Result.Einkauf = 7;
    call.Result.KalkEK = 8.5;
    call.Result.VerkaufPE = 12;
    return true;
  });
  Focus(band->QuantityEdit());
  band->OpenSupplierPrices();
  SetLief_PreisHook({});
  Leave();
  EXPECT_EQ(Text(at, "LIEFERNR"), "70001");
  EXPECT_DOUBLE_EQ(Num(at, "NETTO21"), 8.5);
  EXPECT_DOUBLE_EQ(Num(at, "NETTO23"), 8.5);
  EXPECT_DOUBLE_EQ(Num(at, "PREIS1"), 8.5);  // recalculated from the net: no fixed price
  EXPECT_DOUBLE_EQ(Num(at, "PREIS2"), 12);
}

// A changed number is written key-justified at once, as every key of the positions holds it.
TEST_F(PosBandTest, CommittedNumberIsKeyJustified) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"));
  TZRPosBand* band = MakeBand(at);
  band->NumberEdit()->setText(QStringLiteral("7"));
  band->NumberEdit()->setModified(true);
  band->MarkModified(band->NumberEdit());
  ASSERT_TRUE(band->NumberChanged());
  band->CommitPosNr();
  EXPECT_FALSE(band->NumberChanged());
  Pos->SetPosition(at);
  ASSERT_EQ(Pos->GetDirect(), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("POSNR")), TForm_Controll::JustifyKey(QStringLiteral("7"), 10));
  EXPECT_NE(Pos->FieldValue(QStringLiteral("POSNR")), TForm_Controll::LeftJustify(QStringLiteral("7"), 10));
}

// A text that needs more room grows the band while the band ends inside the page body; a band
// reaching the body's end keeps its height and its text scrolls instead.
TEST_F(PosBandTest, TextHeightGrowsTheBandInsideTheBodyAndScrollsPastIt) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"), {{"MENGE01", "1"}});
  TZRPosBand* band = MakeBand(at);
  const int body = BodyHeight(Size);
  ASSERT_GT(body, 200);
  TZRRichEdit* text = band->TextEdit();

  // Resizes reported by the text.
  band->TextResize(60);
  EXPECT_EQ(band->height(), 65);
  EXPECT_FALSE(text->ScrollMode);
  band->move(band->x(), body - band->height());  // the band now ends at the body's end
  const int kept = band->height();
  band->TextResize(120);
  EXPECT_EQ(band->height(), kept);
  EXPECT_TRUE(text->ScrollMode);
  EXPECT_EQ(text->height(), kept - 5);

  // Fitting to a text of many lines.
  struct Case {
    const char* Name;
    int Top;  // -1: near the page top
    bool Scroll;
  } cases[] = {{"inside the body", -1, false}, {"at the body's end", body - 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    band->move(band->x(), 10);
    band->TextResize(20);
    text->ScrollMode = false;
    band->move(band->x(), c.Top < 0 ? 10 : c.Top);
    text->setPlainText(QStringLiteral("Zeile\n").repeated(12) + QStringLiteral("Ende"));
    const int needed = text->GetTextHeight();
    ASSERT_GT(needed, band->height());
    const int top = band->y();
    band->FitHeightToText();
    EXPECT_EQ(text->ScrollMode, c.Scroll);
    // Scrolling, the band takes the rest of the body below its top.
    EXPECT_EQ(band->height(), c.Scroll ? body - top : text->y() + needed + 5);
    if (c.Scroll) continue;
    // Fitting again changes nothing once the band is high enough.
    const int h = band->height();
    band->FitHeightToText();
    EXPECT_EQ(band->height(), h);
  }
}

// At a page scale other than 1 the text's font sizes follow the scale, unless the long texts are
// set not to zoom.
TEST_F(PosBandTest, ZoomScalesTheTextFonts) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"), {{"MENGE01", "1"}});
  const bool savedNoZoom = BTRVI::LTnoZoom;
  for (const bool noZoom : {false, true}) {
    SCOPED_TRACE(noZoom);
    BTRVI::LTnoZoom = noZoom;
    SetScale(Size, 250, 250);
    TZRPosBand* band = MakeBand(at);
    TZRRichEdit* text = band->TextEdit();
    text->setPlainText(QStringLiteral("Heizkörper montieren"));
    QTextCursor all(text->document());
    all.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setFontPointSize(10);
    all.mergeCharFormat(f);
    SetScale(Size, 125, 250);
    band->ApplyZoom();
    QTextCursor first(text->document());
    first.movePosition(QTextCursor::NextCharacter);
    // Half the size (the stream keeps half points, rounded up).
    EXPECT_NEAR(first.charFormat().fontPointSize(), noZoom ? 10.0 : 5.0, noZoom ? 0.0 : 0.5);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Heizkörper montieren"));
    band->RemoveFromPage();
    delete band;
  }
  BTRVI::LTnoZoom = savedNoZoom;
  SetScale(Size, 250, 250);
}

// In long-text mode the band shows and stores the long text of both text files; the short text
// of the record stays. A text file that is not open is reported and the band keeps its text for
// the next leave.
TEST_F(PosBandTest, LongTextModeShowsAndStoresTheLongText) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0001"),
                            {{"MENGE01", "1"}, {"KENNUNG", "X"}, {"POSBEZ1", "Kurztext"}});
  TZRRichEdit stored;
  stored.setPlainText(QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2"));
  ASSERT_TRUE(stored.SaveToTables(Pxn.get(), Ptx.get(), true, QLatin1Char('X'), QStringLiteral("1001"),
                                  QStringLiteral("0001"), QString(), QStringLiteral("01")));
  TZRPosBand* band = MakeBand(at, 0, false);
  EXPECT_FALSE(band->ShortMode());
  EXPECT_EQ(band->TextEdit()->toPlainText(), QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2"));

  // Escape in the long text goes on to the unit price.
  ASSERT_TRUE(Focus(band->TextEdit()));
  QTest::keyClick(band->TextEdit(), Qt::Key_Escape);
  EXPECT_TRUE(band->PriceEdit()->hasFocus());

  ASSERT_TRUE(Focus(band->TextEdit()));
  band->TextEdit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(band->TextEdit(), QStringLiteral(" neu"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  const auto storedText = [&](TVAccess* rich, TVAccess* lines) {
    TZRRichEdit probe;
    if (rich && probe.LoadFromRTFTable(rich, QLatin1Char('X'), QStringLiteral("1001"), QStringLiteral("0001"), QString(),
                                       QStringLiteral("01")))
      return probe.toPlainText();
    if (lines && probe.LoadFromLineTable(lines, QLatin1Char('X'), QStringLiteral("1001"), QStringLiteral("0001"),
                                         QString(), QStringLiteral("01")))
      return probe.toPlainText();
    return QString();
  };
  EXPECT_EQ(storedText(Pxn.get(), nullptr), QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2 neu"));
  EXPECT_EQ(storedText(nullptr, Ptx.get()), QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2 neu"));
  EXPECT_EQ(Text(at, "POSBEZ1"), "Kurztext");
  const int height = int(Num(at, "DUMMY1")) + 256 * int(Num(at, "DUMMY2"));
  EXPECT_EQ(height, band->LongTextHeight());
  EXPECT_GT(height, 0);

  // The lines file closed: the save says so, nothing of the old text is lost, the band keeps
  // the typed text and tries again at the next leave.
  Ptx->Close();
  ASSERT_TRUE(Focus(band->TextEdit()));
  band->TextEdit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(band->TextEdit(), QStringLiteral(" mehr"));
  Leave();
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Der Langtext der Position konnte nicht gespeichert werden.")))
      << Shown[0].toStdString();
  EXPECT_EQ(storedText(Pxn.get(), nullptr), QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2 neu"));
  EXPECT_TRUE(band->TextEdit()->toPlainText().endsWith(QStringLiteral(" neu mehr")));
  ASSERT_EQ(Ptx->Open(), 0);
  Shown.clear();
  ASSERT_TRUE(Focus(band->TextEdit()));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(storedText(nullptr, Ptx.get()), QStringLiteral("Langtext Zeile 1\nLangtext Zeile 2 neu mehr"));
}

// A number another record holds by the time it is written (the engine's duplicate status) brings
// the number query; the band's record keeps its number until a free one is given.
TEST_F(PosBandTest, DuplicateStatusOfTheNumberWriteBringsTheQuery) {
  InsertHead();
  // Stored key-justified, as a committed number is: the engine's key sees the duplicate.
  const int32_t first = Append('P', QStringLiteral("01"), QString(), TForm_Controll::JustifyKey(QStringLiteral("0001"), 10));
  const int32_t second = Append('P', QStringLiteral("01"), QString(), QStringLiteral("0002"));
  TZRPosBand* band = MakeBand(second);
  QStringList captions;
  TZRPosBand::InputQuery() = [&captions](const QString& caption, const QString&, QString& text) {
    captions << caption;
    text = QStringLiteral("0003");
    return true;
  };
  band->NumberEdit()->setText(QStringLiteral("0001"));
  band->NumberEdit()->setModified(true);
  band->MarkModified(band->NumberEdit());
  band->CommitPosNr();  // the engine refuses the number: the query comes up
  EXPECT_EQ(captions, QStringList{"Doppelte Pos.-Nr. (0001)"});
  EXPECT_EQ(band->NumberEdit()->text(), "0003");
  EXPECT_EQ(Text(second, "POSNR"), "0002");
  EXPECT_EQ(Text(first, "POSNR"), "0001");
  EXPECT_TRUE(band->NumberChanged());
  band->CommitPosNr();
  EXPECT_EQ(band->LastStatus(), 0);
  EXPECT_EQ(Text(second, "POSNR"), "0003");
  EXPECT_EQ(Text(first, "POSNR"), "0001");
  EXPECT_EQ(captions.size(), 1);
}

// The article number stands in the band's second line: a band the layout made high enough for
// it keeps its height, a lower one grows until the line shows whole, and a short text that
// resizes the band leaves the line whole too, so it is never cut by the next band.
TEST_F(PosBandTest, ArticleLineStaysInsideTheBand) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), QStringLiteral("1"),
                            {{"KENNUNG", "S"}, {"POS_KONTO", "100"}, {"MENGE01", "1"}, {"POSBEZ1", "Wartung"}});
  const int entryHeight = PosBandForm::BandHeight(Size) + 3;  // the layout's height of a position
  ASSERT_GT(entryHeight, 36);
  for (const int before : {entryHeight, 20}) {
    SCOPED_TRACE(before);
    auto* band = new TZRPosBand(Page, &Contr, Size);
    band->show();  // on the page, as the editor builds it
    band->SetBandHeight(before);
    band->LoadPosition(Pos.get(), at, QStringLiteral("1001"), Head.get(), Ptx.get(), Pxn.get(), nullptr, nullptr,
                       true);
    Page->Realign();
    QApplication::processEvents();
    ASSERT_NE(band->AccountLabel(), nullptr);
    EXPECT_EQ(band->AccountLabel()->text(), "100");
    const int lineEnd = band->AccountLabel()->geometry().bottom() + 1;
    EXPECT_GE(lineEnd, 32);
    EXPECT_EQ(band->height(), std::max(before, lineEnd));
    // The one-line text reports its height.
    band->TextResize(20);
    EXPECT_EQ(band->height(), lineEnd);
    band->RemoveFromPage();
    delete band;
  }
}

// The short-line check measures in one document that every band of the GUI thread reuses; it
// answers as the fresh document of another thread (the layout thread's) does, whatever line,
// font, margin or width it measured before.
TEST(PosBandFitsOneLine, TheReusedDocumentAnswersAsAFreshOne) {
  QTextEdit small, large;
  small.setFont(QFont(QStringLiteral("Arial"), 8));
  large.setFont(QFont(QStringLiteral("Arial"), 13));
  large.document()->setDocumentMargin(2);
  large.setWordWrapMode(QTextOption::WrapAnywhere);
  struct TCall {
    const QTextEdit* Edit;
    QString Line;
    int Width;
  };
  std::vector<TCall> calls;
  for (int k = 1; k <= 40; ++k)
    for (const QTextEdit* edit : {&small, &large})
      for (int width : {90, 260}) {
        calls.push_back({edit, QString(k, QLatin1Char('M')), width});
        calls.push_back({edit, QStringLiteral("Wartung Position %1 ").arg(k).repeated(1 + k / 10), width});
      }
  std::vector<bool> reused, fresh;
  for (const TCall& c : calls) reused.push_back(TZRPosBand::FitsOneLine(*c.Edit, c.Line, c.Width));
  QThread* other = QThread::create([&] {
    for (const TCall& c : calls) fresh.push_back(TZRPosBand::FitsOneLine(*c.Edit, c.Line, c.Width));
  });
  other->start();
  other->wait();
  delete other;
  EXPECT_EQ(reused, fresh);
  EXPECT_GT(std::count(reused.begin(), reused.end(), true), 10);
  EXPECT_GT(std::count(reused.begin(), reused.end(), false), 10);
}

// A loaded position shows its two short lines as two lines when the first fits one line of the
// text edit, else joined into one text; the shown text is those lines.
TEST_F(PosBandTest, ShortLinesStayApartOnlyWhenTheFirstFitsOneLine) {
  InsertHead();
  struct Case {
    const char* Name;
    QString Line1;
    QStringList Lines;
  } cases[] = {{"fits", QStringLiteral("Rohr verzinkt"), {QStringLiteral("Rohr verzinkt"), QStringLiteral("DN 20")}},
               {"wraps", QString(40, QLatin1Char('M')), {QString(40, QLatin1Char('M')) + QStringLiteral(" DN 20")}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t at = Append('P', QStringLiteral("01"), QString(), QString::number(++n),
                              {{"MENGE01", "1"}, {"POSBEZ1", c.Line1}, {"POSBEZ2", "DN 20"}});
    TZRPosBand* band = MakeBand(at);
    EXPECT_EQ(band->ShortLines(), c.Lines);
    EXPECT_EQ(band->TextEdit()->toPlainText(), c.Lines.join(QLatin1Char('\n')));
    // Telling the band the same two lines again leaves its edit empty until they are shown.
    band->SetShortText(c.Line1, QStringLiteral("DN 20"));
    EXPECT_EQ(band->ShortLines(), c.Lines);
    EXPECT_TRUE(band->TextEdit()->toPlainText().isEmpty());
    band->ShowShortText();
    EXPECT_EQ(band->TextEdit()->toPlainText(), c.Lines.join(QLatin1Char('\n')));
  }
}

namespace {

// A line of the position's text, filed under its numbers; its record position.
int32_t FileTextLine(TVAccess& ptx, const QString& number, int sequence) {
  ptx.ClearBuffer();
  ptx.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(QStringLiteral("1001")));
  ptx.SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QStringLiteral("01"), 2));
  ptx.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QString(), 10));
  ptx.SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(number, 10));
  ptx.SetFieldValue(QStringLiteral("kennung"), QStringLiteral(" "));
  ptx.SetFieldValue(QStringLiteral("Naechst"), QString::number(sequence));
  ptx.SetFieldValue(QStringLiteral("Line1"), QStringLiteral("Zeile %1").arg(sequence));
  return ptx.Insert() == 0 ? ptx.Position() : 0;
}

// The numbers the text lines are filed under, in key order.
QStringList TextLineNumbers(TVAccess& ptx) {
  QStringList out;
  ptx.SetIndexNumber(0);
  for (int s = ptx.GetFirst(); s == 0; s = ptx.GetNext()) out << ptx.FieldValue(QStringLiteral("PosNR")).trimmed();
  return out;
}

void TypeNumber(TZRPosBand* band, const QString& number) {
  band->NumberEdit()->setText(number);
  band->NumberEdit()->setModified(true);
  band->MarkModified(band->NumberEdit());
}

}  // namespace

// A number change takes the position's texts along in the same write: while another workstation
// holds one of them nothing is written, the band shows the stored number again and says why;
// once the text is free the same change goes through with the text.
TEST_F(PosBandTest, ANumberChangeThatCannotTakeItsTextsAlongIsNotWritten) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), TForm_Controll::JustifyKey(QStringLiteral("0001"), 10));
  const int32_t line = FileTextLine(*Ptx, QStringLiteral("0001"), 1);
  ASSERT_NE(FileTextLine(*Ptx, QStringLiteral("0001"), 2), 0);
  ASSERT_NE(line, 0);
  TZRPosBand* band = MakeBand(at);
  {
    TLockHolderProcess holder;
    ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(Dir->path() + QLatin1Char('/'), QStringLiteral("PTX_Table"),
                                                            Dir->path() + QStringLiteral("/KZ_PTX_1.DAT"), line)));
    TypeNumber(band, QStringLiteral("0005"));
    band->CommitPosNr();
    const int status = band->LastStatus();
    EXPECT_NE(status, 0);
    EXPECT_EQ(Text(at, "POSNR"), "0001");
    EXPECT_EQ(TextLineNumbers(*Ptx), (QStringList{"0001", "0001"}));
    EXPECT_EQ(band->NumberEdit()->text(), "0001");
    EXPECT_FALSE(band->NumberChanged());
    EXPECT_EQ(Shown, QStringList{TZRPosBand::NumberNotChangedText(status)});
  }
  Shown.clear();
  TypeNumber(band, QStringLiteral("0005"));
  band->CommitPosNr();
  EXPECT_EQ(band->LastStatus(), 0);
  EXPECT_EQ(Text(at, "POSNR"), "0005");
  EXPECT_EQ(TextLineNumbers(*Ptx), (QStringList{"0005", "0005"}));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// A number change holds its document's head while it writes, as every chain operation does:
// another workstation holding that head refuses it with the busy message and nothing changes;
// one holding another document's head is no hindrance.
TEST_F(PosBandTest, ANumberChangeWaitsForItsOwnDocumentsHeadOnly) {
  InsertHead();
  const int32_t head = Head->Position();
  auto other = Open("FKT_Table", "KZ_FKT_1.DAT");
  other->ClearBuffer();
  other->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  other->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1002")));
  ASSERT_EQ(other->Insert(), 0);
  const int32_t otherHead = other->Position();
  other.reset();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), TForm_Controll::JustifyKey(QStringLiteral("0001"), 10));
  TZRPosBand* band = MakeBand(at);
  const QString ddf = Dir->path() + QLatin1Char('/'), location = Dir->path() + QStringLiteral("/KZ_FKT_1.DAT");
  {
    TLockHolderProcess holder;
    ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(ddf, QStringLiteral("FKT_Table"), location, head)));
    TypeNumber(band, QStringLiteral("0005"));
    band->CommitPosNr();
    EXPECT_EQ(band->LastStatus(), 84);
    EXPECT_EQ(Text(at, "POSNR"), "0001");
    EXPECT_EQ(band->NumberEdit()->text(), "0001");
    EXPECT_EQ(Shown, QStringList{TZRPosBand::NumberNotChangedText(84)});
  }
  Shown.clear();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(ddf, QStringLiteral("FKT_Table"), location, otherHead)));
  TypeNumber(band, QStringLiteral("0005"));
  band->CommitPosNr();
  EXPECT_EQ(band->LastStatus(), 0);
  EXPECT_EQ(Text(at, "POSNR"), "0005");
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// A workstation killed at any moment of its number changes: the position's texts stand under the
// number the position holds, every round (40 rounds).
TEST_F(PosBandTest, AKilledNumberChangeNeverStrandsTheTexts) {
  InsertHead();
  const int32_t at = Append('P', QStringLiteral("01"), QString(), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  for (int n = 1; n <= 3; ++n) ASSERT_NE(FileTextLine(*Ptx, QStringLiteral("1"), n), 0);
  // No file of this process stays open across the kills: the next workstation opens its files
  // after the dead one, as the engine's recovery of an unfinished commit expects.
  Page->HeadTable = nullptr;
  Page->PositionTable = nullptr;
  Head.reset();
  Pos.reset();
  Ptx.reset();
  Pxn.reset();
  std::mt19937 random(83);
  int stranded = 0;
  for (int round = 0; round < 40; ++round) {
    int ready[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Head = Open("FKT_Table", "KZ_FKT_1.DAT");
      Pos = Open("POS_Table", "KZ_LTP_1.DAT");
      Ptx = OpenText("PTX_Table", "KZ_PTX_1.DAT");
      Pxn = OpenText("PTX_Neu_Table", "KZ_PXN_1.DAT");
      Contr.SetPositionBase(Pos.get());
      Contr.SetLangtextBase(Ptx.get());
      Contr.SetRTFBase(Pxn.get());
      Page->HeadTable = Head.get();
      Page->PositionTable = Pos.get();
      TZRPosBand* band = MakeBand(at);
      (void)!write(ready[1], "r", 1);
      for (;;) {
        TypeNumber(band, QString::number(1 + (band->NumberEdit()->text().trimmed().toInt() % 9)));
        band->CommitPosNr();
      }
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 40)(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Read through files opened after the kill, as the next workstation does.
    auto pos = Open("POS_Table", "KZ_LTP_1.DAT");
    auto ptx = OpenText("PTX_Table", "KZ_PTX_1.DAT");
    pos->SetPosition(at);
    ASSERT_EQ(pos->GetDirect(), 0);
    const QString number = pos->FieldValue(QStringLiteral("POSNR")).trimmed();
    const QStringList texts = TextLineNumbers(*ptx);
    EXPECT_EQ(texts, QStringList(3, number)) << "round " << round;
    if (texts != QStringList(3, number)) ++stranded;
    EXPECT_EQ(Check(), QStringList()) << "round " << round;
    if (stranded > 2) break;
  }
  Head = Open("FKT_Table", "KZ_FKT_1.DAT");
  Pos = Open("POS_Table", "KZ_LTP_1.DAT");
  Ptx = OpenText("PTX_Table", "KZ_PTX_1.DAT");
  Pxn = OpenText("PTX_Neu_Table", "KZ_PXN_1.DAT");
}

// The quantity takes its unit's decimals from the start: a new position's empty unit shows three,
// as every later calculation keeps them, and a stored position shows its unit's.
TEST_F(PosBandTest, TheQuantityShowsItsUnitsDecimalsFromTheStart) {
  InsertHead();
  const int32_t stk = Append('P', QString(), QString(), QStringLiteral("1"), {{"EM", QStringLiteral("Stk")}, {"MENGE01", QStringLiteral("2")}});
  const int32_t none = Append('P', QString(), QString(), QStringLiteral("2"), {{"MENGE01", QStringLiteral("2")}});
  TZRPosBand* fresh = MakeBand(0, none);
  EXPECT_EQ(fresh->QuantityEdit()->PictureMask(), QStringLiteral("#,###,###.###"));
  const QString shown = fresh->QuantityEdit()->text().trimmed();
  fresh->CalcPrice();
  EXPECT_EQ(fresh->QuantityEdit()->PictureMask(), QStringLiteral("#,###,###.###"));
  EXPECT_EQ(fresh->QuantityEdit()->text().trimmed(), shown);
  EXPECT_EQ(MakeBand(stk)->QuantityEdit()->PictureMask(), QStringLiteral("#,###,###.##"));
  EXPECT_EQ(MakeBand(none)->QuantityEdit()->PictureMask(), QStringLiteral("#,###,###.###"));
}

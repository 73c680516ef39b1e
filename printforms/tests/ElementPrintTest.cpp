// The print steps of the form elements: fixed texts, database fields by data type, barcodes,
// rich texts from the text tables, and the designer's band captions.
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "FormText.h"
#include "LongTextStore.h"
#include "PrintFixture.h"
#include "ZRLabel.h"

using namespace report;
using printfixture::TPrintData;

// FixedText applies a mask only behind the "$EU" prefix. The rest of that mask, "#,###,###.##", is
// 12 characters long, so the 8 characters of "1.234,50" get four blanks in front. Other captions
// come back trimmed.
TEST(ElementPrintSteps, FixedTextAndDates) {
  const struct {
    const char* Caption;
    const char* Format;
    const char* Expected;
  } texts[] = {
      {"1.234,50", "$EU#,###,###.##", "    1.234,50"},
      {"1.234,50", "$DM#,###,###.##", "1.234,50"},  // second character not "E": unchanged
      {"  abc ", "$EU#,###.##", "abc"},             // no number: kept, trimmed
      {" 12 ", "", "12"},
  };
  for (const auto& c : texts)
    EXPECT_EQ(ZRLabel::FixedText(QString::fromUtf8(c.Caption), QString::fromLatin1(c.Format)),
              QString::fromUtf8(c.Expected))
        << c.Caption << " " << c.Format;
  // A two-digit year is completed to a full one, 24 to 2024 and 99 to 1999. A bare number counts
  // days from 30.12.1899, so 45000 is 15.03.2023, and a fraction such as ",75" is dropped. Zero,
  // plain words and impossible days such as 31.02. give an empty caption.
  const struct {
    const char* Text;
    const char* Expected;
  } dates[] = {
      {"01.02.24", "01.02.2024"}, {"01.02.2024", "01.02.2024"}, {"45000", "15.03.2023"}, {"45000,75", "15.03.2023"},
      {"", ""},                   {"abc", ""},                  {"0", ""},                  {"31.02.2024", ""},
      {" 1.2.99 ", "01.02.1999"},
  };
  for (const auto& c : dates)
    EXPECT_EQ(ZRLabel::DateCaption(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Expected)) << c.Text;
}

// A known hint gives its own caption in black. An unknown hint falls back to the name of the band
// type, here "Detail" for rbDetail, and red marks that fallback.
TEST(ElementPrintSteps, DesignerCaptions) {
  TQRBand band;
  band.SetBandType(rbDetail);
  band.SetStringProp("Hint", QStringLiteral("NettoSummary"));
  EXPECT_EQ(DesignBandCaption(&band).Text, QStringLiteral("Nettosumme"));
  EXPECT_EQ(DesignBandCaption(&band).Color, QColor(Qt::black));
  band.SetStringProp("Hint", QStringLiteral("Unbekannt"));
  EXPECT_EQ(DesignBandCaption(&band).Text, QStringLiteral("Detail"));
  EXPECT_EQ(DesignBandCaption(&band).Color, QColor(Qt::red));
  band.SetStringProp("Hint", QString());
  EXPECT_EQ(DesignBandCaption(&band).Color, QColor(Qt::red));
  // Painted at the lower left corner: red pixels only in the band's bottom part.
  QImage img(300, 60, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is filled before drawing. White also fails the red
  // test below because its green value is 255.
  img.fill(Qt::white);
  {
    // The block ends the painter before the next one opens on the same image, as a paint device
    // takes only one active painter at a time.
    QPainter p(&img);
    PaintDesignBandCaption(p, &band, QRect(0, 0, 300, 60), QFont(QStringLiteral("Liberation Sans"), 9));
  }
  // The hint was empty for the first drawing and is unknown for the second. Both give red, and the
  // image is not refilled between them, so the scan sees the two drawings together.
  band.SetStringProp("Hint", QStringLiteral("Unbekannt"));
  {
    QPainter p(&img);
    PaintDesignBandCaption(p, &band, QRect(0, 0, 300, 60), QFont(QStringLiteral("Liberation Sans"), 9));
  }
  int top = 60, bottom = -1;
  // Red above 150 with green below 100 picks out strongly red pixels. White fails on green, black
  // fails on red, and pale smoothed edges of the letters drop out as well.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 300; ++x)
      if (qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 100) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // Rows count downwards from 0 to 59, so a top above 30 means the lower half, and a bottom of at
  // most 56 keeps rows 57 to 59 free.
  EXPECT_GT(top, 30);
  EXPECT_LE(bottom, 56);
}

namespace {

// A report with one detail band holding the given elements (form text), read into a host form.
std::unique_ptr<TZRHostForm> MakeForm(const QString& elements) {
  // This runs for each form built, so registering the classes again in the same process has to
  // stay harmless.
  RegisterPrintFormClasses();
  // The elements land inside the band, so each has to be a complete object block ending in a line
  // break. The height of 200 leaves room for the lowest label used here, which ends at 160 + 17 =
  // 177.
  const QString text = QStringLiteral(
                           "object F: TZRHostForm\n object R: TZRQuickRep\n  object D: TQRBand\n   Height = 200\n"
                           "   BandType = rbDetail\n   Hint = 'DetailBand'\n%1  end\n end\nend\n")
                           .arg(elements);
  // The text first becomes stream bytes and these are then read into the form. EXPECT is used
  // because the fatal ASSERT macros cannot stand in a function that returns a value; after a
  // failure the form is still returned, with the error text in the log.
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  auto form = std::make_unique<TZRHostForm>();
  EXPECT_TRUE(TFormStream::Read(bytes, form.get(), &error)) << error.toStdString();
  return form;
}
// The first arg call fills %1 and %2 in one pass, name before class. The props go in last, so a
// percent sign in them is not taken for a marker. They must be whole lines, each with its line
// break, because "end" follows directly. A height of 17 lets callers stack labels in steps of 20
// without overlap.
QString Label(const char* cls, const QString& name, int top, const QString& props) {
  return QStringLiteral("   object %1: %2\n    Left = 0\n    Top = %3\n    Width = 400\n    Height = 17\n%4   end\n")
      .arg(name, QLatin1String(cls))
      .arg(top)
      .arg(props);
}
template <class T>
T* Find(TZRHostForm* form, const char* name) {
  // The result is null when the name is absent or the component is of another class. The tests use
  // it unchecked, so name and type must agree with the form text.
  return qobject_cast<T*>(form->FindComponent(QString::fromLatin1(name)));
}

}  // namespace

TEST_F(TPrintData, DatabaseFieldsByDatatype) {
  TVAccess* list = List();
  // The name has blanks on both sides to show the trimming, and the price is stored with a decimal
  // point although it prints with a comma.
  Put(list, {{"KZ", "K"}, {"Konto", "10001"}, {"Name", "  Müller  "}, {"Datum", "01.02.2024"}, {"Menge", "42"},
             {"Preis", "1234.5"}, {"POSNR", "01020003"}, {"TITELNR", "0102"}, {"LOSNR", "01"}});
  ASSERT_EQ(list->GetFirst(), 0);
  // The labels differ in one respect each. BAD reads a name as a date and prints an empty text, BO
  // keeps its designed caption although it is bound, and P names its field in lower case while the
  // record has POSNR.
  auto form = MakeForm(
      Label("TZRDBLabel", "S", 0, "    VAFieldName = 'Name'\n    Datatype = pftString\n") +
      Label("TZRDBLabel", "DT", 20, "    VAFieldName = 'Datum'\n    Datatype = pftDate\n") +
      Label("TZRDBLabel", "BAD", 40, "    VAFieldName = 'Name'\n    Datatype = pftDate\n") +
      Label("TZRDBLabel", "RE", 60, "    VAFieldName = 'Preis'\n    Datatype = pftDouble\n    Format = '#,###,###.##'\n") +
      Label("TZRDBLabel", "EU", 80, "    VAFieldName = 'Preis'\n    Datatype = pftReal\n    Format = '$EU#,###,###.##'\n") +
      Label("TZRDBLabel", "LI", 100, "    VAFieldName = 'Menge'\n    Datatype = pftLongInt\n") +
      Label("TZRDBLabel", "BO", 120, "    VAFieldName = 'Menge'\n    Datatype = pftBoolean\n    Caption = 'wie entworfen'\n") +
      Label("TZRDBLabel", "P", 140, "    VAccess = DBPOS\n    VAFieldName = 'posnr'\n    Datatype = pftString\n") +
      Label("TZRDBLabel", "HID", 160, "    VAFieldName = 'Name'\n    Visible = False\n"));
  TZRQuickRep* rep = form->Reports().front();
  // All database labels get the same list, including P, whose form text names DBPOS.
  for (TStreamComponent* c : form->Descendants())
    if (auto* db = qobject_cast<TZRDBCustomLabel*>(c)) db->SetVAccess(list);
  rep->GaebDots = true;
  // The digits cut 01020003 into 01, 02 and 0003. Levels of width 0 are left out, which gives
  // "01.02.0003".
  rep->GaebDigits = {2, 2, 0, 0, 4, 0};
  ASSERT_TRUE(rep->Prepare());
  ASSERT_EQ(rep->PageStore().PageCount(), 1);
  // Nine labels give eight texts: the invisible HID adds none, while BAD still adds an empty one.
  // The same price is padded to 12 characters only under the "$EU" mask.
  EXPECT_EQ(rep->PageStore().Texts(0),
            (QStringList{"Müller", "01.02.2024", "", "1.234,50", "    1.234,50", "42", "wie entworfen", "01.02.0003"}));
  // The dot rule needs the report's flag.
  rep->GaebDots = false;
  ASSERT_TRUE(rep->Prepare());
  // Index 7 is P, the eighth printed label. value() returns an empty string for a missing index,
  // so a short list fails the comparison instead of stopping the program.
  EXPECT_EQ(rep->PageStore().Texts(0).value(7), QStringLiteral("01020003"));
  // Unbound fields print their designed caption.
  Find<TZRDBCustomLabel>(form.get(), "BO")->SetVAccess(nullptr);
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(rep->PageStore().Texts(0).value(6), QStringLiteral("wie entworfen"));
}

TEST_F(TPrintData, BarcodeFromItsField) {
  TVAccess* list = List();
  Put(list, {{"KZ", "K"}, {"Konto", "1"}, {"Artikel", "4006381333931"}});
  // This record leaves out Artikel and sorts behind the first one, so GetNext reaches the
  // empty-field case.
  Put(list, {{"KZ", "K"}, {"Konto", "2"}});
  auto form = MakeForm(QStringLiteral("   object B: TZRBarcode\n    Left = 0\n    Top = 0\n    Width = 300\n"
                                      "    Height = 60\n    Text = 'entworfen'\n    Typ = bcCodeEAN13\n"
                                      "    VarName = 'Artikel'\n   end\n"));
  TZRQuickRep* rep = form->Reports().front();
  auto* bc = Find<TZRBarcode>(form.get(), "B");
  // Each call prepares the report again for the current record and counts the bar items on the
  // first page. The expected text is the field's number, which shows that the designed 'entworfen'
  // gives way to the field. EXPECT is needed because the lambda returns a value.
  auto bars = [&] {
    EXPECT_TRUE(rep->Prepare());
    int n = 0;
    for (const TPageItem& i : rep->PageStore().Page(0).Items)
      if (i.Kind == TPageItemKind::Bars) {
        ++n;
        EXPECT_EQ(i.Text, QStringLiteral("4006381333931"));
      }
    return n;
  };
  bc->SetVAccess(list);
  ASSERT_EQ(list->GetFirst(), 0);
  EXPECT_EQ(bars(), 1);
  ASSERT_EQ(list->GetNext(), 0);  // empty field: no barcode
  EXPECT_EQ(bars(), 0);
  bc->SetVAccess(nullptr);  // unbound: the empty text
  EXPECT_EQ(bars(), 0);
}

namespace {
// Items of all pages are joined in print order, so two texts would read "a|b" and one string
// checks number and order together.
QString RichTexts(const TPageStore& pages) {
  QStringList out;
  for (int p = 0; p < pages.PageCount(); ++p)
    for (const TPageItem& i : pages.Page(p).Items)
      if (i.Kind == TPageItemKind::RichText) out << i.Text;
  return out.join(QStringLiteral("|"));
}
}  // namespace

TEST_F(TPrintData, RichTextsFromTheTextTables) {
  TVAccess* lei = List();
  TVAccess* ltx = Open("LTX_Table", "KZ_LTX_1.DAT");
  TVAccess* lxn = Open("LTX_Neu_Table", "KZ_LXN_1.DAT");
  TVAccess* dtx = Open("DTX_Table", "KZ_DTX_1.DAT");
  // M_Konto leads to the text: the texts below are saved under owner 'M' with 100 and 200, not
  // under the Konto values 1 and 2.
  Put(lei, {{"Konto", "1"}, {"M_Konto", "100"}});
  Put(lei, {{"Konto", "2"}, {"M_Konto", "200"}});
  Put(lei, {{"Konto", "3"}, {"M_Konto", "300"}});
  TLongTextStore store(ltx, lxn, dtx);
  // 100: rich text; 200: only lines, with a text block and a placeholder; 300: nothing.
  ASSERT_EQ(store.Save(TLongTextKey::Owner('M', "100"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Reich\\par}",
                       {}),
            0);
  // With empty rich text, the element has to build its output from the lines. "$$$" is the gap to
  // fill, "#BLOCK" refers to the block stored under that Pos_konto, and "&Wert$" supplies the
  // value for the gap.
  ASSERT_EQ(store.Save(TLongTextKey::Owner('M', "200"), QByteArray(),
                       {"Kopf $$$", "#BLOCK", "&Wert$"}),
            0);
  // Each call writes one record of the block. Records share the Pos_konto and are put together by
  // Naechst, 1 before 2. The line fields count from 1, hence i + 1.
  auto block = [&](int naechst, const QStringList& lines) {
    std::map<QString, QString> v{{"kennung", "D"}, {"Pos_konto", "BLOCK"}, {"Naechst", QString::number(naechst)}};
    for (int i = 0; i < lines.size(); ++i) v[QStringLiteral("Line%1").arg(i + 1)] = lines[i];
    Put(dtx, v);
  };
  block(1, {"b1", "b2", "b3"});
  block(2, {"b4", "b5"});
  auto form = MakeForm(QStringLiteral("   object T: TZRRichText\n    Left = 0\n    Top = 0\n    Width = 400\n"
                                      "    Height = 17\n    BaseName = 'Artikel'\n    Lines.Strings = (\n"
                                      "     'gespeichert')\n   end\n"));
  TZRQuickRep* rep = form->Reports().front();
  auto* rich = Find<TZRRichText>(form.get(), "T");
  ASSERT_TRUE(rep->Prepare());  // unbound: the stored text
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("gespeichert"));
  // Binding comes after the first Prepare, so that the unbound state could be checked first. From
  // here on the stored 'gespeichert' no longer prints, not even for the record without a text.
  rich->SetVAccess(lei);
  rich->TXTAccess = ltx;
  rich->RTFAccess = lxn;
  rich->DTXAccess = dtx;
  // Prepare prints whatever record the list stands on, so each step moves the list first and then
  // prepares again.
  ASSERT_EQ(lei->GetFirst(), 0);
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("Reich"));
  ASSERT_EQ(lei->GetNext(), 0);  // lines; resolving is not asked for
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("Kopf $$$\n#BLOCK\n&Wert$"));
  ASSERT_EQ(lei->GetNext(), 0);  // no text at all: nothing printed
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(RichTexts(rep->PageStore()), QString());
  // Articles never resolve; delivery notes do when asked: 3 + 2 lines in place of the
  // reference, the placeholder filled.
  rich->SetProp("Aufloesen", TValue::FromBool(true));
  // This goes back from the third record to the second, the one with the block reference and the
  // placeholder.
  ASSERT_EQ(lei->GetPrevious(), 0);
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("Kopf $$$\n#BLOCK\n&Wert$"));
  // Only the kind changes; record, tables and the switch stay as they were, so the different
  // output comes from the kind alone.
  rich->SetStringProp("BaseName", QStringLiteral("Baustellenlieferschein"));
  ASSERT_TRUE(rep->Prepare());
  // "&Wert$" fills the gap in "Kopf $$$" to give "Kopf Wert", and the line that supplied the value
  // is not printed itself.
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("Kopf Wert\nb1\nb2\nb3\nb4\nb5"));
  // Without a text-block table nothing is resolved.
  rich->DTXAccess = nullptr;
  // The placeholder stays unfilled too, although its value stands in the text itself and not in
  // the block table.
  ASSERT_TRUE(rep->Prepare());
  EXPECT_EQ(RichTexts(rep->PageStore()), QStringLiteral("Kopf $$$\n#BLOCK\n&Wert$"));
}

// A rich text from the text tables is rescaled for the print by the element's font over the
// base 9, unless the company keeps long texts at their stored sizes.
TEST_F(TPrintData, RichTextSizesFollowTheElementsFontUnlessTheCompanyKeepsThem) {
  TVAccess* lei = List();
  TVAccess* ltx = Open("LTX_Table", "KZ_LTX_1.DAT");
  TVAccess* lxn = Open("LTX_Neu_Table", "KZ_LXN_1.DAT");
  Put(lei, {{"Konto", "1"}, {"M_Konto", "100"}});
  TLongTextStore store(ltx, lxn, nullptr);
  // \fs counts half-points, so \fs20 stores the word at 10 pt.
  ASSERT_EQ(store.Save(TLongTextKey::Owner('M', "100"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Reich\\par}", {}), 0);
  auto form = MakeForm(QStringLiteral("   object T: TZRRichText\n    Left = 0\n    Top = 0\n    Width = 400\n"
                                      "    Height = 17\n    Font.Height = -13\n    Font.Name = 'Arial'\n"
                                      "    BaseName = 'Artikel'\n   end\n"));
  TZRQuickRep* rep = form->Reports().front();
  auto* rich = Find<TZRRichText>(form.get(), "T");
  rich->SetVAccess(lei);
  rich->TXTAccess = ltx;
  rich->RTFAccess = lxn;
  ASSERT_EQ(lei->GetFirst(), 0);
  // The size is read from the first fragment of the first block, as the character format belongs
  // to the text pieces. A failed Prepare gives -1 and a missing document 0, neither of which can
  // match an expected size.
  auto printedSize = [&] {
    if (!rep->Prepare()) return -1.0;
    for (const TPageItem& i : rep->PageStore().Page(0).Items)
      if (i.Kind == TPageItemKind::RichText && i.Document)
        return QTextCursor(i.Document->begin()).block().begin().fragment().charFormat().fontPointSize();
    return 0.0;
  };
  // The setting is shared by the whole process, so it is put back at the end. The checks in
  // between are EXPECTs, which do not leave the test, so the restoring line is reached even when
  // one fails.
  const bool saved = BTRVI::LTnoZoom;
  // In numbers: 20 + 2 half-points are 11 pt, and 11 * 11 / 9 is 13.44, which is 13.5 at the
  // nearest half point.
  BTRVI::LTnoZoom = false;
  // A 13-pixel element edits at 14 pixels, size 11: 10 pt + 2 half-points, times 11 / 9.
  EXPECT_DOUBLE_EQ(printedSize(), 13.5);
  // The same form is printed again without being rebuilt. Neither the two extra half-points nor
  // the font factor applies now, so the stored 10 pt remain.
  BTRVI::LTnoZoom = true;
  EXPECT_DOUBLE_EQ(printedSize(), 10.0);
  BTRVI::LTnoZoom = saved;
}

// The document kinds of a rich text: which text each assembles from the record and the text
// tables, the short-text lines on top, and the owner events.
TEST_F(TPrintData, RichTextsOfTheDocumentKinds) {
  TVAccess* doc = Open("DOC_Table", "KZ_DOC_1.DAT");
  TVAccess* ltx = Open("LTX_Table", "KZ_LTX_1.DAT");
  TVAccess* lxn = Open("LTX_Neu_Table", "KZ_LXN_1.DAT");
  TLongTextStore store(ltx, lxn);
  const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 %1\\par}";
  // The template is copied for each text because replace() changes its object in place. A failing
  // ASSERT leaves only this lambda, not the test around it.
  auto rich = [&](char kind, const char* pos, const char* text) {
    ASSERT_EQ(store.Save(TLongTextKey::Owner(QLatin1Char(kind), QString::fromLatin1(pos)),
                         QByteArray(rtf).replace("%1", text), {}),
              0);
  };
  // Saving with empty rich text makes the element fall back on the lines.
  auto lines = [&](char kind, const char* pos, const QStringList& l) {
    ASSERT_EQ(store.Save(TLongTextKey::Owner(QLatin1Char(kind), QString::fromLatin1(pos)), QByteArray(), l), 0);
  };
  // The kind letter has to match what the cases look up: 'T' for introductory and intermediate
  // texts, 'M' for articles, 'X' for Vergabe-Text and a blank for positions.
  rich('T', "E1", "Einleitung");
  lines('T', "E2", {"Zwischen"});
  rich('M', "4711", "Artikeltext");
  lines('X', "P1", {"Vergabe lang"});
  lines(' ', "P2", {"Pos lang"});

  auto form = MakeForm(QStringLiteral("   object T: TZRRichText\n    Left = 0\n    Top = 0\n    Width = 400\n"
                                      "    Height = 17\n   end\n"));
  TZRQuickRep* rep = form->Reports().front();
  auto* element = Find<TZRRichText>(form.get(), "T");
  element->SetVAccess(doc);
  element->TXTAccess = ltx;
  element->RTFAccess = lxn;
  int placeholders = 0, payment = 0, filled = 0;
  // The handler changes the text it is given, so "Ersetzt" in the output proves that the changed
  // text is printed and not just that the event fired. The other two handlers only count.
  element->OnPlatzhalter = [&](TZRRichText*, QString& text) {
    ++placeholders;
    text.replace(QStringLiteral("Einleitung"), QStringLiteral("Ersetzt"));
  };
  element->OnErsetzeZahlungstextParameter = [&](TZRRichText*, QString&) { ++payment; };
  element->ONFillStkLangtext = [&](TZRRichText*, QTextDocument*) { ++filled; };

  // Short lines stand above the long text with K, and they replace a long text that is not found:
  // article 9999 prints just "Rohr". Orders and positions print nothing with both switches off,
  // while Los-Text and Titel-Text need no switch. In Vergabe-Text, KZ "T" puts the short text on
  // top without K. A blank second line is dropped instead of leaving an empty row.
  const struct {
    const char* Kind;
    // KZ also decides about the placeholder event. With P set, "V" fires it and "A" does not,
    // while "R" fires it in the row where TitelNr is "A". The payment event follows Z in both of
    // those last rows.
    std::map<QString, QString> Record;
    const char* Switches;  // K KurzText, L LangText, P Platzhaltersetzen, Z ZahlungstextParameterErsetzen
    // An empty list means that no item was printed, whereas a list with one empty string means
    // that an item was printed without text.
    QStringList Printed;   // the texts of the rich-text items, none when nothing prints
    // These are the calls expected during one Prepare. Filled is 1 for positions with L even when
    // no long text exists, as with P9, and 0 without L.
    int Placeholders, Payment, Filled;
  } cases[] = {
      {"Einleitungs-/Abschlußtext", {{"PosNr", "E1"}}, "", {"Einleitung"}, 0, 0, 0},
      {"Zwischentext", {{"PosNr", "E2"}}, "", {"Zwischen"}, 0, 0, 0},  // line text when no rich text
      {"Zwischentext", {}, "", {""}, 0, 0, 0},                         // no position: printed empty
      {"Einleitungs-/Abschlußtext", {{"PosNr", "E1"}, {"KZ", "V"}}, "P", {"Ersetzt"}, 1, 0, 0},
      {"Einleitungs-/Abschlußtext", {{"PosNr", "E1"}, {"KZ", "V"}}, "", {"Einleitung"}, 0, 0, 0},
      {"Einleitungs-/Abschlußtext", {{"PosNr", "E1"}, {"KZ", "A"}}, "PZ", {"Einleitung"}, 0, 1, 0},
      {"Einleitungs-/Abschlußtext", {{"PosNr", "E1"}, {"KZ", "R"}, {"TitelNr", "A"}}, "PZ", {"Ersetzt"}, 1, 1, 0},
      {"Bestellung", {{"Kennung", "M"}, {"Artikelnr", "4711"}, {"Bez", "Rohr"}}, "L", {"Artikeltext"}, 0, 0, 0},
      {"Bestellung", {{"Kennung", "M"}, {"Artikelnr", "4711"}, {"Bez", "Rohr"}, {"Bez2", "DN 20"}}, "KL",
       {"Rohr\nDN 20\nArtikeltext"}, 0, 0, 0},
      {"Bestellung", {{"Kennung", "M"}, {"Artikelnr", "9999"}, {"Bez", "Rohr"}, {"Bez2", "  "}}, "L", {"Rohr"}, 0, 0, 0},
      {"Bestellung", {{"Kennung", "M"}, {"Artikelnr", "4711"}, {"Bez", "Rohr"}}, "", {}, 0, 0, 0},
      {"Vergabe-Text", {{"PosNr", "P1"}, {"Bez1", "Kurz"}}, "L", {"Vergabe lang"}, 0, 0, 0},
      {"Vergabe-Text", {{"PosNr", "P1"}, {"Bez1", "Kurz"}, {"KZ", "T"}}, "L", {"Kurz\nVergabe lang"}, 0, 0, 0},
      {"Vergabe-Text", {{"Bez1", "Los A"}, {"KZ", "L"}}, "", {"Los A"}, 0, 0, 0},
      {"Los-Text", {{"L_Bez1", "  Los 1 "}, {"L_Bez2", ""}}, "", {"Los 1"}, 0, 0, 0},
      {"Los-Text", {{"L_Bez1", "  Los 1 "}, {"L_Bez2", " zwei "}}, "", {"Los 1\nzwei"}, 0, 0, 0},
      {"Titel-Text", {{"T_Bez1", "Titel"}, {"T_Bez2", "  "}}, "", {"Titel"}, 0, 0, 0},
      {"Positions-Text", {{"PosBez1", "Pos 1"}, {"PosBez2", "Pos 2"}}, "K", {"Pos 1\nPos 2"}, 0, 0, 0},
      {"Positions-Text", {{"PosNr", "P2"}, {"PosBez1", "Pos 1"}}, "L", {"Pos lang"}, 0, 0, 1},
      {"Positions-Text", {{"PosNr", "P9"}, {"PosBez1", "Pos 1"}}, "L", {"Pos 1"}, 0, 0, 1},
      {"Positions-Text", {{"PosNr", "P2"}, {"PosBez1", "Pos 1"}}, "", {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + c.Switches);
    element->SetStringProp("DocBaseName", QString::fromUtf8(c.Kind));
    const QString sw = QString::fromLatin1(c.Switches);
    // All four switches are set for each case, on or off, because the element is reused and would
    // otherwise keep those of the case before.
    element->SetBoolProp("KurzText", sw.contains(QLatin1Char('K')));
    element->SetBoolProp("LangText", sw.contains(QLatin1Char('L')));
    element->SetBoolProp("Platzhaltersetzen", sw.contains(QLatin1Char('P')));
    element->SetBoolProp("ZahlungstextParameterErsetzen", sw.contains(QLatin1Char('Z')));
    // Clearing removes the fields of the previous case, so a field not named in the record is
    // empty. The values stay in the buffer and are never stored, which is enough because the
    // element reads the current record. ASSERT_TRUE stops at a field name that the table does not
    // know.
    doc->ClearBuffer();
    for (const auto& [k, v] : c.Record) ASSERT_TRUE(doc->SetFieldValue(k, v)) << k.toStdString();
    placeholders = payment = filled = 0;
    ASSERT_TRUE(rep->Prepare());
    QStringList printed;
    for (const TPageItem& i : rep->PageStore().Page(0).Items)
      if (i.Kind == TPageItemKind::RichText) {
        // Fields come padded to their width; blanks at a line's end do not show.
        QStringList l = (i.Document ? i.Document->toPlainText() : i.Text).split(QLatin1Char('\n'));
        // Only blanks at the end of a line are cut. Leading blanks stay and would fail the
        // comparison, which is how the trimming of "  Los 1 " is checked.
        for (QString& line : l)
          while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        printed << l.join(QLatin1Char('\n'));
      }
    EXPECT_EQ(printed, c.Printed);
    EXPECT_EQ(placeholders, c.Placeholders);
    EXPECT_EQ(payment, c.Payment);
    EXPECT_EQ(filled, c.Filled);
  }
}

// The position import's further sources without a display: the wholesalers' fixed columns, the
// run's report and calls, the roofing XML (also hostile files) and LTZ lines.
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DMVorlek.h"
#include "ImportTextFile.h"
#include "LtzImport.h"
#include "WholesalerImport.h"
#include "WholesalerLines.h"

namespace {

// A line of Length blanks with the fields put at their 1-based columns.
struct TCol {
  int Column;
  QString Text;
};
QString Fixed(int length, std::initializer_list<TCol> cols) {
  QString s(length, u' ');
  // Columns count from 1 and QString indexes from 0. A field that starts beyond the end of the
  // line changes nothing, so the reference at column 163 drops out of a line of 152.
  for (const TCol& c : cols) s.replace(c.Column - 1, c.Text.size(), c.Text);
  // A field that overhangs the end makes the string longer, so it is cut back to the wanted
  // length.
  return s.left(length);
}

// The default length of 152 ends exactly with the total, which takes columns 142 to 152. A longer
// line is needed to give the reference any room.
QString Ugl(const QString& number, const QString& qty, const QString& total, const QString& t1 = QString(),
            const QString& t2 = QString(), int length = 152, const QString& ref = QString()) {
  return Fixed(length, {{1, QStringLiteral("POA")}, {24, number}, {39, qty}, {50, t1}, {90, t2}, {142, total},
                        {163, ref}});
}

}  // namespace

TEST(WholesalerLines, UglColumns) {
  using WholesalerLines::DecodeUglLine;
  TWholesalerLine l;
  QString err;
  // The fields are valid, so it is the length of 201 alone that gets this line skipped. Skipped is
  // not an error, unlike Bad.
  EXPECT_EQ(DecodeUglLine(Ugl("1000", "00000001000", "00000012000", "", "", 201), 1, &l, &err),
            TWholesalerDecode::Skipped);
  QString pob = Ugl("1000", "00000001000", "00000012000");
  // Only the third letter changes, from POA to POB, which shows that the record mark decides what
  // counts as an article line.
  pob[2] = u'B';
  EXPECT_EQ(DecodeUglLine(pob, 1, &l, &err), TWholesalerDecode::Skipped);

  // The quantity has three implied decimals and the total two, and the unit price is total divided
  // by quantity: 00000003000 is 3 and 00000012000 is 120.00, so the price is 40. A quantity of
  // zero gives a price of 0 instead of a division by zero.
  struct {
    QString Qty, Total;
    double Quantity, Price;
  } cases[] = {{"00000001000", "00000012000", 1, 120},
               {"00000003000", "00000012000", 3, 40},
               {"00000000000", "00000012000", 0, 0},
               {"00000003000", "00000000000", 3, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(DecodeUglLine(Ugl("1000", c.Qty, c.Total, "Kurz 1", "Kurz 2"), 1, &l, &err), TWholesalerDecode::Line);
    EXPECT_EQ(l.Number, "1000");
    EXPECT_DOUBLE_EQ(l.Quantity, c.Quantity) << c.Qty.toStdString();
    EXPECT_DOUBLE_EQ(l.UnitPrice, c.Price) << c.Qty.toStdString();
    EXPECT_EQ(l.Text1, "Kurz 1");
    EXPECT_EQ(l.Text2, "Kurz 2");
  }
  // The reference only beyond 163 characters.
  ASSERT_EQ(DecodeUglLine(Ugl("1000", "00000001000", "0", "", "", 163, "0010"), 1, &l, &err), TWholesalerDecode::Line);
  EXPECT_EQ(l.Reference, "");
  ASSERT_EQ(DecodeUglLine(Ugl("1000", "00000001000", "0", "", "", 164, "0010"), 1, &l, &err), TWholesalerDecode::Line);
  // The line ends at column 164, so only the first two characters of "0010" fit from column 163
  // on.
  EXPECT_EQ(l.Reference, "00");
  // A bad number names the line and the columns.
  EXPECT_EQ(DecodeUglLine(Ugl("1000", "0000012a000", "0"), 7, &l, &err), TWholesalerDecode::Bad);
  EXPECT_EQ(err, QStringLiteral("Zeile 7, Spalten 39-49: „0000012a000“ ist keine Zahl."));
  // The quantity "1" is shorter than its field and is accepted, so the error has to come from the
  // total and name its columns.
  EXPECT_EQ(DecodeUglLine(Ugl("1000", "1", "12x"), 2, &l, &err), TWholesalerDecode::Bad);
  EXPECT_TRUE(err.contains("Spalten 142-152"));
}

TEST(WholesalerLines, UgsColumns) {
  using WholesalerLines::DecodeUgsLine;
  TWholesalerLine l;
  QString err;
  // The quantity takes columns 24 to 31 and has three implied decimals, so 00002500 is 2.5.
  const QString line = Fixed(31, {{1, "A"}, {7, "4711"}, {24, "00002500"}});
  ASSERT_EQ(DecodeUgsLine(line, 1, TUgsColumns::Wholesaler, &l, &err), TWholesalerDecode::Line);
  EXPECT_EQ(l.Number, "4711");
  EXPECT_DOUBLE_EQ(l.Quantity, 2.5);
  // No price is read from these lines, so the unit price has to be 0 and not a value left in the
  // reused record by an earlier line.
  EXPECT_DOUBLE_EQ(l.UnitPrice, 0);
  // A leading blank: no article line for the wholesaler's columns, one for the calculation's.
  EXPECT_EQ(DecodeUgsLine(" " + line, 1, TUgsColumns::Wholesaler, &l, &err), TWholesalerDecode::Skipped);
  EXPECT_EQ(DecodeUgsLine(" " + line, 1, TUgsColumns::Calculation, &l, &err), TWholesalerDecode::Line);
  // Number 7-23 against 7-21.
  const QString longNo = Fixed(31, {{1, "A"}, {7, "12345678901234567"}, {24, "00001000"}});
  ASSERT_EQ(DecodeUgsLine(longNo, 1, TUgsColumns::Wholesaler, &l, &err), TWholesalerDecode::Line);
  EXPECT_EQ(l.Number, "12345678901234567");
  ASSERT_EQ(DecodeUgsLine(longNo, 1, TUgsColumns::Calculation, &l, &err), TWholesalerDecode::Line);
  EXPECT_EQ(l.Number, "123456789012345");
  EXPECT_EQ(DecodeUgsLine(Fixed(31, {{1, "A"}, {7, "1"}, {24, "0000x000"}}), 3, TUgsColumns::Wholesaler, &l, &err),
            TWholesalerDecode::Bad);
  EXPECT_EQ(err, QStringLiteral("Zeile 3, Spalten 24-31: „0000x000“ ist keine Zahl."));
}

TEST(WholesalerImport, DecodeFileListsEveryBadLine) {
  TImportTextFile f;
  QString err;
  const QString text = Ugl("1000", "00000001000", "0") + "\r\n" + Ugl("1", "x", "0") + "\r\nPOB\r\n" +
                       Ugl("2", "1", "y") + "\r\n";
  ASSERT_TRUE(f.SetBytes(text.toLatin1(), "a.ugl", 16, true, &err)) << err.toStdString();
  std::vector<TWholesalerLine> lines;
  QStringList bad;
  EXPECT_FALSE(WholesalerImport::DecodeFile(f, false, &lines, &bad));
  // One bad line is enough to withhold the good ones, so a caller cannot take over part of a file.
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(bad.size(), 2);
  EXPECT_TRUE(bad[0].startsWith("Zeile 2, Spalten 39-49"));
  EXPECT_TRUE(bad[1].startsWith("Zeile 4, Spalten 142-152"));
  // Code page 437 for a DOS file: "Räd" (0x84 is "ä").
  QByteArray dos = Ugl("R_d", "00000001000", "0").toLatin1();
  // Index 24 is column 25, the second character of the number. The byte is set after the
  // conversion because toLatin1 would have written another code for "ä".
  dos[24] = '\x84';
  ASSERT_TRUE(f.SetBytes(dos, "b.ugl", 16, true, &err));
  ASSERT_TRUE(WholesalerImport::DecodeFile(f, false, &lines, &bad));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Number, QStringLiteral("Räd"));
}

namespace {

// A run against two materials (1000, 1010) with recorded calls.
struct TRecordingRun : TWholesalerRun {
  // Number and Text1 stay empty for calls that carry no article.
  struct TCall {
    int Kind;
    QString Number, Text1;
    bool KeepTexts;
  };
  std::vector<TCall> Calls;
  TWholesalerAnswer Answer;
  // Zero means the run is not stopped.
  int StopAt = 0;  // the call (from 1) that answers No to all

  TRecordingRun() {
    LookupMaterial = [](const QString& n, TMaster* m) {
      // H1000 is the number 1000 with the supplier mark H in front, the form in which the run
      // looks it up once a mark is set.
      if (n != "1000" && n != "1010" && n != "H1000") return false;
      m->Bezeichn = "Stamm " + n;
      m->Bez2 = "Zeile 2";
      return true;
    };
    // The article pointer is null for the calls that only open or close a parts list, so it is
    // tested before use.
    FoundArticle = [this](int kind, const TWholesalerLine* a, bool keep) {
      Calls.push_back({kind, a ? a->Number : QString(), a ? a->Text1 : QString(), keep});
      TWholesalerAnswer r = Answer;
      // The call is already recorded at this point, so the size is its number counted from 1. With
      // StopAt at 2, the second call is still recorded and its answer ends the run.
      r.StopImport = StopAt > 0 && int(Calls.size()) == StopAt;
      return r;
    };
  }
};

// The default text differs from the master's "Stamm ...", so a test can tell which of the two was
// handed over. The reference 0099 turns up in the report when a position is not found.
TWholesalerLine Article(const QString& n, double q, double p, const QString& t1 = "UGL 1", const QString& ref = "0099") {
  TWholesalerLine l;
  l.Number = n;
  l.Quantity = q;
  l.UnitPrice = p;
  l.Text1 = t1;
  l.Reference = ref;
  return l;
}

}  // namespace

TEST(WholesalerRun, ReportsAndCalls) {
  {
    TRecordingRun r;
    // Without parts lists the articles go over as kind 0, with no opening or closing call around
    // them, so three articles make three calls.
    r.Options.IntoPartsLists = false;
    r.Options.FileName = "angebot.ugl";
    r.Answer.Taken = true;
    r.Run({Article("1000", 3, 40), Article("9999", 1, 12.5), Article("1010", 1, 1, "")});
    EXPECT_TRUE(r.Report.contains("- Artikel ok: 1000, Menge: 3,000, Material: 40,00, UGL-Kurztext übernommen"));
    // The master data does not know 9999, yet it is taken over with the short text from the file
    // and counts among the 3 of 3.
    EXPECT_TRUE(r.Report.contains("Artikel nicht gefunden: 9999 Kurztext übern., Menge: 1,000, Material: 12,50"));
    EXPECT_TRUE(r.Report.contains("UGL-Import beendet, es wurde(n) 3 von 3 Artikel übernommen."));
    EXPECT_EQ(r.Report.first(), "UGL-Import aus Datei: angebot.ugl");
    ASSERT_EQ(r.Calls.size(), 3u);
    EXPECT_EQ(r.Calls[0].Kind, 0);
    EXPECT_EQ(r.Calls[0].Text1, "UGL 1");
    EXPECT_EQ(r.Calls[2].Text1, "Stamm 1010");  // both texts empty: the master's
    EXPECT_TRUE(r.Calls[0].KeepTexts);
    EXPECT_EQ(r.Preview.size(), 3);
  }
  {
    TRecordingRun r;
    // Without foreign material an unknown article is only reported. It causes no call, so 9999 is
    // missing between the opening and closing calls.
    r.Options.ForeignMaterial = false;
    r.Answer.Taken = true;
    r.Run({Article("1000", 3, 40), Article("9999", 1, 12.5)});
    EXPECT_TRUE(r.Report.contains("- Artikel nicht in den Stammdaten vorhanden: 9999"));
    ASSERT_EQ(r.Calls.size(), 3u);  // Kind 1, the article, Kind 3
    EXPECT_EQ(r.Calls[0].Kind, 1);
    EXPECT_EQ(r.Calls[1].Kind, 2);
    EXPECT_EQ(r.Calls[2].Kind, 3);
    // The run into parts lists has no finishing line in its report, unlike the run that makes
    // positions.
    EXPECT_FALSE(r.Report.join("\n").contains("beendet"));
  }
  {
    TRecordingRun r;
    r.Options.IntoPartsLists = false;
    // The receiver turns every article down. The report then names the reference as the position
    // that was not found, and the total reads 0 of 3.
    r.Answer.Taken = false;
    r.Run({Article("9999", 1, 1), Article("1000", 1, 1), Article("9999", 1, 1)});
    EXPECT_TRUE(r.Report.contains("Artikel nicht gefunden: 9999, Position nicht gefunden: 0099, keine Übernahme"));
    EXPECT_TRUE(r.Report.contains("UGL-Import beendet, es wurde(n) 0 von 3 Artikel übernommen."));
    // The same unknown number comes twice and is counted twice: lines are counted, not different
    // numbers.
    EXPECT_TRUE(r.Report.contains("2 Artikel nicht in den Stammdaten vorhanden"));
  }
  {
    TRecordingRun r;
    r.Options.IntoPartsLists = false;
    r.Options.SupplierMark = u'H';
    r.Options.SupplierAccount = "70001";
    r.Answer.Taken = true;
    r.StopAt = 2;  // No to all at line 2 of 4
    r.Run({Article("1000", 1, 1), Article("1000", 1, 1), Article("1000", 1, 1), Article("1000", 1, 1)});
    ASSERT_EQ(r.Calls.size(), 2u);
    // The article came as 1000 and goes over with the mark in front.
    EXPECT_EQ(r.Calls[0].Number, "H1000");
    EXPECT_TRUE(r.Report.contains("Import mit Lieferantenkennzeichen, Kreditor: 70001"));
  }
  {
    TRecordingRun r;
    r.Options.Ugs = true;
    r.Options.ShortTexts = r.Options.ForeignMaterial = r.Options.IntoPartsLists = false;
    r.Answer.Taken = true;
    r.Run({Article("1000", 2.5, 0), Article("9999", 1, 0)});
    // 9999 is unknown and foreign material is off, so only the known article causes a call.
    ASSERT_EQ(r.Calls.size(), 1u);
    EXPECT_FALSE(r.Calls[0].KeepTexts);
    // The article does carry the text "UGL 1", but with short texts off the master's text wins and
    // KeepTexts is false.
    EXPECT_EQ(r.Calls[0].Text1, "Stamm 1000");
    // The UGS report line ends after the quantity, with no material price and no note about a
    // short text.
    EXPECT_TRUE(r.Report.contains("- Artikel ok: 1000, Menge: 2,500"));
  }
}

namespace {

QByteArray Roof(const QByteArray& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dach>" + body + "</Dach>"; }

}  // namespace

TEST(DMVorlek, PositionsAndItems) {
  TDMVorlek d;
  const QByteArray xml = Roof(
      "<Position Name=\"Dachrinne&#13;&#10;halbrund\"><LeistungenDachArtikel>DR-100</LeistungenDachArtikel>"
      "<Menge>12,5</Menge><Mengeneinheit>m</Mengeneinheit><Baustellenzeit>0,25</Baustellenzeit><VKPreis>31,40</VKPreis>"
      "<LeistungenDachRTF>{\\rtf1 Rinne}  \r\n</LeistungenDachRTF>"
      "<Langtext><Line_1>Erste</Line_1></Langtext>"
      "<Stueckliste><Item Name=\"Rinnenhalter\"><Artikelnummer>4711</Artikelnummer><Menge>2</Menge>"
      "<Preis>250</Preis><Preisbasis>100</Preisbasis><Line_9>Aus dem Item</Line_9></Item>"
      "<Item Name=\"Rinne €\u4E2D\"><Artikelnummer>4712</Artikelnummer><Preis>3,5</Preis><Preisbasis>1</Preisbasis></Item>"
      "</Stueckliste></Position>"
      "<Position Name=\"Eine sehr lange Bezeichnung mit mehr als vierzig Zeichen ohne Umbruch\"/>");
  ASSERT_TRUE(d.LoadBytes(xml, "DACH.XML")) << d.ErrorText().toStdString();
  ASSERT_EQ(d.MD_POS.size(), 2u);
  const TVorlekPos& p = d.MD_POS[0];
  EXPECT_EQ(p.AI, 1);
  // The break is written as character references, which XML keeps as a real line break inside an
  // attribute. Bez1 takes the part before it, and the part after it does not move to Bez2.
  EXPECT_EQ(p.Bez1, "Dachrinne");
  EXPECT_EQ(p.Bez2, "");
  EXPECT_EQ(p.LeistungenDachArtikel, "DR-100");
  // The file uses a decimal comma, whatever the locale of the machine.
  EXPECT_DOUBLE_EQ(p.Menge, 12.5);
  EXPECT_EQ(p.Mengeneinheit, "m");
  EXPECT_DOUBLE_EQ(p.BaustellenZeit, 0.25);
  EXPECT_DOUBLE_EQ(p.VKPreis, 31.4);
  // The blanks and the line break after the closing brace are removed.
  EXPECT_EQ(p.LeistungenDachRTF, "{\\rtf1 Rinne}");
  // Line_9 stands inside an item but is added to the long text of the position around it, on a
  // line of its own.
  EXPECT_EQ(p.Langtext, "Erste\r\nAus dem Item");
  ASSERT_EQ(d.MD_STK.size(), 2u);
  // AI ties an item to its position: both hold the number of the position, counted from 1.
  EXPECT_EQ(d.MD_STK[0].AI, 1);
  EXPECT_EQ(d.MD_STK[0].Artikelnummer, "4711");
  // The price holds for the price base: 250 per 100 pieces is 2.5 for one.
  EXPECT_DOUBLE_EQ(d.MD_STK[0].Preis, 2.5);
  EXPECT_DOUBLE_EQ(d.MD_STK[1].Preis, 3.5);
  // The euro sign is kept, while the Chinese character cannot be held and becomes an inverted
  // question mark.
  EXPECT_EQ(d.MD_STK[1].Bez1, QStringLiteral("Rinne €¿"));
  const TVorlekPos& q = d.MD_POS[1];
  EXPECT_EQ(q.AI, 2);
  EXPECT_LE(q.Bez1.size(), 40);
  // Joining both parts with one blank gives the name back in full, so it was broken at a blank and
  // nothing was lost.
  EXPECT_EQ(q.Bez1 + " " + q.Bez2, "Eine sehr lange Bezeichnung mit mehr als vierzig Zeichen ohne Umbruch");
  EXPECT_EQ(q.Langtext, "");  // not the first position's

  // A literal line break in an attribute is a blank.
  ASSERT_TRUE(d.LoadBytes(Roof("<Position Name=\"Dachrinne\r\nhalbrund\"/>"), "a.xml"));
  // An XML parser turns a line break typed directly into an attribute into one blank, so there is
  // no break left to split at. The object is reused, so this also shows that a new load replaces
  // the earlier tables.
  EXPECT_EQ(d.MD_POS[0].Bez1, "Dachrinne halbrund");
  // A plain external DTD is not fetched and the file is read.
  ASSERT_TRUE(d.LoadBytes("<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"x.dtd\"><x><Position Name=\"A\"/></x>", "b.xml"))
      << d.ErrorText().toStdString();
  EXPECT_EQ(d.MD_POS.size(), 1u);
}

TEST(DMVorlek, BadFilesLeaveTheTablesEmpty) {
  // This valid position stands in front of the fault in several cases. It has been read by the
  // time the fault is met and must not remain in the tables.
  const QByteArray good = "<Position Name=\"A\"><Menge>1</Menge></Position>";
  // Message is only a part of the expected text, so a case can check the reason without repeating
  // the file name and the place.
  struct {
    const char* Name;
    QByteArray Xml;
    const char* Message;
  } cases[] = {
      {"point", Roof(good + "<Position Name=\"B\"><Menge>2.5</Menge></Position>"), "in Menge ist keine Zahl"},
      {"undeclared", Roof(good + "<Position Name=\"&x;\"/>"), "kann nicht gelesen werden: Zeile"},
      {"truncated", Roof(good).left(60), "kann nicht gelesen werden: Zeile"},
      {"nested entities",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><x>&d;&d;&d;</x>",
       "Die XML-Datei deklariert Entitäten und wird nicht gelesen."},
      {"system entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY p SYSTEM \"file:///etc/passwd\">]><x>&p;</x>",
       "Die XML-Datei deklariert Entitäten und wird nicht gelesen."},
      {"deep", Roof(good + QByteArray("<a>").repeated(10000) + QByteArray("</a>").repeated(10000)),
       "Die XML-Datei ist zu tief verschachtelt."},
      // The reader's own reasons, in the user's words.
      {"truncated reason", Roof(good).left(60), ": die Datei endet vorzeitig."},
      {"undeclared reason", Roof(good + "<Position Name=\"&x;\"/>"),
       ": kein wohlgeformtes XML oder eine nicht deklarierte Entität."},
      {"item total", Roof("<Position Name=\"A\"><Stueckliste><Item Name=\"I\"><Menge>1000000000</Menge>"
                          "<Preis>1000000000</Preis></Item></Stueckliste></Position>"),
       "Der Gesamtpreis eines Artikels (Menge × Preis)"},
  };
  // A fresh object per case, so that empty tables are the result of this load alone.
  for (const auto& c : cases) {
    TDMVorlek d;
    EXPECT_FALSE(d.LoadBytes(c.Xml, "DACH.XML")) << c.Name;
    EXPECT_TRUE(d.ErrorText().contains(QString::fromUtf8(c.Message))) << c.Name << ": " << d.ErrorText().toStdString();
    EXPECT_TRUE(d.MD_POS.empty()) << c.Name;
    EXPECT_TRUE(d.MD_STK.empty()) << c.Name;
  }
  TDMVorlek d;
  EXPECT_FALSE(d.LoadBytes(Roof(good + "<Position Name=\"B\"><Menge>2.5</Menge></Position>"), "DACH.XML"));
  EXPECT_TRUE(d.ErrorText().startsWith("Die XML-Datei DACH.XML kann nicht gelesen werden: Zeile 2, Spalte"));
  // Over 32 MiB: refused before it is read.
  QTemporaryDir dir;
  QFile big(dir.filePath("big.xml"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte over the limit. The file is enlarged by resize and has no XML in it, so the message
  // about the size shows that the size is checked before the content.
  ASSERT_TRUE(big.resize(qint64(32) * 1024 * 1024 + 1));
  big.close();
  EXPECT_FALSE(d.LoadFile(big.fileName()));
  EXPECT_TRUE(d.ErrorText().contains("größer als 32 MB"));
  QByteArray many;
  // The loop includes the maximum itself and so writes one position too many, 5001 with the limit
  // named in the message.
  for (int i = 0; i <= TDMVorlek::kMaxPositions; ++i) many += "<Position Name=\"P\"/>";
  EXPECT_FALSE(d.LoadBytes(Roof(many), "viele.xml"));
  EXPECT_TRUE(d.ErrorText().contains("mehr als 5000 Positionen"));
}

TEST(LtzImport, Lines) {
  // The second field is the text for L and T and the number for other kinds. Capitals count, so
  // "l;klein" gives a number. Blanks around the fields are dropped, and both point and comma serve
  // as decimal sign. With only three fields the last one is the time: "M;4711;2" has quantity 0
  // and time 2. An empty line is accepted and leaves the record empty.
  struct {
    QString Line;
    QString Kind, Number, Text;
    double Quantity, Time;
  } cases[] = {
      {"L;Erdarbeiten;;", "L", "", "Erdarbeiten", 0, 0},
      {"M;4711;2.5;0,75", "M", "4711", "", 2.5, 0.75},
      {"M;4711;2", "M", "4711", "", 0, 2},
      {"X;1;1;1", "X", "1", "", 1, 1},
      {" T ; Kesseltausch ;;", "T", "", "Kesseltausch", 0, 0},
      {"l;klein;;", "l", "klein", "", 0, 0},
      {"", "", "", "", 0, 0},
  };
  for (const auto& c : cases) {
    TLtzLine l;
    QString err;
    ASSERT_TRUE(LtzImport::ParseLine(c.Line, 1, &l, &err)) << c.Line.toStdString();
    EXPECT_EQ(l.Kind, c.Kind) << c.Line.toStdString();
    EXPECT_EQ(l.Number, c.Number) << c.Line.toStdString();
    EXPECT_EQ(l.Text, c.Text) << c.Line.toStdString();
    EXPECT_DOUBLE_EQ(l.Quantity, c.Quantity) << c.Line.toStdString();
    EXPECT_DOUBLE_EQ(l.Time, c.Time) << c.Line.toStdString();
  }
  TImportTextFile f;
  QString err;
  // Two good lines stand before the bad one, so the empty result below shows that they are
  // withheld.
  ASSERT_TRUE(f.SetBytes("L;Heizung;;\r\nM;2000;1;0\r\nS;100;1;1;2\r\n", "LOSE.TXT", 16, false, &err));
  std::vector<TLtzLine> lines;
  EXPECT_FALSE(LtzImport::ParseFile(f, &lines, &err));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(err, QStringLiteral("Zeile 3: „1;2“ ist keine gültige Zahl."));
}

// Amounts at the largest a position holds are taken, past it the whole file is refused with the
// line named: the wholesalers' unit price (total ÷ quantity), the roofing XML's quantity, price
// and their product, an LTZ line's quantity and time.
TEST(ImportAmounts, PastWhatAPositionHoldsTheFileIsRefusedWithItsLine) {
  // The shared end of the messages, without the full stop, which the comparisons add.
  const QString limit = QStringLiteral("ist größer als 8.589.934.591,99, der größte Betrag, den eine Position aufnehmen kann");
  // UGL: quantity 0,001 and a total of 8.589.934,59 give a unit price just below the limit; the
  // largest total the columns hold gives one far past it.
  TWholesalerLine l;
  QString err;
  // 8589934.59 divided by 0.001 is 8589934590.00, which is 1.99 below the limit.
  ASSERT_EQ(WholesalerLines::DecodeUglLine(Ugl("1000", "00000000001", "00858993459"), 7, &l, &err),
            TWholesalerDecode::Line)
      << err.toStdString();
  EXPECT_TRUE(WholesalerLines::AmountFits(l.UnitPrice));
  EXPECT_EQ(WholesalerLines::DecodeUglLine(Ugl("1000", "00000000001", "99999999999"), 7, &l, &err),
            TWholesalerDecode::Bad);
  // The message names no columns, because the price is calculated from two fields that are both
  // valid in themselves.
  EXPECT_EQ(err, QStringLiteral("Zeile 7: Der Einzelpreis ") + limit + QLatin1Char('.'));
  TImportTextFile ugl;
  ASSERT_TRUE(ugl.SetBytes((Ugl("1000", "00000001000", "00000012000") + "\r\n" +
                            Ugl("1001", "00000000001", "99999999999") + "\r\n")
                               .toLatin1(),
                           "A.UGL", 16, false, &err));
  std::vector<TWholesalerLine> lines;
  QStringList bad;
  EXPECT_FALSE(WholesalerImport::DecodeFile(ugl, false, &lines, &bad));
  // The list is compared as a whole, so the good first line must not add an entry.
  EXPECT_EQ(bad, QStringList(QStringLiteral("Zeile 2: Der Einzelpreis ") + limit + QLatin1Char('.')));

  // Roofing XML.
  struct {
    const char* Name;
    QByteArray Xml;
    bool Ok;
    const char* Message;
  } xml[] = {
      {"at the limit", Roof("<Position Name=\"A\"><Menge>1</Menge><VKPreis>8589934591,99</VKPreis></Position>"), true, ""},
      {"price", Roof("<Position Name=\"A\"><Menge>1</Menge><VKPreis>8589934592</VKPreis></Position>"), false,
       "„8589934592“ in VKPreis ist größer als"},
      {"quantity", Roof("<Position Name=\"A\"><Menge>1000000000000000</Menge></Position>"), false,
       "„1000000000000000“ in Menge ist größer als"},
      {"total", Roof("<Position Name=\"A\"><Menge>100000</Menge><VKPreis>100000</VKPreis></Position>"), false,
       "Der Gesamtpreis der Position 1 (Menge × VKPreis) ist größer als"},
      {"item", Roof("<Position Name=\"A\"><Stueckliste><Item Name=\"I\"><Menge>100000</Menge><Preis>100000</Preis>"
                    "</Item></Stueckliste></Position>"),
       false, "Der Gesamtpreis eines Artikels (Menge × Preis) ist größer als"},
  };
  for (const auto& c : xml) {
    TDMVorlek d;
    EXPECT_EQ(d.LoadBytes(c.Xml, "DACH.XML"), c.Ok) << c.Name;
    // A file that is accepted has no error text to check.
    if (c.Ok) continue;
    EXPECT_TRUE(d.ErrorText().startsWith("Die XML-Datei DACH.XML kann nicht gelesen werden: Zeile ")) << c.Name;
    EXPECT_TRUE(d.ErrorText().contains(QString::fromUtf8(c.Message))) << c.Name << ": " << d.ErrorText().toStdString();
    EXPECT_TRUE(d.MD_POS.empty()) << c.Name;
    EXPECT_TRUE(d.MD_STK.empty()) << c.Name;
  }

  // LTZ: the whole file is refused.
  TImportTextFile ltz;
  // The first line sits exactly on the limit and is accepted; the second is 0.01 above it and
  // makes the whole file fail.
  ASSERT_TRUE(ltz.SetBytes("M;1;8589934591,99;1\r\nM;2;8589934592;1\r\n", "LOSE.TXT", 16, false, &err));
  std::vector<TLtzLine> ltzLines;
  EXPECT_FALSE(LtzImport::ParseFile(ltz, &ltzLines, &err));
  EXPECT_TRUE(ltzLines.empty());
  EXPECT_EQ(err, QStringLiteral("Zeile 2: Die Menge „8589934592“ ") + limit + QLatin1Char('.'));
  TLtzLine one;
  // The number is too large for a double, so it has to be refused even though its form is that of
  // a number.
  EXPECT_FALSE(LtzImport::ParseLine(QStringLiteral("M;1;1;1e400"), 4, &one, &err));
  // Quantity and time may both be at the limit. Their product is not checked here, unlike quantity
  // times price in the roofing file.
  EXPECT_TRUE(LtzImport::ParseLine(QStringLiteral("M;1;8589934591,99;8589934591,99"), 4, &one, &err)) << err.toStdString();
  EXPECT_FALSE(LtzImport::ParseLine(QStringLiteral("M;1;1;99999999999"), 4, &one, &err));
  EXPECT_EQ(err, QStringLiteral("Zeile 4: Die Zeit „99999999999“ ") + limit + QLatin1Char('.'));
}

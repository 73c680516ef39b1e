// The export filters: the CSV filter's row clustering, file format and errors, and the engine
// feeding a filter from a report's page store.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "QRExport.h"
#include "QuickRep.h"

using namespace report;

namespace {

// X and Y count tenths of a millimetre, the unit of the 2100 x 2970 page; Text is UTF-8, which
// CsvOf decodes before it reaches the filter.
struct TText {
  double X, Y;
  const char* Text;
};

// A file that cannot be opened yields a marker instead of an empty array, so a test that expects
// no bytes also proves that the file exists.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The bytes the CSV filter writes for pages of texts (10 pt report font).
QByteArray CsvOf(const std::vector<std::vector<TText>>& pages) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("liste.csv"));
  TQRCSVExportFilter filter(path);
  // The cell size comes from the font given here, not from the default font passed with each
  // TextOut, so the row distances in the cases are measured in 10 pt cells.
  filter.Start(2100, 2970, QFont(QStringLiteral("Arial"), 10));
  for (const auto& page : pages) {
    filter.NewPage();
    for (const TText& t : page)
      filter.TextOut(t.X, t.Y, QFont(), QColor(Qt::white), Qt::AlignLeft, QString::fromUtf8(t.Text));
    filter.EndPage();
  }
  // The filter is still alive when ReadAll runs, so the bytes have to be on disk once Finish
  // returns; a flush left to the destructor would come too late.
  filter.Finish();
  return ReadAll(path);
}

// One point is 25.4 / 72 = 0.35278 mm, so the cell is 35.28 units high. The cases on either side
// of the row limit then lie 52.9 units (1.5 cells, still the same row) and 56.4 units (1.6 cells,
// a new row) below the first text.
const double kCell = 10 * 3.5277777777777777778;  // 10 pt in 0.1 mm

}  // namespace

TEST(CsvExportTest, RowsAndFields) {
  // Expected holds the raw file bytes: code page 1252, fields parted by ';', and CR LF after each
  // row, the last one included. Outer braces of Pages are pages, inner ones the texts in the order
  // they are sent, which matters because rows keep the place of their first text.
  const struct {
    const char* Case;
    std::vector<std::vector<TText>> Pages;
    QByteArray Expected;
  } cases[] = {
      {"same height, right one first", {{{900, 100, "rechts"}, {100, 100, "links"}}}, "links;rechts\r\n"},
      {"1.5 rows below joins the row", {{{100, 0, "A"}, {900, 1.5 * kCell, "B"}}}, "A;B\r\n"},
      {"1.6 rows below starts a row", {{{100, 0, "A"}, {900, 1.6 * kCell, "B"}}}, "A\r\nB\r\n"},
      {"rows keep their first-seen order", {{{100, 500, "unten"}, {100, 100, "oben"}}}, "unten\r\noben\r\n"},
      {"a text left of the first heads the row and keeps the row's place",
       {{{100, 100, "1"}, {500, 400, "b"}, {100, 400, "a"}, {100, 700, "3"}, {900, 400, "c"}}},
       "1\r\na;b;c\r\n3\r\n"},
      {"equal columns: the new text goes first", {{{100, 100, "alt"}, {100, 100, "neu"}}}, "neu;alt\r\n"},
      {"a ';' inside stays and splits the field", {{{100, 100, "a;b"}, {900, 100, "c"}}}, "a;b;c\r\n"},
      {"blanks only give an empty field", {{{100, 100, "A"}, {500, 100, "   "}, {900, 100, "B"}}}, "A;;B\r\n"},
      {"blanks and control characters trimmed", {{{100, 100, " \tKonto \r\n"}}}, "Konto\r\n"},
      {"a page without texts writes nothing", {{}}, ""},
      {"pages one after the other", {{{100, 100, "S1"}}, {}, {{100, 100, "S3"}}}, "S1\r\nS3\r\n"},
      {"Windows code page", {{{100, 100, "Müller € ß"}}}, "M\xfcller \x80 \xdf\r\n"},
      {"no quoting", {{{100, 100, "\"x\""}}}, "\"x\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvOf(c.Pages), c.Expected) << c.Case;
}

TEST(CsvExportTest, SlotsCellSizeAndRegistry) {
  TQRCSVExportFilter filter(QStringLiteral("x.csv"));
  EXPECT_EQ(filter.Description(), QStringLiteral("Export to CSV format"));
  EXPECT_EQ(filter.Extension(), QStringLiteral("CSV"));
  EXPECT_EQ(filter.FilterName(), QStringLiteral("CSV-Datenformat"));
  EXPECT_FALSE(filter.VendorName().isEmpty());

  QTemporaryDir dir;
  TQRCSVExportFilter sized(dir.filePath(QStringLiteral("a.csv")));
  // 12 pt x 3.52778 gives the 42.3333 expected as cell size.
  sized.Start(2100, 2970, QFont(QStringLiteral("Arial"), 12));
  EXPECT_NEAR(double(sized.CellSize()), 42.333333, 1e-5);
  // Two cells across and three down both land on 3.0: the column is stretched by 1.5 (2 x 1.5),
  // the row is not.
  sized.TextOut(2 * 42.333333333, 3 * 42.333333333, QFont(), QColor(), 0, QStringLiteral("x"));
  // The store is looked at between TextOut and Finish, while the text is still held there. The
  // fatal check keeps the two lines below from following a null pointer.
  ASSERT_NE(sized.Store().First(), nullptr);
  EXPECT_NEAR(double(sized.Store().First()->Col), 3.0, 1e-6);  // X / w * 1.5
  EXPECT_NEAR(double(sized.Store().First()->Row), 3.0, 1e-6);
  sized.Finish();

  RegisterEngineExportFilters();
  // The second call is deliberate: registering again must not add a second CSV entry, which the
  // count after the loop checks. Other tests in this program register the filters too.
  RegisterEngineExportFilters();
  int csv = 0;
  for (const TQRExportFilterEntry& e : ExportFilters())
    if (e.FilterName == QStringLiteral("CSV-Datenformat")) {
      ++csv;
      EXPECT_EQ(e.Extension, QStringLiteral("CSV"));
      EXPECT_EQ(e.Create(QStringLiteral("y.csv"))->Description(), QStringLiteral("Export to CSV format"));
    }
  EXPECT_EQ(csv, 1);
}

TEST(CsvExportTest, FileErrorsRaise) {
  TQRCSVExportFilter filter(QStringLiteral("/nonexistent-folder/sub/liste.csv"));
  try {
    filter.Start(2100, 2970, QFont());
    // Reached only when Start returns normally, so the error has to come from opening the file and
    // not from a later write.
    FAIL() << "no error";
  } catch (const EQRExportError& e) {
    EXPECT_TRUE(e.Message.contains(QStringLiteral("liste.csv"))) << e.Message.toStdString();
  }
  // Overwrites an existing file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("alt.csv"));
  {
    // The inner block closes this file, and so writes its text out, before the filter opens the
    // same path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alter Inhalt, lang genug\r\n");
  }
  TQRCSVExportFilter over(path);
  TPageStore empty;
  // With no pages nothing is written, so any byte left over would come from the old text; the
  // empty result shows that the file was cut to length zero.
  ExportPages(empty, over, QFont());
  EXPECT_EQ(ReadAll(path), QByteArray());
}

TEST(CsvExportTest, ReportPagesThroughTheEngine) {
  RegisterEngineClasses();
  TStreamComponent host;
  // Two separate links are made here: setParent gives the object to host, which deletes it at the
  // end of the test, while InsertChild puts it into the component tree under its report or band.
  auto make = [&host](const char* cls, TStreamComponent* parent) {
    auto* c = TFormClassRegistry::Create(cls);
    c->setParent(&host);
    (parent ? parent : &host)->InsertChild(c);
    return c;
  };
  auto* rep = qobject_cast<TQuickRep*>(make("TQuickRep", nullptr));
  rep->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
  auto* detail = qobject_cast<TQRBand*>(make("TQRBand", rep));
  detail->SetBandType(rbDetail);
  detail->SetStringProp("Hint", QStringLiteral("DetailBand"));
  detail->SetGeometryUnits(0, 0, 1900, 60);
  // The right column is made first: the file still lists it second.
  auto* name = qobject_cast<TQRLabel*>(make("TQRLabel", detail));
  name->SetGeometryUnits(600, 0, 800, 45);
  auto* konto = qobject_cast<TQRLabel*>(make("TQRLabel", detail));
  konto->SetGeometryUnits(0, 0, 400, 45);
  auto* summary = qobject_cast<TQRBand*>(make("TQRBand", rep));
  summary->SetBandType(rbSummary);
  summary->SetGeometryUnits(0, 0, 1900, 400);
  auto* rich = qobject_cast<TQRCustomRichText*>(make("TQRRichText", summary));
  rich->SetGeometryUnits(0, 0, 1500, 300);
  auto doc = std::make_unique<QTextDocument>();
  // Lines closer than 1.5 report-font heights would share a row; these stand 20 pt apart.
  doc->setDefaultFont(QFont(QStringLiteral("Arial"), 20));
  doc->setPlainText(QStringLiteral("Erste Zeile\nZweite Zeile"));
  rich->SetDocument(std::move(doc));

  const QStringList records[] = {{"10000", "Müller"}, {"10001", "Schmidt; Söhne"}, {"10002", "Weber"}};
  int next = 0;
  // Called for each record before the detail band prints, so the captions set here are those of
  // the coming row. Calls one to three deliver a record; the fourth sets more to false and leaves
  // the captions alone.
  rep->OnNeedData = [&](TQuickRep*, bool& more) {
    more = next < 3;
    if (more) {
      konto->SetCaption(records[next][0]);
      name->SetCaption(records[next][1]);
      ++next;
    }
  };
  // Prepare runs the data loop and fills the page store, so it must come before ExportPages reads
  // that store.
  ASSERT_TRUE(rep->Prepare());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kunden.csv"));
  TQRCSVExportFilter filter(path);
  ExportPages(rep->PageStore(), filter, rep->PrintFont());
  // Each detail band becomes one row and each line of the rich text its own row after them. The
  // ';' in the second name is written unquoted.
  EXPECT_EQ(ReadAll(path).toStdString(),
            std::string("10000;M\xfcller\r\n10001;Schmidt; S\xf6hne\r\n10002;Weber\r\nErste Zeile\r\nZweite Zeile\r\n"));
}

TEST(HtmlExportTest, PagesAsBoxesWithPlacedEscapedItems) {
  RegisterEngineExportFilters();
  QStringList names;
  for (const TQRExportFilterEntry& e : ExportFilters()) names << e.FilterName;
  // Only the first two entries are compared, so filters registered after them do not disturb the
  // test.
  EXPECT_EQ(names.mid(0, 2), (QStringList{"HTML-Datei", "CSV-Datenformat"}));  // HTML before CSV
  TPageStore pages;
  TPage& p1 = pages.NewPage(2100, 2970);
  // Kind keeps its default here, and the filter writes the item as text; the frame and the picture
  // below set theirs.
  TPageItem text;
  // Right edge 100 + 500 = 600 units, or 60.00 mm, and top 200 units, or 20.00 mm: with right
  // alignment the filter writes that edge as left and shifts the text back by its own width.
  text.Rect = QRectF(100, 200, 500, 45);
  text.Text = QStringLiteral("Müller <&> Söhne");
  text.Font = QFont(QStringLiteral("Liberation Sans"), 10);
  text.Font.setBold(true);
  text.Flags = Qt::AlignRight;
  p1.Items.push_back(text);
  TPageItem frame;
  frame.Kind = TPageItemKind::Shape;
  frame.Rect = QRectF(100, 300, 1000, 200);
  frame.Pen = QPen(Qt::black, 5);
  frame.Brush = Qt::NoBrush;
  p1.Items.push_back(frame);
  TPageItem pic;
  pic.Kind = TPageItemKind::Image;
  pic.Rect = QRectF(0, 0, 100, 100);
  pic.Image = QImage(4, 4, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before it is encoded.
  pic.Image.fill(Qt::red);
  p1.Items.push_back(pic);
  // A page without items must still give its own box, hence the count of 2 below.
  pages.NewPage(2100, 2970);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("liste.html"));
  {
    TQRHTMLExportFilter filter(path);
    ExportPages(pages, filter, QFont());
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(f.readAll());
  EXPECT_EQ(html.count(QStringLiteral("<div class=\"page\" style=\"width:210.00mm;height:297.00mm\">")), 2);
  // The right-aligned text anchored at its right edge, escaped, in its font.
  EXPECT_TRUE(html.contains(QStringLiteral("left:60.00mm;top:20.00mm;transform:translateX(-100%);"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral(">Müller &lt;&amp;&gt; Söhne</div>")));
  EXPECT_TRUE(html.contains(QStringLiteral("font-weight:bold;")));
  EXPECT_TRUE(html.contains(QStringLiteral("left:10.00mm;top:30.00mm;width:100.00mm;height:20.00mm;border:0.50mm solid #000000;")));
  // Every PNG file starts with the same signature, which is iVBOR in base64; the rest depends on
  // the encoder and is not compared.
  EXPECT_TRUE(html.contains(QStringLiteral("src=\"data:image/png;base64,iVBOR")));
  EXPECT_TRUE(html.trimmed().endsWith(QStringLiteral("</body></html>")));
  // A file that cannot be created raises the German error.
  TQRHTMLExportFilter bad(dir.filePath(QStringLiteral("fehlt/x.html")));
  EXPECT_THROW(ExportPages(pages, bad, QFont()), EQRExportError);
}

TEST(XlsxExportTest, RowsColumnsAndGermanNumbers) {
  const struct {
    const char* Text;
    bool Number;
    double Value;
    int Decimals;
  } numbers[] = {{"1.234,50", true, 1234.5, 2}, {"-3", true, -3, 0}, {"0,5", true, 0.5, 1}, {"12.34", false, 0, 0},
                 {"1.2345", false, 0, 0},       {"abc", false, 0, 0}, {"", false, 0, 0},     {"1.234.567", true, 1234567, 0}};
  for (const auto& c : numbers) {
    double v = 0;
    int d = 0;
    EXPECT_EQ(TQRXLSXExportFilter::GermanNumber(QString::fromLatin1(c.Text), &v, &d), c.Number) << c.Text;
    if (c.Number) {
      // Exact comparison works because 1234.5 and 0.5 have exact binary forms.
      EXPECT_EQ(v, c.Value) << c.Text;
      EXPECT_EQ(d, c.Decimals) << c.Text;
    }
  }
  TPageStore pages;
  TPage& page = pages.NewPage(2100, 2970);
  auto put = [&](double x, double y, const char* t) {
    TPageItem i;
    i.Rect = QRectF(x, y, 300, 40);
    i.Text = QString::fromUtf8(t);
    i.Font = QFont(QStringLiteral("Liberation Sans"), 10);
    page.Items.push_back(i);
  };
  // The number is stored first but stands further right, so it must end up in column B. The texts
  // at y 200 lie 100 / 35.28 = 2.8 cells below and open row 2.
  put(800, 100, "1.234,50");
  put(100, 100, "Müller");
  put(100, 200, "Summe");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
  {
    TQRXLSXExportFilter filter(path);
    QFont font(QStringLiteral("Liberation Sans"), 10);
    ExportPages(pages, filter, font);
  }
  QProcess unzip;
  // The -p option prints all members of the archive one after the other, so one string holds
  // sheet, texts and styles. The test needs the unzip program on the machine.
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
  ASSERT_TRUE(unzip.waitForFinished(10000));
  const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
  EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"B1\" s=\"1\"><v>1234.5</v></c>"))) << xml.left(2000).toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("Müller")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"A2\" t=\"s\">")));
  EXPECT_TRUE(xml.contains(QStringLiteral("formatCode=\"#,##0.00\"")));
}

// Our own merge into the three document kinds, on small documents written as the word
// processors write them: Word's simple and complex merge fields, «Name» split over runs,
// headers, the database fields of ODT, RTF letters, several records, fields the data file
// does not name, archives too large to read, and the actions that need LibreOffice without it.

#include "OfficeMerge.h"
#include "OfficeTestSupport.h"
#include "RtfReader.h"

#include <QRegularExpression>
#include <QTextDocument>

#include "TPrinters.h"

namespace {

// WriteLetterDocx fills the %1 with "document" or "template"; this content type, not the file
// name, is what the template test looks for in the result.
const QByteArray kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.%1.main+xml\"/></Types>";

const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The sectPr stands last in the body, where WordprocessingML wants the settings of the last
// section; the test with three records checks that it is not repeated. The page of 11906 by 16838
// twentieths of a point is A4.
QByteArray DocxBody(const QByteArray& paragraphs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + kW + "><w:body>" +
         paragraphs + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// The letter: a simple field, a complex field with its instruction over three runs, «DebName2»
// with its first half bold, a field the data file does not have, and a header with a field.
const QByteArray kLetterParagraphs =
    "<w:p><w:fldSimple w:instr=\" MERGEFIELD DebName1 \\* MERGEFORMAT \"><w:r><w:rPr><w:i/></w:rPr>"
    "<w:t>«DebName1»</w:t></w:r></w:fldSimple></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">Ort: </w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\"> MERGE</w:instrText></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\">FIELD Deb</w:instrText></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\">Ort </w:instrText></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
    "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>«DebOrt»</w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>.</w:t></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">Sehr geehrte </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>«Deb</w:t></w:r>"
    "<w:r><w:t>name2»</w:t></w:r><w:r><w:t>,</w:t></w:r></w:p>"
    "<w:p><w:fldSimple w:instr=\" MERGEFIELD Unbekannt \"><w:r><w:t>«Unbekannt»</w:t></w:r></w:fldSimple>"
    "<w:r><w:t xml:space=\"preserve\"> «Fehlt»</w:t></w:r></w:p>";

// This instruction has no blanks around it, unlike those in the letter, so both spellings are
// read.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr " + kW +
                           "><w:p><w:r><w:t xml:space=\"preserve\">Kunde </w:t></w:r>"
                           "<w:fldSimple w:instr=\"MERGEFIELD DebKonto\"><w:r><w:t>«DebKonto»</w:t></w:r>"
                           "</w:fldSimple></w:p></w:hdr>";

// Drives the whole way through TmsWordMerge: rows go into Data, a document is written to disk, Run
// executes the merge, and the tests look into the file named by Result. Errors, Infos and Opened
// show what the user would have seen.
class OfficeMergeTest : public OfficeTestBase {
 protected:
  void SetUp() override {
    OfficeTestBase::SetUp();
    Source.DataSet = &Data;
    // The order of the fields is the column order that AddRecord relies on; apart from RecId, the
    // names appear in the letter or its header.
    Data.AddField(QStringLiteral("RecId"), TMemFieldType::Integer);
    Data.AddField(QStringLiteral("DebKonto"), TMemFieldType::String, 10);
    Data.AddField(QStringLiteral("DebName1"), TMemFieldType::String, 30);
    Data.AddField(QStringLiteral("DebName2"), TMemFieldType::String, 30);
    Data.AddField(QStringLiteral("DebOrt"), TMemFieldType::String, 30);
    Data.Open();
  }
  void AddRecord(const QString& konto, const QString& name1, const QString& name2, const QString& ort) {
    const int r = Data.Append();
    Data.SetValue(r, 0, r + 1);
    Data.SetValue(r, 1, konto);
    Data.SetValue(r, 2, name1);
    Data.SetValue(r, 3, name2);
    Data.SetValue(r, 4, ort);
  }
  QString WriteLetterDocx(const QString& name, const char* kind = "document") {
    const QString path = Path(name);
    WriteArchive(path, {{QStringLiteral("[Content_Types].xml"), QString::fromLatin1(kContentTypes).arg(QLatin1String(kind)).toUtf8()},
                        {QStringLiteral("word/document.xml"), DocxBody(kLetterParagraphs)},
                        {QStringLiteral("word/header1.xml"), kHeader}});
    return path;
  }
  bool Run(const QString& document, TzrsMergeOptions option) {
    // A new component for each run, so that no option or result of an earlier merge carries over.
    // LastResult is copied out because the component goes away with the call.
    TmsWordMerge merge;
    merge.DataSource = &Source;
    // Kept out of the documents folder, so that tests can expect that folder to stay empty.
    merge.OutputFile = Path(QStringLiteral("WartPlan.txt"));
    merge.WordMergeDocument = document;
    merge.MergeOption = option;
    const bool ok = merge.Execute();
    Result = merge.LastResult();
    return ok;
  }

  TMemDataSet Data;
  TMemDataSource Source;
  QString Result;
};

TEST_F(OfficeMergeTest, DocxFieldsOfEveryFormAreFilled) {
  // The & has to be escaped in the XML, and the umlauts have to survive the way through the
  // Windows-1252 data file into the document.
  AddRecord(QStringLiteral("10001"), QStringLiteral("Herrn"), QStringLiteral("Bäcker & Söhne"), QStringLiteral("Köln"));
  const QString letter = WriteLetterDocx(QStringLiteral("Brief.docx"));
  ASSERT_TRUE(Run(letter, zrsPreview)) << Errors.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Errors.isEmpty());
  EXPECT_EQ(Result, QDir(Documents()).filePath(QStringLiteral("Brief Serienbrief.docx")));
  EXPECT_EQ(Opened, QStringList{Result});
  const QByteArray body = Part(Result, QStringLiteral("word/document.xml"));
  // The letter writes «Debname2» with a small n while the field is DebName2, so the third
  // paragraph also proves that letter case is ignored. The last one holds two names the data file
  // does not know, and both keep their text.
  EXPECT_EQ(Paragraphs(body, QStringLiteral("w:p")),
            (QStringList{"Herrn", "Ort: Köln.", "Sehr geehrte Bäcker & Söhne,", "«Unbekannt» «Fehlt»"}));
  // The value takes the run of the field's result or of the «: italic, underlined, bold.
  EXPECT_TRUE(body.contains("<w:i/></w:rPr><w:t xml:space=\"preserve\">Herrn</w:t>"));
  EXPECT_TRUE(body.contains("<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">Köln</w:t>"));
  EXPECT_TRUE(body.contains("<w:b/></w:rPr><w:t xml:space=\"preserve\">Bäcker &amp; Söhne</w:t>"));
  // The piece "FIELD Deb" occurs in the simple field for DebName1 and in the middle run of the
  // split instruction, so one search covers both; the kept field reads "FIELD Unb" and does not
  // match.
  EXPECT_FALSE(body.contains("FIELD Deb")) << "the merged field is plain text";
  // DebOrt was the letter's only complex field, so no field mark may be left; the unknown field is
  // a simple one.
  EXPECT_FALSE(body.contains("fldChar"));
  EXPECT_TRUE(body.contains("MERGEFIELD Unbekannt")) << "an unknown field stays a field";
  EXPECT_EQ(Paragraphs(Part(Result, QStringLiteral("word/header1.xml")), QStringLiteral("w:p")),
            QStringList{QStringLiteral("Kunde 10001")});
  // The user's document is untouched.
  EXPECT_TRUE(Part(letter, QStringLiteral("word/document.xml")).contains("FIELD Deb"));
}

TEST_F(OfficeMergeTest, ThreeRecordsGiveThreePagesInEveryKind) {
  AddRecord(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("Erster"), QStringLiteral("X"));
  AddRecord(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("Zweiter"), QStringLiteral("Y"));
  AddRecord(QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("Dritter"), QStringLiteral("Z"));
  const QStringList expected{"Sehr geehrte Erster,", "Sehr geehrte Zweiter,", "Sehr geehrte Dritter,"};

  ASSERT_TRUE(Run(WriteLetterDocx(QStringLiteral("Brief.docx")), zrsPreview));
  const QByteArray docx = Part(Result, QStringLiteral("word/document.xml"));
  // Breaks stand between records, so three records need two; a third would add an empty page.
  EXPECT_EQ(docx.count("<w:br w:type=\"page\"/>"), 2);
  EXPECT_EQ(docx.count("<w:sectPr>"), 1);
  QStringList names;
  for (const QString& p : Paragraphs(docx, QStringLiteral("w:p")))
    if (p.startsWith(QLatin1String("Sehr"))) names << p;
  EXPECT_EQ(names, expected);

  // The « sits inside a span and the rest of the name outside it, the ODT form of a name split
  // over formatting. Of the two database fields only DebOrt is in the data; Fehlt must keep the
  // text it shows.
  const QString odt = Path(QStringLiteral("Brief.odt"));
  WriteArchive(odt, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                     {QStringLiteral("content.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\">"
                      "<office:body><office:text><text:sequence-decls/>"
                      "<text:p>Sehr geehrte <text:span text:style-name=\"T1\">«Deb</text:span>Name2»,</text:p>"
                      "<text:p>Ort: <text:database-display text:table-name=\"WartPlan\" text:column-name=\"DebOrt\">"
                      "&lt;DebOrt&gt;</text:database-display> <text:database-display text:column-name=\"Fehlt\">"
                      "&lt;Fehlt&gt;</text:database-display></text:p>"
                      "</office:text></office:body></office:document-content>"}});
  ASSERT_TRUE(Run(odt, zrsPreview)) << Errors.join(QLatin1Char('|')).toStdString();
  const QByteArray content = Part(Result, QStringLiteral("content.xml"));
  EXPECT_EQ(Part(Result, QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
  // The declarations come before the text and are no part of a letter, so they stay single while
  // the paragraphs are repeated.
  EXPECT_EQ(content.count("<text:sequence-decls/>"), 1);
  // Counts the uses of the break style, one for each record after the first; the line below looks
  // for the page break in the style itself.
  EXPECT_EQ(content.count("text:style-name=\"Serienbrief_Seitenumbruch\""), 2);
  EXPECT_TRUE(content.contains("fo:break-before=\"page\""));
  names.clear();
  QStringList places;
  for (const QString& p : Paragraphs(content, QStringLiteral("text:p"))) {
    if (p.startsWith(QLatin1String("Sehr"))) names << p;
    if (p.startsWith(QLatin1String("Ort"))) places << p;
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(places, (QStringList{"Ort: X <Fehlt>", "Ort: Y <Fehlt>", "Ort: Z <Fehlt>"}));

  const QString rtf = Path(QStringLiteral("Brief.rtf"));
  // The codes 'ab and 'bb are « and » in Windows-1252. The bold group ends in the middle of the
  // name, so the field is split here as well.
  WriteAll(rtf, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Sehr geehrte {\\b \\'abDeb}Name2\\'bb,\\par "
                "Ort: \\'abDebOrt\\'bb \\'abFehlt\\'bb\\par}");
  ASSERT_TRUE(Run(rtf, zrsPreview));
  EXPECT_TRUE(Result.endsWith(QLatin1String("Brief Serienbrief.rtf")));
  QTextDocument doc;
  ASSERT_TRUE(richtext::TRtfReader::Read(ReadAll(Result), &doc));
  // Without a page size a QTextDocument is one endless page; A4 in points makes it paginate. Two
  // short lines do not fill a page, so the count of 3 comes from the breaks.
  doc.setPageSize(QSizeF(595, 842));
  EXPECT_EQ(doc.pageCount(), 3);
  // Each record gives exactly its two paragraphs, so the page break may not leave an empty line in
  // the text.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("Sehr geehrte Erster,\nOrt: X «Fehlt»\nSehr geehrte Zweiter,\nOrt: Y "
                                              "«Fehlt»\nSehr geehrte Dritter,\nOrt: Z «Fehlt»"));
}

TEST_F(OfficeMergeTest, NewDocumentFromATemplateTakesTheFirstRecord) {
  AddRecord(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("Erster"), QStringLiteral("X"));
  AddRecord(QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("Zweiter"), QStringLiteral("Y"));
  const QString dotx = WriteLetterDocx(QStringLiteral("Vorlage.dotx"), "template");
  // The first new document stays, so the second run has to take the next number instead of
  // replacing it.
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(Run(dotx, zrsNew)) << Errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Result, QDir(Documents()).filePath(QStringLiteral("Vorlage %1.docx").arg(n)));
  }
  const QByteArray body = Part(Result, QStringLiteral("word/document.xml"));
  EXPECT_TRUE(body.contains("Erster"));
  EXPECT_FALSE(body.contains("Zweiter"));
  // The extension alone does not make a document: the source's content type says template and has
  // to be rewritten too.
  EXPECT_TRUE(Part(Result, QStringLiteral("[Content_Types].xml")).contains("wordprocessingml.document.main+xml"));
  EXPECT_EQ(Opened.size(), 2);

  // An ODT template becomes an ODT document, its kind named in both places.
  const QString ott = Path(QStringLiteral("Vorlage.ott"));
  const QByteArray templateType = "application/vnd.oasis.opendocument.text-template";
  WriteArchive(ott, {{QStringLiteral("mimetype"), templateType},
                     {QStringLiteral("META-INF/manifest.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
                      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
                      "manifest:full-path=\"/\" manifest:media-type=\"" + templateType + "\"/></manifest:manifest>"},
                     {QStringLiteral("content.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                      "<text:p>«DebName2»</text:p></office:text></office:body></office:document-content>"}});
  ASSERT_TRUE(Run(ott, zrsNew)) << Errors.join(QLatin1Char('|')).toStdString();
  // Numbers are counted for the full file name, so "Vorlage 1.odt" is free although "Vorlage
  // 1.docx" and "Vorlage 2.docx" exist.
  EXPECT_EQ(Result, QDir(Documents()).filePath(QStringLiteral("Vorlage 1.odt")));
  EXPECT_EQ(Part(Result, QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
  EXPECT_FALSE(Part(Result, QStringLiteral("META-INF/manifest.xml")).contains("text-template"));
  EXPECT_EQ(Paragraphs(Part(Result, QStringLiteral("content.xml")), QStringLiteral("text:p")), QStringList{"Erster"});
  office::TOfficeArchive written;
  ASSERT_TRUE(written.Read(Result));
  // ODF programs can recognise the file by an uncompressed mimetype entry at its very start, so
  // place and storage both count.
  EXPECT_EQ(written.Entries().front().Name, QStringLiteral("mimetype"));
  EXPECT_TRUE(written.Entries().front().Stored) << "the ODT mimetype stays first and uncompressed";
}

TEST_F(OfficeMergeTest, OversizedOrBrokenArchivesAreRefusedAndNothingIsWritten) {
  AddRecord(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
  const QString many = Path(QStringLiteral("Viele.docx"));
  QVector<QPair<QString, QByteArray>> parts{{QStringLiteral("word/document.xml"), DocxBody(kLetterParagraphs)}};
  // With the document itself this makes 20001 entries, the added ones all empty: the number of
  // entries, not their size, has to lead to the refusal.
  for (int i = 0; i < 20000; ++i) parts.push_back({QStringLiteral("x/%1").arg(i), QByteArray()});
  WriteArchive(many, parts);
  const QString broken = Path(QStringLiteral("Kaputt.docx"));
  // Starts with the signature of a ZIP entry but goes on as plain text, so looking at the first
  // bytes would not be enough.
  WriteAll(broken, "PK\x03\x04 kein Archiv");
  // A DTD that declares an entity of its own. Such entities can expand a small part to a far
  // larger text, and the document is expected to be refused although its XML is well formed.
  const QString entity = Path(QStringLiteral("Entitaet.docx"));
  WriteArchive(entity, {{QStringLiteral("word/document.xml"),
                         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"xxxxxxxx\">]><w:document " + kW +
                             "><w:body><w:p><w:r><w:t>&e;&e;</w:t></w:r></w:p></w:body></w:document>"}});
  for (const QString& doc : {many, broken, entity}) {
    Errors.clear();
    // Execute is true once RunMerge has been called, whatever became of it; the refusal shows in
    // the error box and the empty Result.
    EXPECT_TRUE(Run(doc, zrsPreview));
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden.")
                                      .arg(QFileInfo(doc).fileName())});
    EXPECT_TRUE(Result.isEmpty());
  }
  EXPECT_EQ(QDir(Documents()).entryList(QDir::Files), QStringList{});
  EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(OfficeMergeTest, WithoutLibreOfficeTheUserIsTold) {
  AddRecord(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
  const QString doc = Path(QStringLiteral("Alt.doc"));
  // The content plays no part here: the suffix alone sends the file to the conversion, and without
  // a program none is run.
  WriteAll(doc, "\xD0\xCF\x11\xE0");
  EXPECT_TRUE(Run(doc, zrsPreview));
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Das Dokument \"Alt.doc\" ist im alten Word-Format. Bitte speichern Sie es "
                                               "als .docx, .odt oder .rtf.")});
  Errors.clear();
  ASSERT_TRUE(Run(WriteLetterDocx(QStringLiteral("Brief.docx")), zrsPrint));
  EXPECT_TRUE(Errors.isEmpty());
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Zum Drucken wird LibreOffice benötigt; das Dokument wurde geöffnet.")});
  EXPECT_EQ(Opened, QStringList{Result});
}

TEST_F(OfficeMergeTest, ConnectOnlyOpensTheDocumentItself) {
  AddRecord(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
  const QString letter = WriteLetterDocx(QStringLiteral("Brief.docx"));
  ASSERT_TRUE(Run(letter, zrsNoMerge));
  // With zrsNoMerge the user's own file is opened and no copy is made, but the data file is
  // written all the same.
  EXPECT_EQ(Opened, QStringList{letter});
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("WartPlan.txt"))));
  EXPECT_EQ(QDir(Documents()).entryList(QDir::Files), QStringList{});
}

TEST_F(OfficeMergeTest, DataFileReadsBackAsWritten) {
  // The four values cover a doubled quote (12"" is read as 12"), a comma inside quotes, an empty
  // value and the byte FC for ü. The CR LF at the end opens no third record.
  const office::TMergeData data =
      office::ParseMergeData(QByteArray("\"A\",\"B_C\"\r\n\"12\"\"\",\"x,y\"\r\n\"\",\"M\xFC\"\r\n"));
  EXPECT_EQ(data.Names, (QStringList{"A", "B_C"}));
  ASSERT_EQ(data.Records.size(), 2);
  EXPECT_EQ(data.Records[0], (QStringList{"12\"", "x,y"}));
  EXPECT_EQ(data.Records[1], (QStringList{"", "Mü"}));
  // The caller does not say which delimiter is used; the comma of 1,5 lies inside quotes and must
  // not split the value.
  const office::TMergeData tab = office::ParseMergeData(QByteArray("\"A\"\t\"B\"\r\n\"1,5\"\t\"2\"\r\n"));
  EXPECT_EQ(tab.Records.value(0), (QStringList{"1,5", "2"}));
}

}  // namespace

namespace {

TEST_F(OfficeMergeTest, ValuesWithMarkupOrControlCharactersKeepThePartReadable) {
  // The literal is cut after \x0B because a hex escape takes every hex digit that follows, and the
  // d of drei is one. XML 1.0 does not allow the characters 01 and 0B, so they have to be dropped.
  AddRecord(QStringLiteral("1"), QStringLiteral("<b>\"A\" & 'B'</b>"), QStringLiteral("Zeile\x01zwei\x0B" "drei"),
            QStringLiteral("]]>"));
  ASSERT_TRUE(Run(WriteLetterDocx(QStringLiteral("Brief.docx")), zrsPreview));
  const QStringList paragraphs = Paragraphs(Part(Result, QStringLiteral("word/document.xml")), QStringLiteral("w:p"));
  // Four paragraphs, as in the letter: the tags in the value became text and added no elements.
  ASSERT_EQ(paragraphs.size(), 4);
  EXPECT_EQ(paragraphs[0], QStringLiteral("<b>\"A\" & 'B'</b>"));
  EXPECT_EQ(paragraphs[1], QStringLiteral("Ort: ]]>."));
  EXPECT_EQ(paragraphs[2], QStringLiteral("Sehr geehrte Zeilezweidrei,"));
}

}  // namespace

namespace {

// A printer that keeps a copy of every job's PDF (the merge removes its own afterwards).
class TKeepingPrinter : public TPrinterBackend {
 public:
  explicit TKeepingPrinter(QString folder) : FFolder(std::move(folder)) {}
  QStringList PrinterNames() override { return {QStringLiteral("Laser")}; }
  QString DefaultPrinter() override { return QStringLiteral("Laser"); }
  TPrinterDescription Describe(const QString&) override { return {}; }
  bool Submit(const TPrintJob& job, QString*) override {
    Jobs << job;
    // Jobs already holds the new job when the name is built, so the first copy is job1.pdf.
    QFile::copy(job.FileName, QDir(FFolder).filePath(QStringLiteral("job%1.pdf").arg(Jobs.size())));
    return true;
  }
  QVector<TPrintJob> Jobs;

 private:
  QString FFolder;
};

TEST_F(OfficeMergeTest, AnRtfLetterPrintsOnePagePerRecord) {
  AddRecord(QStringLiteral("1"), QStringLiteral("Herrn"), QStringLiteral("Max Mustermann"), QStringLiteral("Stuttgart"));
  AddRecord(QStringLiteral("2"), QStringLiteral("Frau"), QStringLiteral("Erika Kunde"), QStringLiteral("Berlin"));
  auto printer = std::make_unique<TKeepingPrinter>(FDir.path());
  // SetBackend takes ownership, so a plain pointer is kept to read the jobs; it is valid only
  // until the backend is replaced below.
  TKeepingPrinter* p = printer.get();
  TPrinters::SetBackend(std::move(printer));
  const QString rtf = Path(QStringLiteral("Brief.rtf"));
  WriteAll(rtf, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Benachrichtigung}\\par "
                "\\'abDebName1\\'bb \\'abDebName2\\'bb\\par \\'abDebOrt\\'bb\\par}");
  // No ASSERT before the backend is replaced: it would leave the test at once, and this printer
  // would stay set for the tests after it. The jobs are copied first because they go with the
  // printer.
  const bool ok = Run(rtf, zrsPrint);
  const QVector<TPrintJob> jobs = p->Jobs;
  TPrinters::SetBackend({});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Opened.isEmpty()) << "printed, not opened";
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(jobs[0].Printer, QStringLiteral("Laser"));
  EXPECT_EQ(jobs[0].Title, QStringLiteral("Brief Serienbrief"));
  const QByteArray pdf = ReadAll(FDir.filePath(QStringLiteral("job1.pdf")));
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  // Each page is an object of type /Page, while the page tree is /Pages; the [^s] keeps the tree
  // out of the count.
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  EXPECT_EQ(QString::fromLatin1(pdf).count(page), 2);
}

}  // namespace

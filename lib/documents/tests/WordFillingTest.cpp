// A new letter from its register entry: where the address block sits for each Word version,
// the fields that bring a file's content, header and footer in the RTF's own groups, and the
// types that cannot be filled.
#include "RtfReader.h"
#include "WordFilling.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

using archivon::TWordFillData;
using archivon::TWordFilling;

namespace {

// The letter's body read back, one text per paragraph.
QStringList Paragraphs(const QByteArray& rtf) {
  QTextDocument doc;
  EXPECT_TRUE(richtext::TRtfReader::Read(rtf, &doc));
  QStringList out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

// The text of an RTF group that starts with Word ("{\header"), without controls.
QByteArray Group(const QByteArray& rtf, const QByteArray& word) {
  const qsizetype at = rtf.indexOf("{" + word + ' ');
  if (at < 0) return QByteArray();
  int depth = 0;
  for (qsizetype i = at; i < rtf.size(); ++i) {
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth == 0) return rtf.mid(at, i - at + 1);
  }
  return QByteArray();
}

class WordFillingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOld = QDir::currentPath();
    QDir::setCurrent(FDir.path());  // field file names are relative to the program's root
  }
  void TearDown() override { QDir::setCurrent(FOld); }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(FDir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir FDir;
  QString FOld;
};

TEST_F(WordFillingTest, TheAddressBlockSitsWhereTheWordVersionsPageLayoutWantsIt) {
  TWordFillData data;
  data.Name1 = QStringLiteral("Max Mustermann GmbH");
  data.Ort = QStringLiteral("12345 Musterstadt");
  data.Betr1 = QStringLiteral("Angebot Heizungswartung");
  struct TCase {
    int Version;
    int Leading;  // empty paragraphs before the address
    int Subject;  // the paragraph of the first subject line
  };
  for (const TCase& c : {TCase{11, 8, 18}, TCase{14, 0, 10}, TCase{15, 0, 18}}) {
    SCOPED_TRACE(c.Version);
    const QStringList p = Paragraphs(TWordFilling::BuildRtf(data, c.Version));
    ASSERT_GT(p.size(), c.Subject + 2);
    for (int i = 0; i < c.Leading; ++i) EXPECT_EQ(p[i], QString());
    // Only Name1 and Ort: Name1, the blank line, Ort, then padding up to the subject.
    EXPECT_EQ(p[c.Leading], data.Name1);
    EXPECT_EQ(p[c.Leading + 1], QStringLiteral(" "));
    EXPECT_EQ(p[c.Leading + 2], data.Ort);
    for (int i = c.Leading + 3; i < c.Subject; ++i) EXPECT_EQ(p[i], QString()) << i;
    EXPECT_EQ(p[c.Subject], data.Betr1);
    EXPECT_EQ(p[c.Subject + 1], QString());
    EXPECT_EQ(p[c.Subject + 2], QString());
  }
  // All address lines in order.
  data.Name2 = QStringLiteral("Haustechnik");
  data.Name3 = QStringLiteral("z. Hd. Frau Muster");
  data.Name4 = QStringLiteral("Postfach 12");
  data.Strasse = QStringLiteral("Hauptstra\u00dfe 1");
  data.Betr2 = QStringLiteral("Objekt Nord");
  const QStringList p = Paragraphs(TWordFilling::BuildRtf(data, 15));
  EXPECT_EQ(p.mid(0, 7), (QStringList{data.Name1, data.Name2, data.Name3, data.Name4, data.Strasse,
                                      QStringLiteral(" "), data.Ort}));
  EXPECT_EQ(p.mid(18, 2), (QStringList{data.Betr1, data.Betr2}));
}

TEST_F(WordFillingTest, FieldsNamingFilesBringTheirContentHeaderAndFooterInTheirGroups) {
  Write(QStringLiteral("kopf.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Heizungsbau Beispiel\\b0\\par}");
  Write(QStringLiteral("gruss.txt"), "Sehr geehrte Damen und Herren,\r\n");
  Write(QStringLiteral("text.rtf"), "{\\rtf1\\ansi anbei unser Angebot.\\par}");
  Write(QStringLiteral("bild.pdf"), "%PDF-1.4\n%%EOF\n");
  TWordFillData data;
  data.Kopfzeile = QStringLiteral("kopf.rtf");
  data.Fusszeile = QStringLiteral("Bankverbindung: Musterbank");
  data.Name1 = QStringLiteral("Max Mustermann");
  data.Ort = QStringLiteral("Musterstadt");
  data.Anrede = QStringLiteral("gruss.txt");
  data.Standardtext = QStringLiteral("text.rtf");
  QStringList skipped;
  const QByteArray rtf = TWordFilling::BuildRtf(data, 15, &skipped);
  EXPECT_TRUE(skipped.isEmpty());
  EXPECT_TRUE(Group(rtf, "\\header").contains("Heizungsbau Beispiel"));
  EXPECT_TRUE(Group(rtf, "\\footer").contains("Bankverbindung: Musterbank"));
  const QStringList p = Paragraphs(rtf);
  EXPECT_EQ(p.first(), data.Name1);  // header and footer are not part of the body
  EXPECT_FALSE(p.join(QLatin1Char('|')).contains(QStringLiteral("Heizungsbau")));
  EXPECT_FALSE(p.join(QLatin1Char('|')).contains(QStringLiteral("KopfEnde")));
  EXPECT_EQ(p.at(20), QStringLiteral("Sehr geehrte Damen und Herren,"));
  EXPECT_TRUE(p.contains(QStringLiteral("anbei unser Angebot.")));
  // Another existing file is left out and named; a name of no file is typed.
  data.Anrede = QStringLiteral("bild.pdf");
  data.Standardtext = QStringLiteral("fehlt.rtf");
  skipped.clear();
  const QStringList q = Paragraphs(TWordFilling::BuildRtf(data, 15, &skipped));
  EXPECT_EQ(skipped, QStringList{QStringLiteral("bild.pdf")});
  EXPECT_FALSE(q.join(QLatin1Char('|')).contains(QStringLiteral("PDF")));
  EXPECT_EQ(q.last(), QStringLiteral("fehlt.rtf"));
  EXPECT_EQ(TWordFilling::SkippedText(QStringLiteral("bild.pdf")),
            QStringLiteral("Die Vorlage bild.pdf kann nicht eingef\u00fcgt werden."));
}

TEST_F(WordFillingTest, RtfAndDocAreWrittenOtherTypesAreLeftAsTheyAre) {
  TWordFillData data;
  data.Name1 = QStringLiteral("Max Mustermann");
  for (const char* name : {"brief.rtf", "brief.doc"}) {
    const QString file = FDir.filePath(QLatin1String(name));
    ASSERT_EQ(TWordFilling::Fill(file, data, 15), TWordFilling::wfOk);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(Paragraphs(f.readAll()).first(), data.Name1) << name;
  }
  // A ".docx" that is no document (an empty template) and an ".odt": unchanged.
  Write(QStringLiteral("leer.docx"), "");
  Write(QStringLiteral("brief.odt"), "odt");
  EXPECT_EQ(TWordFilling::Fill(FDir.filePath(QStringLiteral("leer.docx")), data, 15), TWordFilling::wfCannotFill);
  EXPECT_EQ(QFileInfo(FDir.filePath(QStringLiteral("leer.docx"))).size(), 0);
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("leer.docx.fuellen"))));
  EXPECT_EQ(TWordFilling::Fill(FDir.filePath(QStringLiteral("brief.odt")), data, 15), TWordFilling::wfCannotFill);
  // A folder that cannot be written.
  EXPECT_EQ(TWordFilling::Fill(FDir.filePath(QStringLiteral("fehlt/brief.rtf")), data, 15), TWordFilling::wfWriteFailed);
}

}  // namespace

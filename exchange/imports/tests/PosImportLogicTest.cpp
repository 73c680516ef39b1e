// The position import without its window: mappings resolved as the presets in use expect,
// presets read and written, the buffer filled from files and the clipboard, and the transfer to
// the page editor's callback.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "ImportMapping.h"
#include "PosImportLogic.h"

using namespace ImportMapping;

namespace {

// Resolves one mapping against one semicolon-separated line with the default options apart from
// the point conversion. The failed expectation prints the mapping but does not stop the test, so
// the caller still compares the value.
QString Resolve(const QString& mapping, const QString& line, bool point = false) {
  TResolveOptions o;
  o.PointToComma = point;
  QString v;
  EXPECT_TRUE(ResolveMapping(ParseMapping(mapping), line, o, &v)) << mapping.toStdString();
  return v;
}

TEST(ImportMappingTest, MappingsResolveAsThePresetsInUseExpect) {
  // Column 3 holds "10,00".
  const QString line = QStringLiteral("a;b;10,00;12.50;;123456789012345678901");
  struct TCase {
    const char* Mapping;
    const char* Want;
    bool Point;
  };
  // Worked from column 3: 10,00 × 1,19 gives "11,9" and 10,00 / 4 gives "2,5", so a calculated
  // value loses its trailing zeros, while one left untouched stays "10,00". The Nummer target cuts
  // the 21 digits of column 6 to 15. Column 9 lies past the end of the line and counts as empty,
  // which is "0" for a numeric target and "" for a text target.
  const TCase cases[] = {
      {"00 | *1,19 & 03 | P > VK", "11,9", false},    // the operator acts on the next column
      {"03 | P & 00 | *1,19 > VK", "10,00 | *1,19", false},  // after " & " a constant keeps its "|"
      {"01 | A & 02 | B > Bezeichnung", "a b", false},
      {"05 | leer > EK", "0", false},
      {"05 | leer > Bezeichnung", "", false},
      {"04 | Punkt > EK", "12,50", true},
      {"04 | Punkt > Bezeichnung", "12.50", true},  // only numeric targets convert the point
      {"04 | Punkt > EK", "12.50", false},
      {"00 | -5 & 03 | P > VK", "5", false},        // -5 is an operator, not the value -5
      {"00 | %50 & 03 | P > VK", "5", false},
      {"00 | /4 & 03 | P > VK", "2,5", false},
      {"00 | /0 & 03 | P > VK", "10,00", false},    // an arithmetic failure keeps the value
      {"00 | +1 & 05 | leer & 03 | P > VK", "11", false},  // an empty column leaves it pending
      {"06 | Nr > Nummer", "123456789012345", false},
      {"09 | fehlt > Bezeichnung", "", false},
      {"09 | fehlt > VK", "0", false},
      {"00 | Stk > Einheit", "Stk", false},
      {"01 | A", "0", false},                       // no target
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mapping);
    EXPECT_EQ(Resolve(QString::fromUtf8(c.Mapping), line, c.Point), QString::fromUtf8(c.Want));
  }
  // A piece without a column number is refused, not read as column 0.
  QString v;
  EXPECT_FALSE(ResolveMapping(ParseMapping(QStringLiteral("x1 | A > Nummer")), line, {}, &v));
  // Here the second piece has no bar at all. The parser reports this itself by a BadPiece that is
  // not negative, before a line is needed.
  EXPECT_GE(ParseMapping(QStringLiteral("01 | A & B > Nummer")).BadPiece, 0);
  // Three-digit columns (from 100 on) as the source list writes them.
  QStringList cells;
  // Each cell holds its own column number, so reading only the first two digits of 101 would show
  // as "10".
  for (int i = 1; i <= 101; ++i) cells << QString::number(i);
  EXPECT_EQ(Resolve(QStringLiteral("101 | X > Bezeichnung"), cells.join(QLatin1Char(';'))), QStringLiteral("101"));
}

TEST(ImportMappingTest, FieldsAndColumnsAreCutAtEverySeparator) {
  // TakeField removes the field and its separator from the front of the line, so repeated calls
  // walk through it until it is empty. Surrounding spaces go, and so do quotes inside the field:
  // "Art"ikel becomes Artikel.
  QString line = QStringLiteral(" \"Art\"ikel ;Menge;;\"Preis\"");
  EXPECT_EQ(TakeField(line, QLatin1Char(';')), QStringLiteral("Artikel"));
  EXPECT_EQ(TakeField(line, QLatin1Char(';')), QStringLiteral("Menge"));
  EXPECT_EQ(TakeField(line, QLatin1Char(';')), QString());
  EXPECT_EQ(TakeField(line, QLatin1Char(';')), QStringLiteral("Preis"));
  EXPECT_TRUE(line.isEmpty());
  // GetColumn leaves its text unchanged and counts from 1; column 0 and a column past the end are
  // both empty. The last argument decides whether quotes are removed.
  const QString data = QStringLiteral("\"a;b\"\t\"x\"\t3");
  EXPECT_EQ(GetColumn(data, 1, QLatin1Char(';'), true), QStringLiteral("a"));  // a quoted separator still splits
  EXPECT_EQ(GetColumn(data, 2, QLatin1Char('\t'), true), QStringLiteral("x"));
  EXPECT_EQ(GetColumn(data, 2, QLatin1Char('\t'), false), QStringLiteral("\"x\""));
  EXPECT_EQ(GetColumn(data, 4, QLatin1Char('\t'), false), QString());
  EXPECT_EQ(GetColumn(data, 0, QLatin1Char('\t'), false), QString());
  EXPECT_EQ(SeparatorChar(QStringLiteral("TAB")), QLatin1Char('\t'));
  EXPECT_EQ(SeparatorChar(QStringLiteral(",")), QLatin1Char(','));
  double d = 0;
  // The whole text has to be one number with a decimal comma. Points are refused both as decimal
  // and as thousands marks, and so is an exponent without digits.
  for (const char* bad : {"", "12.5", "1.000,5", "abc", "1,2,3", "-", "1e", "--1"})
    EXPECT_FALSE(ParseNumber(QString::fromLatin1(bad), &d)) << bad;
  // Blanks around the number, a sign, a bare leading comma and a complete exponent are accepted:
  // "1,5E2" is 1,5 × 100 = 150.
  for (auto [text, want] : {std::pair{" 12,5 ", 12.5}, {"-3", -3.0}, {"+0,5", 0.5}, {",5", 0.5}, {"1,5E2", 150.0}}) {
    ASSERT_TRUE(ParseNumber(QString::fromLatin1(text), &d)) << text;
    EXPECT_DOUBLE_EQ(d, want);
  }
}

// Each test has its own exchange folder and its own Logic. Settings and Buffer stay in Logic
// between the calls of a test, and Taken collects what the callbacks of Record were given.
class PosImportLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The trailing slash is needed because file names are simply appended to ExchangeDir, here and
    // in the tests.
    Logic.ExchangeDir = FDir.path() + QLatin1Char('/');
  }
  QString Write(const QString& name, const QString& text) {
    QFile f(Logic.ExchangeDir + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return f.fileName();
  }
  // Five data lines below a header; line 3 of the data (line 4 of the file) as given.
  QString FiveLines(const QString& third = QStringLiteral("M;2000;Stk;Gas-Brennwertkessel 24 kW;1;2242,50")) {
    return QStringLiteral("KZ;Nummer;Einheit;Text;Menge;EK\r\n"
                          "M;1000;m;Kupferrohr 15 x 1 mm;12;6,86\r\n"
                          "M;1010;Stk;Pressfitting Bogen 90°;8;3,15\r\n") +
           third +
           QStringLiteral("\r\nS;200;m;Kupferrohr 15 mm verlegen;12;0\r\n"
                          ";;Psch;Entsorgung Altkessel;1;80\r\n");
  }
  // The default start of 2 skips the header. The last mapping works VK out from column 6, as EK ×
  // 1,19. The list is replaced as a whole, which drops mappings a test has appended, but NumPoint
  // and LoeschDat keep their values.
  void UseArticleMappings(int start = 2) {
    Logic.Settings.Datenquelle = QStringLiteral("POS.CSV");
    Logic.Settings.AbZeile = start;
    Logic.Settings.Mappings = {QStringLiteral("01 | KZ > Kennzeichen"),  QStringLiteral("02 | Nummer > Nummer"),
                               QStringLiteral("03 | Einheit > Einheit"), QStringLiteral("04 | Text > Bezeichnung"),
                               QStringLiteral("05 | Menge > Menge"),     QStringLiteral("06 | EK > EK"),
                               QStringLiteral("00 | *1,19 & 06 | EK > VK")};
  }
  // The call's article callback records each position and takes all but the one numbered
  // Refuse.
  void Record(TPosImpCall& call, const QString& refuse = QString()) {
    // The callback keeps a reference to the call, so the call must outlive its use and must not be
    // copied in between.
    call.StopImport = false;
    call.OnFoundArticle = [this, refuse, &call](QObject*, int kind, const QString& ref, QChar kindChar,
                                                const QString& number, const QString& unit, const QString& text1,
                                                const QString& text2, const QString& place, const QString& longText,
                                                double quantity, double ek, double vk, double time, int recPos,
                                                bool serviceNumber, bool keepTexts) {
      EXPECT_EQ(kind, 0);
      EXPECT_TRUE(ref.isEmpty());
      EXPECT_TRUE(text2.isEmpty());
      EXPECT_EQ(time, 0);
      EXPECT_EQ(recPos, 0);
      EXPECT_FALSE(serviceNumber);
      EXPECT_FALSE(keepTexts);
      // The entry is noted before the refusal is decided, so Taken also holds a refused one. A
      // null Kennzeichen is written as "0" to make it visible. The six texts are filled in by one
      // arg call, then the three numbers take the remaining places in order.
      Taken << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                   .arg(kindChar.isNull() ? QStringLiteral("0") : QString(kindChar), number, unit, text1, place, longText)
                   .arg(quantity)
                   .arg(ek)
                   .arg(vk);
      // The test for null is needed because Qt treats a null and an empty string as equal: without
      // it the last article, which has no number, would be refused by default. A refusal returns
      // before InsertedCount and ArticleTaken are set.
      if (!refuse.isNull() && number == refuse) return;
      ++call.InsertedCount;
      call.ArticleTaken = true;
    };
  }
  QTemporaryDir FDir;
  TPosImportLogic Logic;
  QStringList Taken;
};

TEST_F(PosImportLogicTest, PresetsAreReadByTheirLinesAndWrittenBackTheSameWay) {
  struct TCase {
    const char* What;
    QString Text;
    int Start;
    bool Delete, Quotes, Dos, Point;
    QStringList Mappings;
  };
  const TCase cases[] = {
      {"line 6 of two characters is the first mapping",
       QStringLiteral("/x/A.PIM\r\nPOS.CSV\r\n;\r\nTRUE TRUE\r\nfalse false\r\n12\r\n01 | A > Nummer\r\n"), 0, true, true,
       false, false, {QStringLiteral("12"), QStringLiteral("01 | A > Nummer")}},
      {"FALSE TRUE: quotes only", QStringLiteral("A.PIM\nPOS.CSV\nTAB\nFALSE TRUE\ntrue\n3\n01 | A > Nummer\n"), 3,
       false, true, true, false, {QStringLiteral("01 | A > Nummer")}},
      {"TRUE FALSE: delete only, point set",
       QStringLiteral("A.PIM\nPOS.CSV\n,\nTrue false\nfalse True\n0\n"), 0, true, false, false, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TPosImpSettings s;
    // Set to true beforehand, so that the check below shows ParsePreset clearing it for an
    // ordinary preset.
    bool xml = true;
    // The final line ending leaves an empty last entry after the split, which must not turn up as
    // a mapping.
    ASSERT_TRUE(PosImport::ParsePreset(c.Text.split(QRegularExpression(QStringLiteral("\r?\n"))), &s, &xml));
    EXPECT_FALSE(xml);
    EXPECT_EQ(s.Datenquelle, QStringLiteral("POS.CSV"));
    EXPECT_EQ(s.AbZeile, c.Start);
    EXPECT_EQ(s.LoeschDat, c.Delete);
    EXPECT_EQ(s.Quotes, c.Quotes);
    EXPECT_EQ(s.DosWin, c.Dos);
    EXPECT_EQ(s.NumPoint, c.Point);
    EXPECT_EQ(s.Mappings, c.Mappings);
    // Written and read again: the same settings.
    TPosImpSettings again;
    const QString text = PosImport::PresetText(s, QStringLiteral("/x/B.PIM"));
    ASSERT_TRUE(PosImport::ParsePreset(text.split(QStringLiteral("\r\n")), &again, &xml));
    EXPECT_EQ(again.Voreinstellung, QStringLiteral("/x/B.PIM"));
    EXPECT_EQ(again.Trennzeichen, s.Trennzeichen);
    EXPECT_EQ(again.Mappings, s.Mappings);
    EXPECT_EQ(again.AbZeile, s.AbZeile);
    EXPECT_EQ(again.LoeschDat, s.LoeschDat);
    EXPECT_EQ(again.NumPoint, s.NumPoint);
  }
  EXPECT_EQ(PosImport::PresetText(TPosImpSettings{}, QStringLiteral("D.PIM")),
            QStringLiteral("D.PIM\r\n\r\n;\r\nfalse false\r\nfalse false\r\n0\r\n"));
  // Too short or a start line that is no number: refused.
  TPosImpSettings s;
  bool xml = false;
  EXPECT_FALSE(PosImport::ParsePreset({QStringLiteral("A.PIM"), QStringLiteral("X"), QStringLiteral(";")}, &s, &xml));
  // The sixth line is the single character "x", so it is taken as the start line and fails as a
  // number; with two characters it would have been a mapping.
  EXPECT_FALSE(PosImport::ParsePreset(QStringLiteral("A.PIM\nX\n;\nfalse\nfalse\nx").split(QLatin1Char('\n')), &s, &xml));
}

TEST_F(PosImportLogicTest, AnXmlPresetKeepsItsModeUnderAnotherName) {
  // The mode comes from the name in the preset's first line, not from the file X.PIM, and that
  // name may carry a Windows path. Two lines are enough for an XML preset.
  Write(QStringLiteral("X.PIM"), QStringLiteral("C:\\Daten\\VORLEK.PIM\r\nDACH.XML\r\n"));
  QString error;
  ASSERT_TRUE(Logic.LoadPreset(Logic.ExchangeDir + QStringLiteral("X.PIM"), &error));
  EXPECT_TRUE(Logic.XmlMode);
  EXPECT_EQ(Logic.Settings.Datenquelle, QStringLiteral("DACH.XML"));
  // Only the last part of the path counts, without regard to letter case, and it has to match to
  // its end.
  EXPECT_TRUE(PosImport::IsXmlPresetName(QStringLiteral("/home/u/vorlek.pim")));
  EXPECT_FALSE(PosImport::IsXmlPresetName(QStringLiteral("/home/u/VORLEK.PIM.bak")));
  // A broken preset: the message, what was read stays.
  TPosImportLogic other;
  // Also two lines, but K.PIM does not select the XML mode, so the preset is too short. The source
  // name read before the failure remains in Settings.
  Write(QStringLiteral("KAPUTT.PIM"), QStringLiteral("K.PIM\r\nQUELLE.CSV\r\n"));
  EXPECT_FALSE(other.LoadPreset(Logic.ExchangeDir + QStringLiteral("KAPUTT.PIM"), &error));
  EXPECT_EQ(error, QStringLiteral("Fehler beim Einlesen der Voreinstellungsdatei."));
  EXPECT_EQ(other.Settings.Datenquelle, QStringLiteral("QUELLE.CSV"));
  // Cleared because the message from the broken preset is still in it. A preset file that does not
  // exist is reported by the return value alone.
  error.clear();
  EXPECT_FALSE(other.LoadPreset(Logic.ExchangeDir + QStringLiteral("FEHLT.PIM"), &error));
  EXPECT_TRUE(error.isEmpty());
}

TEST_F(PosImportLogicTest, AFileIsReadFromItsStartLineThroughTheMappingsIntoBufferAndPreview) {
  Write(QStringLiteral("POS.CSV"), FiveLines());
  UseArticleMappings(3);  // start line 3 skips the header and the first article
  TPosImportLogic::TReadResult r = Logic.ReadImportFile();
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  ASSERT_EQ(Logic.Buffer.size(), 4u);
  EXPECT_EQ(Logic.NextRecord(), 5);
  const TTransRecord& first = Logic.Buffer[0];
  EXPECT_EQ(first.Kennzeichen, QStringLiteral("M"));
  EXPECT_EQ(first.Nummer, QStringLiteral("1010"));
  EXPECT_EQ(first.Einheit, QStringLiteral("Stk"));
  EXPECT_EQ(first.Bezeichnung, QStringLiteral("Pressfitting Bogen 90°"));
  EXPECT_DOUBLE_EQ(first.Menge, 8);
  EXPECT_DOUBLE_EQ(first.EK, 3.15);
  // 3,15 × 1,19 is 3,7485, and the buffer keeps it unrounded. Only the preview below shows it as
  // 3,75.
  EXPECT_DOUBLE_EQ(first.VK, 3.7485);
  EXPECT_TRUE(Logic.Buffer[3].Kennzeichen.isEmpty());
  const QStringList preview = r.Preview.split(QLatin1Char('\n'));
  ASSERT_EQ(preview.size(), 4);
  const QString two = QStringLiteral("  ");
  // The preview pads Nummer to 15, Einheit to 6 and the text to 40 characters and sets the three
  // amounts flush right in 10, with two blanks between columns.
  EXPECT_EQ(preview[0], QStringLiteral("M") + two + QStringLiteral("1010").leftJustified(15) + two +
                            QStringLiteral("Stk").leftJustified(6) + two +
                            QStringLiteral("Pressfitting Bogen 90°").leftJustified(40) + two +
                            QStringLiteral("8,00").rightJustified(10) + two + QStringLiteral("3,15").rightJustified(10) +
                            two + QStringLiteral("3,75").rightJustified(10));
  // An empty Kennzeichen is not padded, so this row starts with 0 + 2 + 15 + 2 = 19 blanks, where
  // a row with "M" has its unit after 20 characters.
  EXPECT_TRUE(preview[3].startsWith(QString(19, QLatin1Char(' ')) + QStringLiteral("Psch    Entsorgung")));
  // Start lines 0 and 1 skip nothing: the header is a line too, and its "Menge" no number.
  for (int start : {0, 1}) {
    UseArticleMappings(start);
    r = Logic.ReadImportFile();
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, QStringLiteral("Zeile 1: „Menge“ ist keine gültige Zahl für Menge."));
  }
}

TEST_F(PosImportLogicTest, ABadLineOrMappingLeavesTheBufferEmpty) {
  Write(QStringLiteral("POS.CSV"), FiveLines(QStringLiteral("M;2000;Stk;Kessel;eins;2242,50")));
  UseArticleMappings();
  TPosImportLogic::TReadResult r = Logic.ReadImportFile();
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, QStringLiteral("Zeile 4: „eins“ ist keine gültige Zahl für Menge."));
  EXPECT_TRUE(Logic.Buffer.empty());
  TPosImpCall call;
  Record(call);
  // The callback is in place, so nothing being handed over is due to the empty buffer alone. The
  // two good lines before the bad one are not kept either.
  EXPECT_EQ(Logic.Transfer(call, nullptr).Done, 0);
  EXPECT_TRUE(Taken.isEmpty());
  // Line 3 of five without a header.
  Write(QStringLiteral("POS.CSV"), FiveLines(QStringLiteral("M;2000;Stk;Kessel;1.5;2242,50")).section(QStringLiteral("\r\n"), 1));
  UseArticleMappings(0);
  r = Logic.ReadImportFile();
  EXPECT_EQ(r.Error, QStringLiteral("Zeile 3: „1.5“ ist keine gültige Zahl für Menge."));
  EXPECT_TRUE(Logic.Buffer.empty());
  // With "Num. Werte mit '.'" the point is a comma.
  Logic.Settings.NumPoint = true;
  r = Logic.ReadImportFile();
  ASSERT_TRUE(r.Ok);
  EXPECT_DOUBLE_EQ(Logic.Buffer[2].Menge, 1.5);
  // UseArticleMappings does not reset NumPoint, so it is switched off by hand; otherwise the
  // conversion would stay on for the rest of the test.
  Logic.Settings.NumPoint = false;
  UseArticleMappings();
  // A price that is no number is 0, the line is read.
  Write(QStringLiteral("POS.CSV"), FiveLines(QStringLiteral("M;2000;Stk;Kessel;1;teuer")));
  // The quantity and the price are treated differently: "eins" as a quantity refused the file,
  // while "teuer" as a price becomes 0.
  r = Logic.ReadImportFile();
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(Logic.Buffer[2].EK, 0);
  // The file still reads with the other mappings, so the refusal comes from the appended one. The
  // message quotes the mapping and names no line.
  Logic.Settings.Mappings << QStringLiteral("Text > Bezeichnung");
  r = Logic.ReadImportFile();
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, QStringLiteral("Die Zuordnung „Text > Bezeichnung“ beginnt nicht mit einer Spaltennummer."));
  EXPECT_TRUE(Logic.Buffer.empty());
}

// An amount past the largest a position holds refuses the whole file (or clipboard) with its
// line; at the limit it is read. VK is EK × 1,19 here.
TEST_F(PosImportLogicTest, AmountsPastWhatAPositionHoldsLeaveTheBufferEmpty) {
  const QString limit = QStringLiteral(" ist größer als 8.589.934.591,99, der größte Betrag, den eine Position "
                                       "aufnehmen kann.\r\nEs wurde nichts eingelesen.");
  UseArticleMappings();
  // The first case stays just below the limit: 7218432430 × 1,19 = 8589934591,70. A price of
  // 7300000000 fits as EK, but as VK it is 8687000000 and does not. 100000 × 100000 is refused for
  // the product although both factors fit. With EK 8589934592 all three prices are too large, and
  // the message names the purchase price.
  struct TCase {
    const char* Line;
    const char* What;  // empty: read
  } cases[] = {
      {"M;2000;Stk;Kessel;1;7218432430", ""},
      {"M;2000;Stk;Kessel;8589934591,99;0", ""},
      {"M;2000;Stk;Kessel;8589934592;0", "Die Menge"},
      {"M;2000;Stk;Kessel;1;8589934592", "Der Einkaufspreis"},
      {"M;2000;Stk;Kessel;1;7300000000", "Der Verkaufspreis"},
      {"M;2000;Stk;Kessel;100000;100000", "Der Gesamtpreis (Menge × Einkaufspreis)"},
      {"M;2000;Stk;Kessel;1000000000000000000000000000000000000000;1", "Die Menge"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Write(QStringLiteral("POS.CSV"), FiveLines(QString::fromUtf8(c.Line)));
    const TPosImportLogic::TReadResult r = Logic.ReadImportFile();
    if (!*c.What) {
      EXPECT_TRUE(r.Ok) << r.Error.toStdString();
      EXPECT_EQ(Logic.Buffer.size(), 5u);
      continue;
    }
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, QStringLiteral("Zeile 4: ") + QString::fromUtf8(c.What) + limit);
    EXPECT_TRUE(Logic.Buffer.empty());
  }
  const QString header = PosImport::kClipboardHeader;
  TPosImportLogic::TReadResult r = Logic.ReadClipboard(header + QStringLiteral("\r\nRohr;1;2\r\nKessel;100000;100000\r\n"));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, QStringLiteral("Zeile 3: Der Gesamtpreis (Menge × Einkaufspreis)") + limit);
  EXPECT_TRUE(Logic.Buffer.empty());
}

TEST_F(PosImportLogicTest, MoreThanTheBufferCanTakeIsRefusedBeforeAnythingIsRead) {
  QString text = QStringLiteral("Kopf\r\n");
  for (int i = 0; i < 5001; ++i) text += QStringLiteral("M;%1;Stk;Teil;1;1\r\n").arg(i);
  // The blank lines at the end do not count towards the limit: the message gives 5001, without
  // them and without the header.
  Write(QStringLiteral("POS.CSV"), text + QStringLiteral("\r\n\r\n"));
  UseArticleMappings();
  TPosImportLogic::TReadResult r = Logic.ReadImportFile();
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, QStringLiteral("Die Datei enthält 5001 Datenzeilen; es können höchstens 5000 Positionen übernommen werden."));
  EXPECT_TRUE(Logic.Buffer.empty());
  TPosImpCall call;
  Record(call);
  EXPECT_EQ(Logic.Transfer(call, nullptr).Done, 0);
  EXPECT_TRUE(Taken.isEmpty());
  // 5000 and blank lines are taken.
  text = QStringLiteral("Kopf\r\n");
  // A blank line follows each article, so the file has more than 10000 lines and still only 5000
  // positions, exactly the limit.
  for (int i = 0; i < 5000; ++i) text += QStringLiteral("M;%1;Stk;Teil;1;1\r\n\r\n").arg(i);
  Write(QStringLiteral("POS.CSV"), text);
  EXPECT_TRUE(Logic.ReadImportFile().Ok);
  EXPECT_EQ(Logic.Buffer.size(), 5000u);
}

TEST_F(PosImportLogicTest, ARelativeSourceLiesInTheExchangeFolderAndWindowsDrivesAreRefused) {
  QString error;
  // A relative folder is placed under the given root, with backslashes turned into slashes and one
  // slash at the end. No folder means the root itself. For a path with a drive letter the result
  // is empty and the reason is in the error.
  EXPECT_EQ(PosImport::ExchangeFolder(QStringLiteral("AUSTAUSCH\\"), QStringLiteral("/r/"), &error),
            QStringLiteral("/r/AUSTAUSCH/"));
  EXPECT_EQ(PosImport::ExchangeFolder(QString(), QStringLiteral("/r/"), &error), QStringLiteral("/r/"));
  EXPECT_TRUE(PosImport::ExchangeFolder(QStringLiteral("C:\\Austausch\\"), QStringLiteral("/r/"), &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Der Pfad C:\\Austausch\\ kann auf diesem System nicht verwendet werden."));
  QDir(Logic.ExchangeDir).mkdir(QStringLiteral("Unter"));
  Write(QStringLiteral("Unter/pos.csv"), FiveLines());
  UseArticleMappings();
  Logic.Settings.Datenquelle = QStringLiteral("UNTER\\POS.CSV");  // letter case and backslash as on Windows
  EXPECT_TRUE(Logic.ReadImportFile().Ok);
  EXPECT_EQ(Logic.Buffer.size(), 5u);
  QStringList items;
  QString report;
  ASSERT_TRUE(Logic.ReadSourceColumns(&items, &report));
  // The entries have the form the mappings use, a column number of two digits and the header's
  // name. Entry 00 stands for a constant, as in "00 | *1,19".
  EXPECT_EQ(items, QStringList({QStringLiteral("00 | KONSTANTE"), QStringLiteral("01 | KZ"), QStringLiteral("02 | Nummer"),
                                QStringLiteral("03 | Einheit"), QStringLiteral("04 | Text"), QStringLiteral("05 | Menge"),
                                QStringLiteral("06 | EK")}));
  Logic.Settings.Datenquelle = QStringLiteral("\\\\server\\share\\POS.CSV");
  EXPECT_FALSE(Logic.ReadSourceColumns(&items, &report));
  EXPECT_EQ(report, QStringLiteral("Der Pfad \\\\server\\share\\POS.CSV kann auf diesem System nicht verwendet werden."));
  EXPECT_FALSE(Logic.ReadImportFile().Ok);
  Logic.Settings.Datenquelle = QStringLiteral("Fehlt.CSV");
  EXPECT_FALSE(Logic.ReadSourceColumns(&items, &report));
  // The earlier successful call had filled the list with seven entries; after a failure no old
  // columns are left in it.
  EXPECT_TRUE(items.isEmpty());
  EXPECT_EQ(report, TPosImportLogic::SourceNotFoundText(QStringLiteral("Fehlt.CSV")));
  EXPECT_TRUE(report.contains(QStringLiteral("Dateiname: fehlt.csv\r\n")));
  EXPECT_TRUE(report.endsWith(QStringLiteral("über den Schalter \"Funktionen\" aus.")));
  // A name of blanks only is reported as no source given, not as a file that was not found.
  Logic.Settings.Datenquelle = QStringLiteral("  ");
  EXPECT_FALSE(Logic.ReadSourceColumns(&items, &report));
  EXPECT_EQ(report, QStringLiteral("Sie haben keine Übernahmedatei angegeben."));
}

TEST_F(PosImportLogicTest, TheTransferHandsEachEntryOverAndTheDesignationIsSplitAtForty) {
  const QString sixty = QStringLiteral("Gas-Brennwertkessel wandhängend mit Speicher und Regelung 24k");
  const QString hundred = QStringLiteral("Heizungsverteiler für drei Heizkreise mit Pumpengruppen, Mischer, "
                                         "Isolierschale und Wandhalterung XL");
  QString text1, longText;
  // One line of up to 40 characters and the rest in the long text. Because the parts are joined
  // again with a blank, a break inside a word would show as an extra blank in the comparison.
  PosImport::SplitDesignation(sixty, &text1, &longText);
  EXPECT_LE(text1.size(), 40);
  EXPECT_FALSE(text1.contains(QLatin1Char('\r')));
  EXPECT_EQ((text1 + QLatin1Char(' ') + longText).simplified(), sixty);
  // A longer designation fills two lines of up to 40 characters, separated by a single CR, before
  // the rest goes into the long text.
  PosImport::SplitDesignation(hundred, &text1, &longText);
  const QStringList two = text1.split(QLatin1Char('\r'));
  ASSERT_EQ(two.size(), 2);
  EXPECT_LE(two[0].size(), 40);
  EXPECT_LE(two[1].size(), 40);
  EXPECT_FALSE(longText.trimmed().isEmpty());
  EXPECT_EQ((two[0] + QLatin1Char(' ') + two[1] + QLatin1Char(' ') + longText).simplified(), hundred);
  // The long text still holds the rest of the previous designation, so a short one has to empty
  // it.
  PosImport::SplitDesignation(QStringLiteral("Kurz"), &text1, &longText);
  EXPECT_EQ(text1, QStringLiteral("Kurz"));
  EXPECT_TRUE(longText.isEmpty());

  Write(QStringLiteral("POS.CSV"), FiveLines());
  UseArticleMappings();
  ASSERT_TRUE(Logic.ReadImportFile().Ok);
  TPosImpCall call;
  Record(call);
  const TPosImportLogic::TTransferResult r = Logic.Transfer(call, nullptr);
  EXPECT_TRUE(r.Complete);
  EXPECT_EQ(r.Done, 5);
  EXPECT_EQ(call.InsertedCount, 5);
  ASSERT_EQ(Taken.size(), 5);
  // The empty places between the bars are the storage place and the long text. 6,86 × 1,19 is
  // 8,1634 and 80 × 1,19 is 95,2. The last entry has no Kennzeichen, which reaches the callback as
  // a null character and is noted as "0".
  EXPECT_EQ(Taken[0], QStringLiteral("M|1000|m|Kupferrohr 15 x 1 mm|||12|6.86|8.1634"));
  EXPECT_EQ(Taken[3], QStringLiteral("S|200|m|Kupferrohr 15 mm verlegen|||12|0|0"));
  EXPECT_EQ(Taken[4], QStringLiteral("0||Psch|Entsorgung Altkessel|||1|80|95.2"));
  // No callback: nothing is taken.
  TPosImpCall none;
  EXPECT_FALSE(Logic.Transfer(none, nullptr).Complete);
}

TEST_F(PosImportLogicTest, TheSourceIsDeletedOnlyAfterATransferThatTookEveryEntry) {
  const QString path = Write(QStringLiteral("POS.CSV"), FiveLines());
  UseArticleMappings();
  Logic.Settings.LoeschDat = true;
  ASSERT_TRUE(Logic.ReadImportFile().Ok);
  EXPECT_TRUE(QFile::exists(path));  // kept after reading
  // Refused at the third entry: cut short, the file stays.
  TPosImpCall refusing;
  // Number 2000 is the third article, so two entries are done when the callback leaves it untaken.
  Record(refusing, QStringLiteral("2000"));
  // The file is read once for all four transfers up to the deletion. A transfer cut short
  // therefore keeps the buffer, and the next one begins again at the first entry.
  TPosImportLogic::TTransferResult r = Logic.Transfer(refusing, nullptr);
  EXPECT_FALSE(r.Complete);
  EXPECT_EQ(r.Done, 2);
  EXPECT_EQ(TPosImportLogic::AbortedText(r.Done, r.Total),
            QStringLiteral("Die Übernahme wurde nach 2 von 5 Positionen abgebrochen."));
  // Stopped by the editor ("Nein, alle") after the first: cut short as well.
  TPosImpCall stopping;
  Record(stopping);
  // Copied first, because the assignment below replaces the callback. The wrapper sets StopImport
  // only after the entry has been taken, so that entry still counts in Done.
  auto inner = stopping.OnFoundArticle;
  stopping.OnFoundArticle = [&inner, &stopping](auto&&... args) {
    inner(args...);
    stopping.StopImport = true;
  };
  r = Logic.Transfer(stopping, nullptr);
  EXPECT_EQ(r.Done, 1);
  EXPECT_FALSE(r.Complete);
  // A failing callback.
  TPosImpCall throwing;
  // The exception must not leave Transfer; it only makes the result incomplete.
  throwing.OnFoundArticle = [](auto&&...) { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(Logic.Transfer(throwing, nullptr).Complete);
  EXPECT_TRUE(QFile::exists(path));
  // Everything taken: now it goes.
  TPosImpCall all;
  Record(all);
  ASSERT_TRUE(Logic.Transfer(all, nullptr).Complete);
  QString error;
  // Deleting is a step of its own that the caller takes after a complete transfer. It relies on
  // LoeschDat in the settings.
  EXPECT_TRUE(Logic.DeleteSourceAfterTransfer(&error));
  EXPECT_FALSE(QFile::exists(path));
  // Without the option the file stays.
  Write(QStringLiteral("POS.CSV"), FiveLines());
  Logic.Settings.LoeschDat = false;
  ASSERT_TRUE(Logic.ReadImportFile().Ok);
  ASSERT_TRUE(Logic.Transfer(all, nullptr).Complete);
  // With the option off there is nothing to delete, and this counts as success, not as an error.
  EXPECT_TRUE(Logic.DeleteSourceAfterTransfer(&error));
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PosImportLogicTest, TheClipboardIsReadInItsFiveColumns) {
  const QString header = PosImport::kClipboardHeader;
  // A blank after the header is tolerated and the empty line between the articles is skipped. The
  // columns are text, quantity, price, number and storage place.
  TPosImportLogic::TReadResult r =
      Logic.ReadClipboard(header + QStringLiteral(" \r\nKupferrohr;12;6,86;1000;R-12\r\n\r\nFitting;8;3,15\r\n"));
  ASSERT_TRUE(r.Ok) << r.Error.toStdString();
  ASSERT_EQ(Logic.Buffer.size(), 2u);
  EXPECT_EQ(Logic.Buffer[0].Bezeichnung, QStringLiteral("Kupferrohr"));
  EXPECT_DOUBLE_EQ(Logic.Buffer[0].Menge, 12);
  EXPECT_DOUBLE_EQ(Logic.Buffer[0].EK, 6.86);
  EXPECT_EQ(Logic.Buffer[0].Nummer, QStringLiteral("1000"));
  EXPECT_EQ(Logic.Buffer[0].Lagerplatz, QStringLiteral("R-12"));
  // The clipboard has no column for the unit, so this value is set by the reader.
  EXPECT_EQ(Logic.Buffer[0].Einheit, QStringLiteral("Stück"));
  EXPECT_TRUE(Logic.Buffer[0].Kennzeichen.isEmpty());
  // A line of three fields: what it lacks stays empty.
  EXPECT_TRUE(Logic.Buffer[1].Nummer.isEmpty());
  EXPECT_TRUE(Logic.Buffer[1].Lagerplatz.isEmpty());
  EXPECT_DOUBLE_EQ(Logic.Buffer[1].EK, 3.15);
  EXPECT_FALSE(r.Preview.isEmpty());
  struct TCase {
    const char* What;
    QString Text;
    QString Error;
    bool PreviewKept;
  };
  // A wrong header still leaves a preview of the text, while a bad number leaves none. A price
  // with a point refuses the whole clipboard here, unlike a price in a file, which becomes 0.
  const TCase cases[] = {
      {"no text", QString(), QStringLiteral("Kein entsprechendes Clipboard - Format(Daten) gefunden"), false},
      {"wrong header", QStringLiteral("ARTIKEL;MENGE;PREIS\r\nRohr;1;2"),
       QStringLiteral("Falsches Clipboard - Format(Daten) oder keine Daten gefunden!"), true},
      {"a quantity with a point", header + QStringLiteral("\r\nRohr;2.5;3,00;1;A"),
       QStringLiteral("Ein Fehler ist durch ein falsches Clipboard - Format(Daten) aufgetreten"), false},
      {"a price with a point", header + QStringLiteral("\r\nRohr;2;3.00;1;A"),
       QStringLiteral("Ein Fehler ist durch ein falsches Clipboard - Format(Daten) aufgetreten"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The buffer still holds the two articles read above when the first case runs, so a failed
    // read has to clear what was there before.
    r = Logic.ReadClipboard(c.Text);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(!r.Preview.isEmpty(), c.PreviewKept);
    EXPECT_TRUE(Logic.Buffer.empty());
  }
}

TEST_F(PosImportLogicTest, TwoProcessesSavingTheDefaultPresetLeaveOneWholePreset) {
  const QString path = Logic.ExchangeDir + PosImport::kDefaultPreset;
  // The two presets have the same layout but different letters in the source name and in the 400
  // mappings, so a truncated file or a mixture of both equals neither.
  auto presetOf = [](QChar c) {
    TPosImpSettings s;
    s.Datenquelle = QStringLiteral("QUELLE_%1.CSV").arg(c);
    for (int i = 0; i < 400; ++i) s.Mappings << QStringLiteral("0%1 | %2 > Bezeichnung").arg(i % 9 + 1).arg(QString(60, c));
    return PosImport::PresetText(s, QStringLiteral("DEFAULT.PIM"));
  };
  const QString a = presetOf(QLatin1Char('a')), b = presetOf(QLatin1Char('b'));
  // Written before the processes start, so that the first read of the parent already finds a whole
  // preset.
  ASSERT_TRUE(PosImport::WritePresetFile(path, a, nullptr));
  std::vector<pid_t> children;
  for (const QString* text : {&a, &b}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 150; ++i) ok = PosImport::WritePresetFile(path, *text, nullptr) && ok;
      // The child leaves by _exit, which runs no destructors or exit handlers. An ordinary return
      // would carry on with the test in the child and remove the directory the parent is still
      // reading from.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  int reads = 0;
  std::vector<int> statuses;
  // The parent reads for as long as a child is left to collect, so its reads fall between and
  // during the replacements of the file.
  while (!children.empty()) {
    QStringList lines;
    ASSERT_TRUE(PosImport::ReadPresetFile(path, &lines));
    ++reads;
    // The lines are put back together with the line endings PresetText writes, including the last
    // one, so the comparison covers the complete text.
    const QString seen = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    ASSERT_TRUE(seen == a || seen == b) << "read " << reads << ": " << seen.size() << " characters";
    for (auto it = children.begin(); it != children.end();) {
      int status = 0;
      // With WNOHANG waitpid returns 0 while the child is still running, so the loop goes on
      // reading instead of waiting.
      if (waitpid(*it, &status, WNOHANG) == *it) {
        statuses.push_back(status);
        it = children.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Exit code 0 means that all 150 writes of the child succeeded; a child ended by a signal fails
  // at WIFEXITED.
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // More than one read shows that at least one child was still running after the first check.
  EXPECT_GT(reads, 1);
}

}  // namespace

// The reader of outside text files: encodings as they come from other programs, the characters
// the program cannot store, and the files it refuses before anything is read.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ImportTextFile.h"

namespace {

// The reader is tested on real files, so each test gets its own temporary directory, which goes
// away with the fixture.
class ImportTextFileTest : public ::testing::Test {
 protected:
  // The default name IMPORT.CSV matters, because the expected refusal messages quote it. A second
  // call with the same name truncates the file, and the local QFile closes on return, so the bytes
  // are on disk before a reader opens the path.
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("IMPORT.CSV")) {
    const QString path = FDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir FDir;
};

TEST_F(ImportTextFileTest, EncodingsAreFoundAndDecoded) {
  struct TCase {
    const char* What;
    QByteArray Bytes;
    bool Dos;
    TImportTextFile::TEncoding Encoding;
    QString Second;  // line 2 decoded
  };
  const QByteArray utf8 = QStringLiteral("Größe;Maß\r\nRohr Ø 15;Müller\r\n").toUtf8();
  // Some literals are split, as in "\xE1" "e", because a hex escape would otherwise take the
  // following e as another digit. The UTF-16 case holds 9 units (x, CR, LF and the six letters of
  // Müller) of 2 bytes each, which leaves out the terminating zero.
  const TCase cases[] = {
      {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF") + utf8, false, TImportTextFile::encUtf8,
       QStringLiteral("Rohr Ø 15;Müller")},
      {"UTF-8 with BOM, DOS option ignored", QByteArray("\xEF\xBB\xBF") + utf8, true, TImportTextFile::encUtf8,
       QStringLiteral("Rohr Ø 15;Müller")},
      {"UTF-8 without BOM", utf8, false, TImportTextFile::encUtf8, QStringLiteral("Rohr Ø 15;Müller")},
      {"UTF-8 without BOM, DOS option ignored", utf8, true, TImportTextFile::encUtf8,
       QStringLiteral("Rohr Ø 15;Müller")},
      // Code page 437: ö 0x94, ß 0xE1, ü 0x81.
      {"code page 437 with the DOS option", QByteArray("Gr\x94\xE1" "e\r\nM\x81ller\r\n"), true,
       TImportTextFile::encOem, QStringLiteral("Müller")},
      {"Windows-1252", QByteArray("Gr\xF6\xDF" "e\nM\xFCller 5\x80\n"), false, TImportTextFile::encAnsi,
       QStringLiteral("Müller 5€")},
      {"ASCII only", QByteArray("a;b\rc;d"), false, TImportTextFile::encAnsi, QStringLiteral("c;d")},
      {"UTF-16 little-endian", QByteArray("\xFF\xFE", 2) + QByteArray::fromRawData(
                                   reinterpret_cast<const char*>(u"x\r\nMüller"), 9 * 2),
       false, TImportTextFile::encUtf16, QStringLiteral("Müller")},
  };
  // Each case must come out as exactly two lines: a line ending at the end of the file opens no
  // third line, and "a;b\rc;d" needs none to finish its second.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TImportTextFile f;
    QString error;
    ASSERT_TRUE(f.Open(Write(c.Bytes), 16, c.Dos, &error)) << error.toStdString();
    EXPECT_EQ(f.Encoding(), c.Encoding);
    ASSERT_EQ(f.LineCount(), 2);
    EXPECT_EQ(f.Line(1), c.Second);
    EXPECT_EQ(f.ReplacedCount(), 0);
    EXPECT_TRUE(f.ReplacementHint().isEmpty());
  }
  TImportTextFile f;
  ASSERT_TRUE(f.Open(Write(QByteArray("\xEF\xBB\xBF") + utf8), 16, false, nullptr));
  EXPECT_EQ(f.Line(0), QStringLiteral("Größe;Maß"));  // no BOM in the first field
}

TEST_F(ImportTextFileTest, CharactersOutsideTheProgramsSetBecomeAnInvertedQuestionMarkAndAreCounted) {
  TImportTextFile f;
  ASSERT_TRUE(f.Open(Write(QStringLiteral("Widerstand\nR = 5 Ω ± 1 %\nΩΩ 😀\n").toUtf8()), 16, false, nullptr));
  EXPECT_EQ(f.Line(0), QStringLiteral("Widerstand"));
  EXPECT_EQ(f.Line(1), QStringLiteral("R = 5 ¿ ± 1 %"));
  EXPECT_EQ(f.Line(2), QStringLiteral("¿¿ ¿"));  // a character beyond the basic plane is one
  EXPECT_EQ(f.ReplacedCount(), 4);
  EXPECT_EQ(f.FirstReplacedLine(), 2);
  EXPECT_EQ(f.ReplacementHint(), QStringLiteral("Hinweis: 4 Zeichen wurden als ¿ übernommen (erstes in Zeile 2)."));
}

TEST_F(ImportTextFileTest, FilesThatCannotBeReadWholeAreRefusedWithTheirReason) {
  struct TCase {
    const char* What;
    QByteArray Bytes;
    QString Message;
  };
  QByteArray tooLarge(16 * 1024 * 1024 + 1, 'x');
  QByteArray longLine = "kurz\r\n" + QByteArray(70000, 'a') + "\r\n";
  // The lengths 10 and 6 are given because a literal with a NUL inside would otherwise end there.
  // In the UTF-16 case the zero high byte of "a" is ordinary; the zero unit after it is what
  // refuses the file.
  const TCase cases[] = {
      {"a NUL byte", QByteArray("a;b\r\nc\0d\r\n", 10), QStringLiteral("Die Datei IMPORT.CSV ist keine Textdatei.")},
      {"a NUL unit in UTF-16", QByteArray("\xFF\xFE" "a\0\0\0", 6), QStringLiteral("Die Datei IMPORT.CSV ist keine Textdatei.")},
      {"16 MiB and one byte", tooLarge, QStringLiteral("Die Datei IMPORT.CSV ist zu groß (höchstens 16 MB).")},
      {"a line of 70000 characters", longLine, QStringLiteral("Zeile 2 ist länger als 65536 Zeichen.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TImportTextFile f;
    QString error;
    EXPECT_FALSE(f.Open(Write(c.Bytes), 16, false, &error));
    EXPECT_EQ(error, c.Message);
    // A refusal leaves no lines behind, not even "kurz", which stands before the overlong line.
    EXPECT_EQ(f.LineCount(), 0);
  }
  // Exactly at the limits is read.
  TImportTextFile f;
  QByteArray full(16 * 1024 * 1024, 'x');
  // A line feed at index 99, 199 and so on keeps each line at 99 characters, so that only the size
  // limit is tested here.
  for (qsizetype i = 99; i < full.size(); i += 100) full[i] = '\n';
  EXPECT_TRUE(f.Open(Write(full), 16, false, nullptr));
  EXPECT_TRUE(f.Open(Write(QByteArray(65536, 'x')), 16, false, nullptr));
  // 65536 times ä is 131072 bytes in UTF-8, so the line limit counts characters, not bytes.
  EXPECT_TRUE(f.Open(Write(QStringLiteral("ä").repeated(65536).toUtf8()), 16, false, nullptr));
  EXPECT_FALSE(f.Open(FDir.filePath(QStringLiteral("FEHLT.CSV")), 16, false, nullptr));
}

TEST_F(ImportTextFileTest, LinesEndAtEveryKindOfLineEnd) {
  TImportTextFile f;
  // CR LF counts as one ending, so the two pairs after "d" enclose a single empty line and the
  // total is six.
  ASSERT_TRUE(f.SetBytes(QByteArray("a\r\nb\nc\rd\r\n\r\ne"), QStringLiteral("x"), 1, false, nullptr));
  ASSERT_EQ(f.LineCount(), 6);
  const QStringList want = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QString(),         QStringLiteral("e")};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.Line(i), want[i]) << i;
  // The same object is filled again: the six earlier lines must go, and empty input gives no line
  // rather than one empty line.
  ASSERT_TRUE(f.SetBytes(QByteArray(), QStringLiteral("x"), 1, false, nullptr));
  EXPECT_EQ(f.LineCount(), 0);
}

}  // namespace

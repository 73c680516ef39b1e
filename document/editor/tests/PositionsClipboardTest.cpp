// The positions' clipboard blocks byte for byte, the paste consuming them, and the ruling that
// keeps a paste from trusting a record position of another root, company or project.
#include "DocumentFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "BTRVIParams.h"
#include "EditorCalls.h"
#include "PosClipboard.h"
#include "PositionsClipboard.h"

namespace {

using namespace PositionsClipboard;

// The lines cover the format's edge cases: padding blanks, a price of 0, a fractional quantity,
// one text instead of two, an empty second text and a ";" within a text.
QStringList ThreeLines() {
  return {TPosClipboardLine::Build(12, QStringLiteral("01.0010"), 2, 10.5, QStringLiteral("Stk"),
                                   {QStringLiteral("Heizkörper   "), QStringLiteral("Typ 22")}),
          TPosClipboardLine::Build(13, QStringLiteral("01.0020"), 1, 0, QStringLiteral("m"), {QStringLiteral("Rohr")}),
          TPosClipboardLine::Build(14, QStringLiteral("01.0030"), 0.25, 99, QStringLiteral("h"),
                                   {QStringLiteral("Montage; Ventil"), QStringLiteral("")})};
}

TEST(PositionsClipboardBlocks, ExactBytesOfThreePositions) {
  const QStringList lines = ThreeLines();
  const QByteArray own = OwnBlock(lines);
  QByteArray expected;
  // "ö" is the single byte F6, and the padding after "Heizkörper" is gone. A line has as many text
  // fields as it was given: one for "Rohr", while the empty second text of the last line still
  // leaves its own ";".
  for (const char* l : {"KZP;12;01.0010;2;10,5;Stk;Heizk\xF6rper;Typ 22;", "KZP;13;01.0020;1;0;m;Rohr;",
                        "KZP;14;01.0030;0,25;99;h;Montage; Ventil;;"}) {
    expected += l;
    expected += '\0';
  }
  // The block ends with one more zero byte after the last line's own, so two in a row mark the
  // end.
  expected += '\0';
  // Compared as hex so that a difference in zero bytes or in F6 can be read in the failure
  // message.
  EXPECT_EQ(own.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
  EXPECT_EQ(TextBlock(lines), QByteArray("KZP;12;01.0010;2;10,5;Stk;Heizk\xF6rper;Typ 22;\r\n"
                                         "KZP;13;01.0020;1;0;m;Rohr;\r\n"
                                         "KZP;14;01.0030;0,25;99;h;Montage; Ventil;;\r\n"));
  EXPECT_FALSE(TextBlock(lines).contains('\0'));
  EXPECT_EQ(LinesOfOwnBlock(own), lines);

  // A ";" inside a text ends its field: the rest shifts into the next one.
  TPosClipboardLine l;
  // The third line was built from "Montage; Ventil" and an empty text; after parsing, the second
  // half stands in Line2 with its leading blank.
  ASSERT_TRUE(TPosClipboardLine::Parse(LinesOfOwnBlock(own).at(2), l));
  EXPECT_EQ(l.Line1, QStringLiteral("Montage"));
  EXPECT_EQ(l.Line2, QStringLiteral(" Ventil"));
}

TEST(PositionsClipboardBlocks, PasteConsumesTheOwnBlock) {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->setText(QStringLiteral("fremd"));
  EXPECT_FALSE(Take(clipboard).Found);  // another program's text is no paste
  // Writes two forms at once: the own format, which carries the lines for a paste, and plain text
  // for other programs.
  Put(clipboard, ThreeLines(), TClipboardSource{QStringLiteral("/root/"), QStringLiteral("1"), QStringLiteral("1100"), true});
  ASSERT_TRUE(clipboard->mimeData()->hasFormat(QString::fromLatin1(kPositionsClipboardFormat)));
  EXPECT_TRUE(clipboard->mimeData()->text().startsWith(QStringLiteral("KZP;12;")));
  TTaken t = Take(clipboard);
  ASSERT_TRUE(t.Found);
  EXPECT_EQ(t.Lines, ThreeLines());
  EXPECT_EQ(t.Source.DataDir, QStringLiteral("/root/"));
  EXPECT_EQ(t.Source.Project, QStringLiteral("1100"));
  // The first Take removed the block, so the same copy cannot be pasted twice.
  EXPECT_FALSE(Take(clipboard).Found);
  EXPECT_EQ(NothingToPasteMessage(), QStringLiteral("Es wurden keine Positionen zum Einfügen gefunden."));
}

class PositionsClipboardSource : public TDocumentFixture {};

TEST_F(PositionsClipboardSource, OnlyAPositionOfTheCopiedProjectInThisRootIsTrusted) {
  InsertHead();
  const int32_t pos = Append('P', QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("01.0010"));
  const int32_t title = Append('T', QStringLiteral("01"), QStringLiteral("02"), QString());
  const TClipboardSource here{QStringLiteral("/a/"), QStringLiteral("1"), QStringLiteral("1001"), true};
  // Only the record position varies between lines, so a different result comes from it or from the
  // source passed along.
  auto line = [](int32_t p) { return TPosClipboardLine::Build(p, QStringLiteral("01.0010"), 1, 1, QString(), {}); };
  // The case in which everything matches; those below change one thing each and must give 0, which
  // stands for no source.
  EXPECT_EQ(TrustedSource(line(pos), here, here, *Pos), pos);
  TClipboardSource other = here;
  other.DataDir = QStringLiteral("/b/");
  EXPECT_EQ(TrustedSource(line(pos), other, here, *Pos), 0);  // another data root
  // Starts again from the matching source, so that the company alone differs and not the data
  // directory as well.
  other = here;
  other.Company = QStringLiteral("2");
  EXPECT_EQ(TrustedSource(line(pos), other, here, *Pos), 0);  // another company
  other = here;
  other.Project = QStringLiteral("2002");
  EXPECT_EQ(TrustedSource(line(pos), other, here, *Pos), 0);  // another project's record now
  EXPECT_EQ(TrustedSource(line(title), here, here, *Pos), 0);  // no position any more
  EXPECT_EQ(TrustedSource(line(pos), TClipboardSource{}, here, *Pos), 0);  // no source block
  // Neither Append returned 999: company, project and root match, yet the position leads to no
  // record that could be used.
  EXPECT_EQ(TrustedSource(line(999), here, here, *Pos), 0);
  // Only the record position is replaced; the rest of the line stays as it was, so the result
  // equals a line built with 0.
  EXPECT_EQ(WithRecordPosition(line(pos), 0), line(0));
  EXPECT_EQ(SourceNotFoundMessage(2),
            QStringLiteral("Bei 2 Positionen wurde die Quelle nicht gefunden; übernommen wurden nur Menge, Preis, "
                           "Einheit und Kurztext."));
}

}  // namespace

// The position import's further sources in the data-exchange folder "AUSTAUSCH\": a
// wholesaler's offer (ANGEBOT.UGL: materials 1000 and 1010 and an unknown 9999, each naming
// position 1, the first of offer A-1001), an order (BESTELL.UGS: 1000 and 2000), a roofing
// catalogue's position with two parts-list items (DACH.XML, also read by the preset VORLEK.PIM)
// and a lot and title list (LOSE.TXT). Files already there are kept.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TCodePages.h"

namespace demo {

namespace {

// Takes finished bytes because the callers differ in encoding: the offer and the order are in the
// OEM code page, the XML is UTF-8 and the preset is Windows-1252. An existing file is left alone
// and reported as success.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* why) {
  if (QFileInfo::exists(path)) return true;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

// Join puts CR LF between the lines; the appended pair ends the last one too.
QByteArray DosLines(const QStringList& lines) {
  return TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TCodePages::cpOem);
}

// A line of blanks with the fields at their 1-based columns.
QString Columns(int length, const std::vector<std::pair<int, QString>>& fields) {
  // Positions are counted in characters before DosLines converts the text, so an umlaut or a
  // degree sign takes one column.
  QString s(length, QLatin1Char(' '));
  // Replacing exactly as many characters as the text has keeps the following columns in place.
  // "1000" at column 24 covers indexes 23 to 26. Where fields overlap, the later one wins.
  for (const auto& [column, text] : fields) s.replace(column - 1, text.size(), text);
  // A text that runs past the end makes the string longer; this cuts it back to the fixed record
  // length.
  return s.left(length);
}

// Pads with zeros on the left but does not shorten: 6000 at width 8 becomes 00006000, while a
// number wider than the field would run into the next column.
QString Digits(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

// A "POA" line: quantity in thousandths, total in hundredths.
QString Poa(const QString& number, qint64 qty, const QString& t1, const QString& t2, qint64 total, const QString& ref) {
  // For article 1000, quantity 12000 stands for 12 m and fills columns 39 to 49 as 00000012000.
  // Its total 8232 stands for 82,32, which is 12 × 6,86, the purchase price in POSIMPORT.CSV. The
  // first text starts right after the quantity at column 50 and has 40 columns before the second
  // text begins at 90.
  return Columns(180, {{1, QStringLiteral("POA")}, {24, number}, {39, Digits(qty, 11)}, {50, t1}, {90, t2},
                       {142, Digits(total, 11)}, {163, ref}});
}

}  // namespace

bool WriteImportSourceSamples(const QString& root, QString* why) {
  const QString folder = QDir(root).filePath(QStringLiteral("AUSTAUSCH"));
  // mkpath also succeeds when the folder is already there, so this works whether or not
  // WriteImportSamples ran before.
  if (!QDir().mkpath(folder)) {
    if (why) *why = QStringLiteral("%1 kann nicht angelegt werden.").arg(folder);
    return false;
  }
  const QString ref = QStringLiteral("1");
  const QByteArray ugl = DosLines({
      Columns(40, {{1, QStringLiteral("KOPANGEBOT 4711  Großhandel Demo")}}),
      Poa(QStringLiteral("1000"), 12000, QStringLiteral("Kupferrohr 15 x 1 mm, Stange 5 m"), QString(), 8232, ref),
      Poa(QStringLiteral("1010"), 8000, QStringLiteral("Pressfitting Bogen 90° 15 mm"), QString(), 2520, ref),
      Poa(QStringLiteral("9999"), 1000, QStringLiteral("Montageschiene 27 x 18, 2 m"), QStringLiteral("verzinkt"), 1250,
          ref),
  });
  // The quantity has eight digits from column 24 and so ends at column 31, the last of the record.
  // A wider number would lose its final digits in Columns.
  const QByteArray ugs = DosLines({
      Columns(31, {{1, QStringLiteral("A")}, {7, QStringLiteral("1000")}, {24, Digits(6000, 8)}}),
      Columns(31, {{1, QStringLiteral("A")}, {7, QStringLiteral("2000")}, {24, Digits(1000, 8)}}),
  });
  // The literal's bytes go out unconverted, so the umlauts must be compiled as UTF-8 to match the
  // XML declaration. The line break in the Name attribute is written as character references
  // because an XML parser turns a raw one into a blank.
  const QByteArray xml = QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Dachleistungen>\r\n"
      "  <Position Name=\"Dachrinnenablauf anschließen&#13;&#10;an Grundleitung DN 100\">\r\n"
      "    <LeistungenDachArtikel>DA-100</LeistungenDachArtikel>\r\n"
      "    <Menge>2</Menge>\r\n"
      "    <Mengeneinheit>Stk</Mengeneinheit>\r\n"
      "    <Baustellenzeit>0,75</Baustellenzeit>\r\n"
      "    <Werkstattzeit>0</Werkstattzeit>\r\n"
      "    <VKPreis>86,50</VKPreis>\r\n"
      "    <Langtext>\r\n"
      "      <Line_1>Fallrohr mit Standrohr und Reinigungsöffnung</Line_1>\r\n"
      "      <Line_2>an die vorhandene Grundleitung anschließen.</Line_2>\r\n"
      "    </Langtext>\r\n"
      "    <Stueckliste>\r\n"
      "      <Item Name=\"Standrohr Zink DN 100, 1 m\">\r\n"
      "        <Artikelnummer>ZN-SR100</Artikelnummer><Menge>1</Menge><Mengeneinheit>Stk</Mengeneinheit>\r\n"
      "        <Verschnit>0</Verschnit><Preis>2450</Preis><Preisbasis>100</Preisbasis>\r\n"
      "      </Item>\r\n"
      "      <Item Name=\"Rohrschelle DN 100\">\r\n"
      "        <Artikelnummer>ZN-RS100</Artikelnummer><Menge>2</Menge><Mengeneinheit>Stk</Mengeneinheit>\r\n"
      "        <Verschnit>0</Verschnit><Preis>4,80</Preis><Preisbasis>1</Preisbasis>\r\n"
      "      </Item>\r\n"
      "    </Stueckliste>\r\n"
      "  </Position>\r\n"
      "</Dachleistungen>\r\n");
  // This preset has two lines, its own path and the source file, without the separator and column
  // mappings that the CSV presets carry.
  const QString pim = folder + QStringLiteral("/VORLEK.PIM");
  const QByteArray preset = TCodePages::FromUnicode(pim + QStringLiteral("\r\nDACH.XML\r\n"), TCodePages::cpAnsi);
  // Plain ASCII, so no code page conversion is needed. The last row has three fields where the
  // others have four.
  const QByteArray lose = QByteArrayLiteral("L;Heizung;;\r\nT;Kesseltausch;;\r\nM;2000;1;0\r\nS;100;1;1,0\r\nM;4711;2\r\n");
  // The chain stops at the first failure and why names that file. A later run passes over the
  // files already present and continues with the next.
  return WriteBytes(folder + QStringLiteral("/ANGEBOT.UGL"), ugl, why) &&
         WriteBytes(folder + QStringLiteral("/BESTELL.UGS"), ugs, why) &&
         WriteBytes(folder + QStringLiteral("/DACH.XML"), xml, why) && WriteBytes(pim, preset, why) &&
         WriteBytes(folder + QStringLiteral("/LOSE.TXT"), lose, why);
}

}  // namespace demo

// What the conversion of older data finds in the demo: the old maintenance file
// QOLT/DATEN/HW/JVQSAV<company>.DAT of the older product generation (customers 10001 and 10002
// with sites, installations, contracts and device and measurement data, prices in DM) and its
// old masks QOLT/FORM50/KESSEL.MSK and ABGAS.MES (code page 437, frames drawn with box-drawing
// characters). "Hilfe" → "Konvertierung" takes them over.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstring>

#include "BTRVValues.h"
#include "TCodePages.h"
#include "TVAccess.h"

namespace demo {

namespace {

// Produces input in the old product's formats: two mask files as delimited text and one
// maintenance file whose records partly hold a raw binary block. WriteConversionSamples writes the
// masks first, then opens the maintenance file through four views and inserts the records one by
// one. FramedMask composes the lines that WriteOldMask stores; OldBlock packs the values that
// Record copies into a record. The values of a block must stand in the order and with the types of
// the fields in the matching mask, since the block itself carries neither captions nor types.
constexpr int kSlot = 21;
// Room for 70 slots of 21 bytes each.
constexpr int kBlock = 1470;
constexpr int kBlockAt = 157;  // where the old record keeps the block

// The old block holds its slots with their zero bytes as they are.
struct TValue {
  char Type;
  const char* Text;
  double Number;
};
// Each value gets a whole slot, whatever its own length, so value n starts at byte 21 * n, counted
// from 0. The list may hold at most 70 values; the loop does not check this.
QByteArray OldBlock(std::initializer_list<TValue> values) {
  QByteArray block(kBlock, '\0');
  int slot = 0;
  for (const TValue& v : values) {
    auto* p = reinterpret_cast<uint8_t*>(block.data()) + kSlot * slot++;
    if (v.Type == 'I') {
      // Stored as a signed 16-bit number, low byte first: 1998 is hex 07CE and becomes CE 07.
      // Values must lie between -32768 and 32767.
      const auto i = uint16_t(int16_t(v.Number));
      p[0] = uint8_t(i & 0xFF);
      p[1] = uint8_t(i >> 8);
    } else if (v.Type == 'R') {
      btrv::EncodeReal48(v.Number, p);
    } else {
      // Converted before it is cut, so that length and limit count OEM bytes:
      // "Öl-Niedertemperatur" gets length 19, though its UTF-8 form has 20 bytes. Twenty
      // characters and the length byte just fill a slot.
      const QByteArray oem = TCodePages::FromUnicode(QString::fromUtf8(v.Text), TCodePages::cpOem).left(20);
      p[0] = uint8_t(oem.size());
      std::memcpy(p + 1, oem.constData(), size_t(oem.size()));
    }
  }
  return block;
}

// ---- the old masks --------------------------------------------------------------------------

QByteArray Line(int column, int row, char kind, const QByteArray& text, int width = 0) {
  // Joins column, row, kind, text and width with bars: column 3, row 3, kind S, "Kesseltyp:   "
  // and width 20 give "03|03|S|Kesseltyp:   |20|00". Padding only lengthens, so a number above 99
  // would take more than two places. Pure text lines keep width 00.
  return QByteArray::number(column).rightJustified(2, '0') + '|' + QByteArray::number(row).rightJustified(2, '0') + '|' +
         kind + '|' + text + '|' + QByteArray::number(width).rightJustified(2, '0') + "|00";
}
QByteArray Oem(const char* utf8) { return TCodePages::FromUnicode(QString::fromUtf8(utf8), TCodePages::cpOem); }
// These are already code page 437 bytes and must not go through Oem, which expects UTF-8.
const char kH = char(0xC4), kV = char(0xB3);
// Two corners and w - 2 bars make exactly w characters, 44 bars for the width 46; w must be at
// least 2.
QByteArray Top(int w) { return char(0xDA) + QByteArray(w - 2, kH) + char(0xBF); }
QByteArray Bottom(int w) { return char(0xC0) + QByteArray(w - 2, kH) + char(0xD9); }
QByteArray Side(int w) { return kV + QByteArray(w - 2, ' ') + kV; }

// A frame of the width around the fields, one side line per field row.
QList<QByteArray> FramedMask(int width, const char* title, std::initializer_list<std::pair<char, const char*>> fields,
                             std::initializer_list<int> widths) {
  // The title shares row 2 with a side line; column 3 leaves the border and one blank free.
  QList<QByteArray> lines{Line(1, 1, 'A', Top(width)), Line(1, 2, 'A', Side(width)), Line(3, 2, 'A', Oem(title))};
  int row = 3;
  // Moves on once per field without an end check, so widths needs at least as many entries as
  // fields.
  auto w = widths.begin();
  for (const auto& [kind, caption] : fields) {
    lines << Line(1, row, 'A', Side(width)) << Line(3, row, kind, Oem(caption), *w++);
    ++row;
  }
  // The row now stands one below the last field: three fields fill rows 3 to 5, and the frame
  // closes on row 6.
  lines << Line(1, row, 'A', Bottom(width));
  return lines;
}

// A mask that exists is kept whatever it contains and counts as success. New ones get CR LF after
// every line.
bool WriteOldMask(const QString& folder, const QString& name, const QList<QByteArray>& lines, QString* why) {
  QFile f(folder + name);
  if (f.exists()) return true;
  QByteArray text;
  for (const QByteArray& l : lines) text += l + "\r\n";
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
    if (why) *why = QStringLiteral("Die alte Maske %1 kann nicht geschrieben werden.").arg(folder + name);
    return false;
  }
  return true;
}

// ---- the old maintenance file ---------------------------------------------------------------

struct TOld {
  // The order must agree with the view names in WriteConversionSamples and with the choice by
  // letter in Record.
  TVAccess Access[4];  // sites, installations, contracts, device data: one file
};

// Builds one record from an empty buffer and inserts it: common fields first, then the search key,
// the extra fields and the block. Any status other than 0 is a failure, a duplicate key included.
bool Record(TOld& old, const char* kz, const char* deb, const char* st, const char* anl, const char* konto,
            const char* name, std::initializer_list<std::pair<const char*, const char*>> fields, const QByteArray& block,
            QString* why) {
  // S, A and V have a view each; the G and M records share the last one.
  TVAccess& o = old.Access[*kz == 'S' ? 0 : *kz == 'A' ? 1 : *kz == 'V' ? 2 : 3];
  o.ClearBuffer();
  const std::pair<const char*, const char*> head[] = {{"KZ", kz},   {"DebKonto", deb}, {"StOrtNr", st},
                                                      {"AnlNr", anl}, {"Konto", konto},  {"Bezeichn", name}};
  for (const auto& [f, v] : head) o.SetFieldValue(QLatin1String(f), QString::fromUtf8(v));
  // The search key is the name in capitals, cut to 30 characters: "Gas-Heizkessel" becomes
  // "GAS-HEIZKESSEL".
  o.SetFieldValue(QStringLiteral("Key"), QString::fromUtf8(name).toUpper().left(30));
  for (const auto& [f, v] : fields) o.SetFieldValue(QLatin1String(f), QString::fromUtf8(v));
  // Copied as raw bytes over positions 157 to 1626. The length is fixed, so a block that is not
  // empty must have the full kBlock bytes, as OldBlock returns it.
  if (!block.isEmpty()) o.CopyToBuffer(block.constData(), kBlock, kBlockAt);
  const int status = o.Insert();
  if (status != 0 && why) *why = QStringLiteral("Alte Wartungsdaten %1 %2: Status %3.").arg(QLatin1String(kz), QLatin1String(deb)).arg(status);
  return status == 0;
}

}  // namespace

// Only the table definitions come from dataDir; everything written goes below root. Each mask is
// checked for existence by itself, the maintenance file as a whole.
bool WriteConversionSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString base = QDir(root).absolutePath() + QLatin1Char('/');
  const QString masks = base + QStringLiteral("QOLT/FORM50/");
  const QString data = base + QStringLiteral("QOLT/DATEN/HW/");
  QDir().mkpath(masks);
  QDir().mkpath(data);
  if (!WriteOldMask(masks, QStringLiteral("KESSEL.MSK"),
                    FramedMask(46, "Daten des Heizkessels",
                               {{'S', "Kesseltyp:   "}, {'I', "Baujahr:     "}, {'R', "Leistung kW: "}}, {20, 4, 8}),
                    why) ||
      !WriteOldMask(masks, QStringLiteral("ABGAS.MES"),
                    FramedMask(46, "Abgasmessung",
                               {{'R', "Abgastemperatur °C:"}, {'R', "CO2-Gehalt %:      "}, {'I', "CO ppm:            "},
                                {'S', "Messgerät:         "}},
                               {8, 6, 5, 20}),
                    why))
    return false;

  // Made once: the old file is the user's, a second run of the tool leaves it as it is.
  const QString file = data + QStringLiteral("JVQSAV%1.DAT").arg(company);
  if (QFile::exists(file)) return true;
  TOld old;
  const char* views[] = {"W_STANDORT", "W_ANLAGEN", "W_VERTRAG", "W_GERAET"};
  for (int i = 0; i < 4; ++i) {
    TVAccess& a = old.Access[i];
    a.SetRefreshLocations(false);
    a.SetDdfPath(dataDir);
    a.SetTableName(QString::fromLatin1(views[i]));
    a.SetLocation(file);
    // Makes the text fields match the old data's code page, as the text in the blocks does.
    a.SetDataCodePage(437);
    // The first view creates the file and the other three only open it. The result of Create is
    // not looked at; the Open that follows decides.
    if (i == 0) a.Create(0);
    if (a.Open() != 0) {
      if (why) *why = QStringLiteral("%1 kann nicht geöffnet werden (Status %2).").arg(file).arg(a.Status());
      return false;
    }
  }
  // Type, year of construction and output in kW, in the field order of KESSEL.MSK.
  const QByteArray gas = OldBlock({{'S', "Gas-Spezial", 0}, {'I', nullptr, 1998}, {'R', nullptr, 18}});
  // Follows ABGAS.MES: two reals, an integer, then the text.
  const QByteArray gasMeasured =
      OldBlock({{'R', nullptr, 142.5}, {'R', nullptr, 9.5}, {'I', nullptr, 35}, {'S', "Wöhler A 97", 0}});
  const QByteArray oil = OldBlock({{'S', "Öl-Niedertemperatur", 0}, {'I', nullptr, 1994}, {'R', nullptr, 45}});
  const QByteArray boiler = OldBlock({{'S', "Speicher 300 l", 0}, {'I', nullptr, 2001}, {'R', nullptr, 0}});
  // The chain stops at the first record that fails, with its message in why; earlier records
  // remain in the file. GFormular and MFormular name the masks written above without their
  // extensions, and the G and M records hold the blocks belonging to them under the same customer,
  // site and installation numbers.
  return Record(old, "S", "10001", "001", "", "001", "Wohnhaus Mustermann",
                {{"Ansprech", "Herr Mustermann"}, {"Telefon", "0711 123456"}, {"Wohnfl", "140"}, {"Monteur", "1"},
                 {"Strasse", "Lindenstraße 12"}, {"Ort", "70173 Stuttgart"}},
                {}, why) &&
         Record(old, "A", "10001", "001", "001", "001", "Gas-Heizkessel",
                {{"AnlType", "Gas-Spezialkessel"}, {"Baujahr", "19980415"}, {"MessJahr", "20011105"}, {"VertragDM", "390"},
                 {"GFormular", "KESSEL"}, {"MFormular", "ABGAS"}, {"BerArt", "1"}},
                {}, why) &&
         Record(old, "V", "10001", "001", "001", "001", "Jahreswartung Gaskessel",
                {{"Preis", "195.58"}, {"Intervall", "12"}, {"WartBegin", "19990101"}, {"letzteWart", "20011105"},
                 {"Termin", "20021105"}, {"Vorgabezeit", "1.5"}, {"Vertrag", "WARTUNG"}},
                {}, why) &&
         Record(old, "G", "10001", "001", "001", "", "Gerätedaten", {}, gas, why) &&
         Record(old, "M", "10001", "001", "001", "", "Messwerte", {}, gasMeasured, why) &&
         Record(old, "S", "10001", "002", "", "002", "Garage Mustermann",
                {{"Ansprech", "Frau Mustermann"}, {"Strasse", "Lindenstraße 12a"}, {"Ort", "70173 Stuttgart"}}, {}, why) &&
         Record(old, "A", "10001", "002", "001", "001", "Warmwasserspeicher",
                {{"AnlType", "Speicher 300 l"}, {"Baujahr", "010601"}, {"GFormular", "KESSEL"}}, {}, why) &&
         Record(old, "G", "10001", "002", "001", "", "Gerätedaten", {}, boiler, why) &&
         Record(old, "S", "10002", "001", "", "001", "Wohnanlage Nord",
                {{"Ansprech", "Herr Schäfer"}, {"Telefon", "07031 98765"}, {"Strasse", "Nordring 5"}, {"Ort", "71032 Böblingen"}},
                {}, why) &&
         Record(old, "A", "10002", "001", "001", "001", "Öl-Heizkessel",
                {{"AnlType", "Öl-Niedertemperaturkessel"}, {"Baujahr", "19940901"}, {"VertragDM", "780"},
                 {"GFormular", "KESSEL"}, {"BerArt", "1"}},
                {}, why) &&
         Record(old, "V", "10002", "001", "001", "001", "Wartung Ölkessel",
                {{"Preis", "390"}, {"Intervall", "12"}, {"WartBegin", "19950101"}, {"Termin", "20020315"}}, {}, why) &&
         Record(old, "V", "10002", "001", "001", "002", "Abgasmessung",
                {{"Preis", "85"}, {"Intervall", "12"}, {"WartBegin", "19950101"}, {"Termin", "20021001"}}, {}, why) &&
         Record(old, "G", "10002", "001", "001", "", "Gerätedaten", {}, oil, why);
}

}  // namespace demo

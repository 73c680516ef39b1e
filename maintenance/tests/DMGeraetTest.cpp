// The device-form module: how form lines become the field table, the slot of every data field,
// the stored bytes of each value type (0 and 255 swapped in the file), values that cannot come
// back as entered, reading, writing and deleting a sheet, and form names that would leave the
// forms directory.

#include <gtest/gtest.h>

#include "ConvertError.h"
#include "DMGeraet.h"
#include "DeviceRoot.h"
#include "GermanFormat.h"

namespace {

// Copies n bytes and gives them as lower-case pairs with blanks between, the form in which the
// expected bytes are written, such as "d4 fe".
QByteArray Hex(const uint8_t* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n).toHex(' '); }

// Adds nothing to the base; it gives these tests a suite name of their own on top of the device
// root.
class DMGeraetTest : public TDeviceRoot {};

}  // namespace

TEST_F(DMGeraetTest, FormLinesBecomeEntries) {
  // One form line with the entry expected from it.
  struct Case {
    const char* Line;
    char Type;
    int Column, Row, Width, Height;
    const char* Caption;
  };
  // The lines show how tolerant the parser is: blanks may stand for bars, outer blanks are
  // ignored, and a caption or the sizes may be missing. In the last line the sizes "xx" and "yy"
  // are no numbers and become 0, unlike a bad column or row, which fails the form.
  const Case cases[] = {
      {"02|03|b||40|05|", 'b', 2, 3, 40, 5, ""},
      {"01 04 S Kesseltyp|20 00", 'S', 1, 4, 20, 0, "Kesseltyp"},
      {"05 03 A Hinweis", 'A', 5, 3, 0, 0, ""},
      {"  10|07|I|Baujahr|04|00  ", 'I', 10, 7, 4, 0, "Baujahr"},
      {"03 02 R 12 01", 'R', 3, 2, 12, 1, ""},
      {"03 02 I Druck|xx|yy", 'I', 3, 2, 0, 0, "Druck"},
  };
  for (const Case& c : cases) {
    TDMGeraet m;
    m.LoadDeviceFormLines({QString::fromLatin1(c.Line)});
    ASSERT_EQ(m.EntryCount(), 1) << c.Line;
    const TDeviceFormField& f = m.Fields()[0];
    EXPECT_EQ(f.FieldType, QLatin1Char(c.Type)) << c.Line;
    EXPECT_EQ(f.Column, c.Column) << c.Line;
    EXPECT_EQ(f.Row, c.Row) << c.Line;
    EXPECT_EQ(f.Width, c.Width) << c.Line;
    EXPECT_EQ(f.Height, c.Height) << c.Line;
    EXPECT_EQ(f.Caption, QString::fromLatin1(c.Caption)) << c.Line;
  }
}

TEST_F(DMGeraetTest, FormLimitsAndBadLines) {
  TDMGeraet m;
  QStringList many;
  // Empty lines are mixed in to show that they do not use up the limit. Were they counted, 150
  // lines would give 75 entries instead of 150. The row number is kept at two digits by taking i
  // modulo 100.
  for (int i = 0; i < 200; ++i) many << QString() << QStringLiteral("01|%1|A|Zeile|00|00").arg(i % 100, 2, 10, QLatin1Char('0'));
  m.LoadDeviceFormLines(many);
  EXPECT_EQ(m.EntryCount(), 150);

  // Loading replaces the earlier table, so one entry remains from the 150; its caption of 100
  // characters is cut to 80.
  m.LoadDeviceFormLines({QStringLiteral("01|01|A|") + QString(100, QLatin1Char('x')) + QStringLiteral("|00|00")});
  ASSERT_EQ(m.EntryCount(), 1);
  EXPECT_EQ(m.Fields()[0].Caption, QString(80, QLatin1Char('x')));

  // A bad column or row fails the form; what came before stays.
  EXPECT_THROW(m.LoadDeviceFormLines({QStringLiteral("01|01|S|Typ|10|00"), QStringLiteral("02|02|A|Text|00|00"),
                                      QStringLiteral("xx|03|A|Kaputt|00|00"), QStringLiteral("03|04|A|Nie|00|00")}),
               EConvertError);
  EXPECT_EQ(m.EntryCount(), 2);
  // The error is in the first line, so nothing is kept. The two entries of the previous load are
  // gone too, which shows that the table is emptied before parsing.
  EXPECT_THROW(m.LoadDeviceFormLines({QStringLiteral("01|zz|A|Kaputt|00|00")}), EConvertError);
  EXPECT_EQ(m.EntryCount(), 0);
}

TEST_F(DMGeraetTest, EveryDataFieldHasItsOwnSlot) {
  TDMGeraet m;
  // Frame and label take no slot, and neither does a text field of width 0. The others are
  // numbered from 1 in form order.
  m.LoadDeviceFormLines({QStringLiteral("01|01|b||40|05|"), QStringLiteral("01|02|I|Baujahr|04|00"),
                         QStringLiteral("01|03|A|Nur Text|00|00"), QStringLiteral("01|04|R|Leistung|08|00"),
                         QStringLiteral("01|05|S|Typ|20|00"), QStringLiteral("01|06|S|Ohne Feld|00|00"),
                         QStringLiteral("01|07|B|Kennz|01|00"), QStringLiteral("01|08|S|Hersteller|20|00")});
  // Slot 0 means that the entry has no stored value.
  const int expected[] = {0, 1, 0, 2, 3, 0, 4, 5};
  for (int i = 0; i < m.EntryCount(); ++i) EXPECT_EQ(m.SlotOf(i), expected[i]) << i;
  // An index outside the table is answered with 0 instead of an error.
  EXPECT_EQ(m.SlotOf(-1), 0);
  EXPECT_EQ(m.SlotOf(99), 0);

  QStringList lines;
  // One field more than the block has slots for.
  for (int i = 0; i < 71; ++i) lines << QStringLiteral("01|%1|I|Wert|04|00").arg(i % 100, 2, 10, QLatin1Char('0'));
  m.LoadDeviceFormLines(lines);
  // The count includes the field that gets no slot, so it may exceed 70 and must not be used as a
  // slot number.
  EXPECT_EQ(m.DataFieldCount(), 71);
  EXPECT_EQ(m.SlotOf(69), 70);
  EXPECT_EQ(m.SlotOf(70), 0);
  m.SetInteger(70, 5);
  // Without a slot the setter writes nothing and the getter gives 0; the text setter reports the
  // refusal.
  EXPECT_EQ(m.Integer(70), 0);
  EXPECT_FALSE(m.SetValueText(70, QStringLiteral("5")));
}

TEST_F(DMGeraetTest, ValuesAreStoredInTheirSlots) {
  TDMGeraet m;
  // A slot is 21 bytes long, room for a length byte and 20 characters. Entry i of this form starts
  // at 21 * i, which gives the offsets 21, 42, 63 and 84 below.
  m.LoadDeviceFormLines({QStringLiteral("01|01|R|Eins|08|00"), QStringLiteral("01|02|R|Zwei|08|00"),
                         QStringLiteral("01|03|S|Stoff|20|00"), QStringLiteral("01|04|I|Zahl|06|00"),
                         QStringLiteral("01|05|B|Kennz|01|00")});
  m.SetReal(0, 1.0);
  m.SetReal(1, 2.5);
  m.SetText(2, QStringLiteral("Öl"));
  m.SetInteger(3, -300);
  m.SetChar(4, QLatin1Char('X'));
  // Points into the module's block itself, so later setters show through it without fetching it
  // again.
  const uint8_t* b = m.Block().data();
  // A six-byte Pascal real: the first byte is the exponent with 129 (hex 81) for 1 times a
  // fraction, the rest is the mantissa without its leading one.
  EXPECT_EQ(Hex(b, 6), "81 00 00 00 00 00");
  // 2.5 is 1.25 * 2, so the exponent is hex 82. The fraction 0.25 gives hex 20 in the last byte,
  // whose top bit is the sign.
  EXPECT_EQ(Hex(b + 21, 6), "82 00 00 00 00 20");
  // Length 2, then the characters in the DOS code page, where Ö is hex 99.
  EXPECT_EQ(Hex(b + 42, 3), "02 99 6c");
  // -300 as a 16-bit two's complement number is hex FED4, stored with the low byte first.
  EXPECT_EQ(Hex(b + 63, 2), "d4 fe");
  EXPECT_EQ(b[84], 'X');
  EXPECT_EQ(m.ValueText(0), "1");
  EXPECT_EQ(m.ValueText(1), "2,5");
  EXPECT_EQ(m.ValueText(2), "Öl");
  EXPECT_EQ(m.ValueText(3), "-300");
  EXPECT_EQ(m.ValueText(4), "X");
  EXPECT_EQ(m.Char(4), QLatin1Char('X'));

  // A text is cut to 20 characters, and a setter rewrites its slot whole.
  m.SetText(2, QString(30, QLatin1Char('a')));
  EXPECT_EQ(m.Text(2), QString(20, QLatin1Char('a')));
  m.SetText(2, QStringLiteral("b"));
  // The zeros after the new character prove the clearing: left-over letters would show as 61.
  EXPECT_EQ(Hex(b + 42, 4), "01 62 00 00");

  // German value texts go in by the field's type; a bad one changes nothing.
  EXPECT_TRUE(m.SetValueText(0, QStringLiteral("1234,56")));
  EXPECT_EQ(m.ValueText(0), "1234,56");
  EXPECT_TRUE(m.SetValueText(3, QStringLiteral("32767")));
  // 32767 is the largest value of the signed 16-bit field; one more is refused instead of wrapping
  // to a negative number.
  EXPECT_FALSE(m.SetValueText(3, QStringLiteral("32768")));
  EXPECT_FALSE(m.SetValueText(3, QStringLiteral("zwölf")));
  EXPECT_FALSE(m.SetValueText(1, QStringLiteral("1,2,3")));
  EXPECT_EQ(m.Integer(3), 32767);
  EXPECT_EQ(m.ValueText(1), "2,5");
  // An empty text is accepted for a number and stores 0; it is not treated as a bad value.
  EXPECT_TRUE(m.SetValueText(3, QString()));
  EXPECT_EQ(m.ValueText(3), "0");
}

TEST_F(DMGeraetTest, ValuesWithAByte255DoNotComeBackAsEntered) {
  TDMGeraet m;
  m.LoadDeviceFormLines({QStringLiteral("01|01|I|Zahl|06|00"), QStringLiteral("01|02|R|Wert|08|00")});
  struct Case {
    const char* Real;
    const char* Back;
  };
  // A byte 255 comes back as 0. In 515,99 the second-highest mantissa byte is 255; losing it takes
  // away about 3.98 and leaves 512,01. In -7,99 the highest byte is 255 and holds the sign too, so
  // 4,02 comes back positive. 2,5 has no such byte and survives.
  for (const Case& c : {Case{"515,99", "512,01"}, Case{"-7,99", "4,02"}, Case{"2,5", "2,50"}}) {
    ASSERT_TRUE(m.SetValueText(1, QString::fromLatin1(c.Real)));
    // The value in memory is still the entered one; the change shows only in the read-back
    // functions.
    EXPECT_EQ(m.ValueText(1), QString::fromLatin1(c.Real));
    EXPECT_EQ(GermanFormat::FormatFixed(m.ReadBackReal(1), 2), QString::fromLatin1(c.Back)) << c.Real;
  }
  m.SetReal(1, 2.5);
  EXPECT_EQ(m.ReadBackValueText(1), "2,5");
  m.SetInteger(0, -1);
  // -1 consists of two bytes 255, so both become 0.
  EXPECT_EQ(m.ReadBackValueText(0), "0");
  m.SetInteger(0, 7);
  EXPECT_EQ(m.ReadBackValueText(0), "7");
}

TEST_F(DMGeraetTest, ASheetIsWrittenReadAndDeleted) {
  TDMGeraet m;
  ASSERT_TRUE(m.IsOpen());
  EXPECT_FALSE(m.ReadDeviceData("G", "1001", "001", "001"));
  // No sheet has been read, so there is no current record to delete and the call gives a non-zero
  // status.
  EXPECT_EQ(m.DeleteDeviceData(), 8);

  // A block of zeros is stored as 1470 bytes 255 and reads back as zeros.
  bool isNew = true;
  ASSERT_EQ(m.WriteDeviceData(isNew, "G", "1001", "001", "001"), 0);
  EXPECT_FALSE(isNew);
  // 1470 bytes are the 70 slots of 21 bytes. The raw record is compared here, before any
  // conversion back.
  EXPECT_EQ(StoredBlock("G", "1001", "001", "001"), QByteArray(1470, char(0xFF)));
  // Fills the block with another value first, so the zeros checked below must come from the read.
  m.Block().fill(7);
  ASSERT_TRUE(m.ReadDeviceData("G", "1001", "001", "001"));
  EXPECT_EQ(m.Block(), TDMGeraet::TDeviceData{});

  m.LoadDeviceFormLines({QStringLiteral("01|01|S|Typ|20|00"), QStringLiteral("01|02|I|Baujahr|04|00")});
  m.SetText(0, QStringLiteral("Brennwert"));
  m.SetInteger(1, 1998);
  // isNew is false since the first write, so this one changes the existing record instead of
  // inserting.
  ASSERT_EQ(m.WriteDeviceData(isNew, "G", "1001", "001", "001"), 0);
  // The measurement sheet of the same device is its own record.
  isNew = true;
  // Removes the text of the device sheet, which would otherwise be stored with the measurement
  // sheet. The form stays loaded, so the setter below still finds its slot.
  m.ClearBlock();
  m.SetInteger(1, 55);
  ASSERT_EQ(m.WriteDeviceData(isNew, "M", "1001", "001", "001"), 0);
  // A second insert of the same sheet is refused and says so.
  isNew = true;
  EXPECT_EQ(m.WriteDeviceData(isNew, "M", "1001", "001", "001"), 5);
  // The flag stays true after a failed insert, so the caller can tell that nothing was stored.
  EXPECT_TRUE(isNew);

  // A second module has an empty block of its own, so the values checked below can only come from
  // the file.
  TDMGeraet other;
  other.LoadDeviceFormLines({QStringLiteral("01|01|S|Typ|20|00"), QStringLiteral("01|02|I|Baujahr|04|00")});
  // The leading blank in the project number must not matter for finding the record.
  ASSERT_TRUE(other.ReadDeviceData("G", " 1001", "001", "001"));
  EXPECT_EQ(other.Text(0), "Brennwert");
  EXPECT_EQ(other.Integer(1), 1998);
  ASSERT_TRUE(other.ReadDeviceData("M", "1001", "001", "001"));
  EXPECT_EQ(other.Integer(1), 55);
  // Deletes the sheet read last, here the measurement sheet. The device sheet with the same
  // project, site and device must remain.
  EXPECT_EQ(other.DeleteDeviceData(), 0);
  EXPECT_FALSE(other.ReadDeviceData("M", "1001", "001", "001"));
  EXPECT_TRUE(other.ReadDeviceData("G", "1001", "001", "001"));
}

TEST_F(DMGeraetTest, FormsComeFromTheFormsDirectory) {
  WriteForm("KESSEL.MSK", {QStringLiteral("01|01|b||30|03|"), QString(), QStringLiteral("02|02|S|Kesseltyp ä|20|00")});
  TDMGeraet m;
  // The name is given in lower case and still finds KESSEL.MSK. The empty line in the form
  // produces no entry.
  ASSERT_TRUE(m.LoadDeviceForm(true, "kessel.msk"));
  ASSERT_EQ(m.EntryCount(), 2);
  EXPECT_EQ(m.Fields()[1].Caption, "Kesseltyp ä");
  EXPECT_TRUE(FMessages.isEmpty());

  // With false as first argument a missing form is reported by the result alone. The table is
  // emptied all the same, so the entries of the previous form cannot be used by mistake.
  EXPECT_FALSE(m.LoadDeviceForm(false, "FEHLT.MSK"));
  EXPECT_EQ(m.EntryCount(), 0);
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_FALSE(m.LoadDeviceForm(true, "FEHLT.MSK"));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], "Formular: " + FForms + "FEHLT.MSK nicht gefunden!");

  // A name that would leave the forms directory is refused, even when the file exists there.
  QFile outside(FDir.path() + "/GEHEIM.MSK");
  // A real, readable form is placed outside, so the refusal cannot be explained by a missing file.
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("01|01|S|Geheim|20|00\r\n");
  outside.close();
  // Covers both kinds of separator and an absolute path.
  for (const char* name : {"../GEHEIM.MSK", "..\\GEHEIM.MSK", "/etc/passwd"}) {
    FMessages.clear();
    EXPECT_FALSE(m.LoadDeviceForm(true, QString::fromLatin1(name))) << name;
    // The text differs from that for a missing form and quotes the name as given, so the name is
    // rejected before any search for a file.
    EXPECT_EQ(FMessages, QStringList{"Formular: " + QString::fromLatin1(name) + " ist kein gültiger Maskenname!"});
  }
}

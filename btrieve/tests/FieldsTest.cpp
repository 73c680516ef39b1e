// Field definitions: sizes, offsets, variable-length rules, default record, key types
// and the code page conversions.

#include "BTRVFields.h"
#include "BTRVTables.h"
#include "BTRVTypes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <set>

#include <QStringList>

using namespace btrv;

namespace {

// Routes library messages into Texts for as long as the object lives. The handler captures this,
// so a copied or moved catcher would leave it pointing at the old object. The destructor installs
// an empty handler instead of the earlier one, so catchers must not be nested.
struct WarningCatcher {
  QStringList Texts;
  WarningCatcher() {
    SetBtrvMessageHandler([this](const QString& caption, const QString& text) {
      EXPECT_EQ(caption, QStringLiteral("TBTRVTable"));
      Texts << text;
    });
  }
  ~WarningCatcher() { SetBtrvMessageHandler({}); }
};

// Switches the revision mode for one scope, so that a failed ASSERT or an exception cannot leave
// it on for later tests. It ends with the mode off, whatever it was before.
struct RevisionScope {
  explicit RevisionScope(bool on) { SetBtrvLibrariesRevision(on); }
  ~RevisionScope() { SetBtrvLibrariesRevision(false); }
};

}  // namespace

TEST(BTRVFieldDefinition, NewFieldTypeAndFixedSizes) {
  TBTRVFields fields;
  TBTRVField& f = fields.Add();
  EXPECT_EQ(f.DataType(), btZString);
  EXPECT_EQ(f.Size(), 1);
  f.SetDataType(btInteger);
  EXPECT_EQ(f.Size(), 4);
  f.SetSize(10);  // fixed-size type: ignored, no warning
  EXPECT_EQ(f.Size(), 4);
  // btBCD brings no size of its own: the 4 left by btInteger stays.
  f.SetDataType(btBCD);  // keeps the size it had
  EXPECT_EQ(f.Size(), 4);
}

TEST(BTRVFieldDefinition, DefaultSizesOfEveryType) {
  // Indexed by the numeric value of TBTRVDataType, so the order must follow the enum. Too few
  // entries would still compile, with the rest read as 0.
  const uint16_t expected[BTRVDataTypeCount] = {1, 2, 4, 2, 4, 4, 6, 8, 1, 2, 1, 4, 4, 8,
                                                4, 8, 1, 8, 8, 1, 8, 0, 2, 1024, 1024, 1, 2};
  for (int t = 0; t < BTRVDataTypeCount; ++t) {
    TBTRVField f;
    // The size of a btBCD field depends on what it was before, so its slot in the table is not
    // compared.
    if (t == btBCD) continue;
    f.SetDataType(TBTRVDataType(t));
    EXPECT_EQ(f.Size(), expected[t]) << DataTypeName(TBTRVDataType(t)).toStdString();
  }
}

// A size outside the range of its type is moved to the nearest bound and reported, not refused:
// 300 for btString is stored as 255, and 0 as 1. The type has to be set before the size, because
// it decides the range, and the name before both, because the warning starts with it.
TEST(BTRVFieldDefinition, SizeRangesCorrectWithWarning) {
  struct Case {
    TBTRVDataType Type;
    int Given;
    int Stored;
    const char* Warning;  // nullptr: none
  } cases[] = {
      {btString, 300, 255, "Name: size not in 1..255, changed to 255."},
      {btString, 0, 1, "Name: size not in 1..255, changed to 1."},
      {btLString, 1, 2, "Name: size not in 2..256, changed to 2."},
      {btLString, 256, 256, nullptr},
      {btZString, 40, 40, nullptr},
      {btBCD, 65, 64, "Name: size not in 0..64, changed to 64."},
      {btNOTE, 4, 5, "Name: size not in 5..32761, changed to 5."},
      {btLVAR, 40000, 32761, "Name: size not in 5..32761, changed to 32761."},
  };
  for (const Case& c : cases) {
    // A new catcher for each case keeps the warnings of one case out of the count of the next.
    WarningCatcher w;
    TBTRVField f;
    f.SetFieldName(QStringLiteral("Name"));
    f.SetDataType(c.Type);
    f.SetSize(c.Given);
    EXPECT_EQ(f.Size(), c.Stored) << c.Given;
    if (c.Warning) {
      // ASSERT, since Texts[0] below needs an entry. Exactly one text also shows that setting the
      // type gave no warning of its own.
      ASSERT_EQ(w.Texts.size(), 1);
      EXPECT_EQ(w.Texts[0], QString::fromLatin1(c.Warning));
    } else {
      EXPECT_TRUE(w.Texts.isEmpty());
    }
  }
}

// For these types the request is dropped without an exception, and the getter and the flag set
// must agree on that.
TEST(BTRVFieldDefinition, TrueNullNotForAutoIncAndBit) {
  for (TBTRVDataType t : {btBit, btAutoInc, btAutoIncSmall}) {
    TBTRVField f;
    f.SetDataType(t);
    f.SetTrueNull(true);
    EXPECT_FALSE(f.TrueNull());
    EXPECT_FALSE(f.Flags().Contains(ffTrueNull));
  }
  TBTRVField s;
  s.SetDataType(btString);
  s.SetTrueNull(true);
  EXPECT_TRUE(s.Flags().Contains(ffTrueNull));
}

TEST(BTRVFieldDefinition, OffsetsAutoAndFindField) {
  TBTRVFields fields;
  fields.Add(QStringLiteral("A"), btInteger);
  fields.Add(QStringLiteral("B"), btString, 20);
  fields.Add(QStringLiteral("C"), btDouble);
  EXPECT_EQ(fields[0].Offset(), 0);
  EXPECT_EQ(fields[1].Offset(), 4);
  EXPECT_EQ(fields[2].Offset(), 24);
  // C moves from 4 + 20 = 24 to 4 + 10 = 14 once the offsets are computed again.
  fields[1].SetSize(10);
  ComputeOffsets(fields);
  EXPECT_EQ(fields[2].Offset(), 14);
  // The lookup ignores case and returns the address of the element itself. A missing name gives
  // nullptr here, while FieldByName throws.
  EXPECT_EQ(fields.FindField(QStringLiteral("b")), &fields[1]);
  EXPECT_EQ(fields.FindField(QStringLiteral("X")), nullptr);
  try {
    fields.FieldByName(QStringLiteral("X"));
    FAIL();
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Field X doesn't exists"));
  }
}

TEST(BTRVFieldDefinition, AssignCopiesEverything) {
  TBTRVFields a, b;
  TBTRVField& f = a.Add(QStringLiteral("Betrag"), btBCD, 6);
  f.SetDecimals(2);
  // As the only field it would lie at 0 if Assign laid the offsets out again, so 17 shows that the
  // offset is copied.
  f.SetOffset(17);
  f.SetTrueNull(true);
  // This field must be gone afterwards: Assign replaces the content and does not append.
  b.Add();
  b.Assign(a);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b[0].FieldName(), QStringLiteral("Betrag"));
  EXPECT_EQ(b[0].DataType(), btBCD);
  EXPECT_EQ(b[0].Size(), 6);
  EXPECT_EQ(b[0].Offset(), 17);
  EXPECT_EQ(b[0].Decimals(), 2);
  EXPECT_TRUE(b[0].TrueNull());
}

// VariableFieldsError returns the first broken rule as text, and an empty text for a valid layout.
// Each layout is checked in both modes, whose wordings differ slightly, so a changed message needs
// both columns looked at.
TEST(BTRVFieldDefinition, VariableLengthRules) {
  struct Case {
    std::function<void(TBTRVFields&)> Build;
    const char* Message;
    const char* RevisionMessage;
  } cases[] = {
      {[](TBTRVFields& f) { f.Add(QStringLiteral("A"), btString, 10); }, "", ""},
      {[](TBTRVFields& f) {
         f.Add(QStringLiteral("A"), btString, 100);
         f.Add(QStringLiteral("N"), btNOTE, 200);
       },
       "", ""},
      {[](TBTRVFields& f) {
         f.Add(QStringLiteral("A"), btBLOB);
         f.Add(QStringLiteral("N"), btNOTE, 200);
       },
       "Cannot mix btBLOB, btMemo with btLVAR, btNote.", "Cannot mix btBLOB, btMemo with btLVAR, btNote"},
      {[](TBTRVFields& f) {
         f.Add(QStringLiteral("N"), btNOTE, 200);
         f.Add(QStringLiteral("L"), btLVAR, 200);
       },
       "There can be only one btLVAR, btNote field per record.",
       "There can be only one btLVAR, btNote field in record"},
      {[](TBTRVFields& f) {
         f.Add(QStringLiteral("A"), btString, 120);
         // N is last in the list but starts at 100, inside A, which covers bytes 0 to 119. List
         // order alone does not satisfy the rule.
         f.Add(QStringLiteral("N"), btNOTE, 200).SetOffset(100);
       },
       "btLVAR, btNote must be the last field in the record.", "btLVAR, btNote must be the last field in the record"},
      {[](TBTRVFields& f) {
         f.Add(QStringLiteral("A"), btString, 100);
         // 32700 is within btNOTE's own range of 5..32761, so SetSize leaves it. The 100 bytes
         // before it lower the limit to 32761 - 100 = 32661.
         f.Add(QStringLiteral("N"), btNOTE, 32700);
       },
       "btLVAR, btNote can be at most 32661 bytes long.", "btLVAR, btNote can be at most 32661 bytes long"},
  };
  for (const Case& c : cases) {
    TBTRVFields fields;
    c.Build(fields);
    EXPECT_EQ(VariableFieldsError(fields), QString::fromLatin1(c.Message));
    // Lives until the end of this pass, so the next case is again checked first with the revision
    // off.
    RevisionScope r(true);
    EXPECT_EQ(VariableFieldsError(fields), QString::fromLatin1(c.RevisionMessage));
  }
}

// The null indicator is the byte just before the field's offset. Flag (offset 0) and Pad (offset
// 6) provide that byte for Name and Menge; without such a gap the indicator would fall on the last
// byte of the preceding field. The fields take 11 bytes, and the rest up to 20 stays zero.
TEST(BTRVFieldDefinition, DefaultRecordMarksTrueNullFields) {
  TBTRVFields fields;
  fields.Add(QStringLiteral("Flag"), btTinyInt);
  fields.Add(QStringLiteral("Name"), btString, 5).SetTrueNull(true);
  fields.Add(QStringLiteral("Pad"), btTinyInt);
  fields.Add(QStringLiteral("Menge"), btInteger).SetTrueNull(true);
  QByteArray rec = BuildDefaultRecord(fields, 20);
  ASSERT_EQ(rec.size(), 20);
  QByteArray expected(20, '\0');
  expected[0] = 1;  // indicator of Name (offset 1)
  expected[6] = 1;  // indicator of Menge (offset 7)
  EXPECT_EQ(rec, expected);
}

TEST(BTRVFieldDefinition, OneRuleForTextAndIntegerTypes) {
  // The filter, the values and the key buffers all ask these; every type is classified once.
  const std::set<TBTRVDataType> integers{btTinyInt, btSmallInt, btInteger, btWord,  btCardinal,
                                         btAutoInc, btAutoIncSmall, btByte, btInt64};
  // btMemo, btNOTE and btLVAR are not text types by this rule, although they can hold text.
  const std::set<TBTRVDataType> texts{btString, btLString, btZString};
  // Runs over the whole enum, so a newly added type that either function accepts fails here until
  // it is entered in the matching set.
  for (int i = 0; i < BTRVDataTypeCount; ++i) {
    const auto t = TBTRVDataType(i);
    SCOPED_TRACE(DataTypeName(t).toStdString());
    EXPECT_EQ(IsIntegerType(t), integers.count(t) == 1);
    EXPECT_EQ(IsTextType(t), texts.count(t) == 1);
  }
}

// The engine's key type and the length together choose the field type. A length that does not fit
// falls back to btString, as with 1/8 or 7/4, and so does the unlisted key type 6. Eight bytes
// give btInt64 for key type 14 but btString for key type 1.
TEST(BTRVFieldDefinition, KeyTypeToDataType) {
  struct Case {
    uint8_t Key;
    uint16_t Length;
    TBTRVDataType Type;
  } cases[] = {
      {0, 10, btString},     {1, 1, btTinyInt},      {1, 2, btSmallInt},  {1, 4, btInteger},
      {1, 8, btString},      {2, 4, btSingle},       {2, 8, btDouble},    {2, 6, btString},
      {3, 4, btDate},        {4, 4, btTime},         {5, 3, btBCD},       {7, 1, btSmallBool},
      {7, 2, btLongBool},    {7, 4, btString},       {10, 20, btLString}, {11, 20, btZString},
      {12, 10, btMemo},      {13, 10, btLVAR},       {14, 1, btByte},     {14, 2, btWord},
      {14, 4, btCardinal},   {14, 8, btInt64},       {14, 3, btString},   {15, 2, btAutoIncSmall},
      {15, 4, btAutoInc},    {15, 8, btString},      {16, 1, btBit},      {19, 8, btCurrency},
      {20, 8, btTimeStamp},  {21, 8, btBLOB},        {255, 6, btReal48},  {6, 4, btString},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyTypeToDataType(c.Key, c.Length), c.Type) << int(c.Key) << "/" << c.Length;
}

TEST(BTRVCodePage, SvnTable) {
  // Stored 5E (cp437) reads as C8 (cp1250: the letter C with caron) and goes back as 5E.
  QByteArray stored("\x5E\x41\x7B", 3);
  QByteArray shown = ConvertCodePage(cp437, cp1250, stored);
  EXPECT_EQ(shown, QByteArray("\xC8\x41\x9A", 3));
  EXPECT_EQ(ConvertCodePage(cp1250, cp437, shown), stored);
  // With the same page on both sides the bytes come back unchanged.
  EXPECT_EQ(ConvertCodePage(cp852, cp852, QByteArray("\xAC")), QByteArray("\xAC"));
  EXPECT_EQ(ConvertCodePage(cp852, cp437, QByteArray("\xAC\xE6")), QByteArray("\x5E\x5B"));
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the A would become part of \x8C.
  EXPECT_EQ(DecodeCharSet(TCharSet::Cp1250, shown), QString::fromUtf8("\xC4\x8C" "A\xC5\xA1"));
}

TEST(BTRVCodePage, OemAndWindows) {
  // Ä Ö Ü ä ö ü ß in Windows-1252 and in the OEM set 437.
  QByteArray ansi("\xC4\xD6\xDC\xE4\xF6\xFC\xDF", 7);
  QByteArray oem("\x8E\x99\x9A\x84\x94\x81\xE1", 7);
  EXPECT_EQ(ConvertCharSet(TCharSet::Windows1252, TCharSet::Oem437, ansi), oem);
  EXPECT_EQ(ConvertCharSet(TCharSet::Oem437, TCharSet::Windows1252, oem), ansi);
  EXPECT_EQ(DecodeCharSet(TCharSet::Windows1252, ansi), QString::fromUtf8("ÄÖÜäöüß"));
  EXPECT_EQ(EncodeCharSet(TCharSet::Oem437, QString::fromUtf8("Größe")), QByteArray("Gr\x94\xE1" "e"));
  // A character the OEM set lacks does not break the text.
  QByteArray euro = EncodeCharSet(TCharSet::Oem437, QString::fromUtf8("5 €"));
  // The euro sign is three bytes in UTF-8 but one character, so it must give one substitute byte.
  // Which byte that is stays open.
  EXPECT_EQ(euro.size(), 3);
  EXPECT_EQ(euro.left(2), QByteArray("5 "));
}

TEST(BTRVCodePage, ConversionOfEveryPairAsThroughTheCharacters) {
  // Every pair of sets, texts of every byte and random texts: the conversion gives what
  // decoding into characters and encoding them again gives.
  const TCharSet sets[] = {TCharSet::Windows1252, TCharSet::Oem437, TCharSet::Cp852, TCharSet::Cp1250};
  QByteArray all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = char(b);
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(4711);
  std::vector<QByteArray> texts{all, QByteArray("Keller GmbH"), QByteArray(), QByteArray("M\x81ller", 6)};
  for (int i = 0; i < 200; ++i) {
    // Lengths run from 0 to 39, so empty texts occur here too.
    QByteArray t(int(random() % 40), '\0');
    for (char& c : t) c = char(random() % 256);
    texts.push_back(t);
  }
  // For equal sets the text itself is expected, not the round trip, which could change bytes that
  // have no character in the set.
  for (TCharSet from : sets)
    for (TCharSet to : sets)
      for (const QByteArray& t : texts)
        ASSERT_EQ(ConvertCharSet(from, to, t), from == to ? t : EncodeCharSet(to, DecodeCharSet(from, t)))
            << int(from) << " -> " << int(to) << ": " << t.toHex().toStdString();
}

TEST(BTRVFieldDefinition, RenamingAFieldRenamesItsSegmentsWhileDesigning) {
  TBTRVTable t;
  // The reference is used again after LfdNr is added, so the test relies on the collection not
  // moving its fields as it grows.
  TBTRVField& konto = t.BTRVFields().Add(QStringLiteral("Konto"), btInteger);
  t.BTRVFields().Add(QStringLiteral("LfdNr"), btWord);
  // Two segments with index number 0 form one index, the third an index of its own. The spellings
  // KONTO and konto differ from the field's on purpose, to show that renaming matches without
  // regard to case.
  t.IndexDefs().AddSegment(QStringLiteral("KontoLfd"), 0, {}, QStringLiteral("KONTO"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("KontoLfd"), 0, {}, QStringLiteral("LfdNr"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("Konto"), 1, {}, QStringLiteral("konto"), 0, 0);
  auto segments = [&] {
    QStringList out;
    for (int i = 0; i < t.IndexDefs().Count(); ++i) out << t.IndexDefs()[i].Fields();
    return out;
  };
  // Not designing: the segments keep their names.
  konto.SetFieldName(QStringLiteral("Kto"));
  EXPECT_EQ(segments(), (QStringList{"KONTO;LfdNr", "konto"}));
  // The old name has to be back before designing starts, as the segments still say KONTO and would
  // not match Kto.
  konto.SetFieldName(QStringLiteral("Konto"));
  t.SetDesigning(true);
  konto.SetFieldName(QStringLiteral("KundenNr"));
  EXPECT_EQ(segments(), (QStringList{"KundenNr;LfdNr", "KundenNr"}));
  // Finding KontoLfd by the new names shows that the index lookup sees the renamed segments, again
  // ignoring case.
  t.SetIndexFieldNames(QStringLiteral("kundennr;lfdnr"));
  EXPECT_EQ(t.IndexName(), QStringLiteral("KontoLfd"));
  // A field that had no name yet takes no segment over.
  TBTRVField& fresh = t.BTRVFields().Add();
  TBTRVIndex& leer = t.IndexDefs().Add();
  leer.SetName(QStringLiteral("Leer"));
  // This segment has no field name, just like the fresh field, so comparing old names alone would
  // count them as a match and write Neu into it.
  leer.Segments().Add();
  leer.UpdateFields();
  fresh.SetFieldName(QStringLiteral("Neu"));
  EXPECT_EQ(segments(), (QStringList{"KundenNr;LfdNr", "KundenNr", ""}));
}

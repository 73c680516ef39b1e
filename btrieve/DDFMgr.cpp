/*
 * Defines the layout of the four dictionary tables and turns their records into the field and
 * index definitions of a data table. CreateDictionaryTable prepares a closed table object for one
 * DDF file. ReadTableStructure finds a table in FILE.DDF, walks its records in FIELD.DDF and
 * INDEX.DDF and fills the definitions, using MapDataType for types and LocationFileName for the
 * file path. The lookups work by changing the selected index and current record of the dictionary
 * tables passed in, so their order matters and a caller's position in them is lost.
 */
#include "DDFMgr.h"

#include "BTRVTables.h"

#include <QRegularExpression>

#include <map>

namespace btrv::DDFMgr {

namespace {

struct TFieldSpec {
  const char* Name;
  TBTRVDataType Type;
  int Size;
};

// One segment of a key. Rows with the same Key form one composite key, in the order listed.
struct TSegmentSpec {
  int Key;
  const char* Field;
  TBTIIndexFlags Flags;
};

// Key serves both as the key number and as the position in keyNames, so that array must reach the
// highest Key used.
void Define(TBTRVTable& t, std::initializer_list<TFieldSpec> fields, std::initializer_list<TSegmentSpec> segments,
            const char* const* keyNames) {
  for (const TFieldSpec& f : fields) t.BTRVFields().Add(QString::fromLatin1(f.Name), f.Type, f.Size);
  ComputeOffsets(t.BTRVFields());
  for (const TSegmentSpec& s : segments)
    t.IndexDefs().AddSegment(QString::fromLatin1(keyNames[s.Key]), s.Key, s.Flags, QString::fromLatin1(s.Field), 0, 0);
}

int IntOf(TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsInteger(); }
QString TextOf(TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsString(); }

}  // namespace

// Lookups here depend on the sort order of a numbered key, so the index is chosen by number and
// its name is looked up.
void SelectKey(TBTRVTable& table, int number) {
  for (int i = 0; i < table.IndexDefs().Count(); ++i) {
    if (table.IndexDefs()[i].Number() == number) {
      table.SetIndexName(table.IndexDefs()[i].Name());
      return;
    }
  }
  table.SetIndexName(QString::number(number));  // raises the unknown-index message
}

// Reuses the caller's table or creates one. It is closed before its definitions are cleared, and
// stays closed on return; a name it already has is kept.
void CreateDictionaryTable(int kind, std::unique_ptr<TBTRVTable>& table, const QString& directory,
                           TDDFVersion version) {
  static const char* const kFileNames[] = {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "FIELDEXT.DDF"};
  // The kind is used as an index into kFileNames, so it must be checked before the first use.
  if (kind < dkFile || kind > dkFieldExt)
    throw Exception(QStringLiteral("Unknown dictionary table kind ") + QString::number(kind) + QStringLiteral("."));
  if (!table) table = std::make_unique<TBTRVTable>();
  table->SetActive(false);
  table->BTRVFields().Clear();
  table->IndexDefs().Clear();
  if (table->Name().isEmpty()) table->SetName(QString::fromLatin1(kFileNames[kind]));
  const TBTIIndexFlags ext{BExtended};
  switch (kind) {
    case dkFile: {
      static const char* const keys[] = {"Xf$Id", "Xf$Name"};
      Define(*table, {{"Xf$Id", btSmallInt, 2}, {"Xf$Name", btString, 20}, {"Xf$Loc", btString, 64},
                      {"Xf$Flags", btByte, 1}},
             {{0, "Xf$Id", ext}, {1, "Xf$Name", {Modifiable, BExtended, CaseInsensitive}}}, keys);
      if (version != dvSSQLv301) table->BTRVFields().Add(QStringLiteral("Xf$Reserved"), btString, 10);
      // Define computed the offsets before the reserved field was added, so they are computed
      // again to include it.
      ComputeOffsets(table->BTRVFields());
      break;
    }
    case dkField: {
      static const char* const keys[] = {"Xe$Id", "Xe$File", "Xe$Name", "Xe$File1", "Xe$File2"};
      // Segmented means that another segment of the same key follows; the last segment of a key
      // goes without it.
      const TBTIIndexFlags seg4{Duplicates, Modifiable, Segmented, BExtended};
      Define(*table,
             {{"Xe$Id", btSmallInt, 2}, {"Xe$File", btSmallInt, 2}, {"Xe$Name", btString, 20},
              {"Xe$DataType", btByte, 1}, {"Xe$Offset", btSmallInt, 2}, {"Xe$Size", btSmallInt, 2},
              {"Xe$Dec", btByte, 1}, {"Xe$Flags", btSmallInt, 2}},
             {{0, "Xe$Id", ext},
              {1, "Xe$File", {Duplicates, BExtended}},
              {2, "Xe$Name", {Duplicates, Modifiable, BExtended, CaseInsensitive}},
              {3, "Xe$File", {Modifiable, Segmented, BExtended}},
              {3, "Xe$Name", {Modifiable, BExtended, CaseInsensitive}},
              {4, "Xe$File", seg4},
              {4, "Xe$Offset", seg4},
              {4, "Xe$Dec", {Duplicates, Modifiable, BExtended}}},
             keys);
      break;
    }
    case dkIndex: {
      static const char* const keys[] = {"Xi$File", "Xi$Field", "Xi$File1"};
      const TBTIIndexFlags seg{Modifiable, Segmented, BExtended};
      Define(*table,
             {{"Xi$File", btSmallInt, 2}, {"Xi$Field", btSmallInt, 2}, {"Xi$Number", btSmallInt, 2},
              {"Xi$Part", btSmallInt, 2}, {"Xi$Flags", btSmallInt, 2}},
             {{0, "Xi$File", {Duplicates, BExtended}},
              {1, "Xi$Field", {Duplicates, BExtended}},
              {2, "Xi$File", seg},
              {2, "Xi$Number", seg},
              {2, "Xi$Part", {Modifiable, BExtended}}},
             keys);
      break;
    }
    case dkFieldExt: {
      static const char* const keys[] = {"XX$File1"};
      Define(*table,
             {{"XX$File", btSmallInt, 2}, {"XX$Field", btSmallInt, 2}, {"XX$DataType", btByte, 1},
              {"XX$Dec", btByte, 1}},
             {{0, "XX$File", {Segmented, BExtended}}, {0, "XX$Field", ext}}, keys);
      break;
    }
  }
  // The directory is put in front as it is, so it must already end with a separator.
  table->SetTableName(directory + QString::fromLatin1(kFileNames[kind]));
}

// The dictionary's type code picks the family and the size picks the width: code 1 with size 4 is
// btInteger, code 14 with size 4 is btCardinal. Only an unknown code raises an error.
TBTRVDataType MapDataType(int ddfType, int size, int flags, const QString& fieldName) {
  auto bySize = [size](std::initializer_list<std::pair<int, TBTRVDataType>> sizes) {
    for (auto [s, t] : sizes)
      if (s == size) return t;
    // A size that the family does not list is treated as zero-terminated text rather than refused,
    // for example code 1 with size 3.
    return btZString;
  };
  switch (ddfType) {
    case 0: return btString;
    case 1: return bySize({{1, btTinyInt}, {2, btSmallInt}, {4, btInteger}, {8, btInt64}});
    case 2: return bySize({{4, btSingle}, {8, btDouble}});
    case 3: return btDate;
    case 4: return btTime;
    case 5:
    case 6: return btBCD;
    case 7: return bySize({{1, btSmallBool}, {2, btLongBool}});
    case 10: return btLString;
    case 11: return btZString;
    case 12: return btNOTE;
    case 13: return btLVAR;
    case 14: return bySize({{1, btByte}, {2, btWord}, {4, btCardinal}, {8, btInt64}});
    case 15: return size == 2 ? btAutoIncSmall : btAutoInc;
    case 16: return btBit;
    case 19: return btCurrency;
    case 20: return btTimeStamp;
    case 21: return (flags & 0x1000) ? btBLOB : btMemo;
    case 255: return btReal48;
    default: break;
  }
  const QString crlf = QStringLiteral("\r\n");
  // Only the first line ends in a full stop, so only that one goes through RevisionText.
  throw EBTRVException(crlf + RevisionText(QStringLiteral("Unknown data type.")) + crlf +
                       QStringLiteral("Field name   :") + fieldName + crlf + QStringLiteral("DDF data type:") +
                       QString::number(ddfType) + crlf + QStringLiteral("DDF data size:") + QString::number(size));
}

// Works on the current record of fieldTable. An extension record for the same file and field
// replaces the type code only; size and flags still come from fieldTable. The extension table must
// already be on its (file, field) key.
TBTRVDataType MapDataType(TBTRVTable& fieldTable, TBTRVTable* fieldExtTable, int fileId, int fieldId) {
  int type = IntOf(fieldTable, "Xe$DataType");
  if (fieldExtTable && fieldExtTable->Active() && fieldExtTable->GetEqual({fileId, fieldId}))
    type = IntOf(*fieldExtTable, "XX$DataType");
  return MapDataType(type, IntOf(fieldTable, "Xe$Size"), IntOf(fieldTable, "Xe$Flags") & 0xFFFF,
                     TextOf(fieldTable, "Xe$Name"));
}

// The flags are stored as a signed 16-bit number, so the mask removes the extended sign: -32768
// becomes 0x8000.
TBTIIndexFlags SegmentFlags(int value) { return TBTIIndexFlags::FromBits(uint32_t(value) & 0xFFFFu); }

// A location with a drive letter or a network path is returned unchanged; others are appended to
// the directory, which must bring its own separator.
QString LocationFileName(const QString& location, const QString& databaseDirectory) {
  if (location.contains(QLatin1Char(':')) || location.startsWith(QStringLiteral("\\\\"))) return location;
  // A relative location stays inside the database directory: a ".." that would climb out of
  // it, or a rooted path, is a damaged dictionary, not a place to open.
  if (location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1Char('\\')))
    throw EBTRVException(QStringLiteral("Invalid file location ") + location + QStringLiteral(" in File.ddf."));
  // Counts how deep the path is below the directory. "a\..\b" goes 1, 0, 1 and passes; "..\a" is
  // refused at its first part, because the test runs after every part and a later folder cannot
  // make up for it.
  int depth = 0;
  for (const QString& part : location.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
    if (part == QLatin1String("..")) --depth;
    else if (!part.isEmpty() && part != QLatin1String(".")) ++depth;
    if (depth < 0) throw EBTRVException(QStringLiteral("Invalid file location ") + location + QStringLiteral(" in File.ddf."));
  }
  return databaseDirectory + location;
}

// Fills the field and index definitions of table and returns the path of its data file. An unknown
// table name raises before anything is cleared, but an invalid location or data type raises
// afterwards and leaves the definitions empty or partly filled.
QString ReadTableStructure(TBTRVTable& table, TBTRVTable& fileTable, TBTRVTable& fieldTable,
                           TBTRVTable* fieldExtTable, TBTRVTable& indexTable) {
  // 1. The table's record in FILE.DDF, by name without regard to case.
  fileTable.SetIndexFieldNames(QStringLiteral("Xf$Name"));
  if (!fileTable.GetEqual({table.TableName()}))
    throw Exception(RevisionText(QStringLiteral("Can't find record for ") + table.TableName() +
                                 QStringLiteral(" in File.ddf.")));
  const int fileId = IntOf(fileTable, "Xf$Id");

  // 2., 3. Definitions cleared; the physical file name.
  table.BTRVFields().Clear();
  table.IndexDefs().Clear();
  TBTRVDatabase* db = fileTable.Database() ? fileTable.Database() : &DefaultDatabase();
  const QString fileName = LocationFileName(TextOf(fileTable, "Xf$Loc"), db->DatabaseName());

  // 4. Extended types by (file, field).
  TBTRVTable* ext = fieldExtTable && fieldExtTable->Active() ? fieldExtTable : nullptr;
  // Key 0 of the extension table is (file, field), the order in which MapDataType searches it.
  if (ext) SelectKey(*ext, 0);

  // 5. Fields in offset order; index names.
  std::map<int, QString> indexNames;
  // Key 4 sorts by file, offset and decimals, so the search lands on the file's first record and
  // the loop can stop at the first record of another file.
  SelectKey(fieldTable, 4);
  if (fieldTable.GetGreaterOrEqual({fileId, 0, 0})) {
    while (!fieldTable.Eof() && IntOf(fieldTable, "Xe$File") == fileId) {
      const int type = IntOf(fieldTable, "Xe$DataType");
      // Type 255 marks a record that names an index, with the key number in the offset column;
      // type 227 adds nothing. The 255 that MapDataType accepts can therefore come only from the
      // extension table here.
      if (type == 255) {
        const int number = IntOf(fieldTable, "Xe$Offset");
        const QString name = TextOf(fieldTable, "Xe$Name");
        table.IndexDefs().SetIndexNameByNumber(number, name);
        // Kept for step 8, because the indexes themselves are added only after this loop.
        indexNames[number] = name;
      } else if (type != 227) {
        TBTRVField& f = table.BTRVFields().Add();
        f.SetFieldName(TextOf(fieldTable, "Xe$Name"));
        f.SetDataType(MapDataType(fieldTable, ext, fileId, IntOf(fieldTable, "Xe$Id")));
        f.SetSize(IntOf(fieldTable, "Xe$Size"));
        const int dec = IntOf(fieldTable, "Xe$Dec");
        // For a bit field the decimals column holds its bit setting instead. The data type must be
        // set before this test.
        if (f.DataType() == btBit)
          f.SetOffsetBit(uint8_t(dec));
        else
          f.SetDecimals(uint8_t(dec));
        f.SetOffset(uint16_t(IntOf(fieldTable, "Xe$Offset")));
        f.SetTrueNull((IntOf(fieldTable, "Xe$Flags") & 0x04) != 0);
      }
      fieldTable.Next();
    }
  }

  // 6., 7. Key segments; each segment's field by its id.
  SelectKey(indexTable, BtrvLibrariesRevision() ? 2 : 0);
  struct TSegmentRead {
    int Number, FieldId, Flags;
  };
  std::vector<TSegmentRead> segments;
  if (indexTable.GetGreaterOrEqual(BtrvLibrariesRevision() ? QVariantList{fileId, 0, 0} : QVariantList{fileId})) {
    while (!indexTable.Eof() && IntOf(indexTable, "Xi$File") == fileId) {
      segments.push_back({IntOf(indexTable, "Xi$Number"), IntOf(indexTable, "Xi$Field"), IntOf(indexTable, "Xi$Flags")});
      indexTable.Next();
    }
  }
  // Changes the field table to lookup by field id, which is possible only now that the scan in
  // offset order is finished.
  SelectKey(fieldTable, 0);
  TBTRVIndex* current = nullptr;
  for (const TSegmentRead& s : segments) {
    const TBTIIndexFlags flags = SegmentFlags(s.Flags);
    // A change of number starts a new index, so the segments of one key must be adjacent: numbers
    // 0, 0, 1 give two indexes, the first with two segments. The index takes the flags of its
    // first segment.
    if (!current || current->Number() != s.Number) {
      current = &table.IndexDefs().Add();
      current->SetName(QString::number(s.Number));
      current->SetNumber(s.Number);
      current->SetIndexFlags(flags);
    }
    QString field;
    // If no field has this id, the segment is still added, with an empty field name.
    if (fieldTable.GetEqual({s.FieldId})) field = TextOf(fieldTable, "Xe$Name");
    TBTRVSegment& seg = current->Segments().Add();
    seg.SetField(field);
    seg.SetFlags(flags);
    current->UpdateFields();
  }

  // 8. Named indexes get their names.
  for (int i = 0; i < table.IndexDefs().Count(); ++i) {
    TBTRVIndex& index = table.IndexDefs()[i];
    auto it = indexNames.find(index.Number());
    // Only an index still carrying its number as its name is renamed, so any other name stays.
    if (it != indexNames.end() && index.Name() == QString::number(index.Number())) index.SetName(it->second);
  }
  return fileName;
}

}  // namespace btrv::DDFMgr

/*
 * Sets up a table component from a layout compiled into the program. DesignFromDefinition replaces
 * the component's fields and keys with those of the layout, while FieldType and SegmentFlags
 * translate the dictionary's codes into the component's own. Text conversion and, where none is
 * set, the file name follow at the end.
 */
#include "TableDesign.h"

#include "BTRVTables.h"
#include "TableDefinitions.h"

namespace MasterDataTables {

using namespace servalo::dictionary;

namespace {

// On false, type is left unset, so the caller must test the result before using it.
bool FieldType(const TFieldDef& f, btrv::TBTRVDataType& type) {
  switch (f.DataType) {
    case dtString: type = btrv::btString; return true;
    case dtLString: type = btrv::btLString; return true;
    case dtZString: type = btrv::btZString; return true;
    case dtInteger:
      // The component has a separate type for each integer width; a size other than 1, 2 or 8 is
      // taken as the 4-byte one.
      type = f.Size == 1 ? btrv::btTinyInt : f.Size == 2 ? btrv::btSmallInt : f.Size == 8 ? btrv::btInt64 : btrv::btInteger;
      return true;
    case dtUnsigned: type = f.Size == 1 ? btrv::btByte : f.Size == 2 ? btrv::btWord : btrv::btCardinal; return true;
    case dtAutoInc: type = f.Size == 2 ? btrv::btAutoIncSmall : btrv::btAutoInc; return true;
    case dtReal6: type = btrv::btReal48; return true;
    case dtFloat: type = f.Size == 4 ? btrv::btSingle : btrv::btDouble; return true;
    case dtLogical: type = f.Size == 2 ? btrv::btLongBool : btrv::btSmallBool; return true;
    case dtDate: type = btrv::btDate; return true;
    case dtTime: type = btrv::btTime; return true;
    case dtDecimal: type = btrv::btBCD; return true;
    default: return false;  // kinds no tool reads
  }
}

// kfSegmented and kfExtended are not passed on; they belong to the writer of the dictionary files.
btrv::TBTIIndexFlags SegmentFlags(uint16_t flags) {
  btrv::TBTIIndexFlags result;
  if (flags & kfDuplicates) result.Include(btrv::Duplicates);
  if (flags & kfModifiable) result.Include(btrv::Modifiable);
  if (flags & kfCaseInsensitive) result.Include(btrv::CaseInsensitive);
  if (flags & kfDescending) result.Include(btrv::Descending);
  if (flags & kfAlternate) result.Include(btrv::BAlternate);
  if (flags & kfNull) result.Include(btrv::BNull);
  if (flags & kfNullAnySegment) result.Include(btrv::BNullAnySegment);
  if (flags & kfRepeatDuplicates) result.Include(btrv::RepeatDuplicates);
  return result;
}

}  // namespace

bool DesignFromDefinition(btrv::TBTRVTable& table, std::string_view definitionName) {
  const TTableDef* def = FindTableDefinition(definitionName);
  // Must come before the Clear calls, so that an unknown name leaves the table untouched.
  if (!def) return false;
  table.BTRVFields().Clear();
  table.IndexDefs().Clear();
  // Offsets are set by hand because skipped fields leave holes: if a bit field at byte 26 is left
  // out, the next field must still lie at 27.
  table.SetOffsets(btrv::foManual);
  for (const TFieldDef& f : def->Fields) {
    btrv::TBTRVDataType type;
    if (!FieldType(f, type)) continue;
    btrv::TBTRVField& field =
        table.BTRVFields().Add(QString::fromUtf8(f.Name.data(), qsizetype(f.Name.size())), type, f.Size);
    field.SetOffset(f.Offset);
  }
  for (const TIndexDef& index : def->Indexes) {
    // A key without a name goes by its number, so key 0 is called "0".
    const QString name = index.Name.empty() ? QString::number(index.Number)
                                            : QString::fromUtf8(index.Name.data(), qsizetype(index.Name.size()));
    for (const TSegmentDef& s : index.Segments)
      table.IndexDefs().AddSegment(name, index.Number, SegmentFlags(s.Flags),
                                   QString::fromUtf8(s.Field.data(), qsizetype(s.Field.size())), 0, 0);
  }
  // Windows and Unconverted texts are both passed through as they are.
  table.SetConvertStrings(def->CodePage == TTextCodePage::Oem ? btrv::csConvertOEM : btrv::csNoConvert);
  // A file name already chosen is kept; the layout's own is the file of company 1.
  if (table.TableName().isEmpty())
    table.SetTableName(QString::fromUtf8(def->Location.data(), qsizetype(def->Location.size())));
  return true;
}

}  // namespace MasterDataTables

/*
 * Turns the neutral table definitions into dictionary records and reports a failure as false with
 * a text. The definitions are checked before a file is touched; then the four dictionary tables
 * are created and opened, and the records go in table by table under one engine transaction. Ids
 * are counted while writing, so a key segment can refer to a field by its number once that field's
 * record is in. Errors travel as exceptions up to the public function, which turns them into the
 * reason.
 */
#include "DDFWriter.h"

#include "BTRVAPI32.h"
#include "BTRVTables.h"

#include <array>
#include <map>
#include <memory>

namespace btrv {

namespace {

constexpr uint16_t kIndexSegmentedFlag = 0x0010;
constexpr uint16_t kExtendedFlag = 0x0100;
// The same code means an index name in Xe$DataType, so WriteRecords puts 0 there and keeps this
// value for the extended table.
constexpr uint8_t kReal6 = 255;

// Keeps the reason as a QString beside the standard message, so that WriteDictionary hands it on
// without converting it back.
class TWriteError : public std::runtime_error {
 public:
  explicit TWriteError(const QString& why) : std::runtime_error(why.toStdString()), Why(why) {}
  QString Why;
};

void Check(bool ok, const QString& why) {
  if (!ok) throw TWriteError(why);
}

void Set(TBTRVTable& t, const char* field, const QVariant& value) {
  t.FieldByName(QString::fromLatin1(field)).SetValue(value);
}

// One record: Insert, the values, Post (which raises on any engine status).
void InsertRecord(TBTRVTable& t, std::initializer_list<std::pair<const char*, QVariant>> values) {
  // A field that the list leaves out keeps what Insert gave it. The values are set in list order,
  // and a name the table lacks raises in FieldByName before Post.
  t.Insert();
  for (const auto& [field, value] : values) Set(t, field, value);
  t.Post();
}

// Lengths are counted in characters, and the limits are inclusive: a name of 20 passes, one of 21
// raises. An index name may be empty, since WriteRecords then writes no name record for the key.
void Validate(const TDDFTableDef& table) {
  Check(!table.Name.isEmpty() && table.Name.size() <= 20, table.Name + QStringLiteral(": name must have 1 to 20 characters"));
  Check(!table.Location.isEmpty() && table.Location.size() <= 64,
        table.Name + QStringLiteral(": location must have 1 to 64 characters"));
  for (const TDDFFieldDef& f : table.Fields)
    Check(!f.Name.isEmpty() && f.Name.size() <= 20,
          table.Name + QStringLiteral(".") + f.Name + QStringLiteral(": name must have 1 to 20 characters"));
  for (const TDDFIndexDef& k : table.Indexes) {
    Check(k.Name.size() <= 20, table.Name + QStringLiteral(": index name ") + k.Name + QStringLiteral(" is too long"));
    Check(!k.Segments.empty(), table.Name + QStringLiteral(": key ") + QString::number(k.Number) +
                                   QStringLiteral(" has no segments"));
    for (const TDDFSegmentDef& s : k.Segments) {
      bool found = false;
      // Case is ignored because WriteRecords looks the segment's field up by its lower-case name;
      // a field missing here would make its ids.at throw without naming the table or key.
      for (const TDDFFieldDef& f : table.Fields) found = found || f.Name.compare(s.Field, Qt::CaseInsensitive) == 0;
      Check(found, table.Name + QStringLiteral(": key ") + QString::number(k.Number) + QStringLiteral(" names no field ") +
                       s.Field);
    }
  }
}

void WriteRecords(const std::vector<TDDFTableDef>& tables, TDDFVersion version, TBTRVTable& files,
                  TBTRVTable& fields, TBTRVTable& indexes, TBTRVTable& fieldExt);

void Write(const QString& directory, const std::vector<TDDFTableDef>& tables, TDDFVersion version) {
  // This goes through the whole list before CreateDictionaryTable runs, so a bad definition in the
  // last table still leaves an existing dictionary as it was.
  for (const TDDFTableDef& t : tables) Validate(t);

  // Indexed by the dk constants 0 to 3, and the owner of the four tables until Write returns or
  // throws.
  std::array<std::unique_ptr<TBTRVTable>, 4> dict;
  for (int kind : {DDFMgr::dkFile, DDFMgr::dkField, DDFMgr::dkIndex, DDFMgr::dkFieldExt}) {
    DDFMgr::CreateDictionaryTable(kind, dict[kind], directory, version);
    TBTRVTable& t = *dict[kind];
    t.SetForcePageSize(true);
    t.SetPageSize(4096);
    t.CreateTable();
    t.Open();
  }
  TBTRVTable& files = *dict[DDFMgr::dkFile];
  TBTRVTable& fields = *dict[DDFMgr::dkField];
  TBTRVTable& indexes = *dict[DDFMgr::dkIndex];
  TBTRVTable& fieldExt = *dict[DDFMgr::dkFieldExt];

  // The records go in as one engine transaction: a commit for each of the thousands of rows of a
  // full dictionary made its writing take seconds. 37: the caller's own transaction holds them.
  uint8_t txData[1] = {};
  uint8_t txKey[TBTRVTable::KeyBufferSize] = {};
  uint16_t txLength = 0;
  uint8_t txPosition[TBTRVTable::PositionBlockSize] = {};
  const int16_t begun = CallBtrieveID(bBeginTransaction, txPosition, txData, files.ClientIdentity(), 0, txKey, txLength);
  Check(begun == 0 || begun == 37,
        QStringLiteral("the dictionary's transaction was refused (status %1)").arg(begun));
  // With status 37 this is false, and Write neither ends nor aborts: the records stand or fall
  // with the transaction that was already running.
  const bool ownTransaction = begun == 0;
  try {
    WriteRecords(tables, version, files, fields, indexes, fieldExt);
  } catch (...) {
    if (ownTransaction) {
      txLength = 0;
      // The status of the abort is dropped, so the caller gets the error that stopped the writing.
      CallBtrieveID(bAbortTransaction, txPosition, txData, files.ClientIdentity(), 0, txKey, txLength);
    }
    throw;
  }
  if (ownTransaction) {
    txLength = 0;
    const int16_t ended = CallBtrieveID(bEndTransaction, txPosition, txData, files.ClientIdentity(), 0, txKey, txLength);
    Check(ended == 0, QStringLiteral("the dictionary's records were not committed (status %1)").arg(ended));
  }
  for (auto& t : dict) t->Close();
}

void WriteRecords(const std::vector<TDDFTableDef>& tables, TDDFVersion version, TBTRVTable& files,
                  TBTRVTable& fields, TBTRVTable& indexes, TBTRVTable& fieldExt) {
  // Both counters run on across tables, and named indexes draw from fieldId too. A first table
  // with three fields and one named index takes 1 to 3 and 4; the second table's fields start at
  // 5.
  int fileId = 0, fieldId = 0;
  for (const TDDFTableDef& t : tables) {
    ++fileId;
    // The oldest layout has no Xf$Reserved, and setting it there would raise in FieldByName.
    if (version == dvSSQLv301)
      InsertRecord(files, {{"Xf$Id", fileId}, {"Xf$Name", t.Name}, {"Xf$Loc", t.Location}, {"Xf$Flags", 0}});
    else
      InsertRecord(files, {{"Xf$Id", fileId}, {"Xf$Name", t.Name}, {"Xf$Loc", t.Location}, {"Xf$Flags", 0},
                           {"Xf$Reserved", QString()}});

    std::map<QString, int> ids;  // field name in lower case -> Xe$Id
    for (const TDDFFieldDef& f : t.Fields) {
      // When two names differ only in case, the first id stays in the map and segments refer to
      // that field. The second still takes its own id, as the increment runs before the call.
      ids.try_emplace(f.Name.toLower(), ++fieldId);
      InsertRecord(fields, {{"Xe$Id", fieldId}, {"Xe$File", fileId}, {"Xe$Name", f.Name},
                            {"Xe$DataType", f.DataType == kReal6 ? 0 : int(f.DataType)}, {"Xe$Offset", int(f.Offset)},
                            {"Xe$Size", int(f.Size)}, {"Xe$Dec", int(f.Decimals)}, {"Xe$Flags", int(int16_t(f.Flags))}});
      if (f.DataType == kReal6)
        InsertRecord(fieldExt, {{"XX$File", fileId}, {"XX$Field", fieldId}, {"XX$DataType", int(kReal6)}, {"XX$Dec", 0}});
    }
    for (const TDDFIndexDef& k : t.Indexes) {
      if (!k.Name.isEmpty())
        InsertRecord(fields, {{"Xe$Id", ++fieldId}, {"Xe$File", fileId}, {"Xe$Name", k.Name}, {"Xe$DataType", 255},
                              {"Xe$Offset", k.Number}, {"Xe$Size", 0}, {"Xe$Dec", 0}, {"Xe$Flags", 0}});
      for (size_t p = 0; p < k.Segments.size(); ++p) {
        const TDDFSegmentDef& s = k.Segments[p];
        // A Segmented bit in the input is dropped and set anew by position, so the last part ends
        // the key. Flags 0x0002 on both parts of a two-part key become 0x0112 and 0x0102.
        uint16_t flags = uint16_t((s.Flags & ~kIndexSegmentedFlag) | kExtendedFlag);
        if (p + 1 < k.Segments.size()) flags |= kIndexSegmentedFlag;
        InsertRecord(indexes, {{"Xi$File", fileId}, {"Xi$Field", ids.at(s.Field.toLower())}, {"Xi$Number", k.Number},
                               {"Xi$Part", int(p)}, {"Xi$Flags", int(int16_t(flags))}});
      }
    }
  }
}

}  // namespace

bool WriteDictionary(const QString& directory, const std::vector<TDDFTableDef>& tables, TDDFVersion version,
                     QString* error) {
  // TWriteError is caught before std::exception, its base, or its QString would go unused. On
  // success the error text is left untouched.
  try {
    Write(directory, tables, version);
    return true;
  } catch (const TWriteError& e) {
    if (error) *error = e.Why;
  } catch (const EBTRVException& e) {
    if (error) *error = e.Message();
  } catch (const Exception& e) {
    if (error) *error = e.Message();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromStdString(e.what());
  }
  return false;
}

}  // namespace btrv

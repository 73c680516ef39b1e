/*
 * Writes the four dictionary files record by record through raw engine calls. WriteDictionaryFiles
 * checks the definitions, creates and opens each file with a specification from BuildFileSpec, and
 * then walks the tables, laying out each record by byte offset in a zeroed string. File and field
 * ids are handed out during that walk, and the index and extension records refer back to them, so
 * a table's fields must be written before its keys. BuildFileSpec and the index records derive the
 * key flags in the same way.
 */
#include "DictionaryFiles.h"

#include <cstring>
#include <vector>

#include "btrapi.h"

namespace servalo::dictionary {
namespace {

// Stores the low byte first, whatever the host's byte order: 4096 (0x1000) becomes 00 10. The
// string must already reach to at + 1.
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}

// Fills the whole field: a shorter text is padded with blanks and a longer one is cut without an
// error, so a 23-character name loses its last three in a 20-byte field.
void PutText(std::string& b, size_t at, size_t size, std::string_view text) {
  for (size_t i = 0; i < size; ++i) b[at + i] = i < text.size() ? text[i] : ' ';
}

// An empty directory gives the bare file name, which then counts from the current directory.
std::string Path(const std::string& directory, std::string_view name) {
  std::string p = directory;
  if (!p.empty() && p.back() != '/') p += '/';
  return p + std::string(name);
}

// One dictionary file being written: created empty, then filled record by record.
class TDdfFile {
 public:
  // Closes the file on the early returns of WriteDictionaryFiles; the status of that close is
  // lost.
  ~TDdfFile() { Close(); }

  // Creating does not leave the file open, so a second call opens it and sets up pos_ for the
  // inserts. Key number 0 in the create call lets it replace an existing file. The path must fit
  // in 255 bytes, as strncpy cuts the rest; the zeroed buffer keeps it terminated.
  int Create(const std::string& path, const TTableDef& layout) {
    path_ = path;
    std::string spec = BuildFileSpec(layout, 4096);
    uint16_t len = uint16_t(spec.size());
    char key[256] = {};
    std::strncpy(key, path.c_str(), 255);
    int status = BTRCALL(B_CREATE, pos_, spec.data(), &len, key, 255, 0);
    if (status != 0) return status;
    char owner[1] = {0};
    len = 0;
    status = BTRCALL(B_OPEN, pos_, owner, &len, key, 255, 0);
    open_ = status == 0;
    return status;
  }

  // The engine hands the record's key value back in the key buffer, which is why a full-size one
  // is passed though nothing reads it.
  int Insert(std::string& record) {
    uint16_t len = uint16_t(record.size());
    char key[256] = {};
    return BTRCALL(B_INSERT, pos_, record.data(), &len, key, 255, 0);
  }

  // open_ is cleared before the call, so a failed close is not tried again and the destructor does
  // nothing after an explicit close.
  int Close() {
    if (!open_) return 0;
    open_ = false;
    uint16_t len = 0;
    char dummy[1] = {0};
    return BTRCALL(B_CLOSE, pos_, dummy, &len, dummy, 255, 0);
  }

 private:
  std::string path_;
  // The engine's state for this open file; every call from open to close must get the same block.
  char pos_[BTR_POS_BLOCK_SIZE] = {};
  bool open_ = false;
};

std::string StatusText(const char* file, int status) {
  return std::string(file) + ": engine status " + std::to_string(status);
}

}  // namespace

// An auto-increment field keeps its type only as the sole segment of a key; among several segments
// it is declared a plain integer.
uint8_t KeyTypeOf(const TFieldDef& field, bool segmentOfSeveral) {
  if (field.DataType == dtAutoInc && segmentOfSeveral) return dtInteger;
  return field.DataType;  // the dictionary's type codes are the engine's extended key types
}

// The buffer is 16 bytes of header plus 16 per segment: PMA_Table, with keys of five and four
// segments, needs 16 + 9 x 16 = 160 bytes, while its key count at byte 4 is 2.
std::string BuildFileSpec(const TTableDef& table, uint16_t pageSize, uint16_t fileFlags) {
  size_t segments = 0;
  for (const TIndexDef& k : table.Indexes) segments += k.Segments.size();
  std::string spec(16 + 16 * segments, '\0');
  Put16(spec, 0, table.RecordLength);
  Put16(spec, 2, pageSize);
  Put16(spec, 4, uint16_t(table.Indexes.size()));
  Put16(spec, 10, fileFlags);
  size_t at = 16;
  for (const TIndexDef& k : table.Indexes) {
    for (size_t p = 0; p < k.Segments.size(); ++p) {
      const TSegmentDef& s = k.Segments[p];
      // A segment naming an unknown field gets position, length and type 0 instead of an error, so
      // check the definition before calling.
      const TFieldDef* f = FindField(table, s.Field);
      uint16_t flags = uint16_t(s.Flags | kfExtended);
      // Tells the engine that the next specification continues this key; the last segment goes
      // without it and ends the key.
      if (p + 1 < k.Segments.size()) flags |= kfSegmented;
      // Key positions count from 1, field offsets from 0: KommNr at offset 12 is written as 13.
      Put16(spec, at + 0, f ? uint16_t(f->Offset + 1) : 0);
      Put16(spec, at + 2, f ? f->Size : 0);
      Put16(spec, at + 4, flags);
      spec[at + 10] = char(f ? KeyTypeOf(*f, k.Segments.size() > 1) : 0);
      spec[at + 14] = char(k.Number);
      at += 16;
    }
  }
  return spec;
}

bool WriteDictionaryFiles(const std::string& directory, std::span<const TTableDef* const> tables,
                          std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Checked in full before the first file is created, because creating replaces the dictionary
  // already there. An engine error further down leaves the new files partly filled.
  for (const TTableDef* t : tables) {
    const auto problems = ValidateTableDef(*t);
    if (!problems.empty()) return fail(problems.front());
  }

  TDdfFile files, fields, indexes, fieldExt;
  int status = 0;
  if ((status = files.Create(Path(directory, "FILE.DDF"), FileDdfTable())) != 0) return fail(StatusText("FILE.DDF", status));
  if ((status = fields.Create(Path(directory, "FIELD.DDF"), FieldDdfTable())) != 0) return fail(StatusText("FIELD.DDF", status));
  if ((status = indexes.Create(Path(directory, "INDEX.DDF"), IndexDdfTable())) != 0) return fail(StatusText("INDEX.DDF", status));
  if ((status = fieldExt.Create(Path(directory, "FIELDEXT.DDF"), FieldExtDdfTable())) != 0)
    return fail(StatusText("FIELDEXT.DDF", status));

  // fieldId is not reset per table and named indexes draw from it too: after a table with 16
  // fields and one named index, the next table's first field gets 18.
  uint16_t fileId = 0, fieldId = 0;
  for (const TTableDef* t : tables) {
    ++fileId;
    std::string rec(FileDdfTable().RecordLength, '\0');
    Put16(rec, 0, fileId);
    PutText(rec, 2, 20, t->Name);
    PutText(rec, 22, 64, t->Location);
    PutText(rec, 87, 10, "");
    if ((status = files.Insert(rec)) != 0) return fail(StatusText("FILE.DDF", status) + " (" + std::string(t->Name) + ")");

    // Remembers the id given to each field by its place in the definition, for the index records
    // below.
    std::vector<uint16_t> ids(t->Fields.size());
    for (size_t i = 0; i < t->Fields.size(); ++i) {
      const TFieldDef& f = t->Fields[i];
      ids[i] = ++fieldId;
      std::string fr(FieldDdfTable().RecordLength, '\0');
      Put16(fr, 0, ids[i]);
      Put16(fr, 2, fileId);
      PutText(fr, 4, 20, f.Name);
      fr[24] = char(f.DataType == dtReal6 ? uint8_t(dtString) : f.DataType);
      Put16(fr, 25, f.Offset);
      Put16(fr, 27, f.Size);
      fr[29] = char(f.Decimals);
      Put16(fr, 30, f.Flags);
      if ((status = fields.Insert(fr)) != 0)
        return fail(StatusText("FIELD.DDF", status) + " (" + std::string(t->Name) + "." + std::string(f.Name) + ")");
      // The field record above calls the real a string; this record, tied to it by file and field
      // id, keeps the true type.
      if (f.DataType == dtReal6) {
        std::string xr(FieldExtDdfTable().RecordLength, '\0');
        Put16(xr, 0, fileId);
        Put16(xr, 2, ids[i]);
        xr[4] = char(dtReal6);
        if ((status = fieldExt.Insert(xr)) != 0) return fail(StatusText("FIELDEXT.DDF", status));
      }
    }
    for (const TIndexDef& k : t->Indexes) {
      if (!k.Name.empty()) {
        std::string fr(FieldDdfTable().RecordLength, '\0');
        Put16(fr, 0, ++fieldId);
        Put16(fr, 2, fileId);
        PutText(fr, 4, 20, k.Name);
        fr[24] = char(255);
        Put16(fr, 25, k.Number);
        if ((status = fields.Insert(fr)) != 0) return fail(StatusText("FIELD.DDF", status) + " (index name)");
      }
      for (size_t p = 0; p < k.Segments.size(); ++p) {
        const TSegmentDef& s = k.Segments[p];
        // FindField returns a pointer into t->Fields, so comparing addresses yields the field's
        // place and with it its id. The field must exist, as ids has no entry past the last one.
        size_t fi = 0;
        while (fi < t->Fields.size() && FindField(*t, s.Field) != &t->Fields[fi]) ++fi;
        // Must stay in step with BuildFileSpec, or the dictionary would describe other keys than
        // those the files are created with.
        uint16_t flags = uint16_t(s.Flags | kfExtended);
        if (p + 1 < k.Segments.size()) flags |= kfSegmented;
        std::string ir(IndexDdfTable().RecordLength, '\0');
        Put16(ir, 0, fileId);
        Put16(ir, 2, ids[fi]);
        Put16(ir, 4, k.Number);
        Put16(ir, 6, uint16_t(p));
        Put16(ir, 8, flags);
        if ((status = indexes.Insert(ir)) != 0) return fail(StatusText("INDEX.DDF", status));
      }
    }
  }
  // Closed here rather than by the destructors so that a failing close is reported.
  for (TDdfFile* f : {&files, &fields, &indexes, &fieldExt})
    if ((status = f->Close()) != 0) return fail(StatusText("dictionary file", status));
  return true;
}

}  // namespace servalo::dictionary

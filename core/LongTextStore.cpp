#include "LongTextStore.h"

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "FormControll.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TransactionRetry.h"
#include "btrapi.h"

namespace {

const QString kNaechst = QStringLiteral("Naechst");
const QString kTLen = QStringLiteral("T_Len");
const QString kGueltigeAnz = QStringLiteral("GueltigeAnz");

// The lines files of master and document texts name two fields apart; a key or count given by
// one name finds the other's field.
int FieldOf(const TVAccess* access, const QString& name) {
  const int n = access->FieldNumber(name);
  if (n >= 0) return n;
  static const std::pair<QLatin1String, QLatin1String> kAliases[] = {
      {QLatin1String("TitelNr"), QLatin1String("Titel")},
      {QLatin1String("GueltigeAnz"), QLatin1String("GueltigeAnzahl")},
  };
  for (const auto& [a, b] : kAliases) {
    if (name.compare(a, Qt::CaseInsensitive) == 0) return access->FieldNumber(b);
    if (name.compare(b, Qt::CaseInsensitive) == 0) return access->FieldNumber(a);
  }
  return -1;
}

void PutField(TVAccess* access, const QString& name, const QString& value) {
  const int n = FieldOf(access, name);
  if (n >= 0)
    access->SetFieldValue(n, value);
  else
    access->SetFieldValue(name, value);
}

QString GetField(const TVAccess* access, const QString& name) {
  const int n = FieldOf(access, name);
  return n >= 0 ? access->FieldValue(n) : access->FieldValue(name);
}

// The integer fields the text files use (Naechst, T_Len, the line count) are read and written
// through their bytes; any other kind goes through its text.
bool ByteInteger(const TVAField* f) {
  return f && (f->Type == TVAFieldType::Integer || f->Type == TVAFieldType::Unsigned) &&
         (f->Size == 1 || f->Size == 2 || f->Size == 4);
}

// A number field's value (what FieldValue gives, as a number; 0 when it is none).
qlonglong NumberField(const TVAccess* access, int field) {
  const TVAField* f = field >= 0 ? access->FieldAt(field) : nullptr;
  if (ByteInteger(f) && f->Offset >= 0 && f->Offset + f->Size <= access->BufferCapacity())
    return qlonglong(TVAFieldCodec::ToDouble(*f, access->Buffer(), access->BufferCapacity()));
  return field >= 0 ? access->FieldValue(field).trimmed().toLongLong() : 0;
}

// The value into a number field as SetFieldValue stores its decimal text (a value that does
// not fit is refused there as here).
void PutNumberField(TVAccess* access, int field, int value) {
  const TVAField* f = field >= 0 ? access->FieldAt(field) : nullptr;
  if (ByteInteger(f) && f->Type == TVAFieldType::Integer &&
      TVAFieldCodec::FromInteger(*f, access->Buffer(), access->BufferCapacity(), value, access->DataCodePage()))
    return;
  if (field >= 0) access->SetFieldValue(field, QString::number(value));
}

// Whether every character is below 128, four at a time.
bool Ascii(const char16_t* in, qsizetype n) {
  uint64_t any = 0;
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= in[i];
  return (any & 0xFF80FF80FF80FF80ull) == 0;
}

int TransactionCall(int op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t data[1] = {};
  uint8_t key[256] = {};
  uint16_t len = 0;
  return BTRCALL(uint16_t(op), pos, data, &len, key, 255, 0);
}


}  // namespace

TLongTextKey TLongTextKey::Owner(QChar kind, const QString& number) {
  TLongTextKey k;
  k.Fields = {{QStringLiteral("kennung"), QString(kind)}, {QStringLiteral("Pos_konto"), number}};
  return k;
}

TLongTextKey TLongTextKey::Element(QChar kind, const QString& kommNr, const QString& losNr, const QString& titelNr,
                                   const QString& posNr) {
  TLongTextKey k;
  k.Fields = {{QStringLiteral("KommNr"), TForm_Controll::LeftJustify(kommNr.trimmed(), 10)},
              {QStringLiteral("Losnr"), TForm_Controll::LeftJustify(losNr.trimmed(), 2)},
              {QStringLiteral("TitelNr"), TForm_Controll::JustifyKey(titelNr, 10)},
              {QStringLiteral("PosNr"), TForm_Controll::JustifyKey(posNr, 10)},
              {QStringLiteral("kennung"), QString(kind)}};
  return k;
}

bool TLongTextKey::IsEmpty() const {
  for (const auto& f : Fields)
    if (f.first.compare(QLatin1String("kennung"), Qt::CaseInsensitive) != 0 && !f.second.trimmed().isEmpty())
      return false;
  return true;
}

TLongTextStore::TLongTextStore(TVAccess* lines, TVAccess* rich, TVAccess* datanorm)
    : FLines(lines), FRich(rich), FDatanorm(datanorm) {}

// The engine knows one transaction per client; the process is one client. Code that saves in a
// transaction of its own (a text, a price, a take-off) is also called from operations that need
// it inside theirs, so an inner Begin joins the open transaction and only the outermost End
// commits. An inner Abort cannot undo the inner part alone: it marks the whole transaction, and
// the outer End aborts it.
namespace {
std::mutex gTransactionMutex;
int gTransactionDepth = 0;
bool gTransactionDoomed = false;
}  // namespace

int TLongTextStore::BeginTransaction() {
  std::lock_guard<std::mutex> g(gTransactionMutex);
  if (gTransactionDepth > 0) {
    ++gTransactionDepth;
    return 0;
  }
  const int status = TransactionCall(B_BEGIN_TRAN);
  if (status == 0) {
    gTransactionDepth = 1;
    gTransactionDoomed = false;
  }
  return status;
}

int TLongTextStore::EndTransaction() {
  std::lock_guard<std::mutex> g(gTransactionMutex);
  if (gTransactionDepth > 1) {
    --gTransactionDepth;
    return 0;
  }
  if (gTransactionDepth == 0) return TransactionCall(B_END_TRAN);
  gTransactionDepth = 0;
  if (gTransactionDoomed) {
    gTransactionDoomed = false;
    TransactionCall(B_ABORT_TRAN);
    return B_TRANSACTION_ERROR;
  }
  // The engine closes the transaction whether or not the commit succeeds.
  return TransactionCall(B_END_TRAN);
}

int TLongTextStore::AbortTransaction() {
  std::lock_guard<std::mutex> g(gTransactionMutex);
  if (gTransactionDepth > 1) {
    --gTransactionDepth;
    gTransactionDoomed = true;
    return 0;
  }
  gTransactionDepth = 0;
  gTransactionDoomed = false;
  return TransactionCall(B_ABORT_TRAN);
}

int TLongTextStore::TransactionDepth() {
  std::lock_guard<std::mutex> g(gTransactionMutex);
  return gTransactionDepth;
}

void TLongTextStore::SetKey(TVAccess* access, const TLongTextKey& key, int number) const {
  access->SetIndexNumber(0);
  for (const auto& f : key.Fields) PutField(access, f.first, f.second);
  access->SetFieldValue(kNaechst, QString::number(number));
}

bool TLongTextStore::SameText(TVAccess* access, const TLongTextKey& key) const {
  for (const auto& f : key.Fields)
    if (GetField(access, f.first).trimmed().compare(f.second.trimmed(), Qt::CaseInsensitive) != 0) return false;
  return true;
}

// The key's fields looked up once for a whole chain walk; a field the file does not know keeps
// the look-up by name, which gives what it gives for an unknown field.
TLongTextStore::TKeyFields TLongTextStore::KeyFields(TVAccess* access, const TLongTextKey& key) const {
  TKeyFields fields;
  fields.reserve(key.Fields.size());
  for (const auto& f : key.Fields) fields.push_back({FieldOf(access, f.first), f.second.trimmed(), {}});
  return fields;
}

// The values follow from the field's bytes alone: bytes the walk has already found to match
// match again without decoding them (every record of a chain carries the same).
bool TLongTextStore::SameText(TVAccess* access, const TLongTextKey& key, TKeyFields& fields) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    TKeyField& k = fields[i];
    const TVAField* f = k.Number >= 0 ? access->FieldAt(k.Number) : nullptr;
    const bool raw = f && f->Offset >= 0 && f->Size > 0 && f->Offset + f->Size <= access->BufferCapacity();
    const char* bytes = raw ? reinterpret_cast<const char*>(access->Buffer()) + f->Offset : nullptr;
    if (raw && k.Matched.size() == f->Size && std::memcmp(k.Matched.constData(), bytes, size_t(f->Size)) == 0)
      continue;
    const QString value = k.Number >= 0 ? access->FieldValue(k.Number) : access->FieldValue(key.Fields[qsizetype(i)].first);
    if (QStringView(value).trimmed().compare(k.Value, Qt::CaseInsensitive) != 0) return false;
    if (raw) k.Matched = QByteArray(bytes, f->Size);
  }
  return true;
}

int TLongTextStore::Fail(int status, const QString& what) {
  FError = QStringLiteral("Fehler %1 beim %2 des Langtextes!").arg(status).arg(what);
  return status;
}

// A file the store was given but that is not open cannot take the text; passing over it would
// report a text as stored that is not. No file is written then.
int TLongTextStore::NotOpen(std::initializer_list<TVAccess*> files, const QString& what) {
  for (TVAccess* access : files)
    if (access && !access->IsOpen()) return Fail(B_FILE_NOT_OPEN, what);
  return 0;
}

bool TLongTextStore::LoadRich(const TLongTextKey& key, QByteArray& stream) {
  // Emptied, not released: a caller that loads again into the same array keeps its room.
  if (stream.isDetached()) stream.resize(0);
  else stream.clear();
  FError.clear();
  if (!FRich || !FRich->IsOpen() || key.IsEmpty()) return false;
  FRich->ClearBuffer();
  SetKey(FRich, key, 1);
  const int tLen = FRich->FieldNumber(kTLen);
  TKeyFields fields = KeyFields(FRich, key);
  int status = FRich->GetEqual();
  bool found = false;
  while (status == 0 && SameText(FRich, key, fields)) {
    found = true;
    // A damaged length never reads past the chunk or the record.
    const int held = std::max(0, std::min(FRich->DataLength(), FRich->BufferCapacity()) - kTextOffset);
    const int n = int(std::clamp<qlonglong>(NumberField(FRich, tLen), 0, std::min(kChunkSize, held)));
    // A full chunk says more may follow: room for a few more at once, not one step at a time.
    if (n == kChunkSize && stream.capacity() - stream.size() < n)
      stream.reserve(std::max<qsizetype>(stream.size() + 8 * kChunkSize, 2 * stream.size()));
    if (n > 0) stream.append(reinterpret_cast<const char*>(FRich->Buffer()) + kTextOffset, n);
    status = FRich->GetNext();
  }
  return found;
}

// A line field as FieldValue gives it, but without the padding to the field's width, which the
// reader takes off again, and without the characters 31 and 6: the length-prefixed text decoded
// straight from the record buffer through the code page's table (LineTable, taken once per
// text), in one pass.
void TLongTextStore::LineText(int field, QString& line) const {
  const TVAField* f = FLines->FieldAt(field);
  const int codePage = FLines->DataCodePage();
  const bool inside = f && f->Type == TVAFieldType::LString && codePage != cpUnconverted && f->Offset >= 0 &&
                      f->Size > 0 && f->Offset + f->Size <= FLines->BufferCapacity();
  if (!inside || !FTable) {
    line = inside ? TCodePages::ToUnicode(
                        QByteArray::fromRawData(reinterpret_cast<const char*>(FLines->Buffer() + f->Offset + 1),
                                                std::min(int(FLines->Buffer()[f->Offset]), f->Size - 1)),
                        codePage)
                  : FLines->FieldValue(field);
    line.remove(QChar(31));
    line.remove(QChar(6));
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    return;
  }
  const uint8_t* p = FLines->Buffer() + f->Offset + 1;
  int n = std::min(int(p[-1]), f->Size - 1);
  // Trailing blanks and dropped characters both go from the end, whatever their order.
  while (n > 0) {
    const char16_t c = FTable[p[n - 1]];
    if (c != u' ' && c != 31 && c != 6) break;
    --n;
  }
  // Most lines are plain ASCII, which every page here keeps as it is: then the bytes are their
  // own characters, and Qt's Latin-1 conversion takes them in bulk (into the string's room).
  if (FAsciiKept && TVAFieldCodec::PrintableAscii(p, n)) {
    line = QLatin1StringView(reinterpret_cast<const char*>(p), n);
    return;
  }
  // The string the line goes into keeps its room when it has enough.
  line.resize(n);
  char16_t* out = reinterpret_cast<char16_t*>(line.data());
  bool dropped = false;
  for (int i = 0; i < n; ++i) {
    const char16_t c = FTable[p[i]];
    out[i] = c;
    dropped |= c == 31 || c == 6;
  }
  if (!dropped) return;
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (out[i] != 31 && out[i] != 6) out[k++] = out[i];
  line.truncate(k);
}

// The code page's characters by byte; no table for a page whose characters do not all fit one
// UTF-16 unit (or that is not a single-byte page): its lines take the long way.
void TLongTextStore::LineTable(int codePage) const {
  const TCodePages::TByteMap* map = codePage == cpUnconverted ? nullptr : TCodePages::ByteMap(codePage);
  FTable = map ? map->ToChar : nullptr;
  FAsciiKept = FTable != nullptr;
  for (int b = 0; b < 0x80 && FAsciiKept; ++b) FAsciiKept = FTable[b] == char16_t(b);
}

bool TLongTextStore::LoadLines(const TLongTextKey& key, QStringList& lines) {
  FError.clear();
  if (!FLines || !FLines->IsOpen() || key.IsEmpty()) {
    lines.clear();
    return false;
  }
  // The lines go into the strings the list already holds (a list loaded again keeps its
  // strings' room); what is left over goes at the end.
  qsizetype used = 0;
  auto nextLine = [&]() -> QString& {
    if (used == lines.size()) lines.emplace_back();
    return lines[used++];
  };
  // Those strings have not been touched for a while: their headers and first characters are
  // fetched now, while the engine looks for the text, instead of one miss per line later.
  for (const QString& line : std::as_const(lines)) {
    __builtin_prefetch(const_cast<QString&>(line).data_ptr().d_ptr(), 1);  // no detach: only the pointer
    __builtin_prefetch(line.constData(), 1);
  }
  FLines->ClearBuffer();
  SetKey(FLines, key, 1);
  const int gueltigeAnz = FieldOf(FLines, kGueltigeAnz);
  TKeyFields fields = KeyFields(FLines, key);
  LineTable(FLines->DataCodePage());
  // Takes the record in the buffer when it belongs to the text.
  auto take = [&]() {
    if (!SameText(FLines, key, fields)) return false;
    // The count of valid lines; some writers stored a running total over the chain (14 in a
    // second record), so it never reaches past the record's last line field. Records without a
    // count (0) give all their lines.
    const int count = int(std::clamp<qlonglong>(NumberField(FLines, gueltigeAnz), -1, kLinesPerRecord + 1));
    const int valid = count <= 0 ? kLinesPerRecord : std::min(count, kLinesPerRecord);
    // The control pads texts to their width; the stored line ends where its text ends.
    for (int i = 0; i < valid; ++i) LineText(kFirstLineField + i, nextLine());
    return true;
  };
  int status = FLines->GetEqual();
  if (status == 0 && take()) {
    // The rest of the chain comes in pages (a few records first: most texts are short), one
    // engine call each instead of one per record; a file the pages cannot serve is stepped.
    std::vector<TVAccess::TPageRecord> page;
    int pageSize = 4;
    for (bool walking = true; walking;) {
      status = FLines->ReadPage(true, pageSize, page);
      if (page.empty()) {
        if (status == B_DATA_BUFFER_TOO_SHORT && FLines->VariableLength())
          for (status = FLines->GetNext(); status == 0 && take(); status = FLines->GetNext()) {}
        break;
      }
      for (const TVAccess::TPageRecord& r : page) {
        FLines->ShowPageRecord(r);
        if (!take()) {
          walking = false;
          break;
        }
      }
      if (status != 0 && status != B_DATA_BUFFER_TOO_SHORT) break;
      pageSize = std::min(pageSize * 4, 64);
    }
  }
  lines.resize(used);
  while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  return !lines.isEmpty();
}

QStringList TLongTextStore::SplitIntoLines(const QStringList& paragraphs) {
  QStringList out;
  for (const QString& p : paragraphs) {
    QString rest = p;
    while (rest.endsWith(QLatin1Char(' '))) rest.chop(1);
    if (rest.size() <= kLineWidth) {
      out << rest;
      continue;
    }
    while (!rest.isEmpty()) {
      QString first, next;
      TForm_Controll::SplitText(rest, next, kLineWidth, first);
      if (first.isEmpty() && next == rest) {  // nothing to split off: cut hard, keep all
        first = rest.left(kLineWidth);
        next = rest.mid(kLineWidth);
      }
      out << first;
      rest = next.trimmed().isEmpty() ? QString() : next;
    }
  }
  return out;
}

void TLongTextStore::LinesToDocument(const QStringList& lines, QTextDocument* doc) {
  doc->clear();
  QTextCursor c(doc);
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Arial")});
  f.setFontPointSize(8);
  c.setCharFormat(f);
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) c.insertBlock(QTextBlockFormat(), f);
    c.insertText(lines[i], f);
  }
}

int TLongTextStore::Delete(TVAccess* access, const TLongTextKey& key, int* deleted) {
  if (deleted) *deleted = 0;
  if (!access) return 0;
  if (!access->IsOpen()) return NotOpen({access}, QStringLiteral("Löschen"));
  // Each round finds the first remaining record of the text again: no reliance on where the
  // engine stands after a delete.
  for (;;) {
    access->ClearBuffer();
    SetKey(access, key, 0);
    int status = access->GetGreaterOrEqual();
    if (status == B_END_OF_FILE || status == B_KEY_VALUE_NOT_FOUND) return 0;
    if (status != 0) return Fail(status, QStringLiteral("Lesen"));
    if (!SameText(access, key)) return 0;
    status = access->Delete();
    if (status != 0) return Fail(status, QStringLiteral("Löschen"));
    if (deleted) ++*deleted;
  }
}

// Brings the text's records in Access to Count records numbered 1 ... Count, record n as Build
// makes it in the cleared buffer that carries the text's key fields and Naechst n. The result is
// the one of deleting every record of the text from FirstNumber on and inserting the new ones,
// but a record whose number is still used is updated in place, and only when its bytes change;
// only the surplus is deleted and only the missing numbers are inserted. A text saved again
// unchanged writes nothing, and a file the save does not change stays out of the transaction's
// commit.
int TLongTextStore::Rewrite(TVAccess* access, const TLongTextKey& key, int firstNumber, int count,
                            const std::function<int(int)>& build) {
  std::vector<char> claimed(size_t(count) + 1, 0);
  std::vector<int32_t> surplus;
  std::vector<uint8_t> old;
  const int naechst = access->FieldNumber(kNaechst);
  const std::vector<TVAKeySegment> noSegments;
  const auto& segments = access->Keys().empty() ? noSegments : access->Keys().front();
  // The key fields are set once; every record starts from a copy of that cleared buffer.
  access->ClearBuffer();
  SetKey(access, key, firstNumber);
  const std::vector<uint8_t> head(access->Buffer(),
                                  access->Buffer() + std::min(access->RecordLength(), access->BufferCapacity()));
  // A record of variable length whose bytes reach past the fixed part gets its length from them
  // alone, so the copy of the head serves; a shorter one (and every fixed-length record) starts
  // from the cleared buffer, which gives it the fixed part's length.
  auto make = [&](int n) {
    const bool variable = access->VariableLength();
    if (!variable) access->ClearBuffer();
    access->CopyToBuffer(head.data(), int(head.size()), 0);
    PutNumberField(access, naechst, n);
    if (build(n) > access->RecordLength() || !variable) return;
    access->ClearBuffer();
    access->CopyToBuffer(head.data(), int(head.size()), 0);
    PutNumberField(access, naechst, n);
    build(n);
  };
  TKeyFields fields = KeyFields(access, key);
  int status = access->GetGreaterOrEqual();
  while (status == 0 && SameText(access, key, fields)) {
    const int32_t position = access->Position();
    const qlonglong n = NumberField(access, naechst);
    bool kept = false;
    if (n >= 1 && n <= count && !claimed[size_t(n)]) {
      old.assign(access->Buffer(), access->Buffer() + access->DataLength());
      make(int(n));
      // Only a record under the very same key bytes is taken over; any other goes, and its
      // number is inserted anew, as deleting and inserting would leave it.
      bool sameKey = true;
      for (const TVAKeySegment& seg : segments) {
        const int from = seg.Position - 1;
        if (from < 0 || from + seg.Length > int(old.size()) || from + seg.Length > access->DataLength() ||
            std::memcmp(old.data() + from, access->Buffer() + from, size_t(seg.Length)) != 0) {
          sameKey = false;
          break;
        }
      }
      if (sameKey) {
        kept = true;
        claimed[size_t(n)] = 1;
        const bool unchanged = int(old.size()) == access->DataLength() &&
                               std::memcmp(old.data(), access->Buffer(), old.size()) == 0;
        if (!unchanged) {
          status = access->Update();
          if (status != 0) return Fail(status, QStringLiteral("Speichern"));
        }
      }
    }
    if (!kept) surplus.push_back(position);
    status = access->GetNext();
  }
  if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND)
    return Fail(status, QStringLiteral("Lesen"));
  for (const int32_t position : surplus) {
    access->SetPosition(position);
    status = access->GetDirect();
    if (status != 0) return Fail(status, QStringLiteral("Lesen"));
    status = access->Delete();
    if (status != 0) return Fail(status, QStringLiteral("Löschen"));
  }
  for (int n = 1; n <= count; ++n) {
    if (claimed[size_t(n)]) continue;
    make(n);
    status = access->Insert();
    if (status != 0) return Fail(status, QStringLiteral("Speichern"));
  }
  return 0;
}

int TLongTextStore::SaveChunks(const TLongTextKey& key, const QByteArray& stream) {
  // A chunk numbered 0 stays; an empty stream takes every chunk of the text.
  const int count = int((stream.size() + kChunkSize - 1) / kChunkSize);
  const int tLen = FRich->FieldNumber(kTLen);
  return Rewrite(FRich, key, stream.isEmpty() ? 0 : 1, count, [&](int number) {
    const qsizetype at = qsizetype(number - 1) * kChunkSize;
    const int c = int(std::min<qsizetype>(kChunkSize, stream.size() - at));
    PutNumberField(FRich, tLen, c);
    FRich->CopyToBuffer(stream.constData() + at, c, kTextOffset);
    return kTextOffset + c;
  });
}

// A line into its field of the cleared buffer as SetFieldValue stores it: the length byte and
// the text without trailing blanks, cut to the field, each character by the code page's table.
// A character the table cannot give (from 256 on) sends the line the long way.
void TLongTextStore::PutLine(int field, const QString& line, const int16_t* lowToByte, bool asciiKept) const {
  const TVAField* f = FLines->FieldAt(field);
  if (lowToByte && f && f->Type == TVAFieldType::LString && f->Size >= 1 && f->Offset >= 0 &&
      f->Offset + f->Size <= FLines->BufferCapacity()) {
    const char16_t* in = reinterpret_cast<const char16_t*>(line.constData());
    qsizetype length = line.size();
    while (length > 0 && in[length - 1] == u' ') --length;
    const qsizetype n = std::min<qsizetype>(length, f->Size - 1);
    uint8_t* out = FLines->Buffer() + f->Offset;
    // ASCII, on a page that keeps it, is its own bytes: both loops run over whole lanes.
    if (asciiKept && Ascii(in, length)) {
      qsizetype i = 0;
      for (; i + 4 <= n; i += 4) {  // four characters to four bytes at a time
        uint64_t w;
        std::memcpy(&w, in + i, 8);
        const uint32_t b = uint32_t((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) | ((w >> 24) & 0xFF000000));
        std::memcpy(out + 1 + i, &b, 4);
      }
      for (; i < n; ++i) out[1 + i] = uint8_t(in[i]);
      out[0] = uint8_t(n);
      return;
    }
    bool low = true;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = in[i];
      if (c >= 256) {
        low = false;
        break;
      }
      const int b = lowToByte[c];
      out[1 + i] = b < 0 ? uint8_t('?') : uint8_t(b);
    }
    // Beyond the field's width only whether a character would take the long way counts.
    for (qsizetype i = n; i < length && low; ++i) low = in[i] < 256;
    if (low) {
      out[0] = uint8_t(n);
      return;
    }
    std::memset(out, 0, size_t(f->Size));
  }
  FLines->SetFieldValue(field, line);
}

int TLongTextStore::WriteLines(const TLongTextKey& key, const QStringList& lines) {
  const int count = int((lines.size() + kLinesPerRecord - 1) / kLinesPerRecord);
  const int gueltigeAnz = FieldOf(FLines, kGueltigeAnz);
  const int codePage = FLines->DataCodePage();
  const TCodePages::TByteMap* map = codePage == cpUnconverted ? nullptr : TCodePages::ByteMap(codePage);
  bool ascii = map != nullptr;
  for (int c = 0; c < 0x80 && ascii; ++c) ascii = map->LowToByte[c] == c;
  return Rewrite(FLines, key, 0, count, [&](int number) {
    const int first = (number - 1) * kLinesPerRecord;
    const int n = int(std::min<qsizetype>(kLinesPerRecord, lines.size() - first));
    for (int i = 0; i < n; ++i) PutLine(kFirstLineField + i, lines[first + i], map ? map->LowToByte : nullptr, ascii);
    PutNumberField(FLines, gueltigeAnz, n);
    return 0;
  });
}

int TLongTextStore::Save(const TLongTextKey& key, const QByteArray& stream, const QStringList& paragraphs) {
  return SaveForms(key, &stream, &paragraphs);
}

int TLongTextStore::SaveRich(const TLongTextKey& key, const QByteArray& stream) {
  return SaveForms(key, &stream, nullptr);
}

int TLongTextStore::SaveLines(const TLongTextKey& key, const QStringList& lines) {
  return SaveForms(key, nullptr, &lines);
}

int TLongTextStore::SaveForms(const TLongTextKey& key, const QByteArray* stream, const QStringList* paragraphs) {
  FError.clear();
  if (key.IsEmpty()) return 0;
  if (const int status = NotOpen({stream ? FRich : nullptr, paragraphs ? FLines : nullptr}, QStringLiteral("Speichern")))
    return status;
  const QStringList lines = paragraphs ? SplitIntoLines(*paragraphs) : QStringList();
  return InTransaction([&] {
    int status = 0;
    if (stream && FRich) status = SaveChunks(key, *stream);
    if (status == 0 && paragraphs && FLines) status = WriteLines(key, lines);
    return status;
  });
}

// Work on both files in one transaction, tried again while another workstation's transaction
// has one of them. Work that joins a caller's transaction cannot try again on its own: its
// failure ends the caller's transaction, and the caller decides.
int TLongTextStore::InTransaction(const std::function<int()>& work) {
  const bool joined = TransactionDepth() > 0;
  TransactionRetry::TBackOff backOff;
  for (;;) {
    FError.clear();
    int status = BeginTransaction();
    if (status != 0) return Fail(status, QStringLiteral("Speichern"));
    status = work();
    const bool written = status == 0;
    if (written) status = EndTransaction();
    if (status == 0) return 0;
    const QString error = FError;
    if (joined) {
      AbortTransaction();
    } else if (backOff.Again(status, [] { AbortTransaction(); })) {
      continue;
    }
    if (!written) {
      FError = error;
      return status;
    }
    return Fail(status, QStringLiteral("Speichern"));
  }
}

// All records of the text are found before the first is changed: a record whose key changes
// moves in the key order, and a walk that changes keys as it goes would meet records again or
// skip them.
int TLongTextStore::MoveRecords(TVAccess* access, const TLongTextKey& from, const TLongTextKey& to) {
  if (!access) return 0;
  std::vector<int32_t> positions;
  access->ClearBuffer();
  SetKey(access, from, 0);
  int status = access->GetGreaterOrEqual();
  while (status == 0 && SameText(access, from)) {
    positions.push_back(access->Position());
    status = access->GetNext();
  }
  if (status != 0 && status != B_END_OF_FILE && status != B_KEY_VALUE_NOT_FOUND)
    return Fail(status, QStringLiteral("Lesen"));
  for (const int32_t position : positions) {
    access->SetPosition(position);
    status = access->GetDirect();
    if (status != 0) return Fail(status, QStringLiteral("Lesen"));
    for (const auto& f : to.Fields) PutField(access, f.first, f.second);
    status = access->Update();
    if (status != 0) return Fail(status, QStringLiteral("Verschieben"));
  }
  return 0;
}

int TLongTextStore::MoveText(const TLongTextKey& from, const TLongTextKey& to) {
  FError.clear();
  if (from.IsEmpty() || to.IsEmpty()) return 0;
  if (const int status = NotOpen({FRich, FLines}, QStringLiteral("Verschieben"))) return status;
  return InTransaction([&] {
    int status = MoveRecords(FRich, from, to);
    if (status == 0) status = MoveRecords(FLines, from, to);
    return status;
  });
}

int TLongTextStore::CopyText(const TLongTextKey& from, const TLongTextKey& to) {
  FError.clear();
  if (const int status = NotOpen({FRich, FLines}, QStringLiteral("Kopieren"))) return status;
  for (TVAccess* access : {FRich, FLines}) {
    if (!access) continue;
    int status = Delete(access, to);
    if (status != 0) return status;
    // Read the whole chain first: inserting moves the engine off the walk.
    std::vector<std::pair<QByteArray, int>> records;
    access->ClearBuffer();
    SetKey(access, from, 1);
    status = access->GetEqual();
    while (status == 0 && SameText(access, from)) {
      records.emplace_back(QByteArray(reinterpret_cast<const char*>(access->Buffer()), access->DataLength()),
                           access->DataLength());
      status = access->GetNext();
    }
    for (const auto& r : records) {
      access->ClearBuffer();
      access->CopyToBuffer(r.first.constData(), r.second, 0);
      for (const auto& f : to.Fields) PutField(access, f.first, f.second);
      status = access->Insert();
      if (status != 0) return Fail(status, QStringLiteral("Kopieren"));
    }
  }
  return 0;
}

QStringList TLongTextStore::ResolveDatanorm(const QStringList& input) {
  if (input.isEmpty()) return input;
  QStringList out;
  for (const QString& line : input) {
    const QString t = line.trimmed().left(64);
    if (!line.contains(QLatin1Char('#')) || !t.startsWith(QLatin1Char('#')) || t.size() <= 1 || !FDatanorm ||
        !FDatanorm->IsOpen()) {
      out << line;
      continue;
    }
    const TLongTextKey ref = TLongTextKey::Owner(QLatin1Char('D'), t.mid(1));
    FDatanorm->ClearBuffer();
    SetKey(FDatanorm, ref, 1);
    int status = FDatanorm->GetEqual();
    if (status != 0) {
      out << line;
      continue;
    }
    // The lines brought in are not looked at again: a text naming itself cannot loop.
    while (status == 0 && SameText(FDatanorm, ref)) {
      for (int i = 0; i < kLinesPerRecord; ++i) {
        QString l = FDatanorm->FieldValue(kFirstLineField + i);
        while (l.endsWith(QLatin1Char(' '))) l.chop(1);
        if (!l.isEmpty()) out << l;
      }
      status = FDatanorm->GetNext();
    }
  }
  return ResolvePlaceholders(out);
}

QStringList TLongTextStore::ResolvePlaceholders(const QStringList& input) {
  QStringList lines = input;
  // A line whose first "$" closes an "&" before it carries a value; it is no placeholder.
  auto carriesValue = [](const QString& l, int* amp, int* dollar) {
    const int a = int(l.indexOf(QLatin1Char('&')));
    if (a < 0) return false;
    const int d = int(l.indexOf(QLatin1Char('$'), a + 1));
    if (d < 0) return false;
    if (amp) *amp = a;
    if (dollar) *dollar = d;
    return true;
  };
  for (int i = 0; i < lines.size(); ++i) {
    const int at = int(lines[i].indexOf(QLatin1Char('$')));
    if (at < 0) continue;
    const int amp = int(lines[i].indexOf(QLatin1Char('&')));
    if (amp >= 0 && amp < at) continue;
    int end = at;
    while (end < lines[i].size() && lines[i][end] == QLatin1Char('$')) ++end;
    lines[i].remove(at, end - at);
    for (int j = 0; j < lines.size(); ++j) {
      int a = 0, d = 0;
      if (j == i || !carriesValue(lines[j], &a, &d)) continue;
      lines[i].insert(at, lines[j].mid(a + 1, d - a - 1));
      lines[j].remove(a, d - a + 1);
      if (lines[j].trimmed().isEmpty()) {
        lines.removeAt(j);
        if (j < i) --i;
      }
      break;
    }
  }
  return lines;
}

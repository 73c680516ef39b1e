/*
 * Turns a device form's text lines into a table of entries and lets callers read and set one
 * device's values by entry number. A form must be loaded first, because its data fields decide
 * which 21-byte slot of the block belongs to which entry; without a form the typed getters give 0
 * or empty and the setters do nothing. Getters and setters work on the block in memory, and
 * reading or writing the record moves that block from or to the file, through the byte exchange of
 * StoredBytes and FromStoredBytes. Form and block are independent: loading a form leaves the block
 * as it is, and reading a record leaves the form.
 */
#include "DMGeraet.h"

#include "BTRVIParams.h"
#include "BTRVValues.h"
#include "ConvertError.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRLabel.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

// The comparison must stay case-sensitive: "b" (frame) and "s" (line) differ from the data types
// "B" and "S" in case alone, and counting them as data fields would shift the slots of the fields
// after them.
bool IsDataType(QChar t) {
  return t == QLatin1Char('I') || t == QLatin1Char('R') || t == QLatin1Char('S') || t == QLatin1Char('B');
}

// Column and row must be numbers; the whole form fails on one that is not.
int32_t NumberOrError(const QString& text) { return GermanFormat::StrToInt(text); }

// An unreadable width thus becomes 0, which makes the entry no data field: it takes no slot, and
// the data fields after it move up by one.
int32_t NumberOrZero(const QString& text) { return GermanFormat::StrToIntDef(text, 0); }

}  // namespace

// The current directory belongs to the whole process, so this changes it for other code too. With
// an empty root it stays as it is.
void TDMGeraet::MakeRootCurrent() {
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

bool TDeviceFormField::IsDataField() const { return Width > 0 && IsDataType(FieldType); }

TDMGeraet::TDMGeraet() : FAccess(std::make_unique<TVAccess>()) {
  MakeRootCurrent();
  // Without the service component the file stays closed; IsOpen then gives false and the record
  // methods return 3 instead of touching the table.
  if (FormControll) FormControll->OpenTable(kFileNumber, FAccess.get());
  FAccess->SetIndexNumber(0);
}

TDMGeraet::~TDMGeraet() {
  MakeRootCurrent();
  if (FAccess) FAccess->Close();
}

bool TDMGeraet::IsOpen() const { return FAccess && FAccess->IsOpen(); }

// ---- the device form -------------------------------------------------------------------------

QString TDMGeraet::DeviceFormPath(const QString& fileName) {
  const QString name = fileName.trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QLatin1String("..")))
    return {};
  // Company path 9, relative ones below the program root, a new company's empty one the
  // program's own forms folder.
  const QString folder = FormsDirectory();
  if (folder.isEmpty()) return {};
  // Resolved without regard to letter case, as the devices name their forms in capitals.
  const QString resolved = TPathHelper::ResolveInside(folder, name);
  if (!resolved.isEmpty()) return resolved;
  // A file that is not there still gets a path, because LoadDeviceForm takes an empty path for an
  // invalid name and reports a missing file separately.
  return QDir(folder).filePath(name);
}

bool TDMGeraet::LoadDeviceForm(bool showMessage, const QString& fileName) {
  MakeRootCurrent();
  // Cleared before the name is checked, so that after a failed load no entry of the previous form
  // can still lead to a slot.
  FFields.clear();
  FSlots.clear();
  const QString path = DeviceFormPath(fileName);
  if (path.isEmpty()) {
    if (showMessage)
      Messages::ShowError(QStringLiteral("Formular: %1 ist kein gültiger Maskenname!").arg(fileName.trimmed()));
    return false;
  }
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
    if (showMessage)
      Messages::ShowInformation(QStringLiteral("Formular: %1 nicht gefunden!")
                                    .arg(TPathHelper::DisplayPath(FormsPathSetting() + fileName.trimmed(), BTRVI::RootPath)));
    return false;
  }
  const QString text = TCodePages::ToUnicode(file.readAll(), TCodePages::cpAnsi);
  // A carriage return left at the end of a line by this split goes away with the trimming in
  // LoadDeviceFormLines.
  LoadDeviceFormLines(text.split(QLatin1Char('\n')));
  return true;
}

// Positions count from the first non-blank character of a line. For example "01 02 I Baujahr|10
// 01" gives column 1, row 2, type "I", caption "Baujahr", width 10 and height 1.
void TDMGeraet::LoadDeviceFormLines(const QStringList& lines) {
  FFields.clear();
  FSlots.clear();
  int dataFields = 0;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    // Lines after the 150th entry are skipped before their numbers are read, so a bad column there
    // raises nothing.
    if (line.isEmpty() || int(FFields.size()) >= kMaxEntries) continue;
    TDeviceFormField f;
    f.Column = NumberOrError(line.mid(0, 2));
    f.Row = NumberOrError(line.mid(3, 2));
    if (line.size() > 6) f.FieldType = line[6];
    QString rest = line.mid(8);
    const qsizetype bar = rest.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
      f.Caption = rest.left(std::min<qsizetype>(bar, kMaxCaption));
      rest = rest.mid(bar + 1);
    }
    f.Width = NumberOrZero(rest.mid(0, 2));
    f.Height = NumberOrZero(rest.mid(3, 2));
    // FFields and FSlots must stay the same length, as one entry number indexes both. The
    // conversions that can raise come before either push, so a bad line adds to neither.
    FFields.push_back(f);
    int slot = 0;
    if (f.IsDataField()) {
      // Labels and frames do not count: the types "A", "I", "A", "R" get the slots 0, 1, 0, 2, if
      // both data fields have a width. Inserting or moving a data field in a form therefore makes
      // blocks already stored read under other entries.
      ++dataFields;
      if (dataFields <= kSlotCount) slot = dataFields;
    }
    FSlots.push_back(slot);
  }
}

int TDMGeraet::DataFieldCount() const {
  int n = 0;
  for (const auto& f : FFields) n += f.IsDataField();
  return n;
}

int TDMGeraet::SlotOf(int entry) const {
  // This range check covers the accessors as well: a slot above 0 proves that the entry is a valid
  // index into FFields.
  if (entry < 0 || entry >= int(FSlots.size())) return 0;
  return FSlots[size_t(entry)];
}

// ---- the block -------------------------------------------------------------------------------

void TDMGeraet::ClearBlock() { FBlock.fill(0); }

const uint8_t* TDMGeraet::SlotBytes(const TDeviceData& block, int entry) const {
  const int slot = SlotOf(entry);
  // Slots count from 1, so slot 3 starts at byte 42.
  return slot > 0 ? block.data() + (slot - 1) * kSlotSize : nullptr;
}

uint8_t* TDMGeraet::ClearedSlot(int entry) {
  const int slot = SlotOf(entry);
  if (slot <= 0) return nullptr;
  uint8_t* p = FBlock.data() + (slot - 1) * kSlotSize;
  // The whole slot is zeroed first, so that a shorter value leaves no bytes of a longer one behind
  // it.
  std::memset(p, 0, kSlotSize);
  return p;
}

int16_t TDMGeraet::Integer(int entry) const {
  const uint8_t* p = SlotBytes(FBlock, entry);
  // Low byte first: 0x2C 0x01 is 300, and 0xFE 0xFF is -2 through the cast to the signed type.
  return p ? int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8) : 0;
}

double TDMGeraet::Real(int entry) const {
  const uint8_t* p = SlotBytes(FBlock, entry);
  return p ? btrv::DecodeReal48(p) : 0.0;
}

QString TDMGeraet::Text(int entry) const {
  const uint8_t* p = SlotBytes(FBlock, entry);
  if (!p) return {};
  // The length byte may hold anything when the slot was filled under another type; the limit keeps
  // the read within the 21 bytes.
  const int n = std::min<int>(p[0], kMaxText);
  return TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(p + 1), n), TCodePages::cpOem);
}

QChar TDMGeraet::Char(int entry) const {
  const uint8_t* p = SlotBytes(FBlock, entry);
  if (!p || p[0] == 0) return {};
  return QChar(char16_t(TCodePages::CodePointOf(p[0], TCodePages::cpOem)));
}

// Takes the block as a parameter so that the live block and the stored-and-read copy of
// ReadBackValueText are formatted alike.
QString TDMGeraet::ValueTextOf(const TDeviceData& block, int entry) const {
  const uint8_t* p = SlotBytes(block, entry);
  if (!p) return {};
  switch (FFields[size_t(entry)].FieldType.unicode()) {
    case 'I':
      return QString::number(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8));
    case 'R': {
      const double v = btrv::DecodeReal48(p);
      // The 6-byte real holds about 12 significant digits; more would show its binary tail.
      return GermanFormat::Locale().toString(v, 'g', 12).remove(QLatin1Char('.'));
    }
    case 'S': {
      const int n = std::min<int>(p[0], kMaxText);
      return TCodePages::ToUnicode(QByteArray(reinterpret_cast<const char*>(p + 1), n), TCodePages::cpOem);
    }
    case 'B':
      return p[0] ? QString(QChar(char16_t(TCodePages::CodePointOf(p[0], TCodePages::cpOem)))) : QString();
  }
  return {};
}

QString TDMGeraet::ValueText(int entry) const { return ValueTextOf(FBlock, entry); }

// Sends a copy through the file's byte exchange and leaves FBlock alone. An "I" value of 511
// (bytes 0xFF 0x01) comes back as 0x00 0x01 and so reads as 256.
QString TDMGeraet::ReadBackValueText(int entry) const {
  TDeviceData back;
  FromStoredBytes(StoredBytes(FBlock), back);
  return ValueTextOf(back, entry);
}

double TDMGeraet::ReadBackReal(int entry) const {
  TDeviceData back;
  FromStoredBytes(StoredBytes(FBlock), back);
  const uint8_t* p = SlotBytes(back, entry);
  return p ? btrv::DecodeReal48(p) : 0.0;
}

void TDMGeraet::SetInteger(int entry, int16_t value) {
  if (uint8_t* p = ClearedSlot(entry)) {
    p[0] = uint8_t(uint16_t(value) & 0xFF);
    p[1] = uint8_t(uint16_t(value) >> 8);
  }
}

void TDMGeraet::SetReal(int entry, double value) {
  if (uint8_t* p = ClearedSlot(entry)) btrv::EncodeReal48(value, p);
}

void TDMGeraet::SetText(int entry, const QString& text) {
  if (uint8_t* p = ClearedSlot(entry)) {
    // The first cut counts characters, the second bytes after the conversion; the second one
    // bounds the copy below to the 20 bytes behind the length byte.
    const QByteArray oem = TCodePages::FromUnicode(text.left(kMaxText), TCodePages::cpOem).left(kMaxText);
    p[0] = uint8_t(oem.size());
    std::memcpy(p + 1, oem.constData(), size_t(oem.size()));
  }
}

void TDMGeraet::SetChar(int entry, QChar c) {
  if (uint8_t* p = ClearedSlot(entry)) {
    if (c.isNull()) return;
    const QByteArray oem = TCodePages::FromUnicode(QString(c), TCodePages::cpOem);
    if (!oem.isEmpty()) p[0] = uint8_t(oem[0]);
  }
}

// Numbers are checked before a setter runs, since the setters clear the slot at once. "S" and "B"
// take the text untrimmed, so a leading blank is kept, and for "B" it is the character stored.
bool TDMGeraet::SetValueText(int entry, const QString& text) {
  if (SlotOf(entry) <= 0) return false;
  const QChar type = FFields[size_t(entry)].FieldType;
  const QString t = text.trimmed();
  if (type == QLatin1Char('S')) {
    SetText(entry, text);
    return true;
  }
  if (type == QLatin1Char('B')) {
    SetChar(entry, text.isEmpty() ? QChar() : text[0]);
    return true;
  }
  if (t.isEmpty()) {
    ClearedSlot(entry);
    return true;
  }
  if (type == QLatin1Char('I')) {
    int v = 0;
    // Without the range check 40000 would wrap to -25536 in the cast.
    if (!GermanFormat::TryStrToInt(t, v) || v < -32768 || v > 32767) return false;
    SetInteger(entry, int16_t(v));
    return true;
  }
  // Only "R" is left here, because an entry with a slot has one of the four data types.
  double v = 0;
  if (!GermanFormat::TryStrToFloat(t, v) || !std::isfinite(v)) return false;
  SetReal(entry, v);
  return true;
}

QByteArray TDMGeraet::StoredBytes(const TDeviceData& block) {
  QByteArray out(kBlockSize, '\0');
  for (int i = 0; i < kBlockSize; ++i) out[i] = char(block[size_t(i)] == 0 ? 0xFF : block[size_t(i)]);
  return out;
}

// Stored data shorter than the block leaves the remaining slots zero, and bytes beyond the block
// are ignored.
void TDMGeraet::FromStoredBytes(const QByteArray& stored, TDeviceData& block) {
  block.fill(0);
  const int n = std::min<int>(int(stored.size()), kBlockSize);
  for (int i = 0; i < n; ++i) {
    const auto b = uint8_t(stored[i]);
    block[size_t(i)] = b == 0xFF ? 0 : b;
  }
}

// ---- the record ------------------------------------------------------------------------------

void TDMGeraet::PutKey(const QString& kind, const QString& konto, const QString& stOrtNr, const QString& anlNr) {
  // Reads and writes both build their key here, so the same padding of site and device applies to
  // both. The buffer is cleared first, as clearing it later would wipe the key.
  FAccess->ClearBuffer();
  FAccess->SetIndexNumber(0);
  FAccess->SetFieldValue(QStringLiteral("KZ"), kind);
  FAccess->SetFieldValue(QStringLiteral("Konto"), konto.trimmed());
  FAccess->SetFieldValue(QStringLiteral("StOrtNr"), TForm_Controll::LeftJustify(stOrtNr, 4));
  FAccess->SetFieldValue(QStringLiteral("AnlNr"), TForm_Controll::LeftJustify(anlNr, 3));
}

int TDMGeraet::ReadDeviceDataStatus(const QString& kind, const QString& konto, const QString& stOrtNr,
                                    const QString& anlNr, int lockBias) {
  ClearBlock();
  // 3 is the Btrieve status for a file that is not open.
  if (!IsOpen()) return 3;
  PutKey(kind, konto, stOrtNr, anlNr);
  const int status = FAccess->GetEqual(lockBias);
  if (status != 0) return status;
  bool ok = false;
  int length = FAccess->FieldValue(QStringLiteral("TLen")).trimmed().toInt(&ok);
  if (!ok || length < 0) length = 0;
  // The length field is not relied on alone: with TLen 1470 but 724 bytes of record data, 700
  // bytes are copied after the fixed part of 24, and the rest of the block stays zero.
  length = std::min({length, kBlockSize, std::max(0, FAccess->DataLength() - kFixedPart)});
  QByteArray stored(length, '\0');
  FAccess->CopyFromBuffer(stored.data(), length, kFixedPart);
  FromStoredBytes(stored, FBlock);
  return 0;
}

int TDMGeraet::WriteDeviceData(bool& isNew, const QString& kind, const QString& konto, const QString& stOrtNr,
                               const QString& anlNr, const QString& debKonto) {
  if (!IsOpen()) return 3;
  PutKey(kind, konto, stOrtNr, anlNr);
  if (!debKonto.isEmpty()) FAccess->SetFieldValue(QStringLiteral("DebKonto"), debKonto);
  FAccess->SetFieldValue(QStringLiteral("TLen"), QString::number(kBlockSize));
  const QByteArray stored = StoredBytes(FBlock);
  // The full 1470 bytes are written whatever the form uses, matching the TLen set above.
  FAccess->CopyToBuffer(stored.constData(), kBlockSize, kFixedPart);
  const int status = isNew ? FAccess->Insert() : FAccess->Update();
  // On failure isNew keeps its value, so a repeated call tries the same operation again.
  if (status == 0) isNew = false;
  return status;
}

int TDMGeraet::DeleteDeviceData() {
  if (!IsOpen()) return 3;
  return FAccess->Delete();
}

void TDMGeraet::Unlock() {
  if (IsOpen()) FAccess->Unlock(0);
}

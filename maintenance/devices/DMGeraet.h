#pragma once
// The device-form module: one loaded device form (its field table) and one device-data block,
// and the reading, writing and deleting of the block of one device in `KZ_WGE_1.DAT` (file 79).
// Every reader and writer of device data goes through it: the device-data window, the device
// lists for serial letters, the contract overview, the maintenance prints and merge fields, the
// data import. There is no program-wide instance: each user creates its own and frees it.
//
// Device form. A text file in the forms directory (company path 9), Windows-1252, one element
// per line, read trimmed; blank lines are skipped; at most 150 entries. A line reads
// "CC?RR?T?caption|WW?HH" (? any separator): column, row, type letter, caption (cut to 80),
// width and height. Without a "|" from position 9 on the caption is empty and width and height
// come from positions 9-10 and 12-13. Width and height that are no numbers are 0; a column or
// row that is no number raises EConvertError, and the entries read before that line stay.
//
// Slots. The block holds 70 slots of 21 bytes. A data field is an entry of type "I", "R", "S" or
// "B" with a width above 0; it takes the slot of its rank among the form's data fields in file
// order, whatever its type (the first data field slot 1, the second slot 2, ...), so that every
// data field has a slot of its own. A data field past the 70th has no slot: SlotOf gives 0, it
// reads as empty and its setters change nothing.
//
// Values at the start of a slot: "I" a 16-bit signed integer (little-endian), "R" a 6-byte real,
// "S" a length byte and at most 20 characters of code page 437, "B" one character. In the file
// every byte 0 of the block is stored as 255 and every 255 read back becomes 0 (as the old-data
// conversion writes the file), so a value with a byte 255 does not come back as it went in
// (-1 reads back as 0): ReadBackValueText tells what a value will read as after it is stored.
//
// Entries are numbered from 0 in file order (the index into Fields()). Texts are Unicode here;
// the conversion to and from code page 437 is the module's.
//
// GUI thread only; one instance per user.

#include <QByteArray>
#include <QChar>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TVAccess;

// One line of a device form.
struct TDeviceFormField {
  int32_t Column = 0;
  int32_t Row = 0;
  QString Caption;   // at most 80 characters
  QChar FieldType;   // "A" label, "b" frame, "s" line, "I", "R", "S", "B"
  int32_t Width = 0;
  int32_t Height = 0;

  // "I", "R", "S" or "B" with a width above 0.
  bool IsDataField() const;
};

class TDMGeraet {
 public:
  static constexpr int kFileNumber = 79;
  static constexpr int kSlotCount = 70;
  static constexpr int kSlotSize = 21;
  static constexpr int kBlockSize = kSlotCount * kSlotSize;  // 1470
  static constexpr int kMaxEntries = 150;
  static constexpr int kMaxCaption = 80;
  static constexpr int kMaxText = 20;
  static constexpr int kFixedPart = 24;  // the record's fixed part before the block

  using TDeviceData = std::array<uint8_t, kBlockSize>;

  // Opens the device-data file of the current company on the module's own record-access
  // control (through the program-wide service component); closed again when destroyed.
  TDMGeraet();
  ~TDMGeraet();
  TDMGeraet(const TDMGeraet&) = delete;
  TDMGeraet& operator=(const TDMGeraet&) = delete;

  // Makes the program root directory the current one (relative company paths start there).
  static void MakeRootCurrent();

  // True when the device-data file is open.
  bool IsOpen() const;
  TVAccess& Access() { return *FAccess; }

  // ---- the device form ---------------------------------------------------------------------
  // Loads the form FileName (with its extension) from the forms directory. False when the file
  // does not exist ("Formular: <path> nicht gefunden!") or the name would leave the forms
  // directory ("Formular: <name> ist kein gültiger Maskenname!"); the message only with
  // ShowMessage. The table is cleared first. Raises EConvertError for a bad column or row.
  bool LoadDeviceForm(bool showMessage, const QString& fileName);
  // The same from lines already read (what LoadDeviceForm does after reading the file).
  void LoadDeviceFormLines(const QStringList& lines);
  // The native path of a form file in the forms directory; empty for a name with "/", "\" or
  // "..". The file need not exist.
  static QString DeviceFormPath(const QString& fileName);

  const std::vector<TDeviceFormField>& Fields() const { return FFields; }
  int EntryCount() const { return int(FFields.size()); }
  // Number of data fields of the form (also those past the 70th).
  int DataFieldCount() const;

  // Slot 1..70 of the entry, 0 when it is no data field or has no slot.
  int SlotOf(int entry) const;

  // ---- the block -------------------------------------------------------------------------
  TDeviceData& Block() { return FBlock; }
  const TDeviceData& Block() const { return FBlock; }
  void ClearBlock();

  // Typed values of an entry from its slot; 0 / empty when it has no slot.
  int16_t Integer(int entry) const;
  double Real(int entry) const;
  QString Text(int entry) const;  // from code page 437, at most 20 characters
  QChar Char(int entry) const;    // the one character of a "B" entry
  // The value as German text by the entry's type: "I" decimal, "R" up to 12 significant digits
  // with a decimal comma ("2,5", "515,99"), "S" the text, "B" the character (empty for byte 0).
  // Empty for an entry without a slot.
  QString ValueText(int entry) const;
  // What ValueText will give after the block is stored and read again.
  QString ReadBackValueText(int entry) const;
  // What Real will give after the block is stored and read again.
  double ReadBackReal(int entry) const;

  // Each setter rewrites the entry's whole slot (the other slots stay as they are); nothing
  // happens for an entry without a slot.
  void SetInteger(int entry, int16_t value);
  void SetReal(int entry, double value);
  void SetText(int entry, const QString& text);  // to code page 437, cut to 20 characters
  void SetChar(int entry, QChar c);
  // Stores a German value text by the entry's type ("I" -32768..32767, "R" a number, "S" the
  // text, "B" its first character; an empty text clears the slot). False (nothing changed) for
  // a text that is no value of that type, or an entry without a slot.
  bool SetValueText(int entry, const QString& text);

  // ---- the record --------------------------------------------------------------------------
  // Reads the record of kind ("G" or "M") and device into the block; the engine status (0
  // found; the block is all zeros otherwise). LockBias 0 reads without lock; 200 locks the
  // record without waiting (84 when another workstation holds it).
  int ReadDeviceDataStatus(const QString& kind, const QString& konto, const QString& stOrtNr,
                           const QString& anlNr, int lockBias = 0);
  bool ReadDeviceData(const QString& kind, const QString& konto, const QString& stOrtNr,
                      const QString& anlNr) {
    return ReadDeviceDataStatus(kind, konto, stOrtNr, anlNr) == 0;
  }
  // Writes the block as that record: inserted when IsNew, otherwise the record read last is
  // updated. IsNew becomes false when the write succeeded. The engine status of the write
  // (5: another workstation inserted the record meanwhile).
  // DebKonto, when given, is stored as the record's customer account (the old-data conversion
  // knows it; the windows do not set it).
  int WriteDeviceData(bool& isNew, const QString& kind, const QString& konto, const QString& stOrtNr,
                      const QString& anlNr, const QString& debKonto = QString());
  // Deletes the record read last; the engine status (8 when none was read).
  int DeleteDeviceData();
  // Releases the lock of a read with bias 200.
  void Unlock();

  // The block as stored in the file (0 -> 255) and back (255 -> 0).
  static QByteArray StoredBytes(const TDeviceData& block);
  static void FromStoredBytes(const QByteArray& stored, TDeviceData& block);

 private:
  const uint8_t* SlotBytes(const TDeviceData& block, int entry) const;
  QString ValueTextOf(const TDeviceData& block, int entry) const;
  uint8_t* ClearedSlot(int entry);
  void PutKey(const QString& kind, const QString& konto, const QString& stOrtNr, const QString& anlNr);

  std::unique_ptr<TVAccess> FAccess;
  std::vector<TDeviceFormField> FFields;
  std::vector<int> FSlots;  // per entry
  TDeviceData FBlock{};
};

#pragma once
// The per-form printer settings of the current workstation user: which printer, paper, trays
// and copies a form kind ("Rechnung", "Lieferschein", ...) prints with, without asking.
//
// One file per client, company and login in the per-user folder,
// "Druck_<client>_<company>_<login>.DAT" ("DruckJVQ_" with the old data-file naming): a plain
// sequence of 281-byte TFormularPrinterRec records, at most 25 used, no header. Every print
// window creates its own TGetFormularPrinter and only reads it; the company parameters window
// edits the file and writes it with Save().
//
// Guarantees: a record is kept byte for byte as read (bytes after a string's length
// included); Save() writes the 25 slots into a temporary file beside the settings file and
// renames it over the old one, carrying over whatever the old file held past the 25 records,
// so a crash never leaves a half-written file. The name parts from the login are cleaned to
// one file name each (TPathHelper::CleanName). Form names are compared exactly, printer names
// without regard to case. Failures are reported with the German error boxes (Messages).
// GUI thread only.

#include <QString>

#include <array>
#include <cstdint>

struct TPrintSettings;

// One record: 281 bytes, little-endian, strings length-prefixed in Windows-1252.
//   0  form name (length byte + 20)      243 printer index (int32)   248 tray page 1 (uint16)
//  21  printer name (length byte + 221)  247 paper-size code (uint8) 250 tray pages 2- (uint16)
//                                        252 copies (int32)          256 reserved (25 bytes)
class TFormularPrinterRec {
 public:
  static constexpr int Size = 281;
  static constexpr int FormNameLength = 20;
  static constexpr int PrinterNameLength = 221;

  std::array<uint8_t, Size> Bytes{};

  void Clear() { Bytes.fill(0); }
  bool IsZero() const;

  QString FormName() const;
  QString PrinterName() const;
  int32_t PrinterIndex() const;
  uint8_t PaperSize() const;
  uint16_t Tray1() const;
  uint16_t Tray2() const;
  int32_t Copies() const;
  uint8_t FormNameLengthByte() const { return Bytes[0]; }

  // Writes the length byte and the characters (cut to the field's length); the bytes after
  // them stay as they were.
  void SetFormName(const QString& name);
  void SetPrinterName(const QString& name);
  void SetPrinterIndex(int32_t index);
  void SetPaperSize(uint8_t code);
  void SetTray1(uint16_t tray);
  void SetTray2(uint16_t tray);
  void SetCopies(int32_t copies);
  // Everything but the form name.
  void SetSettings(const QString& printerName, int printerIndex, int paperSize, int tray1, int tray2, int copies);

  // The record's form name trimmed has at least 6 characters.
  bool IsUsed() const;
  // Blanks and control characters removed at both ends.
  static QString Trim(const QString& text);
};

class TGetFormularPrinter {
 public:
  static constexpr int MaxRecords = 25;

  // The settings of the logged-in user (client, company, login and the per-user folder from
  // the program-wide values); loads the file.
  TGetFormularPrinter();
  // The settings in FileName with the given description line; loads the file.
  TGetFormularPrinter(const QString& fileName, const QString& description);

  // "Druck_" (or "DruckJVQ_") + client + "_" + company + "_" + login + ".DAT" in UserDir.
  static QString FileNameFor(const QString& userDir, const QString& client, const QString& company,
                             const QString& login, bool newFileNames);
  // "PC: <computer> / Login: <login> / Mandant: <client> / Firma: <company>".
  static QString DescriptionFor(const QString& computer, const QString& client, const QString& company,
                                const QString& login);
  // A stored tray code as the bin code it stands for: 0 is bin 1.
  static int BinCode(int tray) { return tray == 0 ? 1 : tray; }

  const QString& FileName() const { return FFileName; }
  const QString& Description() const { return FDescription; }
  int Count() const { return FCount; }

  uint8_t Load();
  bool Save();
  void AddFormular(const QString& formName, const QString& printerName, int printerIndex, int paperSize,
                   int tray1, int tray2, int copies);
  void SetFormular(const QString& formName, const QString& printerName, int printerIndex, int paperSize,
                   int tray1, int tray2, int copies);
  void DeleteFormular(const QString& formName);
  bool HasFormularPrinter(const QString& formName);
  int IndexOfPrinter(const QString& printerName) const;
  void GetFormularRecord(const QString& formName, TFormularPrinterRec& record) const;
  void GetRecordByIndex(int slot, TFormularPrinterRec& record) const;
  void ImportFile(const QString& fileName);

  // For print windows: when the form has a record whose printer is installed, its printer
  // name (as the system lists it) and settings (paper as a Windows code, trays through the
  // code-0-as-1 rule and only where the printer has that bin, copies); else false.
  bool SettingsFor(const QString& formName, QString* printer, TPrintSettings* settings);

 private:
  int FindUsed(const QString& formName) const;  // slot index 0-based, -1 when absent

  QString FFileName;
  QString FDescription;
  int FCount = 0;
  std::array<TFormularPrinterRec, MaxRecords> FSlots{};
};

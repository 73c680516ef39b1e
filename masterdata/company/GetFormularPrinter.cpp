/*
 * Keeps a table of which printer, paper size, trays and number of copies a form uses, and stores
 * it in a file of fixed-size binary records. Creating the object loads the file into an array of
 * slots; changes are made there and reach the disk only with Save. Load packs the used records at
 * the front, and FCount marks where they end, which the lookups by form name rely on. The
 * printer's name identifies it, while its index is just a position in the current printer list and
 * is worked out again from the name. SettingsFor finally turns a record into values for printing.
 */
#include "GetFormularPrinter.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TPaperTable.h"
#include "TPathHelper.h"
#include "TPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Byte positions in a stored record, so changing one makes existing files read wrongly. A text
// field is a length byte followed by its characters: the form name has bytes 0 to 20, leaving 20
// for the text, and the printer name 21 to 242. The numbers follow without gaps, up to the copies
// in bytes 252 to 255.
constexpr int OffFormName = 0;
constexpr int OffPrinterName = 21;
constexpr int OffPrinterIndex = 243;
constexpr int OffPaperSize = 247;
constexpr int OffTray1 = 248;
constexpr int OffTray2 = 250;
constexpr int OffCopies = 252;
constexpr qint64 FullFileSize = qint64(TFormularPrinterRec::Size) * TGetFormularPrinter::MaxRecords;

const QString ReadFailed = QStringLiteral("Die Formulardaten für die Druckersteuerung konnten nicht gelesen werden.");
const QString SaveFailed = QStringLiteral("Die Formulardaten für die Druckersteuerung konnten nicht gespeichert werden.");

// The length byte comes from the file, so it is capped at the field's size; a damaged value such
// as 255 then cannot pull in bytes of the next field.
QString ReadString(const std::array<uint8_t, TFormularPrinterRec::Size>& b, int offset, int maxLength) {
  const int length = std::min<int>(b[size_t(offset)], maxLength);
  const QByteArray bytes(reinterpret_cast<const char*>(b.data()) + offset + 1, length);
  return TCodePages::ToUnicode(bytes, TCodePages::cpAnsi);
}

// The text is cut after conversion, so the limit counts stored bytes. Bytes behind a shorter new
// text keep their old content, which does no harm to ReadString as it stops at the length byte.
void WriteString(std::array<uint8_t, TFormularPrinterRec::Size>& b, int offset, int maxLength, const QString& text) {
  QByteArray bytes = TCodePages::FromUnicode(text, TCodePages::cpAnsi).left(maxLength);
  b[size_t(offset)] = uint8_t(bytes.size());
  std::memcpy(b.data() + offset + 1, bytes.constData(), size_t(bytes.size()));
}

// Low byte first, whatever the machine's byte order. The bytes 0F 01 give 1 in the first pass,
// then 1 × 256 + 15 = 271. A printer index of -1 is stored as four FF bytes and comes back as -1
// through the cast in PrinterIndex.
uint32_t ReadLE(const std::array<uint8_t, TFormularPrinterRec::Size>& b, int offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | b[size_t(offset + i)];
  return value;
}

void WriteLE(std::array<uint8_t, TFormularPrinterRec::Size>& b, int offset, int size, uint32_t value) {
  for (int i = 0; i < size; ++i) b[size_t(offset + i)] = uint8_t(value >> (8 * i));
}

}  // namespace

QString TFormularPrinterRec::Trim(const QString& text) {
  // Every control character counts as blank, NUL included, as stored names are padded with it.
  qsizetype first = 0, last = text.size();
  while (first < last && text[first].unicode() <= ' ') ++first;
  while (last > first && text[last - 1].unicode() <= ' ') --last;
  return text.mid(first, last - first);
}

bool TFormularPrinterRec::IsZero() const {
  for (uint8_t byte : Bytes)
    if (byte) return false;
  return true;
}

QString TFormularPrinterRec::FormName() const { return ReadString(Bytes, OffFormName, FormNameLength); }
QString TFormularPrinterRec::PrinterName() const { return ReadString(Bytes, OffPrinterName, PrinterNameLength); }
int32_t TFormularPrinterRec::PrinterIndex() const { return int32_t(ReadLE(Bytes, OffPrinterIndex, 4)); }
uint8_t TFormularPrinterRec::PaperSize() const { return Bytes[OffPaperSize]; }
uint16_t TFormularPrinterRec::Tray1() const { return uint16_t(ReadLE(Bytes, OffTray1, 2)); }
uint16_t TFormularPrinterRec::Tray2() const { return uint16_t(ReadLE(Bytes, OffTray2, 2)); }
int32_t TFormularPrinterRec::Copies() const { return int32_t(ReadLE(Bytes, OffCopies, 4)); }

void TFormularPrinterRec::SetFormName(const QString& name) { WriteString(Bytes, OffFormName, FormNameLength, name); }
void TFormularPrinterRec::SetPrinterName(const QString& name) {
  WriteString(Bytes, OffPrinterName, PrinterNameLength, name);
}
void TFormularPrinterRec::SetPrinterIndex(int32_t index) { WriteLE(Bytes, OffPrinterIndex, 4, uint32_t(index)); }
void TFormularPrinterRec::SetPaperSize(uint8_t code) { Bytes[OffPaperSize] = code; }
void TFormularPrinterRec::SetTray1(uint16_t tray) { WriteLE(Bytes, OffTray1, 2, tray); }
void TFormularPrinterRec::SetTray2(uint16_t tray) { WriteLE(Bytes, OffTray2, 2, tray); }
void TFormularPrinterRec::SetCopies(int32_t copies) { WriteLE(Bytes, OffCopies, 4, uint32_t(copies)); }

// Leaves the form name alone, so an existing record can be given new settings in place. The paper
// size must fit in 8 bits and the trays in 16, since higher bits are dropped: a paper size of 256
// would be stored as 0.
void TFormularPrinterRec::SetSettings(const QString& printerName, int printerIndex, int paperSize, int tray1,
                                      int tray2, int copies) {
  SetPrinterName(printerName);
  SetPrinterIndex(printerIndex);
  SetPaperSize(uint8_t(paperSize));
  SetTray1(uint16_t(tray1));
  SetTray2(uint16_t(tray2));
  SetCopies(copies);
}

// A record counts as used from six characters of trimmed form name; Load and ImportFile drop
// anything shorter.
bool TFormularPrinterRec::IsUsed() const { return Trim(FormName()).size() >= 6; }

// With the directory "/data", client "Standard", company "1", login "abc" and new file names this
// gives "/data/Druck_Standard_1_abc.DAT". An empty directory gives a bare file name, without a
// leading slash that would point to the root.
QString TGetFormularPrinter::FileNameFor(const QString& userDir, const QString& client, const QString& company,
                                         const QString& login, bool newFileNames) {
  const QString name = QString(newFileNames ? QStringLiteral("Druck_") : QStringLiteral("DruckJVQ_")) + client +
                       QLatin1Char('_') + company + QLatin1Char('_') + login + QStringLiteral(".DAT");
  QString dir = userDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + name;
}

QString TGetFormularPrinter::DescriptionFor(const QString& computer, const QString& client, const QString& company,
                                            const QString& login) {
  return QStringLiteral("PC: ") + computer + QStringLiteral(" / Login: ") + login + QStringLiteral(" / Mandant: ") +
         client + QStringLiteral(" / Firma: ") + company;
}

TGetFormularPrinter::TGetFormularPrinter() {
  // Each part names one file, whatever the login or the company data hold.
  QString client = TPathHelper::CleanName(BTRVI::Mandant.trimmed());
  // The fallbacks keep a part of the file name from being empty. They are tested after cleaning,
  // on the text that really goes into the name.
  if (client.isEmpty()) client = QStringLiteral("Standard");
  QString company = TPathHelper::CleanName(BTRVI::Firma.trimmed());
  if (company.isEmpty()) company = QStringLiteral("1");
  QString login = TPathHelper::CleanName(BTRVI::UserName);
  if (login.isEmpty()) login = QStringLiteral("Orvilan");
  FFileName = FileNameFor(BTRVI::UserDataDir, client, company, login, BTRVI::NewFileNames);
  FDescription = DescriptionFor(QSysInfo::machineHostName(), client, company, login);
  Load();
}

TGetFormularPrinter::TGetFormularPrinter(const QString& fileName, const QString& description)
    : FFileName(fileName), FDescription(description) {
  Load();
}

// Replaces whatever the slots held, so unsaved changes are lost. Returns the number of used
// records.
uint8_t TGetFormularPrinter::Load() {
  FCount = 0;
  for (auto& slot : FSlots) slot.Clear();
  QFile file(FFileName);
  // A missing file is no error: it is created empty and the table starts with no records. Only a
  // failure to create it is reported.
  if (!file.exists()) {
    if (!file.open(QIODevice::WriteOnly)) Messages::ShowError(ReadFailed);
    return 0;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    Messages::ShowError(ReadFailed);
    return 0;
  }
  const qint64 size = file.size();
  while (file.pos() < size && FCount < MaxRecords) {
    TFormularPrinterRec& slot = FSlots[size_t(FCount)];
    slot.Clear();
    const qint64 got = file.read(reinterpret_cast<char*>(slot.Bytes.data()), TFormularPrinterRec::Size);
    // Without this exit a read error would loop forever, as the file position would no longer
    // advance. Records read before it stay in the table.
    if (got <= 0) {
      slot.Clear();
      Messages::ShowError(ReadFailed);
      break;
    }
    // FCount is not raised here, so the next record goes into the same slot. This closes gaps in
    // the file, and a later Save writes the records packed.
    if (!slot.IsUsed()) {
      slot.Clear();
      continue;
    }
    // The stored index may stem from another state of the printer list, so it is replaced by the
    // present position of the named printer. It is negative when that printer is not found.
    slot.SetPrinterIndex(IndexOfPrinter(slot.PrinterName()));
    ++FCount;
  }
  return uint8_t(FCount);
}

// Writes every slot, the empty ones too, so the file has its full length even with few forms.
bool TGetFormularPrinter::Save() {
  QByteArray data;
  data.reserve(int(FullFileSize));
  for (const auto& slot : FSlots) data.append(reinterpret_cast<const char*>(slot.Bytes.data()), TFormularPrinterRec::Size);
  // What an older or longer file holds past the 25 records stays.
  QFile old(FFileName);
  if (old.exists()) {
    // Stops here because going on would lose the records behind the table, which could not be
    // read.
    if (!old.open(QIODevice::ReadOnly)) {
      Messages::ShowError(SaveFailed);
      return false;
    }
    if (old.size() > FullFileSize) {
      old.seek(FullFileSize);
      data.append(old.readAll());
    }
    old.close();
  }
  // The new content goes to a second file in the same directory and is forced to disk before it
  // takes the old name. A failure on the way thus leaves the previous settings file as it was.
  const QString temp = FFileName + QStringLiteral(".tmp");
  QFile out(temp);
  bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
  ok = ok && out.write(data) == data.size() && out.flush() && ::fsync(out.handle()) == 0;
  out.close();
  // The C function replaces an existing target on POSIX systems, whereas QFile::rename refuses to.
  ok = ok && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FFileName).constData()) == 0;
  if (!ok) {
    if (QFileInfo(temp).isFile()) QFile::remove(temp);
    Messages::ShowError(SaveFailed);
    return false;
  }
  return true;
}

// Compares exactly, including case and padding. A stored name has at most FormNameLength
// characters, which is why AddFormular and SetFormular cut theirs before asking.
int TGetFormularPrinter::FindUsed(const QString& formName) const {
  for (int i = 0; i < FCount; ++i)
    if (FSlots[size_t(i)].FormName() == formName) return i;
  return -1;
}

// Two names that agree in their first FormNameLength characters count as the same form, and the
// second is refused. When no slot is free, nothing is added and no message appears.
void TGetFormularPrinter::AddFormular(const QString& formName, const QString& printerName, int printerIndex,
                                      int paperSize, int tray1, int tray2, int copies) {
  const QString name = formName.left(TFormularPrinterRec::FormNameLength);
  if (FindUsed(name) >= 0) {
    Messages::ShowError(QStringLiteral("Diese Formular-Druckerzuordnung ist bereits angelegt."));
    return;
  }
  int free = -1;
  for (int i = 0; i < MaxRecords && free < 0; ++i)
    if (i >= FCount || FSlots[size_t(i)].FormNameLengthByte() == 0) free = i;
  if (free < 0) return;
  TFormularPrinterRec& slot = FSlots[size_t(free)];
  slot.SetFormName(name);
  slot.SetSettings(printerName, printerIndex, paperSize, tray1, tray2, copies);
  ++FCount;
}

void TGetFormularPrinter::SetFormular(const QString& formName, const QString& printerName, int printerIndex,
                                      int paperSize, int tray1, int tray2, int copies) {
  const int at = FindUsed(formName.left(TFormularPrinterRec::FormNameLength));
  if (at < 0) {
    AddFormular(formName, printerName, printerIndex, paperSize, tray1, tray2, copies);
    return;
  }
  FSlots[size_t(at)].SetSettings(printerName, printerIndex, paperSize, tray1, tray2, copies);
}

// Moves the later records up so that the used ones stay packed. With four records and the second
// deleted, slots 2 and 3 move to 1 and 2, and slot 3 is cleared.
void TGetFormularPrinter::DeleteFormular(const QString& formName) {
  const int at = FindUsed(formName);
  if (at < 0) return;
  for (int i = at; i + 1 < FCount; ++i) FSlots[size_t(i)] = FSlots[size_t(i + 1)];
  FSlots[size_t(FCount - 1)].Clear();
  --FCount;
}

// Looks the printer up again at each call, so one added or removed since Load is noticed; the new
// index is kept in the slot. The search goes on past a record whose printer is missing, as a file
// may hold the same form twice.
bool TGetFormularPrinter::HasFormularPrinter(const QString& formName) {
  bool found = false;
  for (int i = 0; i < FCount; ++i) {
    TFormularPrinterRec& slot = FSlots[size_t(i)];
    if (slot.FormName() != formName) continue;
    const int index = IndexOfPrinter(slot.PrinterName());
    slot.SetPrinterIndex(index);
    if (index >= 0) {
      found = true;
      break;
    }
  }
  return found;
}

int TGetFormularPrinter::IndexOfPrinter(const QString& printerName) const { return TPrinters::IndexOf(printerName); }

void TGetFormularPrinter::GetFormularRecord(const QString& formName, TFormularPrinterRec& record) const {
  record.Clear();
  const int at = FindUsed(formName);
  if (at >= 0) record = FSlots[size_t(at)];
}

// Slots count from 1 here, so 1 reads FSlots[0]. A number out of range yields a cleared record.
void TGetFormularPrinter::GetRecordByIndex(int slot, TFormularPrinterRec& record) const {
  record.Clear();
  if (slot >= 1 && slot <= MaxRecords) record = FSlots[size_t(slot - 1)];
}

void TGetFormularPrinter::ImportFile(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return;
  // Compared both as given and as absolute paths, ignoring case, so that a relative path to the
  // current file is recognised too.
  if (fileName.toLower() == FFileName.toLower() ||
      QFileInfo(fileName).absoluteFilePath().toLower() == QFileInfo(FFileName).absoluteFilePath().toLower()) {
    Messages::ShowError(QStringLiteral("Die gewählte Datei ist die momentane Konfigurationsdatei\r\n"
                                       "und kann nicht importiert werden."));
    return;
  }
  // As used records are packed, the slots from the first blank one onwards are free and can be
  // filled in turn.
  int slot = -1;
  for (int i = 0; i < MaxRecords && slot < 0; ++i)
    if (TFormularPrinterRec::Trim(FSlots[size_t(i)].FormName()).isEmpty()) slot = i;
  bool failed = false;
  QFile file(fileName);
  if (slot >= 0) {
    if (!file.open(QIODevice::ReadOnly)) {
      failed = true;
    } else {
      const qint64 size = file.size();
      while (file.pos() < size && slot < MaxRecords) {
        TFormularPrinterRec record;
        const qint64 got = file.read(reinterpret_cast<char*>(record.Bytes.data()), TFormularPrinterRec::Size);
        if (got <= 0) {
          failed = true;
          break;
        }
        if (!record.IsUsed()) continue;
        const QString name = record.FormName();
        bool present = false;
        // Checks every slot instead of the first FCount, since records taken over in this run are
        // not counted there. A form that occurs twice in the imported file is therefore reported
        // the second time.
        for (int i = 0; i < MaxRecords && !present; ++i) present = FSlots[size_t(i)].FormName() == name;
        if (present) {
          Messages::ShowError(QStringLiteral("Das Formular \"%1\" existiert bereits.").arg(TFormularPrinterRec::Trim(name)));
          continue;
        }
        record.SetPrinterIndex(IndexOfPrinter(record.PrinterName()));
        FSlots[size_t(slot++)] = record;
      }
      file.close();
    }
  }
  Messages::ShowInformation(QStringLiteral("Importvorgang abgeschlossen."));
  if (failed) Messages::ShowError(QStringLiteral("Der Import von Formulardaten ist fehlgeschlagen."));
}

// Returns false, with both outputs untouched, when the form has no record or its printer is not
// found. Either pointer may be null if that result is not wanted.
bool TGetFormularPrinter::SettingsFor(const QString& formName, QString* printer, TPrintSettings* settings) {
  if (!HasFormularPrinter(formName)) return false;
  TFormularPrinterRec record;
  // HasFormularPrinter has just refreshed the indexes up to its hit, so the first one that is not
  // negative belongs to the record it found.
  for (int i = 0; i < FCount; ++i)
    if (FSlots[size_t(i)].FormName() == formName && FSlots[size_t(i)].PrinterIndex() >= 0) {
      record = FSlots[size_t(i)];
      break;
    }
  const QString name = TPrinters::Printers().value(record.PrinterIndex());
  if (printer) *printer = name;
  if (settings) {
    const TPrinterCaps caps = TPrinters::Capabilities(name);
    *settings = TPrintSettings();
    const int windows = TPaperTable::WindowsCode(record.PaperSize());
    settings->PaperCode = windows > 0 ? windows : 0;
    const int bin1 = BinCode(record.Tray1());
    const int bin2 = BinCode(record.Tray2());
    // A tray is taken over only if this printer has it; otherwise the default from TPrintSettings
    // stays. Likewise an unknown paper size becomes 0, and a copy count of 0 or less becomes 1.
    if (caps.HasBin(bin1)) settings->FirstBin = bin1;
    if (caps.HasBin(bin2)) settings->NextBin = bin2;
    settings->Copies = record.Copies() > 0 ? record.Copies() : 1;
  }
  return true;
}

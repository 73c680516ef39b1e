#pragma once
// The data import's work without a display: the data kinds and their target files, the preset
// file (*.IMP), the columns of a source line, a mapping line applied to a target's record
// buffer, the completion of a record by its kind and the import of a whole file. The window
// (Import.h) asks the user and shows what this gives; tests drive this half directly.
//
// Guarantees:
// - An import is all or nothing. A check pass first applies every mapping to every data line
//   without writing; a number field given no number, an address without its kind letter "KZ",
//   a text the target file's character set cannot hold or a mapping without a column number is
//   a fault "Zeile <n>: <Grund>", and with any fault nothing is written. The write pass then
//   runs as one engine transaction of the run's own client: a record already there (status 5)
//   is warned about once and skipped; any other failing status, a cancel or a stop aborts the
//   transaction, and nothing of the file stays.
// - Keys 0 of the supplier prices and the maintenance files allow equal values; an equal key
//   counts there as a record already there (with "Datenpflege zulassen" the supplier price is
//   updated), so that importing a file twice never doubles its records.
// - A preset is written whole (QSaveFile).
// Caveats: one run at a time per object, on the thread that made it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

#include "ImportMapping.h"

class TDMGeraet;
class TForm_Controll;
class TGetFir_Para;
class TVAccess;

namespace DatenImp {

// The data kinds in the order of "Datenart:".
enum TDataKind : int {
  dkKunden = 0,
  dkLieferanten,
  dkPersonal,
  dkMaterial,
  dkLeistungen,
  dkLangtexte,
  dkLieferantenpreise,
  dkWartungsprojekte,
  dkWartungsstandorte,
  dkWartungsanlagen,
  dkWartungsvertraege,
  dkGeraetedaten,
  dkMessdaten,
  dkKindCount
};

// "Kunden", "Lieferanten", … "Messdaten".
const QStringList& KindItems();
// The kind of an item text; -1 for none.
int KindOfItem(const QString& item);
// The file number of the kind's target (TForm_Controll::OpenTable); -1 for no kind.
int TargetFileNumber(int kind);
bool IsAddressKind(int kind);
// Whether an equal key 0 is found by a read before the insert (keys that allow duplicates).
bool KeyAllowsDuplicates(int kind);

// The preset file: eight lines, then the mapping lines.
struct TPreset {
  QString Kind;             // the item text of "Datenart:"
  QString Source;           // the data source file
  QString Mask;             // the device or measurement mask (name only), after "#" in line 2
  QString Separator = QStringLiteral(";");  // the combo text ("TAB" for the tab character)
  int StartLine = 0;        // "ab Zeile lesen:"
  bool FirstLineData = false;  // "1. Zeile enthält Daten"
  bool DosWin = false;      // "Dos->Win Konvertierung "
  bool Quotes = false;      // "Alphanum. Werte in \""
  bool Wage = false;        // "Lohnpreis berechnen"
  QStringList Mappings;

  QStringList Lines() const;
  // Flags are set only by a line that is exactly "True"; a start line that is no number is 0.
  static TPreset FromLines(const QStringList& lines);
};

// Writes the preset whole; false with the German reason in Error.
bool WritePreset(const QString& path, const TPreset& preset, QString* error);
bool ReadPreset(const QString& path, TPreset* preset, QString* error);

// The text of field N (from 1) of Line: a double quote becomes a blank with Quotes, CR and LF
// always; empty beyond the line's fields.
QString GetColumn(QStringView line, int n, QChar separator, bool quotes);
// Cuts the first field off Line, trimmed; double quotes removed with Quotes, CR and LF always.
QString TakeField(QString& line, QChar separator, bool quotes);
// The source column list of a caption line: "00 | KONSTANTE", then "01 | <caption>", ….
QStringList SourceColumns(const QString& captionLine, QChar separator, bool quotes);
// The number of lines before the first data line: a start line N ≥ 2 skips N lines, and
// without "1. Zeile enthält Daten" one more is skipped. For the captions, the same without the
// extra line.
int LinesBeforeData(int startLine, bool firstLineData);
int LinesBeforeCaptions(int startLine);

// The device kinds' letter in the device-data file: "G" or "M"; none for the other kinds.
QString DeviceLetter(int kind);
// A target of a device mask's field: "NN T WW caption" (entry from 1, type letter, width).
bool IsSlotTarget(const QString& target);
// The target list of a loaded mask: one item per data field of the form, in file order.
QStringList DeviceTargets(const TDMGeraet& devices);

// Discount := (1 − P ÷ L) × 100 when the discount is 0 and P and L are not.
void CalcDiscount(TVAccess& target, const QString& discount, const QString& purchase, const QString& list);

// The six lines of the message for an address without "KZ".
QString MissingKzText();
QString DuplicateText();          // "Datensatz schon angelegt!\rLöschen Sie die bereits übernommenen Daten!"
QString NothingTakenText();       // "Es wurden keine Daten übernommen."
QString AbortText(int line, int status);
QString TooManyLinesText();       // "Die Datei hat mehr als 1000000 Datenzeilen."
QString SourceMissingText();      // "Datenquelle nicht gefunden!"

struct TOptions {
  int Kind = dkKunden;
  QString Separator = QStringLiteral(";");
  int StartLine = 0;
  bool FirstLineData = false;
  bool DosWin = false;
  bool Quotes = false;
  bool Wage = false;          // "Lohnpreis berechnen" (Material, Leistungen)
  bool Maintenance = false;   // "Datenpflege zulassen" (Material, Lieferantenpreise)
  // From the company parameters (TakeCompanyParameters): the default revenue account, the
  // wage rate and the choice of the supplier's name.
  QString RevenueAccount;
  double WageRate = 0;
  int Anschrift12 = 0;
  QString Mask;               // the device or measurement mask (Gerätedaten, Messdaten)
  // The long texts' wrap font size: LTInitSize when the company sets LTnoZoom, else 0 for the
  // memo's own font.
  int LongTextPointSize = 0;
  static TOptions FromPreset(const TPreset& preset);
  void TakeCompanyParameters(TGetFir_Para& para);
};

struct TResult {
  enum TOutcome { roDone, roChecked, roFaults, roAborted, roCancelled, roUnreadable };
  TOutcome Outcome = roDone;
  int Taken = 0;      // records written
  int Existing = 0;   // lines skipped as already there
  QStringList Faults; // "Zeile <n>: <Grund>", at most kMaxFaults
  int FaultCount = 0; // all faults found
  int AbortLine = 0, AbortStatus = 0;
  QString Message;    // what the user is told at the end
};

// The lines a long text falls into in the window's hidden 250-pixel memo (word-wrapped, a word
// wider than the memo broken where it no longer fits; every paragraph at least one line), in
// the application's font or at PointSize when that is above 0. Needs a Qt GUI application.
QStringList MemoLines(const QString& text, int pointSize);

class TRun {
 public:
  static constexpr int kMaxFaults = 100;
  static constexpr int kMaxLines = 1000000;
  static constexpr int kMaxMegabytes = 512;

  // Opens the kind's target (and what it needs) through FormControll on a client of its own.
  // Device data needs the program-wide FormControll (the device module opens through it).
  explicit TRun(TForm_Controll& formControll);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // Called after every line of either pass with the line number and the line count; returning
  // true cancels the import (nothing is written).
  std::function<bool(int line, int lines)> OnLine;

  // Checks the file, then writes it in one transaction. The messages are shown through
  // Messages (the duplicate warning once, the faults, the end).
  TResult Import(const QString& sourcePath, const QStringList& mappings, const TOptions& options);
  // The import's work on lines already read (without the message boxes): the lines of the
  // file in order, LineNumber of the first one given.
  TResult ImportLines(const QStringList& lines, int firstLineNumber, const QStringList& mappings,
                      const TOptions& options);

  // The target of the kind, open on the run's client (nullptr when it cannot be opened).
  TVAccess* Target(int kind);
  QByteArray ClientId() const { return FClientId; }
  // The device module on the run's client with the mask of Options loaded (nullptr with the
  // reason when the mask cannot be loaded).
  TDMGeraet* Devices(const QString& mask, QString* error);

  // One mapping applied to the target's buffer for a data line; false with the reason when
  // the value does not fit the field (no number for a number field, a character the file's
  // character set lacks, an unknown field). An empty value writes nothing.
  bool ApplyMapping(TVAccess& target, int kind, const ImportMapping::TMapping& mapping, QStringView line,
                    const TOptions& options, QString* fault);
  // The completion of the kind (discount, factor, revenue account, wage prices).
  void Complete(TVAccess& target, int kind, const TOptions& options);

 private:
  struct TFiles;
  int WritePass(const std::vector<QString>& lines, int firstLineNumber,
                const std::vector<ImportMapping::TMapping>& mappings, const TOptions& options, TResult* result,
                int* failedLine);
  int StoreLine(TVAccess& target, const QString& line, const std::vector<ImportMapping::TMapping>& mappings,
                const TOptions& options, bool* existing);
  int Transaction(int op);
  bool ApplySlot(const QString& target, QString value, QString* fault);

  TForm_Controll& FFormControll;
  QByteArray FClientId;
  std::unique_ptr<TFiles> F;
  QString FSupplierNumber;
  QString FSupplierName;
  bool FSupplierLooked = false;
  std::unique_ptr<TDMGeraet> FDevices;
  QString FMask;
};

}  // namespace DatenImp

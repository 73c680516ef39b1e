#pragma once
// The position import's work without a display: the position buffer, the presets (*.PIM), the
// reading of a delimited file through the preset's mappings into buffer and preview text, the
// clipboard layout and the transfer of the buffer to the page editor's callbacks. The window
// (PosImport.h) shows what this gives and asks the user; tests drive this half directly.
//
// Guarantees:
// - A read either fills the buffer with every data line of the file or leaves it empty: a
//   quantity that is no number, a mapping without a column number or a file over
//   kMaxPositions data lines stops it with a German message naming the line (or mapping).
// - The source file named in a preset is looked for in the data-exchange folder when it is
//   relative; a drive letter or network name is refused, never guessed.
// - A preset is written whole (QSaveFile): another process reading it meanwhile sees the old
//   or the new text, never a part.
// - The source is deleted (when the preset says so) only after a transfer that took every
//   entry of it.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "ImportMapping.h"
#include "PosImportCall.h"

class QObject;

// One position of the buffer.
struct TTransRecord {
  QString Kennzeichen;  // at most 1 character: the article kind letter
  QString Nummer;       // at most 15
  QString Einheit;      // at most 5
  QString Bezeichnung;
  double Menge = 0;
  double EK = 0;
  double VK = 0;
  QString Lagerplatz;   // at most 15 (clipboard only)
};

// What a preset holds, as the settings panel shows it.
struct TPosImpSettings {
  QString Voreinstellung;  // line 1: the preset's path when it was saved
  QString Datenquelle;
  QString Trennzeichen = QStringLiteral(";");
  bool LoeschDat = false;  // "Datei nach Übernahme löschen"
  bool Quotes = false;     // "Alphanum. Werte in \""
  bool DosWin = false;     // "Dos->Win Konvertierung "
  bool NumPoint = false;   // "Num. Werte mit '.'"
  int AbZeile = 0;         // "Ab Zeile:" 0 … 5
  QStringList Mappings;    // the mapping list
};

namespace PosImport {

inline constexpr int kMaxPositions = 5000;
inline constexpr int kMaxFileMegabytes = 16;
inline const QString kDefaultPreset = QStringLiteral("DEFAULT.PIM");
inline const QString kClipboardHeader = QStringLiteral("ARTIKEL;MENGE;PREIS;ARTIKELNUMMER;LAGERSTELLPLATZ");

// The targets of the mapping lists, in the list's order.
const QStringList& TargetNames();

// Whether line 1 of a preset puts it in XML mode: its file-name part is "VORLEK.PIM".
bool IsXmlPresetName(const QString& line1);

// Parses a preset's lines into Settings; XmlMode says whether only lines 1 and 2 were used.
// False when the preset lacks a line it needs or its start line is no number; Settings then
// holds what was read so far.
bool ParsePreset(QStringList lines, TPosImpSettings* settings, bool* xmlMode);
// The preset text of the settings with FileName as line 1 (CR LF lines, flags "True"/"false").
QString PresetText(const TPosImpSettings& settings, const QString& fileName);
// Writes the text whole; false with a German reason.
bool WritePresetFile(const QString& path, const QString& text, QString* error);
// The lines of a preset file (Windows code page unless UTF-8); false when it cannot be read.
bool ReadPresetFile(const QString& path, QStringList* lines);

// The data-exchange folder from the company path Pfad23: native, with a trailing "/", below
// the program's root when relative; empty with "Der Pfad <Pfad> kann auf diesem System nicht
// verwendet werden." for a drive letter or network name.
QString ExchangeFolder(const QString& pfad23, const QString& rootDir, QString* error);
// The *.PIM files of the folder sorted by name (letter case ignored), at most Max.
QStringList PresetFiles(const QString& folder, int max = 14);

// Step of the transfer: the designation as a first text (at most two lines of 40 joined by
// CR) and a long text.
void SplitDesignation(const QString& designation, QString* text1, QString* longText);

// The preview line of an entry.
QString PreviewLine(const TTransRecord& r);

// The article callback on the call, when assigned; ArticleTaken is cleared before and read
// after. True when the element was taken.
bool DoFoundArticle(TPosImpCall& call, QObject* sender, int kind, const QString& positionRef, QChar kindChar,
                    const QString& number, const QString& unit, const QString& text1, const QString& text2,
                    const QString& storagePlace, const QString& longText, double quantity, double purchasePrice,
                    double salesPrice, double time, bool keepTexts);
// The element callback of an LTZ line, when assigned; true when the element was taken.
bool DoLtzLine(TPosImpCall& call, QObject* sender, const QString& kindText, const QString& number,
               const QString& text, double quantity, double time);

}  // namespace PosImport

// Called while long work runs: done of total; the window serves its events from here.
using TPosImpPace = std::function<void(int done, int total)>;

class TPosImportLogic {
 public:
  TPosImpSettings Settings;
  QString ExchangeDir;  // native, trailing "/"; empty: the path could not be used
  bool XmlMode = false;
  std::vector<TTransRecord> Buffer;  // NextRecord is Buffer.size() + 1
  // The native path of the file the buffer was read from (empty: clipboard or nothing).
  QString BufferSource;

  int NextRecord() const { return int(Buffer.size()) + 1; }

  // The source's native path: a relative name inside ExchangeDir. Empty with a German reason
  // when the name cannot be used here.
  QString SourcePath(QString* error) const;

  // Loads a preset file into Settings (and XmlMode). Nothing when the file does not exist
  // (false, no error); a preset that cannot be read: false with "Fehler beim Einlesen der
  // Voreinstellungsdatei.", Settings keep what was read.
  bool LoadPreset(const QString& path, QString* error);

  // The source list of the settings panel: "00 | KONSTANTE" and one item per field of the
  // source's first line. False with the report of a missing or blank source (or a file that
  // cannot be read); the list is then empty.
  bool ReadSourceColumns(QStringList* items, QString* report) const;

  struct TReadResult {
    bool Ok = false;
    QString Preview;  // the preview text (lines joined by LF)
    QString Error;    // German; empty when Ok
  };
  // Reads the source into the buffer through the mappings; the buffer is emptied first and
  // stays empty on any error.
  TReadResult ReadImportFile(const TPosImpPace& pace = {});

  // The clipboard text in its five-column layout into the buffer. Error is one of the three
  // clipboard messages; Preview is the text shown (empty after an error).
  TReadResult ReadClipboard(const QString& text);

  struct TTransferResult {
    int Done = 0;   // entries taken
    int Total = 0;
    bool Complete = false;
  };
  // Hands the buffer position by position to the call's article callback; stops when an
  // entry is not taken, the editor sets StopImport or the callback throws.
  TTransferResult Transfer(TPosImpCall& call, QObject* sender, const TPosImpPace& pace = {});

  // After a complete transfer: deletes the source when the preset says so. False with a
  // German reason when it could not be deleted.
  bool DeleteSourceAfterTransfer(QString* error);

  static QString NoSourceText();
  static QString SourceNotFoundText(const QString& name);
  static QString TooManyLinesText(int lines);
  static QString AbortedText(int done, int total);
};

#pragma once
// UGL and UGS files into the open document: the whole file is decoded first (a bad number
// lists its line and nothing is handed over), then each article is looked up in the material
// file and handed to the page editor as a position or as a line of an existing position's
// parts list, with a report for the notice window.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "WholesalerLines.h"

class TImportTextFile;

namespace WholesalerImport {

inline constexpr int kMaxFileMegabytes = 16;

// Every article line of the file (UGL: "POA" lines; UGS: "A" lines in the wholesaler's
// columns). False when a line holds a bad number: Bad lists every such line, Lines is empty.
bool DecodeFile(TImportTextFile& file, bool ugs, std::vector<TWholesalerLine>* lines, QStringList* bad);

}  // namespace WholesalerImport

// The options of one run, as the options dialog gives them.
struct TWholesalerOptions {
  bool Ugs = false;
  QChar SupplierMark;        // null: none
  QString SupplierAccount;
  bool ShortTexts = true;    // "UGL-Kurztexte übernehmen."
  bool ForeignMaterial = true;  // "Auch Daten übernehmen, die nicht in den Stammdaten existieren."
  bool IntoPartsLists = true;   // "Daten in die Stückliste vorhandener Positionen übernehmen."
  QString FileName;          // lower case, as the report names it
};

// What the editor answered to one article.
struct TWholesalerAnswer {
  bool Taken = false;
  bool PositionFound = true;
  bool StopImport = false;
};

// The run without a display: the window gives it the material look-up and the editor's
// callback; the report goes into Report, the preview lines into Preview.
class TWholesalerRun {
 public:
  struct TMaster {
    QString Bezeichn, Bez2;
  };
  // Looks the (marked) number up in the material file; false when it is not there.
  std::function<bool(const QString& number, TMaster* master)> LookupMaterial;
  // OnFoundArticle: Kind 0/1/2/3, the article (null for Kind 1 and 3), KeepTexts.
  std::function<TWholesalerAnswer(int kind, const TWholesalerLine* article, bool keepTexts)> FoundArticle;
  // Called after each line (progress, events).
  std::function<void(int done, int total)> Pace;

  TWholesalerOptions Options;
  QStringList Report;   // the notice window's lines
  QStringList Preview;  // the preview's lines
  int Read = 0, Taken = 0, NotInMaster = 0;
  bool PartsListChanged = false;

  // Hands the decoded lines over; the report's head, lines and end as the notice window shows
  // them.
  void Run(const std::vector<TWholesalerLine>& lines);

  // The preview line of an article.
  static QString PreviewLine(const TWholesalerLine& l);
};

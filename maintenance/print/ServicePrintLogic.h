#pragma once
// What the contract print and the customer-service print compute without a display: the letter
// a picked form proposes, the sum text, the walk over a device's articles, the entry list of a
// planning window, the device data sheet's labels, the address block of a page header and the
// filling of a letter band.
//
// The article walk and the letter band read through the window's own record-access controls;
// nothing here writes a record.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;
class TDMGeraet;
class TVAccess;

namespace report {
class TQRCustomBand;
class TQRPrintable;
}  // namespace report

namespace ServicePrint {

// The contract letter of a picked form file (a name or a path): with FromFormName the file
// name without its last four characters plus ".RTF"; otherwise "AnlageWartungsvertrag.RTF"
// for a name holding "WL_V_", else "Wartungsvertrag.RTF".
QString ContractLetter(const QString& formFile, bool fromFormName);
// The notice letter: with FromFormName as above; otherwise "Benachrichtigung.RTF" for a file
// name starting with "WP_KDN", else "Kundendienst.RTF".
QString ServiceLetter(const QString& formFile, bool fromFormName);
// The article sum as the sum band shows it: fixed point, 2 decimals, decimal comma ("35,75").
QString SumText(double value);
// The device's installation note: Konto (4), StOrtNr (4), ANLNr (3), each cut or padded to its
// width, + ".TXW".
QString NoteFileName(const QString& konto, const QString& stOrtNr, const QString& anlNr);

// The device's articles (KZ_WAL) in position order, with their total.
class TArticleWalk {
 public:
  TVAccess* Articles = nullptr;
  TVAccess* Project = nullptr;
  TVAccess* Site = nullptr;
  TVAccess* Device = nullptr;

  bool FirstArticle = true;
  bool MoreArticles = false;
  bool HeadPending = true;
  double Sum = 0;

  // Before a run (or an entry): the sum cleared, the first article probed; MoreArticles says
  // whether the device has one, and the next Next() starts from the first again.
  void Start();
  // The next article of the device into the article control: true when it belongs to the
  // device (its GES, rounded to cents, is added to the sum); false ends the walk.
  bool Next();

 private:
  bool FLastRead = false;
};

// The entries a planning window hands over: "S" + counter for a selected one, "-" + counter
// otherwise, in grid order.
class TEntryList {
 public:
  QStringList Entries;
  bool OnlySelected = false;
  int Position = 0;

  // The counter of the next entry from Position on (selected ones only with OnlySelected);
  // Position moves behind it. False when none is left.
  bool Next(int* counter);
  int SelectedCount() const;
};

// The labels of a device data sheet ("Geraet"): the captions as designed are kept the first
// time and put back before every fill, so each entry starts from the design.
class TDeviceSheet {
 public:
  // Restores (or first records) the designed captions of the band's labels.
  void Restore(report::TQRCustomBand* band);
  // Fills the coded labels ("#A<n>" the n-th entry's caption, "#G<n>" the n-th data field of
  // a type, the last such field in the form giving the value) from the module's form and
  // block; true when at least one label carried a code.
  static bool Fill(report::TQRCustomBand* band, const TDMGeraet& module);
  // The value text of "#G<n>" (empty when no field of any type has that rank).
  static QString FieldText(const TDMGeraet& module, int n);
  void Reset() { FCaptions.clear(); FBand = nullptr; }

 private:
  report::TQRCustomBand* FBand = nullptr;
  std::vector<QString> FCaptions;
};

// The six address lines of a notice's page headers, and how their labels close up.
//
// Block 1 is the header of an entry's first page, block 2 that of its second page; the
// third and later pages use block 2. The first time a block's header band is filled, its six
// labels' tops and heights as designed are recorded (a band printed again, as a preview's
// print does, starts from them, not from where the last letter left its labels); the block
// may close up only when all six labels are there and each stands within 5 pixels of the
// first line's left edge. A block
// that may close up hides its empty lines and moves the lines below up by their heights; one
// that may not keeps every label where it was designed and shows it.
class TAddressBlock {
 public:
  using TLines = std::array<QString, 6>;
  using TNames = std::array<QString, 6>;
  static TNames OperatorNames();
  static TNames BillingNames();
  static TNames AddressNames();

  // At the run's start.
  void ResetRun();
  // Puts the lines into the band's labels named by Names (VarName, trimmed, upper-cased);
  // Page is the entry's page number (1, 2, ...).
  void Apply(report::TQRCustomBand* band, int page, const TLines& lines, const TNames& names);
  bool MayCloseUp(int block) const { return FBlocks[size_t(block)].MayCloseUp; }

 private:
  struct TBlock {
    QPointer<report::TQRCustomBand> Band;
    bool Recorded = false;
    bool MayCloseUp = false;
    std::array<double, 6> Top{}, Height{};
  };
  std::array<TBlock, 2> FBlocks;
};

// The labels of the band whose VarName (trimmed, upper-cased) is that name.
std::vector<report::TQRPrintable*> LabelsNamed(report::TQRCustomBand* band, const QString& upperName);

// Filling a letter band: the letter loaded, merged by Merge (false: the merge failed, the
// letter stays out) and put into every TZRRichText of the band whose VarName is Target.
enum class TLetterResult { Filled, Missing, Unreadable, MergeFailed, NoTarget };
struct TLetterFill {
  QString FileName;  // as the window holds it; a name without folder lies in the document folder
  QString Target;    // "TxtTextzeile" or "Anlagennotiz"
  std::function<bool(QTextDocument* doc, QString* error)> Merge;
  // The letter as read before in this run (filled by the first call that reads it), so that
  // a run of many letters reads and parses the file once.
  std::shared_ptr<QTextDocument>* Loaded = nullptr;
  // The letter's file as found before in this run: while it is there, the folder is not
  // searched again for it.
  QString* FoundPath = nullptr;
};
TLetterResult FillLetterBand(report::TQRCustomBand* band, const TLetterFill& fill, QString* error);

}  // namespace ServicePrint

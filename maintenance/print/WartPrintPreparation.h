#pragma once
// The parts of the maintenance print windows' frame that need no display: the preparation of
// the picked form (labels bound to the window's record-access controls, the named bands held
// aside in a holder so that the window's data handler prints them one at a time, the
// printer's settings), the page headers, the operator block of a page header, and the record
// reads of the windows.
//
// Bands move between the report and the holder; they are never copied, so layout, fonts and
// elements stay as designed. The holder is made anew at every preparation and lives until
// the next one (or the preparation's end), so bands handed out stay valid meanwhile. Bands
// are named by their Hint, compared exactly.

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "DocPrintBinding.h"
#include "QuickRep.h"

class TVAccess;
class TZRGetReport;
class TZRHostForm;
class TZRQuickRep;

class TPrintPreparation {
 public:
  explicit TPrintPreparation(TZRGetReport& finder);
  ~TPrintPreparation();

  // The window's named bands, held aside by every preparation.
  QStringList NamedBands;
  // Label base name ("Projekte", "Standorte", ...) -> the window's record-access control.
  QHash<QString, TVAccess*> Controls;
  // The report's events as the window sets them (empty ones stay unset).
  struct TEvents {
    std::function<void(report::TQuickRep* report, bool& printReport)> BeforePrint;
    std::function<void(report::TQuickRep* report, bool& moreData)> NeedData;
    std::function<void(report::TQuickRep* report)> StartPage, EndPage, AfterPreview;
  } Events;
  // Around the form's load (a window that must not hear the finder's item click meanwhile).
  std::function<void()> BeforeLoad, AfterLoad;

  // The picker's selector letter; it chooses the form files offered ("K" -> "WP_K*.WRL", ...).
  void SetPrintKind(QChar kind);
  QChar PrintKind() const { return FPrintKind; }
  // The category "Wartungsliste" in the company's forms directory, no document name; with
  // SelectFirst the first form of the list is selected and loaded.
  void SetReportCategory(bool selectFirst = true);

  // Loads the picked form, binds its labels, makes a new holder with the named bands and sets
  // the events and the printer's settings. False without a form (nothing else happens).
  bool PrepareReport(const DocPrintBinding::TBindPrinter& printer);

  // The held band of that name (null when there is none); with Take it leaves the holder, and
  // the caller adds it to the report.
  report::TQRCustomBand* TakeBand(const QString& name, bool take);
  // Moves the report's first band of the type (and name, any when empty) to the holder; the
  // band moved, or null.
  report::TQRCustomBand* ParkBand(report::TQRBandType type, const QString& name = QString());
  // A data request's way to print a named band: the report's first detail band is parked, the
  // named band taken and added to the report. The band, or null when the form lacks it.
  report::TQRCustomBand* PlaceBand(const QString& name);
  // Whether the prepared form has a band of that name (held or in the report).
  bool HasBand(const QString& name) const;

  TZRQuickRep* Report() const { return FReport; }
  TZRQuickRep* Holder() const { return FHolder.get(); }
  TZRHostForm* HostForm() const { return FHost.get(); }

 private:
  TZRGetReport& FFinder;
  QChar FPrintKind = QLatin1Char(' ');
  std::shared_ptr<TZRHostForm> FHost;
  TZRQuickRep* FReport = nullptr;
  std::unique_ptr<TZRQuickRep> FHolder;
};

// The page headers: "PageHeader" on page 1, "2.PageHeader" on every later page, each only when
// the form has it. The window calls StartPage and EndPage from the report's page events
// (and Reset before every run, or before every letter of a window that counts per letter).
class TPageHeaderSwitch {
 public:
  explicit TPageHeaderSwitch(TPrintPreparation& preparation) : FPreparation(preparation) {}
  int Page = 0;
  // Called with a header band before it is added (the operator block, the page number).
  std::function<void(report::TQRCustomBand* header, int page)> OnHeader;
  void Reset() { Page = 0; }
  void StartPage();
  void EndPage();

 private:
  void Switch(const char* name);
  TPrintPreparation& FPreparation;
};

// The six operator lines of a page header (labels by VarName, trimmed and upper-cased:
// "BETREIBERNAME1" ... "BETREIBERNAME4", "BETREIBERSTRASSE", "BETREIBERORT"): empty name lines
// are hidden and the lines below close up.
class TOperatorBlock {
 public:
  using TValues = std::array<QString, 6>;
  static constexpr std::array<const char*, 6> kNames = {"BETREIBERNAME1", "BETREIBERNAME2", "BETREIBERNAME3",
                                                        "BETREIBERNAME4", "BETREIBERSTRASSE", "BETREIBERORT"};
  // The project's BetreiberName1-4, BetreiberStrasse, BetreiberORT, trimmed.
  static TValues ProjectValues(const TVAccess& project);

  // Contract print and flat-rate invoices: the six lines start from the designed layout (the
  // tops recorded the first time the band is seen), all visible; then the lines with base
  // name "Projekte", in the band's order, with a shift that starts at 0 at "BETREIBERNAME1":
  // an empty name line is hidden and the shift grows by its height, a name line with a value
  // and the street and place lines move up by the shift.
  void Arrange(report::TQRCustomBand* band, const TValues& values);
  // Form letters: on a letter's first page the lines close up from the designed layout and
  // keep their positions; on the following pages (the same band or another one, such as
  // "2.PageHeader") each is shown when it has a value and stands at its first-page position
  // less the first line's, so that the block keeps the spacing of page 1 with its first line
  // at the band's top.
  void ArrangeLetterPage(report::TQRCustomBand* band, const TValues& values, bool firstPage);

 private:
  void Designed(report::TQRCustomBand* band);
  QPointer<report::TQRCustomBand> FBand;
  std::map<report::TQRPrintable*, double> FDesignedTop;
  std::map<QString, double> FLetterTop;
  double FLetterBase = 0;
};

// The record reads of the print windows on their record-access controls (project, site,
// device, contract). A site, device or contract read with an empty last key value finds the first record of its parent
// (get greater-or-equal) and counts only when the record's parent keys are those asked for; a
// read that finds nothing leaves the buffer empty, never another parent's record.
class TWartPrintReads {
 public:
  enum class TVariant {
    List,    // maintenance lists: project, site, device reads clear the lower levels too
             // (not for the print kind 'f'); a project number of 0 or less reads nothing
    Letter,  // form letters and flat-rate invoices: each read clears its own buffer
  };
  TVAccess* Project = nullptr;
  TVAccess* Site = nullptr;
  TVAccess* Device = nullptr;
  TVAccess* Contract = nullptr;
  TVariant Variant = TVariant::Letter;
  QChar PrintKind = QLatin1Char(' ');
  // A run that only reads (a list) may keep what it read: a record asked for again comes from
  // the run's own copy instead of its file. ClearCache starts a run afresh.
  bool CacheRecords = false;
  void ClearCache() {
    for (auto& level : FCache) level.clear();
    for (auto& level : FRawCache) level.clear();
    FStore.clear();
  }

  bool ReadProject(const QString& konto);
  bool ReadSite(const QString& konto, const QString& stOrtNr);
  bool ReadDevice(const QString& konto, const QString& stOrtNr, const QString& anlNr);
  bool ReadContract(const QString& konto, const QString& stOrtNr, const QString& anlNr, const QString& vertragNr);
  // The four reads of an entry, each only while the one above found its record: what
  // ReadProject && ReadSite && ReadDevice && ReadContract leave, but a table below is cleared
  // only when its read is not reached, not again before each read above it. True when the
  // contract was read.
  bool ReadLevels(const QString& konto, const QString& stOrtNr, const QString& anlNr, const QString& vertragNr);

  // The same reads with the key values in a record's fields (a list's entry): Fields are the
  // source's numbers of its project, site, device and contract number (-1 where it has none).
  // Where the source's fields and the level's key fields are of one kind and size (whole
  // numbers, blank-padded texts) and the texts are printable ASCII, the key is laid out from
  // the source's bytes, as the texts would lay it out; else the reads above take the texts.
  // Either way the tables are left as the reads above leave them.
  struct TKeySource {
    const TVAccess* Table = nullptr;
    std::array<int, 4> Fields{-1, -1, -1, -1};
  };
  bool ReadProject(const TKeySource& source);
  bool ReadSite(const TKeySource& source);
  bool ReadDevice(const TKeySource& source);
  bool ReadLevels(const TKeySource& source);

 private:
  void ClearFrom(int level);
  bool Read(TVAccess* table, int level, const QStringList& keys);
  bool ReadFromFile(TVAccess* table, int level, const QStringList& keys);
  // A kept record; its bytes lie in the run's store.
  struct TCached {
    bool Found = false;
    const uint8_t* Data = nullptr;
    int Length = 0;
    int32_t Position = 0;
  };
  // The kept records' bytes, in blocks that never move (a run keeps thousands of records, each
  // would be an allocation of its own).
  class TStore {
   public:
    const uint8_t* Put(const uint8_t* data, size_t length);
    // The blocks stay for the next run: the memory is the process' already.
    void clear() {
      FUsed = 0;
      FFree = 0;
      FLarge.clear();
    }

   private:
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<uint8_t[]>> FBlocks;  // of kBlock bytes
    size_t FUsed = 0;                                 // blocks in use
    uint8_t* FNext = nullptr;
    size_t FFree = 0;
    std::vector<std::unique_ptr<uint8_t[]>> FLarge;  // records longer than a block
  };
  TStore FStore;
  // By level, then by the keys asked for (as texts, or as the key's bytes).
  std::array<QHash<QString, TCached>, 4> FCache;
  // The records of one level kept by a key's bytes (up to 16): open addressing, so that keeping
  // a record allocates nothing but its bytes.
  class TRawKept {
   public:
    static constexpr int kLongestKey = 16;
    // The record kept under the key, or with Fresh a new empty place for it; valid until the
    // next call.
    TCached& Place(const uint8_t* key, int length, bool& fresh);
    void clear();

   private:
    struct TSlot {
      std::array<uint8_t, kLongestKey> Key{};
      int Length = -1;  // free
      uint32_t Index = 0;
    };
    static size_t Hash(const std::array<uint8_t, kLongestKey>& key, int length);
    std::vector<TSlot> FSlots;
    std::vector<TCached> FKept;
  };
  std::array<TRawKept, 4> FRawCache;
  bool HitCache(const TCached& hit, TVAccess* table, int level);
  void Keep(TCached& c, const TVAccess& table, bool found);
  // How a level's key is laid out from a source's bytes, worked out once per source, table
  // and layouts.
  struct TRawSegment {
    int From = 0, To = 0, Size = 0;  // offsets in the source's and the table's buffer
    bool Text = false;
    int SourceField = -1, TableField = -1;
  };
  struct TRawPlan {
    const TVAccess* Source = nullptr;
    const TVAccess* Table = nullptr;
    uint64_t SourceStamp = 0, TableStamp = 0;
    std::array<int, 4> Fields{};
    bool Usable = false;
    int Segments = 0, Length = 0;
    std::array<TRawSegment, 4> Segment{};
  };
  std::array<TRawPlan, 4> FRawPlans;
  const TRawPlan& RawPlan(const TKeySource& source, const TVAccess* table, int level);
  bool ReadFrom(const TKeySource& source, int level);
  QStringList SourceTexts(const TKeySource& source, int level) const;
  // Within ReadLevels: the lower levels are left to their own reads.
  bool FChained = false;
  // The key fields' numbers in each level's table, taken once per table and layout.
  struct TKeyFields {
    const TVAccess* Table = nullptr;
    uint64_t Stamp = 0;
    std::array<int, 4> Number{};
  };
  std::array<TKeyFields, 4> FKeyFields;
  const std::array<int, 4>& KeyFields(const TVAccess* table, int level);
};

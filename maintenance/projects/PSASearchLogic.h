#pragma once
// The non-visual half of the project, site and device search panel (PSASearch.h): the listings
// and their sort choices, the per-user column layouts of "_KZWartV.INI" (3 listings x 10
// layout numbers, at most 25 columns each), the pick read from a row's numbers and its labels,
// and the reads of the three maintenance files that fill the panel's grids.
//
// Every read of the related records and of the restricted project list goes by key ranges
// with the numbers compared as values, so that a number or an account holding a quote or a
// blank cannot widen or break what is listed.

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

#include "IniFile.h"

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
class TField;
}  // namespace btrv

enum TPSAListing { psaProjects = 0, psaSites = 1, psaDevices = 2 };

// "Projekte", "Standorte", "Anlagen".
QStringList PSAListingNames();
// The sort choices of a listing (the texts of "Sortierung:").
QStringList PSASortChoices(int listing);
// The key and layout number of a sort choice (sites 4 -> 5, 5 -> 7, 6 -> 8); -1 when the
// listing has no such choice.
int PSAKeyOfSort(int listing, int sort);
// The kind text of a listing ("Projekte  ", ending in two blanks) and its pick letter.
QString PSAKindText(int listing);
QChar PSAPickLetter(int listing);
unsigned PSAFileNumber(int listing);  // 75, 76, 77

struct TPSAColumn {
  QString Field;
  int Width = 25;
};
using TPSALayout = QVector<TPSAColumn>;  // empty: no layout

constexpr int kPSAMaxColumns = 25;
constexpr int kPSAMaxFieldName = 30;

// The layouts of one user. Section names are the login name followed by " Tree", " COL" and
// " PSASuche"; keys are listing, layout number and column index in decimal ("0010").
class TPSALayouts {
 public:
  TPSALayouts(const QString& iniFile, const QString& userName);

  // Clears the layouts, writes the defaults for a user without "Anzahl 00" (the splitters keep
  // their designed positions then), else reads the splitters; then reads every layout. A
  // layout "Anzahl 0" with its one column is kept; entries past 25 are ignored.
  void Load();
  void WriteDefaults();
  const TPSALayout& Layout(int listing, int number) const;
  // Writes the layout under (listing, number) and holds it; the splitters are written too.
  void Save(int listing, int number, const TPSALayout& columns);
  // Writes the widths of the shown layout when one differs from the one held.
  bool SaveWidths(int listing, int number, const QVector<int>& widths);
  void SaveSplitters();

  int Splitter1 = 380, Splitter2 = 200;
  bool SplittersRead = false;
  TIniFile& Ini() { return FIni; }

 private:
  QString Section(const char* suffix) const { return FUser + QString::fromLatin1(suffix); }
  void AddSplitters(TIniBatch& batch) const;
  static QString Id(int listing, int number) { return QString::number(listing) + QString::number(number); }
  TIniFile FIni;
  QString FUser;
  TPSALayout FLayouts[3][10];
};

// The current pick: the texts of a row's project, site and device numbers.
struct TPSAPick {
  QString Project, Site, Device;
  bool Empty() const { return Project.trimmed().isEmpty(); }
};
// The pick from the three texts of a row (a text missing from the grid passed empty): nothing
// when one holds ':' (a group row) or all three are blank.
TPSAPick PSAPickOf(const QString& project, const QString& site, const QString& device);
// labPSAKey: "1.001.002", "Nichts ausgewählt."; labPSA: "-> Gewählte Anlage:" and so on.
QString PSAPickKeyText(const TPSAPick& pick);
QString PSAPickLabel(const TPSAPick& pick);
// The project number of a pick text, -1 when it is not a number.
int PSAProjectNumber(const QString& text);

// What a grid column shows for a field, by the field's type.
enum TPSAColumnKind { pckText, pckLookup, pckCheck, pckDate, pckBlob, pckButton };

// The three files of the panel, opened by number through the data module.
class TPSAData {
 public:
  explicit TPSAData(btrv::TDM_Btrieve& module);
  ~TPSAData();
  TPSAData(const TPSAData&) = delete;
  TPSAData& operator=(const TPSAData&) = delete;

  bool IsOpen() const { return FOpen; }
  btrv::TBTRVTable& Table(int listing) const;
  TPSAColumnKind ColumnKindForField(int listing, const QString& field) const;
  bool HasField(int listing, const QString& field) const;

  // Selects the key on the listing's table; false when the file has no such key.
  bool SelectKey(int listing, int key);
  // Every record of the listing in the order of the selected key: the texts of the fields.
  QVector<QStringList> ReadAll(int listing, const QStringList& fields);
  // The projects whose operator or billing recipient is the account (keys 2 and 4), in
  // project-number order, each once.
  QVector<QStringList> ReadCustomerProjects(const QString& account, const QStringList& fields);
  // The records of a listing belonging to a project (and a site when given), by key 0.
  QVector<QStringList> ReadRelatives(int listing, int project, const QString& site, const QStringList& fields);
  // The physical position of the record of those numbers in its file (0 when none).
  uint32_t PositionOf(int listing, int project, const QString& site, const QString& device);

 private:
  QStringList RowTexts(int listing, const QStringList& fields) const;
  std::unique_ptr<btrv::TBTRVTable> FTables[3];
  std::unique_ptr<btrv::TBTRVTable> FRelatives[3];  // the small grids' reads, apart from the listing's key
  struct TFieldCache {
    QStringList Names;
    std::vector<btrv::TField*> Fields;
    btrv::TField *Konto = nullptr, *Site = nullptr;
  };
  TFieldCache FRelativeFields[3];  // the fields of the small grids' last reads
  bool FOpen = false;
};

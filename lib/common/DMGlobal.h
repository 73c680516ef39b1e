#pragma once
// The data module of the document and the scheduling library: one database component and
// fixed-layout tables through which a library reaches the program's data files, and the
// library's own copies of the program-wide values (company number, tenant, root, data
// directory, company directories, company parameters). The values live in the library's own
// copy of the core (BTRVI), so nothing is shared in memory with the program that loaded it.
//
// Guarantees: tables are designed from the program's record layouts, so a library opens a
// file without reading the data root's dictionary; a file is named and created as the
// program's Btrieve data module does it (its naming and creation are reused, only the table
// of directories per file number is the libraries' own); a tenant name that is no plain name
// ("/", "\", "..", control characters) is refused, and a missing tenant file is not made
// (that would point the tenant at the default client's data): only the default database
// directory file is made when it is missing.
//
// Errors of the engine raise btrv::EBTRVException, failed conversions EConvertError, a refused
// or missing database directory file ELibraryDataError; the caller (the library's entry)
// reports them.

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>
#include <functional>
#include <stdexcept>

namespace libcommon {

// Which library the module serves: the directory table and the Word version differ.
enum class TLibraryVariant { Documents, Scheduling };

// A database directory file that cannot be used.
class ELibraryDataError : public std::runtime_error {
 public:
  explicit ELibraryDataError(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The company parameters of record 1 as the library keeps them (ReadSettings).
struct TLibrarySettings {
  bool UserLogin = false, IntMail = false;
  QString Steuernummer;                // at most 255
  std::array<QString, 11> EM;          // [1..10], units of measure, at most 6 each
  uint8_t Anschrift12 = 2;
  bool SchriftAenderung = false;
  double StdProTag = 8;
  int Zeilenabst = 1;
  int FibuMandant = 1;
  bool EuroKonv = false, Euro = false, EuroKZ = false;
  double EuroKurs = 1.95583;
  bool MitCU = false, Kupferinkl = false;
  double DEL1 = 0;
  uint8_t TimeSwitch = 0;
  bool OPSyska = false, MitPreisEinh = false, OhneLip = false, StlPreisInPos = false, Sicherung = false;
  bool NotMASOverWrite = false, TRMengen = false, KTinLT = false, StkMenge = false, LTnoZoom = false;
  int LTInitSize = 10;
  bool PosKopiemitMAS = false, SuchBaum = false;
  int SuchLaenge = 0;
  bool SuchLtx = false, SuchTrennung = false;
  int TrennAbLen = 0;
  bool FussLastPage = false, LastKomNr = false;
  bool StatLEI = false, StatMAT = false, StatLOHN = false, StatFRM = false, StatGER = false, StatSON = false;
  bool ErloseKtoSplitt = false;
  std::array<double, 6> MwStS{};       // [1..5]
  bool MwStPauschal = false;
};

// A field's value as text by field name; a null QString stands for a null or missing field.
using TFieldText = std::function<QString(const char* fieldName)>;

class TDM_Global {
  // First, so that the tables attached to its database component go before it.
  TLibraryVariant FVariant;
  btrv::TDM_Btrieve FBtrieve;

 public:
  // Clears the library's company directories and forms (each call reads its company's anew).
  explicit TDM_Global(TLibraryVariant variant);
  ~TDM_Global();  // closes the three company-file views
  TDM_Global(const TDM_Global&) = delete;
  TDM_Global& operator=(const TDM_Global&) = delete;

  TLibraryVariant Variant() const { return FVariant; }
  // The database component every table of the module uses (exclusive transactions, extended
  // field types, client identity 2, client application "AA", no dictionary updating).
  btrv::TBTRVDatabase& DBFMaster() { return FBtrieve.BTRVDatabase1; }

  // The tables. Documents: DOC (39), FKT (17), DEB (3), KRE (4), PER (5); scheduling: PER,
  // DEB, WSTo (76), WST (81), WPL (80), WPN (84); both: the company-file views FIR_GET (0),
  // FIR_LW (2), FIR_TX (1).
  btrv::TBTRVTable DOC, FKT, DEB, KRE, PER, FIR_GET, FIR_LW, FIR_TX, WSTo, WST, WPL, WPN;

  // The directory of a file number: 0 DataDir, n Pfad[n], -1 undefined (the scheduling
  // library knows no 58).
  int DirectoryOf(unsigned fileNumber) const;
  // The full name of the data file of that number for the table (company digit, naming).
  QString FilePathForNumber(unsigned fileNumber, const btrv::TBTRVTable& table);
  // Opens the table on the data file of the number, creating a missing file first.
  void OpenTableByNumber(unsigned fileNumber, btrv::TBTRVTable& table);
  // DataDir and the flags from SYSTEM\DDF_DIR (empty tenant) or SYSTEM\DDF_DIR_<tenant>.
  void ReadDatabaseDirectory(const QString& tenant);
  // Which: 1, 2 or 3 (any other value: true without a search); a repeated call for the record
  // read last reads nothing unless forced.
  bool OpenCompanyFiles(int which, bool force);
  int LastCompanyRecord() const { return FLastCompanyRecord; }
  // The company parameters of record 1 (into Settings()).
  void ReadSettings();
  // The rules of ReadSettings over any source of field texts (also for a record in memory).
  void ApplySettings(const TFieldText& field);
  const TLibrarySettings& Settings() const { return FSettings; }
  // The directories and forms of record 2; unchanged when record 2 is missing.
  void ReadPaths();
  // The installed Word version (documents only): 8..15 as the registry store names it; none
  // found: 15, the format the library's own documents are written in.
  void FindWordVersion();
  uint8_t WordVersion() const { return FWordVersion; }
  // The database directory file's flag "PERVASIVE".
  bool Pervasive() const { return FPervasive; }

 private:
  void Design(btrv::TBTRVTable& table, const char* definition, const char* indexName, const char* filter);

  // The designed file name of each table (company 1), the base of every later naming.
  std::vector<std::pair<const btrv::TBTRVTable*, QString>> FDesignNames;

  int FLastCompanyRecord = -1;
  TLibrarySettings FSettings;
  uint8_t FWordVersion = 0;
  bool FPervasive = false;
};

// The library's defaults: company "1", the current naming, no engine 6.15, no several
// tenants or companies.
class TDataModule1 {
 public:
  TDataModule1();
};

}  // namespace libcommon

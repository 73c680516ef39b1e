/*
 * Supplies the library with designed tables, company settings and paths. The constructor designs
 * the tables for the variant; ReadDatabaseDirectory has to set the data folder before a file is
 * opened, then ReadSettings and ReadPaths take company records 1 and 2 through OpenCompanyFiles.
 * LibrarySettings and DirectoryOf are handed to FBtrieve, which turns file numbers into paths.
 * Paths and company live in the BTRVI globals, shared with the rest of the program, while the
 * settings stay in FSettings. A bad tenant or directory file raises ELibraryDataError, an
 * unreadable number EConvertError.
 */
#include "DMGlobal.h"

#include "BTRVIParams.h"
#include "DatabaseDirectory.h"
#include "GermanFormat.h"
#include "ConvertError.h"
#include "Messages.h"
#include "TableDesign.h"

#include "TPathHelper.h"
#include "TRegistry.h"

#include <QFileInfo>

namespace libcommon {

namespace {

// Given to FBtrieve as a function and not as a value, so a call after ReadDatabaseDirectory finds
// the new data folder.
btrv::TDMBtrieveSettings LibrarySettings() {
  btrv::TDMBtrieveSettings s;
  s.Firma = BTRVI::Firma;
  s.NewFileNames = BTRVI::NewFileNames;
  s.DataDir = BTRVI::DataDir;
  s.Pfad = BTRVI::Pfad;
  return s;
}

// Both ends of a range belong to it; a single number is written as a pair such as {40, 40}.
bool In(unsigned n, std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
  for (auto [lo, hi] : ranges)
    if (n >= lo && n <= hi) return true;
  return false;
}

// A tenant name becomes part of a file name: it must stay one plain name of the SYSTEM folder.
bool PlainName(const QString& name) {
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
    return false;
  for (QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

// Compares exactly: "true", "1", a blank and a missing field all count as off.
bool IsTrue(const QString& text) { return text == QLatin1String("True"); }

// Blank text, and with it a missing field, gives 0. Text that is no number throws, so a damaged
// value is not silently taken as 0.
double FloatOf(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  double v = 0;
  if (!GermanFormat::TryStrToFloat(t, v)) throw EConvertError::InvalidFloat(t);
  return v;
}

int IntOf(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  int v = 0;
  if (!GermanFormat::TryStrToInt(t, v)) throw EConvertError::InvalidInteger(t);
  return v;
}

}  // namespace

TDM_Global::TDM_Global(TLibraryVariant variant) : FVariant(variant) {
  // A new module starts without company directories and forms: the paths read for an earlier
  // call's company would otherwise stay wherever this company's record leaves a path empty
  // (an empty path is not read), and its files would open in the other company's folders.
  BTRVI::Pfad.fill(QString());
  BTRVI::KopfForm.clear();
  BTRVI::FussForm.clear();
  FBtrieve.SetSettingsSource(&LibrarySettings);
  // The callback holds this, so the module must stay at its address as long as FBtrieve is in use.
  FBtrieve.SetDirectoryTable([this](unsigned n) { return DirectoryOf(n); });
  Design(FIR_GET, "FIR_Table", "0", nullptr);
  Design(FIR_LW, "FIR_LW_Table", "0", nullptr);
  Design(FIR_TX, "FIR_TX_Table", "0", nullptr);
  // Without an index name the table keeps whatever index the definition gives it. The filters on
  // KZ restrict DEB, PER and KRE to records with their own letter.
  Design(DEB, "DEB_Table", nullptr, "KZ = 'D'");
  Design(PER, "PER_Table", "0", "KZ = 'P' AND MART = 'M'");
  // The tables of the other variant stay undesigned and have no entry in FDesignNames.
  if (variant == TLibraryVariant::Documents) {
    Design(KRE, "KRE_Table", "0", "KZ = 'K'");
    Design(DOC, "DOC_Table", "0", nullptr);
    Design(FKT, "FKT_Table", "6", nullptr);
  } else {
    Design(WSTo, "WN_STO", "0", nullptr);
    Design(WST, "WN_WST", "3", nullptr);
    Design(WPL, "WN_WPL", "3", nullptr);
    Design(WPN, "WN_WPN", "1", nullptr);
  }
}

// An exception leaving a destructor would end the program, so errors are dropped here. The try
// stands inside the loop so that one table failing to close does not keep the next from being
// closed.
TDM_Global::~TDM_Global() {
  for (btrv::TBTRVTable* t : {&FIR_GET, &FIR_LW, &FIR_TX}) {
    try {
      if (t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

void TDM_Global::Design(btrv::TBTRVTable& table, const char* definition, const char* indexName, const char* filter) {
  // A layout the program does not know leaves the table undesigned: opening it then fails
  // with the table layer's own message, reported like any other open error.
  MasterDataTables::DesignFromDefinition(table, definition);
  table.SetName(QString::fromLatin1(definition));
  table.SetDatabase(&DBFMaster());
  if (indexName) table.SetIndexName(QString::fromLatin1(indexName));
  if (filter) {
    table.SetFiltered(false);
    table.SetFilter(QString::fromLatin1(filter));
    table.SetFiltered(true);
  }
  // Remembers the table by address together with the name from its definition. An unknown layout
  // can leave that name empty, which is why the lookups below skip empty names.
  FDesignNames.emplace_back(&table, table.TableName());
}

// Maps a file number to its directory number, -1 where there is none, as for 48, 52 or 74. File 58
// depends on the variant. The company files 0, 1 and 2 all lie in directory 0. A new file number
// has to be entered here.
int TDM_Global::DirectoryOf(unsigned n) const {
  if (In(n, {{0, 2}, {40, 40}})) return 0;
  if (In(n, {{3, 5}})) return 1;
  if (In(n, {{6, 8}, {53, 53}, {55, 56}})) return 2;
  if (In(n, {{9, 12}, {14, 16}, {90, 90}})) return 3;
  if (In(n, {{17, 28}, {41, 42}, {44, 47}, {49, 51}, {59, 59}, {91, 91}})) return 4;
  if (n == 58) return FVariant == TLibraryVariant::Documents ? 6 : -1;
  if (In(n, {{13, 13}, {29, 34}, {36, 39}, {43, 43}, {54, 54}, {70, 73}, {75, 81}, {84, 85}})) return 6;
  if (n == 35) return 8;
  return -1;
}

QString TDM_Global::FilePathForNumber(unsigned fileNumber, const btrv::TBTRVTable& table) {
  // Named from the designed company-1 name, whatever company the table was opened for before.
  for (const auto& [t, name] : FDesignNames)
    if (t == &table && !name.isEmpty()) {
      // A scratch table carries the designed name, so the caller's table, which may be open, stays
      // untouched.
      btrv::TBTRVTable designed;
      designed.SetTableName(name);
      return FBtrieve.FilePathForNumber(fileNumber, designed);
    }
  return FBtrieve.FilePathForNumber(fileNumber, table);
}

void TDM_Global::OpenTableByNumber(unsigned fileNumber, btrv::TBTRVTable& table) {
  // Closed before the name is changed, so a table still open for one company is not renamed
  // underneath.
  if (table.Active()) table.Close();
  for (const auto& [t, name] : FDesignNames)
    if (t == &table && !name.isEmpty()) table.SetTableName(name);
  FBtrieve.OpenTableByNumber(fileNumber, table);
}

void TDM_Global::ReadDatabaseDirectory(const QString& tenant) {
  // Cleared before anything can fail: after an error no data folder of the previous tenant is left
  // to work in.
  BTRVI::DataDir.clear();
  FPervasive = false;
  // Checked before the name goes into a file name. An empty tenant stands for the default file and
  // skips this check and the next.
  if (!tenant.isEmpty() && !PlainName(tenant))
    throw ELibraryDataError(QStringLiteral("Der Mandantenname \"%1\" ist ungültig.").arg(tenant));
  const QString file = DatabaseDirectory::FileName(tenant);
  // Only the default file is made when it is missing: a tenant's file made here would point
  // the tenant at the default client's data.
  if (!tenant.isEmpty() && !QFileInfo(file).isFile())
    throw ELibraryDataError(QStringLiteral("Die Datenbankverzeichnisdatei \"%1\" ist nicht vorhanden.")
                                .arg(TPathHelper::DisplayPath(file)));
  if (!DatabaseDirectory::ReadDatabaseDirectory(tenant, BTRVI::RootPath, &FPervasive))
    throw ELibraryDataError(QStringLiteral("Die Datenbankverzeichnisdatei \"%1\" kann nicht gelesen werden.")
                                .arg(TPathHelper::DisplayPath(file)));
}

// Opens one of the three company files and positions it on its record. File and record numbers
// differ: 2 is record 2 in file 2, but 3 is record 3 in file 1. With force the record is looked up
// again even if it was the last one asked for.
bool TDM_Global::OpenCompanyFiles(int which, bool force) {
  if (which == FLastCompanyRecord && !force) return true;
  bool found = true;
  auto search = [this](btrv::TBTRVTable& table, unsigned number, int record) {
    if (!table.Active()) OpenTableByNumber(number, table);
    table.SetIndexName(QStringLiteral("0"));
    return table.GetEqual({record});
  };
  switch (which) {
    case 1: found = search(FIR_GET, 0, 1); break;
    case 2: found = search(FIR_LW, 2, 2); break;
    case 3: found = search(FIR_TX, 1, 3); break;
    default: break;
  }
  FLastCompanyRecord = which;
  return found;
}

void TDM_Global::ReadSettings() {
  const bool found = OpenCompanyFiles(1, false);
  // Null and blank are kept apart: null means no record, no field or no value, and some settings
  // then keep what they had. A field that has a value but gives a null text is turned into a
  // non-null one for that reason.
  ApplySettings([this, found](const char* name) -> QString {
    if (!found) return QString();
    btrv::TField* f = FIR_GET.FindField(QString::fromLatin1(name));
    if (!f || f->IsNull()) return QString();
    const QString text = f->AsString();
    return text.isNull() ? QStringLiteral("") : text;
  });
}

// Translates the field texts into FSettings in place. The texts come through a function, so the
// rules here do not depend on the table they are read from.
void TDM_Global::ApplySettings(const TFieldText& field) {
  TLibrarySettings& s = FSettings;
  auto flag = [&](const char* name) { return IsTrue(field(name)); };
  s.UserLogin = flag("UserLogin");
  s.IntMail = flag("intMail");
  if (const QString t = field("Steuernummer"); !t.isNull()) s.Steuernummer = t.left(255);
  // The slots count from 1 like the fields EM1 to EM10, and a missing field leaves its slot as it
  // was.
  for (int i = 1; i <= 10; ++i)
    if (const QString t = field(QStringLiteral("EM%1").arg(i).toLatin1().constData()); !t.isNull())
      s.EM[size_t(i)] = t.left(6);
  if (const QString t = field("Anschrift_1_2"); !t.isNull() && IntOf(t) != 0) {
    // 253 and 254 are stored as 2, other values as they are; blank and 0 do not change the
    // setting.
    const int v = IntOf(t);
    s.Anschrift12 = uint8_t(v == 253 || v == 254 ? 2 : v);
  }
  s.SchriftAenderung = flag("SchriftAenderung");
  {
    const QString t = field("Std_Pro_Tag").trimmed();
    // Only a blank means 8; an entered 0 stays 0. The two settings below treat a blank in the same
    // way, with 1.
    s.StdProTag = t.isEmpty() ? 8 : FloatOf(t);
  }
  {
    const QString t = field("Zeilenabst").trimmed();
    s.Zeilenabst = t.isEmpty() ? 1 : IntOf(t);
  }
  {
    const QString t = field("FibuMandant").trimmed();
    s.FibuMandant = t.isEmpty() ? 1 : IntOf(t);
  }
  s.EuroKonv = flag("EuroKonv");
  // Needs EuroKonv from the line above: once the conversion is done, Euro is off even if its field
  // says True.
  s.Euro = flag("Euro") && !s.EuroKonv;
  s.EuroKZ = flag("EUROKZ");
  {
    double rate = 0;
    const QString t = field("EuroKurs").trimmed();
    // Unlike the other numbers, an unreadable rate does not throw; it gives a warning and the
    // fixed rate.
    if (!t.isEmpty() && !GermanFormat::TryStrToFloat(t, rate)) {
      // The text as it stands, without the closing quote after the file name.
      Messages::MessageDlg(QStringLiteral("Es ist ein Fehler aufgetreten!\r\rMögliche Ursachen:\rFalsche Version der "
                                          "\"MSVCRT40.DLL"),
                           TMsgDlgType::mtWarning, mbOK);
      rate = 1.95583;
    }
    // A blank field leaves 0 and an entered 0 is possible too; both become 1.95583, so a division
    // by the rate does not meet 0.
    s.EuroKurs = rate == 0 ? 1.95583 : rate;
  }
  s.MitCU = flag("mitCU");
  s.Kupferinkl = flag("Kupferinkl");
  s.DEL1 = FloatOf(field("DEL1"));
  {
    const int v = IntOf(field("TimeSwitch"));
    // Allowed are 0 to 4; a 5 or a negative number becomes 0.
    s.TimeSwitch = uint8_t(v > 4 || v < 0 ? 0 : v);
  }
  s.OPSyska = flag("OPSyska");
  s.MitPreisEinh = flag("Mit_PreisEinh");
  // Turned round against the flags above: true exactly when the text is "False", so a missing
  // field gives false. NotMASOverWrite works the same way.
  s.OhneLip = field("OhneLip") == QLatin1String("False");
  s.StlPreisInPos = flag("StlPreis_in_Pos");
  s.Sicherung = flag("Sicherung");
  s.NotMASOverWrite = field("notMASOverWrite") == QLatin1String("False");
  s.TRMengen = flag("TR_Mengen");
  s.KTinLT = flag("KTinLT");
  s.StkMenge = flag("stkMenge");
  s.LTnoZoom = flag("LTnoZoom");
  {
    const int v = IntOf(field("LTInitSize"));
    // Sizes from 5 to 20 are kept; others become 10, also a blank field, which reads as 0.
    s.LTInitSize = v < 5 || v > 20 ? 10 : v;
  }
  s.PosKopiemitMAS = flag("PosKopiemitMAS");
  s.SuchBaum = flag("SuchBaum");
  s.SuchLaenge = IntOf(field("SuchLaenge"));
  s.SuchLtx = flag("SuchLtx");
  s.SuchTrennung = flag("SuchTrennung");
  s.TrennAbLen = IntOf(field("TrennAbLen"));
  s.FussLastPage = flag("FussLastPage");
  s.LastKomNr = flag("lastKomNr");
  s.StatLEI = flag("Stat_LEI");
  s.StatMAT = flag("Stat_MAT");
  s.StatLOHN = flag("Stat_LOHN");
  s.StatFRM = flag("Stat_FRM");
  s.StatGER = flag("Stat_GER");
  s.StatSON = flag("Stat_SON");
  s.ErloseKtoSplitt = flag("ErloseKtoSplitt");
  for (int i = 1; i <= 5; ++i) s.MwStS[size_t(i)] = FloatOf(field(QStringLiteral("MwStS%1").arg(i).toLatin1().constData()));
  s.MwStPauschal = flag("MwStPauschal");
}

void TDM_Global::ReadPaths() {
  if (!OpenCompanyFiles(2, false)) return;
  auto text = [this](const QString& name) -> QString {
    btrv::TField* f = FIR_LW.FindField(name);
    if (!f || f->IsNull()) return QString();
    const QString t = f->AsString();
    return t.isNull() ? QStringLiteral("") : t;
  };
  // The position in this list decides the slot, not the number in the name: Pfad23 goes to slot 10
  // and Pfad22 to slot 11. Reordering the list would exchange directories.
  const char* names[] = {"Pfad1", "Pfad2", "Pfad3", "Pfad4", "Pfad5", "Pfad6",
                         "Pfad7", "Pfad8", "Pfad9", "Pfad23", "Pfad22"};
  for (size_t i = 0; i < std::size(names); ++i) {
    QString value = text(QString::fromLatin1(names[i]));
    if (value.isNull()) continue;
    value = value.left(64);
    // Cut to 64 characters first, so with the backslash a path can reach 65. An empty path gets no
    // backslash, which would otherwise turn it into the root of the drive.
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('\\'))) value += QLatin1Char('\\');
    BTRVI::Pfad[i + 1] = value;
  }
  if (const QString t = text(QStringLiteral("KopfForm")); !t.isNull()) BTRVI::KopfForm = t;
  if (const QString t = text(QStringLiteral("FussForm")); !t.isNull()) BTRVI::FussForm = t;
}

// Tries the versions from 15 down to 8, first under the machine key, then under the user key. A
// version 12 found for the machine therefore wins over a 14 known only to the user. Outside the
// Documents variant the version stays 0.
void TDM_Global::FindWordVersion() {
  FWordVersion = 0;
  if (FVariant != TLibraryVariant::Documents) return;
  const int versions[] = {15, 14, 13, 12, 11, 10, 9, 8};
  auto find = [&](HKEY root, const char* pattern) {
    for (int v : versions) {
      // A registry error counts as not found for this one version, and the search goes on with the
      // next.
      try {
        TRegistry reg(root);
        if (reg.OpenKeyReadOnly(QString::fromLatin1(pattern).arg(v))) {
          FWordVersion = uint8_t(v);
          return true;
        }
      } catch (const ERegistryException&) {
      }
    }
    return false;
  };
  if (find(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office\\%1.0\\WORD\\InstallRoot")) return;
  if (find(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\%1.0\\Word")) return;
  // No Word here: the library writes its new documents itself, in the current format.
  FWordVersion = 15;
}

// Sets globals, not members: creating this module puts the whole program on company 1 with new
// file names, so it has to come before tables are opened with these values.
TDataModule1::TDataModule1() {
  BTRVI::Firma = QStringLiteral("1");
  BTRVI::NewFileNames = true;
  BTRVI::Engine615 = false;
  BTRVI::MultiMandant = false;
  BTRVI::MultiFirma = false;
}

}  // namespace libcommon

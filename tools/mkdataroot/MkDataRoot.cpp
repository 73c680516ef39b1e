// mkdataroot [--company N]... [--reorg-samples] [--old-fault-orders] <root>
// mkdataroot --builtin-user <root>
//
// Makes <root> a program root with a data root: the folder SYSTEM\ with the database
// directory file DDF_DIR (when missing; the data directory is DATA\BASE\ below the root,
// current file naming; an existing one must name a folder inside the root), the data
// directory with the dictionary files of every defined table, and the default company file
// of each company given (company 1 when none is given). Existing company files are kept;
// the dictionary files are written anew. A demo root also gets the installation settings of
// the built-in user (a demo name and password) when it has none.
// With --builtin-user only those settings are written when missing and printed.
// With --reorg-samples a company file made anew also gets what the reorganisation mends (a
// project with a broken chain, a material without number); the plain demo stays sound.
// With --old-fault-orders the fault orders are written in their previous layout, which the
// program converts at its next start ("Datenprüfung").

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "DefaultCompanyFile.h"
#include "DefaultForms.h"
#include "DemoSamples.h"
#include "DictionarySetup.h"
#include "TableDefinitions.h"
#include "TCodePages.h"
#include "TPathHelper.h"
#include "TRegistry.h"
#include "btrapi.h"

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "mkdataroot: %s\n", message.toLocal8Bit().constData());
  return 1;
}

// Whether an existing company file can be read as one: it opens, and its records read with the
// file's own record length. 0 or the status that refused it.
int CheckCompanyFile(const QString& path) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  char key[255] = {};
  const QByteArray native = path.toLocal8Bit();
  if (native.size() >= int(sizeof key)) return B_INVALID_FILE_NAME;
  std::memcpy(key, native.constData(), size_t(native.size()));
  std::vector<char> data(65535);
  uint16_t len = 1;
  int status = BTRCALL(B_OPEN, pos, data.data(), &len, key, 255, B_KEY_READONLY);
  if (status != 0) return status;
  len = 1920;
  status = BTRCALL(B_STAT, pos, data.data(), &len, key, 255, -1);
  const uint16_t recordLength = uint16_t(uint8_t(data[0]) | (uint8_t(data[1]) << 8));
  const bool variable = (uint8_t(data[10]) & 1) != 0;
  int found = 0;
  for (int op = B_STEP_FIRST; status == 0; op = B_STEP_NEXT) {
    len = uint16_t(data.size());
    status = BTRCALL(uint16_t(op), pos, data.data(), &len, key, 255, 0);
    if (status == 0 && (variable ? len < recordLength : len != recordLength)) status = B_INVALID_RECORD_LENGTH;
    if (status == 0) ++found;
  }
  if (status == B_END_OF_FILE) status = found ? 0 : B_END_OF_FILE;
  len = 0;
  BTRCALL(B_CLOSE, pos, data.data(), &len, key, 255, 0);
  return status;
}

QString Native(const QString& root, QString windowsPath) {
  windowsPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!QDir::isAbsolutePath(windowsPath)) windowsPath = root + windowsPath;
  if (!windowsPath.endsWith(QLatin1Char('/'))) windowsPath += QLatin1Char('/');
  return QDir::cleanPath(windowsPath) + QLatin1Char('/');
}

// The built-in user of the demo root: kept in the machine part of the registry store below
// the root (the installer of a real installation chooses its own values).
int BuiltInUser(const QString& root, bool print) {
  TRegistry::SetStoreFolders(QString(), root);
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"), true))
      return Fail(QStringLiteral("Maschineneinstellungen in %1 können nicht geschrieben werden.").arg(root));
    if (reg.ReadString(QStringLiteral("BuiltInUserName")).isEmpty() || reg.ReadString(QStringLiteral("BuiltInPassword")).isEmpty()) {
      reg.WriteString(QStringLiteral("BuiltInUserName"), QStringLiteral("Demo"));
      reg.WriteString(QStringLiteral("BuiltInPassword"), QStringLiteral("demo93"));
    }
    if (print)
      std::printf("Anmeldung: Benutzer %s, Kennwort %s\n", reg.ReadString(QStringLiteral("BuiltInUserName")).toUtf8().constData(),
                  reg.ReadString(QStringLiteral("BuiltInPassword")).toUtf8().constData());
    reg.CloseKey();
  } catch (const ERegistryException& e) {
    return Fail(e.Message());
  }
  return 0;
}

// What the command line asks for.
struct TOptions {
  QList<int> Companies;
  QString Root;
  bool BuiltInOnly = false;
  bool ReorgSamples = false;
  bool OldFaultOrders = false;
};

// The options, or 1 after the message of a wrong one.
int ParseOptions(const QStringList& args, TOptions& o) {
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--company") && i + 1 < args.size()) {
      bool ok = false;
      const int n = args[++i].toInt(&ok);
      if (!ok || n < 1 || n > 9) return Fail(QStringLiteral("Firma muss eine Zahl von 1 bis 9 sein: %1").arg(args[i]));
      if (!o.Companies.contains(n)) o.Companies.append(n);
    } else if (args[i] == QLatin1String("--builtin-user")) {
      o.BuiltInOnly = true;
    } else if (args[i] == QLatin1String("--reorg-samples")) {
      o.ReorgSamples = true;
    } else if (args[i] == QLatin1String("--old-fault-orders")) {
      o.OldFaultOrders = true;
    } else if (args[i].startsWith(QLatin1String("--"))) {
      return Fail(QStringLiteral("Unbekannte Option %1. Aufruf: mkdataroot [--company N]... <Verzeichnis>").arg(args[i]));
    } else if (o.Root.isEmpty()) {
      o.Root = args[i];
    } else {
      return Fail(QStringLiteral("Nur ein Verzeichnis angeben."));
    }
  }
  if (o.Root.isEmpty()) return Fail(QStringLiteral("Aufruf: mkdataroot [--company N]... <Verzeichnis>"));
  if (o.Companies.isEmpty()) o.Companies.append(1);
  return 0;
}

// The database directory file: line 1 the data directory, relative to the root so that a
// copy of the whole root works on its own files; line 2 the naming. An existing file that
// names a folder outside the root (an older file of a copied root) is refused: writing there
// would change another root's files. Gives the data directory (made) and the naming.
int PrepareDataDirectory(const QString& root, const QString& systemDir, QString& dataDir, bool& oldNaming) {
  QString dataDirLine = QStringLiteral("DATA\\BASE\\");
  oldNaming = false;
  QFile ddfDir(systemDir + QStringLiteral("DDF_DIR"));
  const bool ddfExists = ddfDir.exists();
  if (ddfExists) {
    if (!ddfDir.open(QIODevice::ReadOnly | QIODevice::Text)) return Fail(QStringLiteral("%1 kann nicht gelesen werden.").arg(ddfDir.fileName()));
    QTextStream in(&ddfDir);
    const QString first = in.readLine().trimmed();
    const QString second = in.readLine().trimmed();
    if (!first.isEmpty()) dataDirLine = first;
    oldNaming = second.toUpper() == QLatin1String("QOLT");
    ddfDir.close();
  }
  dataDir = Native(root, dataDirLine);
  if (!TPathHelper::IsInside(root, dataDir))
    return Fail(QStringLiteral("Das Datenverzeichnis %1 aus %2 liegt außerhalb von %3; es wird nichts geschrieben.")
                    .arg(dataDir, ddfDir.fileName(), root));
  if (const int rc = BuiltInUser(root, false)) return rc;
  if (!ddfExists) {
    if (!ddfDir.open(QIODevice::WriteOnly)) return Fail(QStringLiteral("%1 kann nicht geschrieben werden.").arg(ddfDir.fileName()));
    ddfDir.write((dataDirLine + QStringLiteral("\r\nORVILAN\r\n")).toUtf8());
    if (!ddfDir.flush()) return Fail(QStringLiteral("%1 kann nicht geschrieben werden.").arg(ddfDir.fileName()));
    ddfDir.close();
  }
  if (!QDir().mkpath(dataDir)) return Fail(QStringLiteral("Datenverzeichnis %1 kann nicht angelegt werden.").arg(dataDir));
  return 0;
}

// The tip list the main window shows at start ("Wußten Sie schon..."), one tip a line in the
// Windows character set; a list the user keeps there stays.
int WriteTips(const QString& systemDir) {
  QFile tips(systemDir + QStringLiteral("HELP/KZWartung.TXT"));
  if (tips.exists()) return 0;
  const QString text = QStringLiteral(
      "In der Wartungsplanung holen \"Planen\" und \"Übernahme\" die fälligen Verträge eines Zeitraums in den Plan.\r\n"
      "Ein Doppelklick auf \"Gerätedaten:\" in der Wartungsplanung öffnet die Gerätedaten der Anlage.\r\n"
      "Mit F12 im Plan nehmen Sie einem Eintrag den Monteur wieder ab.\r\n"
      "Die Störungsplanung nimmt Störmeldungen als Aufträge an und gibt sie an Monteure weiter.\r\n"
      "Über \"Verwalten\" > \"Datenimport\" übernehmen Sie Kunden, Material und Gerätedaten aus Textdateien.\r\n");
  if (!QDir().mkpath(systemDir + QStringLiteral("HELP")) || !tips.open(QIODevice::WriteOnly) ||
      tips.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi)) < 0 || !tips.flush())
    return Fail(QStringLiteral("%1 kann nicht geschrieben werden.").arg(tips.fileName()));
  return 0;
}

// The demo's sample records of a company file made anew, in the order in which they build on
// each other.
int WriteSamples(const QString& root, const QString& dataDir, int company, const TOptions& o) {
  using TWrite = std::function<bool(QString*)>;
  auto data = [&](bool (*write)(const QString&, int, QString*)) -> TWrite {
    return [&, write](QString* why) { return write(dataDir, company, why); };
  };
  auto rooted = [&](bool (*write)(const QString&, const QString&, int, QString*)) -> TWrite {
    return [&, write](QString* why) { return write(root, dataDir, company, why); };
  };
  auto rootOnly = [&](bool (*write)(const QString&, QString*)) -> TWrite {
    return [&, write](QString* why) { return write(root, why); };
  };
  const std::vector<TWrite> steps = {
      data(demo::WriteAddressSamples), data(demo::WriteMaterialSamples), data(demo::WriteServiceSamples),
      data(demo::WriteMasterToolSamples), data(demo::WriteDocumentSamples), data(demo::WriteDocumentTextSamples),
      data(demo::WriteMeasurementSamples), data(demo::WriteCalculationSamples), data(demo::WritePositionSamples),
      data(demo::WriteProjectSamples), data(demo::WriteProjectRegisterSamples), data(demo::WriteDocumentRegisterSamples),
      data(demo::WriteFormulaSamples), data(demo::WritePositionSupplierSamples),
      rooted(demo::WriteDocumentBandSamples),
      data(demo::WritePageEditorSamples),
      // The page editor's pre-text template of a new offer.
      rootOnly(demo::WritePageEditorTemplates),
      // The page editor's copy source.
      data(demo::WriteEditorSamples),
      data(demo::WritePaymentSamples),
      rootOnly(demo::WriteDocPrintSamples),
      // The band engine's demo: project 1002's final invoice.
      rooted(demo::WriteDocPrintProjectSamples),
      // Document printing: bill-of-material and take-off lines of project 1002.
      data(demo::WriteDocPrintBomSamples),
      // Document printing: payments and payment terms of project 1002's final invoice.
      data(demo::WriteDocEndSamples),
      // Maintenance: two projects with sites, devices, contracts and a plan entry.
      data(demo::WriteMaintenanceSamples),
      // Device forms and the sheets of two devices.
      rooted(demo::WriteDeviceSamples),
      data(demo::WriteFaultServiceSamples),
      data(demo::WriteMaintenanceListSamples),
      // Maintenance printing: the report letter of project 1's contract.
      rooted(demo::WriteMaintenancePrintSamples),
      // Contract billing: two more contracts due next month.
      rooted(demo::WriteContractBillingSamples),
      // The projects window's notes and the contract's report document.
      rooted(demo::WriteProjectTextSamples),
      rootOnly(demo::WriteWordLetterSamples),
      // Scheduling: technicians, plan entries and fault orders of today and tomorrow.
      data(demo::WriteSchedulingSamples),
      rooted(demo::WriteMaintenanceLetterSamples),
      data(demo::WriteDeviceLinkSamples),
      // The flat-rate invoice: an entry in "Berechnen" (after the scheduling's, which count them).
      rooted(demo::WriteFlatRateSamples),
      // The open items of customer 10001.
      data(demo::WriteOpenItemSamples),
      // The position import's data-exchange folder, file and presets.
      rooted(demo::WriteImportSamples),
      // The journal window: revenue accounts and five entries of this year.
      data(demo::WriteJournalWindowSamples),
      rootOnly(demo::WriteImportSourceSamples),
      // The caller lookup's phone list of the demo's addresses.
      rooted(demo::WritePhoneListSamples),
      // What the reorganisation mends: project 1900 and a material without number.
      [&](QString* why) { return !o.ReorgSamples || demo::WriteReorgSamples(dataDir, company, why); },
      // The fault orders in their previous layout, for a look at the start-up conversion.
      [&](QString* why) { return !o.OldFaultOrders || demo::WriteOldFaultOrderSamples(dataDir, company, why); },
      // The data import window's presets and files in the data-exchange folder.
      rootOnly(demo::WriteDataImportSamples),
      // The older generation's maintenance file and masks for "Konvertierung".
      rooted(demo::WriteConversionSamples)};
  QString why;
  for (const TWrite& write : steps)
    if (!write(&why)) return Fail(why);
  return 0;
}

// One company: the shipped print forms, then its company file when it has none (with the
// demo's samples), or the check that the one there can be read.
int WriteCompany(const QString& root, const QString& systemDir, const QString& dataDir, bool oldNaming, int company,
                 const TOptions& o) {
  // The shipped print forms in the company's forms directory ("system\\form\\" in a new
  // company file); forms already there are kept.
  QString formsError;
  QStringList forms;
  if (!InstallDefaultForms(systemDir + QStringLiteral("FORM"), &forms, &formsError)) return Fail(formsError);
  if (!forms.isEmpty()) std::printf("Formulare angelegt: %d\n", int(forms.size()));
  const QString name = oldNaming ? QStringLiteral("JVQFIR%1.DAT").arg(company) : servalo::dictionary::CompanyFileName(company);
  const QString path = dataDir + name;
  if (QFileInfo::exists(path)) {
    const int status = CheckCompanyFile(path);
    if (status != 0)
      return Fail(QStringLiteral("Firmenstamm %1 ist beschädigt oder nicht lesbar (Status %2); er wurde nicht verändert.")
                      .arg(path)
                      .arg(status));
    std::printf("Firmenstamm vorhanden, unverändert: %s\n", path.toLocal8Bit().constData());
    return 0;
  }
  QString why;
  if (!servalo::dictionary::WriteDefaultCompanyFile(dataDir, path, QDate::currentDate(), &why)) return Fail(why);
  std::printf("Firmenstamm angelegt: %s\n", path.toLocal8Bit().constData());
  if (oldNaming) return 0;  // the sample files use the current naming only
  return WriteSamples(root, dataDir, company, o);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TOptions o;
  if (const int rc = ParseOptions(app.arguments().mid(1), o)) return rc;

  if (!QDir().mkpath(o.Root)) return Fail(QStringLiteral("Verzeichnis %1 kann nicht angelegt werden.").arg(o.Root));
  const QString root = QDir(o.Root).absolutePath() + QLatin1Char('/');
  const QString systemDir = root + QStringLiteral("SYSTEM/");
  if (!QDir().mkpath(systemDir)) return Fail(QStringLiteral("Verzeichnis %1 kann nicht angelegt werden.").arg(systemDir));
  if (o.BuiltInOnly) return BuiltInUser(root, true);

  QString dataDir;
  bool oldNaming = false;
  if (const int rc = PrepareDataDirectory(root, systemDir, dataDir, oldNaming)) return rc;
  if (const int rc = WriteTips(systemDir)) return rc;

  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dataDir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error))
    return Fail(QStringLiteral("Datenlexikon in %1: %2").arg(dataDir, QString::fromStdString(error)));
  std::printf("Datenlexikon geschrieben: %s (%d Tabellen)\n", dataDir.toLocal8Bit().constData(),
              int(servalo::dictionary::AllTableDefinitions().size()));

  for (int company : o.Companies)
    if (const int rc = WriteCompany(root, systemDir, dataDir, oldNaming, company, o)) return rc;
  return 0;
}

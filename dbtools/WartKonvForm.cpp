/*
 * Converts the maintenance records of one old data file into separate files for projects, sites,
 * installations, contracts and device data, and provides the window for it. In TWartKonvLogic,
 * CheckStart must pass first; Run then opens the files, checks the assignments in a first pass and
 * copies in a second, customer by customer inside batched transactions. It reports through the
 * Display callbacks and the Log list. TWartKonv fills those callbacks, hands over its field values
 * with TakeFields and shows the log after the run. Both rely on the Running flag, which keeps the
 * window open during a conversion.
 */
#include "WartKonvForm.h"

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "DataFileCatalogue.h"
#include "DiskSpace64.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "LongTextStore.h"
#include "MaskConvert.h"
#include "Messages.h"
#include "REGEintragCheck.h"
#include "Startup.h"
#include "TPathHelper.h"
#include "TRegistry.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRInfo.h"
#include "btrapi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString WithSeparator(const QString& path) {
  // An empty path stays empty and so cannot turn into the root directory "/". "QOLT/DATEN" becomes
  // "QOLT/DATEN/"; a path that already ends in either kind of separator is just trimmed.
  const QString p = path.trimmed();
  if (p.isEmpty() || p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))) return p;
  return p + QLatin1Char('/');
}

// A directory of the window (native, or Windows-style as the data root's settings hold them)
// as a native one with its separator; empty when it cannot be mapped.
QString NativeDirectory(const QString& path) {
  // Blank input is answered before NativePath is asked, so a caller's test for an empty result
  // covers the unset folder as well as the one that cannot be mapped.
  if (path.trimmed().isEmpty()) return QString();
  return WithSeparator(TPathHelper::NativePath(path.trimmed(), BTRVI::RootPath));
}

// Trimmed because the walks compare these values with == against record kinds, customer and site
// numbers; padding blanks would end a walk too early.
QString Value(const TVAccess& a, const char* field) { return a.FieldValue(QLatin1String(field)).trimmed(); }

// Record kinds as they stand in KZ of the old file. A walk puts its kind into the search key and
// ends at the first record that carries another one.
const QString kSite = QStringLiteral("S");
const QString kInstallation = QStringLiteral("A");
const QString kContract = QStringLiteral("V");

}  // namespace

// The files of one run: the new maintenance files, the customers, and the four views of the
// old file, each with a position of its own so that the walks can nest.
struct TWartKonvLogic::TFiles {
  // FindCustomer positions Cust, and it must stay on that customer until the whole project is
  // copied: the steps for sites, installations, contracts and device data all take the new
  // DebKonto from its current record.
  TVAccess Proj, Site, Anl, Ver, Cust;
  TVAccess Old[4];  // 70 sites, 71 installations, 72 contracts, 73 device data
  std::unique_ptr<TDMGeraet> Dev;
  QString OldName;
};

// The drive query is a replaceable callable with the real one as default. CheckDiskSpace catches
// EDriveSpaceError round the call, so a substitute can report failure the same way.
TWartKonvLogic::TWartKonvLogic()
    : DriveSpace([](const QString& path, int64_t& freeBytes, int64_t& totalBytes) {
        DiskSpace64::GetDriveSpace(path, freeBytes, totalBytes);
      }) {}

TWartKonvLogic::~TWartKonvLogic() { CloseFiles(); }

// ---- engine and paths ----------------------------------------------------------------------

void TWartKonvLogic::ReadEngineVersion() {
  // A client identity of its own: twelve zero bytes, "MT" and the number 50.
  uint8_t clientId[16] = {};
  clientId[12] = 'M';
  clientId[13] = 'T';
  clientId[14] = 50;
  uint8_t posBlock[128] = {};
  uint8_t data[15] = {};
  uint8_t key[256] = {};
  uint16_t len = 15;
  // Operation 26 asks the engine for its version; operation 25 below then ends this client's
  // session, which is why both calls need the same clientId. A failed query leaves "Fehler: n" as
  // the text, and CheckStart later tests this text for a leading 5.
  const int16_t status = BTRCALLID(26, posBlock, data, &len, key, 255, 0, clientId);
  EngineVersionText = status != 0 ? QStringLiteral("Fehler: %1").arg(status) : Startup::EngineVersionText(data, 15);
  // The engine writes the returned length into len, so it is set again before the second call.
  len = 15;
  BTRCALLID(25, posBlock, data, &len, key, 255, 0, clientId);
}

int TWartKonvLogic::ReadEngineFileFormat() {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // The first source that exists decides. "0700" gives 7; otherwise the second character counts,
  // so "0600" gives 6, and a value that is too short or has no digit there gives 0.
  if (reg.OpenKeyReadOnly(QString::fromLatin1(RegCheck::PervasiveKey)) && reg.ValueExists(QStringLiteral("File Version"))) {
    const QString v = reg.ReadString(QStringLiteral("File Version"));
    if (v == QLatin1String("0700")) return 7;
    return v.size() > 1 && v.at(1).isDigit() ? v.at(1).digitValue() : 0;
  }
  TRegistry btr(HKEY_LOCAL_MACHINE);
  // Here the setting is a switch: "0" means format 6, any other value format 5. Without either
  // registry entry the result is 0, which CheckStart then shows as the set format.
  if (btr.OpenKeyReadOnly(QString::fromLatin1(RegCheck::BtrieveSettingsKey)) &&
      btr.ValueExists(QStringLiteral("Create 5x Files")))
    return btr.ReadString(QStringLiteral("Create 5x Files")) == QLatin1String("0") ? 6 : 5;
  return 0;
}

void TWartKonvLogic::SetDefaultPaths() {
  // Paths on this system carry no drive letter: the old product's folders are looked for
  // below the program's root directory.
  const QString root = WithSeparator(BTRVI::RootPath);
  OldDataPath = root + QStringLiteral("QOLT/DATEN/HW/");
  MaskPath = root + QStringLiteral("QOLT/FORM50/");
  // The proposed folder is kept only when it holds the old file under the number 1. Otherwise the
  // field starts empty and CheckStart demands a choice.
  if (!QFileInfo::exists(OldDataPath + DataFileCatalogue::FileName(QStringLiteral("SAV"), false, QStringLiteral("1"))))
    OldDataPath.clear();
  // The target proposed is a neighbour of the current data directory: with data in
  // "/srv/app/DATA/" and new file names it becomes "/srv/app/BASE/", with old names
  // "/srv/app/HW/".
  QDir parent(NativeDirectory(BTRVI::DataDir));
  parent.cdUp();
  TargetPath = WithSeparator(parent.path()) + (BTRVI::NewFileNames ? QStringLiteral("BASE/") : QStringLiteral("HW/"));
}

void TWartKonvLogic::SumDirectory() {
  // Both sums are reset before the folder is looked at, so an empty or unmappable path leaves
  // zeros and not the figures of the folder chosen before.
  DirectorySize = 0;
  RequiredSpace = 0;
  const QString native = NativeDirectory(OldDataPath);
  if (native.isEmpty()) return;
  const QDir dir(native);
  // Hidden and system files count too; subfolders are not entered.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    DirectorySize += f.size();
    // Just the files with SAV in their name, in upper or lower case, make up the space needed. The
    // rest of the folder goes into DirectorySize alone, which is for display.
    if (f.fileName().toUpper().contains(QLatin1String("SAV"))) RequiredSpace += f.size();
  }
}

bool TWartKonvLogic::CheckDiskSpace() {
  // Compares against RequiredSpace as the last SumDirectory left it, so that call has to come
  // first. A target that cannot be mapped is used as typed, and where no drive root is found the
  // target itself is queried.
  const QString target = NativeDirectory(TargetPath).isEmpty() ? TargetPath : NativeDirectory(TargetPath);
  QString drive = DiskSpace64::GetDriveRoot(target);
  if (drive.isEmpty()) drive = target;
  try {
    DriveSpace(drive, DiskFree, DiskTotal);
  } catch (const EDriveSpaceError& e) {
    // Zeroed so that the window does not go on showing the figures of another drive after a failed
    // query.
    DiskFree = DiskTotal = 0;
    Messages::ShowError(e.Message());
    return false;
  }
  // The free space must be larger than the need; an exact match is refused.
  if (DiskFree > RequiredSpace) return true;
  Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\rDer verfügbare Speicherplatz reicht nicht aus!!!"));
  return false;
}

bool TWartKonvLogic::AcceptPath(const QString& chosen, QString& field) {
  // A folder with a blank in its path empties the field and returns false, so the old entry is
  // lost as well. An accepted folder gets its closing separator here, and the file names are later
  // appended to it directly.
  if (chosen.contains(QLatin1Char(' '))) {
    Messages::ShowError(QStringLiteral("Aufgrund von Datenbankkonventionen darf das\r\nVerzeichnis keine Leerzeichen enthalten.\r\n\r\n") +
                        chosen);
    field.clear();
    return false;
  }
  field = WithSeparator(chosen);
  return true;
}

QString TWartKonvLogic::SizeText(int64_t bytes) {
  // The switch to GB comes above 1000 MB, while the division is by 1024: 1536 MB reads "1.50 GB",
  // and 1010 MB already reads "0.99 GB".
  double mb = double(bytes) / double(1 << 20);
  if (mb > 1000) return QString::number(TForm_Controll::Round2(mb / 1024), 'f', 2) + QStringLiteral(" GB");
  return QString::number(TForm_Controll::Round2(mb), 'f', 2) + QStringLiteral(" MB");
}

QStringList TWartKonvLogic::NoteLines() {
  return {QStringLiteral("Diese Konvertierung kopiert die alten Wartungsdaten in die Dateien "),
          QStringLiteral("für das neue Wartungsprogramm. (Standorte, Anlagen, Verträge, Geräte)"), QString(),
          QStringLiteral("Bei Auftreten eines Fehlers, können Sie die Datensicherung in den "),
          QStringLiteral("Originalpfad zurück kopieren, um die Konvertierung ggf. zu wiederholen.")};
}

// ---- start ----------------------------------------------------------------------------------

bool TWartKonvLogic::CheckStart() {
  // The disk check has shown its own message when it fails, so the other checks are left out and
  // the user gets one message at a time.
  if (!CheckDiskSpace()) return false;
  bool ready = true;
  if (OldDataPath.trimmed().isEmpty()) {
    Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\rWählen Sie den Pfad mit den Originaldaten!"));
    ready = false;
  } else if (TargetPath.trimmed().isEmpty()) {
    Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\rWählen Sie den Pfad, in dem die\rSicherungsdaten abgelegt werden sollen!"));
    ready = false;
  } else if (!QFileInfo(NativeDirectory(TargetPath)).isDir()) {
    const QString question = QStringLiteral("Verzeichnis ") + QLatin1Char('"') + TargetPath + QLatin1Char('"') +
                             QStringLiteral(" nicht vorhanden!") + QStringLiteral("\r\r") +
                             QStringLiteral("Verzeichnis anlegen und die Daten dort speichern?");
    const QString native = NativeDirectory(TargetPath);
    // Evaluated from left to right: the folder is made only after a Yes and only when the path
    // could be mapped. A No, an empty native path or a failing mkpath each leave ready false and
    // stop the start.
    ready = Messages::MessageDlg(question, TMsgDlgType::mtWarning, mbYesNo) == mrYes && !native.isEmpty() &&
            QDir().mkpath(native);
    TDMGeraet::MakeRootCurrent();
  }
  if (!ready) return false;
  // A hint that does not stop the start. It is skipped when new file names are in use and the
  // engine's version text begins with 5; otherwise it appears for any format but 5, including 0
  // for one that could not be found out.
  if (!BTRVI::NewFileNames || !EngineVersionText.startsWith(QLatin1Char('5'))) {
    const int format = ReadEngineFileFormat();
    if (format != 5)
      Messages::ShowInformation(QStringLiteral("HINWEIS!\r\rDie Datenbank ist auf das Format: ") + QString::number(format) +
                                QStringLiteral(" eingestellt!"));
  }
  return true;
}

void TWartKonvLogic::Run() {
  // Set before the first callback can process events, so that closing the window is refused from
  // the start. It is cleared after Convert in every case, also when the files could not be opened,
  // because the window stays locked as long as it is set.
  Running = true;
  Log.clear();
  AddLog(QStringLiteral("Konvertierung gestartet um: ") +
         QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
  Error = false;
  Convert();
  Running = false;
}

// ---- the conversion -------------------------------------------------------------------------

bool TWartKonvLogic::OpenFiles() {
  CloseFiles();
  F = std::make_unique<TFiles>();
  TDMGeraet::MakeRootCurrent();
  // Common way out for a failed opening: logs the reason, sets Error and closes what was opened so
  // far. It destroys F, so the line passed in and every value read from F must be built before the
  // call.
  auto refuse = [this](const QString& line) {
    AddLog(QStringLiteral("Konvertierung abgebrochen!"));
    AddLog(line);
    Error = true;
    CloseFiles();
    return false;
  };
  const struct {
    int Number;
    TVAccess* Access;
    const char* Code;
  } news[] = {{75, &F->Proj, "WPJ"}, {76, &F->Site, "WSO"}, {77, &F->Anl, "WAN"}, {78, &F->Ver, "WVE"}};
  for (const auto& n : news) {
    // Tests the null pointer here once; the later uses of FormControll in this method rely on this
    // loop having passed.
    if (!FormControll || !FormControll->OpenTable(n.Number, n.Access) || !n.Access->IsOpen())
      return refuse(DataFileCatalogue::FileName(QString::fromLatin1(n.Code)) + QStringLiteral(" kann nicht erstellt werden!"));
  }
  F->Dev = std::make_unique<TDMGeraet>();
  if (!F->Dev->IsOpen()) return refuse(DataFileCatalogue::FileName(QStringLiteral("WGE")) + QStringLiteral(" kann nicht erstellt werden!"));
  if (!FormControll->OpenTable(3, &F->Cust) || !F->Cust.IsOpen())
    return refuse(DataFileCatalogue::FileName(QStringLiteral("ADR")) + QStringLiteral(" kann nicht geöffnet werden!"));

  // The old file is opened where it lies, under the old naming; a missing one is not created
  // there (that would put an empty file among the user's old data).
  const QString dir = WithSeparator(OldDataPath);
  // The name is asked for with the old naming and the current company, independent of the global
  // switch that is changed further down.
  F->OldName = DataFileCatalogue::FileName(QStringLiteral("SAV"), false, BTRVI::Firma);
  if (!QFileInfo::exists(NativeDirectory(dir) + F->OldName)) return refuse(dir + F->OldName + QStringLiteral(" nicht gefunden!"));
  const bool naming = BTRVI::NewFileNames;
  // The switch is global and decides how file names are formed, so it is turned off just for
  // opening the four old views. It has to be put back on the error path as well, or the rest of
  // the program would go on under the old names.
  BTRVI::NewFileNames = false;
  for (int i = 0; i < 4; ++i) {
    TVAccess& old = F->Old[i];
    FormControll->OpenTableInDirectory(70 + i, dir, &old);
    if (!old.IsOpen()) {
      BTRVI::NewFileNames = naming;
      // Taken out before refuse runs, because refuse destroys F and the reference old with it.
      const int status = old.Status();
      if (status == B_NOT_A_DATA_FILE)
        return refuse(F->OldName + QStringLiteral(" ist keine Datendatei dieses Programms (Status 30)!"));
      return refuse(F->OldName + QStringLiteral(" kann nicht geöffnet werden (Status %1)!").arg(status));
    }
    // The walks need index 5: they expect the records of one kind, customer, site and installation
    // to lie next to each other.
    old.SetIndexNumber(5);
  }
  BTRVI::NewFileNames = naming;
  return true;
}

void TWartKonvLogic::CloseFiles() {
  // OpenFiles, the refusal and the destructor call this without knowing whether a run is open, so
  // a missing F simply ends it.
  if (!F) return;
  for (TVAccess* a : {&F->Proj, &F->Site, &F->Anl, &F->Ver, &F->Cust, &F->Old[0], &F->Old[1], &F->Old[2], &F->Old[3]})
    a->Close();
  F->Dev.reset();
  F.reset();
  TDMGeraet::MakeRootCurrent();
}

bool TWartKonvLogic::FindCustomer(const QString& konto) {
  TVAccess& c = F->Cust;
  c.ClearBuffer();
  c.SetIndexNumber(0);
  c.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  c.SetFieldValue(QStringLiteral("Konto"), konto);
  // A greater-or-equal read succeeds on the next record when the account is absent: asked for
  // 10005 with 10010 as the next one, it delivers 10010. The comparison below turns that into "not
  // found". An empty account never counts as found.
  if (c.GetGreaterOrEqual() != 0) return false;
  return Value(c, "KZ") == QLatin1String("D") && Value(c, "Konto") == konto && !konto.isEmpty();
}

int TWartKonvLogic::HighestProjectNumber() {
  TVAccess& p = F->Proj;
  p.ClearBuffer();
  p.SetIndexNumber(0);
  // The last record in index 0 is taken as the highest. An empty file or a number that cannot be
  // read gives 0, so the first new project becomes 1.
  return p.GetLast() == 0 ? Value(p, "Konto").toInt() : 0;
}

void TWartKonvLogic::StepProgress() {
  ++Handled;
  // RecordCount covers all kinds of record in the old file and guards the division. With 400
  // records, the hundredth handled gives round(100.0 / 400 * 100) = 25. Records of skipped
  // customers are never counted, so the bar may end below 100.
  if (Display.Progress && RecordCount > 0)
    Display.Progress(true, int(std::lround(100.0 / RecordCount * Handled)));
}

QString TWartKonvLogic::Amount(TVAccess& old, const char* field) const {
  double v = 0;
  // An unreadable or empty amount is written as 0 and does not stop the record.
  if (!TVAFieldCodec::ParseNumber(Value(old, field), v)) v = 0;
  // The rate is a divisor, so a rate of 0 leaves the amount as it is. With a rate of 2, an old 100
  // becomes 50.
  if (ConvertEuro && v != 0 && BTRVI::EuroKurs != 0) v /= BTRVI::EuroKurs;
  return QString::number(v, 'g', 15);
}

QString TWartKonvLogic::DateText(TVAccess& old, const char* field) {
  const QString text = Value(old, field);
  bool ok = true;
  const QDate d = ConvertOldDate(text, &ok);
  if (!ok) {
    // The log names the site being copied, which CopySites stores in FSiteCustomer and FSiteNumber
    // before anything below it is read. The record is still written, with this date empty.
    AddLog(QStringLiteral("FEHLER in der Datumskonvertierung! BITTE ÜBERPRÜFEN! ") + text + QLatin1Char(' ') +
           FSiteCustomer + QLatin1Char(' ') + FSiteNumber);
    return QString();
  }
  return d.isNull() ? QString() : d.toString(QStringLiteral("dd.MM.yyyy"));
}

void TWartKonvLogic::Convert() {
  // On failure OpenFiles has already written the log and set Error, and F no longer exists.
  if (!OpenFiles()) return;
  Projects = Sites = Installations = Contracts = DeviceData = Measurements = 0;
  // New projects are numbered above the highest one there: numbers already used belong to
  // projects of the new program (or of an earlier run) and must not be refused unseen.
  ProjectNumber = HighestProjectNumber();
  Handled = 0;
  FirstPass();
  // Blinking marks the checking pass alone. It must be switched off here, since the same label
  // shows the current step during the copying.
  if (Display.Blink) Display.Blink(false);
  if (Display.Art) Display.Art(QStringLiteral("Datenkonvertierung"));
  AddLog(QStringLiteral("Anzahl alte Daten: Projekte:0, Standorte:%1, Anlagen:%2, Verträge:%3, Gerätedaten:%4, Messwerte:%5")
             .arg(Sites)
             .arg(Installations)
             .arg(Contracts)
             .arg(DeviceData)
             .arg(Measurements));
  // The counters serve both passes: first for what is found, now for what is written. Without the
  // reset the closing line would add the two together. Projects was not touched by the first pass
  // and is still 0.
  Sites = Installations = Contracts = DeviceData = Measurements = 0;
  RecordCount = int(F->Old[0].RecordCount());
  if (Display.Progress) Display.Progress(true, 0);
  SecondPass();
  if (Display.Progress) Display.Progress(false, 0);
  // The files are closed before the closing lines are logged; the counters live in the logic and
  // not in F, so they are still there.
  CloseFiles();
  AddLog(QStringLiteral("Wartungsdaten konvertiert!"));
  AddLog(QStringLiteral("Anzahl konvertiert:"));
  AddLog(QStringLiteral("Projekte angelegt:%1, Standorte:%2, Anlagen:%3, Verträge:%4, Gerätedaten:%5, Messwerte:%6")
             .arg(Projects)
             .arg(Sites)
             .arg(Installations)
             .arg(Contracts)
             .arg(DeviceData)
             .arg(Measurements));
}

void TWartKonvLogic::FirstPass() {
  if (Display.Art) Display.Art(QStringLiteral("ÜBERPRÜFE ZUWEISUNGEN!!!"));
  if (Display.Blink) Display.Blink(true);
  TVAccess& o = F->Old[0];
  // A second view is used for looking up sites. Searching with the first one would move the
  // position that GetNext goes on from.
  TVAccess& look = F->Old[1];
  o.SetIndexNumber(5);
  o.ClearBuffer();
  for (int s = o.GetFirst(); s == 0; s = o.GetNext()) {
    if (Display.ProcessEvents) Display.ProcessEvents();
    const QString kz = Value(o, "KZ"), deb = Value(o, "DebKonto"), st = Value(o, "StOrtNr"), anl = Value(o, "AnlNr"),
                  konto = Value(o, "Konto");
    const QString three = deb + QStringLiteral(" , ") + st + QStringLiteral(" , ") + anl;
    // Records without a known customer are logged and left out of the counts, as the second pass
    // does not copy them either.
    if (!FindCustomer(deb)) {
      AddLog(QStringLiteral("Kunde nicht gefunden:") + deb);
      continue;
    }
    // Goes by the first character of KZ; an empty field becomes 0 and so falls into the default
    // branch.
    switch (kz.isEmpty() ? 0 : kz.at(0).unicode()) {
      case 'A': {
        look.ClearBuffer();
        look.SetIndexNumber(0);
        look.SetFieldValue(QStringLiteral("KZ"), kSite);
        look.SetFieldValue(QStringLiteral("DebKonto"), deb);
        look.SetFieldValue(QStringLiteral("Konto"), st);
        // A missing site is reported, but the checks below still run, so such an installation can
        // be counted among the old ones.
        if (look.GetEqual() != 0) AddLog(QStringLiteral("Standort zur Anlage nicht gefunden!: ") + three);
        if (deb.isEmpty())
          AddLog(QStringLiteral("Anlage ohne Kundenzuweisung: ") + three);
        else if (st.isEmpty())
          AddLog(QStringLiteral("Anlage ohne Standortnummer: ") + three);
        else if (anl.isEmpty() && konto.isEmpty())
          AddLog(QStringLiteral("Anlage ohne Anlagennummer: ") + three);
        else
          ++Installations;
        break;
      }
      case 'G': ++DeviceData; break;
      case 'M': ++Measurements; break;
      case 'S':
        ++Sites;
        if (deb.isEmpty()) AddLog(QStringLiteral("Standort ohne Kundenzuweisung: ") + three);
        break;
      case 'V':
        if (deb.isEmpty())
          AddLog(QStringLiteral("Vertrag ohne Kundenzuweisung:") + st);
        else if (st.isEmpty() && konto.isEmpty())
          AddLog(QStringLiteral("Vertrag ohne Standortnummer:") + three);
        else if (!anl.isEmpty() && !st.isEmpty())
          ++Contracts;
        else
          AddLog(QStringLiteral("Vertrag ohne Standort / Anlagenzuweisung :") + st);
        break;
      default: AddLog(QStringLiteral("ohne Kennzeichen:") + three); break;
    }
  }
}

void TWartKonvLogic::SecondPass() {
  TVAccess& o = F->Old[0];
  o.SetIndexNumber(5);
  o.ClearBuffer();
  o.SetFieldValue(QStringLiteral("KZ"), kSite);
  o.SetFieldValue(QStringLiteral("DebKonto"), QStringLiteral("00000"));
  // Starts at the first site whose customer is "00000" or higher. From then on each round handles
  // one customer and takes over the status of the read that moved past that customer's sites.
  int s = o.GetGreaterOrEqual();
  // Running is tested between two customers, so a stop lets the project in hand be finished, and
  // EndBatch below still commits what was written.
  while (s == 0 && Running && Value(o, "KZ") == kSite) {
    if (Display.Art) Display.Art(QStringLiteral("Wartungsprojekte"));
    if (Display.Files) Display.Files(F->OldName, DataFileCatalogue::FileName(QStringLiteral("WPJ")));
    const QString deb = Value(o, "DebKonto");
    if (!FindCustomer(deb)) {
      AddLog(QStringLiteral("Kunde ") + deb + QStringLiteral(" nicht gefunden!"));
      s = o.GetNext();
      continue;
    }
    s = ConvertProject(deb);
    if (Display.ProcessEvents) Display.ProcessEvents();
  }
  // The last batch is usually not full, so it has to be committed here; without this its projects
  // would stay in an open transaction.
  EndBatch();
}

// One customer's project with its sites and everything below them, inside the open batch. The
// old file stands behind the customer's last site afterwards; the status of that read.
int TWartKonvLogic::ConvertProject(const QString& customer) {
  TVAccess& o = F->Old[0];
  TVAccess& c = F->Cust;
  TVAccess& p = F->Proj;
  // Moves past all sites of a customer that cannot be converted. It reads before it tests, because
  // the position still stands on one of that customer's own sites; SecondPass would otherwise take
  // up the same customer again.
  auto skipCustomer = [&] {
    int s = 0;
    do s = o.GetNext();
    while (s == 0 && Value(o, "KZ") == kSite && Value(o, "DebKonto") == customer);
    return s;
  };
  // Without a transaction nothing is written for this customer. FInBatch stays false then, so the
  // next customer tries again to open one.
  if (!BeginBatch()) return skipCustomer();
  // Raised before the insert and not taken back on failure. A refused project leaves a gap in the
  // numbers, and no number is tried twice.
  ++ProjectNumber;
  p.ClearBuffer();
  p.SetFieldValue(QStringLiteral("Konto"), QString::number(ProjectNumber));
  if (CustomerIntoProject) {
    p.SetFieldValue(QStringLiteral("Key"), customer);
    p.SetFieldValue(QStringLiteral("Bez1"), BTRVI::Anschrift12 == 2 ? Value(c, "Bezeichn") : Value(c, "Anrede"));
    p.SetFieldValue(QStringLiteral("Bez2"), Value(c, "Strasse"));
    p.SetFieldValue(QStringLiteral("Bez3"), Value(c, "Ort"));
    // The contact comes from the customer's first site, on which the old file stands at this
    // point; CopySites moves it afterwards.
    const QString contact = Value(o, "Ansprech");
    p.SetFieldValue(QStringLiteral("Ansprech"), RemoveSalutations ? RemoveSalutation(contact) : contact);
  }
  const QString recipient[][2] = {{QStringLiteral("Konto"), customer},
                                  {QStringLiteral("KEY"), Value(c, "Key")},
                                  {QStringLiteral("Name1"), Value(c, "Anrede")},
                                  {QStringLiteral("Name2"), Value(c, "Bezeichn")},
                                  {QStringLiteral("Name3"), Value(c, "Branche")},
                                  {QStringLiteral("Name4"), Value(c, "Postfach")},
                                  {QStringLiteral("Strasse"), Value(c, "Strasse")},
                                  {QStringLiteral("ORT"), Value(c, "Ort")}};
  for (const auto& [field, value] : recipient) {
    // The field names are put together from a prefix and the table above: "Konto" fills
    // "RechKonto" and, with the option set, "BetreiberNr", while "Name1" fills "RechName1" and
    // "BetreiberName1".
    p.SetFieldValue(QStringLiteral("Rech") + field, value);
    if (SetOperator) p.SetFieldValue(QStringLiteral("Betreiber") + (field == QLatin1String("Konto") ? QStringLiteral("Nr") : field), value);
  }
  if (Display.Konto) Display.Konto(QString::number(ProjectNumber) + QLatin1Char(' ') + customer);
  const int inserted = p.Insert();
  if (inserted != 0) {
    // The project is the first record written for the customer: nothing of it is there.
    AddLog(QStringLiteral("Speicherfehler: %1 ").arg(inserted) + customer);
    return skipCustomer();
  }
  ++Projects;
  // Noted as soon as the project is in, so that EndBatch can name this customer if the commit
  // fails.
  FBatchCustomers << customer;
  const int s = CopySites(customer, ProjectNumber);
  // Whole projects only: the batch commits between two of them.
  if (FBatchCustomers.size() >= kBatchProjects || FBatchClock.elapsed() >= kBatchMs) EndBatch();
  return s;
}

bool TWartKonvLogic::BeginBatch() {
  // Every project asks for a batch; while one is open this just confirms it, and several projects
  // share one transaction.
  if (FInBatch) return true;
  const int begun = TLongTextStore::BeginTransaction();
  if (begun != 0) {
    AddLog(QStringLiteral("Speicherfehler: %1").arg(begun));
    return false;
  }
  FInBatch = true;
  FBatchCustomers.clear();
  // The state before the batch, in the fixed order in which EndBatch puts it back by index. A new
  // counter has to be added in both places.
  FBatchCounts = {Projects, Sites, Installations, Contracts, DeviceData, Measurements, Handled};
  FBatchClock.start();
  return true;
}

void TWartKonvLogic::EndBatch() {
  if (!FInBatch) return;
  // Cleared before the commit is tried, so that after a failure the next project opens a new
  // transaction and does not write into one already ended.
  FInBatch = false;
  const int committed = TLongTextStore::EndTransaction();
  if (committed == 0) return;
  // Nothing of these projects reached the files: the counts go back to what they were, and
  // each customer is named.
  Projects = FBatchCounts[0], Sites = FBatchCounts[1], Installations = FBatchCounts[2], Contracts = FBatchCounts[3];
  // Handled goes back too, which lets the progress bar fall. ProjectNumber is not restored, so
  // later projects go on above the numbers of the lost ones.
  DeviceData = FBatchCounts[4], Measurements = FBatchCounts[5], Handled = FBatchCounts[6];
  for (const QString& customer : FBatchCustomers) AddLog(QStringLiteral("Speicherfehler: %1 ").arg(committed) + customer);
  FBatchCustomers.clear();
}

int TWartKonvLogic::CopySites(const QString& customer, int project) {
  if (Display.Art) Display.Art(QStringLiteral("Standorte"));
  TVAccess& o = F->Old[0];
  TVAccess& n = F->Site;
  // Searches the customer's first site anew, though the walk already stands there. The cleared
  // fields behind KZ and DebKonto make the greater-or-equal read start at the lowest site.
  o.ClearBuffer();
  o.SetIndexNumber(5);
  o.SetFieldValue(QStringLiteral("KZ"), kSite);
  o.SetFieldValue(QStringLiteral("DebKonto"), customer);
  int s = o.GetGreaterOrEqual();
  int found = 0;
  for (; s == 0 && Value(o, "KZ") == kSite && Value(o, "DebKonto") == customer; s = o.GetNext()) {
    ++found;
    QString st = Value(o, "StOrtNr");
    // Sites without a StOrtNr are known by their Konto. The number found here goes into the new
    // record and becomes the key for everything below it.
    if (st.isEmpty()) st = Value(o, "Konto");
    FSiteCustomer = customer;
    FSiteNumber = st;
    n.ClearBuffer();
    n.SetFieldValue(QStringLiteral("Konto"), QString::number(project));
    n.SetFieldValue(QStringLiteral("Key"), Value(o, "Key"));
    n.SetFieldValue(QStringLiteral("Bez1"), Value(o, "Bezeichn"));
    n.SetFieldValue(QStringLiteral("Strasse"), Value(o, "Strasse"));
    n.SetFieldValue(QStringLiteral("Ort"), Value(o, "Ort"));
    // Read from the customer record on which FindCustomer left Cust, not from the old site.
    n.SetFieldValue(QStringLiteral("DebKonto"), Value(F->Cust, "Konto"));
    n.SetFieldValue(QStringLiteral("StOrtNr"), st);
    const QString contact = Value(o, "Ansprech");
    n.SetFieldValue(QStringLiteral("Ansprech"), RemoveSalutations ? RemoveSalutation(contact) : contact);
    for (const char* same : {"Telefon", "Monteur", "PlanQuaX", "PlanQuaY", "Info", "InfoTechn", "Hinweis", "Rec_Nr"})
      n.SetFieldValue(QLatin1String(same), Value(o, same));
    n.SetFieldValue(QStringLiteral("Wohnflaeche"), Value(o, "Wohnfl"));
    // Counts before the insert, so a refused record moves the bar as well.
    StepProgress();
    const int status = n.Insert();
    if (status != 0) {
      // Nothing is hung under a site that is not there.
      AddLog(QStringLiteral("Speicherfehler: %1 ").arg(status) + customer + QLatin1Char(' ') + st);
      continue;
    }
    ++Sites;
    // The site number is read back from the new record, so the search below uses it in the form
    // the new file holds. The installations are walked in a view of their own, and the site loop
    // keeps its place.
    CopyInstallations(customer, Value(n, "StOrtNr"), project);
  }
  if (!found) AddLog(QStringLiteral("Standort ") + customer + QStringLiteral(" nicht gefunden!"));
  // This status belongs to the read that left the customer: 0 means that another record is
  // waiting, which SecondPass takes as its next one.
  return s;
}

int TWartKonvLogic::CopyInstallations(const QString& customer, const QString& site, int project) {
  if (Display.Art) Display.Art(QStringLiteral("Anlagen"));
  TVAccess& o = F->Old[1];
  TVAccess& n = F->Anl;
  o.ClearBuffer();
  o.SetIndexNumber(5);
  o.SetFieldValue(QStringLiteral("KZ"), kInstallation);
  o.SetFieldValue(QStringLiteral("DebKonto"), customer);
  o.SetFieldValue(QStringLiteral("StOrtNr"), site);
  int found = 0;
  int s = o.GetGreaterOrEqual();
  for (; s == 0 && Value(o, "KZ") == kInstallation && Value(o, "DebKonto") == customer && Value(o, "StOrtNr") == site;
       s = o.GetNext()) {
    ++found;
    QString anl = Value(o, "AnlNr");
    // Same rule as for sites: without an AnlNr the Konto serves as the installation's number.
    if (anl.isEmpty()) anl = Value(o, "Konto");
    n.ClearBuffer();
    n.SetFieldValue(QStringLiteral("Konto"), QString::number(project));
    n.SetFieldValue(QStringLiteral("Key"), Value(o, "Key"));
    n.SetFieldValue(QStringLiteral("Bez1"), Value(o, "Bezeichn"));
    n.SetFieldValue(QStringLiteral("DebKonto"), Value(F->Cust, "Konto"));
    n.SetFieldValue(QStringLiteral("StOrtNr"), site);
    n.SetFieldValue(QStringLiteral("AnlNr"), anl);
    n.SetFieldValue(QStringLiteral("AnlagenType"), Value(o, "AnlType"));
    n.SetFieldValue(QStringLiteral("BerArt"), Value(o, "BerArt"));
    n.SetFieldValue(QStringLiteral("Vertragsart"), Value(o, "Vert_art"));
    n.SetFieldValue(QStringLiteral("Vertragsschluessel"), Value(o, "Vert_Sch"));
    n.SetFieldValue(QStringLiteral("GFormular"), Value(o, "GFormular"));
    n.SetFieldValue(QStringLiteral("MFormular"), Value(o, "MFormular"));
    // Amounts pass through Amount and are turned into euros when that option is set; the dates
    // below are changed from the old notation to dd.MM.yyyy.
    n.SetFieldValue(QStringLiteral("VertragWert"), Amount(o, "VertragDM"));
    n.SetFieldValue(QStringLiteral("berechnet"), Amount(o, "Berechnet"));
    n.SetFieldValue(QStringLiteral("Baujahr"), DateText(o, "Baujahr"));
    n.SetFieldValue(QStringLiteral("MessJahr"), DateText(o, "MessJahr"));
    StepProgress();
    const int status = n.Insert();
    if (status != 0) {
      AddLog(QStringLiteral("Speicherfehler: %1 ").arg(status) + customer + QLatin1Char(' ') + site + QLatin1Char(' ') + anl);
      // Contracts and device data of a refused installation are left out, as there is no record
      // they could belong to.
      continue;
    }
    ++Installations;
    // Kept as copies read from the new record, because the three calls below search the old file
    // with them.
    const QString newSite = Value(n, "StOrtNr"), newAnl = Value(n, "AnlNr");
    CopyContracts(customer, newSite, newAnl, project);
    // The device and measurement data belong to the installation: taken up once, whether it
    // has no contract or several.
    CopyDeviceData(QStringLiteral("G"), customer, newSite, newAnl, project);
    CopyDeviceData(QStringLiteral("M"), customer, newSite, newAnl, project);
  }
  if (!found) AddLog(QStringLiteral("Anlage ") + customer + QLatin1Char(' ') + site + QStringLiteral(" nicht gefunden!"));
  return s;
}

int TWartKonvLogic::CopyContracts(const QString& customer, const QString& site, const QString& installation,
                                  int project) {
  if (Display.Art) Display.Art(QStringLiteral("Verträge"));
  TVAccess& o = F->Old[2];
  TVAccess& n = F->Ver;
  o.ClearBuffer();
  o.SetIndexNumber(5);
  o.SetFieldValue(QStringLiteral("KZ"), kContract);
  o.SetFieldValue(QStringLiteral("DebKonto"), customer);
  o.SetFieldValue(QStringLiteral("StOrtNr"), site);
  o.SetFieldValue(QStringLiteral("AnlNr"), installation);
  int s = o.GetGreaterOrEqual();
  // All four key parts are compared, since the greater-or-equal read and GetNext run on into the
  // next installation. Finding none is no error here and is not logged: an installation may have
  // no contract.
  for (; s == 0 && Value(o, "KZ") == kContract && Value(o, "DebKonto") == customer && Value(o, "StOrtNr") == site &&
         Value(o, "AnlNr") == installation;
       s = o.GetNext()) {
    n.ClearBuffer();
    n.SetFieldValue(QStringLiteral("Konto"), QString::number(project));
    n.SetFieldValue(QStringLiteral("Key"), Value(o, "Key"));
    n.SetFieldValue(QStringLiteral("Bezeichn"), Value(o, "Bezeichn"));
    n.SetFieldValue(QStringLiteral("DebKonto"), Value(F->Cust, "Konto"));
    n.SetFieldValue(QStringLiteral("StOrtNr"), Value(o, "StOrtNr"));
    n.SetFieldValue(QStringLiteral("AnlNr"), Value(o, "AnlNr"));
    // The old contract's own Konto becomes its contract number, as the new Konto field now holds
    // the project number.
    n.SetFieldValue(QStringLiteral("VertragNr"), Value(o, "Konto"));
    for (const char* same : {"Vertrag", "Intervall", "Status", "P_Art", "Wartbericht", "RecFormular", "VFormular",
                             "Uebernommen", "Terminerhoeht"})
      n.SetFieldValue(QLatin1String(same), Value(o, same));
    n.SetFieldValue(QStringLiteral("IntervallArt"), QStringLiteral("0"));
    n.SetFieldValue(QStringLiteral("Preis"), Amount(o, "Preis"));
    n.SetFieldValue(QStringLiteral("Betrag"), Amount(o, "Betrag"));
    for (const char* date : {"WartBegin", "WartEnde", "letzteWart", "Termin", "Durchgef"})
      n.SetFieldValue(QLatin1String(date), DateText(o, date));
    double minutes = 0;
    // Text that cannot be read as a number becomes 0, so the new field gets a plain number in
    // every case.
    if (!TVAFieldCodec::ParseNumber(Value(o, "Vorgabezeit"), minutes)) minutes = 0;
    n.SetFieldValue(QStringLiteral("Vorgabezeit"), QString::number(minutes, 'g', 15));
    StepProgress();
    const int status = n.Insert();
    if (status != 0) {
      AddLog(QStringLiteral("Speicherfehler: %1 ").arg(status) + customer + QLatin1Char(' ') + site + QLatin1Char(' ') +
             installation + QLatin1Char(' ') + Value(o, "Konto"));
      continue;
    }
    ++Contracts;
  }
  return s;
}

int TWartKonvLogic::CopyDeviceData(const QString& kind, const QString& customer, const QString& site,
                                   const QString& installation, int project) {
  if (Display.Art) Display.Art(QStringLiteral("Geräte/Messwerte"));
  TVAccess& o = F->Old[3];
  // Called twice for an installation, with kind "G" and kind "M". Both runs use this one view,
  // which is possible because they follow each other and are not nested.
  o.ClearBuffer();
  o.SetIndexNumber(5);
  o.SetFieldValue(QStringLiteral("KZ"), kind);
  o.SetFieldValue(QStringLiteral("DebKonto"), customer);
  o.SetFieldValue(QStringLiteral("StOrtNr"), site);
  o.SetFieldValue(QStringLiteral("AnlNr"), installation);
  int s = o.GetGreaterOrEqual();
  for (; s == 0 && Value(o, "KZ") == kind && Value(o, "DebKonto") == customer && Value(o, "StOrtNr") == site &&
         Value(o, "AnlNr") == installation;
       s = o.GetNext()) {
    // The old block as it is; the module stores every byte 0 as 0xFF.
    TDMGeraet& dev = *F->Dev;
    o.CopyFromBuffer(dev.Block().data(), TDMGeraet::kBlockSize, 157);
    // Set anew for each record, so that each one is handed over as a new entry whatever the call
    // before did with the variable.
    bool isNew = true;
    StepProgress();
    const int status = dev.WriteDeviceData(isNew, kind, QString::number(project), site, installation,
                                           Value(F->Cust, "Konto"));
    if (status != 0) {
      AddLog(QStringLiteral("Speicherfehler: %1 ").arg(status) + kind + QLatin1Char(' ') + customer + QLatin1Char(' ') +
             site + QLatin1Char(' ') + installation);
      continue;
    }
    // The conditional picks the counter itself, not its value, so the increment reaches the
    // member: DeviceData for "G", Measurements for the other kind.
    ++(kind == QLatin1String("G") ? DeviceData : Measurements);
  }
  return s;
}

// ---- rules ----------------------------------------------------------------------------------

bool TWartKonvLogic::IsLeapYearKonv(int year) {
  // The usual rule with one addition, that years divisible by 4000 are no leap years: 1900 gives
  // false, 2000 true and 4000 false. ConvertOldDate uses it for the length of February.
  return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

QDate TWartKonvLogic::ConvertOldDate(const QString& text, bool* ok) {
  // Set to true at once, so an empty text counts as a valid "no date". An invalid QDate with ok
  // false means that text was there but could not be read, and DateText logs just that case.
  if (ok) *ok = true;
  const QString t = text.trimmed();
  if (t.isEmpty()) return QDate();
  auto fail = [ok] {
    if (ok) *ok = false;
    return QDate();
  };
  // Text of ten or more characters is taken as dd.MM.yyyy and what follows is cut off. Such a date
  // gets no correction: "31.02.1999" fails here, whereas the short forms below pull the day back
  // to the end of the month.
  if (t.size() >= 10) {
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
    return d.isValid() ? d : fail();
  }
  bool y = false, m = false, dd = false;
  int year = 0, month = 0, day = 0;
  // Eight characters are yyyymmdd: "19990415" gives year 1999, month 4 and day 15.
  if (t.size() == 8) {
    year = t.mid(0, 4).toInt(&y);
    month = t.mid(4, 2).toInt(&m);
    day = t.mid(6, 2).toInt(&dd);
  } else {
    // Six characters yymmdd; two-digit years up to 39 are this century's.
    year = t.mid(0, 2).toInt(&y);
    month = t.mid(2, 2).toInt(&m);
    day = t.mid(4, 2).toInt(&dd);
    // "390101" becomes 2039 and "400101" becomes 1940. This happens only for a year that could be
    // read, so the check below still sees the failure.
    if (y) year += year <= 39 ? 2000 : 1900;
  }
  if (!y || !m || !dd || month < 1 || month > 12 || day < 1 || year < 1) return fail();
  int length = 31;
  if (month == 2)
    length = IsLeapYearKonv(year) ? 29 : 28;
  else if (month == 4 || month == 6 || month == 9 || month == 11)
    length = 30;
  // A day past the end of the month is pulled back to the last one: "990231" has month 2 of 1999
  // with 28 days and becomes 28.02.1999. Day 0 has already been refused above.
  const QDate d(year, month, std::min(day, length));
  return d.isValid() ? d : fail();
}

QString TWartKonvLogic::RemoveSalutation(const QString& name) {
  QString r = name;
  // Upper and lower case make no difference, as the search runs on an upper-case copy. One
  // salutation at most is taken out, HERR being looked for before FRAU: "Herr Meier" becomes
  // "Meier". The blank belongs to the word, so a name ending in "Herr" is left alone.
  for (const QString& word : {QStringLiteral("HERR "), QStringLiteral("FRAU ")}) {
    const int at = r.toUpper().indexOf(word);
    if (at >= 0) return r.remove(at, word.size());
  }
  return r;
}

// ---- the window -----------------------------------------------------------------------------

TWartKonv::TWartKonv(QWidget* parent, TWartKonvLogic* logic)
    : QWidget(parent), FLogic(logic ? logic : new TWartKonvLogic), FOwnsLogic(!logic) {
  setObjectName(QStringLiteral("WartKonv"));
  setWindowTitle(QStringLiteral("Orvilan Wartungskonvertierung"));
  setMinimumSize(500, 330);
  resize(620, 430);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);

  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  B_Beenden = ToolBar->addAction(QStringLiteral("Be&enden"), this, &TWartKonv::BeendenClick);
  B_Start = ToolBar->addAction(QStringLiteral("&Konvertierung starten"), this, &TWartKonv::StartClick);
  B_Stop = ToolBar->addAction(QStringLiteral("&Stop"), this, &TWartKonv::StopClick);
  B_Masken = ToolBar->addAction(QStringLiteral("&Mess.-Gerätemasken "), this, &TWartKonv::MasksClick);
  // An empty widget whose width FitSpacer sets to take up the rest of the bar.
  LeerWidget = new QWidget(ToolBar);
  B_Leer = ToolBar->addWidget(LeerWidget);
  col->addWidget(ToolBar);

  Pages = new QTabWidget(this);
  auto* choice = new QWidget(Pages);
  auto* grid = new QGridLayout(choice);
  const char* captions[] = {"Datenpfad alte Daten:", "Datenpfad Orvilan:", "Pfad alte Gerätemasken:"};
  // Pointers to the members, so one loop can create all three rows. The index passed to
  // SearchClick follows this order: 0 old data, 1 target, 2 masks.
  QLineEdit** edits[] = {&OldPathEdit, &TargetPathEdit, &MaskPathEdit};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), choice), i, 0);
    *edits[i] = new QLineEdit(choice);
    (*edits[i])->setMaxLength(64);
    grid->addWidget(*edits[i], i, 1);
    SearchButtons[i] = new QPushButton(QStringLiteral("&Suchen"), choice);
    grid->addWidget(SearchButtons[i], i, 2);
    connect(SearchButtons[i], &QPushButton::clicked, this, [this, i] { SearchClick(i); });
  }
  CBBetreiber = new QCheckBox(QStringLiteral("Betreiber = Rechnungsempfänger setzen?"), choice);
  CBEuro = new QCheckBox(QStringLiteral("Preise nach EURO konvertieren"), choice);
  CBKundendaten = new QCheckBox(QStringLiteral("Kundendaten in Projektdaten übernehmen"), choice);
  CBAnrede = new QCheckBox(QStringLiteral("Anrede aus Ansprechpartner entfernen"), choice);
  // The boxes start from the logic's own settings, so its defaults hold until the user changes
  // them; TakeFields carries the state back.
  CBBetreiber->setChecked(FLogic->SetOperator);
  CBEuro->setChecked(FLogic->ConvertEuro);
  CBKundendaten->setChecked(FLogic->CustomerIntoProject);
  CBAnrede->setChecked(FLogic->RemoveSalutations);
  grid->addWidget(CBBetreiber, 3, 0, 1, 2);
  grid->addWidget(CBEuro, 4, 0, 1, 2);
  grid->addWidget(CBKundendaten, 5, 0, 1, 2);
  grid->addWidget(CBAnrede, 6, 0, 1, 2);

  ProgressPanel = new QWidget(choice);
  auto* progress = new QFormLayout(ProgressPanel);
  ArtLabel = new QLabel(ProgressPanel);
  QFont bold = ArtLabel->font();
  bold.setBold(true);
  ArtLabel->setFont(bold);
  OldFileLabel = new QLabel(ProgressPanel);
  NewFileLabel = new QLabel(ProgressPanel);
  KontoLabel = new QLabel(ProgressPanel);
  Meter = new QProgressBar(ProgressPanel);
  Meter->setRange(0, 100);
  progress->addRow(ArtLabel);
  progress->addRow(QStringLiteral("alte Datei:"), OldFileLabel);
  progress->addRow(QStringLiteral("neue Datei:"), NewFileLabel);
  progress->addRow(QStringLiteral("Konto:"), KontoLabel);
  progress->addRow(Meter);
  grid->addWidget(ProgressPanel, 7, 0, 1, 3);
  grid->setRowStretch(8, 1);
  ProgressPanel->hide();
  Meter->hide();
  Pages->addTab(choice, QStringLiteral("Auswahl"));

  auto* hint = new QWidget(Pages);
  auto* form = new QFormLayout(hint);
  DirSizeLabel = new QLabel(hint);
  RequiredLabel = new QLabel(hint);
  FormatLabel = new QLabel(hint);
  DiskSizeLabel = new QLabel(hint);
  DiskFreeLabel = new QLabel(hint);
  VersionLabel = new QLabel(hint);
  form->addRow(QStringLiteral("Verzeichnisgröße Daten:"), DirSizeLabel);
  form->addRow(QStringLiteral("benötigter freier Speicher:"), RequiredLabel);
  form->addRow(QStringLiteral("Plattengröße:"), DiskSizeLabel);
  form->addRow(QStringLiteral("verfügbarer Speicher:"), DiskFreeLabel);
  form->addRow(QStringLiteral("eingestellte Version:"), FormatLabel);
  form->addRow(QStringLiteral("BTRIEVE - Version:"), VersionLabel);
  Note = new QPlainTextEdit(hint);
  Note->setReadOnly(true);
  Note->setPlainText(TWartKonvLogic::NoteLines().join(QLatin1Char('\n')));
  form->addRow(Note);
  Pages->addTab(hint, QStringLiteral("Hinweis"));
  col->addWidget(Pages, 1);

  BlinkTimer = new QTimer(this);
  BlinkTimer->setInterval(300);
  connect(BlinkTimer, &QTimer::timeout, this, [this] { ArtLabel->setVisible(!ArtLabel->isVisible()); });

  // Has no parent widget, so no one else deletes it; the destructor does.
  Info = new TInfo(nullptr);
  // Showing the log and choosing a folder are replaceable callables, so both can be run without a
  // modal dialog.
  ShowLog = [](TInfo* info) { info->ShowModal(); };
  ChooseDirectory = [this](const QString& caption, const QString& start, bool target) {
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    // The target may be a folder still to be made: the dialog lets the user create it.
    if (!target) options |= QFileDialog::ReadOnly;
    return QFileDialog::getExistingDirectory(this, caption, start, options);
  };

  // The callbacks capture this window. A logic handed in from outside keeps them, so it must not
  // run once the window is gone.
  TWartKonvLogic::TDisplay& d = FLogic->Display;
  d.Art = [this](const QString& text) { ArtLabel->setText(text); };
  d.Blink = [this](bool on) {
    if (on)
      BlinkTimer->start();
    else {
      BlinkTimer->stop();
      // The timer can stop while the label is hidden; without this line the step names would stay
      // invisible for the rest of the run.
      ArtLabel->setVisible(true);
    }
  };
  d.Files = [this](const QString& oldName, const QString& newName) {
    OldFileLabel->setText(oldName);
    NewFileLabel->setText(newName);
  };
  d.Konto = [this](const QString& text) { KontoLabel->setText(text); };
  d.Progress = [this](bool visible, int percent) {
    Meter->setVisible(visible);
    // Keeps the value inside the meter's range, whatever the rounded share in StepProgress comes
    // to.
    Meter->setValue(std::clamp(percent, 0, 100));
  };
  // Run works in the GUI thread, and this call is what lets repaints, the blink timer and clicks
  // on Stop get through in between.
  d.ProcessEvents = [] { QCoreApplication::processEvents(); };

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartKonv");
  // Needs all actions and LeerWidget, as it ends in FitSpacer, and therefore comes last.
  SetToolbarMode(1);
}

TWartKonv::~TWartKonv() {
  delete Info;
  // Deletes only a logic the constructor made itself; one that was passed in belongs to the
  // caller.
  if (FOwnsLogic) delete FLogic;
}

void TWartKonv::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent comes again each time the window is hidden and shown. The warning, the engine query
  // and the default paths belong to the first time; repeating them would overwrite the user's
  // entries.
  if (FShown) return;
  FShown = true;
  FPosition->RestorePosition();
  Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\r") +
                        QStringLiteral("Kein anderer Arbeitsplatz darf das Programm nutzen!\rNicht beachten kann zu "
                                       "Datenverlusten führen!\r\r") +
                        QStringLiteral("FÜHREN SIE VOR DER DATENKONVERTIERUNG EINE DATENSICHERUNG DURCH!") +
                        QStringLiteral("\r\r") + QStringLiteral("Beachten Sie den beigefügten Hinweis!"));
  FLogic->ReadEngineVersion();
  VersionLabel->setText(FLogic->EngineVersionText);
  // Replaces any paths set in the logic before, so paths of one's own have to be set after the
  // first showing.
  FLogic->SetDefaultPaths();
  OldPathEdit->setText(FLogic->OldDataPath);
  TargetPathEdit->setText(FLogic->TargetPath);
  MaskPathEdit->setText(FLogic->MaskPath);
  // Connected after the fields are filled; the first calculation is then made by the direct call
  // below.
  connect(TargetPathEdit, &QLineEdit::editingFinished, this, &TWartKonv::UpdateSizes);
  UpdateSizes();
}

void TWartKonv::closeEvent(QCloseEvent* event) {
  // Events are processed during the run, so a close request can arrive in the middle of it.
  // Letting it through could destroy the window while Run is still using it.
  if (FLogic->Running) {
    Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\rDie Konvertierung ist noch nicht abgeschlossen!\rVorzeitiger Abbruch nicht möglich!"));
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

void TWartKonv::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitSpacer();
}

void TWartKonv::FitSpacer() {
  int shown = 0;
  for (QAction* a : {B_Beenden, B_Start, B_Stop, B_Masken})
    if (a->isVisible())
      if (QWidget* w = ToolBar->widgetForAction(a)) shown += w->sizeHint().width();
  // With a width of 620 and buttons of 400 together, 620 - 400 - 12 leaves 208. In a narrow window
  // the result would be negative, hence the limit at 0.
  LeerWidget->setFixedWidth(std::max(0, width() - shown - 12));
}

void TWartKonv::SetToolbarMode(int mode) {
  // Mode 1 is the idle window, 2 a running conversion with Beenden and Stop. Any other value hides
  // all four buttons; StartClick uses 3 for that while the log is shown.
  FMode = mode;
  B_Beenden->setVisible(mode == 1 || mode == 2);
  B_Start->setVisible(mode == 1);
  B_Masken->setVisible(mode == 1);
  B_Stop->setVisible(mode == 2);
  FitSpacer();
}

void TWartKonv::TakeFields() {
  // The logic reads its own members and not the widgets, so this must run before each action that
  // depends on them. The text is taken as typed; AcceptPath checks only folders picked in the
  // dialog.
  FLogic->OldDataPath = OldPathEdit->text().trimmed();
  FLogic->TargetPath = TargetPathEdit->text().trimmed();
  FLogic->MaskPath = MaskPathEdit->text().trimmed();
  FLogic->SetOperator = CBBetreiber->isChecked();
  FLogic->ConvertEuro = CBEuro->isChecked();
  FLogic->CustomerIntoProject = CBKundendaten->isChecked();
  FLogic->RemoveSalutations = CBAnrede->isChecked();
}

void TWartKonv::ShowSizes() {
  DirSizeLabel->setText(TWartKonvLogic::SizeText(FLogic->DirectorySize));
  RequiredLabel->setText(TWartKonvLogic::SizeText(FLogic->RequiredSpace));
  FormatLabel->setText(QString::number(TWartKonvLogic::ReadEngineFileFormat()));
  DiskSizeLabel->setText(TWartKonvLogic::SizeText(FLogic->DiskTotal));
  DiskFreeLabel->setText(TWartKonvLogic::SizeText(FLogic->DiskFree));
}

void TWartKonv::UpdateSizes() {
  TakeFields();
  // Has to come before CheckDiskSpace, which compares with the sum formed here.
  FLogic->SumDirectory();
  // The page with the figures is in front while the disk check may show its warning. The result of
  // that check is not used here, since CheckStart repeats it and decides on the start.
  Pages->setCurrentIndex(1);
  FLogic->CheckDiskSpace();
  ShowSizes();
  Pages->setCurrentIndex(0);
}

void TWartKonv::SearchClick(int which) {
  QLineEdit* edit = which == 0 ? OldPathEdit : which == 1 ? TargetPathEdit : MaskPathEdit;
  const QString chosen = ChooseDirectory(QStringLiteral("Verzeichnis wählen"), edit->text(), which == 1);
  if (!chosen.isEmpty()) {
    QString field = edit->text();
    // A refused path comes back empty and is shown that way, with the focus on the field. The
    // sizes are formed again even then, so they match the emptied field; the mask folder has no
    // part in them.
    const bool taken = FLogic->AcceptPath(chosen, field);
    edit->setText(field);
    if (!taken) edit->setFocus();
    if (which != 2) UpdateSizes();
  }
  TDMGeraet::MakeRootCurrent();
}

void TWartKonv::StartClick() {
  TakeFields();
  // On refusal CheckStart has told the user why, so the window just goes back to the choice page
  // with the target field ready for input.
  if (!FLogic->CheckStart()) {
    Pages->setCurrentIndex(0);
    TargetPathEdit->setFocus();
    SetToolbarMode(1);
    return;
  }
  Pages->setCurrentIndex(0);
  ProgressPanel->show();
  Info->InfoBox->clear();
  SetToolbarMode(2);
  // Returns only when the conversion has ended, with everything that was logged collected in
  // FLogic->Log. The lines are moved to the log window afterwards, which is why that box is
  // emptied before the run.
  FLogic->Run();
  SetToolbarMode(3);
  ArtLabel->clear();
  OldFileLabel->clear();
  NewFileLabel->clear();
  KontoLabel->clear();
  for (const QString& line : FLogic->Log) Info->AddLine(line);
  ShowLog(Info);
  ProgressPanel->hide();
  SetToolbarMode(1);
}

void TWartKonv::StopClick() {
  SetToolbarMode(1);
  FLogic->Stop();
}

void TWartKonv::BeendenClick() {
  // The same refusal as in closeEvent, given here before any attempt to close.
  if (FLogic->Running) {
    Messages::ShowWarning(QStringLiteral("ACHTUNG!\r\rDie Konvertierung ist noch nicht abgeschlossen!\rVorzeitiger Abbruch nicht möglich!"));
    return;
  }
  CloseWindow();
}

void TWartKonv::CloseWindow() {
  // Inside an MDI area the frame is closed and not just its content. QMdiSubWindow in turn closes
  // the widget it holds, so closeEvent still runs, can refuse and stores the position.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

void TWartKonv::MasksClick() {
  // Takes the mask folder as it now stands in the field. Converting the masks does not depend on a
  // conversion run and opens none of its files here.
  TakeFields();
  // The company's forms directory may be kept Windows-style ("SYSTEM\FORM\").
  TMaskConvert::Run(NativeDirectory(FLogic->MaskPath), NativeDirectory(TForm_Controll::GetPfad(9)));
}

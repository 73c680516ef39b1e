/*
 * Compares the database engine's registry settings with the values the program requires and offers
 * to correct them. TRegCheckLogic reads, asks and writes and keeps the results as plain state;
 * TREGCheckForm drives it and copies that state into its widgets. The order is Create in the
 * form's constructor, CheckSettings at each show and after each optimising button, and Finish once
 * on closing. A successful correction sets SettingsChanged, which Finish turns into StopRequested
 * for the caller to pick up.
 */
#include "REGEintragCheck.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TRegistry.h"
#include "TSystemInfo.h"
#include "ZRFunctions.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace RegCheck;

namespace {

QString K(const char* key) { return QString::fromUtf8(key); }

// A key that cannot be opened counts the same as a missing value. Callers that only need a mark's
// presence use this and ignore its content.
bool HasValue(HKEY root, const char* key, const QString& name) {
  TRegistry reg(root);
  return reg.OpenKeyReadOnly(K(key)) && reg.ValueExists(name);
}

// Tries the value as text first and, if that read throws, as a number, so a numeric 1 comes back
// as "1". Missing and unreadable values both give an empty string, which callers cannot tell
// apart.
QString ReadText(HKEY root, const char* key, const QString& name) {
  TRegistry reg(root);
  if (!reg.OpenKeyReadOnly(K(key)) || !reg.ValueExists(name)) return QString();
  try {
    return reg.ReadString(name);
  } catch (const ERegistryException&) {
  }
  try {
    return QString::number(reg.ReadInteger(name));
  } catch (const ERegistryException&) {
    return QString();
  }
}

// A missing value counts as 0; a number kept as text is read as its number.
int ReadNumber(HKEY root, const char* key, const QString& name) {
  TRegistry reg(root);
  if (!reg.OpenKeyReadOnly(K(key)) || !reg.ValueExists(name)) return 0;
  try {
    return reg.ReadInteger(name);
  } catch (const ERegistryException&) {
  }
  try {
    // Text that is no number ends up as 0 too, so it falls short of every required value above 0.
    return reg.ReadString(name).trimmed().toInt();
  } catch (const ERegistryException&) {
    return 0;
  }
}

// Opens the key and runs the given write, turning a failed open or a registry exception into
// false, so that the caller decides whether to tell the user. With canCreate false a missing key
// is a failure. Nothing is rolled back: if a write of two values throws at the second, the first
// remains.
template <typename Write>
bool WriteValue(HKEY root, const char* key, bool canCreate, Write write) {
  TRegistry reg(root);
  if (!reg.OpenKey(K(key), canCreate)) return false;
  try {
    write(reg);
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

bool WriteText(HKEY root, const char* key, const QString& name, const QString& value, bool canCreate) {
  return WriteValue(root, key, canCreate, [&](TRegistry& reg) { reg.WriteString(name, value); });
}

// Used for the engine's own settings, whose key is never created here; if it is missing, the write
// counts as failed.
bool WriteNumber(HKEY root, const char* key, const QString& name, int value) {
  return WriteValue(root, key, false, [&](TRegistry& reg) { reg.WriteInteger(name, value); });
}

// The first two names are marks whose mere presence counts, whatever text they hold. The third is
// different: it is read as a boolean and suppresses the question only when true.
const QString kMemoryValue = QStringLiteral("Orvilan_noMem");
const QString kMark = QStringLiteral("Orvilan");
const QString kNoAsk = QStringLiteral("NoDlgAutoChangeDBConfig66");

const QString kQuestionTail = QStringLiteral(
    "Die Einstellungen der Datenbank sind nicht für neuere\r\nModule in Orvilan® Wartung (z.B. Projektbestellung) geeignet.\r\n"
    "Diese Programmteile können mit den momentanen Einstellungen\r\nnicht verwendet werden.\r\n\r\n"
    "Wollen Sie jetzt die Konfiguration der Datenbank automatisch\r\nauf folgende Werte einstellen (für Orvilan® Wartung optimiert) ?\r\n\r\n"
    "Dateiformat-Version für neue Dateien: 6\r\n");
const QString kQuestionWarning = QStringLiteral(
    "Achtung: Das Ändern dieser Einstellungen kann zu Problemen\r\nbei der Verwendung der Datenbank mit anderen Programmen führen!\r\n\r\n"
    "Klicken Sie auf \"Ignorieren\", um diese Meldung nicht mehr anzuzeigen.");

}  // namespace

// The position in this table ties everything together: Existing and the form's label lists use the
// same index, and the form builds its rows from it. "Requester" has no value name, so it is shown
// as 0, always holds and is neither read nor written.
const std::vector<TSetting>& RegCheck::Settings() {
  static const std::vector<TSetting> rows = {
      {0, "Background Threads", "Background Threads", false, false, 10, false},
      {0, "Compression Buffer Size", "Compression Buffer Size", false, false, 4096, false},
      {0, "Extended Buffer Size", "Extended Buffer Size", false, false, 16384, false},
      {0, "Logging Fmt", "Logging Fmt", false, true, 5, false},
      {0, "Max Commun. Buffer Size", "Max Communication Buffer Size", false, false, 32768, false},
      {0, "Max Files", "Max Files", false, false, 200, false},
      {0, "Max Handles", "Max Handles", false, false, 200, false},
      {0, "Max Locks", "Max Locks", false, false, 100, false},
      {0, "Merge Sort Buffer Size", "Merge Sort Buffer Size", false, false, 2048, false},
      {0, "Worker Threads", "Worker Threads", false, false, 10, false},
      {1, "Load Retries", "Load Retries", true, false, 5, true},
      {1, "Local", "Local", true, false, 1, true},
      {1, "Requester", "", false, false, 0, false},
      {1, "Max Transactions", "Max Transactions", false, false, 15, false},
      {1, "File Sharing Enable Bias", "File Sharing Enable Bias", false, true, 1, true},
      {1, "File Shar. Max SysTr. Count", "File Sharing Max SysTrans Count", false, false, 5, true},
      {1, "File Sharing On Local Drives", "File Sharing On Local Drives", false, true, 1, true},
      {1, "File Shar. On Remote Drives", "File Sharing On Remote Drives", false, true, 1, true},
  };
  return rows;
}

// ---- the check without a window ---------------------------------------------------------------

TRegCheckLogic::TRegCheckLogic()
    : EngineMajor(BTRVI::EngineMajorVersion),
      EngineVersion(BTRVI::EngineVersionText),
      Engine615(BTRVI::Engine615),
      AvailableMemory(&TSystemInfo::AvailablePhysicalMemory),
      TotalMemory(&TSystemInfo::TotalPhysicalMemory) {}

// Makes the tests that decide whether the window has to appear: memory, file format and first
// start. It can already open the file format question, before any window is visible.
void TRegCheckLogic::Create() {
  // A mark in either hive silences the warning. Finish writes it under the current user.
  MemoryWarning = AvailableMemory() < 60000000ull && !HasValue(HKEY_LOCAL_MACHINE, BtrieveKey, kMemoryValue) &&
                  !HasValue(HKEY_CURRENT_USER, UserKey, kMemoryValue);
  FileFormatLevel = 5;
  int format = 0;
  if (EngineVersion.size() > 1 && EngineMajor > 6 && !Engine615) {
    // The first two characters carry the major number: "0600" gives 6 and "0500" gives 5. Text of
    // three characters or fewer leaves format at 0, and the Btrieve values below are then
    // consulted.
    const QString version = ReadText(HKEY_LOCAL_MACHINE, PervasiveKey, QStringLiteral("File Version"));
    if (version.size() > 3) format = version.left(2).trimmed().toInt();
    if (format >= 1 && format <= 5) {
      // Set before asking, because a successful change resets it to None. FileFormatLevel keeps
      // its 5 for this run even then.
      Unsuitable = TUnsuitable::Pervasive;
      AskPervasiveFileFormat(false);
    } else if (format >= 6) {
      FileFormatLevel = 6;
    }
  }
  // Reached when no Pervasive format was found. Both values must exist; if one is missing, no
  // judgement is made, no question is asked and the level stays at 5.
  if (format == 0 && HasValue(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Logging Fmt")) &&
      HasValue(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files"))) {
    const QString create5x = ReadText(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files"));
    const QString logging = ReadText(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Logging Fmt"));
    // Suitable means that 5.x files are not forced and the logging format is above 5: "0" with "6"
    // passes, "0" with "5" leads to the question.
    if (create5x != QLatin1String("1") && logging.compare(QLatin1String("5")) > 0) {
      FileFormatLevel = 6;
    } else {
      Unsuitable = TUnsuitable::Btrieve;
      AskBtrieveFileFormat(false);
    }
  }
  // CheckSettings writes this mark whatever it finds, so once the window has been shown this is
  // normally false at later starts.
  FirstStart = !HasValue(HKEY_CURRENT_USER, UserKey, kMark) && !HasValue(HKEY_LOCAL_MACHINE, BtrieveKey, kMark);
}

void TRegCheckLogic::AskPervasiveFileFormat(bool byButton) { AskFileFormat(byButton, true); }
void TRegCheckLogic::AskBtrieveFileFormat(bool byButton) { AskFileFormat(byButton, false); }

// Asks whether the file format should be raised and carries out the answer. The button is hidden
// first; the next CheckSettings brings it back if the settings are still unsuitable. "Ja" writes
// the new values, "Ignorieren" stores the mark against further automatic questions, and "Nein"
// changes nothing.
void TRegCheckLogic::AskFileFormat(bool byButton, bool pervasive) {
  (pervasive ? PervasiveButtonVisible : BtrieveButtonVisible) = false;
  // The stored mark suppresses only the automatic question at the start. A click on the button
  // always asks, so the user can still change his mind after "Ignorieren".
  if (!byButton) {
    TRegistry reg(HKEY_CURRENT_USER);
    try {
      if (reg.OpenKey(K(UserKey), false) && reg.ValueExists(kNoAsk) && reg.ReadBool(kNoAsk)) return;
    } catch (const ERegistryException&) {
      // a mark that cannot be read does not suppress the question
    }
  }
  const QString text = pervasive ? QStringLiteral("- Pervasive Workstation Engine -\r\n\r\n") + kQuestionTail + kQuestionWarning
                                 : QStringLiteral("- Btrieve Client -\r\n\r\n") + kQuestionTail +
                                       QStringLiteral("Logging Format Version: 6\r\n\r\n") + kQuestionWarning;
  const int answer = Messages::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbIgnore);
  if (answer == mrIgnore) {
    if (!WriteValue(HKEY_CURRENT_USER, UserKey, false, [](TRegistry& reg) { reg.WriteBool(kNoAsk, true); }))
      Messages::ShowError(QStringLiteral("Einstellung konnte nicht gespeichert werden!"));
  } else if (answer == mrYes) {
    bool ok;
    if (pervasive) {
      // Create reads the first two characters of this as 6, so the next start finds the format
      // suitable.
      ok = WriteText(HKEY_LOCAL_MACHINE, PervasiveKey, QStringLiteral("File Version"), QStringLiteral("0600"), false);
    } else {
      // These two values together satisfy the test in Create: "0" is not "1", and "6" sorts after
      // "5".
      ok = WriteValue(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, false, [](TRegistry& reg) {
        reg.WriteString(QStringLiteral("Create 5x Files"), QStringLiteral("0"));
        reg.WriteString(QStringLiteral("Logging Fmt"), QStringLiteral("6"));
      });
    }
    if (ok) {
      // With None the hint and the button stay away at the next CheckSettings, while
      // SettingsChanged makes Finish ask for the restart. After a failed write both remain as they
      // were, so the user can try again.
      Unsuitable = TUnsuitable::None;
      SettingsChanged = true;
    } else {
      Messages::ShowError(QStringLiteral("Änderung konnte nicht gespeichert werden!"));
    }
  }
}

// Required values are minimums: 300 for "Max Files" holds against 200, while 150 does not. Text
// settings are compared as strings, so a missing one, read as an empty string, does not hold
// against "5".
bool TRegCheckLogic::RowHolds(const TSetting& s, const QString& existing) const {
  if (!*s.Value) return true;
  if (s.Text) return existing.compare(QString::number(s.Required)) >= 0;
  return existing.toInt() >= s.Required;
}

// Runs repeatedly on the same object, so the memo, the alert and the list of found values start
// afresh. It reads all settings, offers the corrections, leaves the first-start mark and finally
// composes the memo; the later steps depend on that order.
void TRegCheckLogic::CheckSettings() {
  Memo.clear();
  MemoAlert = false;
  const auto& rows = Settings();
  Existing = QStringList();
  // One entry per table row even if nothing is read, so the indexes stay valid.
  for (size_t i = 0; i < rows.size(); ++i) Existing << QString();
  const QString compression = QStringLiteral("Compression Buffer Size");
  // This one value stands for the whole settings key; if it is missing, no row is read or
  // corrected.
  SettingsFound = HasValue(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, compression);
  // Shown once per object, although the check runs again after every optimising button.
  if (EngineMajor == 6 && !SettingsFound && !FMissingInfoShown) {
    FMissingInfoShown = true;
    Messages::MessageDlg(QStringLiteral("Datenbankinformationen werden gelesen...\r\nEventuell sind nicht alle Einstellungen verfügbar!"),
                         TMsgDlgType::mtError, mbCancel);
  }
  if (SettingsFound) {
    bool holds = true;
    for (size_t i = 0; i < rows.size(); ++i) {
      const TSetting& s = rows[i];
      const char* key = s.Interface ? InterfaceSettingsKey : BtrieveSettingsKey;
      if (!*s.Value)
        Existing[int(i)] = QStringLiteral("0");
      else if (s.Text)
        Existing[int(i)] = ReadText(HKEY_LOCAL_MACHINE, key, K(s.Value));
      else
        Existing[int(i)] = QString::number(ReadNumber(HKEY_LOCAL_MACHINE, key, K(s.Value)));
      holds = holds && RowHolds(s, Existing[int(i)]);
    }
    // Only an explicit "0" counts as the newer format. A missing value reads as empty and is shown
    // as 5.x.
    FileFormatText = ReadText(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files")) == QLatin1String("0")
                         ? QStringLiteral("6.15")
                         : QStringLiteral("5.x ");
    if (holds) {
      Memo << QStringLiteral("Keine Abweichungen von den benötigten Einstellungen!") << QStringLiteral("Datenbankeinstellungen in Ordnung!");
    } else {
      MemoAlert = true;
      Memo << QStringLiteral("Die Überprüfung hat Abweichungen von den benötigten") << QStringLiteral("Einstellungen ergeben!")
           << QStringLiteral("Datenbankeinstellungen können nur geändert")
           << QStringLiteral("werden, wenn Sie als \"Administrator angemeldet sind");
      if (Messages::MessageDlg(QStringLiteral("Die Überprüfung hat Abweichungen von\rden benötigten Einstellungen ergeben!\r\r"
                                              "Datenbankeinstellungen können nur geändert\rwerden, wenn Sie als \"Administrator\" "
                                              "angemeldet sind!\r\rSollen die Änderungen nun durchgeführt werden?"),
                               TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        // Each write is checked: a correction that did not land is reported and not counted.
        bool failed = false;
        // Existing is not read again after writing, so the window goes on showing the values that
        // were found.
        for (size_t i = 0; i < rows.size(); ++i) {
          const TSetting& s = rows[i];
          if (!*s.Value) continue;
          // Rows marked Always are written even if they already hold, but only once a deviation in
          // some row has led to the question and the user has agreed.
          bool write = s.Always;
          if (!write && s.Text) {
            const QString v = Existing[int(i)];
            // An absent text value is not created here unless its row is marked Always. Numeric
            // settings differ: a missing one was read as 0 and is therefore written.
            write = !v.isEmpty() && v.trimmed().toInt() < s.Required;
          } else if (!write) {
            write = Existing[int(i)].toInt() < s.Required;
          }
          if (!write) continue;
          const char* key = s.Interface ? InterfaceSettingsKey : BtrieveSettingsKey;
          const bool ok = s.Text ? WriteText(HKEY_LOCAL_MACHINE, key, K(s.Value), QString::number(s.Required), false)
                                 : WriteNumber(HKEY_LOCAL_MACHINE, key, K(s.Value), s.Required);
          if (ok)
            SettingsChanged = true;
          else
            failed = true;
        }
        // One message covers all failed rows; those that succeeded stay written and still count as
        // a change.
        if (failed) Messages::ShowError(QStringLiteral("Änderung konnte nicht gespeichert werden!"));
      }
    }
    // Records that a check has run and, by its text, whether engine settings were found. The key
    // is created if necessary, as on a first start the user may have none.
    WriteText(HKEY_CURRENT_USER, UserKey, kMark, QStringLiteral("true"), true);
  } else {
    WriteText(HKEY_CURRENT_USER, UserKey, kMark, QStringLiteral("false"), true);
  }
  // Replaces the lines composed above, because these engines are configured in their own control
  // center.
  if (EngineMajor >= 7)
    Memo = QStringList{QStringLiteral("Einstellungen der Datenbankparameter"), QStringLiteral("über das Pervasive Control Center möglich!")};
  // Comes after the replacement above, so the hint survives for newer engines as well. The blank
  // line separates it only when there is something before it.
  if (Unsuitable != TUnsuitable::None) {
    const bool pervasive = Unsuitable == TUnsuitable::Pervasive;
    if (!Memo.isEmpty()) Memo << QString();
    Memo << (pervasive ? QStringLiteral("Hinweis: Die Pervasive-Einstellungen sind nicht geeignet")
                       : QStringLiteral("Hinweis: Die Btrieve-Einstellungen sind nicht geeignet"))
         << QStringLiteral("für die Verwendung neuerer Module in Orvilan® Wartung.");
    (pervasive ? PervasiveButtonVisible : BtrieveButtonVisible) = true;
  }
}

// Takes back an earlier switch to the 5.x format. It returns true only when the reset was carried
// out, which tells the form to close without running Finish.
bool TRegCheckLogic::ResetFileFormat() {
  if (EngineMajor != 6) {
    Messages::ShowInformation(QStringLiteral("ACHTUNG!!! BTRIEVE - Dateiformat\r\rDie Datenbankversion ") + EngineVersion +
                              QStringLiteral(" ist installiert!\rDie Umstellung des Datenbankformates ist nur über das\rControl Center möglich!"));
    return false;
  }
  // Without this mark there is nothing to take back, so the double click ends here silently.
  if (!HasValue(HKEY_LOCAL_MACHINE, BtrieveKey, QStringLiteral("Orvilan_BTR5"))) return false;
  if (!Messages::AskYesNo(QStringLiteral("ACHTUNG!!! BTRIEVE - Dateiformat\r\rHiermit wird das Dateiformat wieder auf 6.15 eingestellt!\r"
                                         "Dies hat zur die Folge, dass unter Umständen das Arbeiten\rmit dem alten Programm nicht mehr "
                                         "möglich ist!!!\rEinstellung auf 6.15 ändern?")))
    return false;
  // Only a forced 5.x format needs rewriting; any other value is left alone.
  if (ReadText(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files")) == QLatin1String("1"))
    WriteText(HKEY_LOCAL_MACHINE, BtrieveSettingsKey, QStringLiteral("Create 5x Files"), QStringLiteral("0"), false);
  // With the mark gone, a second double click stops at the test above.
  WriteValue(HKEY_LOCAL_MACHINE, BtrieveKey, false, [](TRegistry& reg) { reg.DeleteValue(QStringLiteral("Orvilan_BTR5")); });
  // Set directly, because the form skips Finish after a reset and the flag would otherwise not
  // reach the caller.
  StopRequested = true;
  ZRFunctions::AskLogoffOrRestart(QStringLiteral("Datenbankänderungen"));
  return true;
}

void TRegCheckLogic::RegisterHelp() {
  // The help viewer here reads the program's own help folder: no allow-list is needed.
  Messages::ShowInformation(QStringLiteral("Die Hilfe benötigt keinen Eintrag in der Registrierung."));
}

// The closing step: the memory warning is settled first, then the restart. The two are
// independent, so both messages can appear one after the other.
void TRegCheckLogic::Finish() {
  if (MemoryWarning) {
    const QString text =
        QStringLiteral("Ihr Rechner hat ") + QString::number(TotalMemory() / 1024) +
        QStringLiteral(" KB Arbeitsspeicher\r\rZur korrekten Funktion werden 65536 KB = 64 MB benötigt!\r"
                       "Wir empfehlen die Aufrüstung Ihres Arbeitsspeichers\rda Tessavon sonst keine Gewähr für die einwandfreie\r"
                       "Funktion übernehmen kann! Verlassen Sie das Programm!\r\r\r"
                       "Ignorieren = Warnung ignorieren und Meldung nicht mehr anzeigen!\rAbbruch    = Programm später beenden!");
    if (Messages::MessageDlg(text, TMsgDlgType::mtWarning, mbCancel | mbIgnore) == mrIgnore) {
      // Create looks for this mark, so the warning stays away from the next start on. Its text is
      // not evaluated. After "Abbruch" nothing is stored, and a later start with too little memory
      // warns again.
      WriteText(HKEY_CURRENT_USER, UserKey, kMemoryValue, QStringLiteral("false"), true);
      MemoryWarning = false;
    }
  }
  if (SettingsChanged) {
    // Set before the question and whatever its answer, since the changed settings must end the
    // program in any case.
    StopRequested = true;
    ZRFunctions::AskLogoffOrRestart(QStringLiteral("Datenbankänderungen"));
  }
}

// ---- the window -------------------------------------------------------------------------------

TREGCheckForm::TREGCheckForm(QWidget* parent, TRegCheckLogic* logic)
    : QDialog(parent), FLogic(logic ? logic : new TRegCheckLogic), FOwnsLogic(!logic) {
  setObjectName(QStringLiteral("REGCheckForm"));
  setWindowTitle(QStringLiteral("Datenbanküberprüfung"));
  setProperty("HelpContext", 9750);
  setStatusTip(QStringLiteral("Datenbankeinträge werden überprüft und ggf. geändert, um die optimale Funktion und Geschwindigkeit zu gewährleisten!"));
  auto* col = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* logo = new QLabel(this);
  logo->setPixmap(QPixmap(QStringLiteral(":/B_LOGOALLG")));
  head->addWidget(logo);
  auto* titles = new QVBoxLayout;
  Label1 = new QLabel(QStringLiteral("Datenbanküberprüfung"), this);
  QFont big = Label1->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  Label1->setFont(big);
  // The title has a hidden function: eventFilter takes a double click on it as the request to
  // reset the file format.
  Label1->installEventFilter(this);
  EngineLabel = new QLabel(this);
  titles->addWidget(Label1);
  titles->addWidget(EngineLabel);
  head->addLayout(titles, 1);
  col->addLayout(head);

  Tabs = new QTabWidget(this);
  QWidget* pages[2];
  QGridLayout* grids[2];
  for (int t = 0; t < 2; ++t) {
    pages[t] = new QWidget(Tabs);
    grids[t] = new QGridLayout(pages[t]);
    grids[t]->addWidget(new QLabel(QStringLiteral("bestehende"), pages[t]), 0, 1);
    grids[t]->addWidget(new QLabel(QStringLiteral("erforderliche"), pages[t]), 0, 2);
  }
  Tabs->addTab(pages[0], QStringLiteral("Standardeinstellung"));
  Tabs->addTab(pages[1], QStringLiteral("Netzwerkeinstellung"));
  // Row 0 of each page holds the column headings, and each page counts its own rows because the
  // table mixes both tabs.
  int rowOf[2] = {1, 1};
  for (const TSetting& s : Settings()) {
    QWidget* page = pages[s.Tab];
    const int r = rowOf[s.Tab]++;
    grids[s.Tab]->addWidget(new QLabel(QString::fromUtf8(s.Caption), page), r, 0);
    auto* existing = new QLabel(page);
    auto* required = new QLabel(QString::number(s.Required), page);
    existing->setFrameShape(QFrame::StyledPanel);
    required->setFrameShape(QFrame::StyledPanel);
    grids[s.Tab]->addWidget(existing, r, 1);
    grids[s.Tab]->addWidget(required, r, 2);
    // Filled in the order of Settings(), which lets ShowState match label and value by index
    // alone.
    ExistingLabels.push_back(existing);
    RequiredLabels.push_back(required);
  }
  // After the loop rowOf[1] is the next free row of the network page.
  grids[1]->addWidget(new QLabel(QStringLiteral("Aktuelles Dateiformat:"), pages[1]), rowOf[1], 0);
  FileFormatLabel = new QLabel(pages[1]);
  grids[1]->addWidget(FileFormatLabel, rowOf[1], 1);
  // rowCount() is one past the last used row, so this empty row takes up the spare height and
  // keeps the settings at the top.
  for (auto* g : grids) g->setRowStretch(g->rowCount(), 1);

  auto* pervasive = new QWidget(Tabs);
  auto* pcol = new QVBoxLayout(pervasive);
  PervasivePicture = new QLabel(pervasive);
  PervasivePicture->setAlignment(Qt::AlignCenter);
  pcol->addWidget(PervasivePicture, 1);
  Tabs->addTab(pervasive, QStringLiteral("Pervasive"));

  auto* help = new QWidget(Tabs);
  auto* hcol = new QVBoxLayout(help);
  hcol->addWidget(new QLabel(QStringLiteral("Bei Netzwerkinstallationen kann unter Umständen die\nHilfedatei nicht gefunden werden, "
                                            "diese Funktion setzt\ndas Orvilan - Hilfeverzeichnis in der Registrierung!"),
                             help));
  SB_Hilfe = new QPushButton(QStringLiteral("Hilfe - Eintrag in die Registrierung setzen"), help);
  SB_Hilfe->setToolTip(SB_Hilfe->text());
  hcol->addWidget(SB_Hilfe);
  hcol->addStretch();
  Tabs->addTab(help, QStringLiteral("Hilfeeinstellung"));
  col->addWidget(Tabs, 1);

  Memo = new QTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setMaximumHeight(110);
  col->addWidget(Memo);

  auto* buttons = new QHBoxLayout;
  butPervasiveOptimieren = new QPushButton(QStringLiteral("Einstellungen für Orvilan® Wartung optimieren"), this);
  butBtrvOptimieren = new QPushButton(QStringLiteral("Ändern"), this);
  SpeedButton1 = new QPushButton(QStringLiteral("Beenden"), this);
  SpeedButton1->setToolTip(QStringLiteral("Datenbanküberprüfung beenden!"));
  buttons->addWidget(butPervasiveOptimieren);
  buttons->addWidget(butBtrvOptimieren);
  buttons->addStretch();
  buttons->addWidget(SpeedButton1);
  col->addLayout(buttons);
  // Both stay hidden until ShowState copies the flags set by the logic.
  butPervasiveOptimieren->hide();
  butBtrvOptimieren->hide();

  // "Beenden" is the window's one way out: it is the default button, so that Return ends the
  // check as the click does, and Escape or the close box run the same step (a changed setting
  // must still end the program, the memory warning still be answered).
  SpeedButton1->setDefault(true);
  connect(SpeedButton1, &QPushButton::clicked, this, &TREGCheckForm::accept);
  connect(butPervasiveOptimieren, &QPushButton::clicked, this, [this] {
    // True marks the question as the user's own request, so a stored "Ignorieren" does not
    // suppress it.
    FLogic->AskPervasiveFileFormat(true);
    // The settings are read again so that the hint, the button and the values match what the
    // answer changed.
    CheckSettings();
  });
  connect(butBtrvOptimieren, &QPushButton::clicked, this, [this] {
    FLogic->AskBtrieveFileFormat(true);
    CheckSettings();
  });
  connect(SB_Hilfe, &QPushButton::clicked, this, [this] { FLogic->RegisterHelp(); });
  resize(560, 520);

  // Run from the constructor, so that the caller can decide by the result whether to show the
  // window at all.
  FLogic->Create();
}

TREGCheckForm::~TREGCheckForm() {
  // A logic object passed in belongs to the caller and is left alive.
  if (FOwnsLogic) delete FLogic;
}

// QDialog leads accept, reject and the close box here, so Finish cannot be bypassed by the way the
// window is closed. It runs before the base class hides the window, and FFinished keeps a second
// call from asking again.
void TREGCheckForm::done(int result) {
  if (!FFinished) {
    FFinished = true;
    FLogic->Finish();
  }
  QDialog::done(result);
}

// The check waits for the show event, so a window that is built but never shown writes no
// first-start mark and offers no corrections.
void TREGCheckForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CheckSettings();
}

bool TREGCheckForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) {
    if (FLogic->ResetFileFormat()) {
      FFinished = true;  // the reset asked for the restart itself
      accept();
    }
    // The double click is used up even if nothing was reset.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TREGCheckForm::CheckSettings() {
  // Brought to the front first, because the check can open questions of its own.
  raise();
  activateWindow();
  FLogic->CheckSettings();
  ShowState();
}

// Copies the logic's state into the widgets and decides nothing about the settings, so it can run
// after any change. Every widget is set both ways, which clears what an earlier check left behind.
void TREGCheckForm::ShowState() {
  const TRegCheckLogic& l = *FLogic;
  // value() gives an empty text for an index beyond the list, so the labels stay blank if no check
  // has filled it.
  for (size_t i = 0; i < ExistingLabels.size(); ++i) ExistingLabels[i]->setText(l.Existing.value(int(i)));
  FileFormatLabel->setText(l.FileFormatText);
  Memo->setStyleSheet(l.MemoAlert ? QStringLiteral("QTextEdit { color: red; background: white; }") : QString());
  Memo->setPlainText(l.Memo.join(QLatin1Char('\n')));
  const bool pervasive = l.EngineMajor >= 7;
  // Tabs are addressed by number: 2 is the Pervasive page as long as the order of the addTab calls
  // is kept.
  Tabs->setTabVisible(2, pervasive);
  if (pervasive) {
    const int v = l.EngineMajor;
    // Versions 10 to 12 have pictures of their own: 11 gives ":/B_PERVASIVE11", while 9 or 13
    // gives the general one. If the resource is missing, the pixmap is null and the version is
    // shown as text.
    const QString name = (v >= 10 && v <= 12) ? QStringLiteral(":/B_PERVASIVE%1").arg(v) : QStringLiteral(":/B_PERVASIVE");
    const QPixmap picture(name);
    if (picture.isNull())
      PervasivePicture->setText(QStringLiteral("Pervasive ") + l.EngineVersion);
    else
      PervasivePicture->setPixmap(picture);
    EngineLabel->setText(QStringLiteral("Pervasive ") + l.EngineVersion + QStringLiteral(" aktiv."));
    Tabs->setCurrentIndex(2);
  } else {
    EngineLabel->clear();
    Tabs->setCurrentIndex(0);
  }
  butPervasiveOptimieren->setVisible(l.PervasiveButtonVisible);
  butBtrvOptimieren->setVisible(l.BtrieveButtonVisible);
}

/*
 * Moves one user's presets between the fields of the object and the INI section named after
 * BTRVI::UserName, and appends lines to the call log that those presets configure. The INI path is
 * formed in the constructor, so UserDataDir must be set before the object is created. The user
 * name is read afresh at each load and save, and a blank one ends both without touching the file.
 * A stored EigeneMSN is the mark by which loading recognises a section with presets.
 */
#include "DMGlo.h"

#include "BTRVIParams.h"
#include "IniFile.h"

#include <QDateTime>
#include <QFile>

TDM_glo* DM_glo = nullptr;

TDM_glo::TDM_glo(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DM_glo"));
  DM_gloCreate();
}

void TDM_glo::DM_gloCreate() { IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartV.INI"); }

// Pads to two digits only: 7 gives "07", 42 gives "42" and 100 gives "100", so the keys run from
// MSN01 to MSN100. Loading and saving must both form them here to meet the same entries.
QString TDM_glo::MsnKeyName(int n) { return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n); }

void TDM_glo::ClearPresets() {
  Menue = 0;
  MinMax = CapiReset = BSSchoner = TrayIcon = AnrufProtokoll = alleAnrufe = nurMSN = false;
  Protokolldatei.clear();
  EigeneMSN.clear();
  for (auto& m : MSN) m.clear();
}

bool TDM_glo::LoadPresets() {
  const QString section = BTRVI::UserName;
  if (section.trimmed().isEmpty()) return false;
  TIniFile ini(IniFileName);
  // Has to stay ahead of ClearPresets, which would otherwise wipe the current values before it is
  // known that others replace them.
  if (ini.ReadString(section, QStringLiteral("EigeneMSN"), QString()).isEmpty()) return false;
  ClearPresets();
  Menue = ini.ReadInteger(section, QStringLiteral("Menue"), 0);
  MinMax = ini.ReadBool(section, QStringLiteral("MinMax"), false);
  CapiReset = ini.ReadBool(section, QStringLiteral("CapiReset"), false);
  BSSchoner = ini.ReadBool(section, QStringLiteral("BSSchoner"), false);
  TrayIcon = ini.ReadBool(section, QStringLiteral("TrayIcon"), false);
  AnrufProtokoll = ini.ReadBool(section, QStringLiteral("AnrufProtokoll"), false);
  Protokolldatei = ini.ReadString(section, QStringLiteral("Protokolldatei"), QString()).left(64);
  EigeneMSN = ini.ReadString(section, QStringLiteral("EigeneMSN"), QString()).left(15);
  alleAnrufe = ini.ReadBool(section, QStringLiteral("alleAnrufe"), false);
  nurMSN = ini.ReadBool(section, QStringLiteral("nurMSN"), false);
  for (int n = 1; n <= 100; ++n)
    MSN[n] = ini.ReadString(section, QStringLiteral("MSN") + MsnKeyName(n), QString()).left(20);
  return true;
}

bool TDM_glo::SavePresets() {
  const QString section = BTRVI::UserName;
  if (section.trimmed().isEmpty()) return false;
  TIniFile ini(IniFileName);
  bool ok = true;
  // The old number keys go first because the last loop writes only non-blank entries; without this
  // a number the user has emptied would return at the next load.
  for (int n = 1; n <= 100; ++n) {
    const QString key = QStringLiteral("MSN") + MsnKeyName(n);
    if (ini.ValueExists(section, key)) ok = ini.DeleteKey(section, key) && ok;
  }
  // The call stands before "&& ok", so the remaining values are still written after one has
  // failed, while the failure stays in the result.
  ok = ini.WriteInteger(section, QStringLiteral("Menue"), Menue) && ok;
  ok = ini.WriteBool(section, QStringLiteral("MinMax"), MinMax) && ok;
  ok = ini.WriteBool(section, QStringLiteral("CapiReset"), CapiReset) && ok;
  ok = ini.WriteBool(section, QStringLiteral("BSSchoner"), BSSchoner) && ok;
  ok = ini.WriteBool(section, QStringLiteral("TrayIcon"), TrayIcon) && ok;
  ok = ini.WriteBool(section, QStringLiteral("AnrufProtokoll"), AnrufProtokoll) && ok;
  ok = ini.WriteString(section, QStringLiteral("Protokolldatei"), Protokolldatei.left(64)) && ok;
  ok = ini.WriteString(section, QStringLiteral("EigeneMSN"), EigeneMSN.left(15)) && ok;
  ok = ini.WriteBool(section, QStringLiteral("alleAnrufe"), alleAnrufe) && ok;
  ok = ini.WriteBool(section, QStringLiteral("nurMSN"), nurMSN) && ok;
  for (int n = 1; n <= 100; ++n)
    if (!MSN[n].trimmed().isEmpty())
      ok = ini.WriteString(section, QStringLiteral("MSN") + MsnKeyName(n), MSN[n].left(20)) && ok;
  return ok;
}

bool TDM_glo::LogCall(const QString& key) {
  // A log that is switched off or has no path counts as success, so false always means that
  // opening or writing failed.
  if (!AnrufProtokoll || Protokolldatei.isEmpty()) return true;
  QFile f(Protokolldatei);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
  const QByteArray line =
      (QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QLatin1Char(' ') + key +
       QLatin1Char('\n'))
          .toUtf8();
  // The flush forces the buffered line out now, so that a write error shows in the result and not
  // unnoticed when the file closes.
  return f.write(line) == line.size() && f.flush();
}

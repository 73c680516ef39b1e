#pragma once
// The per-user presets: menu style, call-monitor options, the user's own phone numbers and
// the call log file, kept in UserDataDir + "_KZWartV.INI" in a section named after the login.

#include <QObject>
#include <QString>

#include <array>

class TDM_glo : public QObject {
  Q_OBJECT

 public:
  explicit TDM_glo(QObject* owner = nullptr);

  int Menue = 0;
  bool MinMax = false;
  bool CapiReset = false;
  bool BSSchoner = false;
  bool TrayIcon = false;
  bool AnrufProtokoll = false;
  QString Protokolldatei;  // 64
  QString EigeneMSN;       // 15
  bool alleAnrufe = false;
  bool nurMSN = false;
  std::array<QString, 101> MSN;  // [1..100], 20 each; [0] unused

  // The INI file: UserDataDir + "_KZWartV.INI" (set at creation).
  QString IniFileName;
  void DM_gloCreate();

  // Reads the presets of the logged-in user; false when none are stored (no own number) or
  // reading failed; the presets then keep their values.
  bool LoadPresets();
  // Stores the presets of the logged-in user; false when the file could not be written.
  bool SavePresets();
  // Appends "<date time> <Key>" to the call log when it is on; false when the log could not be
  // written.
  bool LogCall(const QString& key);
  static QString MsnKeyName(int n);

  void ClearPresets();
};

extern TDM_glo* DM_glo;

#pragma once
// The settings store of the windows: named values in one section of an INI file or under one
// registry key, and the owning window's placement saved and restored there.
//
// Calling order: OpenStorage, any number of reads and writes, CloseStorage. A read or write
// while the store is closed opens it for that one call. ValueExists, SavePosition and
// RestorePosition open and close the store themselves. Reads never fail towards the caller:
// they give the default.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TIniFile;
class TRegistry;

enum HKeys {
  kHKEY_CLASSES_ROOT,
  kHKEY_CURRENT_USER,
  kHKEY_LOCAL_MACHINE,
  kHKEY_USERS,
  kHKEY_CURRENT_CONFIG,
  kHKEY_DYN_DATA,
};

using TFormPositionError = std::function<void(QObject* sender, bool isBox, const QString& message)>;

// The fields of a window-placement record.
struct TWindowPlacement {
  int Flags = 0;
  int ShowCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int MinPosX = -1, MinPosY = -1;
  int MaxPosX = -1, MaxPosY = -1;
  int NormPosL = 0, NormPosT = 0, NormPosR = 0, NormPosB = 0;
};

class TFormPosition : public QObject {
  Q_OBJECT

 public:
  // Owner: the window whose placement is kept; the section defaults to its object name.
  explicit TFormPosition(QWidget* owner);
  ~TFormPosition() override;

  QString IniFileName;
  QString Bereich;
  bool SaveToINI = true;
  bool SaveNewKey = false;
  QString RegPath;
  HKeys REG_RootKey = kHKEY_LOCAL_MACHINE;
  bool REG_CanCreate = true;
  TFormPositionError OnError;

  bool OpenStorage();
  void CloseStorage();
  bool StorageOpen() const;

  bool ValueExists(const QString& section, const QString& name);
  void WriteString(const QString& section, const QString& name, const QString& value);
  void WriteInteger(const QString& section, const QString& name, int value);
  void WriteBool(const QString& section, const QString& name, bool value);
  QString ReadString(const QString& section, const QString& name, const QString& defaultValue);
  int ReadInteger(const QString& section, const QString& name, int defaultValue);
  bool ReadBool(const QString& section, const QString& name, bool defaultValue);
  // Registry only; nothing in INI mode.
  void DeleteValue(const QString& section, const QString& name);

  virtual void SavePosition();
  virtual void RestorePosition();

  void ReportError(const QString& message, bool isBox);

  // The placement of a window and its application (the MDI frame of a child window).
  static bool GetPlacement(QWidget* window, TWindowPlacement& placement);
  static void ApplyPlacement(QWidget* window, const TWindowPlacement& placement);

 private:
  QString RegistryKey(const QString& section) const;
  bool OpenRegistryKey(TRegistry& reg, const QString& section, bool forWrite);
  // Runs Work on the open store, opening it for this one call when it is closed.
  template <typename F>
  auto WithStore(F work) -> decltype(work());

  QPointer<QWidget> FOwner;
  std::unique_ptr<TIniFile> FIniFile;
  std::unique_ptr<TRegistry> FRegistry;
};

#pragma once
// The shell's special folders by the kind numbers the program uses, taken from the XDG
// folders of the desktop. Kinds 0-17 are the values of the per-user "Shell Folders" key,
// 22-27 those of the machine's "CurrentVersion" key; EnsureShellFolderValues puts the XDG
// folders there, as a new user profile has them, so that code reading the registry finds
// them. Folders are native paths without a trailing separator; a kind this desktop has no
// folder for gives an empty text.

#include <QString>

class TRegistry;

enum TSpecialFolderKind : int {
  sfDesktop = 0,
  sfStartMenu = 1,
  sfPrograms = 2,
  sfStartup = 3,
  sfPersonal = 4,
  sfAppData = 5,
  sfLocalAppData = 6,
  sfFonts = 7,
  sfSendTo = 8,
  sfRecent = 9,
  sfFavorites = 10,
  sfCache = 11,
  sfCookies = 12,
  sfHistory = 13,
  sfNetHood = 14,
  sfPrintHood = 15,
  sfTemplates = 16,
  sfLocalAppData2 = 17,
  sfWindowsDir = 18,
  sfSystemDir = 19,
  sfTempPath = 20,
  sfSystemDrive = 21,
  sfProgramFilesDir = 22,
  sfCommonFilesDir = 23,
  sfConfigPath = 24,
  sfDevicePath = 25,
  sfMediaPath = 26,
  sfWallPaperDir = 27,
};

class TSpecialFolders {
 public:
  static constexpr const char* ShellFoldersKey =
      "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  static constexpr const char* CurrentVersionKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

  // The folder of a kind on this desktop.
  static QString Path(int kind);
  // The registry value that holds the kind ("Desktop", "Personal", ...); empty for 18-21.
  static QString ValueName(int kind);
  // Writes each missing value of both keys from Path; existing values are left alone.
  // False when a key could not be written.
  static bool EnsureShellFolderValues();

  // The XDG user folder of a name of user-dirs.dirs ("DESKTOP", "DOCUMENTS", "TEMPLATES"),
  // with the desktop's default when the file does not name it.
  static QString XdgUserDir(const QString& name);
};

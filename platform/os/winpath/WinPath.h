#pragma once
// Windows-style path names of the system's data (backslash separators, any letter case) turned
// into native paths. Used by the storage engine and by the platform's path helper.
//
// Rules:
// - a backslash and a slash both separate components; repeated separators count as one;
// - a drive letter ("C:..."), a UNC name ("\\server\share") and a path rooted on the current
//   drive ("\DATA\X") cannot be mapped and are refused;
// - a native absolute path ("/srv/data/x") is taken as it is;
// - every component that does not exist as written is looked up in its directory without
//   regard to ASCII letter case; the first match in byte order wins; a component with no match
//   is kept as written (a file that is about to be created, or a missing one).

#include <string>

namespace servalo {

enum class TWinPathStatus {
  Ok,
  Empty,        // nothing but blanks or separators
  DriveOrUnc,   // drive letter, UNC name or drive-rooted path
  BadName,      // a character no file name may hold (control characters, : * ? " < > |)
};

// Resolves path into nativeOut (left empty unless the result is Ok).
TWinPathStatus ResolveWinPath(const std::string& path, std::string& nativeOut);

// Only the syntactic part: separators and refusals, no look-up in the file system.
TWinPathStatus NormalizeWinPath(const std::string& path, std::string& nativeOut);

}  // namespace servalo

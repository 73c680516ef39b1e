/*
 * Maps a Windows-style path to a native one in two stages: Split cuts the text into components and
 * refuses what cannot be mapped, then the two public functions join the components again.
 * NormalizeWinPath joins them as they are, while ResolveWinPath probes the disk and corrects
 * letter case one component at a time. Both clear the output first and fill it only on Ok, and no
 * state is kept between calls.
 */
#include "WinPath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace servalo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII letters only, so the bytes of multi-byte characters compare exactly and the result
// does not depend on the locale.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// lstat looks at a link itself, so a dangling symbolic link counts as existing. A failure for
// another reason, such as a denied search permission, counts as missing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Splits into components; absolute is set for a native absolute path.
TWinPathStatus Split(const std::string& path, bool& absolute, std::vector<std::string>& parts) {
  absolute = false;
  parts.clear();
  size_t begin = 0, end = path.size();
  while (begin < end && path[begin] == ' ') ++begin;
  while (end > begin && path[end - 1] == ' ') --end;
  if (begin == end) return TWinPathStatus::Empty;
  if (end - begin >= 2 && IsAsciiLetter(path[begin]) && path[begin + 1] == ':')
    return TWinPathStatus::DriveOrUnc;
  if (path[begin] == '\\') return TWinPathStatus::DriveOrUnc;  // UNC or rooted on the drive
  if (path[begin] == '/') {
    if (end - begin >= 2 && IsSeparator(path[begin + 1])) return TWinPathStatus::DriveOrUnc;
    absolute = true;
  }
  std::string part;
  // Runs one step past the last character so that the final component is pushed by the same branch
  // as the others. Empty parts are dropped: "a\\b" with two separators still gives "a" and "b".
  for (size_t i = begin; i <= end; ++i) {
    if (i == end || IsSeparator(path[i])) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      continue;
    }
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fail the
    // control character test below.
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      return TWinPathStatus::BadName;
    part += path[i];
  }
  // A lone "/" has no components and still names the root directory.
  if (parts.empty()) return absolute ? TWinPathStatus::Ok : TWinPathStatus::Empty;
  return TWinPathStatus::Ok;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// The entry of dir that matches name without regard to case, or name itself.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (EqualIgnoringCase(entry, name)) matches.push_back(entry);
  }
  closedir(d);
  if (matches.empty()) return name;
  // readdir returns entries in no fixed order, so sorting makes the choice repeatable. Of "A.dat"
  // and "a.DAT" the first wins, as 'A' sorts before 'a'.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

}  // namespace

TWinPathStatus NormalizeWinPath(const std::string& path, std::string& nativeOut) {
  nativeOut.clear();
  bool absolute = false;
  std::vector<std::string> parts;
  TWinPathStatus status = Split(path, absolute, parts);
  if (status != TWinPathStatus::Ok) return status;
  std::string out = absolute ? "/" : "";
  for (const std::string& part : parts) out = out.empty() || out == "/" ? out + part : out + "/" + part;
  nativeOut = out;
  return TWinPathStatus::Ok;
}

TWinPathStatus ResolveWinPath(const std::string& path, std::string& nativeOut) {
  nativeOut.clear();
  bool absolute = false;
  std::vector<std::string> parts;
  TWinPathStatus status = Split(path, absolute, parts);
  if (status != TWinPathStatus::Ok) return status;
  std::string out = absolute ? "/" : "";
  // A path that exists as written needs no matching: its every folder exists as written too.
  std::string written = out;
  for (const std::string& part : parts) written = Join(written, part);
  if (Exists(written)) {
    nativeOut = written;
    return TWinPathStatus::Ok;
  }
  bool dirExists = true;  // once a directory is missing, nothing below it can be matched
  for (const std::string& part : parts) {
    std::string candidate = Join(out, part);
    // With "Data" on disk, "DATA/New.DAT" becomes "Data" first; "New.DAT" is then searched in
    // "Data", not in "DATA".
    if (dirExists && !Exists(candidate)) {
      candidate = Join(out, MatchEntry(out, part));
      dirExists = Exists(candidate);
    }
    out = candidate;
  }
  nativeOut = out;
  return TWinPathStatus::Ok;
}

}  // namespace servalo

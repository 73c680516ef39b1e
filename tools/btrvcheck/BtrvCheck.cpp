// btrvcheck <dir>: creates a small data file in dir through BTRCALL, inserts, reads by both
// keys, steps, locks, deletes; then checks every data file below dir (SQLite's integrity check,
// every record's checksum, every key's entries against the records), naming each damage with
// its file and record, and gives the records of sound files written before records carried
// checksums their checksum. Then doccheck (next to btrvcheck) checks the documents of every data
// folder below dir: their element chains and the records their positions own. Prints one
// German line per check and returns 0 when all passed.

#include "Backend.h"
#include "btrapi.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kRecordLength = 32;  // number (key 0), name (key 1, duplicates), text
const char* const kNames[] = {"MEIER", "SCHULZE", "MEIER", "BECKER", "WAGNER"};
constexpr int kRecords = 5;

struct TCheck {
  std::string path;
  std::string self;  // this program's path
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t other[BTR_POS_BLOCK_SIZE] = {};
  int failures = 0;

  int Call(uint16_t op, uint8_t* pb, void* data, uint16_t len, void* key, int8_t keyNum, uint16_t* outLen = nullptr) {
    uint16_t l = len;
    const int status = BTRCALL(op, pb, data, &l, key, 255, keyNum);
    if (outLen) *outLen = l;
    return status;
  }

  void Report(const char* what, int status, const char* detail = nullptr) {
    if (status == 0) {
      std::printf("%s ... in Ordnung\n", what);
    } else {
      ++failures;
      if (detail)
        std::printf("%s ... FEHLER: %s (Status %d)\n", what, detail, status);
      else
        std::printf("%s ... FEHLER (Status %d)\n", what, status);
    }
  }

  static void Record(uint8_t* rec, int32_t number, const char* name) {
    std::memset(rec, ' ', kRecordLength);
    std::memcpy(rec, &number, 4);
    std::memcpy(rec + 4, name, std::strlen(name));
  }

  void PathKey(char* key) const {
    std::memset(key, 0, 255);
    std::memcpy(key, path.data(), std::min<size_t>(path.size(), 254));
  }

  int Create() {
    uint8_t spec[16 + 2 * 16] = {};
    auto put16 = [&](size_t at, uint16_t v) { spec[at] = uint8_t(v); spec[at + 1] = uint8_t(v >> 8); };
    put16(0, kRecordLength);
    put16(2, 1024);
    put16(4, 2);
    put16(16, 1);      // key 0: number, integer, unique
    put16(18, 4);
    put16(20, 0x0100);
    spec[26] = 1;
    put16(32, 5);      // key 1: name, string, duplicates, modifiable
    put16(34, 10);
    put16(36, 0x0103);
    spec[42] = 0;
    char key[255];
    PathKey(key);
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    return Call(B_CREATE, none, spec, sizeof spec, key, 0);
  }

  int Open(uint8_t* pb) {
    char key[255], owner[9] = {};
    PathKey(key);
    return Call(B_OPEN, pb, owner, sizeof owner, key, 0);
  }

  // Every data file of this engine below dir; what is no such file is passed over. A damaged
  // file is left as it is: a checksum given now would make its damage read as sound.
  void CheckFiles(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    int files = 0, damaged = 0, status = 0, checkStatus = 0;
    uint64_t records = 0;
    std::vector<std::string> findings;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const int checked = btrv::CheckDataFile(it->path().string(), findings);
      if (checked == B_NOT_A_DATA_FILE || checked == B_FILE_NOT_FOUND || checked == B_INVALID_FILE_NAME) continue;
      ++files;
      const std::string name = it->path().lexically_relative(dir).string();
      if (checked != 0 || !findings.empty()) {
        ++damaged;
        if (checked != 0) {
          std::printf("Prüfung von %s ... FEHLER (Status %d)\n", name.c_str(), checked);
          if (checkStatus == 0) checkStatus = checked;
        } else {
          std::printf("Prüfung von %s ... FEHLER: die Datei ist beschädigt\n", name.c_str());
          if (checkStatus == 0) checkStatus = B_IO_ERROR;
        }
        for (const std::string& f : findings) std::printf("  %s: %s\n", name.c_str(), f.c_str());
        continue;
      }
      std::printf("Prüfung von %s ... in Ordnung\n", name.c_str());
      uint64_t added = 0;
      const int s = btrv::AddMissingChecksums(it->path().string(), added);
      if (s != 0) {
        std::printf("Prüfsummen für %s ... FEHLER (Status %d)\n", name.c_str(), s);
        if (status == 0) status = s;
      } else if (added) {
        std::printf("Prüfsummen für %s: %llu Datensätze ergänzt\n", name.c_str(), (unsigned long long)added);
        records += added;
      }
    }
    if (ec && status == 0) status = B_DIRECTORY_ERROR;
    const std::string checkedWhat = "Prüfung der Datendateien (" + std::to_string(files) + " Datei(en), " +
                                    std::to_string(damaged) + " beschädigt)";
    Report(checkedWhat.c_str(), ec ? B_DIRECTORY_ERROR : checkStatus);
    const std::string what = "Prüfsummen vorhandener Dateien (" + std::to_string(files - damaged) + " Datei(en), " +
                             std::to_string(records) + " Datensätze ergänzt)";
    Report(what.c_str(), status);
  }

  // The documents are checked by the program that knows their records; its lines go to the
  // same output.
  void CheckDocuments(const std::string& dir) {
    const std::string program = (std::filesystem::path(self).parent_path() / "doccheck").string();
    if (access(program.c_str(), X_OK) != 0) {
      Report("Prüfung der Dokumente", -1, "doccheck nicht gefunden");
      return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
      Report("Prüfung der Dokumente", -1, "doccheck nicht gestartet");
      return;
    }
    if (child == 0) {
      execl(program.c_str(), program.c_str(), dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    Report("Prüfung der Dokumentketten und ihrer Texte, Stücklisten und Aufmaße", code,
           code == 1 ? "beschädigte Dokumente gefunden" : "die Dokumente sind nicht lesbar");
  }

  int Run() {
    Report("Anlegen der Prüfdatei", Create());
    if (failures) return 1;
    Report("Öffnen", Open(pos));
    if (failures) return 1;

    int status = 0;
    for (int i = 0; i < kRecords && status == 0; ++i) {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      Record(rec, (i + 1) * 10, kNames[i]);
      status = Call(B_INSERT, pos, rec, kRecordLength, key, 0);
    }
    Report("Einfügen von 5 Datensätzen", status);

    // by key 0: every number once
    status = 0;
    for (int i = 0; i < kRecords && status == 0; ++i) {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      const int32_t number = (i + 1) * 10;
      std::memcpy(key, &number, 4);
      status = Call(B_GET_EQUAL, pos, rec, kRecordLength, key, 0);
      if (status == 0 && std::memcmp(rec + 4, kNames[i], std::strlen(kNames[i])) != 0) status = -1;
    }
    Report("Lesen über Schlüssel 0 (Nummer)", status, status == -1 ? "falscher Inhalt" : nullptr);

    // by key 1: the two MEIER in insertion order
    {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      std::memset(key, ' ', 10);
      std::memcpy(key, "MEIER", 5);
      status = Call(B_GET_EQUAL, pos, rec, kRecordLength, key, 1);
      int32_t first = 0, second = 0;
      if (status == 0) std::memcpy(&first, rec, 4);
      if (status == 0) status = Call(B_GET_NEXT, pos, rec, kRecordLength, key, 1);
      if (status == 0) std::memcpy(&second, rec, 4);
      if (status == 0 && (first != 10 || second != 30)) status = -1;
      Report("Lesen über Schlüssel 1 (Name, Duplikate)", status, status == -1 ? "falsche Reihenfolge" : nullptr);
    }

    // steps in physical order, forward and back
    {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      int count = 0;
      int s = Call(B_STEP_FIRST, pos, rec, kRecordLength, key, 0);
      while (s == 0) {
        ++count;
        s = Call(B_STEP_NEXT, pos, rec, kRecordLength, key, 0);
      }
      int back = 0;
      int t = Call(B_STEP_LAST, pos, rec, kRecordLength, key, 0);
      while (t == 0) {
        ++back;
        t = Call(B_STEP_PREVIOUS, pos, rec, kRecordLength, key, 0);
      }
      status = (s == B_END_OF_FILE && t == B_END_OF_FILE) ? 0 : (s != B_END_OF_FILE ? s : t);
      if (status == 0 && (count != kRecords || back != kRecords)) status = -1;
      Report("Schrittweises Lesen", status, status == -1 ? "falsche Anzahl" : nullptr);
    }

    // a lock taken through one position block is seen by a second one
    {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      const int32_t number = 20;
      status = Open(other);
      if (status == 0) {
        std::memcpy(key, &number, 4);
        status = Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, pos, rec, kRecordLength, key, 0);
      }
      if (status == 0) {
        std::memcpy(key, &number, 4);
        const int locked = Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, other, rec, kRecordLength, key, 0);
        status = locked == B_RECORD_IN_USE ? 0 : (locked == 0 ? -1 : locked);
      }
      if (status == 0) status = Call(B_UNLOCK, pos, rec, 0, key, 0);
      if (status == 0) {
        std::memcpy(key, &number, 4);
        status = Call(B_GET_EQUAL + B_SINGLE_NOWAIT_LOCK, other, rec, kRecordLength, key, 0);
      }
      if (status == 0) status = Call(B_UNLOCK, other, rec, 0, key, 0);
      Call(B_CLOSE, other, rec, 0, key, 0);
      Report("Satzsperre", status, status == -1 ? "Sperre wirkt nicht" : nullptr);
    }

    // delete, and the record is gone
    {
      uint8_t rec[kRecordLength];
      char key[255] = {};
      const int32_t number = 40;
      std::memcpy(key, &number, 4);
      status = Call(B_GET_EQUAL, pos, rec, kRecordLength, key, 0);
      if (status == 0) status = Call(B_DELETE, pos, rec, kRecordLength, key, 0);
      if (status == 0) {
        std::memcpy(key, &number, 4);
        const int again = Call(B_GET_EQUAL, pos, rec, kRecordLength, key, 0);
        status = again == B_KEY_VALUE_NOT_FOUND ? 0 : (again == 0 ? -1 : again);
      }
      Report("Löschen", status, status == -1 ? "Datensatz noch vorhanden" : nullptr);
    }

    {
      uint8_t rec[1];
      char key[255] = {};
      Report("Schließen", Call(B_CLOSE, pos, rec, 0, key, 0));
    }
    unlink(path.c_str());
    unlink((path + "-lock").c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());

    CheckFiles(std::filesystem::path(path).parent_path());
    CheckDocuments(std::filesystem::path(path).parent_path().string());

    if (failures == 0)
      std::printf("Selbstprüfung der Datenbank-Engine: alle Prüfungen in Ordnung.\n");
    else
      std::printf("Selbstprüfung der Datenbank-Engine: %d Prüfung(en) fehlgeschlagen.\n", failures);
    return failures == 0 ? 0 : 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: btrvcheck <Verzeichnis>\n");
    return 1;
  }
  TCheck check;
  check.path = std::string(argv[1]) + "/BTRVCHK.DAT";
  check.self = argv[0];
  const int result = check.Run();
  uint8_t none[BTR_POS_BLOCK_SIZE] = {};
  uint16_t len = 0;
  BTRCALL(B_STOP, none, nullptr, &len, nullptr, 0, 0);
  return result;
}

// Whole data files (BTRFILE): exists, remove, rename and list, on both stores; a file open
// anywhere is refused, and a renamed file keeps every record of its log.

#include "EngineCallFixture.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using namespace enginetest;
using namespace btrv;

namespace {

class WholeFileTest : public EngineFixture {
 protected:
  void MakeFile(const std::string& name, int records) {
    ASSERT_EQ(Create(name, CreateBuffer(16, {{{1, 4, 0, etInteger}}})), 0);
    TPos pos;
    ASSERT_EQ(Open(pos, name), 0);
    for (int i = 1; i <= records; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(12, 'x')), 0);
    ASSERT_EQ(Close(pos), 0);
  }
  int Records(const std::string& name) {
    TPos pos;
    const int status = Open(pos, name);
    if (status != 0) return -status;
    Bytes rec;
    int n = 0;
    for (int s = Read(B_STEP_FIRST, pos, 0, rec); s == 0; s = Read(B_STEP_NEXT, pos, 0, rec)) ++n;
    Close(pos);
    return n;
  }
  int File(uint16_t op, const std::string& name, const std::string& other = std::string()) {
    const std::string a = Path(name), b = Path(other);
    return BTRFILE(op, a.c_str(), other.empty() ? nullptr : b.c_str(), nullptr, nullptr);
  }
  std::vector<std::string> List(const std::string& pattern, int* status = nullptr) {
    const std::string p = Path(pattern);
    char buffer[4096];
    uint32_t length = sizeof buffer;
    const int s = BTRFILE(BTR_FILE_LIST, p.c_str(), nullptr, buffer, &length);
    if (status) *status = s;
    std::vector<std::string> names;
    for (uint32_t at = 0; s == 0 && at < length;) {
      names.emplace_back(buffer + at);
      at += uint32_t(names.back().size()) + 1;
    }
    return names;
  }
};

TEST_P(WholeFileTest, ExistsRemoveAndRename) {
  MakeFile("A.DAT", 3);
  EXPECT_EQ(File(BTR_FILE_EXISTS, "A.DAT"), 0);
  EXPECT_EQ(File(BTR_FILE_EXISTS, "a.dat"), 0);  // names without regard to case, as Open takes them
  EXPECT_EQ(File(BTR_FILE_EXISTS, "B.DAT"), B_FILE_NOT_FOUND);
  EXPECT_EQ(File(BTR_FILE_RENAME, "B.DAT", "C.DAT"), B_FILE_NOT_FOUND);

  ASSERT_EQ(File(BTR_FILE_RENAME, "A.DAT", "B.DAT"), 0);
  EXPECT_EQ(File(BTR_FILE_EXISTS, "A.DAT"), B_FILE_NOT_FOUND);
  EXPECT_EQ(Records("B.DAT"), 3);
  MakeFile("A.DAT", 1);
  EXPECT_EQ(File(BTR_FILE_RENAME, "A.DAT", "B.DAT"), B_FILE_ALREADY_EXISTS);  // nothing is replaced
  EXPECT_EQ(Records("A.DAT"), 1);
  EXPECT_EQ(Records("B.DAT"), 3);

  ASSERT_EQ(File(BTR_FILE_REMOVE, "B.DAT"), 0);
  EXPECT_EQ(File(BTR_FILE_EXISTS, "B.DAT"), B_FILE_NOT_FOUND);
  EXPECT_EQ(File(BTR_FILE_REMOVE, "B.DAT"), B_FILE_NOT_FOUND);
  // a new file of a removed name starts empty
  ASSERT_EQ(Create("B.DAT", CreateBuffer(16, {{{1, 4, 0, etInteger}}}), -1), 0);
  EXPECT_EQ(Records("B.DAT"), 0);
  if (!Server()) {
    // the companions of a removed or renamed name went with it
    MakeFile("D.DAT", 1);
    ASSERT_EQ(File(BTR_FILE_REMOVE, "D.DAT"), 0);
    for (const char* part : {"", "-wal", "-shm", "-txn", "-lock"})
      EXPECT_FALSE(std::filesystem::exists(Path("D.DAT") + part)) << part;
  }
}

TEST_P(WholeFileTest, AFileOpenAnywhereIsRefused) {
  MakeFile("A.DAT", 2);
  TPos pos;
  ASSERT_EQ(Open(pos, "A.DAT"), 0);
  EXPECT_EQ(File(BTR_FILE_REMOVE, "A.DAT"), B_INCOMPATIBLE_MODE);
  EXPECT_EQ(File(BTR_FILE_RENAME, "A.DAT", "B.DAT"), B_INCOMPATIBLE_MODE);
  ASSERT_EQ(Close(pos), 0);

  // another process holds it: refused until that process has gone
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TPos held;
    const char ok = Open(held, "A.DAT") == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(File(BTR_FILE_RENAME, "A.DAT", "B.DAT"), B_INCOMPATIBLE_MODE);
  EXPECT_EQ(File(BTR_FILE_REMOVE, "A.DAT"), B_INCOMPATIBLE_MODE);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  // the server lets go of a dead holder's locks when it has seen its connection end
  int renamed = File(BTR_FILE_RENAME, "A.DAT", "B.DAT");
  for (int waited = 0; renamed == B_INCOMPATIBLE_MODE && Server() && waited < 5000; waited += 50) {
    usleep(50000);
    renamed = File(BTR_FILE_RENAME, "A.DAT", "B.DAT");
  }
  EXPECT_EQ(renamed, 0);
  EXPECT_EQ(Records("B.DAT"), 2);
}

// The copy's last commits may still be in its log when it is renamed: they must arrive, and a
// stale log beside the new name must not be applied to the renamed file.
TEST_P(WholeFileTest, ARenamedFileKeepsWhatItsLogHeld) {
  LOCAL_FILES_ONLY();
  MakeFile("OLD.DAT", 5);
  MakeFile("COPY.DAT", 0);
  // a reader whose snapshot keeps the inserts in the log past the close
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(Path("COPY.DAT").c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM rec;", nullptr, nullptr, nullptr), SQLITE_OK);
  TPos pos;
  ASSERT_EQ(Open(pos, "COPY.DAT"), 0);
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(12, 'y')), 0);
  ASSERT_EQ(Close(pos), 0);
  ASSERT_EQ(sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_GT(std::filesystem::file_size(Path("COPY.DAT-wal")), 0u);
  ASSERT_EQ(File(BTR_FILE_REMOVE, "OLD.DAT"), 0);
  // a log of an earlier file of the name, left beside it
  std::ofstream(Path("OLD.DAT-wal")) << "stale";
  ASSERT_EQ(File(BTR_FILE_RENAME, "COPY.DAT", "OLD.DAT"), 0);
  sqlite3_close(reader);
  for (const char* part : {"-wal", "-shm", "-txn", "-lock"})
    EXPECT_FALSE(std::filesystem::exists(Path("COPY.DAT") + part)) << part;
  EXPECT_EQ(Records("OLD.DAT"), 40);
}

TEST_P(WholeFileTest, ListByPattern) {
  MakeFile("$Z_ADR_1.DAT", 1);
  MakeFile("$Z_MAT_1.DAT", 0);
  MakeFile("KZ_ADR_1.DAT", 1);
  int status = -1;
  EXPECT_EQ(List("$Z_*.*", &status), (std::vector<std::string>{"$Z_ADR_1.DAT", "$Z_MAT_1.DAT"}));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(List("$z_mat_?.dat"), (std::vector<std::string>{"$Z_MAT_1.DAT"}));
  EXPECT_TRUE(List("NICHTS*").empty());
  // too small a list: 22 and the length it needs
  const std::string p = Path("$Z_*.*");
  char small[4];
  uint32_t length = sizeof small;
  EXPECT_EQ(BTRFILE(BTR_FILE_LIST, p.c_str(), nullptr, small, &length), B_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(length, 26u);
  // a folder that is not there (the server knows files only)
  const std::string missing = Path("NICHTDA/$Z_*.*");
  length = sizeof small;
  EXPECT_EQ(BTRFILE(BTR_FILE_LIST, missing.c_str(), nullptr, small, &length), Server() ? 0 : B_FILE_NOT_FOUND);
  if (Server()) {
    EXPECT_EQ(length, 0u);
  }
}

ENGINE_ON_BOTH_STORES(WholeFileTest);

}  // namespace

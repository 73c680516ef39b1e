// Create and Stat, open modes, physical positions, Get Direct, chunks, percentages, Version,
// and bad input of every kind.

#include "EngineCallFixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

using namespace enginetest;
using namespace btrv;

namespace {

class FileTest : public EngineFixture {
 protected:
  // 16-byte records: number (unique key 0), name (key 1, duplicates)
  void MakeFile(const std::string& name = "F.DAT", uint16_t flags = 0) {
    ASSERT_EQ(Create(name, CreateBuffer(16, {{{1, 4, 0, etInteger}}, {{5, 8, kfDuplicates | kfModifiable, etString}}}, flags)), 0);
  }
  static Bytes Rec(int32_t n, const std::string& name = "X") { return I32(n) + Str(name, 8) + Bytes(4, '\0'); }
};

TEST_P(FileTest, CreateAndStatRoundTrip) {
  Bytes acs(265, '\0');
  acs[0] = char(0xAC);
  std::memcpy(acs.data() + 1, "UPPER   ", 8);
  for (int i = 0; i < 256; ++i) acs[9 + size_t(i)] = char(i);
  const Bytes spec = CreateBuffer(40, {{{1, 4, 0, etInteger}},
                                       {{5, 10, kfDuplicates | kfModifiable | kfAlternate, etString, 0, 0},
                                        {15, 2, kfDuplicates | kfModifiable, etUnsigned}},
                                       {{17, 6, kfModifiable | kfNull | kfDuplicates, etReal6, 0}}},
                                  0x0001, 2048, {acs});
  ASSERT_EQ(Create("S.DAT", spec), 0);
  TPos pos;
  ASSERT_EQ(Open(pos, "S.DAT"), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Insert(pos, I32(i) + Bytes(36, '\0')), 0);
  Bytes stat(1920, '\0'), key;
  ASSERT_EQ(Call(B_STAT, pos, stat, key, -1, 1920), 0);
  ASSERT_EQ(stat.size(), 16u + 4 * 16 + 265);
  EXPECT_EQ(Get16(stat, 0), 40);
  EXPECT_EQ(Get16(stat, 2), 2048);
  EXPECT_EQ(Get16(stat, 4), 3);
  EXPECT_EQ(Get32(stat, 6), 3u);        // records
  EXPECT_EQ(Get16(stat, 10), 0x0001);   // file flags
  const int keyNumbers[] = {0, 1, 1, 2};
  for (int s = 0; s < 4; ++s) {
    const size_t at = 16 + size_t(s) * 16;
    EXPECT_EQ(stat.substr(at, 6), spec.substr(at, 6)) << s;        // position, length, flags
    EXPECT_EQ(stat.substr(at + 10, 2), spec.substr(at + 10, 2)) << s;  // type, null value
    EXPECT_EQ(uint8_t(stat[at + 14]), keyNumbers[s]) << s;
    EXPECT_EQ(stat[at + 15], spec[at + 15]) << s;
  }
  EXPECT_EQ(Get32(stat, 16 + 6), 3u);  // a unique key without null flags: one value per record
  EXPECT_EQ(stat.substr(16 + 64), acs);
  // a buffer for the key specifications only: what fits, and 22
  Bytes shortStat(16 + 64, '\0');
  EXPECT_EQ(Call(B_STAT, pos, shortStat, key, -1, 16 + 64), B_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(shortStat, stat.substr(0, 16 + 64));
}

TEST_P(FileTest, CreateRefusesBadSpecifications) {
  struct Case {
    const char* what;
    Bytes spec;
    int status;
  } cases[] = {
      {"record length 0", CreateBuffer(0, {}), B_INVALID_RECORD_LENGTH},
      {"page size not a multiple of 512", CreateBuffer(16, {}, 0, 1000), B_PAGE_SIZE_ERROR},
      {"key beyond the record", CreateBuffer(16, {{{15, 4, 0, etInteger}}}), B_INVALID_KEY_POSITION},
      {"key of length 0", CreateBuffer(16, {{{1, 0, 0, etString}}}), B_INVALID_KEY_LENGTH},
      {"integer of length 3", CreateBuffer(16, {{{1, 3, 0, etInteger}}}), B_INVALID_KEY_LENGTH},
      {"segments that disagree on duplicates",
       CreateBuffer(16, {{{1, 4, kfDuplicates, etInteger}, {5, 4, 0, etInteger}}}), B_INCONSISTENT_KEY_FLAGS},
      {"collating sequence missing", CreateBuffer(16, {{{1, 4, kfAlternate, etString}}}), B_INVALID_ACS},
      {"key specifications cut off", CreateBuffer(16, {{{1, 4, 0, etInteger}}}).substr(0, 24), B_DATA_BUFFER_TOO_SHORT},
  };
  for (const Case& c : cases) EXPECT_EQ(Create("BAD.DAT", c.spec), c.status) << c.what;
  EXPECT_FALSE(std::filesystem::exists(Path("BAD.DAT")));
}

TEST_P(FileTest, CreateReplacesOrKeepsAnExistingFile) {
  MakeFile();
  TPos pos;
  ASSERT_EQ(Open(pos, "F.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(1)), 0);
  EXPECT_EQ(Create("F.DAT", CreateBuffer(16, {{{1, 4, 0, etInteger}}})), B_FILE_IN_USE);  // open here
  ASSERT_EQ(Close(pos), 0);
  EXPECT_EQ(Create("F.DAT", CreateBuffer(16, {{{1, 4, 0, etInteger}}}), -1), B_FILE_ALREADY_EXISTS);
  ASSERT_EQ(Create("F.DAT", CreateBuffer(16, {{{1, 4, 0, etInteger}}})), 0);
  ASSERT_EQ(Open(pos, "F.DAT"), 0);
  Bytes rec;
  EXPECT_EQ(Read(B_GET_FIRST, pos, 0, rec), B_END_OF_FILE);
}

TEST_P(FileTest, PhysicalPositionsAreStableAndNeverReused) {
  MakeFile();
  TPos pos;
  ASSERT_EQ(Open(pos, "F.DAT"), 0);
  std::vector<uint32_t> positions;
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(Insert(pos, Rec(i)), 0);
    positions.push_back(pos.Physical());  // the insert positions too
  }
  Bytes rec, key, data(4, '\0');
  // every positioning call leaves the position in bytes 41-44, and Get Position agrees
  struct { int op; int keyNum; Bytes key; int32_t number; } reads[] = {
      {B_GET_EQUAL, 0, I32(3), 3}, {B_GET_FIRST, 1, Bytes(), 1}, {B_GET_NEXT, 1, Bytes(), 2},
      {B_STEP_LAST, 0, Bytes(), 4}, {B_STEP_PREVIOUS, 0, Bytes(), 3}, {B_GET_LAST, 0, Bytes(), 4}};
  for (auto& r : reads) {
    ASSERT_EQ(Read(r.op, pos, r.keyNum, rec, r.key), 0) << r.op;
    EXPECT_EQ(pos.Physical(), positions[size_t(r.number - 1)]) << r.op;
    data.assign(4, '\0');
    ASSERT_EQ(Call(B_GET_POSITION, pos, data, key, 0, 4), 0);
    EXPECT_EQ(Get32(data, 0), positions[size_t(r.number - 1)]);
  }
  // an update keeps the position
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(2)), 0);
  data = Rec(2, "NEU");
  ASSERT_EQ(Call(B_UPDATE, pos, data, key, 0, 16), 0);
  EXPECT_EQ(pos.Physical(), positions[1]);
  // delete the last one; the next insert gets a fresh position
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(4)), 0);
  ASSERT_EQ(Call(B_DELETE, pos, data, key, 0, 16), 0);
  ASSERT_EQ(Insert(pos, Rec(5)), 0);
  EXPECT_GT(pos.Physical(), positions[3]);
  // Get Direct: the record, a key position under the key given, 43 and 82
  Bytes direct(16, '\0');
  Put32(direct, 0, positions[1]);
  ASSERT_EQ(Call(B_GET_DIRECT, pos, direct, key, 0, 16), 0);
  EXPECT_EQ(direct, Rec(2, "NEU"));
  ASSERT_EQ(Read(B_GET_NEXT, pos, 0, rec), 0);
  EXPECT_EQ(Get32(rec, 0), 3u);
  Put32(direct, 0, positions[3]);
  EXPECT_EQ(Call(B_GET_DIRECT, pos, direct, key, 0, 16), B_LOST_POSITION);  // deleted
  direct.assign(16, '\0');
  Put32(direct, 0, 999999);
  EXPECT_EQ(Call(B_GET_DIRECT, pos, direct, key, 0, 16), B_INVALID_RECORD_ADDRESS);
  // a 4-byte buffer still positions (22), as a position sync uses it
  Bytes sync(4, '\0');
  Put32(sync, 0, positions[0]);
  EXPECT_EQ(Call(B_GET_DIRECT, pos, sync, key, 0, 4), B_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(pos.Physical(), positions[0]);
}

// Create's header bytes 6-9 name the first position; Stat keeps the record count there.
TEST_P(FileTest, TheFirstPositionComesFromTheCreateHeader) {
  Bytes spec = CreateBuffer(16, {{{1, 4, 0, etInteger}}, {{5, 8, kfDuplicates | kfModifiable, etString}}});
  Put32(spec, 6, 1000000);
  ASSERT_EQ(Create("G.DAT", spec), 0);
  TPos pos;
  ASSERT_EQ(Open(pos, "G.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(1)), 0);
  EXPECT_EQ(pos.Physical(), 1000000u);
  ASSERT_EQ(Insert(pos, Rec(2)), 0);
  EXPECT_EQ(pos.Physical(), 1000001u);
  Bytes stat(4096, '\0'), key;
  ASSERT_EQ(Call(B_STAT, pos, stat, key, 0, 4096), 0);
  EXPECT_EQ(Get32(stat, 6), 2u);
  ASSERT_EQ(Close(pos), 0);
  ASSERT_EQ(Open(pos, "G.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(3)), 0);
  EXPECT_EQ(pos.Physical(), 1000002u);
  // 0 there is the default, the first position 1; a start past 31 bits leaves no room.
  MakeFile();
  TPos plain;
  ASSERT_EQ(Open(plain, "F.DAT"), 0);
  ASSERT_EQ(Insert(plain, Rec(1)), 0);
  EXPECT_EQ(plain.Physical(), 1u);
  Put32(spec, 6, 0x80000000u);
  EXPECT_EQ(Create("H.DAT", spec), B_DATA_BUFFER_TOO_SHORT);
}

TEST_P(FileTest, ShortDataBuffers) {
  MakeFile("FIX.DAT");
  MakeFile("VAR.DAT", 0x0001);
  for (const char* name : {"FIX.DAT", "VAR.DAT"}) {
    SCOPED_TRACE(name);
    const bool variable = std::string(name) == "VAR.DAT";
    TPos pos;
    ASSERT_EQ(Open(pos, name), 0);
    EXPECT_EQ(Insert(pos, Rec(1).substr(0, 10)), B_DATA_BUFFER_TOO_SHORT);  // shorter than the fixed part
    Bytes longer = Rec(1) + "VARIABLE-PART";
    ASSERT_EQ(Insert(pos, longer), 0);
    Bytes rec;
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1), 100), 0);
    EXPECT_EQ(rec, variable ? longer : Rec(1));
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1), 20), variable ? B_DATA_BUFFER_TOO_SHORT : 0);
    if (variable) {
      EXPECT_EQ(rec, longer.substr(0, 20));  // as much as fits
    }
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1), 8), B_DATA_BUFFER_TOO_SHORT);
  }
}

TEST_P(FileTest, OpenModes) {
  MakeFile();
  TPos normal, readOnly, exclusive;
  ASSERT_EQ(Open(readOnly, "F.DAT", B_KEY_READONLY), 0);
  struct { int op; } writes[] = {{B_INSERT}, {B_UPDATE}, {B_DELETE}, {B_UPDATE_CHUNK}};
  for (auto w : writes) {
    Bytes data = Rec(1), key;
    EXPECT_EQ(Call(w.op, readOnly, data, key, 0, 16), B_ACCESS_DENIED) << w.op;
  }
  EXPECT_EQ(Open(exclusive, "F.DAT", B_KEY_EXCLUSIVE), B_INCOMPATIBLE_MODE);  // open elsewhere
  ASSERT_EQ(Close(readOnly), 0);
  ASSERT_EQ(Open(exclusive, "F.DAT", B_KEY_EXCLUSIVE), 0);
  EXPECT_EQ(Open(normal, "F.DAT"), B_INCOMPATIBLE_MODE);  // held exclusively
  ASSERT_EQ(Insert(exclusive, Rec(1)), 0);
  ASSERT_EQ(Close(exclusive), 0);
  ASSERT_EQ(Open(normal, "F.DAT"), 0);
  EXPECT_EQ(Close(normal), 0);
  EXPECT_EQ(Close(normal), B_FILE_NOT_OPEN);
}

TEST_P(FileTest, ChunkReadsAndTheFourUpdateChunkForms) {
  MakeFile("V.DAT", 0x0001);
  TPos pos;
  ASSERT_EQ(Open(pos, "V.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(1, "NAME")), 0);
  const uint32_t position = pos.Physical();
  auto chunk = [](std::vector<std::pair<uint32_t, Bytes>> chunks) {
    Bytes d(8, '\0');
    Put32(d, 0, B_CHUNK_RANDOM);
    Put32(d, 4, uint32_t(chunks.size()));
    Bytes values;
    for (auto& [offset, bytes] : chunks) {
      Bytes desc(12, '\0');
      Put32(desc, 0, offset);
      Put32(desc, 4, uint32_t(bytes.size()));
      d += desc;
      values += bytes;
    }
    return d + values;
  };
  Bytes key, data;
  // 1: the fixed part replaced
  data = chunk({{0, Rec(1, "FIXED")}});
  ASSERT_EQ(Call(B_UPDATE_CHUNK, pos, data, key, 0, data.size()), 0);
  // 2: a length word inside the record and the value behind the fixed part
  data = chunk({{12, U16(5)}, {16, "HELLO"}});
  ASSERT_EQ(Call(B_UPDATE_CHUNK, pos, data, key, -2, data.size()), 0);
  // 3: two zero bytes behind the value
  data = chunk({{21, Bytes(2, '\0')}});
  ASSERT_EQ(Call(B_UPDATE_CHUNK, pos, data, key, -2, data.size()), 0);
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1), 100), 0);
  EXPECT_EQ(rec, I32(1) + Str("FIXED", 8) + U16(5) + Bytes(2, '\0') + "HELLO" + Bytes(2, '\0'));
  // 4: cut at an offset
  data = Bytes(8, '\0');
  Put32(data, 0, B_CHUNK_TRUNCATE);
  Put32(data, 4, 18);
  ASSERT_EQ(Call(B_UPDATE_CHUNK, pos, data, key, 0, 8), 0);
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1), 100), 0);
  EXPECT_EQ(rec.size(), 18u);
  // the key of a changed fixed part follows
  EXPECT_EQ(Read(B_GET_EQUAL, pos, 1, rec, Str("FIXED", 8), 100), 0);

  // chunk reads: two chunks, a chunk running past the end, an offset beyond it
  auto chunkRead = [&](std::vector<std::pair<uint32_t, uint32_t>> chunks, size_t capacity, int& status) {
    Bytes d(capacity, '\0');
    Put32(d, 0, position);
    Put32(d, 4, B_CHUNK_RANDOM);
    Put32(d, 8, uint32_t(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
      Put32(d, 12 + i * 12, chunks[i].first);
      Put32(d, 16 + i * 12, chunks[i].second);
    }
    status = Call(B_GET_DIRECT, pos, d, key, -2, capacity);
    return d;
  };
  int status = 0;
  EXPECT_EQ(chunkRead({{4, 5}, {16, 2}}, 100, status), "FIXEDHE");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(chunkRead({{16, 100}}, 200, status), "HE");
  EXPECT_EQ(status, 0);
  chunkRead({{19, 1}}, 100, status);
  EXPECT_EQ(status, B_CHUNK_OFFSET_TOO_BIG);
  EXPECT_EQ(pos.Physical(), position);
  // fixed-length files cannot grow
  MakeFile("FX.DAT");
  TPos fixed;
  ASSERT_EQ(Open(fixed, "FX.DAT"), 0);
  ASSERT_EQ(Insert(fixed, Rec(1)), 0);
  data = chunk({{14, Bytes(4, 'x')}});
  EXPECT_EQ(Call(B_UPDATE_CHUNK, fixed, data, key, 0, data.size()), B_CHUNK_OFFSET_TOO_BIG);
  data = chunk({{0, Bytes(4, 'x')}});
  data[4] = 9;  // more chunks than the buffer holds
  EXPECT_EQ(Call(B_UPDATE_CHUNK, fixed, data, key, 0, data.size()), B_INCORRECT_DESCRIPTOR);
}

TEST_P(FileTest, Percentages) {
  MakeFile();
  TPos pos;
  ASSERT_EQ(Open(pos, "F.DAT"), 0);
  for (int i = 1; i <= 101; ++i) ASSERT_EQ(Insert(pos, Rec(i * 10)), 0);
  struct Case {
    uint32_t percent;
    int32_t number;
  } cases[] = {{0, 10}, {5000, 510}, {10000, 1010}, {2500, 260}};
  for (const Case& c : cases) {
    for (int keyNum : {0, -1}) {
      Bytes rec(16, '\0'), key;
      Put32(rec, 0, c.percent);
      ASSERT_EQ(Call(B_GET_BY_PERCENTAGE, pos, rec, key, keyNum, 16), 0);
      EXPECT_EQ(int32_t(Get32(rec, 0)), c.number) << c.percent << " key " << keyNum;
      // and back
      Bytes data(4, '\0');
      if (keyNum == -1) Put32(data, 0, pos.Physical());
      key = I32(c.number);
      key.resize(255);
      ASSERT_EQ(Call(B_FIND_PERCENTAGE, pos, data, key, keyNum, 4), 0);
      EXPECT_EQ(Get32(data, 0), c.percent) << keyNum;
    }
  }
  Bytes rec(16, '\0'), key;
  Put32(rec, 0, 10001);
  EXPECT_EQ(Call(B_GET_BY_PERCENTAGE, pos, rec, key, 0, 16), B_INVALID_POSITIONING);
  Bytes data(4, '\0');
  key = I32(15);
  key.resize(255);
  EXPECT_EQ(Call(B_FIND_PERCENTAGE, pos, data, key, 0, 4), B_KEY_VALUE_NOT_FOUND);
}

TEST_P(FileTest, Version) {
  TPos pos;
  Bytes data(15, '\0'), key;
  ASSERT_EQ(Call(B_VERSION, pos, data, key, 0, 15), 0);
  ASSERT_EQ(data.size(), 15u);
  EXPECT_GE(Get16(data, 0), 6);
  EXPECT_NE(data[4], 0);
  data.assign(4, '\0');
  EXPECT_EQ(Call(B_VERSION, pos, data, key, 0, 4), B_DATA_BUFFER_TOO_SHORT);
}

TEST_P(FileTest, BadInputGetsAStatusNeverACrash) {
  LOCAL_FILES_ONLY();  // foreign and cut files on the disk
  MakeFile();
  std::ofstream(Path("FOREIGN.DAT")) << "This is a text file, not a data file of the engine.\n";
  std::ofstream(Path("EMPTY.DAT"));
  {
    // a database of someone else, and one of ours with its insides cut off
    std::ofstream(Path("CUT.DAT"), std::ios::binary) << std::ifstream(Path("F.DAT"), std::ios::binary).rdbuf();
    std::filesystem::resize_file(Path("CUT.DAT"), 100);
  }
  struct OpenCase {
    std::string path;
    int status;
  } opens[] = {
      {"FOREIGN.DAT", B_NOT_A_DATA_FILE},
      {"EMPTY.DAT", B_NOT_A_DATA_FILE},
      {"CUT.DAT", B_NOT_A_DATA_FILE},
      {"MISSING.DAT", B_FILE_NOT_FOUND},
      {"C:\\DATA\\F.DAT", B_INVALID_FILE_NAME},
      {"\\\\SERVER\\SHARE\\F.DAT", B_INVALID_FILE_NAME},
      {"", B_INVALID_FILE_NAME},
      {"f.dat", 0},  // letter case does not matter
  };
  for (const OpenCase& c : opens) {
    TPos pos;
    Bytes data(1, '\0');
    Bytes key = c.path.empty() || c.path.find(':') != std::string::npos || c.path[0] == '\\' ? c.path : Path(c.path);
    key.resize(255, '\0');
    EXPECT_EQ(Call(B_OPEN, pos, data, key, 0, 1), c.status) << c.path;
  }
  TPos pos;
  ASSERT_EQ(Open(pos, "F.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(1)), 0);
  Bytes data, key;
  struct CallCase {
    const char* what;
    int op;
    int keyNum;
    size_t length;
    int status;
  } calls[] = {
      {"unknown operation", 99, 0, 16, B_INVALID_OPERATION},
      {"unknown operation 16", 16, 0, 16, B_INVALID_OPERATION},
      {"lock bias on an unknown operation", 216, 0, 16, B_INVALID_OPERATION},
      {"key number beyond the keys", B_GET_FIRST, 7, 16, B_INVALID_KEY_NUMBER},
      {"negative key number on a Get", B_GET_FIRST, -3, 16, B_INVALID_KEY_NUMBER},
      {"insert shorter than the record", B_INSERT, 0, 3, B_DATA_BUFFER_TOO_SHORT},
      {"Get Position into 2 bytes", B_GET_POSITION, 0, 2, B_DATA_BUFFER_TOO_SHORT},
      {"extended read with a broken descriptor", B_GET_NEXT_EXTENDED, 0, 16, B_INCORRECT_DESCRIPTOR},
      {"end of a transaction never begun", B_END_TRAN, 0, 0, B_END_ABORT_TRANSACTION_ERROR},
      {"abort of a transaction never begun", B_ABORT_TRAN, 0, 0, B_END_ABORT_TRANSACTION_ERROR},
  };
  for (const CallCase& c : calls) {
    data.assign(std::max<size_t>(c.length, 1), '\x7F');
    EXPECT_EQ(Call(c.op, pos, data, key, c.keyNum, c.length), c.status) << c.what;
  }
  // null pointers and a position block that was never opened
  uint16_t len = 16;
  char buf[16] = {};
  EXPECT_EQ(BTRCALL(B_GET_FIRST, nullptr, buf, &len, buf, 16, 0), B_INVALID_OPERATION);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, pos.block, nullptr, &len, buf, 16, 0), B_INVALID_OPERATION);
  EXPECT_EQ(BTRCALL(B_GET_EQUAL, pos.block, buf, &len, nullptr, 16, 0), B_INVALID_OPERATION);
  EXPECT_EQ(BTRCALL(B_GET_EQUAL, pos.block, buf, &len, buf, 2, 0), B_KEY_BUFFER_TOO_SHORT);
  TPos garbage;
  std::memset(garbage.block, 0x5A, sizeof garbage.block);
  EXPECT_EQ(BTRCALL(B_GET_FIRST, garbage.block, buf, &len, buf, 16, 0), B_FILE_NOT_OPEN);
  // the good file is untouched by all of it
  Bytes rec;
  ASSERT_EQ(Read(B_GET_FIRST, pos, 0, rec), 0);
  EXPECT_EQ(rec, Rec(1));
}

// Descriptors that ask for millions of rows cost no more than what the data buffer can take.
TEST_P(FileTest, HugeChunkDescriptorsAreAnsweredAtOnce) {
  MakeFile("V.DAT", 0x0001);
  TPos pos;
  ASSERT_EQ(Open(pos, "V.DAT"), 0);
  ASSERT_EQ(Insert(pos, Rec(1, "ABC")), 0);
  const uint32_t position = pos.Physical();
  Bytes key;
  struct Case {
    const char* what;
    bool update;
    uint32_t rows, offset, perRow, distance;
    int status;
  } cases[] = {
      {"read: 2 million rows at one place", false, 2000000, 0, 1, 0, B_DATA_BUFFER_TOO_SHORT},
      {"read: 2 million empty rows", false, 2000000, 0, 0, 0, 0},
      {"read: empty rows reaching beyond the record", false, 0xFFFFFFFFu, 0, 0, 1, B_CHUNK_OFFSET_TOO_BIG},
      {"update: 4 billion empty rows", true, 0xFFFFFFFFu, 0, 0, 0, 0},
      {"update: empty rows reaching beyond the record", true, 0xFFFFFFFFu, 0, 0, 1, B_CHUNK_OFFSET_TOO_BIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes d(64, '\0');
    size_t at = 0;
    if (!c.update) {
      Put32(d, 0, position);
      at = 4;
    }
    Put32(d, at, B_CHUNK_RECTANGLE);
    Put32(d, at + 4, c.rows);
    Put32(d, at + 8, c.offset);
    Put32(d, at + 12, c.perRow);
    Put32(d, at + 16, c.distance);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(c.update ? B_UPDATE_CHUNK : B_GET_DIRECT, pos, d, key, c.update ? 0 : -2, c.update ? 24 : 64), c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  Bytes rec;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(1)), 0);
  EXPECT_EQ(rec, Rec(1, "ABC"));
}

// Damage done to a file behind the engine's back: a status, never a damaged record with 0 and
// never an endless walk.
class DamagedFileTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    if (IsSkipped()) return;
    LOCAL_FILES_ONLY();  // damage is made in the bytes of the local file
    MakeFile("D.DAT");
    TPos pos;
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(Insert(pos, Rec(i, "NAME" + std::to_string(i))), 0);
    ASSERT_EQ(Close(pos), 0);
  }

 public:
  // Runs SQL on the file as a damaging program would, and folds the log into the file.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("D.DAT").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // The file as it was before records carried checksums.
  void MakeOld() {
    Sql("CREATE TABLE old AS SELECT id,ver,seqs,data FROM rec; DROP TABLE rec;"
        " CREATE TABLE rec(id INTEGER PRIMARY KEY AUTOINCREMENT, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL);"
        " INSERT INTO rec SELECT * FROM old; DROP TABLE old");
  }
  // Runs the self-check on the test's folder: its exit status (-1 when it did not exit) and its output.
  int RunCheck(std::string& text) {
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    const std::string command = std::string(BTRVCHECK_PATH) + " '" + dir_ + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    text.clear();
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    const int status = pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // One number of the file, by SQL.
  int64_t SqlNumber(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(Path("D.DAT").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const int64_t v = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
    sqlite3_finalize(q);
    sqlite3_close(db);
    return v;
  }
  // Flips one byte of the stored record that carries text.
  void FlipByteOf(const std::string& text) {
    Sql("SELECT 1");
    std::fstream f(Path("D.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find(text);
    ASSERT_NE(at, std::string::npos);
    f.seekp(std::streamoff(at + text.size() - 1));
    f.put(char(bytes[at + text.size() - 1] ^ 0x01));
  }
};

TEST_P(DamagedFileTest, StatusTwoForDamagedRecordsAndIds) {
  struct Case {
    const char* what;
    std::function<void(DamagedFileTest&)> damage;
    int goodSteps;  // records of the step walk before the damaged one
  } cases[] = {
      {"a flipped byte in a record", [](DamagedFileTest& t) { t.FlipByteOf("NAME3"); }, 2},
      {"a record id beyond 32 bits",
       [](DamagedFileTest& t) {
         t.Sql("UPDATE rec SET id=id+4294967296 WHERE id=3; UPDATE k0 SET id=id+4294967296 WHERE id=3;"
               " UPDATE k1 SET id=id+4294967296 WHERE id=3");
       },
       4},  // it now sorts last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage(*this);
    TPos pos;
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    Bytes rec;
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(3)), B_IO_ERROR);
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(2)), 0);  // the others are fine
    // a step walk ends: with the damaged one as 2
    int steps = 0, status = Read(B_STEP_FIRST, pos, 0, rec);
    while (status == 0 && steps < 100) {
      ++steps;
      status = Read(B_STEP_NEXT, pos, 0, rec);
    }
    EXPECT_EQ(status, B_IO_ERROR);
    EXPECT_EQ(steps, c.goodSteps);
    // a key walk too
    steps = 0;
    status = Read(B_GET_FIRST, pos, 0, rec);
    while (status == 0 && steps < 100) {
      ++steps;
      status = Read(B_GET_NEXT, pos, 0, rec);
    }
    EXPECT_EQ(status, B_IO_ERROR);
    ASSERT_EQ(Close(pos), 0);
    TearDown();
  }
}

// A copy of a damaged file goes on past the record it cannot read and names its position: the
// step that meets it stands on it, and the next step moves past it, in either direction.
TEST_P(DamagedFileTest, AStepWalkStandsOnADamagedRecordAndGoesOn) {
  struct Case {
    const char* damaged;
    std::vector<int32_t> forward, backward;  // the numbers read, 0 for the damaged record
  } cases[] = {{"NAME3", {1, 2, 0, 4, 5}, {5, 4, 0, 2, 1}},
               {"NAME1", {0, 2, 3, 4, 5}, {5, 4, 3, 2, 0}},
               {"NAME5", {1, 2, 3, 4, 0}, {0, 4, 3, 2, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged);
    SetUp();
    FlipByteOf(c.damaged);
    TPos pos;
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    // outside and inside a transaction, whose reads keep no snapshot between them
    for (int walk = 0; walk < 4; ++walk) {
      const bool forward = walk % 2 == 0, inTransaction = walk >= 2;
      Bytes none(1, '\0'), noKey;
      if (inTransaction) {
        ASSERT_EQ(Call(B_BEGIN_TRAN, pos, none, noKey, 0, 1), 0);
      }
      std::vector<int32_t> seen;
      std::vector<uint32_t> positions;
      Bytes rec;
      int status = Read(forward ? B_STEP_FIRST : B_STEP_LAST, pos, 0, rec);
      while ((status == 0 || status == B_IO_ERROR) && seen.size() < 10) {
        seen.push_back(status == 0 ? int32_t(Get32(rec, 0)) : 0);
        positions.push_back(pos.Physical());
        status = Read(forward ? B_STEP_NEXT : B_STEP_PREVIOUS, pos, 0, rec);
      }
      if (inTransaction) {
        ASSERT_EQ(Call(B_END_TRAN, pos, none, noKey, 0, 1), 0);
      }
      EXPECT_EQ(status, B_END_OF_FILE);
      EXPECT_EQ(seen, forward ? c.forward : c.backward)
          << (forward ? "forward" : "backward") << (inTransaction ? ", in a transaction" : "");
      // the damaged record is named by the position it has
      for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == 0) {
          EXPECT_EQ(positions[i], uint32_t(std::string(c.damaged).back() - '0'));
        }
    }
    ASSERT_EQ(Close(pos), 0);
    TearDown();
  }
}

TEST_P(DamagedFileTest, OldFilesWithoutChecksumsGetThemWhenWritten) {
  MakeOld();
  TPos pos;
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  Bytes rec, key;
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(3)), 0);  // readable as before
  Bytes data = Rec(3, "NAMEX");
  ASSERT_EQ(Call(B_UPDATE, pos, data, key, 0, 16), 0);
  // an update that leaves the record's bytes as they were writes it all the same, with its sum
  ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(4)), 0);
  data = rec;
  ASSERT_EQ(Call(B_UPDATE, pos, data, key, 0, 16), 0);
  ASSERT_EQ(Close(pos), 0);
  FlipByteOf("NAMEX");
  FlipByteOf("NAME4");
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(3)), B_IO_ERROR);
  EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(4)), B_IO_ERROR);
}

// The self-check gives the records of old files below its folder their checksums, a batch at a
// time over every record, and passes over what is no data file.
TEST_P(DamagedFileTest, TheSelfCheckGivesOldFilesTheirChecksums) {
  TPos pos;
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  for (int i = 6; i <= 1200; ++i) ASSERT_EQ(Insert(pos, Rec(i, "N" + std::to_string(i))), 0);
  ASSERT_EQ(Close(pos), 0);
  MakeOld();
  std::filesystem::create_directory(Path("SUB"));
  std::ofstream(Path("SUB/NOTIZ.TXT")) << "kein Datenfile";
  std::string text;
  EXPECT_EQ(RunCheck(text), 0) << text;
  EXPECT_NE(text.find("Prüfsummen für D.DAT: 1200 Datensätze ergänzt"), std::string::npos) << text;
  EXPECT_NE(text.find("(1 Datei(en), 1200 Datensätze ergänzt) ... in Ordnung"), std::string::npos) << text;
  Sql("CREATE TABLE missing AS SELECT count(*) AS n FROM rec WHERE sum IS NULL");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("D.DAT").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT n FROM missing", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
  }
  // every checksum is the record's own, and it is checked
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  Bytes rec;
  int steps = 0, walk = Read(B_STEP_FIRST, pos, 0, rec);
  for (; walk == 0; walk = Read(B_STEP_NEXT, pos, 0, rec)) ++steps;
  EXPECT_EQ(walk, B_END_OF_FILE);
  EXPECT_EQ(steps, 1200);
  ASSERT_EQ(Close(pos), 0);
  FlipByteOf("NAME3");
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(3)), B_IO_ERROR);
}

// A damaged index, made in the bytes of a copy of a small file: every read over the damaged
// key says 2, from the first read of a freshly opened file on; none ends a walk with 9 or
// answers 4 (or 0 from the damaged index) for a record that is there, and the rest of the file
// reads on.
class DamagedKeyTest : public DamagedFileTest {
 protected:
  static constexpr int kRecords = 60;
  static std::string Name(int i) { return "N" + std::to_string(i % 7); }

  void SetUp() override {
    DamagedFileTest::SetUp();
    if (IsSkipped()) return;
    TPos pos;
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    Bytes rec, key;
    for (int i = 1; i <= 5; ++i) {  // the names of the first five as the rest have them
      ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(i)), 0);
      Bytes data = Rec(i, Name(i));
      ASSERT_EQ(Call(B_UPDATE, pos, data, key, 0, 16), 0);
    }
    for (int i = 6; i <= kRecords; ++i) ASSERT_EQ(Insert(pos, Rec(i, Name(i))), 0);
    ASSERT_EQ(Close(pos), 0);
  }

 public:
  // Where the only page of a key's table lies in the file.
  int64_t KeyPage(int key) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(Path("D.DAT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    const std::string sql = "SELECT (SELECT page_size FROM pragma_page_size), rootpage FROM sqlite_schema WHERE name='k" +
                            std::to_string(key) + "'";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(q), SQLITE_ROW);
    const int64_t at = sqlite3_column_int64(q, 0) * (sqlite3_column_int64(q, 1) - 1);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return at;
  }
  void WriteAt(int64_t at, const Bytes& bytes) {
    std::fstream f(Path("D.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  Bytes ReadAt(int64_t at, size_t n) {
    std::ifstream f(Path("D.DAT"), std::ios::binary);
    f.seekg(at);
    Bytes bytes(n, '\0');
    f.read(bytes.data(), std::streamsize(n));
    return bytes;
  }
  // A process that has the file open dies: its log stays beside the file.
  void DieWithFileOpen() {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TPos pos;
      Bytes rec;
      _exit(Open(pos, "D.DAT") == 0 && Read(B_STEP_FIRST, pos, 0, rec) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(Path("D.DAT-wal")));
  }

  Bytes KeyOf(int key, int i) { return key == 0 ? I32(i) : Str(Name(i), 8); }

  // A walk over key from its first (or last) record, record by record or (extended) in
  // blocks of seven numbers as a browse list reads; the numbers it handed out, and its end.
  int Walk(int key, bool forward, bool extended, std::vector<int32_t>& seen) {
    TPos pos;
    if (Open(pos, "D.DAT") != 0) return -1;
    seen.clear();
    Bytes rec, none;
    int status = Read(forward ? B_GET_FIRST : B_GET_LAST, pos, key, rec);
    if (status == 0) seen.push_back(int32_t(Get32(rec, 0)));
    while (status == 0 && seen.size() < 200) {
      if (!extended) {
        status = Read(forward ? B_GET_NEXT : B_GET_PREVIOUS, pos, key, rec);
        if (status == 0) seen.push_back(int32_t(Get32(rec, 0)));
        continue;
      }
      // no filter, from the record after the current one; seven records of their first four bytes
      Bytes d = I16(16) + Bytes("EG") + I16(0) + I16(0) + I16(7) + I16(1) + I16(4) + I16(0);
      status = Call(forward ? B_GET_NEXT_EXTENDED : B_GET_PREV_EXTENDED, pos, d, none, key, 4096);
      if (status != 0 && status != B_END_OF_FILE) break;  // no result in the buffer
      for (size_t i = 0, at = 2; d.size() >= 2 && i < Get16(d, 0) && at + 10 <= d.size(); ++i, at += 10)
        seen.push_back(int32_t(Get32(d, at + 6)));
    }
    Close(pos);
    return status;
  }
};

TEST_P(DamagedKeyTest, EveryReadOverADamagedKeySaysTwo) {
  struct Case {
    const char* what;
    int key;                  // the damaged key, -1 none
    bool diedOpen;            // a process died with the file open after the damage
    std::function<void(DamagedKeyTest&)> damage;
  } cases[] = {
      {"a sound file after a process died with it open", -1, true, [](DamagedKeyTest&) {}},
      // the page's cell count overwritten: SQLite sees 11 of the 60 entries
      {"bytes written over a key table's page, and a process died with the file open", 0, true,
       [](DamagedKeyTest& t) { t.WriteAt(t.KeyPage(0) + 3, Bytes{'\0', char(11)}); }},
      {"bytes written over a key table's page", 1, false,
       [](DamagedKeyTest& t) { t.WriteAt(t.KeyPage(1) + 3, Bytes{'\0', char(11)}); }},
      // two neighbouring cell pointers swapped: two entries out of order
      {"an index row out of order", 0, false,
       [](DamagedKeyTest& t) {
         const int64_t cells = t.KeyPage(0) + 8 + 2 * 30;
         const Bytes pair = t.ReadAt(cells, 4);
         t.WriteAt(cells, pair.substr(2, 2) + pair.substr(0, 2));
       }},
      {"an extra key row pointing at record 13", 0, false,
       [](DamagedKeyTest& t) { t.Sql("INSERT INTO k0 SELECT CAST(nk||x'00' AS BLOB),0,13 FROM k0 WHERE id=50"); }},
      {"an extra duplicate's key row pointing at record 13", 1, false,
       [](DamagedKeyTest& t) { t.Sql("INSERT INTO k1 SELECT nk,seq+1000,13 FROM k1 WHERE id=13"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage(*this);
    if (c.diedOpen) DieWithFileOpen();
    TPos pos;
    Bytes rec;
    // the first read over the damaged key of a freshly opened file, whichever it is, says 2
    // (record 31 is one the swapped entries hide from a search); the other key answers
    if (c.key >= 0) {
      const struct {
        const char* what;
        int op;
        bool keyed;
      } firsts[] = {{"Get Equal", B_GET_EQUAL, true}, {"Get Greater or Equal", B_GET_GE, true},
                    {"Get First", B_GET_FIRST, false}, {"Get Last", B_GET_LAST, false}};
      for (const auto& f : firsts) {
        ASSERT_EQ(Open(pos, "D.DAT"), 0);
        EXPECT_EQ(f.keyed ? Read(f.op, pos, c.key, rec, KeyOf(c.key, 31)) : Read(f.op, pos, c.key, rec), B_IO_ERROR) << f.what;
        ASSERT_EQ(Close(pos), 0);
      }
      ASSERT_EQ(Open(pos, "D.DAT"), 0);
      EXPECT_EQ(Read(B_GET_EQUAL, pos, 1 - c.key, rec, KeyOf(1 - c.key, 31)), 0);
      for (int i = 1; i <= kRecords; ++i) EXPECT_EQ(Read(B_GET_EQUAL, pos, c.key, rec, KeyOf(c.key, i)), B_IO_ERROR) << i;
      ASSERT_EQ(Close(pos), 0);
    }
    for (int walk = 0; walk < 8; ++walk) {
      const int key = walk % 2;
      const bool forward = walk % 4 < 2, extended = walk >= 4;
      {
        SCOPED_TRACE(std::string("key ") + std::to_string(key) + (forward ? " forward" : " backward") +
                     (extended ? ", extended" : ""));
        std::vector<int32_t> seen;
        const int end = Walk(key, forward, extended, seen);
        std::vector<int32_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record twice";
        if (key == c.key) {
          EXPECT_EQ(end, B_IO_ERROR) << seen.size() << " records";
        } else {
          EXPECT_EQ(end, B_END_OF_FILE);
          EXPECT_EQ(seen.size(), size_t(kRecords));
        }
      }
    }
    // the physical order is untouched
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    int steps = 0, status = Read(B_STEP_FIRST, pos, 0, rec);
    for (; status == 0 && steps < 100; status = Read(B_STEP_NEXT, pos, 0, rec)) ++steps;
    EXPECT_EQ(status, B_END_OF_FILE);
    EXPECT_EQ(steps, kRecords);
    // once a read met the damage, every read over the key says so
    if (c.key >= 0) {
      status = Read(B_GET_FIRST, pos, c.key, rec);
      while (status == 0) status = Read(B_GET_NEXT, pos, c.key, rec);
      EXPECT_EQ(status, B_IO_ERROR);
    }
    for (int i = 1; i <= kRecords; ++i) {
      for (int key = 0; key < 2; ++key) {
        const int got = Read(B_GET_EQUAL, pos, key, rec, KeyOf(key, i));
        if (key == c.key) {
          EXPECT_EQ(got, B_IO_ERROR) << "key " << key << " record " << i;
        } else {
          ASSERT_EQ(got, 0) << "key " << key << " record " << i;
          if (key == 0) {
            EXPECT_EQ(rec, Rec(i, Name(i)));
          }
        }
      }
    }
    ASSERT_EQ(Close(pos), 0);
    TearDown();
  }
}

// A file without records is checked when it is opened; key rows left without their records are
// still damage that the first read over the key reports, the other key reads as empty.
TEST_P(DamagedKeyTest, KeyRowsOfAFileWithoutRecordsSayTwo) {
  Sql("DELETE FROM rec; DELETE FROM k1");
  TPos pos;
  Bytes rec;
  ASSERT_EQ(Open(pos, "D.DAT"), 0);
  EXPECT_EQ(Read(B_GET_FIRST, pos, 1, rec), B_END_OF_FILE);
  EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, KeyOf(0, 31)), B_IO_ERROR);
  EXPECT_EQ(Read(B_GET_FIRST, pos, 0, rec), B_IO_ERROR);
  ASSERT_EQ(Close(pos), 0);
}

// The self-check names every damaged file and record and fails; it gives no checksum to a
// record of a file made with checksums, and passes a sound folder.
TEST_P(DamagedKeyTest, TheSelfCheckNamesEachDamage) {
  struct Case {
    const char* what;
    std::function<void(DamagedKeyTest&)> damage;
    std::vector<const char*> findings;  // lines of the output; none: the folder is sound
  } cases[] = {
      {"a sound folder", [](DamagedKeyTest&) {}, {}},
      {"a record failing its checksum", [](DamagedKeyTest& t) { t.Sql("UPDATE rec SET ver=ver+1 WHERE id=6"); },
       {"D.DAT: Datensatz 6: die Prüfsumme stimmt nicht, der Datensatz ist beschädigt"}},
      {"a record whose checksum turned into nothing", [](DamagedKeyTest& t) { t.Sql("UPDATE rec SET sum=NULL WHERE id=13"); },
       {"D.DAT: Datensatz 13: die Prüfsumme fehlt, der Datensatz ist beschädigt"}},
      {"a damaged key table", [](DamagedKeyTest& t) { t.WriteAt(t.KeyPage(0) + 3, Bytes{'\0', char(11)}); },
       {"D.DAT: Schlüssel 0: die Schlüsseltabelle ist beschädigt", "D.DAT: Schlüssel 0: Datensatz 12 fehlt in der Schlüsseltabelle",
        "D.DAT: Schlüssel 0: 11 Einträge für 60 Datensätze"}},
      {"an index row out of order",
       [](DamagedKeyTest& t) {
         const int64_t cells = t.KeyPage(0) + 8 + 2 * 30;
         const Bytes pair = t.ReadAt(cells, 4);
         t.WriteAt(cells, pair.substr(2, 2) + pair.substr(0, 2));
       },
       {"D.DAT: Schlüssel 0: der Eintrag für Datensatz 31 steht außer der Reihe"}},
      {"dangling key rows", [](DamagedKeyTest& t) { t.Sql("DELETE FROM rec WHERE id=20"); },
       {"D.DAT: Schlüssel 0: ein Eintrag verweist auf den fehlenden Datensatz 20",
        "D.DAT: Schlüssel 1: ein Eintrag verweist auf den fehlenden Datensatz 20"}},
      {"an extra key row pointing at record 13", [](DamagedKeyTest& t) { t.Sql("INSERT INTO k0 SELECT CAST(nk||x'00' AS BLOB),0,13 FROM k0 WHERE id=50"); },
       {"D.DAT: Schlüssel 0: ein Eintrag passt nicht zu Datensatz 13", "D.DAT: Schlüssel 0: 61 Einträge für 60 Datensätze"}},
      {"a record left out of a key", [](DamagedKeyTest& t) { t.Sql("DELETE FROM k1 WHERE id=7"); },
       {"D.DAT: Schlüssel 1: Datensatz 7 fehlt in der Schlüsseltabelle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.damage(*this);
    std::string text;
    const int exit = RunCheck(text);
    if (c.findings.empty()) {
      EXPECT_EQ(exit, 0) << text;
      EXPECT_NE(text.find("Prüfung von D.DAT ... in Ordnung"), std::string::npos) << text;
      EXPECT_NE(text.find("alle Prüfungen in Ordnung"), std::string::npos) << text;
    } else {
      EXPECT_EQ(exit, 1) << text;
      EXPECT_NE(text.find("Prüfung von D.DAT ... FEHLER: die Datei ist beschädigt"), std::string::npos) << text;
      EXPECT_NE(text.find("(1 Datei(en), 1 beschädigt) ... FEHLER"), std::string::npos) << text;
      for (const char* line : c.findings) EXPECT_NE(text.find(std::string("  ") + line + "\n"), std::string::npos) << line << "\n" << text;
      EXPECT_EQ(text.find("alle Prüfungen in Ordnung"), std::string::npos) << text;
    }
    EXPECT_EQ(SqlNumber("SELECT count(*) FROM rec WHERE sum IS NULL"), c.findings.empty() || std::string(c.what).find("nothing") == std::string::npos ? 0 : 1);
    TearDown();
  }
}

// On either store, a key entry that is not its record's own is damage: a walk reaching it
// says 2, and so does every read over that key from then on; the other key reads on.
TEST_P(FileTest, AKeyEntryThatIsNotItsRecordsSaysTwo) {
  MakeFile("X.DAT");
  TPos pos;
  ASSERT_EQ(Open(pos, "X.DAT"), 0);
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(Insert(pos, Rec(i, "N" + std::to_string(i % 3))), 0);
  ASSERT_EQ(Close(pos), 0);
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // an extra entry in key 0 pointing at record 13, sorted right after record 10's
  if (Server()) {
    PGconn* pg = PQconnectdb(TTestServer::Get().Connection().c_str());
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    const std::string path = Path("X.DAT");
    const char* values[] = {path.c_str()};
    PGresult* r = PQexecParams(pg, "SELECT name FROM servalo_files WHERE path=convert_to($1,'UTF8')", 1, nullptr, values,
                               nullptr, nullptr, 0);
    ASSERT_EQ(PQntuples(r), 1) << PQerrorMessage(pg);
    const std::string table = std::string(PQgetvalue(r, 0, 0)) + "_k0";
    PQclear(r);
    r = PQexec(pg, ("INSERT INTO " + table + " SELECT nk||'\\x00'::bytea,0,13 FROM " + table + " WHERE id=10").c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    PQclear(r);
    PQfinish(pg);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("X.DAT").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "INSERT INTO k0 SELECT CAST(nk||x'00' AS BLOB),0,13 FROM k0 WHERE id=10", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ASSERT_EQ(Open(pos, "X.DAT"), 0);
  Bytes rec;
  int seen = 0, status = Read(B_GET_FIRST, pos, 0, rec);
  for (; status == 0 && seen < 50; status = Read(B_GET_NEXT, pos, 0, rec)) ++seen;
  EXPECT_EQ(status, B_IO_ERROR);
  // local files: the pass over the key before its first read finds the entry one too many; the
  // server keeps its indexes itself, and the walk meets the entry after record 10's
  EXPECT_EQ(seen, Server() ? 10 : 0);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(i)), B_IO_ERROR) << i;
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 1, rec, Str("N" + std::to_string(i % 3), 8)), 0) << i;
  }
  seen = 0;
  for (status = Read(B_GET_LAST, pos, 1, rec); status == 0; status = Read(B_GET_PREVIOUS, pos, 1, rec)) ++seen;
  EXPECT_EQ(status, B_END_OF_FILE);
  EXPECT_EQ(seen, 20);
  ASSERT_EQ(Close(pos), 0);
}

// Damage done while the file is open, after the first read found its key sound: a walk that
// meets it says 2, and so does every read over the key from then on.
TEST_P(DamagedKeyTest, DamageAfterTheFirstReadIsFoundByTheWalk) {
  struct Case {
    const char* what;
    const char* sql;
    int seen;  // records the walk hands out before it says 2
  } cases[] = {
      {"an extra key row pointing at record 13", "INSERT INTO k0 SELECT CAST(nk||x'00' AS BLOB),0,13 FROM k0 WHERE id=50", 50},
      {"a key row gone", "DELETE FROM k0 WHERE id=30", kRecords - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    TPos pos;
    Bytes rec;
    ASSERT_EQ(Open(pos, "D.DAT"), 0);
    ASSERT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(5)), 0);
    Sql(c.sql);
    int seen = 0, status = Read(B_GET_FIRST, pos, 0, rec);
    for (; status == 0 && seen < 100; status = Read(B_GET_NEXT, pos, 0, rec)) ++seen;
    EXPECT_EQ(status, B_IO_ERROR);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 0, rec, I32(5)), B_IO_ERROR);
    EXPECT_EQ(Read(B_GET_EQUAL, pos, 1, rec, KeyOf(1, 5)), 0);
    ASSERT_EQ(Close(pos), 0);
    TearDown();
  }
}

// A walk whose file others change meanwhile counts nothing: it ends where the records do.
TEST_P(DamagedKeyTest, AWalkWhileOthersWriteEndsAtTheEnd) {
  const char other[BTR_CLIENT_ID_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'S', 'V', 2, 0};
  TPos walker, writer;
  ASSERT_EQ(Open(walker, "D.DAT"), 0);
  ASSERT_EQ(Open(writer, "D.DAT", 0, other), 0);
  Bytes rec, key;
  int seen = 0;
  int status = Read(B_GET_FIRST, walker, 0, rec);
  for (; status == 0; status = Read(B_GET_NEXT, walker, 0, rec)) {
    if (++seen == 10) {  // one record more behind the walk, two fewer ahead of it
      Bytes data = Rec(-1, "NEU");
      ASSERT_EQ(Call(B_INSERT, writer, data, key, 0, 16, other), 0);
      for (int32_t gone : {40, 41}) {
        ASSERT_EQ(Call(B_GET_EQUAL, writer, rec, key = I32(gone), 0, 16, other), 0);
        ASSERT_EQ(Call(B_DELETE, writer, rec, key, 0, 16, other), 0);
      }
    }
  }
  EXPECT_EQ(status, B_END_OF_FILE);
  EXPECT_EQ(seen, kRecords - 2);
}

}  // namespace

ENGINE_ON_BOTH_STORES(FileTest);
ENGINE_ON_BOTH_STORES(DamagedFileTest);
ENGINE_ON_BOTH_STORES(DamagedKeyTest);

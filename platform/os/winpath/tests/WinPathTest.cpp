/*
 * Runs ResolveWinPath against a real directory tree. Each test gets its own temporary directory,
 * which SetUp fills with names in mixed case and TearDown deletes. Two tables cover refusals and
 * successful matches, and the last test covers relative paths. The matching cases need a file
 * system that tells letter case apart, since otherwise a path would be found as written and
 * returned uncorrected.
 */
#include "WinPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using servalo::ResolveWinPath;
using servalo::TWinPathStatus;

namespace {

class WinPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/winpathXXXXXX";
    root_ = mkdtemp(tmpl);
    fs::create_directories(root_ + "/Data/Base");
    std::ofstream(root_ + "/Data/Base/KZ_ADR_1.DAT") << "x";
    std::ofstream(root_ + "/Data/kz_kst_1.Dat") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(WinPathTest, RefusesWhatCannotBeMapped) {
  struct Case {
    const char* path;
    TWinPathStatus status;
  } cases[] = {
      {"", TWinPathStatus::Empty},
      {"   ", TWinPathStatus::Empty},
      {"\\\\", TWinPathStatus::DriveOrUnc},
      {"C:\\DATA\\KZ_ADR_1.DAT", TWinPathStatus::DriveOrUnc},
      {"c:KZ_ADR_1.DAT", TWinPathStatus::DriveOrUnc},
      {"\\\\server\\share\\KZ_ADR_1.DAT", TWinPathStatus::DriveOrUnc},
      {"//server/share/x", TWinPathStatus::DriveOrUnc},
      {"\\DATA\\KZ_ADR_1.DAT", TWinPathStatus::DriveOrUnc},
      {"DATA\\KZ*.DAT", TWinPathStatus::BadName},
      {"DATA\\A:B", TWinPathStatus::BadName},
      {"DATA\\A\x01", TWinPathStatus::BadName},
  };
  for (const Case& c : cases) {
    // Starts out filled so that the emptiness check below shows that a refusal clears it.
    std::string out = "unchanged";
    EXPECT_EQ(ResolveWinPath(c.path, out), c.status) << c.path;
    EXPECT_TRUE(out.empty()) << c.path;
  }
}

TEST_F(WinPathTest, ResolvesSeparatorsAndLetterCase) {
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {root_ + "\\DATA\\BASE\\kz_adr_1.dat", root_ + "/Data/Base/KZ_ADR_1.DAT"},
      {root_ + "/Data/Base/KZ_ADR_1.DAT", root_ + "/Data/Base/KZ_ADR_1.DAT"},
      {root_ + "\\data\\\\KZ_KST_1.Dat", root_ + "/Data/kz_kst_1.Dat"},
      // a new file keeps its spelling; the directory above it is still matched
      {root_ + "\\DATA\\New.DAT", root_ + "/Data/New.DAT"},
      // below a missing directory nothing is matched
      {root_ + "\\Missing\\base\\x.dat", root_ + "/Missing/base/x.dat"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(ResolveWinPath(c.path, out), TWinPathStatus::Ok) << c.path;
    EXPECT_EQ(out, c.expected) << c.path;
  }
}

TEST_F(WinPathTest, RelativePathsResolveAgainstTheWorkingDirectory) {
  // The working directory belongs to the whole process, so it is put back at the end, before
  // TearDown deletes root_. The checks in between use EXPECT, which lets a mismatch still reach
  // that last line.
  const fs::path saved = fs::current_path();
  fs::current_path(root_);
  std::string out;
  EXPECT_EQ(ResolveWinPath("DATA\\BASE\\Kz_Adr_1.Dat", out), TWinPathStatus::Ok);
  EXPECT_EQ(out, "Data/Base/KZ_ADR_1.DAT");
  // "." and ".." stay in the result instead of being folded away, and the component after ".." is
  // matched in the directory the path has reached by then.
  EXPECT_EQ(ResolveWinPath(".\\data\\..\\DATA\\kz_kst_1.DAT", out), TWinPathStatus::Ok);
  EXPECT_EQ(out, "./Data/../Data/kz_kst_1.Dat");
  fs::current_path(saved);
}

}  // namespace

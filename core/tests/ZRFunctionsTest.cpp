/*
 * Checks the ZRFunctions helpers by their results, from regional settings and document paths to
 * lock files and version texts. Every test runs on one fixture, which gives it a temporary
 * directory of its own, points the registry stores into it, resets the BTRVI globals and answers
 * message dialogs from a variable, so that nothing waits for a user. A test that needs other
 * globals sets them in its body, and TearDown resets them. Many expected values pin an exact text,
 * so a changed wording or separator shows up here.
 */
#include "BTRVIParams.h"
#include "Messages.h"
#include "TRegionalSettings.h"
#include "TRegistry.h"
#include "TestPrint.h"
#include "ZRFunctions.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace ZRFunctions;

// googletest builds a new fixture object for each test, so FMessages starts empty and FAnswer
// starts as mrYes; the directory goes with the object.
class ZRFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, while TearDown still runs.
    ASSERT_TRUE(FDir.isValid());
    QDir(FDir.path()).mkpath("user");
    QDir(FDir.path()).mkpath("root");
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    BTRVI::ResetToInitialValues();
    // Records each message and returns FAnswer at the time of the call, so a test can change the
    // answer between two calls.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages.append(m);
      return FAnswer;
    });
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture object, which is destroyed after the test, so it
    // must be taken out here.
    Messages::SetHook(nullptr);
    BTRVI::ResetToInitialValues();
  }
  // Stores the complete German set, with one entry replaced on request: WriteGermanValues("sList",
  // ",") writes a comma for sList and the German value for the others.
  void WriteGermanValues(const QString& except = QString(), const QString& value = QString()) {
    for (const auto& v : GermanRegionalValues())
      ASSERT_TRUE(TRegionalSettings::WriteValue(v.first, v.first == except ? value : v.second));
  }

  QTemporaryDir FDir;
  QList<TMessageRecord> FMessages;
  int FAnswer = mrYes;
};

TEST_F(ZRFunctionsTest, RegionalSettingsAllGermanAsksNothing) {
  // Starts as true so that the check below proves the function sets it to false itself.
  bool written = true;
  EXPECT_FALSE(CheckGermanRegionalSettings(written));  // no key at all
  EXPECT_FALSE(written);
  WriteGermanValues();
  EXPECT_FALSE(CheckGermanRegionalSettings(written));
  EXPECT_FALSE(written);
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_EQ(GermanRegionalValues().size(), 38);
}

TEST_F(ZRFunctionsTest, RegionalSettingsDifferenceIsCorrectedOnYes) {
  WriteGermanValues("sList", ",");
  bool written = false;
  // The return value says that a difference was found, while the out parameter says whether it was
  // corrected. Here both are true; after a refusal the first stays true and the second is false.
  EXPECT_TRUE(CheckGermanRegionalSettings(written));
  EXPECT_TRUE(written);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_TRUE(FMessages[0].Text.startsWith("Orvilan hat festgestellt"));
  EXPECT_EQ(TRegionalSettings::ReadValue("sList"), ";");
  EXPECT_EQ(TRegionalSettings::ReadValue("sCurrency"), QString(QChar(0x20AC)));
  EXPECT_FALSE(CheckGermanRegionalSettings(written));  // now all German
}

TEST_F(ZRFunctionsTest, RegionalSettingsRefusedEndsTheProgram) {
  WriteGermanValues("sDecimal", ".");
  FAnswer = mrNo;
  bool written = true;
  EXPECT_TRUE(CheckGermanRegionalSettings(written));
  EXPECT_FALSE(written);
  // The question comes first and the notice that the program ends second; the differing value
  // stays in the store.
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_EQ(FMessages[1].Text, "Orvilan wird jetzt beendet!");
  EXPECT_EQ(TRegionalSettings::ReadValue("sDecimal"), ".");
}

TEST_F(ZRFunctionsTest, LogoffAsksAndRunsTheHandlerOnYes) {
  int calls = 0;
  SetLogoffHandler([&] { ++calls; });
  FAnswer = mrNo;
  AskLogoffOrRestart("Änderungen");
  EXPECT_EQ(calls, 0);
  FAnswer = mrYes;
  AskLogoffOrRestart("Änderungen");
  EXPECT_EQ(calls, 1);
  // The first message is the one answered with mrNo, so the question is asked before the handler
  // is considered.
  EXPECT_TRUE(FMessages[0].Text.startsWith("Damit die Änderungen wirksam werden,\r\nmuss Windows"));
  // The handler refers to the local counter, so it must be removed before the test returns.
  SetLogoffHandler(nullptr);
}

TEST_F(ZRFunctionsTest, DocumentPaths) {
  BTRVI::RootPath = "/srv/orvilan/";
  struct {
    const char* Pfad5;
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"", "brief.doc", "/srv/orvilan/data\\doc\\brief.doc"},
      {"", "Brief.DOC", "/srv/orvilan/data\\doc\\brief.doc"},
      {"", "DATA\\DOC\\brief.doc", "/srv/orvilan/data\\doc\\brief.doc"},  // the doubled directory
      {"TEXTE\\", "brief.doc", "/srv/orvilan/texte\\brief.doc"},
      {"\\\\server\\docs\\", "brief.doc", "\\\\server\\docs\\brief.doc"},
      {"", "C:\\Briefe\\A.DOC", "c:\\briefe\\a.doc"},
      {"", "/home/a/B.doc", "/home/a/b.doc"},
      {"DATA\\DOC\\DATA\\DOC\\", "x.doc", "/srv/orvilan/data\\doc\\data\\doc\\x.doc"},  // ends, no loop
      // A blank folder as the company record holds it (padded): the default folder.
      {"                                                                ", "brief.doc", "/srv/orvilan/data\\doc\\brief.doc"},
  };
  for (const auto& c : cases) {
    BTRVI::Pfad[5] = c.Pfad5;
    EXPECT_EQ(DocumentPath(c.Name), c.Expected) << c.Pfad5 << " " << c.Name;
  }
  BTRVI::Pfad[5] = "Data\\Doc\\";
  // The folder is matched without regard to case, and a name in another folder keeps that folder,
  // in lower case.
  EXPECT_EQ(StripDocumentDir("DATA\\DOC\\Brief.doc"), "brief.doc");
  EXPECT_EQ(StripDocumentDir("Other\\Brief.doc"), "other\\brief.doc");
  EXPECT_EQ(AddDocExtension("brief"), "brief.doc");
  EXPECT_EQ(AddDocExtension("brief.rtf"), "brief.rtf");
  // A dot in a folder name does not count as an extension, so the ending is still added.
  EXPECT_EQ(AddDocExtension("ordner.x\\brief"), "ordner.x\\brief.doc");
}

TEST_F(ZRFunctionsTest, TextRoutines) {
  // Tokens count from 1. Position 0, a position past the last token and an empty token all give an
  // empty text.
  EXPECT_EQ(GetToken("a;b;c", ";", 3), "c");
  EXPECT_EQ(GetToken("a;b;c", ";", 4), "");
  EXPECT_EQ(GetToken("a;;c", ";", 2), "");
  EXPECT_EQ(GetToken("a;b;c", ";", 0), "");
  // The last argument acts as flags: 0 replaces the first match only, 1 replaces all, and 3 also
  // ignores case, so "axbXc" becomes "a-b-c" with 3 but "axb-c" with 1.
  EXPECT_EQ(ReplaceText("aXbXc", "X", "-", 0), "a-bXc");
  EXPECT_EQ(ReplaceText("aXbXc", "X", "-", 1), "a-b-c");
  EXPECT_EQ(ReplaceText("axbXc", "X", "-", 3), "a-b-c");
  EXPECT_EQ(ReplaceText("axbXc", "X", "-", 1), "axb-c");
  EXPECT_EQ(ReplaceText("abc", "", "-", 1), "abc");
  // Each replaced character gives one underscore. The dot is among them, so an ending has to be
  // appended after the cleaning.
  EXPECT_EQ(CleanedFileName("a;b:c.d,eßf?g\\h/i+j*k"), "a_b_c_d_e_f_g_h_i_j_k");
}

TEST_F(ZRFunctionsTest, BinaryDigits) {
  // The digits come in whole bytes without leading zero bytes: 5 needs one byte and 256 needs two.
  // Zero is the exception and gives all 32 digits.
  EXPECT_EQ(IntToBinStr(256), "0000000100000000");
  EXPECT_EQ(IntToBinStr(5), "00000101");
  EXPECT_EQ(IntToBinStr(0), QString(32, '0'));
  EXPECT_EQ(IntToBinStr(-1), QString(32, '1'));
  EXPECT_EQ(BinStrToInt("101"), 5);
  // A character that is no binary digit counts as 0 but keeps its place, so "1x1" reads as 101.
  EXPECT_EQ(BinStrToInt("1x1"), 5);
  EXPECT_EQ(BinStrToInt(QString(32, QChar(0x31))), -1);
  EXPECT_EQ(BinStrToInt(QString(33, QChar(0x31))), 0);  // position 32 adds bit 0 once more and wraps
  for (int32_t v : {1, 255, 256, 65537, -2, 0x7FFFFFFF}) EXPECT_EQ(BinStrToInt(IntToBinStr(v)), v);
  EXPECT_EQ(FieldTypeByIndex(1), 1);
  EXPECT_EQ(FieldTypeByIndex(11), 11);
  // From 12 on the checked results lie two above the index, and the indexes 0 and 20 outside the
  // range give 0.
  EXPECT_EQ(FieldTypeByIndex(12), 14);
  EXPECT_EQ(FieldTypeByIndex(19), 21);
  EXPECT_EQ(FieldTypeByIndex(0), 0);
  EXPECT_EQ(FieldTypeByIndex(20), 0);
}

TEST_F(ZRFunctionsTest, WindowsVersionNames) {
  // The version numbers choose the name, and the product type, the suite mask and the R2 flag
  // refine it: 5.1 becomes Home Edition with suite 0x200, and 5.2 with product 3 depends on the R2
  // flag or suite 0x8000.
  struct {
    uint32_t Platform, Major, Minor;
    uint8_t Product;
    uint16_t Suite;
    bool R2;
    const char* Csd;
    const char* Expected;
  } cases[] = {
      {2, 10, 0, 1, 0, false, "", "Unbekannte Windows-Version Professional"},
      {2, 5, 1, 1, 0, false, "Service Pack 3", "Windows XP Professional Service Pack 3"},
      {2, 5, 1, 1, 0x200, false, "", "Windows XP Home Edition"},
      {2, 6, 1, 3, 0, false, "", "Windows Server 2008 R2 Professional"},
      {2, 5, 2, 3, 0, true, "", "Windows Server 2003 \"R2\" Professional"},
      {2, 5, 2, 3, 0x8000, false, "", "Windows Home Server Professional"},
      {1, 4, 10, 1, 0, false, "", "Windows 98"},
      {0, 3, 1, 1, 0, false, "", "Win32s"},
  };
  for (const auto& c : cases) {
    TOSVersionInfo info;
    info.PlatformId = c.Platform;
    info.MajorVersion = c.Major;
    info.MinorVersion = c.Minor;
    info.ProductType = c.Product;
    info.SuiteMask = c.Suite;
    info.ServerR2 = c.R2;
    info.CSDVersion = c.Csd;
    EXPECT_EQ(WindowsVersionName(info), c.Expected);
  }
  EXPECT_TRUE(GetWindowsVersionName().startsWith("Unbekannte Windows-Version Professional"));
}

TEST_F(ZRFunctionsTest, LockFilesBetweenWorkstations) {
  BTRVI::DataDir = FDir.path() + "/";
  // With a single user the lock is granted without a file, so there is nothing to release and the
  // release reports false.
  BTRVI::MultiUser = false;
  EXPECT_TRUE(AcquireLockFile("Projekt 1"));
  EXPECT_FALSE(QFile::exists(FDir.path() + "/Projekt 1.TMP"));
  EXPECT_FALSE(ReleaseLockFile("Projekt 1"));

  BTRVI::MultiUser = true;
  EXPECT_TRUE(AcquireLockFile(""));
  EXPECT_TRUE(AcquireLockFile("P/1.2"));
  EXPECT_TRUE(QFile::exists(FDir.path() + "/P_1_2.TMP"));
  // The refusal also holds within one process: a second request for a held name fails until it is
  // released.
  EXPECT_FALSE(AcquireLockFile("P/1.2"));  // in use at another workstation
  EXPECT_TRUE(ReleaseLockFile("P/1.2"));
  EXPECT_FALSE(ReleaseLockFile("P/1.2"));
  // A name from data never leaves the data directory.
  EXPECT_TRUE(AcquireLockFile("../../x"));
  // Each of the six dots and slashes in front of the x became an underscore.
  EXPECT_TRUE(QFile::exists(FDir.path() + "/______x.TMP"));
}

TEST_F(ZRFunctionsTest, FileSizesAndVersionData) {
  // The file is closed when the QFile leaves the lambda, so the full size is on disk before it is
  // measured.
  auto write = [&](const QString& name, int size) {
    QFile f(FDir.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  };
  write("a.dat", 1536);
  write("b.dat", 500);
  EXPECT_EQ(GetFileSize(FDir.path() + "/a.dat"), 1536);
  // A wildcard finds the matching file, and -1 marks no match, which keeps it apart from an empty
  // file.
  EXPECT_EQ(GetFileSize(FDir.path() + "/b.*"), 500);
  EXPECT_EQ(GetFileSize(FDir.path() + "/none.*"), -1);

  TFileVersionInfo info;
  GetFileVersionInfo(FDir.path() + "/a.dat", info);
  EXPECT_EQ(info.Size, 1536);
  // The long text groups thousands with a point. The short one cuts instead of rounding: 1536 /
  // 1024 is 1.5 and shows as 1 KB.
  EXPECT_EQ(info.SizeText, "1.536 Bytes");
  EXPECT_EQ(info.SizeShortText, "1 KB");
  EXPECT_GT(info.FileDate, 0);
  EXPECT_TRUE(info.FileVersion.isEmpty());
  GetFileVersionInfo(FDir.path() + "/b.dat", info);
  EXPECT_EQ(info.SizeShortText, "500 Bytes");
  EXPECT_EQ(SizeShortText(3 * 1024 * 1024 + 5), "3 MB");
  EXPECT_EQ(SizeShortText(1500LL * 1024 * 1024), "1.500 MB");
  // The record still holds the values of b.dat, so this proves that a missing file clears them.
  GetFileVersionInfo(FDir.path() + "/missing.dat", info);
  EXPECT_EQ(info.Size, 0);
  EXPECT_TRUE(info.SizeText.isEmpty());

  EXPECT_EQ(FileKindText(1, 0), "Application");
  EXPECT_EQ(FileKindText(3, 9), "Sound Driver");
  EXPECT_EQ(FileKindText(3, 11), "");
  // For this type the subtype is printed as eight hexadecimal digits.
  EXPECT_EQ(FileKindText(5, 0x2A), "Virtual Defice Identifier = 0000002A");
  EXPECT_EQ(FileKindText(6, 0), "");
}

TEST_F(ZRFunctionsTest, FoldersAndDates) {
  const QString temp = GetSpecialFolder(20);
  EXPECT_FALSE(temp.isEmpty());
  EXPECT_TRUE(temp.endsWith('/'));
  // These folders may be missing on a machine, so an empty result is accepted; a folder that is
  // found must end in a slash, so that a file name can be appended directly.
  for (uint8_t kind : {0, 4, 5, 16, 22}) {
    const QString folder = GetSpecialFolder(kind);
    if (!folder.isEmpty()) {
      EXPECT_TRUE(folder.endsWith('/')) << int(kind);
    }
  }
  EXPECT_EQ(GetSpecialFolder(28), "");
  const QDate last = DateTimeUtil::ToQDate(LastDayOfCurrentMonth());
  EXPECT_EQ(last.day(), last.daysInMonth());
  EXPECT_EQ(last.month(), QDate::currentDate().month());
}

}  // namespace

/*
 * Checks that TFormPosition writes a window's placement and single typed values into an INI file
 * or the registry and reads them back. Cases that hold for both stores run twice through the bool
 * parameter, while cases for one store choose it in their call to Make. The INI files and both
 * registry folders lie in a temporary directory that belongs to the fixture. Errors passed to
 * OnError collect in FReported and message boxes in FBoxes, so a case can check how a problem was
 * announced as well as what was stored.
 */
#include "FormPosition.h"
#include "IniFile.h"
#include "Messages.h"
#include "TRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One call of OnError, kept without its sender, so that cases can check the number, order and box
// flag of the reports.
struct TReported {
  bool IsBox;
  QString Message;
};

// Placement saved and restored in both stores.
class FormPositionTest : public ::testing::TestWithParam<bool> {
 protected:
  // gtest builds a new fixture for each case, so FDir is fresh each time and no case finds values
  // left by another.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    QDir(FDir.path()).mkpath("user");
    QDir(FDir.path()).mkpath("root");
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    // Answering mrOk at once keeps a box from waiting for a user. The lambda holds this fixture's
    // address, which is why TearDown has to take the hook out again.
    Messages::SetHook([this](const TMessageRecord& m) {
      FBoxes.append(m);
      return int(mrOk);
    });
  }
  void TearDown() override { Messages::SetHook(nullptr); }

  // A null owner gives a component without a window, for cases that name the section themselves.
  // OnError captures the fixture, so the returned object must not outlive it; the cases hold it in
  // a local variable.
  std::unique_ptr<TFormPosition> Make(QWidget* owner, bool ini) {
    auto fp = std::make_unique<TFormPosition>(owner);
    fp->SaveToINI = ini;
    fp->IniFileName = FDir.path() + "/user/_KZWartung.INI";
    fp->RegPath = "SOFTWARE\\Tessavon\\Orvilan";
    fp->REG_RootKey = kHKEY_CURRENT_USER;
    fp->OnError = [this](QObject*, bool isBox, const QString& m) { FReported.append({isBox, m}); };
    return fp;
  }

  QTemporaryDir FDir;
  QList<TMessageRecord> FBoxes;
  QList<TReported> FReported;
};

TEST_P(FormPositionTest, PlacementIsSavedAndRestored) {
  const bool ini = GetParam();
  QWidget window;
  window.setObjectName("WartPlan");
  window.setGeometry(120, 80, 640, 480);
  window.show();
  auto fp = Make(&window, ini);
  // The section name comes from the owner's object name, so setObjectName has to run before Make.
  EXPECT_EQ(fp->Bereich, "WartPlan");
  fp->SavePosition();
  EXPECT_FALSE(fp->StorageOpen());

  // The window is moved away first; otherwise the check below would pass even if the restore did
  // nothing.
  window.setGeometry(10, 10, 200, 100);
  fp->RestorePosition();
  EXPECT_EQ(window.geometry(), QRect(120, 80, 640, 480));

  // The same values are there for another window of the same section.
  auto other = Make(nullptr, ini);
  other->OpenStorage();
  // The stored right side is an edge, not a width: 120 + 640 = 760. QRect::right() would give 759.
  EXPECT_EQ(other->ReadInteger("WartPlan", "PosiNormPosR", 0), 760);
  EXPECT_EQ(other->ReadInteger("WartPlan", "PosiShowCmd", 0), 1);
  other->CloseStorage();
  EXPECT_TRUE(FBoxes.isEmpty());
}

TEST_P(FormPositionTest, MaximisedWindowComesBackNormal) {
  QWidget window;
  window.setObjectName("Kalkulation");
  window.setGeometry(50, 60, 300, 200);
  window.show();
  auto fp = Make(&window, GetParam());
  TWindowPlacement p;
  ASSERT_TRUE(TFormPosition::GetPlacement(&window, p));
  p.ShowCmd = 3;
  fp->OpenStorage();
  const char* names[] = {"PosiFlags", "PosiShowCmd", "PosiNormPosL", "PosiNormPosT", "PosiNormPosR", "PosiNormPosB"};
  // Paired with names by index. Right and bottom are edges again: 50 + 300 = 350 and 60 + 200 =
  // 260.
  const int values[] = {0, 3, 50, 60, 350, 260};
  for (int i = 0; i < 6; ++i) fp->WriteInteger("Kalkulation", names[i], values[i]);
  fp->CloseStorage();
  window.showMaximized();
  fp->RestorePosition();
  // Both the window and the stored PosiShowCmd of 3 say maximised, yet the restore ends in the
  // normal state with the stored normal rectangle.
  EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(window.geometry(), QRect(50, 60, 300, 200));
}

TEST_P(FormPositionTest, EmptyStoreLeavesTheWindowAndSaveNewKeyWritesDefaults) {
  QWidget window;
  window.setObjectName("Formelverwaltung");
  window.setGeometry(33, 44, 320, 240);
  auto fp = Make(&window, GetParam());
  fp->RestorePosition();
  EXPECT_EQ(window.geometry(), QRect(33, 44, 320, 240));

  // With SaveNewKey set, a restore that finds nothing still leaves the window alone but writes
  // default entries into the store.
  fp->SaveNewKey = true;
  fp->RestorePosition();
  EXPECT_EQ(window.geometry(), QRect(33, 44, 320, 240));
  auto check = Make(nullptr, GetParam());
  EXPECT_TRUE(check->ValueExists("Formelverwaltung", "PosiShowCmd"));
  // The fallback 7 differs from both written defaults, 1 and 0, so a missing entry cannot pass for
  // a written one.
  EXPECT_EQ(check->ReadInteger("Formelverwaltung", "PosiShowCmd", 7), 1);
  EXPECT_EQ(check->ReadInteger("Formelverwaltung", "PosiNormPosB", 7), 0);
}

TEST_P(FormPositionTest, ValuesOfEveryType) {
  auto fp = Make(nullptr, GetParam());
  ASSERT_TRUE(fp->OpenStorage());
  fp->WriteString("DesOpt", "Name", "Müller");
  fp->WriteInteger("DesOpt", "Zahl", -42);
  fp->WriteBool("DesOpt", "An", true);
  EXPECT_EQ(fp->ReadString("DesOpt", "Name", "x"), "Müller");
  EXPECT_EQ(fp->ReadInteger("DesOpt", "Zahl", 0), -42);
  EXPECT_TRUE(fp->ReadBool("DesOpt", "An", false));
  EXPECT_EQ(fp->ReadString("DesOpt", "Fehlt", "Vorgabe"), "Vorgabe");
  EXPECT_EQ(fp->ReadInteger("DesOpt", "Fehlt", 5), 5);
  fp->CloseStorage();
  // Asked after CloseStorage, so ValueExists has to reach the store without an OpenStorage by the
  // caller.
  EXPECT_FALSE(fp->ValueExists("DesOpt", "Fehlt"));
  EXPECT_TRUE(fp->ValueExists("DesOpt", "Zahl"));
  // Reads on a closed store open it for the one call.
  EXPECT_EQ(fp->ReadInteger("DesOpt", "Zahl", 0), -42);
  // Missing values are reported without a box.
  for (const auto& r : FReported) EXPECT_FALSE(r.IsBox) << r.Message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, FormPositionTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Ini" : "Registry"; });

// TEST_F cases carry no parameter, so GetParam must not be called in them; they pass the store to
// Make directly.
TEST_F(FormPositionTest, RegistryPathWithAndWithoutBackslashIsOneKey) {
  auto a = Make(nullptr, false);
  a->RegPath = "SOFTWARE";
  a->WriteInteger("Einstellungen", "Wert", 7);
  auto b = Make(nullptr, false);
  b->RegPath = "SOFTWARE\\";
  EXPECT_EQ(b->ReadInteger("Einstellungen", "Wert", 0), 7);
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Einstellungen"));
  EXPECT_EQ(reg.ReadInteger("Wert"), 7);

  b->DeleteValue("Einstellungen", "Wert");
  EXPECT_FALSE(b->ValueExists("Einstellungen", "Wert"));
  // Drops reports from the calls above, so that the one counted below comes from deleting a value
  // that is already gone.
  FReported.clear();
  b->DeleteValue("Einstellungen", "Wert");
  ASSERT_EQ(FReported.size(), 1);
  EXPECT_EQ(FReported[0].Message, "The Value Wert was not deleted");
  EXPECT_FALSE(FReported[0].IsBox);
}

TEST_F(FormPositionTest, DeleteValueInIniModeDoesNothing) {
  auto fp = Make(nullptr, true);
  fp->WriteString("S", "K", "v");
  fp->DeleteValue("S", "K");
  EXPECT_TRUE(fp->ValueExists("S", "K"));
  EXPECT_TRUE(FReported.isEmpty());
}

TEST_F(FormPositionTest, PlacementGoesIntoTheIniFileInOneWriteAndOneMessageWhenItCannot) {
  QWidget window;
  window.setObjectName("WartPlan");
  window.setGeometry(120, 80, 640, 480);
  window.show();
  auto fp = Make(&window, true);
  {
    QFile file(fp->IniFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The comment line, the foreign entry Eigenes and the section Andere must survive the save,
    // while PosiShowCmd=2 has to be replaced by 1.
    file.write("; Arbeitsplatz\r\n[WartPlan]\r\nPosiShowCmd=2\r\nEigenes=ja\r\n\r\n[Andere]\r\nA=1\r\n");
  }
  fp->SavePosition();
  QFile file(fp->IniFileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The entry already there keeps its place; the new ones follow in their order, before the
  // section's blank line; the other lines stay.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            "; Arbeitsplatz\r\n[WartPlan]\r\nPosiShowCmd=1\r\nEigenes=ja\r\nPosiFlags=0\r\nPosiMinPosX=-1\r\n"
            "PosiMinPosY=-1\r\nPosiMaxPosX=-1\r\nPosiMaxPosY=-1\r\nPosiNormPosL=120\r\nPosiNormPosT=80\r\n"
            "PosiNormPosR=760\r\nPosiNormPosB=560\r\n\r\n[Andere]\r\nA=1\r\n");
  EXPECT_TRUE(FReported.isEmpty());

  // A folder in the file's place cannot be written: one message, not one per entry.
  auto blocked = Make(&window, true);
  blocked->IniFileName = FDir.path() + "/user/Ordner.INI";
  QDir().mkpath(blocked->IniFileName);
  blocked->SavePosition();
  ASSERT_EQ(FReported.size(), 1);
  EXPECT_EQ(FReported[0].Message, "Fehler beim Schreiben von WartPlan in " + blocked->IniFileName);
  EXPECT_TRUE(FReported[0].IsBox);
}

TEST_F(FormPositionTest, MissingNamesAreReportedWithBox) {
  auto fp = Make(nullptr, true);
  // A name of blanks counts as missing, just like an empty one.
  fp->IniFileName = "  ";
  EXPECT_FALSE(fp->OpenStorage());
  auto reg = Make(nullptr, false);
  reg->RegPath = "";
  EXPECT_FALSE(reg->OpenStorage());
  ASSERT_EQ(FReported.size(), 2);
  EXPECT_EQ(FReported[0].Message, "INI - Datei existiert nicht!");
  EXPECT_TRUE(FReported[0].IsBox);
  EXPECT_EQ(FReported[1].Message, "Registrystring erwartet!");

  // Without a handler a box titled "Error" is shown for boxed messages only.
  auto plain = std::make_unique<TFormPosition>(nullptr);
  plain->IniFileName = "";
  plain->OpenStorage();
  // An unboxed report without a handler shows nothing, so the single box counted below comes from
  // OpenStorage.
  plain->ReportError("still", false);
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_EQ(FBoxes[0].Caption, "Error");
  EXPECT_EQ(FBoxes[0].Type, TMsgDlgType::mtWarning);
}

}  // namespace

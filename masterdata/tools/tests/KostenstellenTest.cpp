// The cost centres: order, store and delete rules of the list, the file byte for byte, and the
// window's write-back on close (only when changed, never half-written, never over another
// workstation's changes unasked).

#include "BTRVIParams.h"
#include "Kostenstellen.h"
#include "KostenstellenDatei.h"
#include "Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The path settings and the message hook are global. Each test therefore starts from reset
// settings that point into its own temporary folder, and both are undone afterwards. Messages are
// collected in FMessages and questions answered with FAnswer, so no dialog waits for a user.
class Kostenstellen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    BTRVI::DataDir = FDir.path() + "/data/";
    QDir().mkpath(BTRVI::DataDir);
    QDir().mkpath(FDir.path() + "/adr");
    BTRVI::Pfad[1] = FDir.path() + "/adr/";
    // FAnswer is read when the message comes, so a test can change the reply between two steps.
    // The hook captures this and must be gone before the fixture is.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return FAnswer;
    });
  }
  void TearDown() override {
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  QString Path() const { return FDir.path() + "/adr/KZ_KST_1.Dat"; }
  static QByteArray Records(std::initializer_list<TKostenstelle> list) {
    QByteArray bytes;
    for (const auto& e : list) bytes += TKostenstellenDatei::EncodeRecord(e);
    return bytes;
  }
  // WriteOnly empties an existing file first, so these bytes become its whole content. A failed
  // ASSERT ends only this helper; the calling test runs on.
  void WriteBytes(const QByteArray& bytes) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray ReadBytes() const {
    QFile f(Path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static QStringList Numbers(const TKostenstellenDatei& d) {
    QStringList n;
    for (const auto& e : d.Entries()) n << e.Nr;
    return n;
  }
  // A shown window over the file; typing into the work panel and saving.
  std::unique_ptr<TKostenstellen> OpenWindow() {
    auto w = std::make_unique<TKostenstellen>();
    // The unique_ptr owns the window. If the window deleted itself on close, the tests could not
    // look at it afterwards and it would be deleted twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QApplication::processEvents();
    return w;
  }
  // Follows the steps of a user entering a new cost centre. setText() moves no focus, so the exit
  // handler, which reports and clears a duplicate number, has to be called by hand before the
  // search term is filled in.
  static void Enter(TKostenstellen& w, const QString& nr, const QString& such) {
    w.B_NeuClick();
    w.E_Nr->setText(nr);
    w.E_NrExit();
    w.E_Such->setText(such);
    w.B_SpeichernClick();
  }

  QTemporaryDir FDir;
  QStringList FMessages;
  int FAnswer = mrYes;
};

TEST_F(Kostenstellen, LocationFollowsTheFirstCompanyDirectoryAndTheFileNaming) {
  EXPECT_EQ(TKostenstellenDatei::Location(), Path());
  BTRVI::NewFileNames = false;
  EXPECT_EQ(TKostenstellenDatei::Location(), FDir.path() + "/adr/JVQKST_1.DAT");
  BTRVI::NewFileNames = true;
  BTRVI::Pfad[1] = "   ";
  EXPECT_EQ(TKostenstellenDatei::Location(), BTRVI::DataDir + "KZ_KST_1.Dat");
}

// A record is four fields, each a length byte and a fixed number of characters: 8, 20, 30 and 50,
// with the 4 length bytes 112 in all. The length bytes therefore sit at 0, 9, 30 and 61.
TEST_F(Kostenstellen, RecordsAreByteExactAndCutWhenRead) {
  const QByteArray r = TKostenstellenDatei::EncodeRecord({"050", "Büro", "Verwaltung", "Alles außer Technik"});
  ASSERT_EQ(r.size(), 112);
  QByteArray expected(112, '\0');
  auto put = [&](int at, const QByteArray& text) {
    expected[at] = char(text.size());
    expected.replace(at + 1, text.size(), text);
  };
  put(0, "050");
  put(9, "B\xFC" "ro");
  put(30, "Verwaltung");
  // The literal is split because the e after \xDF is a hex digit too and would be read as part of
  // the escape.
  put(61, "Alles au\xDF" "er Technik");
  EXPECT_EQ(r.toHex().toStdString(), expected.toHex().toStdString());

  // Lengths beyond a field's size are cut; bytes after a length carry no meaning.
  QByteArray odd(112, 'x');
  // The number claims 12 characters but has room for 8, so 8 come back. The search term takes 2
  // and ignores the x bytes behind them, the name takes none, and 50 exactly fills the last field.
  odd[0] = char(12);
  odd[9] = char(2);
  odd[30] = char(0);
  odd[61] = char(50);
  const TKostenstelle e = TKostenstellenDatei::DecodeRecord(odd.constData());
  EXPECT_EQ(e.Nr, "xxxxxxxx");
  EXPECT_EQ(e.Suchbegriff, "xx");
  EXPECT_EQ(e.Bezeichnung, "");
  EXPECT_EQ(e.Beschreibung.size(), 50);

  // Unchanged entries are written back as they were: a full round trip keeps every byte.
  WriteBytes(Records({{"050", "A", "", ""}, {"200", "B", "Name", "Text"}}) + QByteArray(5, '\1'));
  // The five bytes at the end are too few for a record. Load() and ReadNumbers() both skip them,
  // and WriteBack() leaves them out of the new file.
  TKostenstellenDatei d;
  ASSERT_TRUE(d.Load(Path()));
  EXPECT_EQ(Numbers(d), QStringList({"050", "200"}));
  EXPECT_EQ(TKostenstellenDatei::ReadNumbers(Path()), QStringList({"050", "200"}));
  ASSERT_GE(d.Store({"100", "M", "Mitte", ""}, true), 0);
  ASSERT_EQ(d.WriteBack(), TKostenstellenDatei::TWriteResult::Written);
  EXPECT_EQ(ReadBytes().toHex().toStdString(),
            Records({{"050", "A", "", ""}, {"100", "M", "Mitte", ""}, {"200", "B", "Name", "Text"}}).toHex().toStdString());
}

TEST_F(Kostenstellen, StoreKeepsByteOrderAndRefusesWhatWouldReplaceOrDrop) {
  TKostenstellenDatei d;
  ASSERT_TRUE(d.Load(Path()));
  EXPECT_TRUE(QFile::exists(Path()));  // created empty
  EXPECT_EQ(d.Store({"050", "a", "", ""}, true), 0);
  EXPECT_EQ(d.Store({"200", "b", "", ""}, true), 1);
  // 200 is at position 1 until 100 takes that place and moves it to 2. 1000 then goes to 2 as
  // well, since numbers are compared as text: it follows its own beginning 100 and comes before
  // 200.
  EXPECT_EQ(d.Store({"100", "c", "", ""}, true), 1);
  EXPECT_EQ(d.Store({"1000", "d", "", ""}, true), 2);
  EXPECT_EQ(Numbers(d), QStringList({"050", "100", "1000", "200"}));

  // Change mode replaces; new mode refuses the same number even when it got past the field.
  EXPECT_EQ(d.Store({"100", "neu", "Neu", ""}, false), 1);
  EXPECT_EQ(d.Entries()[1].Suchbegriff, "neu");
  EXPECT_EQ(d.CheckStore({"100", "x", "", ""}, true), TKostenstellenDatei::TStoreCheck::NumberExists);
  EXPECT_EQ(d.Store({"100", "x", "", ""}, true), -1);
  EXPECT_EQ(d.Entries()[1].Suchbegriff, "neu");
  EXPECT_EQ(d.CheckStore({"300", "", "", ""}, true), TKostenstellenDatei::TStoreCheck::EmptySearchTerm);
  EXPECT_EQ(d.CheckStore({"", "x", "", ""}, true), TKostenstellenDatei::TStoreCheck::EmptyNumber);
  // Numbers are cut to 8 characters before they are compared.
  EXPECT_EQ(d.CheckStore({"1000xxxxx", "x", "", ""}, true), TKostenstellenDatei::TStoreCheck::Ok);

  // The first argument picks the column, 0 for the number and 1 for the search term. Both 100 and
  // 1000 start with 10; the first of them, row 1, is returned.
  EXPECT_EQ(d.FindPrefix(0, "10"), 1);
  EXPECT_EQ(d.FindPrefix(1, "N"), -1);  // letter case counts
  EXPECT_EQ(d.FindPrefix(1, "ne"), 1);

  EXPECT_TRUE(d.Remove(0));
  EXPECT_FALSE(d.Remove(7));
  EXPECT_EQ(Numbers(d), QStringList({"100", "1000", "200"}));
}

TEST_F(Kostenstellen, AFullListRefusesANewNumberButStillReplaces) {
  QByteArray bytes;
  // Only even numbers are used, 00000 to 19998, so 00001 is free. Its refusal below comes from the
  // limit of 10,000 entries and not from a duplicate.
  for (int i = 0; i < 10000; ++i)
    bytes += TKostenstellenDatei::EncodeRecord({QString::asprintf("%05d", i * 2), "s", "", ""});
  bytes += TKostenstellenDatei::EncodeRecord({"99999", "over", "", ""});  // beyond the table: not read
  WriteBytes(bytes);
  TKostenstellenDatei d;
  ASSERT_TRUE(d.Load(Path()));
  ASSERT_EQ(d.Count(), 10000);
  EXPECT_EQ(d.CheckStore({"00001", "x", "", ""}, true), TKostenstellenDatei::TStoreCheck::Full);
  EXPECT_EQ(d.Store({"00001", "x", "", ""}, true), -1);
  EXPECT_EQ(d.Entries().back().Nr, "19998");
  EXPECT_EQ(d.Store({"00002", "x", "", ""}, false), 1);
  EXPECT_EQ(TKostenstellenDatei::CheckMessage(TKostenstellenDatei::TStoreCheck::Full),
            "Es können höchstens 10.000 Kostenstellen erfasst werden.");
}

TEST_F(Kostenstellen, WindowEntersRefusesDuplicatesAndWritesOnlyWhenChanged) {
  WriteBytes(Records({{"050", "A", "", ""}, {"200", "B", "", ""}}));
  // The time tells a file left alone from one rewritten with the same bytes, which comparing the
  // content could not.
  const QDateTime before = QFileInfo(Path()).lastModified();
  {
    auto w = OpenWindow();
    EXPECT_EQ(w->Datei().Count(), 2);
    EXPECT_EQ(w->ActiveRow(), 0);
    EXPECT_TRUE(w->WorkPanel->isHidden());
    w->close();
  }
  EXPECT_EQ(QFileInfo(Path()).lastModified(), before);  // unchanged: not rewritten
  EXPECT_TRUE(FMessages.isEmpty());

  auto w = OpenWindow();
  // Leaving the number field with an existing number in new mode.
  w->B_NeuClick();
  EXPECT_EQ(w->Mode(), TKostenstellen::TMode::Edit);
  EXPECT_FALSE(w->Grid->isEnabled());
  w->E_Nr->setText("200");
  w->E_NrExit();
  EXPECT_EQ(FMessages.value(0), "DatenSatz mit dieser Nummer ist vorhanden! Nummer ändern!");
  EXPECT_TRUE(w->E_Nr->text().isEmpty());
  // ... and a number put in afterwards is still refused on save.
  w->E_Nr->setText("200");
  w->E_Such->setText("X");
  // setText() did not run the exit handler, so the second 200 got past the field and only the
  // check on saving can stop it. The panel stays in Edit mode until the input is cancelled.
  w->B_SpeichernClick();
  EXPECT_EQ(FMessages.value(1), "DatenSatz mit dieser Nummer ist vorhanden! Nummer ändern!");
  EXPECT_EQ(w->Mode(), TKostenstellen::TMode::Edit);
  w->B_AbbruchClick();
  EXPECT_EQ(w->Datei().Entries()[1].Suchbegriff, "B");

  Enter(*w, "100", "C");
  EXPECT_EQ(w->Mode(), TKostenstellen::TMode::Browse);
  EXPECT_EQ(w->ActiveRow(), 1);
  // Change mode: the number is fixed, the entry replaced.
  w->B_AendernClick();
  EXPECT_FALSE(w->E_Nr->isEnabled());
  w->E_Such->setText("Mitte");
  w->B_SpeichernClick();
  EXPECT_TRUE(w->E_Nr->isEnabled());
  // Searching by typed prefix.
  w->SucheBegriff->setFocus();
  w->SucheBegriff->setText("");
  // setText() emits textChanged but not textEdited, which Qt keeps for typing by the user, so the
  // signal is sent by hand.
  emit w->SucheBegriff->textEdited("B");
  EXPECT_EQ(w->ActiveRow(), 2);
  w->close();
  EXPECT_EQ(ReadBytes().toHex().toStdString(), Records({{"050", "A", "", ""}, {"100", "Mitte", "", ""}, {"200", "B", "", ""}}).toHex().toStdString());
}

TEST_F(Kostenstellen, DeletingTheLastEntryLeavesAnEmptyFile) {
  WriteBytes(Records({{"7", "Einzig", "", ""}}));
  auto w = OpenWindow();
  // This click only asks for confirmation; the entry is removed by the second button.
  w->B_LoeschenClick();
  EXPECT_EQ(w->Mode(), TKostenstellen::TMode::Delete);
  EXPECT_TRUE(w->B_LoeschenOk->isVisibleTo(w.get()));
  EXPECT_FALSE(w->B_Neu->isVisibleTo(w.get()));
  w->B_LoeschenOkClick();
  EXPECT_EQ(w->Datei().Count(), 0);
  EXPECT_EQ(w->Mode(), TKostenstellen::TMode::Browse);
  w->close();
  EXPECT_TRUE(QFile::exists(Path()));
  EXPECT_EQ(ReadBytes().size(), 0);
}

TEST_F(Kostenstellen, AFailedWriteKeepsTheOldFileAndTheWindowOpen) {
  const QByteArray old = Records({{"050", "A", "", ""}});
  WriteBytes(old);
  auto w = OpenWindow();
  Enter(*w, "060", "B");
  // A folder that refuses the write (read-only for a normal user; for root a file-size limit
  // below the new file's size does the same).
  QFile::setPermissions(FDir.path() + "/adr", QFile::ReadOwner | QFile::ExeOwner);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write fails with an error the window can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // One record has 112 bytes and two have 224, so the old list would fit under 150 and the new one
  // does not.
  small.rlim_cur = 150;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool closed = w->close();
  // Both obstacles go before the checks. The limit holds for the whole process, and the folder
  // must be writable again for the second close and for removing the temporary folder.
  setrlimit(RLIMIT_FSIZE, &saved);
  QFile::setPermissions(FDir.path() + "/adr", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(FMessages.value(0), "Die Kostenstellen konnten nicht gespeichert werden.");
  EXPECT_EQ(ReadBytes().toHex().toStdString(), old.toHex().toStdString());
  EXPECT_EQ(QDir(FDir.path() + "/adr").entryList(QDir::Files), QStringList({"KZ_KST_1.Dat"}));
  // Once the folder takes the file again, closing saves.
  EXPECT_TRUE(w->close());
  EXPECT_EQ(ReadBytes().toHex().toStdString(), Records({{"050", "A", "", ""}, {"060", "B", "", ""}}).toHex().toStdString());
}

// Both windows load the list with 050 before either one saves. The first to close finds the file
// as it was loaded and saves without a question; the second finds it changed.
TEST_F(Kostenstellen, ClosingAfterAnotherWorkstationSavedAsks) {
  for (const int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    WriteBytes(Records({{"050", "A", "", ""}}));
    FMessages.clear();
    auto first = OpenWindow();
    auto second = OpenWindow();
    Enter(*first, "060", "Erster");
    EXPECT_TRUE(first->close());
    Enter(*second, "070", "Zweiter");
    FAnswer = answer;
    EXPECT_TRUE(second->close());
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_EQ(FMessages[0],
              "Die Kostenstellen wurden inzwischen an einem anderen Arbeitsplatz geändert.\r"
              "Änderungen trotzdem speichern?");
    // No closes the window and gives up 070. Yes writes the second window's whole list, so 060 is
    // lost: the two lists are not merged.
    EXPECT_EQ(TKostenstellenDatei::ReadNumbers(Path()),
              answer == mrYes ? QStringList({"050", "070"}) : QStringList({"050", "060"}));
  }
}

}  // namespace

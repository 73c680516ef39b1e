// Document links: numbering without gaps through deletes (one transaction), paths the file can
// hold, folders, colours, project assignment and the exports; the window's drop and delete.

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DocZuOrd.h"
#include "ExplorerDrop.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "TableDesign.h"
#include "MasterToolRoot.h"
#include "SearchWindows.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using btrv::TBTRVTable;

// Gives the tests an open link table (file 64) and a logic object for the owner of kind D with
// account 10001. Further logic objects on the same table play other owners.
class DocZuOrd : public TMasterToolRoot {
 protected:
  void SetUp() override {
    TMasterToolRoot::SetUp();
    // A fatal failure in the base's SetUp returns from that function alone, so it has to be
    // checked here before the table is used.
    if (HasFatalFailure()) return;
    MasterDataTables::DesignFromDefinition(FLinks, "BAZ_Table");
    FModule.OpenTableByNumber(64, FLinks);
    // Without lock flags the fixture's own reads do not ask for locks, which matters where another
    // process holds a record.
    FLinks.SetLockFlags({});
    FOwner.Kind = "D";
    FOwner.Konto = "10001";
    FLogic = std::make_unique<TDocZuOrdLogic>(FLinks);
    FLogic->SetOwner(FOwner);
  }

  // Creates the file for real, with one byte in it, and closes it on return. EXPECT is used
  // because a GoogleTest ASSERT needs a function returning void.
  QString File(const QString& name) {
    const QString path = FDir.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
  }
  // Puts number and file name into one text such as "2=b.txt", so a single comparison covers
  // numbers, order and files.
  QStringList Numbered() {
    QStringList seen;
    for (const TDocLink& l : FLogic->Links()) seen << QString::number(l.lfdNr) + "=" + QFileInfo(l.Dokument).fileName();
    return seen;
  }

  TBTRVTable FLinks;
  TDocOwner FOwner;
  // Declared after FLinks and therefore destroyed before the table it works on.
  std::unique_ptr<TDocZuOrdLogic> FLogic;
};

TEST_F(DocZuOrd, DeletingRenumbersTheLaterLinksOfTheOwner) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) ASSERT_TRUE(FLogic->AddLink(File(name)));
  // Another customer's link (a quote in its account is only a character) stays out of it.
  TDocZuOrdLogic other(FLinks);
  TDocOwner o = FOwner;
  o.Konto = "1000'1";
  other.SetOwner(o);
  ASSERT_TRUE(other.AddLink(File("e.txt")));
  EXPECT_EQ(Numbered(), QStringList({"1=a.txt", "2=b.txt", "3=c.txt", "4=d.txt"}));
  // Index 1 is link 2, b.txt. The links behind it must move up, c.txt from 3 to 2 and d.txt from 4
  // to 3, while the other account's link keeps its 1.
  ASSERT_TRUE(FLogic->DeleteLink(FLogic->Links()[1].Position));
  EXPECT_EQ(Numbered(), QStringList({"1=a.txt", "2=c.txt", "3=d.txt"}));
  ASSERT_EQ(other.Links().size(), 1);
  EXPECT_EQ(other.Links()[0].lfdNr, 1);
  // Three links remain, so the new one must get 4; a count that ignored the delete would give 5.
  ASSERT_TRUE(FLogic->AddLink(File("f.txt")));
  EXPECT_EQ(Numbered().last(), "4=f.txt");
}

// Deleting link 2 means renumbering 3 and 4, and 4 is locked. The delete has to fail as a whole:
// link 2 is still there and link 3 has not become 2.
TEST_F(DocZuOrd, ALockedLaterLinkKeepsEveryNumberAndTheDeletedLink) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) ASSERT_TRUE(FLogic->AddLink(File(name)));
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto links = std::make_shared<TBTRVTable>();
    MasterDataTables::DesignFromDefinition(*links, "BAZ_Table");
    links->SetLockFlags({btrv::tfSingleLock});
    // The holder opens the file through a module of its own on the same settings, so its lock is
    // foreign to the fixture's table.
    btrv::TDM_Btrieve module;
    module.SetSettingsSource([this] { return FSettings; });
    module.OpenTableByNumber(64, *links);
    links->SetIndexName(links->IndexDefs().IndexNameByNumber(0));
    links->Last();
    links->Edit();  // holds link 4
    // Returning the table keeps it open, and the record locked, until the holder is released.
    return links;
  }));
  const uint32_t second = FLogic->Links()[1].Position;
  EXPECT_FALSE(FLogic->DeleteLink(second));
  EXPECT_FALSE(FLogic->Error().isEmpty());
  holder.Release();
  EXPECT_EQ(Numbered(), QStringList({"1=a.txt", "2=b.txt", "3=c.txt", "4=d.txt"}));
}

TEST_F(DocZuOrd, PathsTheFileCannotHoldAreRefused) {
  const QString prefix = "Der Pfad ist zu lang oder enthält Zeichen, die nicht gespeichert werden können:\r\r";
  // The slash and 255 letters make 256 characters, one too many; the path with 254 letters further
  // down has 255 and is accepted.
  const QString longPath = "/" + QString(255, 'a');
  // Short enough, but the euro sign cannot be stored; the umlaut in the accepted path below shows
  // that other letters beyond ASCII can.
  const QString euro = FDir.path() + QString::fromUtf8("/Preis\u20AC.txt");
  EXPECT_EQ(TDocZuOrdLogic::CheckPath(longPath), prefix + longPath);
  EXPECT_EQ(TDocZuOrdLogic::CheckPath(euro), prefix + euro);
  EXPECT_EQ(TDocZuOrdLogic::CheckPath("/" + QString(254, 'a')), "");
  EXPECT_EQ(TDocZuOrdLogic::CheckPath(QString::fromUtf8("/tmp/Bäder.txt")), "");
  EXPECT_FALSE(FLogic->AddLink(euro));
  EXPECT_EQ(FLogic->Error(), prefix + euro);
  EXPECT_TRUE(FLogic->Links().isEmpty());
}

TEST_F(DocZuOrd, FoldersAndMissingFilesShowAndAskApart) {
  const QString folder = FDir.path() + "/Baustelle";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = File("plan.pdf");
  ASSERT_TRUE(FLogic->AddLink(folder));
  ASSERT_TRUE(FLogic->AddLink(file));
  auto links = FLogic->Links();
  EXPECT_EQ(links[0].istVerzeichnis, 1);
  EXPECT_EQ(links[0].Dateitype, "Dateiordner");
  EXPECT_EQ(links[1].istVerzeichnis, 0);
  EXPECT_EQ(TDocZuOrdLogic::DocumentColour(links[0]), QColor(0xFF, 0xFF, 0xCA));
  EXPECT_FALSE(TDocZuOrdLogic::DocumentColour(links[1]).isValid());
  EXPECT_TRUE(TDocZuOrdLogic::DeleteFileQuestion(links[0]).startsWith("Verzeichnis\r\r" + folder));
  EXPECT_EQ(TDocZuOrdLogic::DeleteFileQuestion(links[1]),
            "Originaldokument\r\r" + file + "\r\rvon der Platte löschen???");
  // The link data in links was read before the renaming, so the changed colour and the empty
  // question show that the disk is looked at when they are asked for.
  ASSERT_TRUE(QFile::rename(file, file + ".moved"));
  EXPECT_EQ(TDocZuOrdLogic::DocumentColour(links[1]), QColor(0xFF, 0xAA, 0xAA));
  EXPECT_EQ(TDocZuOrdLogic::DeleteFileQuestion(links[1]), "");
}

TEST_F(DocZuOrd, AnotherCustomersProjectNeedsTheConfirmation) {
  ASSERT_TRUE(FLogic->AddLink(File("a.txt")));
  QStringList asked;
  bool yes = false;
  FLogic->Confirm = [&](const QString& q) {
    asked << q;
    return yes;
  };
  const uint32_t pos = FLogic->Links()[0].Position;
  // The account 20002 differs from the owner's 10001, so the question comes; answered with no, the
  // link must stay without a project.
  EXPECT_FALSE(FLogic->AssignProject(pos, "P'7", "20002"));
  EXPECT_EQ(FLogic->Links()[0].KommNr, "");
  yes = true;
  EXPECT_TRUE(FLogic->AssignProject(pos, "P'7", "20002"));
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(asked[0].startsWith("Das ausgewählte Projekt gehört nicht zum geöffneten Kunden!"));
  // The owner's own account needs no question, so the number of questions stays at 2.
  EXPECT_TRUE(FLogic->AssignProject(pos, "P'7", "10001"));
  EXPECT_EQ(asked.size(), 2);
  // The project's view finds the link by its number.
  TDocZuOrdLogic project(FLinks);
  TDocOwner p;
  p.Kind = "F";
  p.Konto = "10001";
  // The blanks around the number must not keep the project's view from finding the link, and the
  // quote is to be taken as a plain character.
  p.KommNr = " P'7 ";
  project.SetOwner(p);
  ASSERT_EQ(project.Links().size(), 1);
  EXPECT_EQ(project.Links()[0].KommNr, "P'7");
}

TEST_F(DocZuOrd, ExportsEscapeAndWriteAWorkbook) {
  const QString html = TDocZuOrdLogic::HtmlTable({"Dokument"}, {{"<a>&b"}});
  EXPECT_TRUE(html.contains("<td>&lt;a&gt;&amp;b</td>"));
  EXPECT_FALSE(html.contains("<a>"));
  // A tab inside a cell becomes a blank, otherwise "x" and "y" would fall into two columns.
  EXPECT_EQ(TDocZuOrdLogic::TextTable({"A", "B"}, {{"x\ty", "z"}}), "A\tB\r\nx y\tz\r\n");
  const QString path = FDir.path() + "/Dokumentenzuordnung.xlsx";
  ASSERT_TRUE(TDocZuOrdLogic::WriteXlsx(path, {"Dokument"}, {{"/tmp/a.txt"}}));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray zip = f.readAll();
  // "PK" starts a ZIP archive, which an xlsx file is. Entry names stand uncompressed in it, so the
  // sheet's name can be searched for in the raw bytes.
  EXPECT_TRUE(zip.startsWith("PK"));
  EXPECT_TRUE(zip.contains("xl/worksheets/sheet1.xml"));
  // The folder does not exist, so the file cannot be created and the failure must be reported.
  EXPECT_FALSE(TDocZuOrdLogic::WriteXlsx(FDir.path() + "/fehlt/x.xlsx", {"A"}, {}));
}

TEST_F(DocZuOrd, WindowTakesDropsAndDeletesWithTheTrashQuestion) {
  // The window opens its own table through the module, so the fixture's is closed first.
  FLinks.Close();
  BTRVI::UserDataDir = FDir.path() + "/user/";
  QDir().mkpath(BTRVI::UserDataDir);
  TDocZuOrd w(nullptr, &FModule);
  w.SetOwner(FOwner);
  ASSERT_TRUE(w.OpenTables());
  const QString folder = FDir.path() + "/Fotos";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString a = File("a.txt");
  w.Drop->Drop({a, folder}, QPoint(1, 1));
  ASSERT_EQ(w.ShownLinks().size(), 2);
  EXPECT_EQ(w.ShownLinks()[1].istVerzeichnis, 1);
  EXPECT_EQ(w.Model->item(1, 1)->background().color(), QColor(0xFF, 0xFF, 0xCA));

  // Deleting the folder link asks twice: the record, then the folder to the trash (No here).
  w.Grid->setCurrentIndex(w.Model->index(1, 0));
  // A no to the first question must leave both links in place.
  FAnswer = mrNo;
  w.DeleteCurrent();
  EXPECT_EQ(w.ShownLinks().size(), 2);
  FAnswer = mrYes;
  int asked = 0;
  Messages::SetHook([&](const TMessageRecord& m) {
    FMessages << m.Text;
    // Yes to deleting the record, no to the folder: the link goes while the folder stays on the
    // disk.
    return ++asked == 1 ? int(mrYes) : int(mrNo);
  });
  w.DeleteCurrent();
  ASSERT_EQ(w.ShownLinks().size(), 1);
  EXPECT_TRUE(FMessages.last().startsWith("Verzeichnis\r\r"));
  EXPECT_TRUE(QFileInfo(folder).isDir());

  // Grouping by file type puts each row under its group.
  w.SetGroupColumn(3);
  // One link is left, a.txt, which makes one group with one row below it.
  ASSERT_EQ(w.Model->rowCount(), 1);
  EXPECT_EQ(w.Model->item(0)->rowCount(), 1);
  QString target = FDir.path() + "/out.htm";
  // Stands in for asking the user for the target; it checks the proposed name and returns a path
  // in the test's folder.
  w.ExportTarget = [&](const QString& name, const QString&) {
    EXPECT_EQ(name, "Dokumentenzuordnung.htm");
    return target;
  };
  w.ExportHtml(true);
  QFile out(target);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_TRUE(out.readAll().contains("a.txt"));
}

TEST_F(DocZuOrd, ProjectButtonAssignsTheChosenProject) {
  FLinks.Close();
  BTRVI::UserDataDir = FDir.path() + "/user/";
  QDir().mkpath(BTRVI::UserDataDir);
  TDocZuOrd w(nullptr, &FModule);
  w.SetOwner(FOwner);
  ASSERT_TRUE(w.OpenTables());
  w.Drop->Drop({File("a.txt")}, QPoint(1, 1));
  ASSERT_EQ(w.ShownLinks().size(), 1);
  // A child of a hidden window does not count as visible, so the window has to be shown before the
  // button is checked and clicked.
  w.show();
  w.Grid->setCurrentIndex(w.Model->index(0, 0));
  int shown = 0;
  QString answer = "P-21";
  // Replaces the search window: the hook fills in the project as a user's choice would, and an
  // empty number stands for nothing taken.
  SetSearchFktHook([&](QWidget*, TSearchFktCall& call) {
    ++shown;
    EXPECT_FALSE(call.PositionsKopie);
    call.KommNr = answer;
    call.Konto = "10001";
    return call.Taken();
  });
  ASSERT_TRUE(w.B_Projekt->isVisible());
  ASSERT_TRUE(w.B_Projekt->isEnabled());
  QTest::mouseClick(w.B_Projekt, Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(w.ShownLinks().size(), 1);
  EXPECT_EQ(w.ShownLinks()[0].KommNr, "P-21");
  // Nothing taken: the link keeps its project.
  answer.clear();
  w.Grid->setCurrentIndex(w.Model->index(0, 0));
  QTest::mouseClick(w.B_Projekt, Qt::LeftButton);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(w.ShownLinks()[0].KommNr, "P-21");
  // The hook refers to local variables of this test, so it must be gone before they are.
  SetSearchFktHook({});
}

}  // namespace

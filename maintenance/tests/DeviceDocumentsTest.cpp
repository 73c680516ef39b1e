// The documents of a device ("Dokumentenzuordnung Anlagen") as a user sees them: links made by
// a drop in the order dropped, a folder link yellow and the Explorer at its parent, a link to a
// file moved away red, deleting with the renumbering and the trash, a program never started,
// the file dialog's pick, an export, and the numbers two workstations take at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QUrl>

#include "BTRVIParams.h"
#include "DeviceLinkLogic.h"
#include "DocAnlZuOrd.h"
#include "DocumentLinkRules.h"
#include "ExplorerDrop.h"
#include "IniFile.h"
#include "MaintenanceRoot.h"
#include "TShell.h"
#include "ZRGrid.h"

class DeviceDocumentsTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    FDocs = FDir.path() + "/docs";
    QDir().mkpath(FDocs + "/Anlage");
    BTRVI::Pfad[5] = FDocs;
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.path() + "/home/.local/share"));
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
    TShell::SetLauncher([this](const QUrl& url) {
      FOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override {
    delete FWindow.data();
    QApplication::processEvents();
    TShell::SetLauncher({});
    FAccess.clear();
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  QString Make(const QString& name) {
    QFile f(FDocs + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
  }
  TDocAnlZuOrd& Open() {
    FWindow = new TDocAnlZuOrd(nullptr, &FModule);
    FWindow->ProjectNumber = 1;
    FWindow->ProjectKey = "MUSTERMANN";
    FWindow->OperatorAccount = "10001";
    FWindow->SiteNumber = "001";
    FWindow->DeviceNumber = "002";
    FWindow->DeviceKey = "KESSEL";
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  QStringList Numbers() {
    QStringList out;
    for (const TDeviceLink& l : FWindow->Links()) out << QString::number(l.lfdNr) + ":" + QFileInfo(l.Dokument).fileName();
    return out;
  }
  QColor DocumentCell(int order) {
    TZRGrid* g = FWindow->dxDBGrid;
    return g->IndexOf(g->KeyAt(order)).siblingAtColumn(g->ColumnOf("Dokument")).data(Qt::BackgroundRole).value<QBrush>().color();
  }

  QString FDocs;
  QPointer<TDocAnlZuOrd> FWindow;
  QStringList FOpened;
  int FAnswer = mrYes;
};

TEST_F(DeviceDocumentsTest, DropsFoldersAndMissingFiles) {
  TDocAnlZuOrd& w = Open();
  EXPECT_EQ(w.windowTitle(), "Dokumentenzuordnung Anlagen");
  EXPECT_EQ(w.edSuchbegriff->text(), "MUSTERMANN");
  EXPECT_EQ(w.edAnlageKey->text(), "KESSEL");
  const QString a = Make("a.pdf"), b = Make("b.txt"), folder = FDocs + "/Anlage";
  w.ExplorerDrop1->Drop({a, folder, b}, QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_EQ(Numbers(), QStringList({"1:a.pdf", "2:Anlage", "3:b.txt"}));
  EXPECT_EQ(w.Links()[1].istVerzeichnis, 1);
  EXPECT_EQ(w.Links()[1].Dateitype, "Dateiordner");
  EXPECT_EQ(w.Links()[0].istVerzeichnis, 0);
  EXPECT_EQ(w.Links()[0].Anlage, QDate::currentDate());
  EXPECT_EQ(DocumentCell(1), QColor(0xFF, 0xFF, 0xCA));
  EXPECT_NE(DocumentCell(0), QColor(0xFF, 0xAA, 0xAA));
  // The document column shows the file name only.
  TZRGrid* g = w.dxDBGrid;
  EXPECT_EQ(g->IndexOf(g->KeyAt(0)).siblingAtColumn(g->ColumnOf("Dokument")).data().toString(), "a.pdf");

  // The last dropped path's folder is where the Explorer starts.
  w.StartExplorer();
  EXPECT_EQ(FOpened, QStringList({FDocs}));
  EXPECT_EQ(TIniFile(BTRVI::UserDataDir + "_KZWartung.INI").ReadString("DocZuOrd", "lastExplorerPfad", ""), FDocs);

  // A file moved away is red.
  ASSERT_TRUE(QFile::rename(a, FDir.path() + "/a.pdf"));
  w.Reload();
  EXPECT_EQ(DocumentCell(0), QColor(0xFF, 0xAA, 0xAA));

  // Following the link opens the file; a program is never started.
  g->SetCurrentKey(g->KeyAt(2), true);
  w.OpenCurrent();
  EXPECT_EQ(FOpened.last(), b);
  const QString program = Make("setup.exe");
  w.ExplorerDrop1->Drop({program}, QPoint(5, 5));
  QApplication::processEvents();
  w.OpenCurrent();
  EXPECT_EQ(FMessages.last(), DocumentLinkRules::ProgramRefusedText(QDir::toNativeSeparators(program)));
  EXPECT_EQ(FOpened.size(), 2);
}

TEST_F(DeviceDocumentsTest, DeletingRenumbersAndOffersTheTrash) {
  TDocAnlZuOrd& w = Open();
  const QStringList files = {Make("1.txt"), Make("2.txt"), Make("3.txt"), Make("4.txt")};
  w.DroppedFiles(files);
  TZRGrid* g = w.dxDBGrid;
  g->SetCurrentKey(g->KeyAt(1), true);
  FAnswer = mrNo;
  w.DeleteCurrent();
  EXPECT_EQ(FMessages.last(), "Datensatz löschen?");
  EXPECT_EQ(Numbers().size(), 4);
  FAnswer = mrYes;
  w.DeleteCurrent();
  EXPECT_EQ(Numbers(), QStringList({"1:1.txt", "2:3.txt", "3:4.txt"}));
  EXPECT_EQ(w.CurrentRow(), 1);
  EXPECT_EQ(FMessages.last(), "Originaldokument\r\r" + QDir::toNativeSeparators(files[1]) + "\r\rvon der Platte löschen???");
  EXPECT_FALSE(QFile::exists(files[1]));  // in the trash now

  // A new link by Ins starts after the highest; the file dialog fills it without a question.
  const int asked = int(FMessages.size());
  QTest::keyClick(g->View(), Qt::Key_Insert);
  QApplication::processEvents();
  EXPECT_EQ(w.Links().last().lfdNr, 4);
  w.PickFile = [&](const QString& folder) {
    EXPECT_EQ(folder, FDocs);
    return files[0];
  };
  w.FileSearch();
  EXPECT_EQ(FMessages.size(), asked);
  EXPECT_EQ(Numbers().last(), "4:1.txt");
  // Otherwise the dialog's file replaces the link (Yes) or is appended (No).
  g->SetCurrentKey(g->KeyAt(0), true);
  FAnswer = mrNo;
  w.FileSearch();
  EXPECT_EQ(FMessages.last(), "Dokumentenzuordnung ersetzen/eintragen? = Ja\rDokumentenzuordnung in der Tabelle anhängen = Nein!");
  EXPECT_EQ(Numbers().size(), 5);

  QString exported;
  w.SaveFile = [&](const QString& name, const QString&) {
    exported = name;
    return FDir.path() + "/" + name;
  };
  w.Export("text", true);
  EXPECT_EQ(exported, "Dokumentenzuordnung.txt");
  QFile text(FDir.path() + "/Dokumentenzuordnung.txt");
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(text.readAll().contains("3.txt"));
}

TEST_F(DeviceDocumentsTest, NumbersOfADeviceWithoutLinksAndOfTwoClients) {
  TDeviceLinkLogic one(FModule);
  one.SetDevice(7, "001", "001");
  TDeviceLink added;
  ASSERT_TRUE(one.AddLink(QString(), &added)) << one.Error().toStdString();
  EXPECT_EQ(added.lfdNr, 1);
  // A second module is another client on the same files.
  btrv::TDM_Btrieve other;
  other.SetSettingsSource([this] { return FSettings; });
  TDeviceLinkLogic two(other);
  two.SetDevice(7, "001", "001");
  ASSERT_TRUE(two.AddLink(QString(), &added)) << two.Error().toStdString();
  EXPECT_EQ(added.lfdNr, 2);
  ASSERT_TRUE(one.AddLink(QString(), &added));
  EXPECT_EQ(added.lfdNr, 3);
  EXPECT_EQ(one.Links().size(), 3);
  EXPECT_EQ(DocumentLinkRules::CheckPath(QString(300, 'a')).isEmpty(), false);
}

#pragma once
// A page on the shipped offer form over the document fixture's files, shown in a scroll box: the
// dictionary with the chain's tables and the text tables together, the two text tables open,
// messages collected instead of shown, and a control outside the bands to move the focus to.
// The band fixtures build on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

#include "../../model/tests/DocumentFixture.h"
#include "BandFormsFixture.h"
#include "Messages.h"
#include "ZRPages.h"
#include "ZRStream.h"

class TBandPageFixture : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    // The dictionary is written anew with the chain's tables and the text tables together:
    // written with the text tables alone it loses the chain's views.
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                              servalo::dictionary::DocumentTables().end());
    tables.insert(tables.end(), servalo::dictionary::DocumentTextTables().begin(),
                  servalo::dictionary::DocumentTextTables().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir->path().toStdString(), tables, &error)) << error;
    Ptx = OpenText("PTX_Table", "KZ_PTX_1.DAT");
    Pxn = OpenText("PTX_Neu_Table", "KZ_PXN_1.DAT");
    Messages::SetHook([this](const TMessageRecord& r) {
      Shown << r.Text;
      return int(mrOk);
    });
    Setup = MakeSetup(ShippedFormBytes(QStringLiteral("Angebot.FDC")), QStringLiteral("Angebot.FDC"));
    Size = Setup.Size;
  }

  // The page in its box, shown and active (after the derived fixture's own setting up).
  void ShowPage() {
    Box.resize(700, 900);
    Page = new TZRCustomPage(&Box, 0, Size);
    Box.setWidget(Page);
    Page->SetPageSize(1003, 553);
    Page->HeadTable = Head.get();
    Page->PositionTable = Pos.get();
    Page->StreamController = &Stream;
    Outside = new QLineEdit(Page);
    Outside->setGeometry(0, 950, 100, 20);
    Page->show();
    Box.show();
    QApplication::setActiveWindow(&Box);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
  }

  // The page goes while the message hook is still set: a band left by its closing saves.
  void TearDown() override {
    delete Box.takeWidget();
    Page = nullptr;
    Messages::SetHook({});
  }

  std::unique_ptr<TVAccess> OpenText(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(Dir->path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir->path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0);
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }

  // Asked again while waiting. The offscreen platform, loaded, can leave no window active after
  // a popup closed (a window manager would give the activation back); a focus set then is
  // dropped, so the window is activated again first.
  bool Focus(QWidget* w) {
    for (int i = 0; i < 500 && !w->hasFocus(); ++i) {
      if (!w->window()->isActiveWindow()) w->window()->activateWindow();
      w->setFocus();
      if (!w->hasFocus()) QTest::qWait(10);
    }
    return w->hasFocus();
  }
  // A band that keeps the focus (a number query, a "?") keeps it here too.
  void Leave() { EXPECT_TRUE(Focus(Outside)) << "the focus did not leave the band"; }

  std::unique_ptr<TVAccess> Ptx, Pxn;
  TFormSetup Setup;
  TZRPageSizeController* Size = nullptr;
  TZRStreamController Stream;
  QScrollArea Box;
  TZRCustomPage* Page = nullptr;
  QLineEdit* Outside = nullptr;
  QStringList Shown;
};

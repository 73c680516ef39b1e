#pragma once
// The position band's fixture: an offer head, the shipped offer form, a page in a scroll box
// and a control outside the band to leave it for. Messages are collected, not shown.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include "../../../masterdata/tests/LockHolderProcess.h"
#include "../../model/tests/DocumentFixture.h"
#include "BandFormsFixture.h"
#include "CalcCalls.h"
#include "LiefPreisAufruf.h"
#include "LongTextEditor.h"
#include "Messages.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"
#include "ZRStream.h"

class PosBandTest : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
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
    TZRPosBand::StepsChoice() = [this](QWidget*) {
      ++StepsShown;
      return 0;
    };
    SavedQuery = TZRPosBand::InputQuery();
    Setup = MakeSetup(ShippedFormBytes(QStringLiteral("Angebot.FDC")), QStringLiteral("Angebot.FDC"));
    Size = Setup.Size;
    Contr.SetPositionBase(Pos.get());
    Contr.SetLangtextBase(Ptx.get());
    Contr.SetRTFBase(Pxn.get());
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
  void TearDown() override {
    Messages::SetHook({});
    TZRPosBand::InputQuery() = SavedQuery;
    TZRPosBand::StepsChoice() = {};
    TOpenDocument::Clear();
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

  TZRPosBand* MakeBand(int32_t position, int32_t current = 0, bool shortMode = true) {
    Page->CurrentPos = current;
    auto* band = new TZRPosBand(Page, &Contr, Size);
    band->LoadPosition(Pos.get(), position, QStringLiteral("1001"), Head.get(), Ptx.get(), Pxn.get(), nullptr, nullptr,
                       shortMode);
    band->show();
    Page->Realign();
    QApplication::processEvents();
    return band;
  }

  // Focus into the edit, type, and leave the band for a control outside it.
  void Type(QWidget* edit, const QString& text, bool leave = true) {
    EXPECT_TRUE(Focus(edit)) << edit->objectName().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
    QTest::keyClicks(edit, text);
    if (leave) Leave();
  }
  bool Focus(QWidget* w) {
    w->setFocus();
    for (int i = 0; i < 100 && !w->hasFocus(); ++i) QTest::qWait(10);
    return w->hasFocus();
  }
  // A band that keeps the focus (a number query, a "?") keeps it here too.
  void Leave() { Focus(Outside); }

  double Num(int32_t position, const char* field) {
    Pos->SetPosition(position);
    EXPECT_EQ(Pos->GetDirect(), 0);
    double v = 0;
    const QString t = Pos->FieldValue(QString::fromLatin1(field)).trimmed();
    if (!t.isEmpty()) {
      EXPECT_TRUE(TVAFieldCodec::ParseNumber(t, v)) << field;
    }
    return v;
  }
  QString Text(int32_t position, const char* field) {
    Pos->SetPosition(position);
    EXPECT_EQ(Pos->GetDirect(), 0);
    return Pos->FieldValue(QString::fromLatin1(field)).trimmed();
  }

  std::unique_ptr<TVAccess> Ptx, Pxn;
  TFormSetup Setup;
  TZRPageSizeController* Size = nullptr;
  TZRPositionContr Contr;
  TZRStreamController Stream;
  QScrollArea Box;
  TZRCustomPage* Page = nullptr;
  QLineEdit* Outside = nullptr;
  QStringList Shown;
  int StepsShown = 0;
  TZRPosBand::TInputQuery SavedQuery;
};


#pragma once
// The position band's fixture: the band page with the position controller on the document's
// files, and the band's number query and renumbering choice answered by the test.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include "../../../masterdata/tests/LockHolderProcess.h"
#include "BandPageFixture.h"
#include "CalcCalls.h"
#include "LiefPreisAufruf.h"
#include "LongTextEditor.h"
#include "Messages.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"
#include "ZRStream.h"

class PosBandTest : public TBandPageFixture {
 public:
  void SetUp() override {
    TBandPageFixture::SetUp();
    if (HasFatalFailure()) return;
    TZRPosBand::StepsChoice() = [this](QWidget*) {
      ++StepsShown;
      return 0;
    };
    SavedQuery = TZRPosBand::InputQuery();
    Contr.SetPositionBase(Pos.get());
    Contr.SetLangtextBase(Ptx.get());
    Contr.SetRTFBase(Pxn.get());
    ShowPage();
  }
  // The test's answers go first (they may refer to the test's own variables), then the page and
  // its bands, which hold the position controller.
  void TearDown() override {
    TZRPosBand::InputQuery() = SavedQuery;
    TZRPosBand::StepsChoice() = {};
    TBandPageFixture::TearDown();
    TOpenDocument::Clear();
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

  TZRPositionContr Contr;
  int StepsShown = 0;
  TZRPosBand::TInputQuery SavedQuery;
};


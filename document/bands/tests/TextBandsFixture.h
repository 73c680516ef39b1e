#pragma once
// The band page for the text and picture bands, with the chain's text view (POS_TXT_Table) the
// editor binds these bands to.

#include <QStringList>

#include "BandPageFixture.h"

class TTextBandsFixture : public TBandPageFixture {
 public:
  void SetUp() override {
    TBandPageFixture::SetUp();
    if (HasFatalFailure()) return;
    TextView = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    ASSERT_TRUE(TextView->IsOpen()) << TextView->ErrorText().toStdString();
    ShowPage();
  }

  QString Field(TVAccess& table, int32_t position, const char* field) {
    table.SetPosition(position);
    EXPECT_EQ(table.GetDirect(), 0);
    return table.FieldValue(QString::fromLatin1(field)).trimmed();
  }

  std::unique_ptr<TVAccess> TextView;
};

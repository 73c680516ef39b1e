// The payment terms and the project address a new project head and the explorer write.
#include "ProjectHeadStore.h"

#include "EditorFixture.h"

#include <QFile>

namespace {

class ProjectHeadStoreTest : public TEditorFixture {
 protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    Zbd = OpenFile(59);
    Adl = OpenFile(92);
  }
  void TearDown() override {
    Zbd.reset();
    Adl.reset();
    TEditorFixture::TearDown();
  }
  void InsertTerms(const QString& project, int nr) {
    Zbd->ClearBuffer();
    Zbd->SetFieldValue(QStringLiteral("KommNr"), project);
    Zbd->SetFieldValue(QStringLiteral("TRNummer"), QString::number(nr));
    ASSERT_EQ(Zbd->Insert(), 0);
  }
  // The project's rows as "nr:percent/days/due" in key order.
  QStringList Terms(const QString& project) {
    auto z = OpenFile(59);
    z->ClearBuffer();
    z->SetIndexNumber(0);
    z->SetFieldValue(QStringLiteral("KommNr"), project);
    QStringList rows;
    for (int s = z->GetGreaterOrEqual(); s == 0 && z->FieldValue(QStringLiteral("KommNr")).trimmed() == project;
         s = z->GetNext())
      rows << QStringLiteral("%1:%2/%3/%4")
                  .arg(z->FieldValue(QStringLiteral("TRNummer")).trimmed(), z->FieldValue(QStringLiteral("SkontoProz")).trimmed(),
                       z->FieldValue(QStringLiteral("SkontoTage")).trimmed(), z->FieldValue(QStringLiteral("FaelligTage")).trimmed());
    return rows;
  }
  void InsertAddress(const QString& konto, const char* kz, int index, const QString& name1) {
    Adl->ClearBuffer();
    Adl->SetFieldValue(QStringLiteral("Konto"), konto);
    Adl->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    Adl->SetFieldValue(QStringLiteral("Index"), QString::number(index));
    Adl->SetFieldValue(QStringLiteral("Name1"), name1);
    ASSERT_EQ(Adl->Insert(), 0);
  }
  QString AddressName(const QString& konto, const char* kz, int index) {
    auto a = OpenFile(92);
    a->ClearBuffer();
    a->SetIndexNumber(0);
    a->SetFieldValue(QStringLiteral("Konto"), konto);
    a->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    a->SetFieldValue(QStringLiteral("Index"), QString::number(index));
    if (a->GetEqual() != 0) return QStringLiteral("<none>");
    return a->FieldValue(QStringLiteral("Name1")).trimmed();
  }
  std::unique_ptr<TVAccess> Zbd, Adl;
};

TEST_F(ProjectHeadStoreTest, OwnTermsAreInsertedThenUpdated) {
  const auto payment = TProjectHeadLogic::PaymentFromCustomer("0314", "30");
  ASSERT_EQ(TProjectHeadStore::WriteOwnTerms(*Zbd, " P-1 ", "10002", payment), 0);
  EXPECT_EQ(Terms("P-1"), QStringList{"0:3/14/30"});
  ASSERT_EQ(TProjectHeadStore::WriteOwnTerms(*Zbd, "P-1", "10002", TProjectHeadLogic::PaymentFromCustomer("0207", "10")), 0);
  EXPECT_EQ(Terms("P-1"), QStringList{"0:2/7/10"});
}

TEST_F(ProjectHeadStoreTest, TermRowsAreNumberedAfterTheProjectsLast) {
  int nr = -1;
  ASSERT_EQ(TProjectHeadStore::InsertTermRow(*Zbd, "P-1", "10002", &nr), 0);
  EXPECT_EQ(nr, 1);  // a project without rows

  InsertTerms("P-2", 0);
  InsertTerms("P-2", 1);
  InsertTerms("P-2", 2);
  InsertTerms("P-3", 7);  // a later project's rows do not count
  ASSERT_EQ(TProjectHeadStore::InsertTermRow(*Zbd, "P-2", "10002", &nr), 0);
  EXPECT_EQ(nr, 3);
  EXPECT_EQ(Terms("P-2").size(), 4);

  // Only another project's rows lie at or below: the project has none.
  ASSERT_EQ(TProjectHeadStore::InsertTermRow(*Zbd, "P-25", "10002", &nr), 0);
  EXPECT_EQ(nr, 1);
}

TEST_F(ProjectHeadStoreTest, ProjectAddressIsReplacedInOneTransaction) {
  bool copied = true;
  // A customer without an extended address: nothing happens.
  ASSERT_EQ(TProjectHeadStore::CopyProjectAddress(*Adl, "10002", "P-1", 1, &copied), 0);
  EXPECT_FALSE(copied);
  EXPECT_FALSE(TProjectHeadStore::HasProjectAddress(*Adl, "P-1", 1));

  InsertAddress("10002", "A", 0, "Hausverwaltung Nord");
  ASSERT_EQ(TProjectHeadStore::CopyProjectAddress(*Adl, "10002", "P-1", 1, &copied), 0);
  EXPECT_TRUE(copied);
  EXPECT_EQ(AddressName("P-1", "P", 1), "Hausverwaltung Nord");
  EXPECT_EQ(AddressName("10002", "A", 0), "Hausverwaltung Nord");

  // A second customer's address replaces it.
  InsertAddress("10003", "A", 0, "Immobilien Süd");
  ASSERT_EQ(TProjectHeadStore::CopyProjectAddress(*Adl, "10003", "P-1", 1, &copied), 0);
  EXPECT_EQ(AddressName("P-1", "P", 1), "Immobilien Süd");

  // Someone else holds the project address: the change fails and the old address stays.
  auto holder = OpenFile(92);
  holder->ClearBuffer();
  holder->SetIndexNumber(0);
  holder->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("P-1"));
  holder->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  holder->SetFieldValue(QStringLiteral("Index"), QStringLiteral("1"));
  ASSERT_EQ(holder->GetEqual(200), 0);
  const int status = TProjectHeadStore::CopyProjectAddress(*Adl, "10002", "P-1", 1, &copied);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(copied);
  holder->Unlock();
  EXPECT_EQ(AddressName("P-1", "P", 1), "Immobilien Süd");
}

TEST_F(ProjectHeadStoreTest, ProjectNumberIsReservedAgainstOtherWorkstations) {
  BTRVI::MultiUser = true;
  auto lookup = OpenFile(17);
  // A stored head's number is taken.
  InsertHead({}, QStringLiteral("1001"));
  EXPECT_FALSE(TProjectHeadStore::ReserveProjectNumber(*lookup, "1001"));

  // The first workstation takes "P-100"; the second is refused while the first has not stored
  // its head, also after handing the number over to its editor.
  EXPECT_TRUE(TProjectHeadStore::ReserveProjectNumber(*lookup, " P-100 "));
  EXPECT_TRUE(QFile::exists(DataDir() + "P-100.TMP"));
  EXPECT_FALSE(TProjectHeadStore::ReserveProjectNumber(*lookup, "P-100"));
  EXPECT_EQ(TProjectHeadLogic::ProjectTakenMessage("P-100").left(50), "Ein Projekt mit der Nr. \"P-100\" existiert bereits.");

  // Dropped without a head: free again.
  TProjectHeadStore::ReleaseProjectNumber("P-100");
  EXPECT_FALSE(QFile::exists(DataDir() + "P-100.TMP"));
  EXPECT_TRUE(TProjectHeadStore::ReserveProjectNumber(*lookup, "P-100"));
  TProjectHeadStore::ReleaseProjectNumber("P-100");
  EXPECT_FALSE(TProjectHeadStore::ReserveProjectNumber(*lookup, "   "));
}

TEST_F(ProjectHeadStoreTest, FreeCustomerNumberAndInsertRetry) {
  auto customers = OpenFile(3);
  auto add = [&](qint64 n) {
    customers->ClearBuffer();
    customers->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    customers->SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    customers->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    customers->SetFieldValue(QStringLiteral("Key"), QStringLiteral("K%1").arg(n));
    ASSERT_EQ(customers->Insert(), 0);
  };
  EXPECT_EQ(TProjectHeadStore::FreeCustomerNumber(*customers, 10000, 69999), "10000");
  for (qint64 n : {10000, 10001, 10002, 10003, 10004, 10006, 69999}) add(n);
  // The top is taken: the first gap.
  std::vector<qint64> tried;
  int status = -1;
  EXPECT_EQ(TProjectHeadStore::FreeCustomerNumber(*customers, 10000, 69999, [&](qint64 n) { tried.push_back(n); }, &status),
            "10005");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tried.back(), 10005);
  // A range without a gap.
  EXPECT_EQ(TProjectHeadStore::FreeCustomerNumber(*customers, 10000, 10004), "-1");
  // Below the top: the highest + 1.
  EXPECT_EQ(TProjectHeadStore::FreeCustomerNumber(*customers, 10000, 10010), "10007");

  // 10005 is taken by another workstation after it was offered: the next free one is stored.
  add(10005);
  QString number = QStringLiteral("10005");
  const TProjectHeadStore::TNewCustomer fields{"MEIER", "Herrn", "Meier", "", "", "Weg 1", "12345 Ort"};
  ASSERT_EQ(TProjectHeadStore::InsertNewCustomer(*customers, number, fields, 10000, 69999), 0);
  EXPECT_EQ(number, "10007");
  customers->ClearBuffer();
  customers->SetIndexNumber(0);
  customers->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  customers->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10007"));
  customers->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  ASSERT_EQ(customers->GetEqual(), 0);
  EXPECT_EQ(customers->FieldValue(QStringLiteral("Bezeichn")).trimmed(), "Meier");
  EXPECT_EQ(customers->FieldValue(QStringLiteral("Mwst")).trimmed(), "1");

  // A full range stores nothing and reports the refusal.
  number = QStringLiteral("10000");
  EXPECT_EQ(TProjectHeadStore::InsertNewCustomer(*customers, number, fields, 10000, 10007), 5);
}

}  // namespace

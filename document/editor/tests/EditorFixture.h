/*
 * Gives each test a data directory of its own and helpers that store and read back records through
 * table controls. SetUp points the global paths at that directory and writes the dictionary files
 * before it opens the tables; TearDown clears the globals again. The shared controls each keep a
 * current record that later calls work on: InsertHead must run before the first AppendPosition,
 * which updates the head standing in Head. StoredHead, PositionField, the two counts and Journal
 * open controls of their own, so a check does not move the shared ones.
 */
#pragma once
// A data root with every defined table, the program's service component over it, and the page
// editor's four controls on one project: the head (file 17), positions, titles and lots of its
// chain. Messages are answered from a queue (Yes/No, Retry/Cancel) and recorded.

#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

using TFieldValues = std::vector<std::pair<const char*, QString>>;

// A failed ASSERT in a void helper leaves only that helper, and the test body runs on. In SetUp it
// skips the body, but TearDown still runs. Helpers that return a value use EXPECT, because ASSERT
// needs a void function.
class TEditorFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    // DataDir() spells the same path with forward slashes, for mkpath and the dictionary writer.
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath;
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                              servalo::dictionary::AllTableDefinitions().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(DataDir().toStdString(), tables, &error)) << error;
    FormControll = &FC;
    // Only a box offering Yes or Retry takes an answer from the queue; others get mrOk and leave
    // the queue alone. With an empty queue the reply declines: No where Yes is offered, otherwise
    // Cancel. The lock lets a message arrive on another thread while the test reads the list.
    Messages::SetHook([this](const TMessageRecord& m) {
      QMutexLocker l(&FMutex);
      FMessages.push_back(m);
      if (m.Buttons & (mbYes | mbRetry)) {
        if (FAnswers.empty()) return int(m.Buttons & mbYes ? mrNo : mrCancel);
        const int a = FAnswers.front();
        FAnswers.pop_front();
        return a;
      }
      return int(mrOk);
    });
    Head = OpenFile(17);
    Pos = OpenFile(20);
    Title = OpenFile(19);
    Lot = OpenFile(18);
    Zahl = OpenFile(25);
    Text = OpenFile(21);
    Fir = OpenFile(0);
    // Drops whatever opening the tables reported, so a test starts with an empty list.
    ClearMessages();
  }
  void TearDown() override {
    // The controls go first, while FormControll and the message hook are still in place. After a
    // failed SetUp some are null, and resetting a null pointer does nothing.
    Head.reset();
    Pos.reset();
    Title.reset();
    Lot.reset();
    Zahl.reset();
    Text.reset();
    Fir.reset();
    // The hook captured this, so it must not outlive the fixture.
    Messages::SetHook(nullptr);
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }

  QString DataDir() const { return FDir.path() + QStringLiteral("/DATA/BASE/"); }

  // A failed open is recorded against the file number, but the control is returned all the same.
  std::unique_ptr<TVAccess> OpenFile(int number) {
    auto c = std::make_unique<TVAccess>();
    EXPECT_TRUE(FC.OpenTable(number, c.get())) << number;
    EXPECT_TRUE(c->IsOpen()) << number;
    return c;
  }

  // The company record's field.
  void SetCompany(const char* field, const QString& value) {
    // Clearing leaves FirNr as the only value set for the search. Update rewrites the record
    // GetEqual made current, so the read has to come before the change.
    Fir->ClearBuffer();
    Fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    ASSERT_EQ(Fir->GetEqual(), 0);
    ASSERT_TRUE(Fir->SetFieldValue(QString::fromLatin1(field), value)) << field;
    ASSERT_EQ(Fir->Update(), 0);
  }
  QString Company(const char* field) {
    Fir->ClearBuffer();
    Fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    EXPECT_EQ(Fir->GetEqual(), 0);
    return Fir->FieldValue(QString::fromLatin1(field)).trimmed();
  }

  // A head of the project, stored, and read back into the editor's head control.
  void InsertHead(const TFieldValues& fields, const QString& project = QStringLiteral("1001")) {
    TVAccess& h = *Head;
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    h.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    h.SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
    h.SetFieldValue(QStringLiteral("DATUM"), QStringLiteral("01.03.2024"));
    h.SetFieldValue(QStringLiteral("TRECHNR"), QStringLiteral("1"));
    h.SetFieldValue(QStringLiteral("SCHLUSSRECHN"), QStringLiteral("False"));
    h.SetFieldValue(QStringLiteral("VOB_RECHN"), QStringLiteral("False"));
    // The caller's pairs are set after the defaults above, so a pair naming KONTO or DATUM
    // replaces the default.
    for (const auto& [name, value] : fields) EXPECT_TRUE(h.SetFieldValue(QString::fromLatin1(name), value)) << name;
    ASSERT_EQ(h.Insert(), 0);
    ReadHead(project);
  }
  void ReadHead(const QString& project = QStringLiteral("1001")) {
    Head->ClearBuffer();
    // The index must be chosen before GetEqual, which searches KEY over it. Head then stands on
    // the stored record, ready for an Update.
    Head->SetIndexNumber(6);
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(Head->GetEqual(), 0);
  }
  // The stored head's field, read through a control of its own.
  QString StoredHead(const char* field, const QString& project = QStringLiteral("1001")) {
    auto h = OpenFile(17);
    h->ClearBuffer();
    h->SetIndexNumber(6);
    h->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    EXPECT_EQ(h->GetEqual(), 0);
    return h->FieldValue(QString::fromLatin1(field)).trimmed();
  }

  // A part-payment record of part n.
  void InsertPayment(int part, const char* art, const QString& rechnNr, const QString& betrag,
                     const QString& mwst = QStringLiteral("0"), const QString& project = QStringLiteral("1001")) {
    TVAccess& z = *Zahl;
    z.ClearBuffer();
    z.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    // The kind of the entry keeps an invoice and its "N" entry apart in the unique key.
    SetChainKey(z, project, QString::number(part), QString(), QString::fromLatin1(art));
    z.SetFieldValue(QStringLiteral("RECHNNR"), rechnNr);
    z.SetFieldValue(QStringLiteral("REDATUM"), QStringLiteral("15.03.24"));
    z.SetFieldValue(QStringLiteral("TEILBETRAG"), betrag);
    z.SetFieldValue(QStringLiteral("MWSTBETRAG"), mwst);
    z.SetFieldValue(QStringLiteral("R_ART"), QString::fromLatin1(art));
    ASSERT_EQ(z.Insert(), 0);
  }
  // The invoice-text record of down-payment invoice n.
  void InsertInvoiceText(int part, const QString& project = QStringLiteral("1001")) {
    TVAccess& t = *Text;
    t.ClearBuffer();
    t.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
    SetChainKey(t, project, QString::number(part), QStringLiteral("00000"), QStringLiteral("000000"));
    ASSERT_EQ(t.Insert(), 0);
  }
  // Walks from the first entry at or above the key and stops at the first one of another kind or
  // part. wert, if given, ends up with the Wert of the last entry counted and stays untouched when
  // the count is 0.
  int CountInvoiceTexts(int part, QString* wert = nullptr) {
    auto t = OpenFile(21);
    t->ClearBuffer();
    t->SetIndexNumber(0);
    SetChainKey(*t, QStringLiteral("1001"), QString::number(part), QString(), QString());
    t->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
    int n = 0;
    for (int s = t->GetGreaterOrEqual(); s == 0; s = t->GetNext()) {
      if (t->FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("R") ||
          t->FieldValue(QStringLiteral("LOSNR")).trimmed() != QString::number(part))
        break;
      if (wert) *wert = t->FieldValue(QStringLiteral("Wert")).trimmed();
      ++n;
    }
    return n;
  }
  int CountPayments() {
    auto z = OpenFile(25);
    z->ClearBuffer();
    z->SetIndexNumber(0);
    SetChainKey(*z, QStringLiteral("1001"), QString(), QString(), QString());
    z->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    int n = 0;
    // A status other than 0, as at the end of the table, or another KZ ends the walk. The part is
    // not compared, so entries of different parts count together.
    for (int s = z->GetGreaterOrEqual(); s == 0 && z->FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("Z");
         s = z->GetNext())
      ++n;
    return n;
  }

  // A position appended to the project's chain.
  int32_t AppendPosition(const QString& number, const TFieldValues& fields) {
    TVAccess& p = *Pos;
    p.ClearBuffer();
    SetChainKey(p, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), number);
    p.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(FLast));
    p.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    for (const auto& [name, value] : fields) EXPECT_TRUE(p.SetFieldValue(QString::fromLatin1(name), value)) << name;
    EXPECT_EQ(p.Insert(), 0);
    const int32_t self = p.Position();
    // The address exists only once the record is stored, hence a second write for SELBST.
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
    EXPECT_EQ(p.Update(), 0);
    if (FLast) {
      // From here on Pos stands on the predecessor, not on the new position.
      p.SetPosition(FLast);
      EXPECT_EQ(p.GetDirect(), 0);
      p.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      EXPECT_EQ(p.Update(), 0);
    } else {
      Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
      EXPECT_EQ(Head->Update(), 0);
      ReadHead();
    }
    FLast = self;
    return self;
  }
  // at is a record address as returned by AppendPosition.
  QString PositionField(int32_t at, const char* field) {
    auto p = OpenFile(20);
    p->SetPosition(at);
    EXPECT_EQ(p->GetDirect(), 0);
    return p->FieldValue(QString::fromLatin1(field)).trimmed();
  }

  // A journal entry of the current layout.
  void InsertJournal(const QString& konto, const QString& number) {
    auto j = OpenFile(37);
    j->ClearBuffer();
    j->SetFieldValue(QStringLiteral("DebKonto"), konto);
    j->SetFieldValue(QStringLiteral("NrKey"), number);
    j->SetFieldValue(QStringLiteral("Drucknummer"), number);
    j->SetFieldValue(QStringLiteral("DruckNr"), number.left(8));
    // Year, month and day packed into one number: 2024 * 65536 + 3 * 256 + 15 = 132645647 for 15
    // March 2024.
    const QString packed = QString::number(2024 * 65536 + 3 * 256 + 15);
    j->SetFieldValue(QStringLiteral("DruckDatum"), packed);
    j->SetFieldValue(QStringLiteral("DatumKey"), packed);
    ASSERT_EQ(j->Insert(), 0);
  }
  // The journal's entries as account/number pairs.
  QStringList Journal() {
    // The pairs come in the order of index 0, not of insertion, for example "10001/4711".
    auto j = OpenFile(37);
    QStringList out;
    j->ClearBuffer();
    j->SetIndexNumber(0);
    for (int s = j->GetFirst(); s == 0; s = j->GetNext())
      out << j->FieldValue(QStringLiteral("DebKonto")).trimmed() + QLatin1Char('/') +
                 j->FieldValue(QStringLiteral("NrKey")).trimmed();
    return out;
  }

  // Returns a copy taken under the lock, so the caller can walk it while more messages arrive.
  std::vector<TMessageRecord> Messages() {
    QMutexLocker l(&FMutex);
    return FMessages;
  }
  // Queued answers stay; only the recorded messages go.
  void ClearMessages() {
    QMutexLocker l(&FMutex);
    FMessages.clear();
  }
  void Answer(std::initializer_list<int> answers) {
    QMutexLocker l(&FMutex);
    for (int a : answers) FAnswers.push_back(a);
  }
  // Compares the whole text exactly. It must not hold FMutex itself, since Messages() locks it and
  // the mutex is not recursive.
  bool Shown(const QString& text) {
    for (const TMessageRecord& m : Messages())
      if (m.Text == text) return true;
    return false;
  }

  // Members are destroyed in reverse order: the controls before FC, and the directory last.
  QTemporaryDir FDir;
  TForm_Controll FC;
  std::unique_ptr<TVAccess> Head, Pos, Title, Lot, Zahl, Text, Fir;
  // Address of the last appended position, 0 while the chain is empty.
  int32_t FLast = 0;
  // Guards FMessages and FAnswers.
  QMutex FMutex;
  std::vector<TMessageRecord> FMessages;
  std::deque<int> FAnswers;
};

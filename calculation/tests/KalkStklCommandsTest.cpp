// The grid's commands on real catalogue files: a record assigned to a line (and one deleted by
// another process meanwhile), the container's records landing at the cursor, a DiGiS file, a
// service resolved through its stored lines, bills of materials copied from other positions.
// The share hook records what went out of and into the position.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "KalkStklFill.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

class KalkStklCommandsTest : public ::testing::Test {
 public:
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    using namespace servalo::dictionary;
    std::vector<const TTableDef*> tables;
    for (auto part : {MaterialTables(), ServiceTables(), DocumentTables(), CalculationTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Art = Open("MAT_Table", "KZ_MAT_1.DAT");
    Lei = Open("LEI_Table", "KZ_LEI_1.DAT");
    Lma = Open("LMA_Table", "KZ_LMA_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Pstk = Open("PMA_Table", "KZ_PMA_1.DAT");
    Stk.SetTable(Pstk.get());
    Commands.Tables.Art = Art.get();
    Commands.Tables.Lei = Lei.get();
    Commands.Tables.Lma = Lma.get();
    Commands.Tables.PosTTH = Pos.get();
    Commands.Share = [this](QChar sign, int level) { Shares << QString(sign) + QString::number(level); };
  }
  void TearDown() override { BTRVI::ResetToInitialValues(); }

  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != B_NO_ERROR) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), B_NO_ERROR);
      EXPECT_EQ(a->Open(), B_NO_ERROR);
    }
    return a;
  }
  int32_t Insert(TVAccess& a, std::initializer_list<std::pair<const char*, const char*>> fields) {
    a.ClearBuffer();
    for (auto [f, v] : fields) EXPECT_TRUE(a.SetFieldValue(QString::fromLatin1(f), QString::fromUtf8(v))) << f;
    a.SetIndexNumber(0);
    EXPECT_EQ(a.Insert(), B_NO_ERROR);
    return a.Position();
  }
  // Einkauf 8 with 25 % overhead: a calculation price of 10.00.
  int32_t Material(const char* konto) {
    return Insert(*Art, {{"M_Konto", konto}, {"Bezeichn", "Kugelhahn"}, {"Einheit", "Stk"}, {"Einkauf", "8"},
                         {"M_GemKosten", "25"}, {"Preiszeit", "2"}, {"LiefNr", "K100"}});
  }
  TStkZeile Line(const char* kind, const char* konto, double menge) {
    TStkZeile z;
    z.Art1 = QString::fromLatin1(kind);
    z.Konto = QString::fromLatin1(konto);
    z.Selbst = 1;
    for (int l = 1; l <= 3; ++l) {
      z.Menge[l] = menge;
      z.Fakt[l] = 1;
    }
    return z;
  }
  QString Konten(int from, int to) const {
    QStringList k;
    for (int r = from; r <= to; ++r) k << Stk.Zeile(r).Konto;
    return k.join(QLatin1Char(' '));
  }

  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Art, Lei, Lma, Pos, Pstk;
  TKalkStueckliste Stk;
  TKalkStklCommands Commands{Stk};
  QStringList Shares;
};

TEST_F(KalkStklCommandsTest, MaterialAssignedFromItsRecord) {
  const int32_t pos = Material("4711");
  QString message;
  ASSERT_TRUE(Commands.AssignMasterRecord(3, u'M', pos, &message));
  EXPECT_TRUE(message.isEmpty());
  const TStkZeile& z = Stk.Zeile(3);
  EXPECT_EQ(z.Art1, QStringLiteral("M"));
  EXPECT_EQ(z.Selbst, pos);
  EXPECT_EQ(z.Konto, QStringLiteral("4711"));
  EXPECT_EQ(z.Lief[2], QStringLiteral("K100"));
  EXPECT_DOUBLE_EQ(z.Preis[2][3], 10.0);
  EXPECT_DOUBLE_EQ(z.EP, 10.0);
  EXPECT_DOUBLE_EQ(z.GesPreis, 12.0);
  // Nothing to do without a kind, a position or a row.
  EXPECT_FALSE(Commands.AssignMasterRecord(3, QChar(), pos, &message));
  EXPECT_FALSE(Commands.AssignMasterRecord(3, u'M', 0, &message));
  EXPECT_FALSE(Commands.AssignMasterRecord(0, u'M', pos, &message));
  EXPECT_TRUE(message.isEmpty());
}

// Another user deletes the material between the pick and the fill: the line stays as it was.
TEST_F(KalkStklCommandsTest, MaterialDeletedByAnotherProcessKeepsTheLine) {
  const int32_t pos = Material("4711");
  Stk.Zeile(2) = Line("X", "ALT", 4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto art = Open("MAT_Table", "KZ_MAT_1.DAT");
    art->SetPosition(pos);
    const bool ok = art->GetDirect() == B_NO_ERROR && art->Delete() == B_NO_ERROR;
    art.reset();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  QString message;
  EXPECT_FALSE(Commands.AssignMasterRecord(2, u'M', pos, &message));
  EXPECT_EQ(message, QStringLiteral("Der Stammsatz wurde inzwischen gelöscht."));
  EXPECT_EQ(Stk.Zeile(2).Art1, QStringLiteral("X"));
  EXPECT_EQ(Stk.Zeile(2).Konto, QStringLiteral("ALT"));
  EXPECT_DOUBLE_EQ(Stk.Zeile(2).Menge[1], 4);
}

// The container hands over three records: each lands at the cursor, in order, and the line
// that stood there ends below them.
TEST_F(KalkStklCommandsTest, ContainerPicksLandAtTheCursorInOrder) {
  const int32_t a = Material("A1"), b = Material("B2"), c = Material("C3");
  Stk.Zeile(1) = Line("X", "ERSTE", 1);
  Stk.Zeile(2) = Line("X", "ZWEITE", 1);
  int row = 2;
  QString message;
  for (int32_t p : {a, b, c}) row = Commands.AddPickedRecord(row, u'M', p, &message);
  EXPECT_TRUE(message.isEmpty());
  EXPECT_EQ(row, 5);
  EXPECT_EQ(Konten(1, 6), QStringLiteral("ERSTE A1 B2 C3 ZWEITE "));
}

TEST_F(KalkStklCommandsTest, DigisFileImportsAndAMissingFileOnlySharesOutAndIn) {
  Material("K4711");
  const QString path = Dir.path() + QStringLiteral("/AUFTRAG.UGS");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("B     4711             00001000\r\nA     4711             00002500\r\nA     0815             00001000\r\n");
  }
  Stk.Zeile(1) = Line("X", "VORHER", 1);
  TStklAddResult r = Commands.ImportUgsFile(1, path, u'K');
  EXPECT_EQ(Shares.join(QLatin1Char(' ')), QStringLiteral("-1 -2 -3 +1 +2 +3"));
  EXPECT_EQ(Stk.Zeile(1).Konto, QStringLiteral("K4711"));
  EXPECT_DOUBLE_EQ(Stk.Zeile(1).Menge[3], 2.5);
  // The kind B is skipped; the next article goes below the first, not found and so not in use.
  EXPECT_EQ(Stk.Zeile(2).Text, QStringLiteral("!!!Artikel nicht gefunden:K0815"));
  EXPECT_FALSE(Stk.Zeile(2).InUse());
  EXPECT_EQ(r.Taken, 1);

  Shares.clear();
  Stk.Clear();
  r = Commands.ImportUgsFile(1, Dir.path() + QStringLiteral("/FEHLT.UGS"), QChar());
  EXPECT_EQ(Shares.join(QLatin1Char(' ')), QStringLiteral("-1 -2 -3 +1 +2 +3"));
  EXPECT_EQ(r.Taken, 0);
  EXPECT_EQ(TKalkStklFill::CountLines(Stk), 0);
}

// The service's stored lines replace it, their quantities times the service's; the share goes
// out before and in after on all three levels.
TEST_F(KalkStklCommandsTest, ServiceResolvedThroughItsStoredLines) {
  Insert(*Lei, {{"L_Konto", "WARTUNG"}, {"Bezeichn", "Kesselwartung"}});
  Insert(*Lma, {{"Kennung", "S"}, {"Pos_konto", "WARTUNG"}, {"Naechst", "1"}, {"ST_Art", "M"}, {"Konto", "DICHT"},
                {"Menge1", "2"}, {"Preis2_1", "1.5"}, {"Fakt1", "1"}});
  Insert(*Lma, {{"Kennung", "S"}, {"Pos_konto", "WARTUNG"}, {"Naechst", "2"}, {"ST_Art", "L"}, {"Konto", "MONT"},
                {"Menge1", "0.5"}, {"Preis1_1", "60"}, {"Fakt1", "1"}});
  Insert(*Lma, {{"Kennung", "S"}, {"Pos_konto", "WARTUNX"}, {"Naechst", "1"}, {"ST_Art", "M"}, {"Konto", "FREMD"}});
  Stk.Zeile(1) = Line("S", "WARTUNG", 3);
  Stk.Zeile(2) = Line("X", "DANACH", 1);
  const TStklAddResult r = Commands.ResolveRow(1);
  EXPECT_EQ(r.Taken, 2);
  EXPECT_EQ(Shares.join(QLatin1Char(' ')), QStringLiteral("-1 -2 -3 +1 +2 +3"));
  EXPECT_EQ(Konten(1, 3), QStringLiteral("DICHT MONT DANACH"));
  EXPECT_EQ(Stk.Zeile(1).Art1, QStringLiteral("M"));
  EXPECT_EQ(Stk.Zeile(2).Art1, QStringLiteral("L"));
  for (int l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(Stk.Zeile(1).Menge[l], 6);
    EXPECT_DOUBLE_EQ(Stk.Zeile(2).Menge[l], 1.5);
    EXPECT_DOUBLE_EQ(Stk.Zeile(1).Preis[2][l], 1.5);
  }
  // A service not in the catalogue stays.
  Shares.clear();
  Stk.Zeile(5) = Line("S", "UNBEKANNT", 1);
  EXPECT_EQ(Commands.ResolveRow(5).Taken, 0);
  EXPECT_EQ(Stk.Zeile(5).Konto, QStringLiteral("UNBEKANNT"));
  EXPECT_TRUE(Shares.isEmpty());
}

// Copying: appended behind the last line in use (across empty lines), or replacing the list.
TEST_F(KalkStklCommandsTest, CopiedPositionsAppendOrReplace) {
  // A source position with two stored lines.
  TKalkStueckliste source;
  source.SetTable(Pstk.get());
  source.KommNr = QStringLiteral("4711");
  source.LosNr = QString();
  source.TitelNr = QString();
  source.PosNr = QStringLiteral("20");
  source.Zeile(1) = Line("M", "QUELLE1", 1);
  source.Zeile(2) = Line("M", "QUELLE2", 1);
  ASSERT_EQ(source.SaveBillOfMaterials(), 0) << source.LastError().toStdString();
  Pos->ClearBuffer();
  SetChainKey(*Pos, QStringLiteral("4711"), QString(), QString(), QStringLiteral("20"));
  Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  ASSERT_EQ(Pos->Insert(), B_NO_ERROR);
  const QStringList marked{QStringLiteral("P;%1").arg(Pos->Position()), QStringLiteral("P;999999")};

  Stk.Zeile(1) = Line("X", "EINS", 1);
  Stk.Zeile(4) = Line("X", "VIER", 1);
  TStklAddResult r = Commands.CopyPositions(marked, true);
  EXPECT_EQ(r.Taken, 2);
  EXPECT_EQ(Konten(1, 7), QStringLiteral("EINS   VIER QUELLE1 QUELLE2 "));
  EXPECT_EQ(Shares.join(QLatin1Char(' ')), QStringLiteral("-1 -2 -3 +1 +2 +3"));

  r = Commands.CopyPositions(marked, false);
  EXPECT_EQ(Konten(1, 3), QStringLiteral("QUELLE1 QUELLE2 "));
  EXPECT_EQ(TKalkStklFill::CountLines(Stk), 2);

  // A full list takes what fits and says how many were left.
  for (int i = 1; i <= TKalkStueckliste::kZeilen - 1; ++i) Stk.Zeile(i) = Line("X", "VOLL", 1);
  Stk.Zeile(TKalkStueckliste::kZeilen) = TStkZeile();
  r = Commands.CopyPositions(marked, true);
  EXPECT_EQ(r.Taken, 1);
  EXPECT_EQ(r.NotTaken, 1);
  EXPECT_EQ(r.Message, TKalkStklFill::NotTakenText(1));
}

}  // namespace

// btrvcheck over the demo root: its documents are sound; a text line planted under a number no
// position holds (a sub-record stranded by a number change that did not take it along) and an
// element cut off its chain are named, and the check fails.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"

namespace {

// Drives two programs against a temporary data root: one builds the demo data, the other checks
// it. The check runs first on untouched data and must return 0; the test then inserts one stray
// text record, cuts one chain, and expects 1 with both damages named in the output. RunProgram
// hands exit code and standard output back in a TRun, while Open gives the test direct access to
// the same tables. The damage is done in an inner block, so that the tables are released before
// the second run reads them.
struct TRun {
  int Code = -1;
  QString Output;
};

// Code keeps its -1 when the program does not start or has not ended after two minutes, so that
// neither the comparison with 0 nor the one with 1 can pass by accident. Standard error is not
// collected.
TRun RunProgram(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  TRun r;
  if (!p.waitForFinished(120000)) return r;
  r.Code = p.exitCode();
  r.Output = QString::fromLocal8Bit(p.readAllStandardOutput());
  return r;
}

// Uses EXPECT because ASSERT needs a function returning void: a failed open is recorded, but the
// caller still gets the table object and goes on.
std::unique_ptr<TVAccess> Open(const QString& folder, const char* table, const char* file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetDdfPath(folder + QLatin1Char('/'));
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(folder + QLatin1Char('/') + QString::fromLatin1(file));
  EXPECT_EQ(a->Open(), 0) << table;
  return a;
}

TEST(DocCheck, BtrvcheckNamesStrandedSubRecordsAndBrokenChains) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_EQ(RunProgram(QStringLiteral(MKDATAROOT_PROGRAM), {root}).Code, 0);
  const QString data = root + QStringLiteral("/DATA/BASE");
  const TRun sound = RunProgram(QStringLiteral(BTRVCHECK_PROGRAM), {data});
  EXPECT_EQ(sound.Code, 0) << sound.Output.toStdString();
  EXPECT_TRUE(sound.Output.contains(QStringLiteral("Prüfung der Dokumentketten und ihrer Texte, Stücklisten und Aufmaße "
                                                   "... in Ordnung")))
      << sound.Output.toStdString();

  // The first document with a position: a text line under a number none of its elements holds.
  QString project;
  int32_t cut = 0;
  {
    auto heads = Open(data, "FKT_Table", "KZ_FKT_1.DAT");
    auto pos = Open(data, "POS_TXT_Table", "KZ_LTP_1.DAT");
    heads->SetIndexNumber(6);
    for (int s = heads->GetFirst(); s == 0 && project.isEmpty(); s = heads->GetNext()) {
      int count = 0;
      int32_t second = 0;
      // Counts the elements from the head's first position on and remembers where the second one
      // lies, for the direct read below.
      for (TChainWalker w(*pos, heads->FieldValue(QStringLiteral("ERSTEPOS")).toInt()); w.Next();)
        if (++count == 2) second = w.Position();
      // With three elements A, B, C, ending the chain at B leaves C unreachable; with only two,
      // the cut would strand nothing.
      if (count >= 3) {
        project = heads->FieldValue(QStringLiteral("KEY")).trimmed();
        cut = second;
      }
    }
    ASSERT_FALSE(project.isEmpty());
    auto ptx = Open(data, "PTX_Table", "KZ_PTX_1.DAT");
    ptx->ClearBuffer();
    ptx->SetFieldValue(QStringLiteral("KommNr"), ProjectKey(project));
    ptx->SetFieldValue(QStringLiteral("Losnr"), TForm_Controll::LeftJustify(QStringLiteral("01"), 2));
    ptx->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("01"), 10));
    // The expected message repeats this number as 01/01/9876.
    ptx->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(QStringLiteral("9876"), 10));
    ptx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral(" "));
    ptx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    ptx->SetFieldValue(QStringLiteral("Line1"), QStringLiteral("verwaist"));
    ASSERT_EQ(ptx->Insert(), 0);
    // The second element's NAECHST 0: the rest of the chain stands in no chain.
    pos->SetPosition(cut);
    // The record is read before it is changed, so that Update rewrites it with only NAECHST
    // altered.
    ASSERT_EQ(pos->GetDirect(), 0);
    pos->SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
    ASSERT_EQ(pos->Update(), 0);
  }
  const TRun damaged = RunProgram(QStringLiteral(BTRVCHECK_PROGRAM), {data});
  EXPECT_EQ(damaged.Code, 1);
  // The match stops before the record number, which depends on where the insert put the line.
  EXPECT_TRUE(damaged.Output.contains(QStringLiteral("Positionstext 01/01/9876 (Satz "))) << damaged.Output.toStdString();
  EXPECT_TRUE(damaged.Output.contains(QStringLiteral("gehört zu keinem Element des Projekts ") + project));
  EXPECT_TRUE(damaged.Output.contains(QStringLiteral("steht in keiner Kette.")));
  EXPECT_TRUE(damaged.Output.contains(QStringLiteral("Prüfung der Dokumentketten und ihrer Texte, Stücklisten und "
                                                     "Aufmaße ... FEHLER: beschädigte Dokumente gefunden")));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

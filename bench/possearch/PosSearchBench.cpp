// bench_possearch [positions] [rounds]: a document of 2,000 positions (default), median over 5
// rounds (default) of the position search's fragment walk (the dialog shown, events pumped and
// progress shown after every record) against a plain walk of the same chain by Get Direct with
// the same upper-casing and substring tests. Both must find the same hits. Goal: ours at most
// 1.5 x the plain walk.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "PosSearchDlg.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_possearch: %s\n", what);
    std::exit(1);
  }
}

// The vector is taken by value, so sorting it leaves the caller's order alone. It must not be
// empty, which the lower bound of 1 on the rounds ensures; an even count yields the upper of the
// two middle values, so 4 values give v[2].
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const QString kProject = QStringLiteral("9000");

// The chain of positions; returns the first element's position.
int32_t WriteDocument(TVAccess& p, int count) {
  // Position 0 stands for "no record" throughout: it is VOR of the first element, and it ends the
  // walk along NAECHST.
  int32_t first = 0, last = 0;
  for (int i = 1; i <= count; ++i) {
    p.ClearBuffer();
    SetChainKey(p, kProject, QStringLiteral("01"), QStringLiteral("1"), QString::number(i));
    p.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    p.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
    // Only "Kugelventil" contains "ventil", and it falls on every i divisible by 4; "Messing" is
    // missing where i is divisible by 3. For 2,000 positions that makes 500 - 166 = 334 hits for
    // "ventil messing".
    const char* kinds[] = {"Kugelventil", "Rohrbogen", "Umwälzpumpe", "Thermostatkopf"};
    p.SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("%1 DN %2").arg(QString::fromUtf8(kinds[i % 4])).arg(10 + i % 40));
    p.SetFieldValue(QStringLiteral("POSBEZ2"), i % 3 ? QStringLiteral("Messing") : QStringLiteral("Edelstahl"));
    Check(p.Insert() == 0, "insert");
    // A record's position is known only once it has been inserted, so SELBST takes a second write.
    const int32_t self = p.Position();
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
    Check(p.Update() == 0, "update");
    // Linking loads the predecessor into the same buffer, so the new element must be completely
    // written before this step.
    if (last) {
      p.SetPosition(last);
      Check(p.GetDirect() == 0, "read");
      p.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      Check(p.Update() == 0, "link");
    } else {
      first = self;
    }
    last = self;
  }
  return first;
}

// The plain side: Get Direct along NAECHST, the same text preparation and substring tests.
int PlainWalk(TVAccess& p, int32_t start, const QStringList& fragments) {
  int hits = 0;
  const QString key = ProjectKey(kProject).trimmed();
  for (int32_t at = start; at != 0;) {
    p.SetPosition(at);
    // A failed read or a record of another project ends the walk quietly; a chain cut short this
    // way shows up later as a difference in the hit counts.
    if (p.GetDirect() != 0) break;
    if (p.FieldValue(QStringLiteral("KOMMNR")).trimmed() != key) break;
    if (p.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("P")) {
      const QString text = (p.FieldValue(QStringLiteral("POSBEZ1")).trimmed() + QLatin1Char(' ') +
                            p.FieldValue(QStringLiteral("POSBEZ2")).trimmed())
                               .toUpper();
      bool all = true;
      for (const QString& f : fragments) all = all && text.contains(f);
      if (all) ++hits;
    }
    // toInt yields 0 for an empty field, so an element without a successor ends the loop.
    at = p.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
  }
  return hits;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is constructed, so the variable has to be
  // set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi turns text that is not a number into 0, which is raised to 1 here.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir dir;
  Check(dir.isValid(), "temporary folder");
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  const QString data = dir.path() + QStringLiteral("/DATA/BASE/");
  Check(QDir().mkpath(data), "data folder");
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                            servalo::dictionary::AllTableDefinitions().end());
  std::string error;
  Check(servalo::dictionary::WriteDictionaryFiles(data.toStdString(), tables, &error), "dictionary");
  TForm_Controll fc;
  // The global points to a local object, so it is cleared again before main returns.
  FormControll = &fc;
  TVAccess positions;
  Check(fc.OpenTable(20, &positions), "open positions");
  const int32_t start = WriteDocument(positions, count);

  const QString search = QStringLiteral("ventil messing");
  // Upper-cased once here, because PlainWalk looks for the fragments in upper-cased text.
  const QStringList fragments = search.toUpper().split(QLatin1Char(' '));
  std::vector<double> ours, plain;
  int ourHits = -1, plainHits = -1;
  // Both sides run in turn within each round, so a slow phase of the machine tends to hit both.
  for (int r = 0; r < rounds; ++r) {
    {
      TPosSearchDlg d;
      d.SearchKey = ProjectKey(kProject);
      d.StartPosition = start;
      d.show();
      // Showing the dialog and handling its first events stay outside the measured time.
      QApplication::processEvents();
      d.FragSuch->setText(search);
      const auto t = Clock::now();
      d.FragmentSearch();
      ours.push_back(Since(t));
      ourHits = d.HitCount();
    }
    const auto t = Clock::now();
    plainHits = PlainWalk(positions, start, fragments);
    plain.push_back(Since(t));
  }
  Check(ourHits == plainHits, "the two sides found different hits");
  const double a = Median(ours), b = Median(plain);
  // The medians are in seconds and printed in milliseconds; a plain time of 0 prints ratio 0
  // instead of dividing by it.
  std::printf("fragment search over %d positions (%d hits): ours %.2f ms, plain %.2f ms, ratio %.2f (goal 1.5)\n",
              count, ourHits, a * 1e3, b * 1e3, b > 0 ? a / b : 0.0);
  FormControll = nullptr;
  return 0;
}

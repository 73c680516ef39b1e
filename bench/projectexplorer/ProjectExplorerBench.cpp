// bench_projectexplorer [REGISTER_RECORDS [CHAIN_ELEMENTS [ROUNDS]]]
// The explorer's LoadProject into an expanded tree widget against the same register, part-payment
// and tender records read by hand (GetGreaterOrEqual/GetNext, a QFileInfo::exists per document);
// then the "Positionen" tree of a chain against a plain GetDirect walk along NAECHST.
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocExplorerLogic.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRFunctions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

void Check(const char* what, int status) {
  if (status != 0) Fail(what, status);
}

// Builds the item and its whole subtree by recursion, without attaching it to a tree. The caller
// owns the result until addTopLevelItem hands it to the widget. Children are collected first and
// added in one call.
QTreeWidgetItem* Item(const TDocExplorerLogic::TNode& n) {
  auto* i = new QTreeWidgetItem;
  i->setText(0, n.Text);
  if (n.Data) i->setData(0, Qt::UserRole, n.Data);
  QList<QTreeWidgetItem*> children;
  children.reserve(n.Children.size());
  for (const auto& c : n.Children) children << Item(c);
  i->addChildren(children);
  return i;
}

// The smallest of ROUNDS runs, in microseconds.
template <class F>
double Best(int rounds, F&& f) {
  // Interruptions can only lengthen a run, so the smallest time is the one least disturbed. The
  // starting value is larger than any real run and is replaced in the first round.
  double best = 1e18;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    f();
    best = std::min(best, double(t.nsecsElapsed()) / 1000.0);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept, so the run can also be watched on a real
  // display; otherwise it is offscreen. This has to happen before QApplication is constructed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const int registerRecords = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int chainLength = argc > 2 ? std::atoi(argv[2]) : 3000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  // Fewer than 40 register records would give 0 here, and the step registerRecords / linked below
  // would divide by it; the lower bound of 1 prevents that.
  const int linked = std::max(1, registerRecords / 40);  // 500 of 20,000

  QTemporaryDir dir;
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  const QString data = dir.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(data);
  // QFile creates a file but not its folder, so the document folder must exist before the register
  // loop writes into it.
  QDir().mkpath(dir.path() + QStringLiteral("/DATA/DOC"));
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                            servalo::dictionary::AllTableDefinitions().end());
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(data.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TForm_Controll fc;
  FormControll = &fc;
  TVAccess head, zahl, doc, fvk, pos;
  // Each table number is paired with the access that is opened on it; on failure the number is
  // printed in place of a status.
  for (auto [n, c] : {std::pair{17, &head}, {25, &zahl}, {39, &doc}, {86, &fvk}, {20, &pos}})
    if (!fc.OpenTable(n, c)) Fail("open", n);

  const QString project = QStringLiteral("P-1");
  // The register: the project's documents spread among the others, half of them present.
  for (int i = 0; i < registerRecords; ++i) {
    // With 20,000 records the step is 40, so records 0, 40, 80 and so on belong to the project.
    // The others are spread over up to 997 foreign project names.
    const bool ours = i % (registerRecords / linked) == 0;
    doc.ClearBuffer();
    doc.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    doc.SetFieldValue(QStringLiteral("Kommnr"), ours ? project : QStringLiteral("Q-%1").arg(i % 997));
    const QString name = QStringLiteral("d%1").arg(i);
    doc.SetFieldValue(QStringLiteral("Textname"), name);
    doc.SetFieldValue(QStringLiteral("Kategorie"), QStringLiteral("Brief"));
    doc.SetFieldValue(QStringLiteral("datum"), QStringLiteral("45658"));
    doc.SetFieldValue(QStringLiteral("betr1"), QStringLiteral("Heizung"));
    Check("doc insert", doc.Insert());
    // Every second document of the project gets a file: 0, 80 and 160 do, 40 and 120 do not.
    // Existence checks thus meet both outcomes, 250 times each by default. Opening for writing is
    // enough to create the empty file, and the destructor closes it.
    if (ours && (i / (registerRecords / linked)) % 2 == 0) {
      QFile f(TPathHelper::NativePath(ZRFunctions::DocumentPath(ZRFunctions::AddDocExtension(name))));
      if (!f.open(QIODevice::WriteOnly)) Fail("file", -1);
    }
  }
  for (int i = 1; i <= 40; ++i) {
    zahl.ClearBuffer();
    zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    SetChainKey(zahl, project, QString::number(i), QString(), QStringLiteral("T"));
    zahl.SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("26/%1").arg(i));
    zahl.SetFieldValue(QStringLiteral("REDATUM"), QStringLiteral("15.03.24"));
    zahl.SetFieldValue(QStringLiteral("TEILBETRAG"), QStringLiteral("100"));
    // The last of the 40 payments differs from the rest in R_ART: it gets S, the others T.
    zahl.SetFieldValue(QStringLiteral("R_ART"), i == 40 ? QStringLiteral("S") : QStringLiteral("T"));
    Check("payment insert", zahl.Insert());
  }
  for (int i = 1; i <= 20; ++i) {
    fvk.ClearBuffer();
    fvk.SetFieldValue(QStringLiteral("KommNr"), project);
    fvk.SetFieldValue(QStringLiteral("AusNr"), QStringLiteral("A-%1").arg(i));
    fvk.SetFieldValue(QStringLiteral("Datum"), QStringLiteral("05.06.2026"));
    fvk.SetFieldValue(QStringLiteral("Zuschlag"), QStringLiteral("70001"));
    fvk.SetFieldValue(QStringLiteral("AusNrID"), QString::number(i));
    Check("tender insert", fvk.Insert());
  }
  // The chain: a lot, a title every 100 elements, positions.
  int32_t last = 0, first = 0;
  for (int i = 0; i < chainLength; ++i) {
    pos.ClearBuffer();
    // Element 0 is the lot, elements 1, 101, 201 and so on are titles, and the rest are positions.
    const char* kz = i == 0 ? "L" : i % 100 == 1 ? "T" : "P";
    SetChainKey(pos, project, QStringLiteral("01"), QString::number(i / 100 + 1), QString::number(i));
    pos.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    pos.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
    pos.SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("Position %1").arg(i));
    Check("chain insert", pos.Insert());
    const int32_t self = pos.Position();
    // The forward link can be written only when the successor's position is known. Reading the
    // predecessor replaces the buffer, so self is taken before; the next round starts with a
    // cleared buffer.
    if (last) {
      pos.SetPosition(last);
      Check("chain read", pos.GetDirect());
      pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      Check("chain link", pos.Update());
    } else {
      first = self;
    }
    last = self;
  }
  // The head comes last because ERSTEPOS needs the position of the first chain element; this way a
  // single insert suffices.
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  head.SetFieldValue(QStringLiteral("DATUM"), QStringLiteral("01.03.2024"));
  head.SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("26/0001"));
  head.SetFieldValue(QStringLiteral("TRECHNR"), QStringLiteral("3"));
  head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(first));
  Check("head insert", head.Insert());

  // The explorer's tree.
  int nodes = 0;
  // The widget lives inside the measured function, so its construction, the filling, the expanding
  // and its destruction all count. It is never shown, so no painting is included.
  const double explorer = Best(rounds, [&] {
    QTreeWidget tree;
    // With uniform heights the view need not measure every row.
    tree.setUniformRowHeights(true);
    const auto r = TDocExplorerLogic::LoadProject(head, &zahl, &doc, &fvk);
    if (r.Status) Fail("LoadProject", r.Status);
    tree.addTopLevelItem(Item(r.Root));
    tree.expandAll();
    nodes = tree.topLevelItem(0)->childCount();
  });
  // By hand: the same three ranges and a file check per document.
  int handCount = 0;
  const double hand = Best(rounds, [&] {
    // Reset in each round, so that it ends up with the count of one round: by default 40 payments,
    // 250 existing files and 20 tenders, 310 in all.
    handCount = 0;
    // Clearing the buffer keeps values of the previous round's last record out of the start key.
    // The read then begins at the project's first entry and stops at another project or at a
    // status other than 0, such as the end of the table.
    zahl.ClearBuffer();
    zahl.SetIndexNumber(0);
    SetChainKey(zahl, project, QString(), QString(), QString());
    zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    for (int s = zahl.GetGreaterOrEqual(); s == 0 && zahl.FieldValue(QStringLiteral("KOMMNR")).trimmed() == project;
         s = zahl.GetNext())
      ++handCount;
    doc.ClearBuffer();
    doc.SetIndexNumber(4);
    doc.SetFieldValue(QStringLiteral("Kommnr"), project);
    for (int s = doc.GetGreaterOrEqual(); s == 0 && doc.FieldValue(QStringLiteral("Kommnr")).trimmed() == project; s = doc.GetNext()) {
      // The path is built by the same calls that created the files above, so both sides mean the
      // same file.
      const QString file = ZRFunctions::DocumentPath(ZRFunctions::AddDocExtension(doc.FieldValue(QStringLiteral("Textname")).trimmed()));
      handCount += QFileInfo::exists(TPathHelper::NativePath(file)) ? 1 : 0;
    }
    fvk.ClearBuffer();
    fvk.SetIndexNumber(0);
    fvk.SetFieldValue(QStringLiteral("KommNr"), project);
    for (int s = fvk.GetGreaterOrEqual(); s == 0 && fvk.FieldValue(QStringLiteral("KommNr")).trimmed() == project; s = fvk.GetNext())
      ++handCount;
  });
  std::printf("explorer tree: %d register records, %d linked, 40 part payments, 20 tenders (%d top nodes)\n",
              registerRecords, linked, nodes);
  std::printf("  LoadProject + expanded tree %10.0f us\n  by hand                      %10.0f us\n  ratio %.2f\n", explorer,
              hand, explorer / hand);

  // The positions tree.
  TVAccess lot, title, walkView;
  // The plain walk gets an access of its own to table 20, so it does not share the buffer and
  // current record of pos, which PositionTree uses.
  for (auto [n, c] : {std::pair{18, &lot}, {19, &title}, {20, &walkView}})
    if (!fc.OpenTable(n, c)) Fail("open", n);
  const double tree = Best(rounds, [&] {
    QTreeWidget w;
    w.setUniformRowHeights(true);
    const auto r = TDocExplorerLogic::PositionTree(head, pos, lot, title);
    if (r.Status) Fail("PositionTree", r.Status);
    w.addTopLevelItem(Item(r.Root));
    w.expandAll();
  });
  int walked = 0;
  const double plain = Best(rounds, [&] {
    walked = 0;
    // The field is looked up by name once per round, not once per record, which keeps the plain
    // side lean.
    const int naechst = walkView.FieldNumber(QStringLiteral("NAECHST"));
    for (int32_t at = first; at != 0; ++walked) {
      walkView.SetPosition(at);
      // An error ends the program instead of the walk, so a broken chain cannot pass for a fast
      // one. A complete walk counts chainLength elements.
      Check("walk", walkView.GetDirect());
      at = walkView.FieldValue(naechst).trimmed().toInt();
    }
  });
  std::printf("positions tree: %d elements\n  PositionTree + expanded tree %10.0f us\n  GetDirect walk               %10.0f us\n  ratio %.2f\n",
              walked, tree, plain, tree / plain);
  // fc is a local object; the global must not keep pointing to it once main has returned.
  FormControll = nullptr;
  return 0;
}

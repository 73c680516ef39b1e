// (b) The project tree's load: the chain renumbered in one transaction and read into the tree
// model, against 2,000 updates in one transaction and 2,000 reads in plain SQLite.

#include <cstdio>

#include "BTRVTables.h"
#include "EditorTreeBench.h"
#include "PositionTreeModel.h"
#include "TableDesign.h"

namespace editortree {

void RunTreeLoad(TEngineDocument& engine, TPlainDocument& plain, int rounds) {
  btrv::TBTRVTable table;
  table.SetName(QStringLiteral("TreePos"));
  if (!MasterDataTables::DesignFromDefinition(table, "POS_Table")) Stop("layout", 0);
  table.SetTableName(engine.PosFile());
  table.SetKettung(true);
  table.Open();
  // Every element's tree numbers cleared (not timed), so that the renumbering writes them all,
  // as after an insert near the start of the document.
  auto clearNumbers = [&] {
    TVAccess& p = *engine.Pos;
    p.SetIndexNumber(0);
    for (int s = p.GetFirst(); s == 0; s = p.GetNext()) {
      p.SetFieldValue(QStringLiteral("ID"), QStringLiteral("0"));
      p.SetFieldValue(QStringLiteral("Parent"), QStringLiteral("0"));
      if (int u = p.Update(); u != 0) Stop("clear", u);
    }
  };
  TPositionTreeModel model;
  auto load = [&] {
    std::vector<TPositionTreeNode> nodes;
    if (int s = LoadPositionChain(table, uint32_t(engine.First), nodes); s != 0) Stop("tree load", s);
    const size_t n = nodes.size();
    model.SetNodes(std::move(nodes));
    return n;
  };
  double ours = 1e9, reload = 1e9, theirs = 1e9;
  size_t loaded = 0;
  for (int r = 0; r < rounds; ++r) {
    clearNumbers();
    auto start = Clock::now();
    loaded = load();
    ours = std::min(ours, Seconds(start));
    start = Clock::now();
    load();
    reload = std::min(reload, Seconds(start));

    start = Clock::now();
    plain.Exec("BEGIN");
    for (int64_t id : plain.Ids) {
      std::vector<uint8_t> row = plain.Read(id);
      row[100] = uint8_t(id + r);
      plain.Write(id, row);
    }
    plain.Exec("COMMIT");
    for (int64_t id : plain.Ids) plain.Read(id);
    theirs = std::min(theirs, Seconds(start));
  }
  if (loaded != plain.Ids.size()) Stop("elements", int(loaded));
  std::printf("(b) tree load, %zu elements renumbered: ours %.3f s, plain %.3f s, ratio %.2f\n", loaded, ours, theirs,
              ours / theirs);
  std::printf("    for information: a reload with nothing to renumber %.3f s, ratio %.2f\n", reload, reload / theirs);
}

}  // namespace editortree

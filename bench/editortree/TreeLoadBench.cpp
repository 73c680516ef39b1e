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
  TPositionTreeModel model;
  double ours = 1e9, theirs = 1e9;
  size_t loaded = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    std::vector<TPositionTreeNode> nodes;
    if (int s = LoadPositionChain(table, uint32_t(engine.First), nodes); s != 0) Stop("tree load", s);
    loaded = nodes.size();
    model.SetNodes(std::move(nodes));
    ours = std::min(ours, Seconds(start));

    start = Clock::now();
    plain.Exec("BEGIN");
    for (int64_t id : plain.Ids) {
      std::vector<uint8_t> row = plain.Read(id);
      row[100] = uint8_t(id);
      plain.Write(id, row);
    }
    plain.Exec("COMMIT");
    for (int64_t id : plain.Ids) plain.Read(id);
    theirs = std::min(theirs, Seconds(start));
  }
  if (loaded != plain.Ids.size()) Stop("elements", int(loaded));
  // For information: the renumbering alone, and the DataSet walk with its field reads.
  double renumber = 1e9, walk = 1e9;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    table.SetFirstOFS(uint32_t(engine.First));
    table.RenumberKettung();
    renumber = std::min(renumber, Seconds(start));
    start = Clock::now();
    int n = 0;
    for (table.First(); !table.Eof(); table.Next()) n += table.FieldByName(QStringLiteral("ID")).AsInteger() > 0;
    walk = std::min(walk, Seconds(start));
  }
  std::printf("    of it: renumbering %.3f s, chain walk %.3f s\n", renumber, walk);
  std::printf("(b) tree load, %zu elements: ours %.3f s, plain %.3f s, ratio %.2f\n", loaded, ours, theirs,
              ours / theirs);
}

}  // namespace editortree

/*
 * Resolves a maintenance file number to a layout name, designs the caller's table from that layout
 * and opens it through the data module. OpenWartTable drives the sequence. For a layout with a
 * variable part it first makes sure the file exists, because the table's own design cannot
 * describe that part.
 */
#include "WartTables.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DataFileCatalogue.h"
#include "DatenModulBtrieve.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "TableDesign.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// One dtNote or dtLVar field is enough; a layout without fields gives false.
bool HasVariablePart(const servalo::dictionary::TTableDef& def) {
  for (const auto& f : def.Fields)
    if (f.DataType == servalo::dictionary::dtNote || f.DataType == servalo::dictionary::dtLVar) return true;
  return false;
}

// A file with a variable part is created by the record-access control from the data root's
// dictionary, which holds the whole layout.
void CreateWithVariablePart(const QString& definition, const QString& path, unsigned number) {
  TVAccess creator;
  creator.SetRefreshLocations(false);
  creator.SetDdfPath(btrv::NativeFileName(BTRVI::DataDir));
  creator.SetTableName(definition);
  creator.SetLocation(btrv::NativeFileName(path));
  creator.SetPageSize(btrv::TDM_Btrieve::CreatePageSize(number));
  creator.SetCreateFlag(cfDataCompression, true);
  creator.SetCompressionParameter(5);
  const int status = creator.Create(0);
  // The throw leaves OpenWartTable before its open, so a failed creation never reaches
  // OpenTableByNumber.
  if (status != 0)
    throw std::runtime_error(QStringLiteral("Die Datei %1 konnte nicht angelegt werden (Status %2).")
                                 .arg(path)
                                 .arg(status)
                                 .toStdString());
}

}  // namespace

QString WartTableDefinition(unsigned number) {
  const char* name = nullptr;
  if (number == 83) {
    name = "WN_DZU";
  } else if (const TDataFileEntry* entry = DataFileCatalogue::Find(int(number))) {
    name = entry->TableDefinition;
  }
  // A catalogue entry whose layout is not compiled in counts as unknown too, so a non-empty result
  // can always be found again.
  if (!name || !servalo::dictionary::FindTableDefinition(name)) return {};
  return QString::fromLatin1(name);
}

void OpenWartTable(btrv::TDM_Btrieve& module, unsigned number, btrv::TBTRVTable& table) {
  // 82 ends in the same exception as an unknown number, whatever the catalogue holds for it.
  const QString definition = number == 82 ? QString() : WartTableDefinition(number);
  if (definition.isEmpty())
    throw std::runtime_error(
        QStringLiteral("Für die Dateinummer %1 ist kein Satzaufbau bekannt.").arg(number).toStdString());
  if (table.Active()) table.Close();
  table.SetTableName(QString());
  MasterDataTables::DesignFromDefinition(table, definition.toStdString());
  table.SetDatabase(&module.BTRVDatabase1);
  const servalo::dictionary::TTableDef* def = servalo::dictionary::FindTableDefinition(definition.toStdString());
  if (HasVariablePart(*def)) {
    const QString path = module.FilePathForNumber(number, table);
    const QString native = btrv::NativeFileName(path);
    // An existing file is left as it is, and an empty path skips creation and leaves the outcome
    // to the open below.
    if (!native.isEmpty() && !QFileInfo::exists(native)) CreateWithVariablePart(definition, path, number);
  }
  module.OpenTableByNumber(number, table);
}

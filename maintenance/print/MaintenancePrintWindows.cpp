#include "MaintenancePrintWindows.h"

#include "DatenModulRich.h"
#include "EditorCalls.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "WartDocDrk.h"
#include "WartKDSDrk.h"
#include "WartRecDrk.h"
#include "WartVerDrk.h"
#include "WartWordDrk.h"
#include "Wartungsdruck.h"
#include "msWordMerge.h"

#include <QTextEdit>

#include <memory>

namespace {

// The page editor's text templates: one module for each template, filled for the document's
// maintenance object; a template that cannot be filled stays as it was loaded, with a message.
void MergeTemplate(TTemplateMergeCall& call) {
  auto* edit = qobject_cast<QTextEdit*>(call.Editor);
  if (!edit) return;
  QString error;
  try {
    TDataModuleRich module;
    if (module.MergeRecord(call.EntryNr, call.FaultNr, call.ProjNr, call.StOrtNr, call.AnlNr, call.VertragNr,
                           edit->document()) == TDataModuleRich::TMergeResult::Ok)
      return;
    error = module.ErrorText();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  call.Failed = true;
  Messages::ShowError(QStringLiteral("Die Felder der Textvorlage konnten nicht gefüllt werden: ") + error);
}

// The Word merge of a list (the device list for serial letters): its columns and rows as the
// data set, the list's own names kept.
bool RunListMerge(QWidget* owner, TWordMergeCall& call) {
  TMemDataSet data(false);
  try {
    for (const QString& name : call.FieldNames) data.AddField(name, TMemFieldType::String);
    data.Open();
    for (const QStringList& row : call.Rows) {
      const int r = data.Append();
      for (int c = 0; c < data.FieldCount() && c < row.size(); ++c) data.SetValue(r, c, row[c]);
    }
  } catch (const EMemDataSetError& e) {
    Messages::ShowError(QStringLiteral("Die Seriendruckdaten konnten nicht erstellt werden: ") + e.Message());
    return false;
  }
  TMemDataSource source{&data};
  TmsWordMerge merge(owner);
  merge.DataSource = &source;
  merge.OutputFile = call.OutputFile;
  merge.Delimiter = call.Delimiter == QLatin1Char('\t') ? zrsTab : zrsComma;
  return merge.RunAction(call.Action);
}

}  // namespace

void RegisterMaintenancePrint(TWindowOpener* opener) {
  RegisterWartRecDruck(opener);
  SetTemplateMerge(MergeTemplate);
  RegisterWartVERDruck();
  RegisterWartKDSDruck();
  SetWordMergeRunner(RunListMerge);
  RegisterWartWordDruck();
  RegisterWartDruck(opener);
  RegisterWartDOCDruck(opener);
}

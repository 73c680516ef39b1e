/*
 * Connects the form designer to its modal dialogs. The element's class selects a dialog, which
 * receives the element and its surroundings before it runs. Band copy and form options run on the
 * whole report and answer from the dialog's own record of changes, not from its exit code.
 */
#include "DesignerDialogs.h"

#include "FormDesOpt.h"
#include "ZRDesignDial.h"
#include "ZRDesignDialC.h"
#include "ZRLabel.h"

namespace DesignerDialogs {

// qobject_cast also matches derived classes, so the first match in this order decides.
TElementDialogKind ElementDialogKind(const report::TStreamComponent* element) {
  if (!element) return TElementDialogKind::None;
  if (qobject_cast<const TZRLabel*>(element)) return TElementDialogKind::Text;
  if (qobject_cast<const TZRShape*>(element)) return TElementDialogKind::Shape;
  if (qobject_cast<const TZRSysData*>(element)) return TElementDialogKind::SysData;
  if (qobject_cast<const TZRExpr*>(element)) return TElementDialogKind::Expr;
  if (qobject_cast<const TZRRichText*>(element)) return TElementDialogKind::RichText;
  return TElementDialogKind::None;
}

bool IsDesignElement(const report::TStreamComponent* c) {
  // Barcodes are refused first, because a barcode class derived from an accepted class would pass
  // the casts below.
  if (!c || qobject_cast<const TZRBarcode*>(c)) return false;
  return qobject_cast<const TZRLabel*>(c) || qobject_cast<const TZRImage*>(c) || qobject_cast<const TZRExpr*>(c) ||
         qobject_cast<const TZRRichText*>(c) || qobject_cast<const TZRShape*>(c) || qobject_cast<const TZRSysData*>(c);
}

bool EditElement(QWidget* parent, report::TQRPrintable* element, TZRHostForm* hostForm, TVAccess* categoryTable,
                 const QString& category) {
  std::unique_ptr<TElementDialog> dialog;
  switch (ElementDialogKind(element)) {
    case TElementDialogKind::Text: dialog = std::make_unique<TQRTextDialog>(parent); break;
    case TElementDialogKind::Shape: dialog = std::make_unique<TZRShapeDialog>(parent); break;
    case TElementDialogKind::SysData: dialog = std::make_unique<TZRSysDataDialog>(parent); break;
    case TElementDialogKind::Expr: dialog = std::make_unique<TZRExprDialog>(parent); break;
    case TElementDialogKind::RichText: dialog = std::make_unique<TZRRTDialog>(parent); break;
    // Returns before the dialog pointer, still null in this case, is used.
    case TElementDialogKind::None: return false;
  }
  dialog->SetElement(element);
  dialog->SetReport(hostForm);
  dialog->SetTableControl(categoryTable);
  dialog->SetCategory(category);
  return dialog->exec() == QDialog::Accepted;
}

bool CopyBands(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, const TDesignerHooks& hooks,
               std::optional<QPoint> at, const QString& directory) {
  TZRCopyForm dialog(parent, report, hostForm, hooks);
  dialog.FileMask = QStringLiteral("*.W*");
  dialog.Directory = directory;
  // Without a position the placement is left to Qt.
  if (at) dialog.move(*at);
  dialog.exec();
  return dialog.Copied();
}

bool FormOptions(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, const TDesignerHooks& hooks,
                 std::optional<QPoint> at) {
  TZRFormDesOpt dialog(parent, report, hostForm, hooks);
  if (at) dialog.move(*at);
  dialog.exec();
  // The exit code of exec() is ignored: changes are made while the dialog is open, so closing it
  // does not undo them.
  return dialog.Logic().Changed();
}

}  // namespace DesignerDialogs

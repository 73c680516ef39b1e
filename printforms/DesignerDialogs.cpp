#include "DesignerDialogs.h"

#include "ZRLabel.h"

namespace DesignerDialogs {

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
  if (!c || qobject_cast<const TZRBarcode*>(c)) return false;
  return qobject_cast<const TZRLabel*>(c) || qobject_cast<const TZRImage*>(c) || qobject_cast<const TZRExpr*>(c) ||
         qobject_cast<const TZRRichText*>(c) || qobject_cast<const TZRShape*>(c) || qobject_cast<const TZRSysData*>(c);
}

bool EditElement(QWidget*, report::TQRPrintable*, TZRHostForm*, TVAccess*, const QString&) { return false; }

bool CopyBands(QWidget*, TZRQuickRep*, TZRHostForm*, const TDesignerHooks&, std::optional<QPoint>, const QString&) {
  return false;
}

bool FormOptions(QWidget*, TZRQuickRep*, TZRHostForm*, const TDesignerHooks&, std::optional<QPoint>) { return false; }

}  // namespace DesignerDialogs

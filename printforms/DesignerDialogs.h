#pragma once
// What the form designer calls of its dialogs: the element dialogs (one per element class),
// the band copy dialog and the form options dialog. Each runs modally and frees itself; each
// answers whether it changed the form, so the designer can track unsaved changes.
//
// The designer keeps its design controller detached while a dialog runs and gives every
// element its double-click action, hint and size flags again afterwards (band copy).

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TVAccess;
class TZRHostForm;
class TZRQuickRep;

namespace report {
class TStreamComponent;
class TQRPrintable;
}  // namespace report

namespace DesignerDialogs {

// The dialog an element opens on a double-click.
enum class TElementDialogKind {
  None,      // no dialog (images, barcodes, anything else)
  Text,      // TZRLabel, TZRDBLabel: "DB/Text-Feld"
  Shape,     // TZRShape: "Figur"
  SysData,   // TZRSysData: "Datum Zeit Blatt"
  Expr,      // TZRExpr: "Rechenfeld"
  RichText,  // TZRRichText: "TextBox"
};
TElementDialogKind ElementDialogKind(const report::TStreamComponent* element);

// The elements the options dialog moves and aligns: labels, images, calculated fields,
// database fields, text boxes, shapes and system data (never bands, reports or barcodes).
bool IsDesignElement(const report::TStreamComponent* component);

// Opens the element's dialog modally. `categoryTable` is the table control of the form's
// category (nullptr for a category without table), `category` the category text (the
// report's `DBName`). True when the user took the settings over ("&Übernahme"), which is
// the only way a dialog writes into the element. Elements without a dialog: false at once.
bool EditElement(QWidget* parent, report::TQRPrintable* element, TZRHostForm* hostForm, TVAccess* categoryTable,
                 const QString& category);

// What the band copy and the options dialog need of the designer. Every member may stay
// empty; the defaults work on the stored properties alone.
struct TDesignerHooks {
  // Whether an element is marked (default: its "Signed" property).
  std::function<bool(const report::TQRPrintable* element)> IsMarked;
  // Clears an element's mark and restores its own colour (default: "Signed" off).
  std::function<void(report::TQRPrintable* element)> Unmark;
  // After element bounds were changed, so the design view repaints.
  std::function<void()> Changed;
  // A unique component name for a new component of a class in the host form (default: the
  // class name without its leading "T" plus the first free number).
  std::function<QString(const QByteArray& className)> NewName;
};

// "Bänder kopieren": copies bands with their elements from other form files of `directory`
// (empty: the forms directory) matching "*.W*" into `report`; new bands and elements belong
// to `hostForm`. `at`: the dialog's top left corner on the screen. True when a band was
// copied.
bool CopyBands(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, const TDesignerHooks& hooks = {},
               std::optional<QPoint> at = std::nullopt, const QString& directory = QString());

// "Formular Optionen": shifts, aligns and sizes the elements of `report` in `hostForm`;
// `hooks.Changed` is called after every take-over of new bounds. True when bounds changed.
bool FormOptions(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, const TDesignerHooks& hooks = {},
                 std::optional<QPoint> at = std::nullopt);

}  // namespace DesignerDialogs

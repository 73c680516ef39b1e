#pragma once
// The page editor's side of bench_pageeditor: what the program itself does, timed the way a user
// sees it. RunPageEditor is filled by the page editor's code; until then it reports Built false
// and the benchmark prints the plain side only.

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <map>

namespace bench {

// Widgets counted by the Qt class each one is built on (QFrame, QLabel, QTextEdit, ...).
using TWidgetCensus = std::map<QString, int>;

// The nearest Qt class of the widget's class chain.
inline QString QtBaseClass(const QWidget* w) {
  for (const QMetaObject* m = w->metaObject(); m; m = m->superClass()) {
    const QString name = QString::fromLatin1(m->className());
    if (name.startsWith(QLatin1Char('Q'))) return name;
  }
  return QStringLiteral("QWidget");
}

// The census of every widget below root (root itself not counted).
inline TWidgetCensus CountWidgets(const QWidget* root) {
  TWidgetCensus c;
  for (const QWidget* w : root->findChildren<QWidget*>()) ++c[QtBaseClass(w)];
  return c;
}

struct TPageEditorRun {
  bool Built = false;          // false: the page editor side is not there yet
  double OpenSeconds = 0;      // (a) OpenProject until page 1 has been painted
  double LastPageSeconds = 0;  // (b) after the pass, "let&zte Seite" until that page has been painted
  TWidgetCensus FirstPage;     // the widgets of the work page while page 1 is shown
  TWidgetCensus LastPage;      // and while the last page is shown
};

// One round: a page editor over the data root in BTRVI (FormControll set) opens the project as
// "&Bearbeiten" does (the selection and the document choice answered by hooks: the invoice),
// page 1 is painted (the work page grabbed once), the layout pass runs to its end, then
// "let&zte Seite" is clicked and that page painted; the editor is closed afterwards (untimed).
TPageEditorRun RunPageEditor(const QString& project);

}  // namespace bench

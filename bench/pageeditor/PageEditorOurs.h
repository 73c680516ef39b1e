#pragma once
// The page editor's side of bench_pageeditor: what the program itself does, timed the way a user
// sees it. A run that cannot open the document reports Built false and the benchmark prints the
// plain side only.

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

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

// The census of the widgets below root (root itself not counted). The inner parts a composite Qt
// widget makes for itself (a text edit's viewport and scroll bars, a spin box's line edit) are
// not counted: the plain side's widget of that class makes them too.
inline void CountWidgetsInto(const QWidget* parent, TWidgetCensus& c) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    ++c[QtBaseClass(w)];
    if (!w->inherits("QAbstractScrollArea") && !w->inherits("QAbstractSpinBox") && !w->inherits("QComboBox"))
      CountWidgetsInto(w, c);
  }
}
inline TWidgetCensus CountWidgets(const QWidget* root) {
  TWidgetCensus c;
  CountWidgetsInto(root, c);
  return c;
}

struct TPageEditorRun {
  bool Built = false;          // false: the document did not open (the reason is on stderr)
  double OpenSeconds = 0;      // (a) OpenProject until page 1 has been painted
  double LastPageSeconds = 0;  // (b) after the pass, "let&zte Seite" until that page has been painted
  TWidgetCensus FirstPage;     // the widgets of the work page while page 1 is shown
  TWidgetCensus LastPage;      // and while the last page is shown
  // The records of the editor's own layout entries of page 1 and of the last page (read after
  // the pass, untimed): the plain side reads and measures the same ones.
  std::vector<int32_t> FirstRecords, LastRecords;
};

// One round: a page editor over the data root in BTRVI (FormControll set) opens the project as
// "&Bearbeiten" does (the selection and the document choice answered by hooks: the invoice),
// page 1 is painted (the work page grabbed once), the layout pass runs to its end, then
// "let&zte Seite" is clicked and that page painted; the editor is closed afterwards (untimed).
TPageEditorRun RunPageEditor(const QString& project);

}  // namespace bench

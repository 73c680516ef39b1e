/*
 * Builds a report form for tests as form text, with a subtotal band and a summary band, and
 * compiles it into a form setup. Element tables are turned into text one object at a time, and two
 * switches decide whether the discount lines and the subtotal field are present. Independent
 * helpers list the shipped document forms, format an amount as the labels do, and describe a
 * widget as one string for comparisons.
 */
#include "ZRSumFormsFixture.h"

#include <QLabel>
#include <QLineEdit>

#include <vector>

#include "DefaultForms.h"
#include "ZRLabel.h"

namespace {

// One element of a band. An empty VarName means that no such property is written; Caption is UTF-8
// and is ignored for shapes.
struct TSumElem {
  const char* Class;
  const char* VarName;
  int Left, Top, Width;
  const char* Caption;
};

QString SumElementText(const TSumElem& e, int n) {
  QString s = QStringLiteral("      object S%1: %2\n").arg(n).arg(QString::fromLatin1(e.Class));
  // A height of 1 also serves as the mark for a line: shapes return early below, without caption,
  // font or variable.
  const int height = QString::fromLatin1(e.Class) == QLatin1String("TZRShape") ? 1 : 17;
  s += QStringLiteral("        Left = %1\n        Top = %2\n        Width = %3\n        Height = %4\n")
           .arg(e.Left)
           .arg(e.Top)
           .arg(e.Width)
           .arg(height);
  if (height == 1) return s + QStringLiteral("        Shape = qrsHorLine\n      end\n");
  // The caption goes between single quotes unescaped, so it must not contain one. A percent sign
  // as in "MwSt %" does no harm, because the finished piece is appended and never passes through
  // arg() again.
  s += QStringLiteral("        Caption = '%1'\n").arg(QString::fromUtf8(e.Caption));
  s += QStringLiteral("        Font.Height = -13\n        Font.Name = 'Arial'\n        ParentFont = False\n");
  if (*e.VarName) s += QStringLiteral("        VarName = '%1'\n").arg(QString::fromLatin1(e.VarName));
  if (QString::fromLatin1(e.Class) == QLatin1String("TZRDBLabel"))
    s += QStringLiteral("        Format = '##,###,###.##'\n");
  return s + QStringLiteral("      end\n");
}

}  // namespace

TFormSetup SummaryForm(bool discountLines, bool subtotalField) {
  // A label and its value share the same Top. In the right-hand block the rows from 82 on stay
  // where they are in both variants, leaving a gap after the net amount at 6.
  std::vector<TSumElem> summary = {
      {"TZRShape", "", 400, 117, 318, ""},           {"TZRShape", "", 604, 136, 114, ""},
      {"TZRShape", "", 604, 138, 114, ""},           {"TZRShape", "", 400, 63, 318, ""},
      {"TZRShape", "", 400, 0, 318, ""},             {"TZRLabel", "", 400, 6, 200, "Nettobetrag"},
      {"TZRDBLabel", "SumNettoPreis", 604, 6, 114, "SumNettoPreis"},
      {"TZRLabel", "x_MwStProz", 400, 82, 200, "MwSt %"},
      {"TZRDBLabel", "SumMwStProz", 604, 82, 114, "SumMwStProz"},
      {"TZRLabel", "x_MwSt", 400, 100, 200, "MwSt"},
      {"TZRDBLabel", "SumMwSt", 604, 100, 114, "SumMwSt"},
      {"TZRLabel", "x_Gesamtbetrag", 400, 118, 200, "Gesamtbetrag"},
      {"TZRDBLabel", "SumBruttoPreis", 604, 118, 114, "SumBruttoPreis"},
      {"TZRLabel", "", 60, 6, 200, "Brutto"},
      {"TZRDBLabel", "SumBruttoSum", 264, 6, 114, "SumBruttoSum"},
      {"TZRLabel", "", 60, 24, 200, "Netto (ermäßigt)"},
      {"TZRDBLabel", "SumNettoPreis7", 264, 24, 114, "SumNettoPreis7"},
      {"TZRLabel", "", 60, 42, 200, "MwSt % (ermäßigt)"},
      {"TZRDBLabel", "SumMwStProz7", 264, 42, 114, "SumMwStProz7"},
      {"TZRLabel", "", 60, 60, 200, "MwSt (ermäßigt)"},
      {"TZRDBLabel", "SumMwSt7", 264, 60, 114, "SumMwSt7"},
      {"TZRLabel", "", 60, 78, 200, "Brutto (ermäßigt)"},
      {"TZRDBLabel", "SumBruttoSum7", 264, 78, 114, "SumBruttoSum7"},
      {"TZRLabel", "", 60, 96, 200, "Gesamtbetrag EUR"},
      {"TZRDBLabel", "SumBruttoPreisEUR", 264, 96, 114, "SumBruttoPreisEUR"},
  };
  // Fills that gap with three rows, 18 apart, at 28, 46 and 64, so nothing else has to move.
  if (discountLines)
    for (const TSumElem& e : std::vector<TSumElem>{
             {"TZRLabel", "_NachlassProz", 400, 28, 200, "Nachlass %"},
             {"TZRDBLabel", "NachlassProz", 604, 28, 114, "NachlassProz"},
             {"TZRLabel", "_NachlassWert", 400, 46, 200, "Nachlass"},
             {"TZRDBLabel", "NachlassWert", 604, 46, 114, "NachlassWert"},
             {"TZRLabel", "_Zwischensumme", 400, 64, 200, "Zwischensumme"},
             {"TZRDBLabel", "SumZwischen1", 604, 64, 114, "SumZwischen1"}})
      summary.push_back(e);
  std::vector<TSumElem> subtotal = {{"TZRShape", "", 536, 0, 182, ""},
                                    {"TZRLabel", "", 202, 4, 330, "Zwischensumme"}};
  // Without the field the band still prints its line and the caption "Zwischensumme", but has no
  // value element.
  if (subtotalField) subtotal.push_back({"TZRDBLabel", "Zwischensumme", 626, 4, 92, "Zwischensumme"});

  QString s = QStringLiteral("object ReportForm: TZRHostForm\n  object QuickRep1: TZRQuickRep\n");
  int n = 0;
  // Appends one band to s. The counter n is captured by reference and runs on across bands, so
  // object names stay unique: with the subtotal field the first band uses S1 to S3 and the summary
  // starts at S4.
  auto band = [&](const char* name, const char* hint, const char* type, int height, const std::vector<TSumElem>& elems) {
    s += QStringLiteral("    object %1: TQRBand\n      Height = %2\n      Hint = '%3'\n      BandType = %4\n"
                        "      Color = clWhite\n")
             .arg(QString::fromLatin1(name))
             .arg(height)
             .arg(QString::fromLatin1(hint))
             .arg(QString::fromLatin1(type));
    for (const TSumElem& e : elems) s += SumElementText(e, ++n);
    s += QStringLiteral("    end\n");
  };
  band("ZwSummaryBand", "ZwSummary", "rbDetail", 24, subtotal);
  band("DocSummaryBand", "DocSummary", "rbSummary", 246, summary);
  // Closes QuickRep1 and ReportForm, opened before the bands.
  s += QStringLiteral("  end\nend\n");
  // Both switches go into the name, so the four variants differ: discount lines without subtotal
  // field gives "Summen10.FDC".
  return MakeSetup(CompileFormText(s), QStringLiteral("Summen%1%2.FDC").arg(int(discountLines)).arg(int(subtotalField)));
}

QStringList ShippedDocumentForms() {
  QStringList forms;
  // Keeps the order of the default names and accepts the extension in any case.
  for (const QString& name : DefaultFormNames())
    if (name.endsWith(QLatin1String(".FDC"), Qt::CaseInsensitive)) forms << name;
  return forms;
}

// Uses the same pattern as the value fields above; blanks around the number are cut so that it
// compares with plain text.
QString ZRLabel_FormatAmount(double value) {
  return ZRLabel::FormatNumber(QStringLiteral("##,###,###.##"), value).trimmed();
}

// Gives for example "Name 'Text' 604,6 114x17", with the position relative to the parent. A widget
// that is neither label nor line edit shows empty quotes. The widget must not be null.
std::string WidgetText(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
  return (w->objectName() + QStringLiteral(" '") + text + QStringLiteral("' ") +
          QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height()))
      .toStdString();
}

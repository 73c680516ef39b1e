// Currency display of the record-access text controls, and the fonts and scaling of a window's
// controls.
//
// Amounts are shown and written with the program's money rounding (half away from zero on the
// decimal text), so that 2,675 typed becomes 2,68 and not the 2,67 of its binary value.
//
// The program's own entry controls live in the controls library, which builds on this one;
// they are recognised here by their class names in the meta-object system, so that the core
// needs none of their headers.
#include "FormControll.h"

#include "BTRVIParams.h"
#include "ConvertError.h"
#include "GermanFormat.h"
#include "TVABoundControls.h"
#include "TVAccess.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QTabBar>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

const QString AmountChars = QStringLiteral("0123456789,");

// The text control takes part in the currency display: format "Fixed".
TVAText* FixedText(QWidget* control) {
  auto* text = qobject_cast<TVAText*>(control);
  if (!text || text->Format().compare(QLatin1String("Fixed"), Qt::CaseInsensitive) != 0) return nullptr;
  return text;
}

QChar Kind(const QWidget* control) {
  const QString name = control->objectName();
  return name.isEmpty() ? QChar() : name.at(0);
}

bool IsCurrencyKind(QChar kind) {
  return kind == QLatin1Char('P') || kind == QLatin1Char('W') || kind == QLatin1Char('Z');
}

TVAccess* AccessOf(TVAccess* access, TVAText* control) { return access ? access : control->Binding().VAccess(); }

// The field's current value, padding blanks removed; false when there is no field to read.
bool ReadField(TVAccess* access, TVAText* control, QString& text) {
  TVAccess* a = AccessOf(access, control);
  if (!a || control->DataField().trimmed().isEmpty()) return false;
  text = a->FieldValue(control->DataField()).trimmed();
  return true;
}

// The text shown, set only where it differs (or the user's own text stands there).
void SetShownText(TVAText* control, const QString& text) {
  if (control->isModified() || control->text() != text) control->setText(text);
}

bool BoundTo(TVAText* control, const TVAccess* access) {
  if (!access) return false;
  if (control->Binding().VAccess() == access) return true;
  const QString name = access->objectName();
  return !name.isEmpty() && control->AccessName().compare(name, Qt::CaseInsensitive) == 0;
}

// The program's entry controls (controls library) that take the entry-field font.
bool IsProgramEntryControl(const QWidget* w) {
  static const char* const kClasses[] = {"TZRStringEdit", "TZRNumericEdit", "TZRMaskEdit",
                                         "TZRSpinEdit",   "TZRComboBox",    "TZRDateEdit"};
  for (const char* name : kClasses)
    if (w->inherits(name)) return true;
  return false;
}

// A control whose child widgets are its own parts (buttons, inner edits, view ports), not
// controls placed on the window.
bool IsCompound(const QWidget* w) {
  if (qobject_cast<const QScrollArea*>(w)) return false;  // holds placed controls
  return IsProgramEntryControl(w) || qobject_cast<const TVAText*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w);
}

bool IsTabPage(const QWidget* w) {
  const QWidget* stack = w->parentWidget();
  return stack && qobject_cast<const QStackedWidget*>(stack) && qobject_cast<const QTabWidget*>(stack->parentWidget());
}

void ApplyFont(QWidget* w, const TFontData& data, QPalette::ColorRole role) {
  QFont font = w->font();
  if (!data.Name.isEmpty()) font.setFamily(data.Name);
  if (data.Size > 0) font.setPointSize(data.Size);
  font.setBold(data.Bold);
  font.setItalic(data.Italic);
  font.setUnderline(data.Underline);
  font.setStrikeOut(data.StrikeOut);
  w->setFont(font);
  QPalette palette = w->palette();
  palette.setColor(role, data.ToQColor());
  w->setPalette(palette);
}

void ApplyFontSize(QWidget* w, int size) {
  QFont font = w->font();
  font.setPointSize(size);
  w->setFont(font);
}

bool TakesScaledFont(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QToolButton*>(w) ||
         qobject_cast<const QLabel*>(w) || qobject_cast<const QTabWidget*>(w) || qobject_cast<const TVAText*>(w) ||
         qobject_cast<const TVAList*>(w) || qobject_cast<const TVACheck*>(w);
}

// The splitter's first part gets Position, the second what the first gives up or takes.
void SetSplitterPosition(QSplitter* splitter, int position) {
  QList<int> sizes = splitter->sizes();
  if (sizes.size() < 2 || position < 0) return;
  const int pair = sizes[0] + sizes[1];
  sizes[0] = std::min(position, pair);
  sizes[1] = pair - sizes[0];
  splitter->setSizes(sizes);
}

// Whether the control's bounds are its own to scale: it lies on a plain container without a
// layout. A layout, a splitter or a compound control places its children itself on every
// resize; scaled bounds would only fight it (such children still get the scaled font).
bool FreelyPlaced(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  if (!p) return false;
  if (p->layout()) return false;
  static const char* const kPlain[] = {"QWidget", "QFrame", "QGroupBox"};
  const char* cls = p->metaObject()->className();
  for (const char* plain : kPlain)
    if (qstrcmp(cls, plain) == 0) return true;
  return false;
}

}  // namespace

QList<QWidget*> TForm_Controll::FormControls(QWidget* form) {
  QList<QWidget*> controls;
  if (!form) return controls;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p && p != form && !inner; p = p->parentWidget()) inner = IsCompound(p);
    if (!inner) controls << w;
  }
  return controls;
}

double TForm_Controll::CurrencyTextValue(const QString& text) {
  const QString amount = FilterChars(text, AmountChars);
  // A sign without digits is no amount either.
  if (amount.isEmpty() || amount == QLatin1String("-")) return 0;
  return GermanFormat::StrToFloat(amount);
}

bool TForm_Controll::FormatFieldControl(TVAccess* access, bool convert, QWidget* control) {
  TVAText* text = FixedText(control);
  if (!text) return false;
  QString value;
  if (!ReadField(access, text, value)) return false;
  // Every positioning formats every currency field, and a line edit lays out each text it is
  // given: the value is taken as the control would hold it, and only the final text is set.
  if (!text->inputMask().isEmpty()) {
    text->setText(value);
    value = text->text();
  } else if (value.size() > text->maxLength()) {
    value.truncate(text->maxLength());
  }
  double amount = 0;
  try {
    amount = CurrencyTextValue(value);
  } catch (...) {
    SetShownText(text, value);  // a text that is no amount stays shown as it stands
    throw;
  }
  QString shown;
  switch (Kind(text).unicode()) {
    case 'P':
      shown = GermanFormat::FormatFixed(Round2(amount), 2);
      break;
    case 'W':
      if (convert && BTRVI::EuroKurs != 0) amount /= BTRVI::EuroKurs;
      shown = GermanFormat::FormatFixed(Round2(amount), 2);
      break;
    case 'Z':
      shown = GermanFormat::FormatFixed(Round2(amount), 2, true);
      break;
    default:
      SetShownText(text, value);
      return true;
  }
  SetShownText(text, shown.rightJustified(text->Digits(), QLatin1Char(' ')));
  return true;
}

void TForm_Controll::FormatCurrencyControls(TVAccess* access, bool convert, const QList<QWidget*>& controls) {
  for (QWidget* w : controls) {
    if (!w || !IsCurrencyKind(Kind(w))) continue;
    if (auto* text = qobject_cast<TVAText*>(w)) {
      if (BoundTo(text, access)) FormatFieldControl(access, ConvertsCurrency(convert), text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      // An attached label carries its own currency suffix.
      if (Kind(label) == QLatin1Char('W') && !label->inherits("TZRAttachLabel")) label->setText(QStringLiteral("EUR"));
    }
  }
}

bool TForm_Controll::ConvertsCurrency(bool convert) { return convert || BTRVI::EuroMode; }

bool TForm_Controll::PostCurrencyControl(TVAccess* access, bool convert, QWidget* control) {
  TVAText* text = FixedText(control);
  if (!text) return false;
  const QChar kind = Kind(text);
  if (!IsCurrencyKind(kind)) return false;
  TVAccess* a = AccessOf(access, text);
  if (!a || text->DataField().trimmed().isEmpty()) return false;
  if (kind != QLatin1Char('W')) {
    QString value;
    ReadField(a, text, value);
    text->setText(value);
  }
  double amount = CurrencyTextValue(text->text());
  text->setText(GermanFormat::FormatFixed(Round2(amount), 2));
  if (kind == QLatin1Char('W') && convert && BTRVI::EuroKurs != 0) amount *= BTRVI::EuroKurs;
  return a->SetFieldValue(text->DataField(), GermanFormat::FormatFixed(Round2(amount), 2));
}

void TForm_Controll::ApplyFormFonts(const QList<QWidget*>& controls) {
  if (!BTRVI::UseCustomFonts) return;
  const TFontData bes = LoadFont(QStringLiteral("_BES"));
  const TFontData ein = LoadFont(QStringLiteral("_EIN"));
  for (QWidget* w : controls) {
    if (!w) continue;
    if (qobject_cast<TVACheck*>(w) || qobject_cast<TVAOption*>(w) || qobject_cast<QLabel*>(w) || IsTabPage(w)) {
      ApplyFont(w, bes, QPalette::WindowText);
    } else if (auto* button = qobject_cast<QToolButton*>(w)) {
      if (!button->objectName().startsWith(QLatin1Char('_'))) ApplyFont(button, bes, QPalette::ButtonText);
    } else if (auto* text = qobject_cast<TVAText*>(w)) {
      ApplyFont(text, ein, QPalette::Text);
      text->SetForeColor(ein.ToQColor());
    } else if (qobject_cast<TVAList*>(w) || IsProgramEntryControl(w)) {
      ApplyFont(w, ein, QPalette::Text);
    }
  }
}

int TForm_Controll::MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long double exact = static_cast<long double>(number) * numerator / denominator;
  const long double rounded = std::round(exact);  // half away from zero
  if (rounded > std::numeric_limits<int>::max() || rounded < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(rounded);
}

void TForm_Controll::ScaleFormControls(const QList<QWidget*>& controls, int newHeight, int& oldHeight, int newWidth,
                                       int& oldWidth, int& fontSize, int& splitterPos, int& tableRowHeight) {
  // A direction without an old size cannot be scaled; MulDiv would put every bound at -1.
  const bool byHeight = oldHeight != 0;
  const bool byWidth = oldWidth != 0;
  if (byHeight) {
    fontSize = MulDiv(fontSize, newHeight, oldHeight);
    tableRowHeight = MulDiv(tableRowHeight, newHeight, oldHeight);
  }
  bool splitterDone = false;
  for (QWidget* w : controls) {
    if (!w || w->isWindow()) continue;
    if (FreelyPlaced(w)) {
      const QRect g = w->geometry();
      int left = g.left(), right = g.left() + g.width(), top = g.top(), bottom = g.top() + g.height();
      if (byWidth) {
        left = MulDiv(left, newWidth, oldWidth);
        right = MulDiv(right, newWidth, oldWidth);
      }
      if (byHeight) {
        top = MulDiv(top, newHeight, oldHeight);
        bottom = MulDiv(bottom, newHeight, oldHeight);
      }
      w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }

    if (fontSize > 0 && TakesScaledFont(w)) ApplyFontSize(w, fontSize);
    if (auto* table = qobject_cast<QTableView*>(w); table && tableRowHeight > 0)
      table->verticalHeader()->setDefaultSectionSize(tableRowHeight);
    // The window's splitter position is one value: scaled once, by its splitter's direction.
    if (auto* splitter = qobject_cast<QSplitter*>(w); splitter && !splitterDone) {
      splitterDone = true;
      const bool horizontal = splitter->orientation() == Qt::Horizontal;
      if (horizontal && byWidth)
        splitterPos = MulDiv(splitterPos, newWidth, oldWidth);
      else if (!horizontal && byHeight)
        splitterPos = MulDiv(splitterPos, newHeight, oldHeight);
      SetSplitterPosition(splitter, splitterPos);
    }
  }
  oldHeight = newHeight;
  oldWidth = newWidth;
}

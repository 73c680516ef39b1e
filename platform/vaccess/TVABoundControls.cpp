#include "TVABoundControls.h"

#include <QPalette>
#include <QTimer>

// ---- binding ----

void TVABinding::SetVAccess(TVAccess* access) {
  if (access == FAccess) return;
  if (FConnection) disconnect(FConnection);
  FAccess = access;
  FAccessName = access ? access->objectName() : QString();
  FIndexStamp = 0;
  FTextBytes.Forget();
  // A window holding its bindings still while it refreshes them itself (blocked) lets the
  // control's signal pass them without a second signal each.
  if (access)
    FConnection = connect(access, &TVAccess::OnReposition, this, [this] {
      if (!signalsBlocked()) emit Refresh();
    });
  emit Refresh();
}

void TVABinding::SetAccessName(const QString& name) {
  FAccessName = name;
  TVAccess* found = FindVAccess(name);
  if (found) SetVAccess(found);
}

void TVABinding::SetDataField(const QString& field) {
  FField = field;
  FNamed = !field.trimmed().isEmpty();
  FIndexStamp = 0;
  FTextBytes.Forget();
  emit Refresh();
}

int TVABinding::FieldIndex() const {
  // Every record change refreshes every bound control: the field's number is looked up once
  // per layout the control takes, not by name on each read.
  if (FIndexStamp == 0 || FIndexStamp != FAccess->LayoutStamp()) {
    FIndex = FAccess->FieldNumber(FField);
    FIndexStamp = FAccess->LayoutStamp();
  }
  return FIndex;
}

QString TVABinding::Read() const {
  if (!IsBound()) return QString();
  return FAccess->FieldText(FieldIndex());
}

const QString& TVABinding::Text() {
  if (!IsBound()) {
    FTextBytes.Forget();
    FText.clear();
    return FText;
  }
  const int index = FieldIndex();
  if (FTextBytes.Same(*FAccess, index)) return FText;
  FText = FAccess->FieldText(index);
  FTextBytes.Take(*FAccess, index);
  return FText;
}

bool TVABinding::Write(const QString& text) { return IsBound() && FAccess->SetFieldValue(FieldIndex(), text); }

// ---- text ----

TVAText::TVAText(QWidget* parent) : QLineEdit(parent) {
  connect(&FBinding, &TVABinding::Refresh, this, &TVAText::RefreshFromField);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { FBinding.Write(text); });
}

void TVAText::SetFormat(const QString& format) {
  FFormat = format;
  setAlignment(format.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0 ? Qt::AlignRight : Qt::AlignLeft);
}

QColor TVAText::BackColor() const { return palette().color(QPalette::Base); }

void TVAText::SetBackColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Base, color);
  setPalette(p);
}

QColor TVAText::ForeColor() const { return palette().color(QPalette::Text); }

void TVAText::SetForeColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Text, color);
  setPalette(p);
}

void TVAText::RefreshFromField() {
  if (!FBinding.IsBound()) return;
  // Paging through records repeats most texts (empty fields above all); laying out the same
  // text again is what a step costs most, and the field's bytes tell whether its text changed
  // before it is converted. A text the user changed is always replaced.
  const QString value = FBinding.Text();
  if (!isModified() && value == text()) return;
  setText(value);
}

void TVAText::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (FFocusSelText) QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

// ---- check box ----

TVACheck::TVACheck(QWidget* parent) : QCheckBox(parent) {
  connect(&FBinding, &TVABinding::Refresh, this, &TVACheck::RefreshFromField);
  connect(this, &QCheckBox::clicked, this, [this](bool on) {
    FBinding.Write(on ? QStringLiteral("True") : QStringLiteral("False"));
  });
}

void TVACheck::RefreshFromField() {
  if (FBinding.IsBound()) setChecked(FBinding.Read().trimmed() == QLatin1String("True"));
}

// ---- option button ----

TVAOption::TVAOption(QWidget* parent) : QRadioButton(parent) {
  setAutoExclusive(false);  // the field decides which option of a group is on
  connect(&FBinding, &TVABinding::Refresh, this, &TVAOption::RefreshFromField);
  connect(this, &QRadioButton::clicked, this, [this](bool) {
    FBinding.Write(FValue);
    // The other options of the same field show the new value at once.
    if (parentWidget()) {
      for (TVAOption* o : parentWidget()->findChildren<TVAOption*>(QString(), Qt::FindDirectChildrenOnly))
        if (o->FBinding.VAccess() == FBinding.VAccess() &&
            o->FBinding.DataField().compare(FBinding.DataField(), Qt::CaseInsensitive) == 0)
          o->RefreshFromField();
    }
    RefreshFromField();
  });
}

void TVAOption::SetValue(const QString& value) {
  FValue = value;
  RefreshFromField();
}

void TVAOption::RefreshFromField() {
  if (FBinding.IsBound()) setChecked(FBinding.Read().trimmed() == FValue.trimmed());
}

// ---- choice list ----

TVAList::TVAList(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  connect(&FBinding, &TVABinding::Refresh, this, &TVAList::RefreshFromField);
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!FRefreshing) FBinding.Write(text);
  });
}

void TVAList::RefreshFromField() {
  if (!FBinding.IsBound()) return;
  FRefreshing = true;
  setCurrentText(FBinding.Read());
  FRefreshing = false;
}

/*
 * Edits, combo boxes and check boxes that each show one field of a database access object and
 * write changes back to it. A refresh event makes a control reread its field through its link, and
 * a change by the user is written through the same link as it happens. The text controls set
 * FReading while they fill themselves, so that their change signal does not write the record's own
 * value back. Panels and page controls pass refresh and currency events on to what they contain.
 * The dialog at the end lists the fields of an access to choose one from.
 */
#include "ZRBoundControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Messages.h"

namespace {

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Hands the message to the control's handler; true when it was one of the two.
bool IsControlMessage(const QEvent* e) {
  return e->type() == TVAccessRefreshEvent::EventType || e->type() == TCurrencyChangeEvent::EventType;
}

}  // namespace

// ---- binding ---------------------------------------------------------------------------------

bool TZRFieldLink::SetVAccess(TVAccess* access) {
  // A null access does not unbind, and setting the same access again reports no change, so the
  // controls take over the access name only on a real switch.
  if (!access || access == FAccess) return false;
  FAccess = access;
  return true;
}

QString TZRFieldLink::ReadRaw() const {
  if (!IsBound()) return QString();
  return FAccess->FieldValue(FField.trimmed());
}

QString TZRFieldLink::Read() const {
  // Cuts trailing blanks only; leading ones stay part of the text, unlike with trimmed().
  QString t = ReadRaw();
  while (!t.isEmpty() && t.back() == QLatin1Char(' ')) t.chop(1);
  return t;
}

bool TZRFieldLink::Write(const QString& text) const {
  if (!IsBound()) return false;
  return FAccess->SetFieldValue(FField.trimmed(), text);
}

// ---- text edit -------------------------------------------------------------------------------

TZRStringEdit::TZRStringEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &TZRStringEdit::FieldChanged);
}

TZRStringEdit::~TZRStringEdit() { FLink.Drop(); }

void TZRStringEdit::SetVAccess(TVAccess* access) {
  if (FLink.SetVAccess(access)) FAccessName = access->objectName();
}

void TZRStringEdit::FieldChanged(const QString& text) {
  // setText in RefreshFromField fires this signal before it returns. Without the flag, the text
  // with its trailing blanks cut would go straight back into the record.
  if (!FReading) FLink.Write(text);
}

void TZRStringEdit::RefreshFromField() {
  if (!FLink.IsBound()) return;
  FReading = true;
  setText(FLink.Read());
  FReading = false;
}

bool TZRStringEdit::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  // The refresh is dealt with above, so this consumes the currency change, for which a text edit
  // has no use.
  if (IsControlMessage(e)) return true;
  return QLineEdit::event(e);
}

void TZRStringEdit::keyPressEvent(QKeyEvent* e) {
  // Shift+Enter goes on to the line edit here, while the mask and numeric edits advance with or
  // without Shift.
  if (IsEnter(e) && AutoAdvanceReturn && !(e->modifiers() & Qt::ShiftModifier)) {
    focusNextChild();
    return;
  }
  if (AutoAdvanceUpDown && e->modifiers() == Qt::NoModifier &&
      (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    e->key() == Qt::Key_Up ? focusPreviousChild() : focusNextChild();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// ---- mask edit -------------------------------------------------------------------------------

TZRMaskEdit::TZRMaskEdit(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!FReading && !FLink.VAccessField().isEmpty()) FLink.Write(t);
  });
}

TZRMaskEdit::~TZRMaskEdit() { FLink.Drop(); }

void TZRMaskEdit::SetVAccess(TVAccess* access) {
  if (FLink.SetVAccess(access)) FAccessName = access->objectName();
}

void TZRMaskEdit::RefreshFromField() {
  if (!FLink.IsBound()) return;
  FReading = true;
  setText(FLink.Read());
  FReading = false;
}

bool TZRMaskEdit::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  if (IsControlMessage(e)) return true;
  return QLineEdit::event(e);
}

void TZRMaskEdit::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e) && AutoAdvanceReturn) {
    focusNextChild();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// ---- numeric edit ----------------------------------------------------------------------------

TZRNumericEdit::TZRNumericEdit(QWidget* parent) : QLineEdit(parent) { ShowFirstValue(); }

TZRNumericEdit::TZRNumericEdit(QWidget* parent, const QFont& font) : QLineEdit(parent) {
  setFont(font);
  ShowFirstValue();
}

void TZRNumericEdit::ShowFirstValue() {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::textChanged, this, &TZRNumericEdit::TextChanged);
  // The signal is already connected, so the flag keeps the initial zero from reaching TextChanged
  // and, through it, the field.
  FReading = true;
  setText(FLogic.DisplayText(0));
  FReading = false;
}

void TZRNumericEdit::ShowValue() {
  FReading = true;
  setText(FLogic.DisplayText(FLogic.Shown()));
  FReading = false;
}

void TZRNumericEdit::SetAsFloat(double value) {
  FLogic.SetShown(value);
  const QString t = FLogic.DisplayText(value);
  // setText emits textChanged only when the text differs, so for an equal text the handler has to
  // be called directly to get the field written.
  if (t == text()) {
    TextChanged(t);  // the value may differ from what the text was made from
  } else {
    setText(t);
  }
}

void TZRNumericEdit::TextChanged(const QString& text) {
  if (FReading) return;
  double v = 0;
  if (!ZRNumber::ParseNumber(text, v)) return;  // half-typed text: nothing to write yet
  // The logic hears of each value that parses, whatever the data type, but only float and integer
  // types are written while typing. focusOutEvent writes without this test.
  const QString fieldText = FLogic.Changed(v);
  if (ZRNumber::IsFloatType(FLogic.DataType) || ZRNumber::IsIntegerType(FLogic.DataType))
    FLink.Write(fieldText);
}

void TZRNumericEdit::RefreshFromField() {
  if (!FLink.IsBound()) return;
  QString t;
  // A real field whose mask ends in .### is read through the access's formatting with three
  // decimals. The field Werks_Gewicht1, matched in any letter case, is excepted and read raw like
  // the rest.
  if (FLogic.DataType == ZRNumber::pftReal && FLink.VAccessField().trimmed().compare(
                                        QLatin1String("Werks_Gewicht1"), Qt::CaseInsensitive) != 0 &&
      FLogic.PictureMask.endsWith(QLatin1String(".###"))) {
    t = FLink.VAccess()->FormattedValue(FLink.VAccessField().trimmed(), QStringLiteral("#,###0.000"));
  } else {
    // Blanks are left in place here, and at most 255 characters are handed to the logic.
    t = FLink.ReadRaw().left(255);
  }
  // ShowValue sets the reading flag, so the value just read is shown without being written back.
  if (FLogic.FieldRead(t)) ShowValue();
}

void TZRNumericEdit::SetDisabledTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Disabled, QPalette::Text, color);
  setPalette(p);
}

bool TZRNumericEdit::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  if (e->type() == TCurrencyChangeEvent::EventType) {
    auto* c = static_cast<TCurrencyChangeEvent*>(e);
    // The logic must be told first, whatever the data type; with the two tests swapped, it would
    // miss the change for types that are not float. Only the redrawing depends on the type.
    if (FLogic.CurrencyChange(c->Factor, c->Base, c->Show) && ZRNumber::IsFloatType(FLogic.DataType))
      ShowValue();
    return true;
  }
  return QLineEdit::event(e);
}

void TZRNumericEdit::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e) && AutoAdvanceReturn) {
    focusNextChild();
    return;
  }
  if (AutoAdvanceUpDown && e->modifiers() == Qt::NoModifier &&
      (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    e->key() == Qt::Key_Up ? focusPreviousChild() : focusNextChild();
    return;
  }
  const QString t = e->text();
  // Noted before the base class handles the key, because TextChanged runs inside that call and
  // must already find the logic informed.
  if (!t.isEmpty() && (t[0].isDigit() || t[0] == QLatin1Char(','))) FLogic.NoteTyped();
  if (!t.isEmpty() && t[0].isPrint()) FModified = true;
  QLineEdit::keyPressEvent(e);
}

void TZRNumericEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  double v = 0;
  // Text that does not parse stays as it is and is not written. A number is written to the field
  // and then shown again in the display format. AfterExit follows in both cases.
  if (ZRNumber::ParseNumber(text().trimmed(), v)) {
    FLogic.SetShown(v);
    FLink.Write(FLogic.FieldText());
    ShowValue();
  }
  emit AfterExit();
}

// ---- spin edit -------------------------------------------------------------------------------

TZRSpinEdit::TZRSpinEdit(QWidget* parent) : QLineEdit(parent) {
  FButton = new QWidget(this);
  auto* l = new QVBoxLayout(FButton);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  FUp = new QToolButton(FButton);
  FDown = new QToolButton(FButton);
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {FUp, FDown}) {
    // Without this, a click on an arrow would take the focus from the edit and run focusOutEvent
    // on the way.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setFixedSize(15, 8);
    l->addWidget(b);
  }
  FButton->setFixedSize(15, 17);
  connect(FUp, &QToolButton::clicked, this, [this] { UpClick(); });
  connect(FDown, &QToolButton::clicked, this, [this] { DownClick(); });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!FReading) FLink.Write(t);
  });
  // The margin is 2 pixels wider than the 15 pixel button holder, so the text does not run beneath
  // the arrows.
  setTextMargins(0, 0, 17, 0);
}

void TZRSpinEdit::SetValue(int value) {
  const int v = ZRSpin::Clamp(value, MinValue, MaxValue);
  setText(QString::number(v));
  FLastValue = v;
}

void TZRSpinEdit::UpClick() {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  FLastValue = GetValue();
  const int last = FLastValue;
  // The sum may lie outside the range, since SetValue passes it through the clamp.
  SetValue(GetValue() + Increment);
  // SetValue has just stored the new value as the last one, so the value before the click is put
  // back: a step from 5 to 6 leaves 5 in FLastValue.
  FLastValue = last;
}

void TZRSpinEdit::DownClick() {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  FLastValue = GetValue();
  const int last = FLastValue;
  SetValue(GetValue() - Increment);
  FLastValue = last;
}

void TZRSpinEdit::RefreshFromField() {
  if (!FLink.IsBound()) return;
  FReading = true;
  setText(FLink.Read().trimmed());
  FReading = false;
}

QSize TZRSpinEdit::minimumSizeHint() const {
  const int fh = QFontMetrics(font()).height();
  const int sys = QFontMetrics(QApplication::font()).height();
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // The height is the font height plus a quarter of the smaller of the control's and the
  // application's font heights, four frame widths and 2. With both heights 16 and a frame of 1
  // that is 16 + 4 + 4 + 2 = 26.
  return QSize(QLineEdit::minimumSizeHint().width(), fh + std::min(fh, sys) / 4 + 4 * border + 2);
}

bool TZRSpinEdit::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  if (IsControlMessage(e)) return true;
  return QLineEdit::event(e);
}

void TZRSpinEdit::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (IsEnter(e)) {
    if (shift) {
      focusNextChild();  // Shift+Enter acts as arrow down
      return;
    }
    if (AutoAdvanceReturn) {
      focusNextChild();
      return;
    }
  }
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    // Tested before the focus movement, so Shift with an arrow steps the value whether or not
    // AutoAdvanceUpDown is set.
    if (shift) {
      e->key() == Qt::Key_Up ? UpClick() : DownClick();
      return;
    }
    if (AutoAdvanceUpDown) {
      e->key() == Qt::Key_Up ? focusPreviousChild() : focusNextChild();
      return;
    }
  }
  const QString t = e->text();
  const bool editing = e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete;
  // Keys without text, such as Left or Home, get past this test. Backspace and Delete are also
  // refused while EditorEnabled is off.
  if ((!t.isEmpty() && !IsValidChar(t[0])) || (!EditorEnabled && editing)) {
    QApplication::beep();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TZRSpinEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (AutoSelect) selectAll();
}

void TZRSpinEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // The range is applied on leaving and not while typing, because a half-typed number may lie
  // outside it: with a minimum of 10, the 1 of 15 would be changed at once. A value within the
  // range keeps its text as typed.
  const int v = GetValue();
  if (ZRSpin::Clamp(v, MinValue, MaxValue) != v) SetValue(v);
}

void TZRSpinEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  // The holder is a child outside any layout, so it has to be put back at the right edge, centred
  // in height, after each resize.
  FButton->move(width() - FButton->width(), (height() - FButton->height()) / 2);
}

// ---- combo box -------------------------------------------------------------------------------

TZRComboBox::TZRComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Qt would otherwise add typed text to the list on Enter by itself; here the Insert key does
  // that, after a question.
  setInsertPolicy(QComboBox::NoInsert);
  setToolTip(QStringLiteral(
      "Blättern = Pfeil hoch/runter; Strg + Entf = Eintrag löschen; Einfg = Eintrag einfügen (in "
      "Datenbank)"));
  FOwnPalette = palette();
  FInitialDropDownCount = maxVisibleItems();
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!FReading) FLink.Write(t);
  });
  // While the list is open, its view receives the keys, so eventFilter has to watch the view to
  // read further entries at either end.
  view()->installEventFilter(this);
}

void TZRComboBox::SetBoxAccess(TVAccess* access) {
  if (!access || access == FBox) return;
  FBox = access;
  FBox->SetIndexNumber(BoxAccessIndex);
}

void TZRComboBox::SetEnabled(bool on) {
  // True makes the edit text read-only and gives it the disabled colours; false restores the
  // palette saved in the constructor. QWidget's own enabled state is not touched, so the list can
  // still be opened.
  FPickOnly = on;
  if (on) {
    QPalette p = FOwnPalette;
    p.setColor(QPalette::Base, DisabledBackColor);
    p.setColor(QPalette::Text, DisabledTextColor);
    setPalette(p);
  } else {
    setPalette(FOwnPalette);
  }
  if (lineEdit()) lineEdit()->setReadOnly(on);
}

void TZRComboBox::SetOnBtrvChanged(bool on) {
  RefreshFromField();
  FBtrvChanged = on;
}

void TZRComboBox::RefreshFromField() {
  if (!FLink.IsBound()) return;
  FReading = true;
  setEditText(FLink.Read());
  FReading = false;
}

bool TZRComboBox::ConditionsActive() const {
  return !BoxMustField1.isEmpty() && !BoxAccessMustField1.isEmpty();
}

void TZRComboBox::DropDown() {
  if (!FBox) return;
  // Chooses the record the list starts from. When both names of the first condition are set, the
  // search key is made of an empty entry and up to three conditions. When only BoxMustField1 is
  // set, its text is the start value for the entry field itself. In the remaining cases reading
  // begins at the first record.
  if (!BoxAccessMustField1.isEmpty() || BoxMustField1.isEmpty()) {
    if (ConditionsActive()) {
      FBox->SetFieldValue(BoxAccessField, QString());
      FBox->SetFieldValue(BoxAccessMustField1, BoxMustField1);
      if (!BoxMustField2.isEmpty() && !BoxAccessMustField2.isEmpty())
        FBox->SetFieldValue(BoxAccessMustField2, BoxMustField2);
      if (!BoxMustField3.isEmpty() && !BoxAccessMustField3.isEmpty())
        FBox->SetFieldValue(BoxAccessMustField3, BoxMustField3);
      FBox->GetGreaterOrEqual();
    } else {
      FBox->GetFirst();
    }
  } else {
    FBox->SetFieldValue(BoxAccessField, BoxMustField1);
    FBox->GetGreaterOrEqual();
  }
  // Tells the fill that the record just found is the first entry. Without the flag the fill would
  // step past that record when conditions are active, and would search for the current text when
  // they are not.
  FFirstFill = true;
  FillFromBoxAccess(QLatin1Char('+'));
  FFirstFill = false;
}

void TZRComboBox::FillFromBoxAccess(QChar direction) {
  if (!FBox) return;
  const bool forward = direction != QLatin1Char('-');
  const bool conditions = ConditionsActive();
  const bool firstFill = FFirstFill;
  // The loop below moves the access from record to record, so the place is remembered and restored
  // at the end.
  const int32_t position = FBox->Position();
  const QString keepText = currentText();
  int status = FBox->Status();
  if (!conditions && !firstFill) {
    // In the dropped-down list the current item is the highlighted one; the edit text does not
    // follow the highlight here.
    const QModelIndex highlighted = view()->currentIndex();
    const QString from = view()->isVisible() && highlighted.isValid() ? itemText(highlighted.row()) : currentText();
    FBox->SetIndexNumber(BoxAccessIndex);
    FBox->SetFieldValue(BoxAccessField, from);
    // Without a record for that text there is no place to read on from, so the list stays as it
    // was.
    if (FBox->GetEqual() != 0) return;
  }
  auto conditionHolds = [&] {
    if (!conditions) return true;
    const std::pair<const QString*, const QString*> pairs[] = {
        {&BoxAccessMustField1, &BoxMustField1},
        {&BoxAccessMustField2, &BoxMustField2},
        {&BoxAccessMustField3, &BoxMustField3}};
    for (auto [field, value] : pairs) {
      // A pair with an empty side sets no condition, so the second and third may be left out.
      if (field->isEmpty() || value->isEmpty()) continue;
      if (FBox->FieldValue(*field).trimmed() != value->trimmed()) return false;
    }
    return true;
  };
  // clear, addItems and setEditText can all change the current text, and without the flag each
  // change would be written to the bound field.
  FReading = true;
  QStringList taken;
  bool first = true;
  for (;;) {
    // In a first forward fill the record found by DropDown is judged without moving; each other
    // round moves first and then judges.
    if (first && firstFill && forward) {
      status = FBox->Status();
    } else {
      status = forward ? FBox->GetNext() : FBox->GetPrevious();
    }
    first = false;
    if (status != 0 || !conditionHolds()) break;
    const QString t = FBox->FieldValue(BoxAccessField).trimmed();
    // A repeated entry is passed over without ending the loop, as the next round reads on. The
    // comparison covers this run only, because the old entries are replaced as a whole.
    if (!Duplicates && taken.contains(t)) continue;
    taken.append(t);
  }
  // When nothing was read, the old list stays, so going past either end does not leave an empty
  // one.
  if (!taken.isEmpty()) {
    clear();
    // Reading backwards from D collects C, B, A, which is turned round to A, B, C.
    if (!forward) std::reverse(taken.begin(), taken.end());
    addItems(taken);
    // Selects the last row of the first page, or the last entry of a shorter list: with 10 visible
    // rows, 25 entries give row 9 and 4 entries give row 3.
    if (!forward) setCurrentIndex(std::max(0, std::min(FInitialDropDownCount - 1, int(count()) - 1)));
    else setEditText(keepText);
  }
  FReading = false;
  // Returns to the earlier record, unless the access is still there or its position was 0 at the
  // start.
  if (FBox->Position() != position && position != 0) {
    FBox->SetPosition(position);
    if (FBox->GetDirect() != 0)
      Messages::MessageDlg(QStringLiteral("Fehler beim Auslesen des Datensatzes."),
                           TMsgDlgType::mtError, mbOK);
  }
}

void TZRComboBox::showPopup() {
  // Refilled on each opening, and before the base class lays out the popup for the entries it
  // finds.
  if (FBox) DropDown();
  QComboBox::showPopup();
}

bool TZRComboBox::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  if (IsControlMessage(e)) return true;
  return QComboBox::event(e);
}

void TZRComboBox::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (ctrl && e->key() == Qt::Key_Delete) {
    const int i = findText(currentText());
    if (i >= 0 && Messages::MessageDlg(QStringLiteral("Eintrag löschen?"), TMsgDlgType::mtWarning,
                                       mbYesNo) == mrYes) {
      // Takes the entry out of the list only; no record is deleted, so the next fill from the
      // access can bring it back.
      removeItem(i);
      // The reading flag is not set here, so emptying the text empties the bound field too.
      setEditText(QString());
    }
    return;
  }
  if (!ctrl) {
    if (IsEnter(e)) {
      if (shift) {
        showPopup();
        return;
      }
      if (AutoAdvanceReturn) {
        focusNextChild();
        return;
      }
    }
    if (!shift && AutoAdvanceUpDown && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
      e->key() == Qt::Key_Up ? focusPreviousChild() : focusNextChild();
      return;
    }
    if (e->key() == Qt::Key_Insert) {
      const QString t = currentText();
      // Empty text and text already in the list, compared with regard to case, ask no question and
      // add nothing.
      if (!t.isEmpty() && findText(t) < 0 &&
          Messages::MessageDlg(QStringLiteral("Eintrag einfügen?"), TMsgDlgType::mtConfirmation,
                               mbYesNo) == mrYes) {
        addItem(t);
        if (FBox && !BoxAccessField.isEmpty()) {
          FBox->SetFieldValue(BoxAccessField, t);
          const int status = FBox->Insert();
          if (status != 0)
            Messages::ShowError(QStringLiteral("Der Eintrag konnte nicht gespeichert werden (Status %1).")
                                    .arg(status));
        }
      }
      return;
    }
  }
  QComboBox::keyPressEvent(e);
}

bool TZRComboBox::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view() && e->type() == QEvent::KeyPress && AutoAdvanceUpDown) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
      const int row = view()->currentIndex().row();
      // Plain Up on the first row fetches the entries before it, and plain Down on the last row
      // those after it. On other rows the view just moves its highlight.
      if (k->key() == Qt::Key_Up && row == 0) {
        FillFromBoxAccess(QLatin1Char('-'));
      } else if (k->key() == Qt::Key_Down && row == count() - 1) {
        const int before = count();
        FillFromBoxAccess(QLatin1Char('+'));
        // After a refill that changed the number of entries, the key still goes on to the view,
        // which moves within the new list. Otherwise the base class's filter decides.
        if (count() != before) return false;
      }
    }
  }
  return QComboBox::eventFilter(watched, e);
}

// ---- check box -------------------------------------------------------------------------------

TZRCheckBox::TZRCheckBox(QWidget* parent) : QCheckBox(parent) {
  // clicked comes from the user's action and not from setChecked, so RefreshFromField needs no
  // reading flag here.
  connect(this, &QCheckBox::clicked, this, [this](bool checked) {
    FLink.Write(checked ? QStringLiteral("True") : QStringLiteral("False"));
  });
}

TZRCheckBox::~TZRCheckBox() { FLink.Drop(); }

void TZRCheckBox::RefreshFromField() {
  if (!FLink.IsBound()) return;
  // Only the exact text True, trailing blanks aside, checks the box; an empty field or another
  // spelling shows as unchecked.
  setChecked(FLink.Read() == QLatin1String("True"));
}

bool TZRCheckBox::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  if (IsControlMessage(e)) return true;
  return QCheckBox::event(e);
}

// ---- containers ------------------------------------------------------------------------------

bool TZRNotifyPanel::event(QEvent* e) {
  if (IsControlMessage(e)) {
    Broadcast(this, *e);
    return true;
  }
  return QFrame::event(e);
}

bool TZRPageControl::event(QEvent* e) {
  if (IsControlMessage(e)) {
    // Serves the hidden pages as well as the visible one, so a page is already up to date when the
    // user turns to it.
    for (int i = 0; i < count(); ++i) Broadcast(widget(i), *e);
    return true;
  }
  return QTabWidget::event(e);
}

// ---- field chooser ---------------------------------------------------------------------------

TACFieldsDialog::TACFieldsDialog(QWidget* parent, bool embedded) : QDialog(parent), FEmbedded(embedded) {
  setObjectName(QStringLiteral("ACFieldsDialog"));
  setWindowTitle(QStringLiteral("Access-Fields"));
  // A dialog is a window of its own; embedded it has to sit in its parent's layout instead.
  if (FEmbedded) setWindowFlags(Qt::Widget);
  auto* l = new QVBoxLayout(this);
  Heading = new QLineEdit(this);
  Heading->setReadOnly(true);
  ListBox1 = new QListWidget(this);
  // Sorting makes a row differ from the field's index in the access, which is why the choice below
  // goes by the item's text.
  ListBox1->setSortingEnabled(true);
  ButtonPanel = new QWidget(this);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  OkButton = new QPushButton(QStringLiteral("&Übernehmen"), ButtonPanel);
  CancelButton = new QPushButton(QStringLiteral("&Abbruch"), ButtonPanel);
  buttons->addWidget(OkButton);
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  l->addWidget(Heading);
  l->addWidget(ListBox1);
  l->addWidget(ButtonPanel);
  ButtonPanel->setVisible(!FEmbedded);
  auto choose = [this] {
    // Without an access the list holds only a notice, which must not be taken for a field name.
    if (auto* item = ListBox1->currentItem(); item && VAccess) {
      SelectedField = item->text();
      // Closing would hide the field list out of the window that holds it.
      if (!FEmbedded) accept();
    }
  };
  connect(OkButton, &QPushButton::clicked, this, choose);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, choose);
}

void TACFieldsDialog::FormShow() {
  ListBox1->clear();
  if (!VAccess) {
    Heading->clear();
    ListBox1->addItem(QStringLiteral("Keine Datenbank"));
    return;
  }
  if (!VAccess->IsOpen()) VAccess->Open();
  Heading->setText(VAccess->TableName());
  for (int i = 0; i < VAccess->DdfFieldCount(); ++i) {
    // The name read next belongs to the index set here, so the two calls must stay together in
    // this order.
    VAccess->SetDdfFieldIndex(i);
    ListBox1->addItem(VAccess->DdfFieldName());
  }
}

void TACFieldsDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Rebuilding the list on each show picks up an access assigned after construction.
  FormShow();
}

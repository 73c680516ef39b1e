/*
 * Shows a date in a masked line edit with a popup calendar and keeps it in step with a record
 * field. A changed text goes through textChanged to FieldChange, which writes the field; a refresh
 * goes the other way through RefreshFromField and ShowValue, with FReading set so that nothing is
 * written back. DateType selects the form of the value on both paths, and FEpoch holds the century
 * for forms that drop it. Keypad steps and the calendar's choice end in the same edit text, so
 * they reach the field like typing does.
 */
#include "ZRDateEdit.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "TVAFieldCodec.h"

// ---- calendar popup --------------------------------------------------------------------------

TZRCalendarControl::TZRCalendarControl(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  resize(172, 177);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(2, 2, 2, 2);
  l->setSpacing(2);
  auto* bar = new QHBoxLayout;
  struct Small { const char* text; const char* hint; std::function<void()> act; };
  const Small smalls[] = {
      {"H", "Heutiges Datum", [this] { GoToday(); }},
      {"<<", "Vorheriges Jahr", [this] { MoveMonths(-12); }},
      {"<", "Vorheriger Monat", [this] { MoveMonths(-1); }},
      {">", "Nächster Monat", [this] { MoveMonths(1); }},
      {">>", "Nächstes Jahr", [this] { MoveMonths(12); }},
  };
  // The connection keeps its own copy of the action, so the local table may go when the
  // constructor ends.
  for (const Small& s : smalls) {
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf8(s.text));
    b->setToolTip(QString::fromUtf8(s.hint));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, s.act);
    bar->addWidget(b);
  }
  l->addLayout(bar);
  FCalendar = new QCalendarWidget(this);
  FCalendar->setFirstDayOfWeek(Qt::Monday);
  FCalendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
  FCalendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
  // The small buttons above replace the navigation bar; they move the date through ShiftMonths and
  // so keep its year limit.
  FCalendar->setNavigationBarVisible(false);
  FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  l->addWidget(FCalendar);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral(" &Ok"), this);
  ok->setToolTip(QStringLiteral("Übernahme der Container-Daten in das Dokument"));
  auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
  cancel->setToolTip(QStringLiteral("Abbrechen = keine Übernahme"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  l->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TZRCalendarControl::TakeDate);
  connect(cancel, &QPushButton::clicked, this, &TZRCalendarControl::Cancel);
  // Enter or a double-click on a day takes the date just as the Ok button does.
  connect(FCalendar, &QCalendarWidget::activated, this, [this] { TakeDate(); });
}

QString TZRCalendarControl::DateAsString() const {
  // Before a date is taken this follows the selection. The year has two digits, 05.03.24 for 5
  // March 2024; ShowValue puts the century back by the two-digit rule.
  return FChosen.isEmpty() ? ZRDate::ShortDateText(ZRDate::Format(FCalendar->selectedDate())) : FChosen;
}

void TZRCalendarControl::SetDateAsString(const QString& text) {
  QDate d;
  if (text.trimmed().isEmpty() || text == ZRDate::EmptyField || text == ZRDate::EmptyMask ||
      !ZRDate::ParseText(text, d))
    d = QDate::currentDate();
  FCalendar->setSelectedDate(d);
  // A choice left from before would otherwise hide the new selection in DateAsString.
  FChosen.clear();
}

int32_t TZRCalendarControl::DateAsStDate() const { return ZRDate::ToDayNumber(FCalendar->selectedDate()); }

TDateTime TZRCalendarControl::DateAsDateTime() const {
  return DateTimeUtil::FromQDate(FCalendar->selectedDate());
}

void TZRCalendarControl::TakeDate() {
  FChosen = ZRDate::ShortDateText(ZRDate::Format(FCalendar->selectedDate()));
  // OpenCalendar looks at Stop, not at the dialog's result, so it has to be set before the dialog
  // closes.
  Stop = false;
  accept();
}

void TZRCalendarControl::Cancel() {
  Stop = true;
  reject();
}

void TZRCalendarControl::GoToday() { FCalendar->setSelectedDate(QDate::currentDate()); }

void TZRCalendarControl::MoveMonths(int months) {
  FCalendar->setSelectedDate(ZRDate::ShiftMonths(FCalendar->selectedDate(), months));
}

void TZRCalendarControl::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    TakeDate();
    return;
  }
  // Handled here because QDialog would close on Escape through reject() alone, leaving Stop unset.
  if (e->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---- date edit -------------------------------------------------------------------------------

TZRDateEdit::TZRDateEdit(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  resize(92, 19);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  FEdit = new QLineEdit(this);
  // Each place takes a digit or stays blank, so the shown text keeps ten characters and an empty
  // edit reads exactly as EmptyMask.
  FEdit->setInputMask(QStringLiteral("00.00.0000; "));
  FButton = new QToolButton(this);
  FButton->setAutoRaise(true);
  FButton->setFixedSize(18, 21);
  FButton->setToolTip(QStringLiteral("Kalender öffnen"));
  FButton->setText(QStringLiteral("…"));
  // A click on the button leaves the focus in the edit.
  FButton->setFocusPolicy(Qt::NoFocus);
  l->addWidget(FButton);
  l->addWidget(FEdit);
  setFocusProxy(FEdit);
  FEdit->installEventFilter(this);
  // textChanged also fires for texts set by the program, so a date assigned in code is stored too,
  // except during a refresh.
  connect(FEdit, &QLineEdit::textChanged, this, [this] {
    if (!FReading) FieldChange();
  });
  connect(FButton, &QToolButton::clicked, this, &TZRDateEdit::OpenCalendar);
  SetColor(QPalette().color(QPalette::Base));
}

void TZRDateEdit::SetButtonLeftRight(Qt::Alignment side) {
  FButtonSide = side;
  auto* l = static_cast<QHBoxLayout*>(layout());
  // Once the button is taken out the edit has index 0, so 1 means right of it and 0 left of it.
  l->removeWidget(FButton);
  l->insertWidget(side == Qt::AlignRight ? 1 : 0, FButton);
}

// text() would drop the mask's blanks and shift the positions; displayText() keeps day, month and
// year where the ZRDate functions look for them.
QString TZRDateEdit::GetEditText() const { return FEdit->displayText(); }

void TZRDateEdit::ShowEditText(const QString& text) {
  // setText moves the caret to the end and clears the undo history, so an equal text is not set
  // again.
  if (text == FEdit->displayText()) return;
  FEdit->setText(text);
}

void TZRDateEdit::SetText(const QString& text) {
  // An empty string is ignored and does not clear the date; SetAsDateTime(0) does that.
  if (text != FText && !text.isEmpty()) ShowValue(text);
}

void TZRDateEdit::SetToDay(bool on) {
  if (on) ShowEditText(ZRDate::Format(QDate::currentDate()));
}

void TZRDateEdit::SetColor(const QColor& color) {
  QPalette p = FEdit->palette();
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Disabled, QPalette::Base, color);
  p.setColor(QPalette::Window, color);
  FEdit->setPalette(p);
}

void TZRDateEdit::SetOnBtrvChanged(bool on) {
  RefreshFromField();
  FBtrvChanged = on;
}

TDateTime TZRDateEdit::GetAsDateTime() const {
  const QString t = GetEditText();
  // 0 stands for no date here and in SetAsDateTime, so an empty or invalid text can be passed on
  // as a value.
  if (t.trimmed().isEmpty() || t == ZRDate::EmptyMask) return 0;
  QDate d;
  if (!ZRDate::ParseText(t, d)) return 0;
  return DateTimeUtil::FromQDate(d);
}

void TZRDateEdit::SetAsDateTime(TDateTime value) {
  if (value == 0) {
    ShowEditText(ZRDate::EmptyMask);
    return;
  }
  ShowEditText(ZRDate::Format(DateTimeUtil::ToQDate(value)));
}

void TZRDateEdit::SetTextAsString(const QString& text) {
  const TDateEncode keep = DateType;
  // ShowValue reads its text according to DateType, so the type is switched for this one call and
  // put back afterwards.
  DateType = teString;
  ShowValue(text);
  DateType = keep;
}

void TZRDateEdit::ShowValue(const QString& text) {
  switch (DateType) {
    case teString: {
      const QString t = ZRDate::ExpandCentury(text);
      if (t != GetEditText()) ShowEditText(t);
      break;
    }
    case teLongInt: {
      bool ok = false;
      const int days = text.trimmed().toInt(&ok);
      // Day 0 is the empty date, 366 is 01.01.1601. Text that is no number leaves the display as
      // it is.
      if (ok) ShowEditText(days == 0 ? ZRDate::EmptyMask : ZRDate::Format(ZRDate::FromDayNumber(days)));
      break;
    }
    case teDateTime: {
      QDate d;
      if (ZRDate::ParseText(text, d)) ShowEditText(ZRDate::Format(d));
      break;
    }
    case teDate: {
      const QString t = text.trimmed();
      if (t.isEmpty()) {
        ShowEditText(ZRDate::EmptyMask);
        break;
      }
      bool ok = false;
      double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
      if (ok) SetAsDateTime(v);
      break;
    }
    case teLongInt4:
      break;
  }
}

void TZRDateEdit::RefreshFromField() {
  if (!FLink.IsBound()) return;
  // Paging repeats most dates (an empty one above all): where the field's bytes are those of
  // the last refresh and its text is still the one shown then, there is nothing to show anew.
  TVAccess* access = FLink.VAccess();
  const int field = access->FieldNumber(FLink.VAccessField().trimmed());
  // The type belongs to the test because the same bytes read differently under another DateType.
  if (FShownBytes.Same(*access, field) && FShownType == DateType && FShownEpoch == FEpoch &&
      FEdit->displayText() == FShownText)
    return;
  // Without the flag, showing the text would run FieldChange, which would write the field again
  // and emit OnChange during a mere refresh.
  FReading = true;
  QString t = FLink.Read();
  ShowValue(t);
  FReading = false;
  FShownBytes.Take(*access, field);
  FShownType = DateType;
  FShownEpoch = FEpoch;
  // Taken from the edit, not from t, because the conversion and the mask can change what was read.
  FShownText = FEdit->displayText();
}

int TZRDateEdit::FieldWidth() const {
  if (!FLink.IsBound()) return 0;
  TVAccess* a = FLink.VAccess();
  a->SelectField(FLink.VAccessField().trimmed());
  const TVAField* f = a->FindField(FLink.VAccessField().trimmed());
  // A width of 0 makes AdjustCentury treat the field as a wide one and keep the four-digit year.
  if (!f) return 0;
  // An engine date takes the full text; a text field holds as many characters as it is wide.
  if (f->Type == TVAFieldType::Date) return 10;
  const int w = TVAFieldCodec::TextWidth(*f);
  return w > 0 ? w : a->FieldSize();
}

QString TZRDateEdit::AdjustCentury(const QString& text) {
  return ZRDate::AdjustCentury(text, FieldWidth(), FEpoch);
}

void TZRDateEdit::FieldChange() {
  if (!FLink.IsBound()) return;
  const QString text = GetEditText();
  // While a date is half typed the field holds the empty date, never a fragment, and OnChange is
  // not emitted.
  if (!ZRDate::IsComplete(text)) {
    FLink.Write(ZRDate::EmptyField);
    return;
  }
  if (DateType == teString) {
    FLink.Write(AdjustCentury(text));
  } else if (DateType == teDate) {
    // This call also sets FEpoch, which is added to the year below, so it has to come first.
    const QString t = AdjustCentury(text);
    bool ok1 = false, ok2 = false, ok3 = false;
    int d = t.mid(0, 2).toInt(&ok1), m = t.mid(3, 2).toInt(&ok2), y = t.mid(6, 2).toInt(&ok3);
    if (!ok1) d = 1;
    if (!ok2) m = 1;
    if (!ok3) y = 0;
    TDateTime v = 0;
    // A date that cannot be encoded, such as 31.02., leaves the field as it was.
    if (DateTimeUtil::TryEncodeDate(y + FEpoch, m, d, v))
      FLink.Write(QString::number(v, 'f', 0));
  }
  // For the types not handled above, a complete date writes nothing here; the signal is all they
  // get.
  emit OnChange();
}

void TZRDateEdit::OpenCalendar() {
  TZRCalendarControl popup(this);
  // Stands in when no screen is found, so that the placement still has limits to work with.
  QRect screen(0, 0, 1024, 768);
  if (QScreen* s = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    screen = s->availableGeometry();
  popup.move(ZRDate::CalendarPlace(mapToGlobal(QPoint(0, height())), screen));
  popup.SetDateAsString(GetEditText());
  // CalendarExec, when set, runs the popup in place of the modal loop, and its outcome is likewise
  // read from Stop.
  if (CalendarExec) CalendarExec(popup);
  else popup.exec();
  if (popup.Stop) return;
  // Each type gets the date in the form its ShowValue branch reads; teDate skips the text and sets
  // the value directly. With teLongInt4 the picked date is not shown, and the present text goes
  // through FieldChange.
  switch (DateType) {
    case teString: ShowValue(popup.DateAsString()); break;
    case teLongInt: ShowValue(QString::number(popup.DateAsStDate())); break;
    case teDateTime: ShowValue(ZRDate::Format(popup.Calendar()->selectedDate())); break;
    case teDate: SetAsDateTime(popup.DateAsDateTime()); break;
    case teLongInt4: FieldChange(); break;
  }
  FEdit->setFocus();
}

bool TZRDateEdit::event(QEvent* e) {
  if (e->type() == TVAccessRefreshEvent::EventType) {
    RefreshFromField();
    return true;
  }
  // A date has no currency, so the message is taken without effect.
  if (e->type() == TCurrencyChangeEvent::EventType) return true;
  return QFrame::event(e);
}

bool TZRDateEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched != FEdit || e->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  // Kept because setting the stepped text moves the caret; put back below, it lets repeated
  // presses step the same part.
  const int p = FEdit->cursorPosition();
  const bool keypad = k->modifiers() & Qt::KeypadModifier;
  if (keypad && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
    QString t = GetEditText();
    // A two-digit year shows as "05.03.24  "; the step functions need all four digits of the year,
    // so it is expanded first.
    if (t.trimmed().size() == 8) t = ZRDate::ExpandCentury(t.trimmed());
    const QString stepped = ZRDate::StepAt(t, p, k->key() == Qt::Key_Plus ? 1 : -1);
    ShowEditText(stepped);
    // ShowEditText stores a changed text by itself; this call covers a step that left the text as
    // it was.
    FieldChange();
    FEdit->setCursorPosition(p);
    return true;
  }
  if (k->key() == Qt::Key_F4) {
    OpenCalendar();
    return true;
  }
  // Listeners see the key before Enter moves the focus. Keypad steps and F4 have returned by now
  // and are not reported.
  emit OnKeyDown(k);
  if (AutoAdvanceReturn && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
    focusNextChild();
    return true;
  }
  // Lets the line edit handle the key itself, digits and caret keys included.
  return false;
}

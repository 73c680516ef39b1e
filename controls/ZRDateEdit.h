#pragma once
// The date field of the windows: an entry field "dd.mm.yyyy" with a calendar button, bound to
// a field of a record-access control like the other entry controls. Two-digit years get their
// century by the field's width; the keypad's plus and minus step the day, month or year under
// the caret; F4 or the button open the calendar.

#include <QDialog>
#include <QFrame>
#include <QLineEdit>

#include "DateTimeUtil.h"
#include "TVAFieldBytes.h"
#include "ZRBoundControls.h"

class QCalendarWidget;
class QToolButton;

// The calendar popup.
class TZRCalendarControl : public QDialog {
  Q_OBJECT
 public:
  explicit TZRCalendarControl(QWidget* parent = nullptr);
  bool Stop = true;
  QString DateAsString() const;            // "dd.mm.yy"
  void SetDateAsString(const QString& text);  // an unusable text opens on today
  int32_t DateAsStDate() const;
  TDateTime DateAsDateTime() const;
  QCalendarWidget* Calendar() const { return FCalendar; }
  void TakeDate();     // Enter, double-click, " &Ok"
  void Cancel();       // Esc, "Abbruch"
  void GoToday();
  void MoveMonths(int months);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QCalendarWidget* FCalendar;
  QString FChosen;
};

class TZRDateEdit : public QFrame {
  Q_OBJECT
 public:
  explicit TZRDateEdit(QWidget* parent = nullptr);

  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access) { FLink.SetVAccess(access); }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }
  bool AutoAdvanceReturn = true;
  TDateEncode DateType = teString;
  Qt::Alignment ButtonLeftRight() const { return FButtonSide; }
  void SetButtonLeftRight(Qt::Alignment side);

  QString Text() const { return FText; }
  void SetText(const QString& text);
  void SetToDay(bool on);
  void SetColor(const QColor& color);
  bool OnBtrvChanged() const { return FBtrvChanged; }
  void SetOnBtrvChanged(bool on);
  void SetDroppedDown(bool on) { if (on) OpenCalendar(); }

  TDateTime GetAsDateTime() const;
  void SetAsDateTime(TDateTime value);
  int32_t GetAsBtrieveDate() const { return ZRDate::AsBtrieveDate(GetEditText()); }
  QString GetShortDateText() const { return ZRDate::ShortDateText(GetEditText()); }
  QString GetEditText() const;
  void SetTextAsString(const QString& text);
  int Epoch() const { return FEpoch; }

  void ShowValue(const QString& text);
  void RefreshFromField();
  void FieldChange();
  QString AdjustCentury(const QString& text);
  void OpenCalendar();
  QLineEdit* Edit() const { return FEdit; }
  // The calendar popup shown by OpenCalendar; tests put an answering hook in place of exec.
  std::function<int(TZRCalendarControl&)> CalendarExec;

 signals:
  void OnChange();
  void OnKeyDown(QKeyEvent* e);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowEditText(const QString& text);
  int FieldWidth() const;
  TZRFieldLink FLink;
  QLineEdit* FEdit;
  QToolButton* FButton;
  Qt::Alignment FButtonSide = Qt::AlignLeft;
  QString FText;
  int FEpoch = 2000;
  bool FBtrvChanged = false;
  bool FReading = false;
  // What the last refresh read and showed: the same bytes read the same way show the same text.
  TVAFieldBytes FShownBytes;
  QString FShownText;
  TDateEncode FShownType = teString;
  int FShownEpoch = 0;
};

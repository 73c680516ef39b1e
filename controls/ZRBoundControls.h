#pragma once
// The bound entry controls of the windows. Each names one field of a record-access control's
// record buffer: every change of the shown value is written at once as text into that field
// (never posting a record; the window's save does that), and the refresh message re-reads the
// field. With AutoAdvanceReturn the Enter key moves the focus on instead of being typed.
// The containers TZRNotifyPanel and TZRPageControl pass the refresh and currency messages to
// the controls they hold.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <cmath>

#include "TVAccess.h"
#include "ZRControlsLogic.h"
#include "ZRMessages.h"

class QListWidget;
class QToolButton;
class QPushButton;

// The binding all controls share: the record-access control and the field's name.
class TZRFieldLink {
 public:
  TVAccess* VAccess() const { return FAccess; }
  // Nil is ignored; the same control again does nothing. True when the control changed.
  bool SetVAccess(TVAccess* access);
  QString VAccessField() const { return FField; }
  void SetVAccessField(const QString& field) { FField = field.left(30); }
  bool IsBound() const { return FAccess && !FField.trimmed().isEmpty(); }
  // The field's text (trailing blanks removed); empty when unbound.
  QString Read() const;
  // The field's raw text as the control returns it.
  QString ReadRaw() const;
  bool Write(const QString& text) const;
  void Drop() { FAccess = nullptr; }

 private:
  QPointer<TVAccess> FAccess;
  QString FField;
};

// Text entry.
class TZRStringEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TZRStringEdit(QWidget* parent = nullptr);
  ~TZRStringEdit() override;
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access);
  QString VAccessName() const { return FAccessName; }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }
  bool AutoAdvanceReturn = true;
  bool AutoAdvanceUpDown = true;
  void RefreshFromField();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FieldChanged(const QString& text);
  TZRFieldLink FLink;
  QString FAccessName;
  bool FReading = false;
};

// Text entry with a picture mask (Qt input-mask syntax); without a field name it neither
// reads nor writes.
class TZRMaskEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TZRMaskEdit(QWidget* parent = nullptr);
  ~TZRMaskEdit() override;
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access);
  QString VAccessName() const { return FAccessName; }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }
  void SetPictureMask(const QString& mask) { setInputMask(mask); }
  bool AutoAdvanceReturn = true;
  void RefreshFromField();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TZRFieldLink FLink;
  QString FAccessName;
  bool FReading = false;
};

// Number entry, right aligned, with optional currency display: the field holds the value in
// the base currency, the control shows it in the currency the last switch asked for.
class TZRNumericEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TZRNumericEdit(QWidget* parent = nullptr);
  // With the font it is shown in: its first text is laid out once, in that font (a font set
  // after construction lays the text out again).
  TZRNumericEdit(QWidget* parent, const QFont& font);
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access) { FLink.SetVAccess(access); }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }
  bool AutoAdvanceReturn = true;
  bool AutoAdvanceUpDown = true;

  ZRNumber::TPictureDataType DataType() const { return FLogic.DataType; }
  void SetDataType(ZRNumber::TPictureDataType type) { FLogic.DataType = type; }
  QString PictureMask() const { return FLogic.PictureMask; }
  void SetPictureMask(const QString& mask) { FLogic.PictureMask = mask; }
  TCurrency Currency() const { return FLogic.Currency; }
  void SetCurrency(TCurrency c) { FLogic.Currency = c; }
  TCurrency CurrencyBase() const { return FLogic.CurrencyBase; }
  void SetCurrencyBase(TCurrency c) { FLogic.CurrencyBase = c; }
  double CurrencyFact() const { return FLogic.CurrencyFact; }
  void SetCurrencyFact(double f) { FLogic.CurrencyFact = f; }

  double AsFloat() const { return FLogic.Shown(); }
  void SetAsFloat(double value);
  int AsInteger() const { return int(std::llround(FLogic.Shown())); }
  void SetAsInteger(int value) { SetAsFloat(value); }
  double BaseValue() const { return FLogic.BaseValue(); }
  // The user changed the value since the flag was last cleared.
  bool Modified() const { return FModified; }
  void SetModified(bool on) { FModified = on; }
  void SetDisabledTextColor(const QColor& color);
  void RefreshFromField();

 signals:
  void AfterExit();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void TextChanged(const QString& text);
  void ShowValue();
  void ShowFirstValue();
  TZRFieldLink FLink;
  TZRNumericLogic FLogic;
  bool FReading = false;
  bool FModified = false;
};

// Integer entry with an up/down button at the right edge.
class TZRSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TZRSpinEdit(QWidget* parent = nullptr);
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access) { FLink.SetVAccess(access); }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }

  int GetValue() const { return ZRSpin::ParseValue(text(), MinValue); }
  void SetValue(int value);
  int LastValue() const { return FLastValue; }
  int MinValue = 0;
  int MaxValue = 0;
  int Increment = 1;
  bool EditorEnabled = true;
  bool AutoSelect = true;
  bool AutoAdvanceReturn = true;
  bool AutoAdvanceUpDown = true;
  virtual bool IsValidChar(QChar c) const { return ZRSpin::IsValidChar(c, EditorEnabled); }
  virtual void UpClick();
  virtual void DownClick();
  void RefreshFromField();
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TZRFieldLink FLink;
  QToolButton* FUp;
  QToolButton* FDown;
  QWidget* FButton;
  int FLastValue = 0;
  bool FReading = false;
};

// Combo box whose text is bound to a field and whose list can come from a second control.
// Its Enabled flag (SetEnabled, not the widget's enabled state) makes it a pick-only list.
class TZRComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TZRComboBox(QWidget* parent = nullptr);
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access) { FLink.SetVAccess(access); }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }

  TVAccess* BoxAccess() const { return FBox; }
  void SetBoxAccess(TVAccess* access);
  QString BoxAccessField;
  int BoxAccessIndex = 0;
  QString BoxMustField1, BoxMustField2, BoxMustField3;
  QString BoxAccessMustField1, BoxAccessMustField2, BoxAccessMustField3;
  bool Duplicates = false;
  QColor DisabledTextColor = QColor(0x80, 0x80, 0x80);
  QColor DisabledBackColor = Qt::white;
  bool AutoAdvanceReturn = true;
  bool AutoAdvanceUpDown = true;

  bool Enabled() const { return FPickOnly; }
  void SetEnabled(bool on);
  bool OnBtrvChanged() const { return FBtrvChanged; }
  void SetOnBtrvChanged(bool on);
  // Fills the list from the box control, forwards ('+') or backwards ('-').
  virtual void FillFromBoxAccess(QChar direction);
  void RefreshFromField();
  void showPopup() override;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool ConditionsActive() const;
  void DropDown();
  TZRFieldLink FLink;
  QPointer<TVAccess> FBox;
  QPalette FOwnPalette;
  int FInitialDropDownCount;
  bool FPickOnly = false;
  bool FBtrvChanged = false;
  bool FFirstFill = false;
  bool FReading = false;
};

// Check box storing "True"/"False".
class TZRCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit TZRCheckBox(QWidget* parent = nullptr);
  ~TZRCheckBox() override;
  TVAccess* VAccess() const { return FLink.VAccess(); }
  void SetVAccess(TVAccess* access) { FLink.SetVAccess(access); }
  QString VAccessField() const { return FLink.VAccessField(); }
  void SetVAccessField(const QString& field) { FLink.SetVAccessField(field); }
  void RefreshFromField();

 protected:
  bool event(QEvent* e) override;

 private:
  TZRFieldLink FLink;
};

// A panel that passes the refresh and currency messages to all its children.
class TZRNotifyPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TZRNotifyPanel(QWidget* parent = nullptr) : QFrame(parent) {}

 protected:
  bool event(QEvent* e) override;
};

// A page control that passes both messages to the children of every page.
class TZRPageControl : public QTabWidget {
  Q_OBJECT
 public:
  explicit TZRPageControl(QWidget* parent = nullptr) : QTabWidget(parent) {}

 protected:
  bool event(QEvent* e) override;
};

// The field chooser: lists the field names of a record-access control.
class TACFieldsDialog : public QDialog {
  Q_OBJECT
 public:
  // Embedded, the chooser is a plain field list inside another window (the data import's
  // target fields): no button panel, and a double-click picks the field without closing it.
  explicit TACFieldsDialog(QWidget* parent = nullptr, bool embedded = false);
  TVAccess* VAccess = nullptr;
  QString SelectedField;
  QListWidget* ListBox1;
  QLineEdit* Heading;
  QWidget* ButtonPanel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  bool Embedded() const { return FEmbedded; }
  void FormShow();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool FEmbedded;
};

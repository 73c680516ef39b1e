#pragma once
// Entry controls bound to one field of a record-access control: they show the field of the
// control's record buffer, write every change the user makes back into the buffer (never
// posting a record), and re-read the field whenever the control's current record changes.
// The control is given directly (SetVAccess) or by its name (SetAccessName, looked up among
// the process's record-access controls).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include "TVAFieldBytes.h"
#include "TVAccess.h"

// The binding itself, without a widget.
class TVABinding : public QObject {
  Q_OBJECT

 public:
  explicit TVABinding(QObject* parent = nullptr) : QObject(parent) {}

  TVAccess* VAccess() const { return FAccess; }
  void SetVAccess(TVAccess* access);
  QString AccessName() const { return FAccess ? FAccess->objectName() : FAccessName; }
  // Binds to the record-access control of that name; an unknown name leaves it unbound.
  void SetAccessName(const QString& name);
  QString DataField() const { return FField; }
  void SetDataField(const QString& field);

  bool IsBound() const { return FNamed && FAccess; }
  // The field's text without the blanks that pad it; empty when unbound.
  QString Read() const;
  // Read's text, converted again only when the field's stored bytes changed since the last
  // call (valid until the next).
  const QString& Text();
  // Writes the text into the field of the buffer; false when unbound or the text does not fit.
  bool Write(const QString& text);

 signals:
  // The bound record changed: the widget shows Read() again.
  void Refresh();

 private:
  QPointer<TVAccess> FAccess;
  QString FAccessName;
  QString FField;
  bool FNamed = false;  // the field's name is not blank
  QMetaObject::Connection FConnection;
  // The field's number in the control's layout of that stamp (0: not looked up yet).
  int FieldIndex() const;
  mutable int FIndex = -1;
  mutable uint64_t FIndexStamp = 0;
  TVAFieldBytes FTextBytes;
  QString FText;
};

// Text field (DispIDs of the control: 1 DataField, 2 Format, 3 AccessName, 5 Digits,
// -517 Text, -513 ForeColor, -512 Font).
class TVAText : public QLineEdit {
  Q_OBJECT

 public:
  explicit TVAText(QWidget* parent = nullptr);

  TVABinding& Binding() { return FBinding; }
  void SetVAccess(TVAccess* access) { FBinding.SetVAccess(access); }
  QString DataField() const { return FBinding.DataField(); }
  void SetDataField(const QString& field) { FBinding.SetDataField(field); }
  QString AccessName() const { return FBinding.AccessName(); }
  void SetAccessName(const QString& name) { FBinding.SetAccessName(name); }
  // "Fixed" shows a number right-aligned.
  QString Format() const { return FFormat; }
  void SetFormat(const QString& format);
  int Digits() const { return FDigits; }
  void SetDigits(int digits) { FDigits = digits; }
  bool Locked() const { return isReadOnly(); }
  void SetLocked(bool locked) { setReadOnly(locked); }
  bool FocusSelText() const { return FFocusSelText; }
  void SetFocusSelText(bool on) { FFocusSelText = on; }
  QColor BackColor() const;
  void SetBackColor(const QColor& color);
  QColor ForeColor() const;
  void SetForeColor(const QColor& color);
  void RefreshFromField();

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  TVABinding FBinding;
  QString FFormat;
  int FDigits = 0;
  bool FFocusSelText = false;
};

// Check box storing "True"/"False".
class TVACheck : public QCheckBox {
  Q_OBJECT

 public:
  explicit TVACheck(QWidget* parent = nullptr);
  TVABinding& Binding() { return FBinding; }
  void SetVAccess(TVAccess* access) { FBinding.SetVAccess(access); }
  void SetDataField(const QString& field) { FBinding.SetDataField(field); }
  void SetAccessName(const QString& name) { FBinding.SetAccessName(name); }
  void RefreshFromField();

 private:
  TVABinding FBinding;
};

// Option button: checked while the field holds Value; choosing it writes Value.
class TVAOption : public QRadioButton {
  Q_OBJECT

 public:
  explicit TVAOption(QWidget* parent = nullptr);
  TVABinding& Binding() { return FBinding; }
  void SetVAccess(TVAccess* access) { FBinding.SetVAccess(access); }
  void SetDataField(const QString& field) { FBinding.SetDataField(field); }
  void SetAccessName(const QString& name) { FBinding.SetAccessName(name); }
  QString Value() const { return FValue; }
  void SetValue(const QString& value);
  void RefreshFromField();

 private:
  TVABinding FBinding;
  QString FValue;
};

// Choice list: shows the field's text among its items; the chosen or typed text is written.
class TVAList : public QComboBox {
  Q_OBJECT

 public:
  explicit TVAList(QWidget* parent = nullptr);
  TVABinding& Binding() { return FBinding; }
  void SetVAccess(TVAccess* access) { FBinding.SetVAccess(access); }
  void SetDataField(const QString& field) { FBinding.SetDataField(field); }
  void SetAccessName(const QString& name) { FBinding.SetAccessName(name); }
  void RefreshFromField();

 private:
  TVABinding FBinding;
  bool FRefreshing = false;
};

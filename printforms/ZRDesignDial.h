#pragma once
// The element dialogs of the form designer: one small modal tool window per element class.
// Each shows the element on a sample, lets the user change it and writes into the element only
// on "&Übernahme"; "Be&enden" and the close box change nothing.
//
// The controls are public so that the designer's tests can drive them as a user would;
// FormShow fills them from the element (showEvent calls it) and TButtonGetDataClick takes
// them over.

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "ZRDesignDialLogic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QFrame;

// The pieces every element dialog with a font shares: font name and size, the style buttons,
// the font and background colour buttons and the sample they act on.
class TElementDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TElementDialog(QWidget* parent, const QString& caption, const QString& objectName);

  virtual void SetElement(report::TQRPrintable* element) { FElementBase = element; }
  virtual void SetTableControl(TVAccess* control) { FTable = control; }
  virtual void SetCategory(const QString& category) { FCategory = category; }
  virtual void SetReport(TZRHostForm* hostForm) { FHostForm = hostForm; }
  virtual void FormShow() = 0;
  virtual void TButtonGetDataClick() = 0;
  void TButtonEscClick() { reject(); }

  // Shared font handlers.
  void FontNameChange();
  void FontSizeChange();
  void BoldClick();
  void UnderlineClick();
  void ItalicClick();
  void ColorBtClick();       // "Schrift"
  void ColorLineBTClick();   // "Hintergrund"
  // Left and right alignment (the dialogs that have them): the one pressed is down.
  void TButtonLeftClick();
  void TButtonRightClick();

  ElementDialogLogic::TElementFont SampleFont;
  QColor SampleBackground = Qt::white;

  QComboBox* FontName = nullptr;
  QSpinBox* FontSize = nullptr;
  QToolButton* Bold = nullptr;
  QToolButton* Underline = nullptr;
  QToolButton* Italic = nullptr;
  QToolButton* ColorBt = nullptr;
  QToolButton* ColorLineBT = nullptr;
  QToolButton* TButtonLeft = nullptr;
  QToolButton* TButtonRight = nullptr;
  QPushButton* TButtonGetData = nullptr;
  QPushButton* TButtonEsc = nullptr;

  // The colour dialog the colour buttons open (tests put their own answer in).
  static std::function<QColor(const QColor& initial, QWidget* parent)>& ColorPicker();

 protected:
  void showEvent(QShowEvent* event) override;
  // Fills the font list and shows the sample font and background in the controls.
  void ShowFont();
  // The sample control shows SampleFont and SampleBackground.
  virtual void PaintSample() = 0;
  // Sample font, background and alignment buttons from the element, and back (a centred
  // element shows neither button down and is written back left-aligned).
  void ReadSample(const report::TQRPrintable* element);
  void WriteSample(report::TQRPrintable* element) const;

  report::TQRPrintable* FElementBase = nullptr;
  QPointer<TVAccess> FTable;
  QString FCategory;
  TZRHostForm* FHostForm = nullptr;
  bool FShown = false;
};

// "DB/Text-Feld": fixed texts (TZRLabel) and database fields (TZRDBLabel).
class TQRTextDialog : public TElementDialog {
  Q_OBJECT
 public:
  explicit TQRTextDialog(QWidget* parent = nullptr);
  ~TQRTextDialog() override;

  void SetElement(report::TQRPrintable* element) override;
  void SetTableControl(TVAccess* control) override;
  void SetCategory(const QString& category) override;
  void FormShow() override;
  void TButtonGetDataClick() override;
  void FieldformatChange();
  void DBFieldChange();
  void DetailBaseChange();
  void FieldBox1DropDown();

  // The table control a table-box item stands for (the dialog's own, opened on creation);
  // tests and tools may put another in.
  TVAccess* NamedTable(const QString& item) const;
  void SetNamedTable(const QString& item, TVAccess* control);
  TVAccess* ListedTable() const { return FTable; }
  bool IsDatabaseField() const { return FDatabaseField; }
  TPictureDataType ChosenDatatype() const { return FDatatype; }

  QLineEdit* Value = nullptr;        // the sample
  QLabel* DesignationLabel = nullptr;  // "Feldbezeichnung:"
  QLabel* ValueLabel = nullptr;        // "Text:"
  QLineEdit* Designation = nullptr;
  QComboBox* FieldBox1 = nullptr;    // designations of number fields, for reference
  QCheckBox* AutoStretch = nullptr;
  QComboBox* Fieldformat = nullptr;
  QLineEdit* DBName = nullptr;
  QComboBox* DetailBase = nullptr;
  QComboBox* DBField = nullptr;

 protected:
  void PaintSample() override;

 private:
  void PlaceValue(const QString& format);
  void ListFields();
  TZRLabel* FElement = nullptr;
  TVAccess* FCategoryTable = nullptr;
  bool FDatabaseField = false;
  TPictureDataType FDatatype = pftString;
  QString FFormat;
  std::map<QString, std::unique_ptr<TVAccess>> FOwnTables;
  std::map<QString, TVAccess*> FTables;
};

// "Figur": shapes.
class TZRShapeDialog : public TElementDialog {
  Q_OBJECT
 public:
  explicit TZRShapeDialog(QWidget* parent = nullptr);
  void SetElement(report::TQRPrintable* element) override;
  void FormShow() override;
  void TButtonGetDataClick() override;
  void ShapeButtonClick(ElementDialogLogic::TShapeButton button);
  void TButtonViereckClick() { ShapeButtonClick(ElementDialogLogic::sbRectangle); }
  void ColorBTPenClick();
  void ColorBrushClick();
  ElementDialogLogic::TShapeButton DownButton() const;

  std::array<QToolButton*, 4> ShapeButtons{};
  QFrame* PenColorSample = nullptr;
  QPushButton* PenColorButton = nullptr;    // "Strich - Farbe"
  QSpinBox* PenWidth = nullptr;
  QComboBox* PenStyle = nullptr;
  QFrame* BrushColorSample = nullptr;
  QPushButton* BrushColorButton = nullptr;  // "Hintergrund - Farbe"
  QComboBox* BrushStyle = nullptr;
  QColor PenColor = Qt::black;
  QColor BrushColor = Qt::white;

 protected:
  void PaintSample() override;

 private:
  TZRShape* FElement = nullptr;
};

// "Datum Zeit Blatt": date, time, page number and page feed.
class TZRSysDataDialog : public TElementDialog {
  Q_OBJECT
 public:
  explicit TZRSysDataDialog(QWidget* parent = nullptr);
  void SetElement(report::TQRPrintable* element) override;
  void FormShow() override;
  void TButtonGetDataClick() override;
  void KindClick(int kind);
  void TButtonDateClick() { KindClick(0); }
  int DownKind() const;

  QLabel* Sample = nullptr;
  std::array<QToolButton*, 4> KindButtons{};

 protected:
  void PaintSample() override;

 private:
  TZRSysData* FElement = nullptr;
};

// "Rechenfeld": calculated fields.
class TZRExprDialog : public TElementDialog {
  Q_OBJECT
 public:
  explicit TZRExprDialog(QWidget* parent = nullptr);
  ~TZRExprDialog() override;
  void SetElement(report::TQRPrintable* element) override;
  void SetTableControl(TVAccess* control) override;
  void SetCategory(const QString& category) override;
  void FormShow() override;
  void TButtonGetDataClick() override;
  void FieldformatChange();
  void DBNameChange();
  void DataFieldBoxDblClick();  // a designation into the formula
  void DBFieldDblClick();       // a table field into the formula
  TVAccess* CurrentTable() const { return FCurrent; }
  // The position table ("Position"); tests and tools may put another in.
  TVAccess* PositionTable() const { return FPositions; }
  void SetPositionTable(TVAccess* control) { FPositions = control; }
  TPictureDataType ChosenDatatype() const { return FDatatype; }

  QLineEdit* Designation = nullptr;
  QComboBox* Fieldformat = nullptr;
  QComboBox* DBName = nullptr;            // "Dokument", "Position"
  QListWidget* DataFieldBox = nullptr;    // designations
  QListWidget* DBField = nullptr;         // table fields
  QPlainTextEdit* Formula = nullptr;
  QLabel* Sample = nullptr;

 protected:
  void PaintSample() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ListFields();
  TZRExpr* FElement = nullptr;
  TVAccess* FCurrent = nullptr;
  TVAccess* FCategoryTable = nullptr;
  TVAccess* FPositions = nullptr;
  std::unique_ptr<TVAccess> FOwnPositions;
  TPictureDataType FDatatype = pftString;
};

// "TextBox": text boxes.
class TZRRTDialog : public TElementDialog {
  Q_OBJECT
 public:
  explicit TZRRTDialog(QWidget* parent = nullptr);
  ~TZRRTDialog() override;
  void SetElement(report::TQRPrintable* element) override;
  void FormShow() override;
  void TButtonGetDataClick() override;
  void TextKindChange();
  bool DocumentMode() const { return FDocumentMode; }
  // The lot, title and position tables; tests and tools may put others in.
  void SetKindTable(const QString& kind, TVAccess* control) { FKindTables[kind] = control; }

  QComboBox* Designation = nullptr;
  QCheckBox* AutoStretch = nullptr;       // "autom.Länge"
  QComboBox* TextKind = nullptr;
  QComboBox* FieldBox = nullptr;

 protected:
  void PaintSample() override;

 private:
  TZRRichText* FElement = nullptr;
  bool FDocumentMode = false;
  std::map<QString, std::unique_ptr<TVAccess>> FOwnTables;
  std::map<QString, TVAccess*> FKindTables;
};

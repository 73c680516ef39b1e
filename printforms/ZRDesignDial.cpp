/*
 * Builds the dialogs that edit one element of a print layout: a text or database field, a shape, a
 * system value, an expression or a rich text box. The element, its table and its category are set
 * first; the first show then runs FormShow, which copies the element's properties into the
 * controls and into colours and fonts held by the dialog. Clicks and edits change only these
 * copies and repaint a sample through PaintSample. The element is written in TButtonGetDataClick
 * alone, which then accepts, so leaving any other way keeps it unchanged. The text, expression and
 * rich text dialogs also open tables of their own to list field names, and close them when
 * destroyed.
 */
#include "ZRDesignDial.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "Messages.h"
#include "TVAccess.h"

using namespace ElementDialogLogic;

namespace {
// Stands in the format box of TQRTextDialog when the element has no format. It matches the limit
// of 40 characters set there, and the take-over writes it to the element like any other format
// text.
const QString kForty = QString(40, QLatin1Char('X'));

// The button is checkable, so Qt flips its state before it sends clicked; the click handlers then
// set the state they want. Buttons that only start an action switch this off again.
QToolButton* ToolButton(QWidget* parent, const QString& text, const QString& hint, int x, int y, int w = 22) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(true);
  b->setGeometry(x, y, w, 22);
  return b;
}
QLabel* Label(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->move(x, y);
  l->adjustSize();
  return l;
}
QComboBox* Combo(QWidget* parent, bool editable, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  c->setEditable(editable);
  c->setGeometry(x, y, w, 22);
  return c;
}
// Replaces the items without running the change handlers. In an editable box clear() also drops
// the typed text, so it is saved first and put back even if the new items do not contain it.
void FillCombo(QComboBox* box, const QStringList& items) {
  const QSignalBlocker block(box);
  const QString text = box->currentText();
  box->clear();
  box->addItems(items);
  if (box->isEditable()) box->setEditText(text);
}
// Shows a text without running the change handlers. An editable box takes any text; in a fixed
// list an unknown text gives index -1, which leaves nothing selected.
void SetComboText(QComboBox* box, const QString& text) {
  const QSignalBlocker block(box);
  if (box->isEditable()) {
    box->setEditText(text);
  } else {
    box->setCurrentIndex(box->findText(text));
  }
}
QFont QtFont(const TElementFont& f) {
  QFont q(f.Name);
  // Qt refuses point sizes of zero or less, so they are drawn as 1. Only the drawn font is raised;
  // the size in the TElementFont stays as it is.
  q.setPointSize(std::max(1, f.Size));
  q.setBold(f.Bold);
  q.setItalic(f.Italic);
  q.setUnderline(f.Underline);
  q.setStrikeOut(f.StrikeOut);
  return q;
}
// Sets two pairs of roles because entry fields paint with Text and Base, labels and frames with
// WindowText and Window. Without the automatic fill a label would not show its background colour.
void ShowColors(QWidget* w, const QColor& text, const QColor& back) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, back);
  p.setColor(QPalette::Window, back);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}
}  // namespace

// ---------------------------------------------------------------------------------------------

TElementDialog::TElementDialog(QWidget* parent, const QString& caption, const QString& objectName) : QDialog(parent) {
  setWindowTitle(caption);
  setObjectName(objectName);
  setWindowFlag(Qt::Tool);
  setModal(true);
}

// Returns a reference to one shared function, so assigning to it changes the colour choice in
// every dialog. A picker reports cancel with an invalid colour, which the callers test for.
std::function<QColor(const QColor&, QWidget*)>& TElementDialog::ColorPicker() {
  static std::function<QColor(const QColor&, QWidget*)> picker = [](const QColor& initial, QWidget* parent) {
    return QColorDialog::getColor(initial, parent);
  };
  return picker;
}

void TElementDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Loading happens once per dialog object. Hiding and showing it again keeps the user's edits,
  // and an element set after the first show is not read into the controls.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// Brings the font controls in line with SampleFont. The null tests are needed because the dialogs
// build different sets: TZRSysDataDialog has neither underline nor italic, TZRRTDialog has no
// underline.
void TElementDialog::ShowFont() {
  if (FontName) {
    FillCombo(FontName, ScreenFontNames());
    SetComboText(FontName, SampleFont.Name);
  }
  if (FontSize) {
    // The spin box clamps to its range. With its signal blocked, a size outside the range stays
    // unchanged in SampleFont until the user changes the size, instead of being overwritten by the
    // clamped value on opening.
    const QSignalBlocker block(FontSize);
    FontSize->setValue(SampleFont.Size);
  }
  if (Bold) Bold->setChecked(SampleFont.Bold);
  if (Underline) Underline->setChecked(SampleFont.Underline);
  if (Italic) Italic->setChecked(SampleFont.Italic);
  PaintSample();
}

void TElementDialog::FontNameChange() {
  // A name typed that the list does not hold is taken as typed.
  const QString name = FontName->currentText().trimmed();
  // While the box is emptied to type another name, the last name stays in force, so SampleFont
  // does not get an empty name from here.
  if (name.isEmpty()) return;
  SampleFont.Name = name;
  PaintSample();
}

void TElementDialog::FontSizeChange() {
  SampleFont.Size = FontSize->value();
  PaintSample();
}

// SampleFont holds the state and the button follows it. After a click the button has already
// flipped itself and setChecked only confirms that; when the method is called directly, setChecked
// moves the button.
void TElementDialog::BoldClick() {
  SampleFont.Bold = !SampleFont.Bold;
  Bold->setChecked(SampleFont.Bold);
  PaintSample();
}

void TElementDialog::UnderlineClick() {
  SampleFont.Underline = !SampleFont.Underline;
  Underline->setChecked(SampleFont.Underline);
  PaintSample();
}

void TElementDialog::ItalicClick() {
  SampleFont.Italic = !SampleFont.Italic;
  Italic->setChecked(SampleFont.Italic);
  PaintSample();
}

void TElementDialog::ColorBtClick() {
  const QColor c = ColorPicker()(SampleFont.Color, this);
  // An invalid colour means the choice was cancelled; the old colour stays.
  if (!c.isValid()) return;
  SampleFont.Color = c;
  PaintSample();
}

void TElementDialog::ColorLineBTClick() {
  const QColor c = ColorPicker()(SampleBackground, this);
  if (!c.isValid()) return;
  SampleBackground = c;
  PaintSample();
}

// The two alignment buttons are in no button group, so each handler sets both. Setting its own
// button to checked also keeps a second click on the pressed button from releasing it.
void TElementDialog::TButtonLeftClick() {
  TButtonLeft->setChecked(true);
  TButtonRight->setChecked(false);
  PaintSample();
}

void TElementDialog::TButtonRightClick() {
  TButtonRight->setChecked(true);
  TButtonLeft->setChecked(false);
  PaintSample();
}

void TElementDialog::ReadSample(const report::TQRPrintable* element) {
  SampleFont = ReadFont(element);
  SampleBackground = ReadColor(element, "Color", Qt::white);
  // Only dialogs with alignment buttons read the alignment. A value other than left or right
  // leaves both buttons up, and WriteSample then passes the same false as for left.
  if (TButtonLeft && TButtonRight) {
    const TAlign align = ReadAlignment(element);
    TButtonLeft->setChecked(align == TAlign::Left);
    TButtonRight->setChecked(align == TAlign::Right);
  }
  // Has to come last: it ends in PaintSample, which reads the colours and, in some dialogs, the
  // right button set above.
  ShowFont();
}

void TElementDialog::WriteSample(report::TQRPrintable* element) const {
  WriteFont(element, SampleFont);
  WriteColor(element, "Color", SampleBackground);
  // Without alignment buttons the element's alignment is left untouched.
  if (TButtonRight) WriteAlignment(element, TButtonRight->isChecked());
}

// Left and right alignment buttons at (x, y).
static void AlignmentButtons(TElementDialog* d, int x, int y) {
  d->TButtonLeft = ToolButton(d, QStringLiteral("|<"), QStringLiteral("linksbündig"), x, y);
  d->TButtonRight = ToolButton(d, QStringLiteral(">|"), QStringLiteral("rechtsbündig"), x + 24, y);
  QObject::connect(d->TButtonLeft, &QToolButton::clicked, d, [d] { d->TButtonLeftClick(); });
  QObject::connect(d->TButtonRight, &QToolButton::clicked, d, [d] { d->TButtonRightClick(); });
}

// Font row at (x, y): name, size, bold, [underline], [italic]; returns the x after it.
static int FontRow(TElementDialog* d, int x, int y, bool underline, bool italic) {
  d->FontName = Combo(d, true, x, y, 170);
  d->FontName->setObjectName(QStringLiteral("FontName"));
  d->FontSize = new QSpinBox(d);
  d->FontSize->setObjectName(QStringLiteral("FontSize"));
  d->FontSize->setRange(kMinFontSize, kMaxFontSize);
  d->FontSize->setGeometry(x + 174, y, 50, 22);
  // The running x lets optional buttons close up without gaps. Starting at 4 with underline and
  // italic it goes 232, 256, 280 and ends at 304, where the caller places what follows.
  x += 228;
  d->Bold = ToolButton(d, QStringLiteral("F"), QStringLiteral("Fett"), x, y);
  x += 24;
  if (underline) {
    d->Underline = ToolButton(d, QStringLiteral("U"), QStringLiteral("Unterstrichen"), x, y);
    x += 24;
  }
  if (italic) {
    d->Italic = ToolButton(d, QStringLiteral("K"), QStringLiteral("Kursiv"), x, y);
    x += 24;
  }
  // Connected only now because setRange above may move the spin box value, which would already
  // write into SampleFont.
  QObject::connect(d->FontName, &QComboBox::currentTextChanged, d, [d] { d->FontNameChange(); });
  QObject::connect(d->FontSize, &QSpinBox::valueChanged, d, [d] { d->FontSizeChange(); });
  QObject::connect(d->Bold, &QToolButton::clicked, d, [d] { d->BoldClick(); });
  // The optional buttons stay null when not asked for, so they are tested before connecting.
  if (d->Underline) QObject::connect(d->Underline, &QToolButton::clicked, d, [d] { d->UnderlineClick(); });
  if (d->Italic) QObject::connect(d->Italic, &QToolButton::clicked, d, [d] { d->ItalicClick(); });
  return x;
}

static int ColorButtons(TElementDialog* d, int x, int y) {
  d->ColorBt = ToolButton(d, QStringLiteral("A"), QStringLiteral("Schrift"), x, y);
  // Both colour buttons open a picker and hold no state, so they must not stay pressed.
  d->ColorBt->setCheckable(false);
  d->ColorLineBT = ToolButton(d, QStringLiteral("H"), QStringLiteral("Hintergrund"), x + 24, y);
  d->ColorLineBT->setCheckable(false);
  QObject::connect(d->ColorBt, &QToolButton::clicked, d, [d] { d->ColorBtClick(); });
  QObject::connect(d->ColorLineBT, &QToolButton::clicked, d, [d] { d->ColorLineBTClick(); });
  return x + 48;
}

// Creates the take-over and close buttons. The take-over ends in the TButtonGetDataClick of the
// dialog at hand, which decides what is written.
static void OkEscButtons(TElementDialog* d, int x, int y) {
  d->TButtonGetData = new QPushButton(QStringLiteral("&Übernahme"), d);
  d->TButtonGetData->setGeometry(x, y, 90, 25);
  d->TButtonEsc = new QPushButton(QStringLiteral("Be&enden"), d);
  d->TButtonEsc->setGeometry(x + 96, y, 90, 25);
  QObject::connect(d->TButtonGetData, &QPushButton::clicked, d, [d] { d->TButtonGetDataClick(); });
  QObject::connect(d->TButtonEsc, &QPushButton::clicked, d, [d] { d->TButtonEscClick(); });
}

// ---------------------------------------------------------------------------------------------
// "DB/Text-Feld"

TQRTextDialog::TQRTextDialog(QWidget* parent)
    : TElementDialog(parent, QStringLiteral("DB/Text-Feld"), QStringLiteral("ZRDesignDial1")) {
  DesignationLabel = Label(this, QStringLiteral("Feldbezeichnung:"), 4, 4);
  Designation = new QLineEdit(this);
  Designation->setMaxLength(25);
  Designation->setGeometry(110, 2, 180, 20);
  FieldBox1 = Combo(this, false, 294, 2, 180);
  ValueLabel = Label(this, QStringLiteral("Text:"), 4, 26);
  Value = new QLineEdit(this);
  Value->setGeometry(89, 24, 300, 20);
  AutoStretch = new QCheckBox(QStringLiteral("autom. Zeilenumbruch"), this);
  AutoStretch->setGeometry(4, 50, 200, 20);
  const int x = FontRow(this, 4, 74, true, true);
  AlignmentButtons(this, x + 6, 74);
  ColorButtons(this, x + 60, 74);
  Label(this, QStringLiteral("Format"), 4, 104);
  Fieldformat = Combo(this, true, 60, 100, 400);
  Fieldformat->addItems(FormatItems(true));
  Fieldformat->setEditText(QString::fromLatin1(kNoFormat));
  DBName = new QLineEdit(this);
  DBName->setMaxLength(34);
  // Only displays the category set by SetCategory; the user cannot edit it.
  DBName->setEnabled(false);
  DBName->setGeometry(4, 128, 250, 20);
  DetailBase = Combo(this, true, 4, 154, 160);
  DetailBase->addItems(TableBoxItems());
  DBField = Combo(this, true, 170, 154, 220);
  // This place and the height of 165 suit a plain text field. The buttons lie over the database
  // rows here; FormShow either hides those rows or enlarges the window and moves the buttons below
  // them.
  OkEscButtons(this, 4, 132);

  // Connected after the initial items and texts are in, so that filling the boxes does not run the
  // handlers.
  connect(Fieldformat, &QComboBox::currentTextChanged, this, [this] { FieldformatChange(); });
  connect(DBField, &QComboBox::currentTextChanged, this, [this] { DBFieldChange(); });
  connect(DetailBase, &QComboBox::currentTextChanged, this, [this] { DetailBaseChange(); });
  setFixedSize(480, 165);

  // The tables of the maintenance lists; a table this program has no layout for yet stays
  // closed and lists no fields.
  for (const TTableItem& t : TableItems()) {
    // File number 0 marks an entry without a table; NamedTable finds nothing for it unless
    // SetNamedTable supplies one.
    if (t.FileNumber == 0) continue;
    auto control = std::make_unique<TVAccess>();
    OpenTableQuietly(t.FileNumber, control.get());
    // Two maps share each table: FTables is for looking up and may be overridden, FOwnTables owns
    // the object and closes it at the end.
    FTables[QString::fromUtf8(t.Item)] = control.get();
    FOwnTables[QString::fromUtf8(t.Item)] = std::move(control);
  }
}

// Goes through the owned tables only. A table handed in by SetNamedTable belongs to the caller and
// stays open.
TQRTextDialog::~TQRTextDialog() {
  for (auto& [item, control] : FOwnTables)
    if (control->IsOpen()) control->Close();
}

TVAccess* TQRTextDialog::NamedTable(const QString& item) const {
  const auto it = FTables.find(item);
  return it == FTables.end() ? nullptr : it->second;
}

// Replaces the entry for lookups and takes no ownership. The dialog's own table of that name lives
// on in FOwnTables, so the caller's table must outlive its use here.
void TQRTextDialog::SetNamedTable(const QString& item, TVAccess* control) { FTables[item] = control; }

void TQRTextDialog::SetElement(report::TQRPrintable* element) {
  TElementDialog::SetElement(element);
  // An element of another kind gives null, and then FormShow and TButtonGetDataClick return
  // without doing anything.
  FElement = qobject_cast<TZRLabel*>(element);
}

void TQRTextDialog::SetTableControl(TVAccess* control) {
  TElementDialog::SetTableControl(control);
  FCategoryTable = control;
}

void TQRTextDialog::SetCategory(const QString& category) {
  TElementDialog::SetCategory(category);
  DBName->setText(category);
}

// The entry field is its own sample. TButtonRight needs no null test here, since the constructor
// creates it.
void TQRTextDialog::PaintSample() {
  Value->setFont(QtFont(SampleFont));
  ShowColors(Value, SampleFont.Color, SampleBackground);
  Value->setAlignment(TButtonRight->isChecked() ? Qt::AlignRight : Qt::AlignLeft);
}

// A database field keeps a fixed place beside its label. A plain text is sized by its format at 8
// pixels per character, so 12 characters give 96 pixels; an empty format keeps the present width.
void TQRTextDialog::PlaceValue(const QString& format) {
  if (FDatabaseField) {
    Value->setGeometry(89, 24, 300, 20);
  } else {
    const int width = format.isEmpty() ? Value->width() : 8 * int(format.size());
    Value->setGeometry(30, 2, width, 20);
  }
}

void TQRTextDialog::ListFields() {
  if (!FDatabaseField || !FTable) return;
  // Without the block, clear() would run DBFieldChange and overwrite the caption in Value with an
  // empty text.
  const QSignalBlocker block(DBField);
  const QString text = DBField->currentText();
  DBField->clear();
  DBField->addItems(FieldNames(FTable));
  DBField->setEditText(text);
}

void TQRTextDialog::FormShow() {
  if (!FElement) return;
  // Blocked for the whole method: the handlers would replace the caption in Value by the field
  // name and work out the data type anew. The nested blocks in the helpers restore the blocked
  // state, so they do not lift this one.
  const QSignalBlocker b1(Fieldformat), b2(DetailBase), b3(DBField);
  AutoStretch->setChecked(FElement->BoolProp("AutoStretch"));
  ReadSample(FElement);

  FDatabaseField = qobject_cast<TZRDBLabel*>(FElement) != nullptr;
  FDatatype = FElement->Datatype();
  FFormat = FElement->Format();
  TPictureDataType valueType = FDatatype;
  if (FDatabaseField) {
    auto* db = static_cast<TZRDBLabel*>(FElement);
    // The caption of a database field is handled as text whatever its data type is;
    // TButtonGetDataClick uses the same rule on the way back.
    valueType = pftString;
    Value->setMaxLength(40);
    Designation->setText(db->VarName());
    DBField->setEditText(db->VAFieldName());
    DetailBase->setEditText(db->BaseName());
    FieldBox1DropDown();
    setFixedSize(480, 240);
    TButtonGetData->move(4, 200);
    TButtonEsc->move(100, 200);
  } else {
    DesignationLabel->hide();
    ValueLabel->move(4, 4);
    Designation->hide();
    FieldBox1->hide();
    DBName->hide();
    DetailBase->hide();
    DBField->hide();
    // With a format the text may be as long as the format. 32767 is the usual limit of a
    // QLineEdit, so without a format there is no practical limit at this point; it drops to 40
    // further down.
    Value->setMaxLength(FFormat.isEmpty() ? 32767 : int(FFormat.size()));
  }
  PlaceValue(FFormat);
  Value->setText(CaptionToValue(FElement->Caption(), valueType));
  if (FFormat.isEmpty()) {
    Fieldformat->setEditText(kForty);
    // Lowering the limit also cuts a text already in the field, so a longer caption is shown with
    // its first 40 characters only.
    Value->setMaxLength(40);
  } else {
    Fieldformat->setEditText(FFormat);
  }
  ListFields();
  PaintSample();
}

// Runs on every keystroke in the format box, not just on a choice from the list. The present data
// type is passed along with the format to find the new one.
void TQRTextDialog::FieldformatChange() {
  const QString format = Fieldformat->currentText();
  PlaceValue(format);
  FDatatype = DataTypeForFormat(format, true, FDatatype);
  if (FDatabaseField) {
    Value->setMaxLength(40);
    // For a database field Value always follows the field name, so a text typed there is lost when
    // the format changes.
    Value->setText(DBField->currentText());
  } else {
    // A format of 8 characters limits the text to 8; a longer text already entered is cut at once.
    Value->setMaxLength(format.isEmpty() ? 32767 : int(format.size()));
  }
}

// The chosen field name becomes the text shown and, on take-over, the caption of the element.
void TQRTextDialog::DBFieldChange() { Value->setText(DBField->currentText()); }

void TQRTextDialog::DetailBaseChange() {
  // "MasterDB" and any other text keep the table whose fields are listed.
  if (TVAccess* t = NamedTable(DetailBase->currentText())) FTable = t;
  ListFields();
}

// Fills the list of designations from the host form. The box is cleared first, so repeated calls
// do not add the entries twice.
void TQRTextDialog::FieldBox1DropDown() {
  const QSignalBlocker block(FieldBox1);
  FieldBox1->clear();
  FieldBox1->addItems(NumericDesignations(FHostForm, false));
}

void TQRTextDialog::TButtonGetDataClick() {
  if (!FElement) return;
  // A database field needs its designation before anything is written, so that leaving the
  // dialog afterwards with "Be&enden" keeps the element as it was.
  if (FDatabaseField && Designation->text().trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Die Feldbezeichnung muß bei einem Datenbankfeld ausgefüllt sein!"),
                         TMsgDlgType::mtInformation, mbOK, QStringLiteral("Hinweis"));
    Designation->setFocus();
    return;
  }
  WriteSample(FElement);
  FElement->SetBoolProp("AutoStretch", AutoStretch->isChecked());
  FElement->SetFormat(Fieldformat->currentText());
  FElement->SetIdentProp("Datatype", DatatypeName(FDatatype));
  // A plain text field carries no designation, so an earlier name is cleared.
  FElement->SetVarName(FDatabaseField ? Designation->text() : QString());
  FElement->SetCaption(ValueToCaption(Value->text(), FDatabaseField ? pftString : FDatatype));
  // Without a table the field and base names stay as the element had them, although the caption
  // and format above are already written.
  if (FDatabaseField && FTable) {
    auto* db = static_cast<TZRDBLabel*>(FElement);
    db->SetVAFieldName(DBField->currentText());
    const QString base = DetailBase->currentText();
    // An empty base box means the table of the category, so the category's name is stored instead
    // of an empty one.
    db->SetBaseName(base.isEmpty() ? FCategory : base);
  }
  accept();
}

// ---------------------------------------------------------------------------------------------
// "Figur"

TZRShapeDialog::TZRShapeDialog(QWidget* parent)
    : TElementDialog(parent, QStringLiteral("Figur"), QStringLiteral("ZRDesignDial2")) {
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int i = 0; i < 4; ++i) {
    // Four buttons of 110 pixels at x 4, 118, 232 and 346; the last ends at 456, inside the width
    // of 464.
    ShapeButtons[size_t(i)] = ToolButton(this, ShapeButtonCaptions()[i], ShapeButtonCaptions()[i], 4 + i * 114, 4, 110);
    group->addButton(ShapeButtons[size_t(i)]);
    connect(ShapeButtons[size_t(i)], &QToolButton::clicked, this, [this, i] { ShapeButtonClick(TShapeButton(i)); });
  }
  ShapeButtons[sbRectangle]->setChecked(true);
  PenColorSample = new QFrame(this);
  PenColorSample->setGeometry(4, 34, 30, 22);
  PenColorSample->setFrameShape(QFrame::Box);
  PenColorButton = new QPushButton(QStringLiteral("Strich - Farbe"), this);
  PenColorButton->setGeometry(38, 34, 130, 22);
  PenWidth = new QSpinBox(this);
  PenWidth->setRange(kMinPenWidth, kMaxPenWidth);
  PenWidth->setGeometry(172, 34, 50, 22);
  PenStyle = Combo(this, false, 226, 34, 150);
  PenStyle->addItems(PenStyleItems());
  BrushColorSample = new QFrame(this);
  BrushColorSample->setGeometry(4, 62, 30, 22);
  BrushColorSample->setFrameShape(QFrame::Box);
  BrushColorButton = new QPushButton(QStringLiteral("Hintergrund - Farbe"), this);
  BrushColorButton->setGeometry(38, 62, 130, 22);
  BrushStyle = Combo(this, false, 226, 62, 150);
  BrushStyle->addItems(BrushStyleItems());
  OkEscButtons(this, 4, 94);
  connect(PenColorButton, &QPushButton::clicked, this, [this] { ColorBTPenClick(); });
  connect(BrushColorButton, &QPushButton::clicked, this, [this] { ColorBrushClick(); });
  setFixedSize(464, 126);
  PaintSample();
}

void TZRShapeDialog::SetElement(report::TQRPrintable* element) {
  TElementDialog::SetElement(element);
  FElement = qobject_cast<TZRShape*>(element);
}

void TZRShapeDialog::PaintSample() {
  // Text and background get the same colour, so the box line and the filling merge into one patch.
  ShowColors(PenColorSample, PenColor, PenColor);
  ShowColors(BrushColorSample, BrushColor, BrushColor);
}

void TZRShapeDialog::FormShow() {
  if (!FElement) return;
  // Goes through the click handler so that loading and clicking press the buttons in the same way.
  ShapeButtonClick(ShapeButtonFor(FElement->IdentProp("Shape", "qrsRectangle")));
  PenColor = ReadColor(FElement, "Pen.Color", Qt::black);
  // The spin box clamps the width to its range, and the take-over writes the clamped value, even
  // if the user did not touch it.
  PenWidth->setValue(int(FElement->IntProp("Pen.Width", 1)));
  // A style text missing from the list gives index -1 and an empty box; on take-over PenStyleFor
  // is then given an empty text. The brush style below works alike.
  PenStyle->setCurrentIndex(PenStyle->findText(PenStyleText(FElement->IdentProp("Pen.Style", "psSolid"))));
  BrushColor = ReadColor(FElement, "Brush.Color", Qt::white);
  BrushStyle->setCurrentIndex(BrushStyle->findText(BrushStyleText(FElement->IdentProp("Brush.Style", "bsSolid"))));
  PaintSample();
}

void TZRShapeDialog::ShapeButtonClick(TShapeButton button) {
  // The group is exclusive, so releasing its pressed button is ignored. Going from 0 to 2, the
  // call for button 0 has no effect, and pressing button 2 releases it.
  for (int i = 0; i < 4; ++i) ShapeButtons[size_t(i)]->setChecked(i == int(button));
}

TShapeButton TZRShapeDialog::DownButton() const {
  for (int i = 0; i < 4; ++i)
    if (ShapeButtons[size_t(i)]->isChecked()) return TShapeButton(i);
  // Falls back to the rectangle, which is also the button pressed by the constructor.
  return sbRectangle;
}

void TZRShapeDialog::ColorBTPenClick() {
  const QColor c = ColorPicker()(PenColor, this);
  if (!c.isValid()) return;
  PenColor = c;
  PaintSample();
}

void TZRShapeDialog::ColorBrushClick() {
  const QColor c = ColorPicker()(BrushColor, this);
  if (!c.isValid()) return;
  BrushColor = c;
  PaintSample();
}

void TZRShapeDialog::TButtonGetDataClick() {
  if (!FElement) return;
  FElement->SetIdentProp("Shape", ShapeFor(DownButton()));
  WriteColor(FElement, "Pen.Color", PenColor);
  FElement->SetIntProp("Pen.Width", PenWidth->value());
  FElement->SetIdentProp("Pen.Style", PenStyleFor(PenStyle->currentText()));
  WriteColor(FElement, "Brush.Color", BrushColor);
  FElement->SetIdentProp("Brush.Style", BrushStyleFor(BrushStyle->currentText()));
  accept();
}

// ---------------------------------------------------------------------------------------------
// "Datum Zeit Blatt"

TZRSysDataDialog::TZRSysDataDialog(QWidget* parent)
    : TElementDialog(parent, QStringLiteral("Datum Zeit Blatt"), QStringLiteral("ZRDesignDial3")) {
  const int x = FontRow(this, 4, 4, false, false);
  ColorButtons(this, x + 6, 4);
  Sample = new QLabel(this);
  Sample->setGeometry(4, 32, 200, 40);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int i = 0; i < 4; ++i) {
    const QString caption = QString::fromUtf8(SysKinds()[size_t(i)].Caption);
    // Lays the four kinds out in two columns and two rows: kind 1 is at (314, 32), kind 2 at (210,
    // 56) and kind 3 at (314, 56).
    KindButtons[size_t(i)] = ToolButton(this, caption, caption, 210 + (i % 2) * 104, 32 + (i / 2) * 24, 100);
    group->addButton(KindButtons[size_t(i)]);
    connect(KindButtons[size_t(i)], &QToolButton::clicked, this, [this, i] { KindClick(i); });
  }
  // Must follow the loop, since KindClick touches all four buttons as well as the sample label.
  KindClick(0);
  OkEscButtons(this, 4, 86);
  setFixedSize(420, 118);
}

void TZRSysDataDialog::SetElement(report::TQRPrintable* element) {
  TElementDialog::SetElement(element);
  FElement = qobject_cast<TZRSysData*>(element);
}

void TZRSysDataDialog::PaintSample() {
  Sample->setFont(QtFont(SampleFont));
  ShowColors(Sample, SampleFont.Color, SampleBackground);
}

void TZRSysDataDialog::FormShow() {
  if (!FElement) return;
  ReadSample(FElement);
  KindClick(SysKindFor(FElement->Data()));
}

// The kind is used unchecked as an index into SysKinds(), so it must be 0 to 3, the same numbering
// as the buttons.
void TZRSysDataDialog::KindClick(int kind) {
  for (int i = 0; i < 4; ++i) KindButtons[size_t(i)]->setChecked(i == kind);
  Sample->setText(QString::fromUtf8(SysKinds()[size_t(kind)].Sample));
}

int TZRSysDataDialog::DownKind() const {
  for (int i = 0; i < 4; ++i)
    if (KindButtons[size_t(i)]->isChecked()) return i;
  return 0;
}

void TZRSysDataDialog::TButtonGetDataClick() {
  if (!FElement) return;
  WriteSample(FElement);
  // The pressed button's index picks the table entry whose Data name is stored, so buttons and
  // table must keep the same order.
  FElement->SetIdentProp("Data", SysKinds()[size_t(DownKind())].Data);
  accept();
}

// ---------------------------------------------------------------------------------------------
// "Rechenfeld"

TZRExprDialog::TZRExprDialog(QWidget* parent)
    : TElementDialog(parent, QStringLiteral("Rechenfeld"), QStringLiteral("ZRDesignDial4")) {
  Label(this, QStringLiteral("Bezeichnung:"), 4, 6);
  Designation = new QLineEdit(this);
  Designation->setGeometry(90, 4, 200, 20);
  Sample = new QLabel(QStringLiteral("Rechenfeld"), this);
  Sample->setGeometry(300, 4, 170, 20);
  const int x = FontRow(this, 4, 30, true, true);
  AlignmentButtons(this, x + 6, 30);
  ColorButtons(this, x + 60, 30);
  Label(this, QStringLiteral("Format"), 4, 60);
  Fieldformat = Combo(this, true, 60, 56, 300);
  Fieldformat->addItems(FormatItems(false));
  Fieldformat->setEditText(QString::fromLatin1(kNoFormat));
  DBName = Combo(this, true, 4, 84, 160);
  DBName->addItems({QStringLiteral("Dokument"), QStringLiteral("Position")});
  DataFieldBox = new QListWidget(this);
  DataFieldBox->setGeometry(4, 112, 160, 140);
  DBField = new QListWidget(this);
  DBField->setGeometry(170, 112, 160, 140);
  Formula = new QPlainTextEdit(this);
  Formula->setGeometry(336, 84, 160, 168);
  OkEscButtons(this, 4, 260);
  connect(Fieldformat, &QComboBox::currentTextChanged, this, [this] { FieldformatChange(); });
  connect(DBName, &QComboBox::currentTextChanged, this, [this] { DBNameChange(); });
  connect(DataFieldBox, &QListWidget::itemDoubleClicked, this, [this] { DataFieldBoxDblClick(); });
  connect(DBField, &QListWidget::itemDoubleClicked, this, [this] { DBFieldDblClick(); });
  setFixedSize(500, 292);

  FOwnPositions = std::make_unique<TVAccess>();
  // The dialog opens its own position table, so the fields under "Position" do not depend on the
  // table the caller sets.
  OpenTableQuietly(20, FOwnPositions.get());
  FPositions = FOwnPositions.get();
}

TZRExprDialog::~TZRExprDialog() {
  if (FOwnPositions && FOwnPositions->IsOpen()) FOwnPositions->Close();
}

void TZRExprDialog::closeEvent(QCloseEvent* event) {
  // Closes the table with the window rather than waiting for the destructor. The IsOpen test in
  // both places keeps it from being closed twice.
  if (FOwnPositions && FOwnPositions->IsOpen()) FOwnPositions->Close();
  TElementDialog::closeEvent(event);
}

void TZRExprDialog::SetElement(report::TQRPrintable* element) {
  TElementDialog::SetElement(element);
  FElement = qobject_cast<TZRExpr*>(element);
}

void TZRExprDialog::SetTableControl(TVAccess* control) {
  TElementDialog::SetTableControl(control);
  // The category's table is listed until DBNameChange picks another. ListFields does nothing
  // without an element, so SetElement has to be called before this for the list to be filled here.
  FCurrent = FCategoryTable = control;
  ListFields();
}

void TZRExprDialog::SetCategory(const QString& category) {
  TElementDialog::SetCategory(category);
  // The category "Positionen" appears as "Dokument", the name under which DBNameChange selects the
  // category's own table; other categories are shown as they are. SetComboText sends no signal, so
  // the listed table does not change.
  SetComboText(DBName, category == QLatin1String("Positionen") ? QStringLiteral("Dokument") : category);
}

void TZRExprDialog::ListFields() {
  if (!FElement) return;
  DBField->clear();
  DBField->addItems(FieldNames(FCurrent));
}

void TZRExprDialog::PaintSample() {
  Sample->setFont(QtFont(SampleFont));
  ShowColors(Sample, SampleFont.Color, SampleBackground);
  Sample->setAlignment(TButtonRight->isChecked() ? Qt::AlignRight : Qt::AlignLeft);
}

void TZRExprDialog::FormShow() {
  if (!FElement) return;
  // Keeps the stored data type from being worked out anew from the format. It also silences the
  // data set box, which is why DBNameChange is called by hand below.
  const QSignalBlocker b1(Fieldformat), b2(DBName);
  DataFieldBox->clear();
  DataFieldBox->addItems(NumericDesignations(FHostForm, true));
  Designation->setText(FElement->VarName());
  ReadSample(FElement);
  FDatatype = FElement->Datatype();
  Fieldformat->setEditText(FElement->Format());
  Formula->setPlainText(FElement->Formel());
  // An element without a base name keeps the data set that SetCategory put in the box.
  if (!FElement->BaseName().isEmpty()) {
    DBName->setEditText(FElement->BaseName());
    DBNameChange();
  }
}

// Any text other than the two names keeps the present table. That matters while typing, since each
// keystroke comes through here.
void TZRExprDialog::DBNameChange() {
  const QString set = DBName->currentText();
  if (set == QLatin1String("Dokument")) FCurrent = FCategoryTable;
  else if (set == QLatin1String("Position")) FCurrent = FPositions;
  ListFields();
}

void TZRExprDialog::FieldformatChange() {
  FDatatype = DataTypeForFormat(Fieldformat->currentText(), false, FDatatype);
}

void TZRExprDialog::DataFieldBoxDblClick() {
  // Adds the designation as a line of its own at the end of the formula, wherever the cursor is.
  if (QListWidgetItem* item = DataFieldBox->currentItem()) Formula->appendPlainText(item->text());
}

void TZRExprDialog::DBFieldDblClick() {
  if (QListWidgetItem* item = DBField->currentItem())
    Formula->appendPlainText(FormulaFieldLine(item->text(), DBName->currentText()));
}

void TZRExprDialog::TButtonGetDataClick() {
  if (!FElement) return;
  WriteSample(FElement);
  FElement->SetStringProp("Format", Fieldformat->currentText());
  FElement->SetIdentProp("Datatype", DatatypeName(FDatatype));
  FElement->SetCaption(Designation->text());
  FElement->SetStringProp("VarName", Designation->text());
  // The editor separates lines with a bare line feed, the element stores carriage return and line
  // feed: "a\nb" becomes "a\r\nb".
  FElement->SetStringProp("Formel", Formula->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n")));
  FElement->SetStringProp("BaseName", DBName->currentText());
  accept();
}

// ---------------------------------------------------------------------------------------------
// "TextBox"

TZRRTDialog::TZRRTDialog(QWidget* parent)
    : TElementDialog(parent, QStringLiteral("TextBox"), QStringLiteral("ZRDesignDial5")) {
  Label(this, QStringLiteral("Bezeichnung:"), 4, 6);
  Designation = Combo(this, true, 90, 4, 250);
  AutoStretch = new QCheckBox(QStringLiteral("autom.Länge"), this);
  AutoStretch->setGeometry(350, 4, 120, 20);
  // Only the state before loading; FormShow replaces it with the element's value.
  AutoStretch->setChecked(true);
  Label(this, QStringLiteral("Basisschrift"), 4, 34);
  const int x = FontRow(this, 90, 30, false, true);
  ColorButtons(this, x + 6, 30);
  TextKind = Combo(this, false, 4, 60, 220);
  TextKind->addItems(TextKindItems());
  FieldBox = Combo(this, true, 230, 60, 220);
  OkEscButtons(this, 4, 92);
  connect(TextKind, &QComboBox::currentTextChanged, this, [this] { TextKindChange(); });
  setFixedSize(480, 124);

  static const struct {
    const char* Kind;
    int FileNumber;
  } kTables[] = {{"Los-Text", 18}, {"Titel-Text", 19}, {"Positions-Text", 20}};
  for (const auto& t : kTables) {
    auto control = std::make_unique<TVAccess>();
    OpenTableQuietly(t.FileNumber, control.get());
    FKindTables[QString::fromUtf8(t.Kind)] = control.get();
    FOwnTables[QString::fromUtf8(t.Kind)] = std::move(control);
  }
}

TZRRTDialog::~TZRRTDialog() {
  for (auto& [kind, control] : FOwnTables)
    if (control->IsOpen()) control->Close();
}

void TZRRTDialog::SetElement(report::TQRPrintable* element) {
  TElementDialog::SetElement(element);
  FElement = qobject_cast<TZRRichText*>(element);
}

// The designation box doubles as the sample for font and colours.
void TZRRTDialog::PaintSample() {
  Designation->setFont(QtFont(SampleFont));
  ShowColors(Designation, SampleFont.Color, SampleBackground);
}

void TZRRTDialog::FormShow() {
  if (!FElement) return;
  Designation->clear();
  ReadSample(FElement);
  FieldBox->setEditText(FElement->VAFieldName());
  Designation->setEditText(FElement->VarName());
  AutoStretch->setChecked(FElement->BoolProp("AutoStretch"));
  // Decides where the fields come from and which property takes the kind: in document mode the
  // user picks one of the dialog's own tables, otherwise the category is fixed.
  FDocumentMode = FCategory == QLatin1String("Dokumente");
  if (!FDocumentMode) {
    TextKind->setEnabled(false);
    {
      const QSignalBlocker block(TextKind);
      // The category need not be among the listed kinds, and a fixed list could not show it. The
      // box is made editable for this text only and stays disabled for the user.
      TextKind->setEditable(true);
      TextKind->setEditText(FCategory);
    }
    if (FTable) {
      const QString text = FieldBox->currentText();
      FieldBox->clear();
      FieldBox->addItems(FieldNames(FTable));
      FieldBox->setEditText(text);
    }
  } else {
    // Closed until a kind with a table is known; TextKindChange opens it again.
    FieldBox->setEnabled(false);
    {
      const QSignalBlocker block(TextKind);
      // An unknown document base leaves no kind selected. TextKindChange then finds no table, and
      // the field box stays closed until the user picks a kind.
      TextKind->setCurrentIndex(TextKind->findText(FElement->DocBaseName()));
    }
    // Called by hand because the signal was blocked above, and needed even when the index did not
    // change, since it fills and opens the field box.
    TextKindChange();
  }
}

void TZRRTDialog::TextKindChange() {
  const auto it = FKindTables.find(TextKind->currentText());
  // A kind without a table leaves the field list and its enabled state as they were.
  if (it == FKindTables.end()) return;
  // The field name is kept over the change of list, even if the new table has no field of that
  // name.
  const QString text = FieldBox->currentText();
  FieldBox->clear();
  FieldBox->addItems(FieldNames(it->second));
  FieldBox->setEditText(text);
  FieldBox->setEnabled(true);
}

void TZRRTDialog::TButtonGetDataClick() {
  if (!FElement) return;
  TElementFont font = SampleFont;
  // The name in the box counts if there is one; an emptied box keeps the name in SampleFont.
  if (!FontName->currentText().trimmed().isEmpty()) font.Name = FontName->currentText().trimmed();
  WriteFont(FElement, font);
  WriteColor(FElement, "Color", SampleBackground);
  FElement->SetStringProp("VAFieldName", FieldBox->currentText());
  FElement->SetStringProp("VarName", Designation->currentText());
  FElement->SetBoolProp("AutoStretch", AutoStretch->isChecked());
  // TextKind holds the document base in document mode and the category otherwise, so only the
  // property that fits is written and the other keeps its value.
  FElement->SetStringProp(FDocumentMode ? "DocBaseName" : "BaseName", TextKind->currentText());
  accept();
}

/*
 * Shows the stored data sheet of one device in an entry mask built from the fields of its form,
 * and lets the user edit, create or delete the sheet. On the first show the mask is built, then
 * values go from the module's block into the line edits; saving takes the changed texts back into
 * the block and writes it. SetMode decides which buttons and fields are usable, and FLocked
 * records whether a record lock must still be released. FFormText switches the save and cancel
 * buttons from the sheet to the form's own text, which is edited and printed through Editor.
 */
#include "WFormGER.h"

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TCodePages.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr int kGerColumn = 9;   // pixels per form column
constexpr int kGerRow = 22;     // pixels per form row
// Caps both the characters a field accepts and its drawn width: a form width of 35 gives 20
// characters and 20 * 9 + 5 = 185 pixels.
constexpr int kGerMaxText = 20;

// The sizes here and in FieldFont are in pixels, not points, because the mask's grid is in pixels
// too. The style hint lets Qt pick another typewriter font where Courier is missing.
QFont CourierFont() {
  QFont f(QStringLiteral("Courier"));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPixelSize(13);
  return f;
}

QFont FieldFont() {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(11);
  return f;
}

const QString kLockedText = QStringLiteral("Die Gerätedaten werden an einem anderen Arbeitsplatz bearbeitet.");
const QString kCreatedElsewhereText =
    QStringLiteral("Die Gerätedaten wurden inzwischen an einem anderen Arbeitsplatz angelegt.");

}  // namespace

TWFormGER::TWFormGER(QWidget* parent) : QDialog(parent), FDM(std::make_unique<TDMGeraet>()) {
  TDMGeraet::MakeRootCurrent();
  setObjectName(QStringLiteral("WFormGER"));
  setWindowTitle(QStringLiteral("Gerätedaten"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("MaskArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The mask keeps the size BuildMask gives it, and the area scrolls when the window is smaller.
  scroll->setWidgetResizable(false);
  Mask = new QWidget;
  Mask->setObjectName(QStringLiteral("Mask"));
  scroll->setWidget(Mask);
  layout->addWidget(scroll, 1);

  // Shares the place of the mask area in the layout; ShowMask makes one of the two visible at a
  // time.
  Editor = new QPlainTextEdit(this);
  Editor->setObjectName(QStringLiteral("Memo1"));
  Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  Editor->setFont(CourierFont());
  Editor->hide();
  layout->addWidget(Editor, 1);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  T_Button_Bearbeiten = AddButton(QStringLiteral("&Bearbeiten"), &TWFormGER::T_Button_BearbeitenClick);
  T_Button_Neuanlegen = AddButton(QStringLiteral("&Neu anlegen"), &TWFormGER::T_Button_NeuanlegenClick);
  T_Button_Drucken = AddButton(QStringLiteral("&Drucken"), &TWFormGER::T_Button_DruckenClick);
  T_Button_Formular = AddButton(QStringLiteral("&Formular"), &TWFormGER::T_Button_FormularClick);
  T_Button_NLoeschen = AddButton(QStringLiteral("&Nicht löschen"), &TWFormGER::T_Button_NLoeschenClick);
  T_Button_LoeschenOK = AddButton(QStringLiteral("&Löschen"), &TWFormGER::T_Button_LoeschenOKClick);
  {
    QPalette p = T_Button_LoeschenOK->palette();
    p.setColor(QPalette::ButtonText, Qt::red);
    T_Button_LoeschenOK->setPalette(p);
    T_Button_LoeschenOK->setStyleSheet(QStringLiteral("color: red;"));
  }
  T_Button_Speichern = AddButton(QStringLiteral("&Speichern"), &TWFormGER::T_Button_SpeichernClick);
  T_Button_NSpeichern = AddButton(QStringLiteral("&Nicht speichern"), &TWFormGER::T_Button_NSpeichernClick);
  T_Button_Loeschen = AddButton(QStringLiteral("&Löschen"), &TWFormGER::T_Button_LoeschenClick);
  // The expanding spacer pushes "Be&enden" to the right edge. It is not in FActions, so mode
  // changes leave it alone.
  auto* spacer = new QWidget(ToolBar);
  spacer->setObjectName(QStringLiteral("Spacer"));
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(spacer);
  T_Button_Beenden = AddButton(QStringLiteral("Be&enden"), &TWFormGER::T_Button_BeendenClick);
  layout->addWidget(ToolBar);

  setMinimumWidth(ToolBarWidth());
  resize(kDesignedWidth, kDesignedHeight);
  // Needs the buttons made above. There are no fields yet: the opener sets the keys and the form
  // name after construction, so the mask waits for the first show.
  SetMode(1);
}

// Releases a lock still held when the window is destroyed without closeEvent having done so.
TWFormGER::~TWFormGER() {
  TDMGeraet::MakeRootCurrent();
  if (FLocked) FDM->Unlock();
}

// Keeps the action that QToolBar::addWidget returns, since a widget in a toolbar is shown and
// hidden through its action. SetMode relies on this map.
QToolButton* TWFormGER::AddButton(const QString& text, void (TWFormGER::*slot)()) {
  auto* b = new QToolButton(ToolBar);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(b, &QToolButton::clicked, this, slot);
  FActions[b] = ToolBar->addWidget(b);
  return b;
}

// The widest row of buttons a mode shows (modes 2 and 5 show three, with "Be&enden").
int TWFormGER::ToolBarWidth() const {
  // Size hints do not depend on visibility, so the width can be worked out whatever the current
  // mode is.
  const int spacing = ToolBar->layout() ? ToolBar->layout()->spacing() : 0;
  auto w = [&](std::initializer_list<QToolButton*> buttons) {
    int sum = 0;
    for (QToolButton* b : buttons) sum += b->sizeHint().width() + spacing;
    return sum;
  };
  // These groups repeat the switch in SetMode. A button added to a mode there belongs here too, or
  // the minimum width may no longer hold that mode's row.
  const int widest = std::max({w({T_Button_Bearbeiten, T_Button_Formular}),
                               w({T_Button_Speichern, T_Button_NSpeichern, T_Button_Loeschen}),
                               w({T_Button_NLoeschen, T_Button_LoeschenOK}), w({T_Button_Neuanlegen}),
                               w({T_Button_Speichern, T_Button_NSpeichern, T_Button_Drucken})});
  const QMargins m = ToolBar->contentsMargins();
  return widest + w({T_Button_Beenden}) + m.left() + m.right() + 30;
}

QAction* TWFormGER::ActionOf(QToolButton* b) const {
  const auto it = FActions.find(b);
  return it == FActions.end() ? nullptr : it->second;
}

void TWFormGER::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A second show must not run FormShow again: BuildMask appends its widgets and would put a
  // second mask over the first.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TWFormGER::closeEvent(QCloseEvent* e) {
  if (FLocked) {
    FDM->Unlock();
    // Cleared so that the destructor does not unlock a second time.
    FLocked = false;
  }
  QDialog::closeEvent(e);
}

// ---- building and loading --------------------------------------------------------------------

void TWFormGER::FormShow() {
  // An exception while building or loading is reported once the handler is left. The two buttons
  // of mode 1 stay disabled, because SetMode changes their visibility and not their enabled state;
  // the user can then just leave the window.
  bool failed = false;
  try {
    BuildMask();
    LoadData();
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) {
    T_Button_Bearbeiten->setEnabled(false);
    T_Button_Formular->setEnabled(false);
    Messages::ShowError(QStringLiteral("Fehler bei der Initialisierung.\r\nBitte Prüfen Sie die Daten."));
  }
  ColourFields(Qt::white);
  FFormText = false;
  SetMode(1);
}

// Goes over the form table twice: first frames and separator lines, then captions and entry
// fields. The index in the table is kept as each field's Entry, because the module's value calls
// take that index, so entries must not be renumbered or filtered.
void TWFormGER::BuildMask() {
  TDMGeraet::MakeRootCurrent();
  QString name = FormFile;
  // Drops a dot and a three-letter extension for the title: "PUMPE.TXT" becomes "PUMPE".
  name.chop(4);
  setWindowTitle(QStringLiteral("Gerätedaten  ") + name);
  FDM->LoadDeviceForm(true, FormFile);
  const auto& table = FDM->Fields();
  if (table.empty()) return;
  // Rows count from the first entry's row: with a first row of 3, an entry on row 5 lies at 22 *
  // (5 - 3) = 44 pixels.
  const int firstRow = table.front().Row;
  int widest = 0, lowest = 0;
  bool anyFrame = false;
  std::vector<bool> done(table.size(), false);
  for (size_t i = 0; i < table.size(); ++i) {
    const TDeviceFormField& f = table[i];
    if (f.FieldType != QLatin1Char('b') && f.FieldType != QLatin1Char('s')) continue;
    auto* frame = new QFrame(Mask);
    // Frames start one column left of captions and fields of the same column number: column 5
    // gives 36 pixels here, but 45 for a caption.
    const int left = kGerColumn * (f.Column - 1), top = kGerRow * (f.Row - firstRow);
    if (f.FieldType == QLatin1Char('b')) {
      frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
      frame->setGeometry(left, top, kGerColumn * f.Width, kGerRow * f.Height);
      anyFrame = true;
      widest = std::max(widest, kGerColumn * f.Width);
      lowest = std::max(lowest, top + kGerRow * f.Height);
    } else {
      frame->setFrameStyle(QFrame::HLine | QFrame::Raised);
      frame->setGeometry(left, top, kGerColumn * f.Width, 5);
    }
    // Puts the frame behind its siblings, so that it does not cover captions and fields.
    frame->lower();
    // The mask is already visible when it is built, and Qt does not show children added to a
    // visible parent by itself.
    frame->show();
    Frames.push_back(frame);
    done[i] = true;
  }
  bool pastSlots = false;
  for (size_t i = 0; i < table.size(); ++i) {
    if (done[i]) continue;
    const TDeviceFormField& f = table[i];
    const QChar t = f.FieldType;
    const bool field = t == QLatin1Char('I') || t == QLatin1Char('R') || t == QLatin1Char('S');
    if (!field && t != QLatin1Char('A')) continue;
    const int top = kGerRow * (f.Row - firstRow);
    QLabel* label = nullptr;
    if (!f.Caption.trimmed().isEmpty()) {
      label = new QLabel(f.Caption, Mask);
      label->setFont(CourierFont());
      label->move(kGerColumn * f.Column, top);
      label->adjustSize();
      label->show();
      Labels.push_back(label);
    }
    // Entries of type 'A', and fields without a width, end here with their caption alone.
    if (!field || f.Width <= 0) continue;
    const int width = std::min<int>(f.Width, kGerMaxText);
    auto* edit = new QLineEdit(Mask);
    edit->setObjectName(QStringLiteral("Feld%1").arg(i + 1));
    edit->setFont(FieldFont());
    edit->setMaxLength(width);
    // The field follows its caption with a gap of 2 pixels; without a caption it starts at its own
    // column.
    edit->setGeometry(label ? label->x() + label->width() + 2 : kGerColumn * f.Column, top, kGerColumn * width + 5, 19);
    if (t == QLatin1Char('I')) {
      // The limits are those of a signed 16-bit integer.
      edit->setValidator(new QIntValidator(-32768, 32767, edit));
    } else if (t == QLatin1Char('R')) {
      // The picture "#######.##": seven places before the comma, two after.
      auto* v = new QDoubleValidator(-9999999.99, 9999999.99, 2, edit);
      v->setNotation(QDoubleValidator::StandardNotation);
      QLocale german = GermanFormat::Locale();
      // Group separators are neither accepted nor produced: a number is typed as 1234,50 and not
      // as 1.234,50.
      german.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
      v->setLocale(german);
      edit->setValidator(v);
    }
    // The property carries the missing slot over to SetMode, which keeps such a field disabled in
    // all modes.
    const bool noSlot = FDM->SlotOf(int(i)) == 0;
    pastSlots = pastSlots || noSlot;
    edit->setProperty("noSlot", noSlot);
    edit->show();
    FFields.push_back({edit, int(i), t, QString()});
  }
  // Uniting with a rectangle of one pixel gives a valid size even when the form produced no
  // widgets.
  Mask->resize(Mask->childrenRect().united(QRect(0, 0, 1, 1)).bottomRight().x() + 10,
               Mask->childrenRect().united(QRect(0, 0, 1, 1)).bottomRight().y() + 10);
  // The window fits the frames, but never so narrow that a mode's buttons would not show.
  if (anyFrame) resize(std::max(widest + 10, minimumWidth()), lowest + ToolBar->sizeHint().height() + 45);
  if (pastSlots)
    Messages::ShowWarning(
        QStringLiteral("Die Maske hat mehr als 70 Datenfelder; die weiteren werden nicht gespeichert."));
}

void TWFormGER::LoadData() {
  TDMGeraet::MakeRootCurrent();
  // Reads without a lock, for display. A status other than 0 counts as "no sheet" here; EnterEdit
  // reads again and tells the statuses apart before anything is edited.
  const int status = FDM->ReadDeviceDataStatus(KZ, Konto, StOrtNr, AnlNr);
  FIsNew = status != 0;
  ShowValues();
}

// Shows the block's values; a new sheet shows empty fields.
void TWFormGER::ShowValues() {
  for (TMaskField& f : FFields) {
    QString text;
    if (!FIsNew && FDM->SlotOf(f.Entry) > 0) {
      if (f.Type == QLatin1Char('I'))
        text = QString::number(FDM->Integer(f.Entry));
      else if (f.Type == QLatin1Char('R'))
        text = GermanFormat::FormatFixed(FDM->Real(f.Entry), 2);
      else
        text = FDM->Text(f.Entry);
    }
    f.Edit->setText(text);
    // Taken back from the widget, which cuts text to its maximum length. If a stored text of 30
    // characters shows as 20, comparing with the full text would look like a user's change, and
    // SaveData would store the cut text.
    f.Loaded = f.Edit->text();
  }
}

// ---- modes -----------------------------------------------------------------------------------

void TWFormGER::SetMode(int mode) {
  // Mode 99 applies the current mode again. Mode 1 shows the sheet, 2 edits it, 3 asks before
  // deleting, 4 offers only to create a sheet, and 5 edits the form text.
  if (mode == 99) mode = FMode;
  FMode = mode;
  // Modes 1 and 4 are the resting modes, so no lock outlives the change to them. Modes 2, 3 and 5
  // leave a lock as it is.
  if ((mode == 1 || mode == 4) && FLocked) {
    FDM->Unlock();
    FLocked = false;
  }
  const bool enabled = mode == 2 || mode == 3 || mode == 5;
  for (TMaskField& f : FFields) f.Edit->setEnabled(enabled && !f.Edit->property("noSlot").toBool());
  std::vector<QToolButton*> shown;
  switch (mode) {
    case 1: shown = {T_Button_Bearbeiten, T_Button_Formular}; break;
    case 2: shown = {T_Button_Speichern, T_Button_NSpeichern, T_Button_Loeschen}; break;
    case 3: shown = {T_Button_NLoeschen, T_Button_LoeschenOK}; break;
    case 4: shown = {T_Button_Neuanlegen}; break;
    case 5: shown = {T_Button_Speichern, T_Button_NSpeichern, T_Button_Drucken}; break;
    default: break;
  }
  for (const auto& [button, action] : FActions) {
    if (button == T_Button_Beenden) continue;
    action->setVisible(std::find(shown.begin(), shown.end(), button) != shown.end());
  }
}

void TWFormGER::ColourFields(const QColor& colour) {
  for (TMaskField& f : FFields) {
    QPalette p = f.Edit->palette();
    p.setColor(QPalette::Base, colour);
    f.Edit->setPalette(p);
  }
}

void TWFormGER::ShowMask(bool on) {
  // Finds the area by the object name given in the constructor. If the two names differ, the mask
  // stays visible beside the editor.
  if (auto* area = findChild<QScrollArea*>(QStringLiteral("MaskArea"))) area->setVisible(on);
  Editor->setVisible(!on);
}

// Reads the sheet again under a lock, so that no other workstation changes it meanwhile.
bool TWFormGER::EnterEdit(bool creating) {
  TDMGeraet::MakeRootCurrent();
  // The result decides whether editing starts at all; on false the mode and the shown values stay
  // unchanged.
  const int status = FDM->ReadDeviceDataStatus(KZ, Konto, StOrtNr, AnlNr, 200);
  if (status == 84 || status == 85) {
    Messages::ShowWarning(kLockedText);
    return false;
  }
  if (status == 0) {
    // Set only when a record was read: for a sheet that does not exist yet there is nothing to
    // unlock.
    FLocked = true;
    // A sheet was found although this window believed there was none. Its values are loaded below,
    // and the later save updates it instead of inserting.
    if (creating || FIsNew) Messages::ShowInformation(kCreatedElsewhereText);
    FIsNew = false;
  } else if (status == 4 || status == 9) {
    // Also covers a sheet that was deleted elsewhere since it was shown: editing goes on with
    // empty fields, and saving inserts a new record.
    FIsNew = true;
  } else {
    Messages::ShowError(QStringLiteral("Die Gerätedaten konnten nicht gelesen werden (Status %1).").arg(status));
    return false;
  }
  ShowValues();
  SetMode(2);
  // The focus goes to the first usable text field; a mask with only number fields leaves it where
  // it was.
  for (TMaskField& f : FFields)
    if (f.Type == QLatin1Char('S') && f.Edit->isEnabled()) {
      f.Edit->setFocus();
      break;
    }
  return true;
}

// Back to the sheet as the file holds it: the lock goes, what was typed is dropped.
void TWFormGER::DropEdit() {
  if (FLocked) {
    FDM->Unlock();
    FLocked = false;
  }
  LoadData();
}

// ---- saving ----------------------------------------------------------------------------------

bool TWFormGER::SaveData() {
  // Puts changed texts into the block, compares them with what the file format gives back, asks
  // about differences, writes, and loads again. True means the caller may leave edit mode; on
  // false the typed texts stay in the fields.
  TDMGeraet::MakeRootCurrent();
  const auto& table = FDM->Fields();
  // Starts from the block read: slots the mask does not show keep their values, and a field
  // the user left as loaded keeps its stored bytes.
  const TDMGeraet::TDeviceData before = FDM->Block();
  QStringList inexact;
  for (TMaskField& f : FFields) {
    if (FDM->SlotOf(f.Entry) <= 0) continue;
    const QString text = f.Edit->text();
    // On a new sheet unchanged fields are set too, empty ones included, because there are no
    // stored bytes to keep.
    if (!FIsNew && text == f.Loaded) continue;
    QString caption = table[size_t(f.Entry)].Caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption = caption.chopped(1).trimmed();
    // Checked here despite the validators: they let unfinished input such as a lone "-" stand in
    // the field.
    if (!FDM->SetValueText(f.Entry, text)) {
      // Fields earlier in the loop are already in the block. If the third one fails, this takes
      // back the first two as well.
      FDM->Block() = before;
      Messages::ShowError(QStringLiteral("%1: \"%2\" ist kein gültiger Wert.").arg(caption, text));
      f.Edit->setFocus();
      return false;
    }
    QString entered, stored;
    // Real values are compared as shown, with two decimals, so a storage error too small to change
    // them raises no question: 12.5 and 12.499999 both give 12,50.
    if (f.Type == QLatin1Char('R')) {
      entered = GermanFormat::FormatFixed(FDM->Real(f.Entry), 2);
      stored = GermanFormat::FormatFixed(FDM->ReadBackReal(f.Entry), 2);
    } else {
      entered = FDM->ValueText(f.Entry);
      stored = FDM->ReadBackValueText(f.Entry);
    }
    if (entered != stored) inexact << QStringLiteral("%1: %2 → %3").arg(caption, entered, stored);
  }
  if (!inexact.isEmpty() &&
      Messages::MessageDlg(QStringLiteral("Folgende Werte können nicht genau gespeichert werden:\r\n") +
                               inexact.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nTrotzdem speichern?"),
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    // The block goes back to what was read, so that a second try starts from there again.
    FDM->Block() = before;
    return false;
  }
  const bool inserting = FIsNew;
  const int status = FDM->WriteDeviceData(FIsNew, KZ, Konto, StOrtNr, AnlNr);
  // Status 5, Btrieve's duplicate key, means that another workstation inserted the sheet first.
  // Its values replace what was typed here, and true is returned although nothing of this window
  // was saved, so that the caller leaves edit mode.
  if (status == 5 && inserting) {
    Messages::ShowInformation(kCreatedElsewhereText);
    FLocked = false;
    LoadData();
    return true;
  }
  if (status != 0) {
    // The block returns to the state read, so the next attempt compares and converts from there;
    // the lock and edit mode stay.
    FDM->Block() = before;
    Messages::ShowError(QStringLiteral("Die Gerätedaten konnten nicht gespeichert werden (Status %1).").arg(status));
    return false;
  }
  // The write released the lock; the fields show what the file now holds.
  FLocked = false;
  FDM->Unlock();
  LoadData();
  return true;
}

// ---- buttons ---------------------------------------------------------------------------------

void TWFormGER::T_Button_BearbeitenClick() { EnterEdit(false); }

void TWFormGER::T_Button_NeuanlegenClick() { EnterEdit(true); }

void TWFormGER::T_Button_LoeschenClick() {
  ColourFields(QColor(0xFF, 0x88, 0x88));
  // Mode 3 keeps the lock taken for editing, so the sheet cannot be changed elsewhere while the
  // user decides.
  SetMode(3);
}

void TWFormGER::T_Button_NLoeschenClick() {
  ColourFields(Qt::white);
  // Declining leaves editing altogether and does not go back to mode 2. SetMode alone would
  // release the lock but leave the typed texts in the fields.
  DropEdit();
  SetMode(1);
}

void TWFormGER::T_Button_LoeschenOKClick() {
  TDMGeraet::MakeRootCurrent();
  const int status = FDM->DeleteDeviceData();
  // Status 8, Btrieve's invalid positioning, counts as success like 0. The flag is then cleared so
  // that closing does not unlock again.
  if (status == 0 || status == 8) {
    FLocked = false;
    Messages::ShowInformation(QStringLiteral("Löschvorgang erfolgreich."));
    accept();
    return;
  }
  Messages::ShowError(QStringLiteral("Löschvorgang fehlgeschlagen.\r\nStatus: %1").arg(status));
  ColourFields(Qt::white);
  DropEdit();
  SetMode(1);
}

void TWFormGER::T_Button_SpeichernClick() {
  TDMGeraet::MakeRootCurrent();
  // The same button serves modes 2 and 5; this flag tells whether the form text or the sheet is to
  // be saved.
  if (FFormText) {
    const QString path = TDMGeraet::DeviceFormPath(FormFile);
    if (!path.isEmpty() && QFile::exists(path)) {
      QString text = Editor->toPlainText();
      // Reducing to "\n" first keeps existing "\r\n" pairs from becoming "\r\r\n": "a\r\nb\nc"
      // becomes "a\r\nb\r\nc". The last line also gets its line end, while an empty text stays
      // empty.
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n"))) text += QStringLiteral("\r\n");
      // QSaveFile replaces the form only on commit, so a failed write leaves the old file. The
      // early return then keeps the editor open with the user's text.
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(TCodePages::FromUnicode(text, TCodePages::cpAnsi)) < 0 ||
          !file.commit()) {
        Messages::ShowError(QStringLiteral("Das Formular %1 konnte nicht gespeichert werden.").arg(FormFile));
        return;
      }
    }
    // The mask is not rebuilt here: a changed form shows its effect when the window is opened
    // anew.
    FFormText = false;
    ShowMask(true);
    SetMode(1);
    return;
  }
  if (!SaveData()) return;
  ColourFields(Qt::white);
  SetMode(1);
}

void TWFormGER::T_Button_NSpeichernClick() {
  if (FFormText) {
    FFormText = false;
    ShowMask(true);
  } else {
    DropEdit();
  }
  ColourFields(Qt::white);
  // DropEdit has just refreshed FIsNew: where no sheet exists only creating is offered, otherwise
  // the normal view.
  SetMode(FIsNew ? 4 : 1);
}

void TWFormGER::T_Button_FormularClick() {
  TDMGeraet::MakeRootCurrent();
  const QString path = TDMGeraet::DeviceFormPath(FormFile);
  QFile file(path);
  // Leaves the current mode untouched if the form cannot be read. The mode changes only after the
  // text is in the editor.
  if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly)) return;
  Editor->setPlainText(TCodePages::ToUnicode(file.readAll(), TCodePages::cpAnsi));
  SetMode(5);
  FFormText = true;
  ShowMask(false);
}

void TWFormGER::T_Button_DruckenClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FormFile);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  PrintFormText(printer);
}

void TWFormGER::PrintFormText(QPrinter& printer) {
  printer.setDocName(FormFile);
  // Puts the origin at the paper's edge and not at the printable area, which the margin below
  // depends on.
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) return;
  // The text starts 500 twips (500/1440 inch) from the page's left and top edge.
  const double margin = printer.resolution() * 500.0 / 1440.0;
  // In device pixels, like the margin: at 600 dpi the margin is 600 * 500 / 1440, about 208
  // pixels.
  const QRectF page = printer.pageLayout().fullRectPixels(printer.resolution());
  QTextDocument doc;
  QFont font = Editor->font();
  // The editor's font is sized in pixels, which would be tiny at printer resolution; points give
  // the same size on paper at any resolution.
  font.setPointSizeF(10);
  doc.setDefaultFont(font);
  doc.setDocumentMargin(0);
  // Makes the layout measure with the printer's resolution; it must be set before the height is
  // used to count pages.
  doc.documentLayout()->setPaintDevice(&printer);
  doc.setPlainText(Editor->toPlainText());
  const double width = page.width() - 2 * margin, height = page.height() - 2 * margin;
  doc.setTextWidth(width);
  // A text 2.3 pages high gives 3 pages; an empty one still gives 1.
  const int pages = std::max(1, int(std::ceil(doc.size().height() / height)));
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer.newPage();
    painter.save();
    // Moves the strip of page i up into the margins. With a height of 6000, the second page shifts
    // by margin - 6000 and draws the strip from 6000 to 12000.
    painter.translate(margin, margin - i * height);
    doc.drawContents(&painter, QRectF(0, i * height, width, height));
    painter.restore();
  }
  painter.end();
}

// Goes through closeEvent, which releases a held lock; typed but unsaved values are dropped
// without a question.
void TWFormGER::T_Button_BeendenClick() { close(); }

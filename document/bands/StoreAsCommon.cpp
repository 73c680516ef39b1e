/*
 * Writes a record, its long text and optional follow-up data in one engine transaction, and builds
 * the dialog from which such a store is started. The free functions in storeas create the widgets,
 * and TStoreAsDialog keeps the returned pointers and wires them to its own handlers. Both key
 * edits feed KeysChanged, which lets CanSave decide whether the save button is enabled. The
 * outcome of StoreInTransaction comes back as a result code plus a message, the pair that
 * ShowStoreResult takes to close the window or keep it open.
 */
#include "StoreAsCommon.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "StoreAsEdits.h"
#include "TVAccess.h"
#include "btrapi.h"

// Both keys are trimmed first, so a key made of blanks counts as empty.
bool TStoreAsLogic::CanSave(const QString& number, const QString& search) {
  return !number.trimmed().isEmpty() && !search.trimmed().isEmpty();
}

// Runs the steps as a chain on one status: a step runs while the status is still 0, and the first
// other value skips the rest and lands in the failure branch. FMessage is set on each way out, so
// Message() always belongs to the latest call.
TStoreAsLogic::TResult TStoreAsLogic::StoreInTransaction(const TStoreSteps& s, const QByteArray& rtf,
                                                         const QStringList& paragraphs) {
  FMessage.clear();
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = s.Insert();
    // A used number is an expected answer rather than a failure. It has its own result and text,
    // and the transaction is aborted here because the return bypasses the failure branch below.
    if (status == B_DUPLICATE_KEY_VALUE) {
      TLongTextStore::AbortTransaction();
      FMessage = s.NumberUsed;
      return srNumberUsed;
    }
  }
  QString what = s.What;
  if (status == 0) {
    // The owner key is read from the record after the insert, so the long text is filed under the
    // number the record buffer holds then.
    const QString key = s.Record.FieldValue(QLatin1String(s.KeyField)).trimmed();
    TLongTextStore store(&FLtx, &FLxn);
    status = store.Save(TLongTextKey::Owner(s.TextKind, key), rtf, paragraphs);
    if (status != 0) what = QStringLiteral("Der Langtext");
    // More receives what by reference and can name its own subject, so the failure message tells
    // which part could not be written.
    if (status == 0 && s.More) status = s.More(key, what);
  }
  if (status == 0) status = TLongTextStore::EndTransaction();
  if (status != 0) {
    // The status may come from a failed begin or end as well. The depth tells whether a
    // transaction is still open, so an abort is sent just when there is one to undo.
    if (TLongTextStore::TransactionDepth() > 0) TLongTextStore::AbortTransaction();
    FMessage = what + QStringLiteral(" konnte nicht gespeichert werden; es wurde nichts gespeichert.\r\nStatus: ") +
               QString::number(status);
    return srFailed;
  }
  FMessage = s.Stored;
  return srStored;
}

namespace storeas {

// The returned pointers are for access only: the edits are children of the dialog, which deletes
// them. The layouts are handed on to the given layout, so the order of calls on it decides the
// order of the rows.
TKeyEdits AddKeyRows(QDialog* dialog, QVBoxLayout* layout, const QString& numberCaption, const char* numberName,
                     const char* searchName) {
  TKeyEdits e{};
  auto* keys = new QHBoxLayout;
  e.Number = StoreAsTextEdit(dialog, numberName, 15);
  e.Search = StoreAsTextEdit(dialog, searchName, 30);
  keys->addWidget(new QLabel(numberCaption, dialog));
  keys->addWidget(e.Number);
  keys->addWidget(new QLabel(QStringLiteral("Suchbegr.:"), dialog));
  keys->addWidget(e.Search, 1);
  layout->addLayout(keys);
  auto* desc = new QGridLayout;
  e.Line1 = StoreAsTextEdit(dialog, "TXTZeile1", 40);
  e.Line2 = StoreAsTextEdit(dialog, "TXTZeile2", 40);
  desc->addWidget(new QLabel(QStringLiteral("Beschreibung:"), dialog), 0, 0);
  desc->addWidget(e.Line1, 0, 1);
  desc->addWidget(e.Line2, 1, 1);
  layout->addLayout(desc);
  return e;
}

TStoreButtons AddStoreToolBar(QDialog* dialog, QVBoxLayout* layout) {
  TStoreButtons b{};
  b.Bar = new QToolBar(QStringLiteral("Steuerung Leistungen"), dialog);
  // The expanding spacer takes the free width and pushes the buttons to the right end of the bar.
  auto* spacer = new QWidget(b.Bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  b.Bar->addWidget(spacer);
  b.End = new QPushButton(QStringLiteral("Be&enden"), b.Bar);
  b.End->setToolTip(QStringLiteral("Leistungsverwaltung beenden!"));
  b.Save = new QPushButton(QStringLiteral("&Speichern"), b.Bar);
  b.Save->setToolTip(QStringLiteral(
      "Neu eingegebene Daten abspeichern! Wenn Konto-Nr oder Suchbegriff nicht gefüllt, erfolgt kein speichern!"));
  b.Save->setEnabled(false);
  b.DontSave = new QPushButton(QStringLiteral("&Nicht speichern"), b.Bar);
  b.DontSave->setToolTip(QStringLiteral("Die eingegebenen Daten NICHT speichern!"));
  for (QPushButton* button : {b.End, b.Save, b.DontSave}) {
    // Push buttons in a QDialog are auto-default, so without this the Enter key in an edit could
    // trigger one of them.
    button->setAutoDefault(false);
    b.Bar->addWidget(button);
  }
  layout->addWidget(b.Bar);
  QObject::connect(b.End, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(b.DontSave, &QPushButton::clicked, dialog, &QDialog::reject);
  return b;
}

// Takes entries 1 to 10 of the table; entry 0 is not offered and blank entries are skipped, so a
// box index does not match a table index.
void FillUnits(QComboBox* box) {
  for (int i = 1; i <= 10; ++i)
    if (!BTRVI::Mengeneinheiten[size_t(i)].trimmed().isEmpty()) box->addItem(BTRVI::Mengeneinheiten[size_t(i)].trimmed());
}

// The caller's pointers own the new TVAccess objects. A form control created here lives just until
// the function returns, while the program's own one is used when it exists.
void OpenFiles(std::initializer_list<std::pair<std::unique_ptr<TVAccess>*, int>> files) {
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  for (const auto& [control, number] : files) {
    *control = std::make_unique<TVAccess>();
    fc->OpenTable(number, control->get());
  }
}

TFormPosition* MakePlacement(QDialog* dialog, const QString& area) {
  auto* placement = new TFormPosition(dialog);
  placement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  placement->Bereich = area;
  return placement;
}

}  // namespace storeas

// ---- the window ----

TStoreAsDialog::TStoreAsDialog(QWidget* parent, const QString& name, const QString& caption, int minWidth,
                               int minHeight)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(caption);
  setModal(true);
  setMinimumSize(minWidth, minHeight);
  FPlacement = storeas::MakePlacement(this, name);
}

// Defined here because the header merely forward-declares TVAccess, and the unique_ptr members
// need the complete type to delete it.
TStoreAsDialog::~TStoreAsDialog() = default;

storeas::TKeyEdits TStoreAsDialog::AddKeyRows(QVBoxLayout* layout, const QString& numberCaption, const char* numberName,
                                              const char* searchName) {
  const storeas::TKeyEdits keys = storeas::AddKeyRows(this, layout, numberCaption, numberName, searchName);
  FNumber = keys.Number;
  FSearch = keys.Search;
  TXTZeile1 = keys.Line1;
  TXTZeile2 = keys.Line2;
  for (TZRStringEdit* key : {FNumber, FSearch}) {
    key->installEventFilter(this);
    connect(key, &QLineEdit::textChanged, this, &TStoreAsDialog::KeysChanged);
  }
  return keys;
}

void TStoreAsDialog::AddStoreToolBar(QVBoxLayout* layout) {
  const storeas::TStoreButtons buttons = storeas::AddStoreToolBar(this, layout);
  ToolBar = buttons.Bar;
  T_Button_Beenden = buttons.End;
  T_Button_Speichern = buttons.Save;
  T_Button_NSpeichern = buttons.DontSave;
}

bool TStoreAsDialog::KeysFilled() const { return TStoreAsLogic::CanSave(FNumber->text(), FSearch->text()); }

void TStoreAsDialog::KeysChanged() {
  // The key edits are connected before the toolbar exists, so a text set in between arrives here
  // while the button is still null.
  if (T_Button_Speichern) T_Button_Speichern->setEnabled(KeysFilled());
}

void TStoreAsDialog::ShowStoreResult(TStoreAsLogic::TResult result, const QString& message) {
  switch (result) {
    case TStoreAsLogic::srStored:
      Messages::ShowInformation(message);
      accept();
      break;
    case TStoreAsLogic::srNumberUsed:
      Messages::ShowError(message);
      // Clearing the number also fires textChanged, which disables the save button until a new
      // number is typed.
      FNumber->clear();
      FNumber->setFocus();
      break;
    case TStoreAsLogic::srFailed:
      Messages::ShowError(message);
      break;
  }
}

void TStoreAsDialog::SetBez1(const QString& text) { TXTZeile1->setText(text); }
void TStoreAsDialog::SetBez2(const QString& text) { TXTZeile2->setText(text); }
void TStoreAsDialog::SetEinheit(const QString& text) { EinheitBox->setEditText(text); }

// MwSt must have been created by the derived window before the first show. It is set to 1 on every
// show, so a value entered earlier does not survive hiding and showing again.
void TStoreAsDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FPlacement->RestorePosition();
  MwSt->setText(QStringLiteral("1"));
}

// accept() and reject() both end in done(), so the place is saved whether the data were stored or
// not.
void TStoreAsDialog::done(int result) {
  FPlacement->SavePosition();
  QDialog::done(result);
}

bool TStoreAsDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusOut && (watched == FNumber || watched == FSearch)) KeysChanged();
  return QDialog::eventFilter(watched, e);
}

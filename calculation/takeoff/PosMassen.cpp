/*
 * Builds the take-off dialog and carries one position through it. OpenPosition reads the record
 * and hands both table accesses to the editor, LoadMeasurement brings in the lines, and
 * SaveAndStore writes lines and quantities together. OpenPosition has to run before the first
 * show, because showing loads the lines while LoadOnShow is set. The buffer of POSMAS_Ber is
 * shared state: the record read on opening is the one updated on saving. FOpenFailed keeps text
 * out of the editor after a failed open, and Logic.CanStore blocks the writes.
 */
#include "PosMassen.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "Formel.h"
#include "FormPosition.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "TMengenForm.h"
#include "TVAccess.h"
#include "ZRMasEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TPosMassen::TPosMassen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PosMassen"));
  setWindowTitle(QStringLiteral("Massenberechnung"));
  setFixedWidth(650);
  setMinimumHeight(345);
  resize(650, 420);

  MAS_Ber = new TVAccess(this);
  POSMAS_Ber = new TVAccess(this);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);

  ToolBar = new QToolBar(this);
  auto* spacer = new QWidget(ToolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(spacer);
  SBSpeichern = new QToolButton(ToolBar);
  SBSpeichern->setText(QStringLiteral("&Speichern"));
  SBSpeichern->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar->addWidget(SBSpeichern);
  TButtonESC = new QToolButton(ToolBar);
  TButtonESC->setText(QStringLiteral("Be&enden"));
  TButtonESC->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar->addWidget(TButtonESC);
  top->addWidget(ToolBar);

  auto* header = new QWidget(this);
  auto* grid = new QGridLayout(header);
  grid->setContentsMargins(6, 4, 6, 4);
  const auto label = [header](const QString& text) { return new QLabel(text, header); };
  StaticLosNr = label({});
  StaticTitelNr = label({});
  StaticTRechNr = label({});
  StaticPosNr = label({});
  StaticPosMenge = label({});
  StaticPosEinheit = label({});
  StaticPosBez1 = label({});
  StaticPosBez2 = label({});
  grid->addWidget(label(QStringLiteral("Los:")), 0, 0);
  grid->addWidget(StaticLosNr, 0, 1);
  grid->addWidget(label(QStringLiteral("Titel:")), 0, 2);
  grid->addWidget(StaticTitelNr, 0, 3);
  grid->addWidget(StaticTRechNr, 0, 4);
  grid->addWidget(StaticPosNr, 1, 0);
  grid->addWidget(StaticPosMenge, 1, 1);
  grid->addWidget(StaticPosEinheit, 1, 2);
  grid->addWidget(StaticPosBez1, 1, 3, 1, 2);
  grid->addWidget(StaticPosBez2, 2, 3, 1, 2);
  grid->setColumnStretch(3, 1);
  top->addWidget(header);

  ZRMasEdit1 = new TZRMasEdit(this);
  top->addWidget(ZRMasEdit1, 1);

  // The editor's array starts at 0 and the window's at 1, so q[0], the offer quantity, goes to
  // Values()[1]. The values must be in place before LoadPartialQuantities copies them into the
  // fields, and Editable must be set before exec because the window reads it when shown.
  ZRMasEdit1->OnShowPartialQuantities = [this](const std::array<double, TMasLines::kQuantityCount>& q, int highlight) {
    TTeilmengen window(this);
    for (int i = 0; i < TMasLines::kQuantityCount; ++i) window.Values()[i + 1] = q[i];
    window.LoadPartialQuantities(highlight);
    window.Editable = false;
    // The size is settled before the move, since centring uses the window's own rectangle.
    window.adjustSize();
    window.move(geometry().center() - window.rect().center());
    window.exec();
  };

  ZRMasEdit1->OnFormulaRequest = [this] {
    TFormelForm form(this);
    form.PickMode = true;
    form.exec();
    return form.TakeOverText;
  };

  connect(SBSpeichern, &QToolButton::clicked, this, &TPosMassen::SBSpeichernClick);
  connect(TButtonESC, &QToolButton::clicked, this, &TPosMassen::TButtonESCClick);

  FormPosition1 = new TFormPosition(this);
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FormPosition1->Bereich = QStringLiteral("PosMassen");

  // Without the main control object the window can still be built, but its tables stay unopened.
  if (FormControll) {
    FormControll->OpenTable(26, MAS_Ber);
    FormControll->OpenTable(20, POSMAS_Ber);
  }
}

// Closes the tables while the accesses still exist; being children of the dialog, they are deleted
// by Qt after this body has run.
TPosMassen::~TPosMassen() {
  MAS_Ber->Close();
  POSMAS_Ber->Close();
}

// Part index 0 or 1 measures the offer quantity, and 3 measures partial quantity 2. The second and
// third parameters are not used here.
void TPosMassen::OpenPosition(int recordPosition, int, const QString&, int partIndex) {
  const auto result = Logic.Open(*POSMAS_Ber, recordPosition, partIndex);
  FOpenFailed = result != TPosMassenLogic::orPosition;
  if (FOpenFailed) {
    // Nothing of another record may reach this position's lines or quantities.
    ZRMasEdit1->TVAccessMAS = nullptr;
    ZRMasEdit1->TVAccessPOS = nullptr;
    ZRMasEdit1->MemoMas->setReadOnly(true);
    // For an unreadable record Logic has put a notice into Bez1, so the label tells the user; for
    // a record of another kind it is empty and the message below does so.
    StaticPosBez1->setText(Logic.Header.Bez1);
    if (result == TPosMassenLogic::orNotPosition)
      Messages::ShowInformation(QStringLiteral("Massenberechnung nur bei Positionen möglich!"));
    return;
  }
  // Undoes what a failed open did before, so the same window can be opened again on another
  // position.
  ZRMasEdit1->TVAccessMAS = MAS_Ber;
  ZRMasEdit1->TVAccessPOS = POSMAS_Ber;
  ZRMasEdit1->MemoMas->setReadOnly(false);
  const auto& h = Logic.Header;
  StaticLosNr->setText(h.LosNr);
  StaticTitelNr->setText(h.TitelNr);
  StaticPosNr->setText(h.PosNr);
  StaticTRechNr->setText(h.TRechNr);
  StaticPosEinheit->setText(h.Einheit);
  StaticPosMenge->setText(h.Menge);
  StaticPosBez1->setText(h.Bez1);
  StaticPosBez2->setText(h.Bez2);
  ZRMasEdit1->PreparePosition(h.Einheit, partIndex);
  // The buffer still holds the record that Logic.Open read. The editor gets the whole set of
  // quantities because WriteQuantities later writes back more than the one being measured.
  const auto q = TPosMassenLogic::ReadQuantities(*POSMAS_Ber);
  for (int i = 1; i <= TPosMassenLogic::kQuantityCount; ++i) ZRMasEdit1->Quantities()[i] = q[i];
}

// An empty function is passed on as empty. Wrapped in the lambda it would look set to the editor,
// and calling it would throw.
void TPosMassen::SetOnCalcError(std::function<void(int)> event) {
  if (!event) {
    ZRMasEdit1->OnCalcError = {};
    return;
  }
  ZRMasEdit1->OnCalcError = [event = std::move(event)](TZRMasEdit*, int number) { event(number); };
}

// Clears LoadOnShow even after a failed open. A caller that loads before showing the window
// therefore does not have its text loaded a second time by showEvent.
void TPosMassen::LoadMeasurement() {
  if (!FOpenFailed) ZRMasEdit1->LoadMeasurement();
  LoadOnShow = false;
}

QString TPosMassen::Text() const { return ZRMasEdit1->MemoMas->toPlainText(); }

void TPosMassen::SetText(const QString& text) {
  if (!FOpenFailed) ZRMasEdit1->MemoMas->setPlainText(text);
}

void TPosMassen::SetModified(bool on) { ZRMasEdit1->Modified = on; }

// Writes the quantities alone, without the lines and without a transaction of its own;
// SaveAndStore covers both.
bool TPosMassen::StoreQuantities() {
  if (!Logic.CanStore()) return false;
  const int status = Logic.WriteQuantities(*POSMAS_Ber, ZRMasEdit1->Quantities());
  if (status != 0) {
    Messages::ShowError(TPosMassenLogic::StoreFailedText(status));
    return false;
  }
  if (OnQuantityStored) OnQuantityStored(this, QStringLiteral("MAS"), Logic.ReportedValue(ZRMasEdit1->Quantities()), nullptr);
  return true;
}

// Returns false without a message when the position may not be written, so callers ask
// Logic.CanStore to tell that case from a failed save.
bool TPosMassen::SaveAndStore() {
  if (!Logic.CanStore()) return false;
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) {
    Messages::ShowError(TPosMassenLogic::StoreFailedText(status));
    return false;
  }
  // Taken after the begin, so it counts this transaction. If it is 1 here and the lines' store has
  // already aborted, the depth is 0 below and no second abort is sent.
  const int depth = TLongTextStore::TransactionDepth();
  if (!ZRMasEdit1->SaveMeasurement()) {
    // The lines' store has said why; it may have ended the transaction already.
    if (TLongTextStore::TransactionDepth() >= depth) TLongTextStore::AbortTransaction();
    return false;
  }
  // A failure here also takes back the lines saved just before. The status of EndTransaction goes
  // through the same check, so a commit that fails is reported too.
  status = Logic.WriteQuantities(*POSMAS_Ber, ZRMasEdit1->Quantities());
  if (status == 0) status = TLongTextStore::EndTransaction();
  else TLongTextStore::AbortTransaction();
  if (status != 0) {
    Messages::ShowError(TPosMassenLogic::StoreFailedText(status));
    return false;
  }
  // The owner is told only after the commit, so it does not receive a quantity that was rolled
  // back.
  if (OnQuantityStored) OnQuantityStored(this, QStringLiteral("MAS"), Logic.ReportedValue(ZRMasEdit1->Quantities()), nullptr);
  return true;
}

// When nothing can be stored the window closes all the same; otherwise a position that failed to
// open would hold the user in it.
void TPosMassen::SBSpeichernClick() {
  if (ZRMasEdit1->Modified && !SaveAndStore() && Logic.CanStore()) return;  // stays open after a failure
  accept();
}

// Answering no drops the changes and closes; a save that fails after a yes keeps the window open
// with the input.
void TPosMassen::TButtonESCClick() {
  if (ZRMasEdit1->Modified && Messages::AskYesNo(QStringLiteral("Datenänderung speichern?")) && !SaveAndStore() &&
      Logic.CanStore())
    return;
  reject();
}

// Placement and loading happen on the first show only, so hiding and showing the window again
// neither moves it nor replaces edited text.
void TPosMassen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FPlacementRestored) {
    FPlacementRestored = true;
    FormPosition1->RestorePosition();
    if (LoadOnShow) LoadMeasurement();
    ZRMasEdit1->SetFocus();
  }
}

// Both accept and reject end here, so the placement is saved whichever way the window closes.
void TPosMassen::done(int result) {
  FormPosition1->SavePosition();
  QDialog::done(result);
}

/*
 * Lets the user choose a calculation group for the position record that the caller hands over in
 * PositionTable before showing the dialog. When shown, it remembers the record's GRUPPE, binds the
 * box to that field and fills the list from its own table. The ways out differ in what they leave
 * in GRUPPE: the box's text after taking over, the remembered text otherwise. Accepted tells the
 * caller which it was, and FDone marks that the outcome is settled.
 */
#include "KalkGRPForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormControll.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"

TKalkGRPForm::TKalkGRPForm(QWidget* parent, std::function<bool(int, TVAccess*)> open) : QDialog(parent) {
  setObjectName(QStringLiteral("KalkGRPForm"));
  setWindowTitle(QStringLiteral("Kalkulation"));
  // With no opener given, the table is opened through the global FormControll; if that is null, it
  // counts as not opened and the list stays empty.
  if (!open) open = [](int n, TVAccess* c) { return FormControll && FormControll->OpenTable(n, c); };
  GRPAccess = std::make_unique<TVAccess>();
  open(56, GRPAccess.get());

  auto* root = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Kalkulationsgruppe:"), this));
  Gruppe = new TZRComboBox(this);
  Gruppe->setObjectName(QStringLiteral("Gruppe"));
  Gruppe->BoxAccessIndex = 0;
  Gruppe->BoxAccessField = QStringLiteral("Konto");
  if (GRPAccess->IsOpen()) Gruppe->SetBoxAccess(GRPAccess.get());
  Gruppe->SetEnabled(true);  // pick only
  Gruppe->setMinimumWidth(120);
  if (Gruppe->lineEdit()) Gruppe->lineEdit()->installEventFilter(this);
  row->addWidget(Gruppe, 1);
  root->addLayout(row);
  auto* buttons = new QHBoxLayout;
  SB1 = new QPushButton(QStringLiteral("nicht übernehmen"), this);
  SB1->setToolTip(QStringLiteral("Kalkulationsgruppe nicht übernehmen!"));
  SB2 = new QPushButton(QStringLiteral("übernehmen"), this);
  SB2->setToolTip(QStringLiteral("Kalkulationsgruppe übernehmen!"));
  // With autoDefault off, Return in the dialog does not press one of the buttons.
  for (QPushButton* b : {SB1, SB2}) b->setAutoDefault(false);
  buttons->addWidget(SB1);
  buttons->addStretch(1);
  buttons->addWidget(SB2);
  root->addLayout(buttons);
  connect(SB1, &QPushButton::clicked, this, &TKalkGRPForm::SB1Click);
  connect(SB2, &QPushButton::clicked, this, &TKalkGRPForm::SB2Click);
}

TKalkGRPForm::~TKalkGRPForm() = default;

void TKalkGRPForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!PositionTable) return;
  // Trimmed and cut to 10 characters; this form, not the raw field text, is what a cancel writes
  // back.
  OldGroup = PositionTable->FieldValue(QStringLiteral("GRUPPE")).trimmed().left(10);
  Accepted = false;
  FDone = false;
  Gruppe->SetVAccessField(QStringLiteral("GRUPPE"));
  Gruppe->SetVAccess(PositionTable);
  FillGroups();
  // Filling the list changes the edit text, so the old group is put in afterwards; a group that is
  // not in the table is shown as well.
  Gruppe->setEditText(OldGroup);
  Gruppe->setFocus();
}

// Signals are blocked while the list is rebuilt, since clearing and adding change the current
// entry and would otherwise be signalled like a choice.
void TKalkGRPForm::FillGroups() {
  Gruppe->blockSignals(true);
  Gruppe->clear();
  if (GRPAccess->IsOpen()) {
    GRPAccess->SetIndexNumber(0);
    // Status 0 means a record was read; any other status ends the loop.
    for (int s = GRPAccess->GetFirst(); s == 0; s = GRPAccess->GetNext())
      Gruppe->addItem(GRPAccess->FieldValue(QStringLiteral("Konto")).trimmed());
  }
  Gruppe->blockSignals(false);
}

void TKalkGRPForm::SB2Click() {
  if (PositionTable) PositionTable->SetFieldValue(QStringLiteral("GRUPPE"), Gruppe->currentText().trimmed());
  Accepted = true;
  FDone = true;
  accept();
}

void TKalkGRPForm::SB1Click() {
  if (PositionTable) PositionTable->SetFieldValue(QStringLiteral("GRUPPE"), OldGroup);
  Accepted = false;
  FDone = true;
  // The base class is called directly, as the old group has already been written back.
  QDialog::reject();
}

void TKalkGRPForm::reject() {
  // Escape and the close box leave the position's group as it was: the bound list has written
  // every group the user looked at into the buffer.
  if (!FDone && PositionTable) PositionTable->SetFieldValue(QStringLiteral("GRUPPE"), OldGroup);
  Accepted = false;
  FDone = true;
  QDialog::reject();
}

bool TKalkGRPForm::eventFilter(QObject* watched, QEvent* event) {
  // A double click in the text counts as taking the group over; the event is consumed because the
  // dialog is already closing.
  if (event->type() == QEvent::MouseButtonDblClick && Gruppe && watched == Gruppe->lineEdit()) {
    SB2Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

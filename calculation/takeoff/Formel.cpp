#include "Formel.h"

#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VarEin.h"
#include "ZRMemo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TFormelForm::TFormelForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Formelverwaltung"));
  setWindowTitle(QStringLiteral("Formelverwaltung"));
  FORMELAccess = new TVAccess(this);
  UFOR = new TVAccess(this);
  auto* top = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  const auto button = [this, bar](const QString& text, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
  };
  NeuButton = button(QStringLiteral("&Neuanlegen"), QStringLiteral("Formel neu anlegen!"));
  SuchButton = button(QStringLiteral("&Suchen"), QStringLiteral("Formel suchen!"));
  SpeicherButton = button(QStringLiteral("&Speichern"), QStringLiteral("Formel speichern!"));
  LoeschButton = button(QStringLiteral("&Löschen"), QStringLiteral("Angezeigte Formel löschen!"));
  UebernahmeButton = button(QStringLiteral("&Übernehmen"), QStringLiteral("Berechnung übernehmen!"));
  BeendeButton = button(QStringLiteral("B&eenden"), QStringLiteral("Programm beenden!"));
  bar->addStretch();
  CB_HeizK = new QCheckBox(QStringLiteral("Heizkörper"), this);
  bar->addWidget(CB_HeizK);
  top->addLayout(bar);

  auto* grid = new QGridLayout;
  const auto edit = [this](int length) {
    auto* e = new QLineEdit(this);
    e->setMaxLength(length);
    return e;
  };
  SuchNrEdit = edit(5);
  SuchKeyEdit = edit(30);
  Edit_Bez = edit(40);
  Edit_Formel = edit(60);
  grid->addWidget(new QLabel(QStringLiteral("Nr."), this), 0, 0);
  grid->addWidget(SuchNrEdit, 0, 1);
  grid->addWidget(SuchKeyEdit, 0, 2, 1, 2);
  grid->addWidget(Edit_Bez, 1, 0, 1, 4);
  grid->addWidget(Edit_Formel, 2, 0, 1, 4);
  B_OK = new QCheckBox(QStringLiteral("Berechnung übertragen"), this);
  grid->addWidget(B_OK, 3, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Unterformeln:"), this), 4, 0);
  grid->addWidget(new QLabel(QStringLiteral("Var."), this), 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nr."), this), 4, 2);
  grid->addWidget(new QLabel(QStringLiteral("Formel"), this), 4, 3);
  for (int i = 0; i < 5; ++i) {
    Edit_V[i] = edit(1);
    Edit_F[i] = edit(6);
    Edit_UF[i] = edit(60);
    Edit_UF[i]->setReadOnly(true);
    grid->addWidget(Edit_V[i], 5 + i, 1);
    grid->addWidget(Edit_F[i], 5 + i, 2);
    grid->addWidget(Edit_UF[i], 5 + i, 3);
    connect(Edit_F[i], &QLineEdit::editingFinished, this, [this, i] {
      const QString number = Edit_F[i]->text().trimmed();
      if (number.isEmpty()) {
        Edit_UF[i]->clear();
        return;
      }
      if (number == SuchNrEdit->text().trimmed()) {
        Messages::ShowWarning(QStringLiteral("Hauptformel kann nicht zugewiesen werden!!!"));
        if (!FSearchMode) Edit_F[i]->setFocus();
        return;
      }
      bool found = false;
      const QString text = TFormelLogic::ReadSubFormula(*UFOR, number, &found);
      if (!found) Edit_F[i]->clear();
      else Edit_F[i]->setText(number);
      Edit_UF[i]->setText(text);
      if (found && Edit_V[i]->text().isEmpty()) {
        Messages::ShowWarning(QStringLiteral("Variable eintragen!!!"));
        Edit_V[i]->setFocus();
      }
    });
  }
  top->addLayout(grid);
  FORListe = new QListWidget(this);
  top->addWidget(FORListe, 1);
  RechPanel = new QWidget(this);
  auto* rech = new QVBoxLayout(RechPanel);
  Memo1 = new TZRMemo(RechPanel);
  rech->addWidget(Memo1);
  top->addWidget(RechPanel, 1);
  StatusBar1 = new QStatusBar(this);
  top->addWidget(StatusBar1);

  Logic.Ask = [this](const TFormelLogic::TAsk& ask) {
    TFormelEin d(this);
    d.Mode = ask.Memo ? u'M' : u'E';
    if (ask.Memo) d.Memo1->setPlainText(ask.Text);
    else d.Edit1->setText(ask.Text);
    d.SelStart = ask.SelStart;
    d.SelLength = ask.SelLength;
    QWidget* over = ask.Memo ? static_cast<QWidget*>(Memo1) : static_cast<QWidget*>(Edit_Formel);
    d.move(over->mapToGlobal(QPoint(1, 1)));
    d.exec();
    TFormelLogic::TAnswer a;
    a.Cancelled = d.Cancelled;
    a.Text = ask.Memo ? d.Memo1->toPlainText() : d.Edit1->text();
    a.Value = d.Value;
    return a;
  };

  connect(NeuButton, &QToolButton::clicked, this, &TFormelForm::NeuButtonClick);
  connect(SuchButton, &QToolButton::clicked, this, &TFormelForm::SuchButtonClick);
  connect(SpeicherButton, &QToolButton::clicked, this, &TFormelForm::SpeicherButtonClick);
  connect(LoeschButton, &QToolButton::clicked, this, &TFormelForm::LoeschButtonClick);
  connect(UebernahmeButton, &QToolButton::clicked, this, &TFormelForm::UebernahmeButtonClick);
  connect(BeendeButton, &QToolButton::clicked, this, &TFormelForm::BeendeButtonClick);
  connect(SuchKeyEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (FSearchMode) FillList(1, t);
  });
  connect(SuchNrEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (FSearchMode) FillList(0, t);
  });
  connect(FORListe, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    SuchOK(item->data(Qt::UserRole).toString(), 0);
  });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Logic.CalculateMemo(Memo1->toPlainText()); StatusBar1->showMessage(Logic.StatusText); });
  connect(CB_HeizK, &QCheckBox::toggled, this, [this] {
    SuchNrEdit->setMaxLength(Kind() == QLatin1String("F") ? 5 : 10);
    changeToolbar(PickMode ? 3 : 1);
    FillList(0, {});
  });

  if (FormControll) {
    FormControll->OpenTable(38, FORMELAccess);
    FormControll->OpenTable(38, UFOR);
  }
}

TFormelForm::~TFormelForm() {
  FORMELAccess->Close();
  UFOR->Close();
}

QString TFormelForm::Kind() const { return CB_HeizK->isChecked() ? QStringLiteral("H") : QStringLiteral("F"); }

void TFormelForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShown) return;
  FShown = true;
  RechPanel->hide();
  if (PickMode) {
    changeToolbar(3);
    FillList(0, {});
    SuchNrEdit->setFocus();
  } else {
    changeToolbar(1);
  }
}

void TFormelForm::changeToolbar(int mode) {
  Mode = mode;
  FNewMode = false;
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(true);
  const auto show = [](std::initializer_list<QToolButton*> on, std::initializer_list<QToolButton*> all) {
    for (auto* b : all) b->setVisible(std::find(on.begin(), on.end(), b) != on.end());
  };
  const auto all = {NeuButton, SuchButton, SpeicherButton, LoeschButton, UebernahmeButton, BeendeButton};
  switch (mode) {
    case 1:
      show({NeuButton, SuchButton, BeendeButton}, all);
      FSearchMode = false;
      FORListe->hide();
      break;
    case 2:
      show({NeuButton, LoeschButton, SuchButton, BeendeButton, SpeicherButton}, all);
      FORListe->hide();
      RechPanel->show();
      for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(false);
      break;
    case 3:
      show({BeendeButton}, all);
      SuchKeyEdit->clear();
      SuchNrEdit->clear();
      SuchKeyEdit->setReadOnly(false);
      SuchNrEdit->setReadOnly(false);
      FSearchMode = true;
      RechPanel->hide();
      FORListe->show();
      break;
    case 5:
      show({BeendeButton, SpeicherButton}, all);
      for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(false);
      FNewMode = true;
      FSearchMode = false;
      FORListe->hide();
      RechPanel->show();
      SuchNrEdit->setText(TFormelLogic::ProposeNumber(*FORMELAccess, Kind()));
      SuchNrEdit->setFocus();
      break;
    case 6:
      show({BeendeButton, UebernahmeButton}, all);
      FORListe->hide();
      RechPanel->show();
      break;
  }
}

void TFormelForm::FillList(int keyNumber, const QString& from) {
  FORListe->clear();
  for (int s = TFormelLogic::Find(*FORMELAccess, Kind(), from, keyNumber); s == 0 && FORListe->count() < 40;
       s = FORMELAccess->GetNext()) {
    if (FORMELAccess->FieldValue(QStringLiteral("KZ")) != Kind()) break;
    const auto shown = TFormelLogic::ShowRecord(*FORMELAccess, Kind());
    auto* item = new QListWidgetItem(shown.Number + u'\t' + shown.Key + u'\t' + shown.Description.trimmed(), FORListe);
    item->setData(Qt::UserRole, shown.Number);
  }
  if (FORListe->count() > 0) FORListe->setCurrentRow(0);
}

void TFormelForm::FormUpDate() {
  const auto shown = TFormelLogic::ShowRecord(*FORMELAccess, Kind());
  Edit_Formel->setText(shown.Formula.Formula);
  Edit_Bez->setText(shown.Description);
  SuchKeyEdit->setText(shown.Key);
  SuchNrEdit->setText(shown.Number);
  FShownNumber = shown.Number;
  if (Kind() == QLatin1String("F")) {
    B_OK->setChecked(shown.Formula.AsText);
    for (int i = 0; i < 5; ++i) {
      Edit_V[i]->setText(shown.Formula.Variables[i]);
      Edit_F[i]->setText(shown.SubNumbers[i]);
      bool found = false;
      Edit_UF[i]->setText(TFormelLogic::ReadSubFormula(*UFOR, shown.SubNumbers[i], &found));
    }
  }
}

TFormelLogic::TFormula TFormelForm::Shown() const {
  TFormelLogic::TFormula f;
  f.Kind = Kind();
  f.Formula = Edit_Formel->text();
  f.Description = Edit_Bez->text().trimmed();
  f.AsText = B_OK->isChecked();
  for (int i = 0; i < 5; ++i) {
    f.Variables[i] = Edit_V[i]->text();
    f.SubFormulas[i] = Edit_UF[i]->text();
  }
  return f;
}

void TFormelForm::SuchOK(const QString& text, int keyNumber) {
  if (TFormelLogic::Find(*FORMELAccess, Kind(), text, keyNumber) != 0) return;
  FormUpDate();
  if (PickMode) {
    changeToolbar(6);
    ShowResult();
  } else {
    changeToolbar(2);
  }
}

void TFormelForm::ShowResult() {
  Memo1->setFocus();
  const QString memo = Logic.ResolveFormula(Shown());
  const QSignalBlocker block(Memo1);
  Memo1->setPlainText(memo);
  Memo1->moveCursor(QTextCursor::End);
  Logic.CalculateMemo(memo);
  StatusBar1->showMessage(Logic.StatusText);
}

void TFormelForm::NeuButtonClick() {
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
  changeToolbar(5);
}

void TFormelForm::SuchButtonClick() {
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
  changeToolbar(3);
  FillList(0, {});
  SuchNrEdit->setFocus();
}

void TFormelForm::SpeicherButtonClick() {
  FSearchMode = false;
  TFormelLogic::TEdits e;
  e.Kind = Kind();
  e.Number = SuchNrEdit->text();
  e.Key = SuchKeyEdit->text();
  e.Description = Edit_Bez->text();
  e.Formula = Edit_Formel->text();
  e.AsText = B_OK->isChecked();
  for (int i = 0; i < 5; ++i) {
    e.Variables[i] = Edit_V[i]->text();
    e.SubNumbers[i] = Edit_F[i]->text();
  }
  const bool wasNew = FNewMode;
  QString message;
  if (!TFormelLogic::Save(*FORMELAccess, e, wasNew, FShownNumber, &message)) {
    Messages::ShowInformation(message);
    return;  // the mode and the edits stay
  }
  FShownNumber = SuchNrEdit->text().trimmed();
  if (wasNew) changeToolbar(1);
}

void TFormelForm::LoeschButtonClick() {
  if (!Messages::AskYesNo(QStringLiteral("Formel löschen!?"))) return;
  if (!TFormelLogic::DeleteFormula(*FORMELAccess, Kind(), SuchNrEdit->text()))
    Messages::ShowWarning(QStringLiteral("Fehler beim löschen!?"));
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
  changeToolbar(1);
}

void TFormelForm::UebernahmeButtonClick() {
  Logic.CalculateMemo(Memo1->toPlainText());
  TakeOverText = Logic.TakeOverText(Shown());
  TakeOverValue = Logic.TakeOverValue();
  accept();
}

void TFormelForm::BeendeButtonClick() {
  if (FORListe->isVisible() || FNewMode) {
    for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
    changeToolbar(1);
    return;
  }
  reject();
}

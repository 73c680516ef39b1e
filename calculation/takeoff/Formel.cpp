/*
 * Runs the window in which formulas are searched, edited, deleted and calculated, in two kinds, F
 * and H, chosen by a check box. changeToolbar is the hub: it sets buttons, write protection and
 * the search and new flags for each mode, and the handlers move from mode to mode through it. A
 * record goes from FORMELAccess through FormUpDate into the edits, and Shown collects the edits
 * again for Logic, which turns them into the memo text. Each change of the memo recalculates it.
 * In PickMode the window starts with the search, and a pick leads straight to the calculation and
 * its take-over.
 */
#include "Formel.h"

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VarEin.h"
#include "ZRMemo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTimer>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Builds the controls, gives Logic its way to ask the user, connects the signals and opens the
// tables. PickMode is not read before showEvent, so a caller can set it between construction and
// showing.
TFormelForm::TFormelForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Formelverwaltung"));
  setWindowTitle(QStringLiteral("Formelverwaltung"));
  setProperty("HelpContext", kHelpContext);
  FORMELAccess = new TVAccess(this);
  // A second access on the same table: sub-formulas are looked up here, so the record shown stays
  // current in FORMELAccess.
  UFOR = new TVAccess(this);
  FormPosition = new TFormPosition(this);
  FormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FormPosition->Bereich = QStringLiteral("Formelverwaltung");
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

  const auto edit = [](QWidget* parent, int length) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(length);
    return e;
  };
  // The search panel: the number and the search word.
  SuchPanel = new QWidget(this);
  SuchPanel->setAutoFillBackground(true);
  auto* such = new QHBoxLayout(SuchPanel);
  such->setContentsMargins(4, 4, 4, 4);
  // Five characters suit kind F; CB_HeizKClick raises the limit to 10 for kind H.
  SuchNrEdit = edit(SuchPanel, 5);
  SuchKeyEdit = edit(SuchPanel, 30);
  such->addWidget(new QLabel(QStringLiteral("Nr."), SuchPanel));
  such->addWidget(SuchNrEdit, 1);
  such->addWidget(SuchKeyEdit, 3);
  top->addWidget(SuchPanel);

  auto* grid = new QGridLayout;
  Edit_Bez = edit(this, 40);
  Edit_Formel = edit(this, 60);
  grid->addWidget(Edit_Bez, 0, 0, 1, 4);
  grid->addWidget(Edit_Formel, 1, 0, 1, 4);
  B_OK = new QCheckBox(QStringLiteral("Berechnung übertragen"), this);
  grid->addWidget(B_OK, 2, 0, 1, 2);
  top->addLayout(grid);

  // The sub-formula rows; a radiator formula has none, and its window is so much lower.
  SubFormPanel = new QWidget(this);
  auto* sub = new QGridLayout(SubFormPanel);
  sub->setContentsMargins(0, 0, 0, 5);
  const std::initializer_list<std::pair<const char*, int>> heads = {{"Unterformeln:", 0}, {"Var.", 1}, {"Nr.", 2}, {"Formel", 3}};
  for (const auto& [text, column] : heads) {
    auto* l = new QLabel(QString::fromUtf8(text), SubFormPanel);
    SubFormLabels << l;
    sub->addWidget(l, 0, column);
  }
  for (int i = 0; i < 5; ++i) {
    Edit_V[i] = edit(SubFormPanel, 1);
    Edit_F[i] = edit(SubFormPanel, 6);
    Edit_UF[i] = edit(SubFormPanel, 60);
    Edit_UF[i]->setReadOnly(true);
    sub->addWidget(Edit_V[i], 1 + i, 1);
    sub->addWidget(Edit_F[i], 1 + i, 2);
    sub->addWidget(Edit_UF[i], 1 + i, 3);
    // Runs when the number is confirmed or left. An empty number clears the formula text, an
    // unknown one is removed, and a known one brings its text into the read-only field beside it.
    connect(Edit_F[i], &QLineEdit::editingFinished, this, [this, i] {
      const QString number = Edit_F[i]->text().trimmed();
      if (number.isEmpty()) {
        Edit_UF[i]->clear();
        return;
      }
      // A formula must not be its own sub-formula, as it would then contain itself.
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
      // The formula refers to the sub-formula by its variable, so the user is sent to that field
      // while it is empty.
      if (found && Edit_V[i]->text().isEmpty()) {
        Messages::ShowWarning(QStringLiteral("Variable eintragen!!!"));
        Edit_V[i]->setFocus();
      }
    });
  }
  top->addWidget(SubFormPanel);
  // The browse list and the calculation take the same place.
  FORListe = new TBTR_ListBox(this);
  FORListe->ListKind = QLatin1Char('O');
  top->addWidget(FORListe, 1);
  RechPanel = new QWidget(this);
  auto* rech = new QVBoxLayout(RechPanel);
  rech->setContentsMargins(0, 0, 0, 0);
  Memo1 = new TZRMemo(RechPanel);
  rech->addWidget(Memo1);
  top->addWidget(RechPanel, 1);
  StatusBar1 = new QStatusBar(this);
  top->addWidget(StatusBar1);
  resize(620, 540);

  // Logic calls this when it needs input, and waits, because exec blocks until the dialog closes.
  // The answer is copied out before the dialog is destroyed at the end of the function.
  Logic.Ask = [this](const TFormelLogic::TAsk& ask) {
    TFormelEin d(this);
    d.Mode = ask.Memo ? u'M' : u'E';
    if (ask.Memo) d.Memo1->setPlainText(ask.Text);
    else d.Edit1->setText(ask.Text);
    d.SelStart = ask.SelStart;
    d.SelLength = ask.SelLength;
    // The dialog is laid over the field it asks about: the memo or the formula line.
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
  // textEdited fires for typing only. FormUpDate fills the same edits with setText and so doesn't
  // start a search.
  connect(SuchKeyEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (FSearchMode) FillList(1, t);
  });
  connect(SuchNrEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (FSearchMode && SuchNrEdit->hasFocus()) FillList(0, t);
  });
  connect(FORListe, &TBTR_ListBox::OnDblClick, this, [this] {
    // Has to be read first, since taking the record hides the list and with it the focus.
    const bool byKey = FORListe->HasFocus();
    FORListe_OnDblClick();
    // Mode 2 has just opened the number for writing; after a pick from the list it is locked
    // again.
    SuchNrEdit->setReadOnly(true);
    if (byKey && !PickMode) Edit_Bez->setFocus();
  });
  // A click shows the record but keeps the mode, so the search can go on. Position 0 means that
  // there is no record to read.
  connect(FORListe, &TBTR_ListBox::OnClick, this, [this] {
    if (FORListe->CurrentPosition == 0) return;
    FORMELAccess->SetPosition(FORListe->CurrentPosition);
    if (FORMELAccess->GetDirect() == 0) FormUpDate();
  });
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TFormelForm::RechneMemo);
  connect(CB_HeizK, &QCheckBox::clicked, this, &TFormelForm::CB_HeizKClick);
  // The formula line is left out, so its keys and focus changes never reach eventFilter.
  for (QLineEdit* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez}) e->installEventFilter(this);

  // Without FormControll both accesses stay unopened.
  if (FormControll) {
    FormControll->OpenTable(38, FORMELAccess);
    FormControll->OpenTable(38, UFOR);
  }
}

// The accesses are children of the window and are deleted by the base class later, so they still
// exist here.
TFormelForm::~TFormelForm() {
  FORMELAccess->Close();
  UFOR->Close();
}

QString TFormelForm::Kind() const { return CB_HeizK->isChecked() ? QStringLiteral("H") : QStringLiteral("F"); }

// The setup runs on the first showing only; a later one keeps mode and content.
void TFormelForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShown) return;
  FShown = true;
  FormPosition->RestorePosition();
  // Taken after the position is restored, as this is the full height that CB_HeizKClick and done()
  // return to.
  FShowHeight = height();
  FORListe->SetBTR_Access(FORMELAccess);
  RechPanel->hide();
  if (PickMode) {
    changeToolbar(3);
    FillList(0, {});
    SuchNrEdit->setFocus();
  } else {
    changeToolbar(1);
  }
}

void TFormelForm::done(int result) {
  // A radiator formula's lower window is not what the next showing starts with.
  if (FShowHeight > 0) resize(width(), FShowHeight);
  // accept() and reject() both end in done(), so the position is saved on either way out, after
  // the height has been put right.
  FormPosition->SavePosition();
  QDialog::done(result);
}

// Modes: 1 idle, 2 record open for editing, 3 search, 5 new formula, 6 calculation of a picked
// formula. Each starts with the four edits locked and FNewMode off, then opens what it needs.
// Modes 2 and 6 leave FSearchMode alone, so entering a search edit after a pick starts the search
// again.
void TFormelForm::changeToolbar(int mode) {
  Mode = mode;
  FNewMode = false;
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(true);
  const auto show = [](std::initializer_list<QToolButton*> on, std::initializer_list<QToolButton*> all) {
    for (auto* b : all) b->setVisible(std::find(on.begin(), on.end(), b) != on.end());
  };
  const auto all = {NeuButton, SuchButton, SpeicherButton, LoeschButton, UebernahmeButton, BeendeButton};
  // CheckNewNumber may have disabled the button for a number that was refused.
  SpeicherButton->setEnabled(true);
  QPalette panel = SuchPanel->palette();
  // Yellow marks the search. Only modes 1 and 3 apply the palette, so the panel keeps its colour
  // in the others.
  panel.setColor(QPalette::Window, mode == 3 ? QColor(Qt::yellow) : palette().color(QPalette::Button));
  switch (mode) {
    case 1:
      show({NeuButton, SuchButton, BeendeButton}, all);
      SuchPanel->setPalette(panel);
      FSearchMode = false;
      FORListe->hide();
      break;
    case 2:
      show({NeuButton, LoeschButton, SuchButton, BeendeButton, SpeicherButton}, all);
      FORListe->hide();
      RechPanel->show();
      for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(false);
      break;
    case 3: {
      show({BeendeButton}, all);
      SuchPanel->setPalette(panel);
      const QSignalBlocker a(SuchKeyEdit), b(SuchNrEdit);
      SuchKeyEdit->clear();
      SuchNrEdit->clear();
      SuchKeyEdit->setReadOnly(false);
      SuchNrEdit->setReadOnly(false);
      FSearchMode = true;
      RechPanel->hide();
      FORListe->show();
      break;
    }
    case 5:
      show({BeendeButton, SpeicherButton}, all);
      for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->setReadOnly(false);
      FNewMode = true;
      FSearchMode = false;
      FORListe->hide();
      RechPanel->show();
      // FNewMode is already set, so leaving the number field from now on runs CheckNewNumber on
      // this proposal or on what the user makes of it.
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

// Key 0 orders by number, key 1 by search word. A typed number is brought into its stored form
// first, as the list compares stored keys; an empty one is passed on as it is.
void TFormelForm::FillList(int keyNumber, const QString& from) {
  FORListe->ListKind = Kind() == QLatin1String("F") ? QLatin1Char('O') : QLatin1Char('H');
  const QString key = keyNumber == 0 && !from.trimmed().isEmpty() ? TFormelLogic::StoredNumber(Kind(), from) : from;
  FORListe->SetSearch(Kind().at(0), key, keyNumber);
}

// Takes the list line under the cursor. Without a valid line, or when its record can't be read,
// nothing happens and the mode stays.
void TFormelForm::FORListe_OnDblClick() {
  const int row = FORListe->CursorLine();
  const QVector<int32_t> positions = FORListe->Positions();
  if (row < 0 || row >= positions.size()) return;
  FORMELAccess->SetPosition(positions[row]);
  if (FORMELAccess->GetDirect() != 0) return;
  SuchOK(FORMELAccess->FieldValue(QStringLiteral("Konto")).trimmed().left(128), 0);
}

// Switches the kind. The buffer is emptied before FormUpDate, so that a record of the old kind is
// not shown with the fields of the new one.
void TFormelForm::CB_HeizKClick() {
  ClearEdits();
  FORMELAccess->ClearBuffer();
  FormUpDate();
  const bool radiator = Kind() == QLatin1String("H");
  SubFormPanel->setVisible(!radiator);
  B_OK->setVisible(!radiator);
  // The number was cleared above, so the shorter limit has nothing to cut off.
  SuchNrEdit->setMaxLength(radiator ? 10 : 5);
  if (FShowHeight > 0) {
    // The layout must take note of the hidden panel first; otherwise its old minimum height could
    // hold up the resize. FShowHeight is 0 until the first showing, and then nothing is resized.
    layout()->activate();
    resize(width(), radiator ? FShowHeight - 120 : FShowHeight);
  }
  if (PickMode) {
    RechPanel->hide();
    changeToolbar(3);
  } else {
    changeToolbar(1);
  }
  FillList(0, {});
  if (PickMode) SuchNrEdit->setFocus();
  else NeuButton->setFocus();
}

// Reaches the edits in the panels too, because findChildren searches all levels below the window.
// Their signals are held back meanwhile.
void TFormelForm::ClearEdits() {
  for (auto* e : findChildren<QLineEdit*>()) {
    const QSignalBlocker block(e);
    e->clear();
  }
}

void TFormelForm::FormUpDate() {
  const auto shown = TFormelLogic::ShowRecord(*FORMELAccess, Kind());
  Edit_Formel->setText(shown.Formula.Formula);
  Edit_Bez->setText(shown.Description);
  SuchKeyEdit->setText(shown.Key);
  SuchNrEdit->setText(shown.Number);
  // Kept apart from the edit, which the user may change; Save gets both numbers.
  FShownNumber = shown.Number;
  if (Kind() == QLatin1String("F")) {
    B_OK->setChecked(shown.Formula.AsText);
    for (int i = 0; i < 5; ++i) {
      Edit_V[i]->setText(shown.Formula.Variables[i]);
      Edit_F[i]->setText(shown.SubNumbers[i]);
      bool found = false;
      // The text is looked up by number at each showing, so a changed sub-formula appears here
      // with its present text.
      Edit_UF[i]->setText(TFormelLogic::ReadSubFormula(*UFOR, shown.SubNumbers[i], &found));
    }
  }
}

// Reads the edits and not the record, so a calculation works with changes that are not saved yet.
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

// A status other than 0 leaves window and mode as they are.
void TFormelForm::SuchOK(const QString& text, int keyNumber) {
  if (TFormelLogic::Find(*FORMELAccess, Kind(), text, keyNumber) != 0) return;
  FormUpDate();
  if (PickMode) {
    // Comes before ShowResult because the memo's panel must be visible to take the focus.
    changeToolbar(6);
    ShowResult();
  } else {
    changeToolbar(2);
  }
}

void TFormelForm::ShowResult() {
  Memo1->setFocus();
  const QString memo = Logic.ResolveFormula(Shown());
  {
    // Without the block, setPlainText would already run RechneMemo through textChanged; the one
    // calculation wanted follows below.
    const QSignalBlocker block(Memo1);
    Memo1->setPlainText(memo);
    Memo1->moveCursor(QTextCursor::End);
  }
  RechneMemo();
}

void TFormelForm::RechneMemo() {
  // The faulty name is painted as marked; a real selection would take the caret from the user
  // and let the next key overwrite what was just typed.
  const QString memo = Memo1->toPlainText();
  const auto [start, length] = Logic.CalculateMemo(memo);
  QList<QTextEdit::ExtraSelection> marks;
  // A negative start or a length of 0 means nothing to mark. The list then stays empty, and
  // setting it removes the mark of the calculation before.
  if (start >= 0 && length > 0) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(Memo1->document());
    // Both ends are held within the text: start 8 and length 5 in a text of 10 characters mark 8
    // to 10.
    mark.cursor.setPosition(std::min<int>(start, int(memo.size())));
    mark.cursor.setPosition(std::min<int>(start + length, int(memo.size())), QTextCursor::KeepAnchor);
    mark.format.setBackground(Memo1->palette().color(QPalette::Active, QPalette::Highlight));
    mark.format.setForeground(Memo1->palette().color(QPalette::Active, QPalette::HighlightedText));
    marks << mark;
  }
  // Extra selections don't change the document, so no textChanged follows and the method doesn't
  // call itself again.
  Memo1->setExtraSelections(marks);
  StatusBar1->showMessage(Logic.StatusText);
}

void TFormelForm::NeuButtonClick() {
  for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
  // After the clearing, because mode 5 writes the proposed number into one of these edits.
  changeToolbar(5);
}

void TFormelForm::SuchButtonClick() {
  ClearEdits();
  changeToolbar(3);
  FillList(0, {});
  SuchNrEdit->setFocus();
}

// Hands the edits to Save together with the number under which the record was shown. After a
// failure the user can correct the input and save again, since nothing is reset.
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
  // The next save must start from the number just written, not from the one first loaded.
  FShownNumber = SuchNrEdit->text().trimmed();
  // A new formula ends its mode here, while a changed one stays open for more editing.
  if (wasNew) changeToolbar(1);
}

void TFormelForm::SetDeleteColor(bool on) {
  for (auto* e : findChildren<QLineEdit*>()) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, on ? QColor(kDeleteColor) : palette().color(QPalette::Base));
    e->setPalette(p);
  }
}

void TFormelForm::LoeschButtonClick() {
  // Coloured before the question, so that the user sees what the answer applies to; the colour
  // goes again after a no as well.
  SetDeleteColor(true);
  if (Messages::AskYesNo(QStringLiteral("Formel löschen!?"))) {
    if (!TFormelLogic::DeleteFormula(*FORMELAccess, Kind(), SuchNrEdit->text()))
      Messages::ShowWarning(QStringLiteral("Fehler beim löschen!?"));
    FORMELAccess->ClearBuffer();
    SuchNrEdit->clear();
    // Run on the emptied buffer, it blanks the edits that still show the deleted formula.
    FormUpDate();
    changeToolbar(1);
  }
  SetDeleteColor(false);
}

void TFormelForm::UebernahmeButtonClick() {
  // Calculated once more, so that text and value taken over belong to the memo as it stands now.
  Logic.CalculateMemo(Memo1->toPlainText());
  TakeOverText = Logic.TakeOverText(Shown());
  TakeOverValue = Logic.TakeOverValue();
  accept();
}

void TFormelForm::BeendeButtonClick() {
  // The button has two stages: out of the list or a new formula it leads back to idle, and
  // otherwise it closes the window.
  if (FORListe->isVisible() || FNewMode) {
    for (auto* e : {SuchNrEdit, SuchKeyEdit, Edit_Bez, Edit_Formel}) e->clear();
    changeToolbar(1);
    return;
  }
  reject();
}

// Returns true for a key it has used up. For Escape that matters, since QDialog would otherwise
// close the window even where only the search should end.
bool TFormelForm::SearchEditKey(QLineEdit* edit, int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FORListe_OnDblClick();
      return true;
    case Qt::Key_Escape:
      if (PickMode) reject();
      else changeToolbar(1);
      return true;
    case Qt::Key_Up:
      if (edit != SuchNrEdit) return false;
      // The reason is given on purpose: setFocus() alone would report OtherFocusReason, which
      // eventFilter doesn't count as entering, and the list would keep its old order.
      SuchKeyEdit->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_Down:
      if (edit != SuchKeyEdit) return false;
      SuchNrEdit->setFocus(Qt::TabFocusReason);
      return true;
    case Qt::Key_F3:
      if (!FSearchMode) return false;
      FORListe->SetFocus();
      return true;
    default:
      return false;
  }
}

// Steps from the number shown within the current kind. Any key but Page Up, Page Down and Home
// counts as End, so the caller lets only those four through. If no record is found, the display
// stays.
void TFormelForm::BrowseKey(int key) {
  FSearchMode = false;
  const TFormelLogic::TBrowseStep step = key == Qt::Key_PageUp     ? TFormelLogic::bsPrior
                                         : key == Qt::Key_PageDown ? TFormelLogic::bsNext
                                         : key == Qt::Key_Home     ? TFormelLogic::bsFirst
                                                                   : TFormelLogic::bsLast;
  if (TFormelLogic::Browse(*FORMELAccess, Kind(), SuchNrEdit->text(), step) == 0) FormUpDate();
}

bool TFormelForm::CheckNewNumber() {
  // Saving is barred first and allowed again only after both checks are passed, so a refused
  // number can't be stored by the button.
  SpeicherButton->setEnabled(false);
  const QString number = TFormelLogic::StoredNumber(Kind(), SuchNrEdit->text());
  QString message;
  if (number.trimmed().isEmpty()) message = QStringLiteral("Nummer darf nicht leer sein!");
  else if (TFormelLogic::NumberTaken(*FORMELAccess, Kind(), number))
    message = QStringLiteral("Nummer schon angelegt!\r\nandere Nummer vergeben!");
  if (message.isEmpty()) {
    SpeicherButton->setEnabled(true);
    return true;
  }
  Messages::ShowInformation(message);
  // Back into the number once the focus change that ran this has ended.
  QTimer::singleShot(0, SuchNrEdit, [e = SuchNrEdit] { e->setFocus(Qt::OtherFocusReason); });
  return false;
}

// Starts the search afresh: mode 3 empties both edits, and the list is ordered by number or search
// word, depending on which one was entered.
void TFormelForm::SuchEditEnter(QLineEdit* edit) {
  changeToolbar(3);
  FillList(edit == SuchNrEdit ? 0 : 1, {});
}

bool TFormelForm::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return QDialog::eventFilter(watched, event);
  const bool searchEdit = edit == SuchNrEdit || edit == SuchKeyEdit;
  switch (event->type()) {
    case QEvent::KeyPress: {
      // While a new formula is typed, keys go to the edits unchanged, so Escape and Return have no
      // search meaning.
      if (FNewMode) break;
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (searchEdit) return SearchEditKey(edit, key);
      // Only the description gets here, as the search edits have returned above. Home and End
      // therefore browse and don't move its caret.
      if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        BrowseKey(key);
        return true;
      }
      break;
    }
    case QEvent::FocusIn: {
      // Coming back to the window (after a message or the variable dialog) is no entering.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus set by code is left out too: SuchButtonClick has already started the search when it
      // moves the focus.
      if (searchEdit && FSearchMode && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
          reason != Qt::OtherFocusReason)
        SuchEditEnter(edit);
      break;
    }
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Opening a context menu or changing to another window is no leaving, so the number is not
      // checked while the user is still at it.
      if (edit == SuchNrEdit && FNewMode && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        CheckNewNumber();
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

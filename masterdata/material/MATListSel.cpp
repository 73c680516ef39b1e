/*
 * Lets the user pick one of four sort orders with a from/to range and sends the matching material
 * records to a report finder for printing or preview. Typed text goes through FieldsChanged into
 * the logic object's From and To, and SelectSort copies the pair of the chosen sort into
 * LowerBound and UpperBound. One index from 0 to 3 links the panel table, the radio button ids,
 * the stacked pages and KeyIndex, so their order must stay the same. The first show selects sort 0
 * and reads its bounds from the fields, so an article set beforehand takes effect.
 */
#include "MATListSel.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"
#include "ZRFunctions.h"

// Length counts characters, not UTF-8 bytes: the 15 ü of the first upper default exactly fill
// their field.
const std::array<TMATListSelLogic::TPanel, 4>& TMATListSelLogic::Panels() {
  static const std::array<TPanel, 4> panels = {{
      {"nach Konto-Nr.", "von Nr.:", "bis Nr.:", "", "üüüüüüüüüüüüüüü", 15},
      {"nach Suchbegriff", "von Such.:", "bis Such:", "A", "ü", 30},
      {"nach Lager", "von Lager:", "bis Lager:", "", "ü", 10},
      {"nach EAN - Nr.", "von EAN:", "bis EAN:", "", "ü", 15},
  }};
  return panels;
}

TMATListSelLogic::TMATListSelLogic() {
  for (size_t i = 0; i < 4; ++i) {
    From[i] = QString::fromUtf8(Panels()[i].FromDefault);
    To[i] = QString::fromUtf8(Panels()[i].ToDefault);
  }
  SelectSort(0);
}

// An empty number keeps the default range. The cut to 15 characters matches the entry field's
// limit. The active bounds change only while sort 0 is chosen; with KeyIndex 2 the store range
// stays active and the article waits in From[0] and To[0].
void TMATListSelLogic::SetArticle(const QString& article) {
  const QString nr = article.trimmed().left(Panels()[0].Length);
  if (nr.isEmpty()) return;
  From[0] = nr;
  To[0] = nr;
  if (KeyIndex == 0) SelectSort(0);
}

// The bounds are copies, so a later change to From or To needs another call to reach them. An item
// outside 0 to 3 leaves the current choice as it is.
void TMATListSelLogic::SelectSort(int item) {
  if (item < 0 || item > 3) return;
  KeyIndex = item;
  LowerBound = From[size_t(item)];
  UpperBound = To[size_t(item)];
}

TMATAusgabe::TMATAusgabe(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MATAusgabe"));
  setWindowTitle(QStringLiteral("Material drucken"));
  setToolTip(QStringLiteral("Druckauswahl Material"));
  FMat = new TVAccess(this);
  FLtx = new TVAccess(this);
  FRtf = new TVAccess(this);
  FLag = new TVAccess(this);
  if (FormControll) {
    FormControll->OpenTable(6, FMat);
    FormControll->OpenTable(10, FLtx);
    FormControll->OpenTable(11, FRtf);
    FormControll->OpenTable(8, FLag);
  }
  for (TVAccess* a : {FMat, FLtx, FRtf}) a->ClearBuffer();

  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* sortBox = new QGroupBox(QStringLiteral("Sortierung"), this);
  sortBox->setToolTip(QStringLiteral("Die Liste sortieren nach?"));
  auto* sortLayout = new QVBoxLayout(sortBox);
  Sortierung = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(TMATListSelLogic::Panels()[size_t(i)].Item), sortBox);
    Sortierung->addButton(r, i);
    sortLayout->addWidget(r);
  }
  Sortierung->button(0)->setChecked(true);
  left->addWidget(sortBox);

  auto* details = new QGroupBox(QStringLiteral("Sortierung Details"), this);
  auto* detailsLayout = new QVBoxLayout(details);
  FPanels = new QStackedWidget(details);
  for (int i = 0; i < 4; ++i) {
    const auto& p = TMATListSelLogic::Panels()[size_t(i)];
    auto* panel = new QWidget(FPanels);
    auto* form = new QFormLayout(panel);
    FFrom[size_t(i)] = new QLineEdit(Logic.From[size_t(i)], panel);
    FTo[size_t(i)] = new QLineEdit(Logic.To[size_t(i)], panel);
    for (QLineEdit* e : {FFrom[size_t(i)], FTo[size_t(i)]}) {
      e->setMaxLength(p.Length);
      // textEdited reports only typing, not setText. With textChanged, setting the first field in
      // SetArticle would run FieldsChanged while the second still showed its old text, and that
      // text would overwrite the new upper bound.
      connect(e, &QLineEdit::textEdited, this, [this, i] { FieldsChanged(i); });
    }
    form->addRow(QString::fromUtf8(p.FromLabel), FFrom[size_t(i)]);
    form->addRow(QString::fromUtf8(p.ToLabel), FTo[size_t(i)]);
    FPanels->addWidget(panel);
  }
  detailsLayout->addWidget(FPanels);
  left->addWidget(details);

  auto* repeatBox = new QGroupBox(QStringLiteral("Artikelwiederholung"), this);
  auto* repeatLayout = new QFormLayout(repeatBox);
  Anzahl = new TZRSpinEdit(repeatBox);
  Anzahl->MinValue = 1;
  Anzahl->MaxValue = 99;
  Anzahl->SetValue(1);
  Anzahl->setToolTip(QStringLiteral("Legen Sie fest, wie oft ein Artikel gedruckt wird."));
  repeatLayout->addRow(QStringLiteral("Anzahl eingeben:"), Anzahl);
  left->addWidget(repeatBox);

  auto* printerBox = new QGroupBox(QStringLiteral("Drucker"), this);
  auto* printerLayout = new QVBoxLayout(printerBox);
  PrinterLabel = new QLabel(printerBox);
  printerLayout->addWidget(PrinterLabel);
  left->addWidget(printerBox);
  root->addLayout(left);

  auto* right = new QVBoxLayout;
  QWidget* finder = nullptr;
  ZRGetReport1 = MATListSelReport::CreateFinder(this, FMat, FLtx, FRtf, [this] { SortClick(Logic.KeyIndex); }, &finder);
  right->addWidget(finder, 1);
  auto* buttons = new QHBoxLayout;
  auto* print = new QPushButton(QStringLiteral("&Drucken"), this);
  auto* preview = new QPushButton(QStringLiteral("&Anzeigen"), this);
  auto* close = new QPushButton(QStringLiteral("Be&enden"), this);
  buttons->addWidget(print);
  buttons->addWidget(preview);
  buttons->addWidget(close);
  right->addLayout(buttons);
  root->addLayout(right, 1);

  // idClicked does not fire on setChecked, so SortClick can check a button itself without being
  // called again.
  connect(Sortierung, &QButtonGroup::idClicked, this, &TMATAusgabe::SortClick);
  connect(print, &QPushButton::clicked, this, &TMATAusgabe::DruckenClick);
  connect(preview, &QPushButton::clicked, this, &TMATAusgabe::AnzeigenClick);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  ZRFunctions::ShowCurrentPrinter(PrinterLabel);
}

// The controls are children of the dialog and are freed by QObject after this body, so they only
// need closing here.
TMATAusgabe::~TMATAusgabe() {
  for (TVAccess* a : {FMat, FLtx, FRtf, FLag}) a->Close();
}

// The fields are filled from the logic, not from the argument, so they show the trimmed and cut
// number, or the unchanged range when the argument was empty.
void TMATAusgabe::SetArticle(const QString& article) {
  Logic.SetArticle(article);
  FFrom[0]->setText(Logic.From[0]);
  FTo[0]->setText(Logic.To[0]);
}

void TMATAusgabe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!FShown) FormShow();
}

// FShown makes this run once, whether called directly or by showEvent; showing the dialog again
// keeps the chosen sort.
void TMATAusgabe::FormShow() {
  if (FShown) return;
  FShown = true;
  Logic.Currency = false;
  SortClick(0);
  MATListSelReport::Prepare(ZRGetReport1, FLag);
}

// Copies both fields, then makes this panel the active sort, so the bounds follow every keystroke.
void TMATAusgabe::FieldsChanged(int panel) {
  Logic.From[size_t(panel)] = FFrom[size_t(panel)]->text();
  Logic.To[size_t(panel)] = FTo[size_t(panel)]->text();
  Logic.SelectSort(panel);
}

void TMATAusgabe::SortClick(int item) {
  if (item < 0 || item > 3) return;
  if (Sortierung->checkedId() != item) Sortierung->button(item)->setChecked(true);
  FPanels->setCurrentIndex(item);
  FieldsChanged(item);
}

// The repeat count has no change handler here; it is read at the click, so Apply must come before
// printing.
void TMATAusgabe::DruckenClick() {
  Logic.Apply(*ZRGetReport1, Anzahl->GetValue());
  MATListSelReport::Print(ZRGetReport1);
}

void TMATAusgabe::AnzeigenClick() {
  Logic.Apply(*ZRGetReport1, Anzahl->GetValue());
  MATListSelReport::Preview(ZRGetReport1);
}

// The current directory belongs to the whole process, so it is set to the root path on leaving;
// accept, reject and Esc all pass through here.
void TMATAusgabe::done(int result) {
  QDir::setCurrent(BTRVI::RootPath);
  QDialog::done(result);
}

void ShowMaterialListOutput(QWidget* owner, const QString& article) {
  TMATAusgabe w(owner);
  w.SetArticle(article);
  w.exec();
}

/*
 * Lets the user choose sort order and range for a list of services, then prints or previews it
 * through a TZRGetReport. Radio buttons and range fields feed FKeyIndex, FFrom and FTo by way of
 * SetSortierung and TakePanel. These three reach the finder only in ApplyToFinder, which both
 * output buttons call before starting the report. The constructor opens four tables and gives the
 * finder three of them; FormShow, on the first show, fills in the default ranges and adds the
 * fourth.
 */
#include "LEIListSel.h"

#include <QDir>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "ZRFunctions.h"
#include "ZRGetReport.h"

namespace {

// The access object belongs to the owner, which deletes it. With FormControll null it is returned
// without being opened here, so users have to check IsOpen.
TVAccess* OpenOn(QObject* owner, int file, const char* name) {
  auto* a = new TVAccess(owner);
  a->setObjectName(QString::fromLatin1(name));
  if (FormControll) FormControll->OpenTable(file, a);
  return a;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

}  // namespace

TLEIAusgabe::TLEIAusgabe(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LEIAusgabe"));
  setWindowTitle(QStringLiteral("Leistungen drucken"));
  setToolTip(QStringLiteral("Druckauswahl Leistungen"));
  FLEIList = OpenOn(this, 9, "LEIList");
  FLTXTAccess = OpenOn(this, 10, "LTXTAccess");
  FRTFAccess = OpenOn(this, 11, "RTFAccess");
  FLMAAccess = OpenOn(this, 12, "LMAAccess");

  auto* root = new QVBoxLayout(this);
  auto* sort = new QGroupBox(QStringLiteral("Sortierung"), this);
  sort->setToolTip(QStringLiteral("Die Liste sortieren nach?"));
  auto* sl = new QHBoxLayout(sort);
  FSort[0] = new QRadioButton(QStringLiteral("nach Konto-Nr."), sort);
  FSort[1] = new QRadioButton(QStringLiteral("nach Suchbegriff"), sort);
  for (int i = 0; i < 2; ++i) {
    sl->addWidget(FSort[i]);
    // The signal clicked fires on user action but not on setChecked, so SetSortierung can check
    // the button without calling itself again.
    connect(FSort[i], &QRadioButton::clicked, this, [this, i] { SetSortierung(i); });
  }
  FSort[0]->setChecked(true);
  root->addWidget(sort);

  auto* details = new QGroupBox(QStringLiteral("Sortierung Details"), this);
  auto* dl = new QVBoxLayout(details);
  const char* labels[2][2] = {{"von Nr.:", "bis Nr.:"}, {"von Such.:", "bis Such:"}};
  // The members are assigned inside the initializer, so the loop below and the named fields refer
  // to the same four edits. The first index is the panel number: 0 for numbers, 1 for search
  // terms.
  QLineEdit* edits[2][2] = {{FVonNr = Edit(details, "VonNr"), FBisNr = Edit(details, "BisNr")},
                            {FVonSuch = Edit(details, "VonSuch"), FBisSuch = Edit(details, "BisSuch")}};
  for (int p = 0; p < 2; ++p) {
    FPanel[p] = new QWidget(details);
    auto* g = new QGridLayout(FPanel[p]);
    for (int i = 0; i < 2; ++i) {
      g->addWidget(new QLabel(QString::fromLatin1(labels[p][i]), FPanel[p]), i, 0);
      g->addWidget(edits[p][i], i, 1);
      edits[p][i]->setParent(FPanel[p]);
      // A change in a field takes its panel's key and bounds; the shown panel stays.
      connect(edits[p][i], &QLineEdit::textChanged, this, [this, p] { TakePanel(p); });
    }
    dl->addWidget(FPanel[p]);
  }
  root->addWidget(details);

  auto* printer = new QGroupBox(QStringLiteral("Drucker"), this);
  auto* pl = new QHBoxLayout(printer);
  FPrinter = new QLabel(printer);
  pl->addWidget(FPrinter);
  root->addWidget(printer);

  FFinder = new TZRGetReport(this);
  FFinder->setObjectName(QStringLiteral("ZRGetReport1"));
  FFinder->SetDBName(QStringLiteral("Leistungen"));
  FFinder->SetIndexNumber(0);
  // The order matches the panel numbers, since ApplyToFinder passes the panel number as the index
  // number: 0 goes with L_Konto, 1 with Key.
  FFinder->VAKeys = {QStringLiteral("L_Konto"), QStringLiteral("Key")};
  FFinder->SetVASelect(QLatin1Char(' '));
  FFinder->SetEuro(false);
  FFinder->VAccess1 = FLEIList;
  FFinder->VAccess2 = FLTXTAccess;
  FFinder->VAccess3 = FRTFAccess;
  root->addWidget(FFinder, 1);

  auto* buttons = new QHBoxLayout;
  auto* drucken = new QPushButton(QStringLiteral("&Drucken"), this);
  auto* anzeigen = new QPushButton(QStringLiteral("&Anzeigen"), this);
  auto* beenden = new QPushButton(QStringLiteral("Be&enden"), this);
  buttons->addWidget(drucken);
  buttons->addWidget(anzeigen);
  buttons->addWidget(beenden);
  root->addLayout(buttons);
  connect(drucken, &QPushButton::clicked, this, &TLEIAusgabe::DruckenClick);
  connect(anzeigen, &QPushButton::clicked, this, &TLEIAusgabe::AnzeigenClick);
  connect(beenden, &QPushButton::clicked, this, &QDialog::close);

  // Creation: panel 1 shown, both ranges empty until the dialog is shown.
  FPanel[0]->show();
  FPanel[1]->hide();
  for (QLineEdit* e : {FVonNr, FBisNr, FVonSuch, FBisSuch}) e->clear();
  ZRFunctions::ShowCurrentPrinter(FPrinter);
}

TLEIAusgabe::~TLEIAusgabe() {
  // Runs while the access objects still exist, as Qt deletes child objects only after this body.
  // Tables that were never opened are skipped.
  for (TVAccess* a : {FLEIList, FLTXTAccess, FRTFAccess, FLMAAccess})
    if (a && a->IsOpen()) a->Close();
}

void TLEIAusgabe::FormShow() {
  FVonNr->setText(QStringLiteral("0"));
  FBisNr->setText(QStringLiteral("999999999999999"));
  FVonSuch->setText(QStringLiteral("A"));
  FBisSuch->setText(QStringLiteral("ü"));
  // Has to follow the setText calls: each changed text triggers TakePanel for its own panel, so
  // filling the search fields leaves key 1 selected. This call returns to key 0 with the range 0
  // to 999999999999999.
  SetSortierung(0);
  FFinder->VAccess4 = FLMAAccess;
  FFinder->SetDirectory();
  FFinder->SelectFirstForm();
}

// Copies key and bounds together, so the key always belongs to the range it is used with. The
// texts are taken as typed, without checking that they are numeric or that the lower bound comes
// first.
void TLEIAusgabe::TakePanel(int panel) {
  FKeyIndex = panel;
  FFrom = panel == 0 ? FVonNr->text() : FVonSuch->text();
  FTo = panel == 0 ? FBisNr->text() : FBisSuch->text();
}

void TLEIAusgabe::SetSortierung(int item) {
  if (item < 0 || item > 1) return;
  // The two buttons share a parent and are auto-exclusive, so checking one unchecks the other.
  FSort[item]->setChecked(true);
  FPanel[item]->show();
  FPanel[1 - item]->hide();
  // Needed because switching panels changes no text, so no textChanged signal would pick up the
  // key and bounds of the newly shown panel.
  TakePanel(item);
}

// Reports what the finder holds, not what the fields show: a range typed since the last print or
// preview does not appear here yet. HasLines stays false until FormShow has assigned VAccess4.
TLEIAusgabe::TFinderState TLEIAusgabe::FinderState() const {
  TFinderState s;
  s.DBName = FFinder->DBName();
  s.VAKeys = FFinder->VAKeys;
  s.IndexNumber = FFinder->IndexNumber();
  s.From = FFinder->SetFrom;
  s.To = FFinder->SetTo;
  s.Euro = FFinder->Euro();
  s.HasRecords = FFinder->VAccess1 != nullptr;
  s.HasLines = FFinder->VAccess4 != nullptr;
  return s;
}

void TLEIAusgabe::ApplyToFinder() {
  FFinder->SetIndexNumber(FKeyIndex);
  FFinder->SetFrom = FFrom;
  FFinder->SetTo = FTo;
  FFinder->SetEuro(false);
}

void TLEIAusgabe::DruckenClick() {
  ApplyToFinder();
  FFinder->PrintReport();
}

void TLEIAusgabe::AnzeigenClick() {
  ApplyToFinder();
  // The OR sets this one option and keeps the others, so options of 3 become 19. With no report
  // object the step is skipped and the preview is still requested.
  if (FFinder->Report()) FFinder->Report()->SetOptions(FFinder->Report()->Options() | 16);
  FFinder->PreviewReport(true, false, true, false);
}

void TLEIAusgabe::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The defaults are filled in once per dialog object; a later show keeps the user's ranges and
  // sort order.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TLEIAusgabe::closeEvent(QCloseEvent* e) {
  // The current directory applies to the whole process, so this affects how relative paths resolve
  // everywhere after the dialog closes.
  QDir::setCurrent(BTRVI::RootPath);
  QDialog::closeEvent(e);
}

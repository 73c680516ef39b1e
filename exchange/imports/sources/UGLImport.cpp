/*
 * Builds the options dialog in code and leaves the user's choices in public members, which the
 * caller reads after exec. Confirmed tells whether Ok was pressed. Choosing the supplier mark goes
 * through two methods that call each other: SetSupplierMode starts a search when no supplier is
 * known, and SearchSupplier returns to it with the outcome. The window position is restored on
 * showing and saved on every close through done.
 */
#include "UGLImport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormPosition.h"
#include "SearchWindows.h"

namespace {

// A static inside the function exists from its first use on, whatever the order in which other
// files initialise. While it is empty, the real search window is used.
TUGLImport::TSearchHook& SearchHook() {
  static TUGLImport::TSearchHook hook;
  return hook;
}

}  // namespace

void TUGLImport::SetSearchHook(TSearchHook hook) { SearchHook() = std::move(hook); }

TUGLImport::TUGLImport(QWidget* owner, bool ugs, const QString& fileName) : QDialog(owner) {
  setObjectName(QStringLiteral("UGLImport"));
  setWindowTitle(ugs ? QStringLiteral("UGS Import Optionen") : QStringLiteral("UGL Import Optionen"));
  auto* v = new QVBoxLayout(this);

  auto* fileBox = new QGroupBox(QStringLiteral("Datei für die Übernahme"), this);
  auto* fl = new QVBoxLayout(fileBox);
  labDateiname = new QLabel(fileName.toLower(), fileBox);
  labDateiname->setObjectName(QStringLiteral("labDateiname"));
  fl->addWidget(labDateiname);
  v->addWidget(fileBox);

  auto* supBox = new QGroupBox(QStringLiteral("Lieferantenkennzeichen"), this);
  auto* sl = new QVBoxLayout(supBox);
  RadioButton1 = new QRadioButton(QStringLiteral("Ohne Lieferantenkennzeichen übernehmen"), supBox);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton2 = new QRadioButton(QStringLiteral("Mit Lieferantenkennzeichen übernehmen"), supBox);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton1->setChecked(true);
  sl->addWidget(RadioButton1);
  sl->addWidget(RadioButton2);
  auto* row = new QHBoxLayout;
  labLief = new QLabel(QStringLiteral("Lieferant:"), supBox);
  labLiefInfo = new QLabel(QStringLiteral("(ohne Kennzeichen)"), supBox);
  labLiefInfo->setObjectName(QStringLiteral("labLiefInfo"));
  butLiefSuchen = new QPushButton(QStringLiteral("&Suchen"), supBox);
  butLiefSuchen->setObjectName(QStringLiteral("butLiefSuchen"));
  // Push buttons in a dialog answer the Enter key by default; this one is taken out so that Enter
  // does not start a supplier search.
  butLiefSuchen->setAutoDefault(false);
  row->addWidget(labLief);
  row->addWidget(labLiefInfo, 1);
  row->addWidget(butLiefSuchen);
  sl->addLayout(row);
  v->addWidget(supBox);

  auto* optBox = new QGroupBox(QStringLiteral("Weitere Optionen"), this);
  auto* ol = new QVBoxLayout(optBox);
  cbxMitKurztext = new QCheckBox(QStringLiteral("UGL-Kurztexte übernehmen."), optBox);
  cbxMitKurztext->setObjectName(QStringLiteral("cbxMitKurztext"));
  cbxMitFremdmaterial =
      new QCheckBox(QStringLiteral("Auch Daten übernehmen, die nicht in den Stammdaten existieren."), optBox);
  cbxMitFremdmaterial->setObjectName(QStringLiteral("cbxMitFremdmaterial"));
  cbxinStueckliste = new QCheckBox(QStringLiteral("Daten in die Stückliste vorhandener Positionen übernehmen."), optBox);
  cbxinStueckliste->setObjectName(QStringLiteral("cbxinStueckliste"));
  // UGL starts with all three options on. UGS has them off and locked, so a caller reading the
  // boxes gets false for each.
  for (QCheckBox* c : {cbxMitKurztext, cbxMitFremdmaterial, cbxinStueckliste}) {
    c->setChecked(!ugs);
    c->setEnabled(!ugs);
    ol->addWidget(c);
  }
  if (ugs) cbxinStueckliste->hide();
  v->addWidget(optBox);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button2 = new QPushButton(QStringLiteral("&Ok"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button3 = new QPushButton(QStringLiteral("&Abbrechen"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  v->addLayout(buttons);

  // Confirmed is set here alone; Abbrechen, Esc and the close box leave it false.
  connect(Button2, &QPushButton::clicked, this, [this] {
    Confirmed = true;
    accept();
  });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  // These use clicked, which setChecked does not emit, so SetSupplierMode can set the buttons
  // without calling itself again.
  connect(RadioButton1, &QRadioButton::clicked, this, [this] { SetSupplierMode(false); });
  connect(RadioButton2, &QRadioButton::clicked, this, [this] { SetSupplierMode(true); });
  connect(butLiefSuchen, &QPushButton::clicked, this, &TUGLImport::SearchSupplier);

  FPlacement = new TFormPosition(this);
  FPlacement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPlacement->Bereich = QStringLiteral("UGLImpOpt");
  // Brings the labels and the search button into the disabled state that fits the first radio
  // button.
  SetSupplierMode(false);
}

// Switching on without an account leads to the search, which calls back with true only after
// storing an account, or else with false. The two methods therefore cannot go round in a loop.
void TUGLImport::SetSupplierMode(bool on) {
  if (on && SupplierAccount.isEmpty()) {
    SearchSupplier();
    return;
  }
  labLief->setEnabled(on);
  labLiefInfo->setEnabled(on);
  butLiefSuchen->setEnabled(on);
  labLiefInfo->setText(on ? SupplierText : QStringLiteral("(ohne Kennzeichen)"));
  (on ? RadioButton2 : RadioButton1)->setChecked(true);
}

// The old supplier is dropped before the search opens, so cancelling it also removes an earlier
// choice and returns the dialog to "ohne Lieferantenkennzeichen".
void TUGLImport::SearchSupplier() {
  SupplierMark = u' ';
  SupplierAccount.clear();
  SupplierText.clear();
  TSearchDialogCall call;
  call.SuchKZ = u'K';
  const bool taken = SearchHook() ? SearchHook()(this, call) : ShowSearchDialog(this, call);
  const QString konto = call.ResultNumber.trimmed();
  // A supplier needs both an account and a mark, since the mark goes in front of the article
  // numbers. One without a mark is treated like a cancelled search.
  if (taken && !call.ResultKennung.trimmed().isEmpty() && call.ResultKennung.at(0) != QChar(0) && !konto.isEmpty()) {
    SupplierMark = call.ResultKennung.at(0);
    SupplierAccount = konto;
    // Account 70010 with mark G shows as "70010 (G) " followed by the third result text.
    SupplierText = SupplierAccount + QStringLiteral(" (") + SupplierMark + QStringLiteral(") ") + call.ResultText[2];
    SetSupplierMode(true);
  } else {
    SetSupplierMode(false);
  }
}

void TUGLImport::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FPlacement->RestorePosition();
}

// QDialog passes accept, reject and closing through done, so the position is saved here once for
// all of them, while the window is still open.
void TUGLImport::done(int result) {
  FPlacement->SavePosition();
  QDialog::done(result);
}

/*
 * Works out gross values and differences from five costs and one column of a factor table, and
 * shows them in a dialog grid. The first show, a change of tab and leaving a factor field each
 * settle the current factors, then run Recalculate and ShowValues in that order, because the
 * fields display only what FCalc holds. SetKosten just stores the costs, so costs set after the
 * first show reach the fields with the next of these events.
 */
#include "GW_Unit.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "ZRBoundControls.h"

// Levels count from 1 but columns from 0, so level 2 reads column 1. A level outside 1 to 3 leaves
// the factors as they were.
void TGWRechnung::TakeLevel(int level) {
  if (level < 1 || level > 3) return;
  for (size_t k = 0; k < 5; ++k) Faktor[k] = Faktoren[k][size_t(level - 1)];
}

void TGWRechnung::Recalculate() {
  NettoG = BruttoG = 0;
  for (size_t k = 0; k < 5; ++k) {
    Netto[k] = Kosten[k];
    // Rounding happens per cost type, before summing, so BruttoG is the sum of the rounded lines.
    // A net of 200.00 with factor 1.15 gives 230.00 gross and a difference of 30.00.
    Brutto[k] = TForm_Controll::Round2(Netto[k] * Faktor[k]);
    Diff[k] = Brutto[k] - Netto[k];
    NettoG += Netto[k];
    BruttoG += Brutto[k];
  }
  DiffG = BruttoG - NettoG;
}

TGW_Form::TGW_Form(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GW_Form"));
  setWindowTitle(QStringLiteral("Gewinn-/Wagnisrechnung"));
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  auto* root = new QVBoxLayout(this);
  FTabs = new QTabBar(this);
  FTabs->setObjectName(QStringLiteral("TabSetPOS"));
  for (const char* t : {"Ebene 1", "Ebene 2", "Ebene 3"}) FTabs->addTab(QString::fromLatin1(t));
  root->addWidget(FTabs);
  auto* grid = new QGridLayout;
  root->addLayout(grid);
  const char* cols[] = {"KA", "Netto", "Faktor", "Brutto", "Differenz"};
  for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(QString::fromLatin1(cols[c]), this), 0, c);
  const char* rows[] = {"Lohn:", "Material:", "Fremdlei.:", "Geräte:", "Sonstige:", "Gesamt:"};
  auto field = [this](const QString& name, const char* mask, bool editable) {
    auto* e = new TZRNumericEdit(this);
    e->setObjectName(name);
    e->SetPictureMask(QString::fromLatin1(mask));
    e->setReadOnly(!editable);
    return e;
  };
  for (int r = 0; r < 6; ++r) {
    grid->addWidget(new QLabel(QString::fromUtf8(rows[r]), this), r + 1, 0);
    // The sixth row gets only its label here; its total fields are made after the loop and have no
    // factor.
    if (r == 5) break;
    const QString n = QString::number(r + 1);
    FNetto[size_t(r)] = field(QStringLiteral("KLKNetto") + n, "#,###,###.##", false);
    FFaktor[size_t(r)] = field(QStringLiteral("KLKFaktor") + n, "###.###", true);
    FBrutto[size_t(r)] = field(QStringLiteral("KLKBrutto") + n, "#,###,###.##", false);
    FDiff[size_t(r)] = field(QStringLiteral("KLKDiff") + n, "###,###.##", false);
    grid->addWidget(FNetto[size_t(r)], r + 1, 1);
    grid->addWidget(FFaktor[size_t(r)], r + 1, 2);
    grid->addWidget(FBrutto[size_t(r)], r + 1, 3);
    grid->addWidget(FDiff[size_t(r)], r + 1, 4);
    connect(FFaktor[size_t(r)], &TZRNumericEdit::AfterExit, this, &TGW_Form::FactorLeft);
  }
  FNettoG = field(QStringLiteral("KLKNettoG"), "#,###,###.##", false);
  FBruttoG = field(QStringLiteral("KlkBruttoG"), "#,###,###.##", false);
  FDiffG = field(QStringLiteral("KLKDiffG"), "###,###.##", false);
  grid->addWidget(FNettoG, 6, 1);
  grid->addWidget(FBruttoG, 6, 3);
  grid->addWidget(FDiffG, 6, 4);
  // Connected last because QTabBar already emits currentChanged when its first tab is added, and
  // SetLevel would then write to fields that do not exist yet.
  connect(FTabs, &QTabBar::currentChanged, this, [this](int i) { SetLevel(i + 1); });
}

TGW_Form::~TGW_Form() {
  // A dialog that was never shown has not restored its position either, so there is nothing to
  // save.
  if (FShown) FPosition->SavePosition();
}

TZRNumericEdit* TGW_Form::FieldByName(const QString& name) const { return findChild<TZRNumericEdit*>(name); }

void TGW_Form::FormShow() {
  FCalc.Faktoren = GetFir_Para ? GetFir_Para->GetFaktoren() : TGetFir_Para::TFaktoren{};
  // A factor of 0 would turn the gross value into 0; with 1.0 gross equals net. This also covers a
  // null GetFir_Para, where the whole table starts at zero.
  for (auto& row : FCalc.Faktoren)
    for (double& f : row)
      if (f == 0) f = 1.0;
  FLevel = 1;
  FCalc.TakeLevel(1);
  FCalc.Recalculate();
  ShowValues();
}

void TGW_Form::SetLevel(int level) {
  if (level < 1 || level > 3) return;
  FLevel = level;
  // Reloads all five factors from the table, so factors typed for the previous level are dropped.
  FCalc.TakeLevel(level);
  FCalc.Recalculate();
  ShowValues();
}

void TGW_Form::FactorLeft() {
  // Reads all five fields, whichever one was left. The values go into Faktor only; the table in
  // Faktoren keeps the company factors.
  for (size_t k = 0; k < 5; ++k) FCalc.Faktor[k] = FFaktor[k]->AsFloat();
  FCalc.Recalculate();
  ShowValues();
}

void TGW_Form::ShowValues() {
  for (size_t k = 0; k < 5; ++k) {
    FNetto[k]->SetAsFloat(FCalc.Netto[k]);
    FFaktor[k]->SetAsFloat(FCalc.Faktor[k]);
    FBrutto[k]->SetAsFloat(FCalc.Brutto[k]);
    FDiff[k]->SetAsFloat(FCalc.Diff[k]);
  }
  FNettoG->SetAsFloat(FCalc.NettoG);
  FBruttoG->SetAsFloat(FCalc.BruttoG);
  FDiffG->SetAsFloat(FCalc.DiffG);
}

void TGW_Form::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show loads factors and position; showing the dialog again keeps what was typed.
  if (FShown) return;
  FShown = true;
  FPosition->RestorePosition();
  FormShow();
}

void TGW_Form::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(e);
}

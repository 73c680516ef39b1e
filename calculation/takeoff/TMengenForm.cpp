/*
 * Shows the offer quantity, forty partial quantities, their sum and the difference, in one of two
 * modes. With Access set the figures come from the position record and are written back on taking
 * over; without it they are the ones the caller put into Values. The caller fills its source,
 * calls LoadPartialQuantities and then shows the window, which applies Editable and Highlight at
 * that moment. Field ONF[n] belongs to Values[n + 1], since index 1 is the offer.
 */
#include "TMengenForm.h"

#include "Messages.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kAqua(0, 255, 255);

// The colour is set for each of the three groups because the fields are disabled in a view-only
// window and would otherwise not show the highlight. Without aqua the style's own base colour is
// put back.
void Paint(TZRNumericEdit* edit, bool aqua) {
  QPalette p = edit->palette();
  const QColor base = aqua ? kAqua : edit->style()->standardPalette().color(QPalette::Base);
  p.setColor(QPalette::Active, QPalette::Base, base);
  p.setColor(QPalette::Inactive, QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  edit->setPalette(p);
}

}  // namespace

TTeilmengen::TTeilmengen(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("Teilmengen"));
  setWindowTitle(QStringLiteral("Teilmengen"));
  auto* top = new QVBoxLayout(this);

  auto* head = new QHBoxLayout;
  const auto number = [this](const QString& hint, const QString& mask) {
    auto* e = new TZRNumericEdit(this);
    e->setToolTip(hint);
    e->SetDataType(ZRNumber::pftDouble);
    e->SetPictureMask(mask);
    return e;
  };
  ONF_Agb_Menge = number(QStringLiteral("Angebotsmenge!"), QStringLiteral("########.##"));
  ONV_TeilM = number(QStringLiteral("Teilmengen gesamt!"), QStringLiteral("########.##"));
  ONV_Dif = number(QStringLiteral("Differenz Angeboten - Teilmengen gesamt!"), QStringLiteral("#######.##"));
  // Sum and difference are calculated, so they cannot be typed into even when the window is
  // editable.
  ONV_TeilM->setReadOnly(true);
  ONV_Dif->setReadOnly(true);
  head->addWidget(new QLabel(QStringLiteral("Ang.-Menge:"), this));
  head->addWidget(ONF_Agb_Menge);
  head->addWidget(new QLabel(QStringLiteral("Teilmengen:"), this));
  head->addWidget(ONV_TeilM);
  head->addWidget(new QLabel(QStringLiteral("Diff.:"), this));
  head->addWidget(ONV_Dif);
  top->addLayout(head);

  Tabs = new QTabWidget(this);
  for (int page = 0; page < 2; ++page) {
    auto* w = new QWidget(Tabs);
    auto* grid = new QGridLayout(w);
    for (int k = 0; k < 20; ++k) {
      // Numbers run on across the two pages: page 1 with k = 4 is quantity 25. Each page has two
      // blocks of ten, so k = 13 lands in row 3 of the second block.
      const int n = page * 20 + k + 1;
      auto* e = number(QString(), QStringLiteral("#######.##"));
      e->setObjectName(QStringLiteral("ONF%1").arg(n, 2, 10, QLatin1Char('0')));
      ONF[n] = e;
      const int col = (k / 10) * 2, row = k % 10;
      grid->addWidget(new QLabel(QString::number(n), w), row, col);
      grid->addWidget(e, row, col + 1);
      connect(e, &TZRNumericEdit::AfterExit, this, &TTeilmengen::TeilMengenDif);
    }
    Tabs->addTab(w, page == 0 ? QStringLiteral("Teilmengen 01..20") : QStringLiteral("Teilmengen 21..40"));
  }
  top->addWidget(Tabs, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setText(QStringLiteral("&Übernehmen"));
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText(QStringLiteral("&Beenden"));
  buttons->addWidget(SpeedButton2);
  buttons->addWidget(SpeedButton1);
  top->addLayout(buttons);
  connect(SpeedButton2, &QToolButton::clicked, this, &TTeilmengen::SpeedButton2Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::reject);
}

void TTeilmengen::SetMask(const QString& mask) {
  for (auto* e : {ONF_Agb_Menge, ONV_TeilM, ONV_Dif}) e->SetPictureMask(mask);
  for (int n = 1; n <= 40; ++n) ONF[n]->SetPictureMask(mask);
}

void TTeilmengen::LoadPartialQuantities(int index) {
  if (Access) {
    FLogic.Load(*Access);
    // The wider mask is set before the values below are filled in, so they are shown with their
    // third decimal.
    if (FLogic.ThreeDecimals) SetMask(QStringLiteral("########.###"));
  } else {
    setWindowTitle(QStringLiteral("Teilmengen der Massenberechnung"));
  }
  ONF_Agb_Menge->SetAsFloat(FLogic.Values[1]);
  for (int n = 1; n <= 40; ++n) ONF[n]->SetAsFloat(FLogic.Values[n + 1]);
  ONV_TeilM->SetAsFloat(FLogic.PartialSum());
  ONV_Dif->SetAsFloat(FLogic.Difference());
  // The constructor fills the slots from 1 on, hence the null check. The marks are cleared last
  // because SpeedButton2Click writes the fields marked as modified, and figures that were only
  // loaded must not count.
  for (auto* e : ONF) if (e) e->SetModified(false);
  ONF_Agb_Menge->SetModified(false);
  Highlight = index;
}

// Adds up what the fields show now; FLogic.Values still holds the loaded figures until they are
// taken over.
void TTeilmengen::TeilMengenDif() {
  double sum = 0;
  for (int n = 1; n <= 40; ++n) sum += ONF[n]->AsFloat();
  ONV_TeilM->SetAsFloat(sum);
  ONV_Dif->SetAsFloat(ONF_Agb_Menge->AsFloat() - sum);
}

// Without Access there is no record to write, and the button just accepts.
void TTeilmengen::SpeedButton2Click() {
  if (Access) {
    std::array<bool, 42> changed{};
    changed[1] = ONF_Agb_Menge->Modified();
    FLogic.Values[1] = ONF_Agb_Menge->AsFloat();
    for (int n = 1; n <= 40; ++n) {
      // Clicking a tool button does not take the focus away, so a partial quantity still being
      // typed may not be marked yet. The focused field therefore counts as changed.
      changed[n + 1] = ONF[n]->Modified() || ONF[n]->hasFocus();
      FLogic.Values[n + 1] = ONF[n]->AsFloat();
    }
    // After a failed update the window stays open with the figures as typed.
    const int status = FLogic.Write(*Access, changed);
    if (status != 0) {
      Messages::ShowError(TPosMassenLogic::StoreFailedText(status));
      return;
    }
  }
  accept();
}

// Editable and Highlight are set after construction, so they can take effect only here.
void TTeilmengen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  for (auto* e : {ONF_Agb_Menge, ONV_TeilM, ONV_Dif}) e->setEnabled(Editable);
  for (int n = 1; n <= 40; ++n) ONF[n]->setEnabled(Editable);
  SpeedButton2->setVisible(Editable);
  // A highlight of 0 or less marks the offer quantity and 3 marks ONF[3]. The other fields are
  // repainted as well, which removes an earlier highlight.
  Paint(ONF_Agb_Menge, Highlight <= 0);
  for (int n = 1; n <= 40; ++n) Paint(ONF[n], n == Highlight);
}

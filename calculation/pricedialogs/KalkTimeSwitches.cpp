/*
 * Switches the units and captions in which a calculation window shows its times. Times travel as
 * minutes between the host and this class, and TimeUnits converts them for the field and the
 * total. The input unit is the program-wide BTRVI::TimeSwitch, while the total's unit and the
 * one-shot position time are kept here. Right clicks open the unit menus, whose choices store the
 * new unit and redraw. A typed value has to be stored before the input unit changes, because it is
 * read in the unit then set.
 */
#include "KalkTimeSwitches.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>

#include "BTRVIParams.h"
#include "TimeUnits.h"
#include "ZRBoundControls.h"

TKalkTimeSwitches::TKalkTimeSwitches(TKalkTimeHost& host, TZRNumericEdit* klkZeit1, QLabel* labelZeit,
                                     QLabel* gesamtZeit, QLabel* label14, QWidget* focusParking, QObject* parent)
    : QObject(parent),
      FHost(host),
      KLKZeit1(klkZeit1),
      LabelZeit(labelZeit),
      GesamtZeit(gesamtZeit),
      Label14(label14),
      FFocusParking(focusParking) {
  KLKZeit1->setToolTip(QStringLiteral("Eingabeeinheit umschalten = rechte Mausetaste!"));
  GesamtZeit->setText(QStringLiteral(" Ges.Zeit"));
  GesamtZeit->setToolTip(QStringLiteral("Zeitanzeige wechseln = rechte Maustaste!"));
  GesamtZeit->setStyleSheet(QStringLiteral("color: navy"));
  Label14->setText(QStringLiteral("Differenz"));
  Label14->setToolTip(QStringLiteral("Anzeige Differenz*Menge = Klick!"));
  FInputMenu = new QMenu(KLKZeit1);
  FInputMenu->setToolTipsVisible(true);
  for (int u = 0; u < TimeUnits::kUnitCount; ++u) {
    QAction* a = FInputMenu->addAction(TimeUnits::InputItem(u));
    a->setToolTip(TimeUnits::InputHint(u));
    // The action carries its unit number, so the choice does not depend on the item's text.
    connect(a, &QAction::triggered, this, [this, u] { TimeUnitMenuClick(u); });
  }
  FTotalMenu = new QMenu(GesamtZeit);
  FTotalMenu->setToolTipsVisible(true);
  for (int u = 0; u < TimeUnits::kUnitCount; ++u) {
    QAction* a = FTotalMenu->addAction(TimeUnits::TotalItem(u));
    a->setToolTip(TimeUnits::TotalHint(u));
    connect(a, &QAction::triggered, this, [this, u] { TotalTimeMenuClick(u); });
  }
  QAction* sep = FTotalMenu->addAction(QStringLiteral("-"));
  sep->setEnabled(false);
  QAction* once = FTotalMenu->addAction(QStringLiteral("Positionszeit"));
  once->setToolTip(QStringLiteral("Zeit der Position!"));
  // The units 0 to 4 come first and the divider stands at 5, so this item has the number 6.
  connect(once, &QAction::triggered, this, [this] { TotalTimeMenuClick(6); });
  KLKZeit1->installEventFilter(this);
  GesamtZeit->installEventFilter(this);
  Label14->installEventFilter(this);
}

// The input unit is not reset, as it belongs to the whole program; the total is not redrawn here,
// only the position's time.
void TKalkTimeSwitches::FormShow() {
  FTotalUnit = 1;
  FPositionTimeOnce = false;
  ShowTimeUnit();
}

void TKalkTimeSwitches::ShowTimeUnit() {
  LabelZeit->setText(TimeUnits::InputCaption(BTRVI::TimeSwitch));
  ShowPositionTime();
}

void TKalkTimeSwitches::ShowPositionTime() {
  const double v = TimeUnits::FromMinutes(FHost.PositionMinutes(), BTRVI::TimeSwitch, BTRVI::StdProTag);
  KLKZeit1->SetAsFloat(v);
  // A value set by the program must not count as typed input.
  KLKZeit1->SetModified(false);
  // The hint gives ten decimals in German notation: 1.5 reads 1,5000000000.
  KLKZeit1->setToolTip(QStringLiteral("Zeit: ") +
                       QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 10));
}

// The reverse of ShowPositionTime; both must work with the same TimeSwitch and StdProTag, or the
// minutes come out changed.
void TKalkTimeSwitches::StorePositionTime() {
  FHost.SetPositionMinutes(TimeUnits::ToMinutes(KLKZeit1->AsFloat(), BTRVI::TimeSwitch, BTRVI::StdProTag));
}

void TKalkTimeSwitches::ShowTotalTime() {
  double t = FHost.ProjectMinutes();
  QString colour = QStringLiteral("navy");
  if (FPositionTimeOnce) {
    // With 30 minutes per unit and a quantity of 4 the total shows 120 minutes, in red to set it
    // apart from the project's time.
    t = FHost.PositionMinutes() * FHost.Quantity();
    colour = QStringLiteral("red");
  }
  GesamtZeit->setStyleSheet(QStringLiteral("color: ") + colour);
  GesamtZeit->setText(TimeUnits::TotalText(t, FTotalUnit, BTRVI::StdProTag));
  // The position's time is shown for one call only; the next one returns to the project's total.
  FPositionTimeOnce = false;
}

void TKalkTimeSwitches::TimeUnitMenuClick(int unit) {
  // The number is normalized before it is narrowed to a byte.
  BTRVI::TimeSwitch = uint8_t(TimeUnits::Normalized(unit));
  ShowTimeUnit();
}

void TKalkTimeSwitches::TotalTimeMenuClick(int item) {
  // Item 6 leaves FTotalUnit alone, so the position's time appears in the unit chosen last; other
  // numbers only redraw.
  if (item >= 0 && item < TimeUnits::kUnitCount) FTotalUnit = item;
  else if (item == 6) FPositionTimeOnce = true;
  ShowTotalTime();
}

void TKalkTimeSwitches::Label14Click() {
  // The host holds the state. The caption names the display now in force, the hint the one a click
  // leads to.
  const bool on = !FHost.DiffMalMenge();
  FHost.SetDiffMalMenge(on);
  Label14->setToolTip(on ? QStringLiteral("Differenz pro Einheit = Klick!") : QStringLiteral("Differenz*Menge anzeigen = Klick!"));
  Label14->setText(on ? QStringLiteral("Diff.*Menge") : QStringLiteral("Differenz  "));
  FHost.RefreshCostTypePage();
}

void TKalkTimeSwitches::FormResize(int height) {
  // Heights of the window's other pages are not remembered.
  if (FHost.PositionPageActive()) FHost.RememberHeight(height);
}

void TKalkTimeSwitches::TimeFieldEntered(bool withTime) { FHost.AdjustProjectTotals(withTime, u'-'); }

bool TKalkTimeSwitches::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() == Qt::RightButton && (watched == KLKZeit1 || watched == GesamtZeit)) {
      // The focus leaves the time field first, so that a value being typed is taken.
      if (FFocusParking) FFocusParking->setFocus(Qt::OtherFocusReason);
      QMenu* menu = watched == KLKZeit1 ? FInputMenu : FTotalMenu;
      // The menu opens without waiting; the choice arrives later through the action's triggered
      // signal.
      menu->popup(m->globalPosition().toPoint());
      return true;
    }
    if (m->button() == Qt::LeftButton && watched == Label14) {
      Label14Click();
      return true;
    }
  }
  // The press has already opened the unit menu, so the context menu event is swallowed to keep the
  // field's standard menu from appearing too.
  if (event->type() == QEvent::ContextMenu && (watched == KLKZeit1 || watched == GesamtZeit)) return true;
  return QObject::eventFilter(watched, event);
}

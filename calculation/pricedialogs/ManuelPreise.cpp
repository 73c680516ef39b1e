/*
 * Prices one position from amounts typed by hand. TManuelPreiseLogic reads and writes the record's
 * fields and runs the price engine; TManuelPreise shows the results and passes typed values on.
 * Leaving a changed field stores the whole set of fields, prices the levels and reads the results
 * back into the window. The wage time is held in minutes in the logic, and BTRVI::TimeSwitch
 * decides only how it is shown and typed. OpenPosition comes before showing the window, because
 * showEvent works with the tables and the level set there.
 */
#include "ManuelPreise.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TimeUnits.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"

namespace {
// Field names end in the cost type and the level: NETTO, type 2, level 3 gives NETTO23.
QString ManualField(const char* prefix, int t, int l) {
  return QString::fromLatin1(prefix) + QString::number(t) + QString::number(l);
}
QString ManualLevelField(const char* prefix, int l) { return QString::fromLatin1(prefix) + QString::number(l); }
}  // namespace

// Without a position the result is 0, so the getters can be called before OpenPosition.
double TManuelPreiseLogic::Field(const QString& name) const {
  return PositionTable ? TVAccessFieldBuffer(*PositionTable).FieldDouble(name) : 0;
}
// Types as the window uses them: 1 wage, 2 material, 3 external work, 4 devices, 5 other costs.
double TManuelPreiseLogic::Netto(int t) const { return Field(ManualField("NETTO", t, Level)); }
double TManuelPreiseLogic::Preis() const { return Field(ManualLevelField("PREIS", Level)); }
double TManuelPreiseLogic::Gesamt() const { return Field(QStringLiteral("GESAMT")); }
double TManuelPreiseLogic::StdLohn() const { return Field(ManualLevelField("STDLOHN", Level)); }

// The engine's results are not returned; the getters read them from the position's fields
// afterwards.
void TManuelPreiseLogic::Price(int level) {
  if (!PositionTable) return;
  TVAccessFieldBuffer pos(*PositionTable);
  if (HeadTable) {
    TVAccessFieldBuffer hd(*HeadTable);
    Engine.CalcPositionPrice(hd, pos, level);
  } else {
    // Without a head the engine prices from the position alone.
    TVAccessFieldBuffer none(*PositionTable);
    Engine.CalcPositionPrice(none, pos, level);
  }
}

void TManuelPreiseLogic::OpenPosition(TVAccess* head, TVAccess* position, int level) {
  HeadTable = head;
  PositionTable = position;
  // A level outside 1 to 3 falls back to 1, so that the field names built from it stay within the
  // three levels; 0 and 4 both become 1.
  Level = level >= 1 && level <= 3 ? level : 1;
  if (!PositionTable) return;
  // Read once at opening, because StoreManualPrices later sets the flag to False.
  FestOnAtOpen = PositionTable->FieldValue(ManualLevelField("FESTON", Level)) == QLatin1String("True");
  Price(Level);
  // Taken after pricing, so it is the time that the record holds once the engine has run.
  Minutes = Field(ManualField("ZEIT", 1, Level));
}

// nets is indexed by cost type and must have six entries; 0 and 1 are not read, since the wage
// comes in its own parameter. Minutes has to hold the new time before the call, as it is written
// from there.
void TManuelPreiseLogic::StoreManualPrices(double hourlyWage, double wage, const double nets[6]) {
  if (!PositionTable) return;
  TVAccess& p = *PositionTable;
  auto put = [&p](const QString& field, double v) { p.SetFieldValue(field, TVAFieldCodec::FormatNumber(v, 15)); };
  put(ManualLevelField("STDLOHN", Level), hourlyWage);
  for (int i = 1; i <= 3; ++i) {
    // The fixed-price flag is cleared before the level is priced. A field that does not read True
    // is left untouched.
    if (p.FieldValue(ManualLevelField("FESTON", i)) == QLatin1String("True"))
      p.SetFieldValue(ManualLevelField("FESTON", i), QStringLiteral("False"));
    put(ManualField("ZEIT", 1, i), Minutes);
    put(ManualField("NETTO", 1, i), wage);
    for (int t = 2; t <= 5; ++t) put(ManualField("NETTO", t, i), nets[t]);
    // The level on display is left for last: GESAMT has no level in its name, so this level's
    // pricing has the final word on the total that is shown.
    if (i != Level) Price(i);
  }
  Price(Level);
  Minutes = Field(ManualField("ZEIT", 1, Level));
}

// With a unit price of 10, a surcharge of 2, a quantity of 5 and a stored total of 50, the unit
// price with copper is 12, the total with copper 60 and the copper total 10. The copper total is
// the difference from the stored total, not surcharge times quantity, so rounding in that total
// shows up in it.
TManuelPreiseLogic::TCopper TManuelPreiseLogic::CopperDisplay(double surchargePerUnit) const {
  TCopper c;
  const double q = TForm_Controll::RoundReal(3, Field(QStringLiteral("MENGE01")));
  c.Einzel = surchargePerUnit;
  c.EPinklCU = Preis() + c.Einzel;
  c.GPinklCU = c.EPinklCU * q;
  c.Gesamt = c.GPinklCU - Gesamt();
  return c;
}

// ---- the window -----------------------------------------------------------------------------

TManuelPreise::TManuelPreise(QWidget* parent, std::function<bool(int, TVAccess*)> open)
    : QDialog(parent), FOpen(std::move(open)) {
  setObjectName(QStringLiteral("ManuelPreise"));
  setWindowTitle(QStringLiteral("Kalkulation manuell"));
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  // The opener is kept for later, as the tables are needed only when the window is shown with its
  // copper panel.
  if (!FOpen) FOpen = [](int n, TVAccess* c) { return FormControll && FormControll->OpenTable(n, c); };
  auto* root = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->setSpacing(2);
  root->addLayout(g);
  int row = 0;
  // Builds one caption and edit pair as a new grid row. The edit gets this window's event filter,
  // on which storing a typed value depends.
  auto field = [&](QWidget* parent, QGridLayout* grid, const char* name, const QString& caption, bool editable,
                   const QString& mask, QLabel** label = nullptr) {
    auto* l = new QLabel(caption, parent);
    if (label) *label = l;
    auto* e = new TZRNumericEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetPictureMask(mask);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setEnabled(editable);
    // Disabled fields show calculated amounts and stay in black to be readable; ShowValues turns
    // some of them red when negative.
    e->SetDisabledTextColor(Qt::black);
    e->installEventFilter(this);
    // The row count is the next free row, so the rows follow the order of the calls, and in the
    // copper grid they start below the heading.
    const int r = grid->rowCount();
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
    return e;
  };
  const QString money = QStringLiteral("#,###,###.##");
  MKLKStdLohn = field(this, g, "MKLKStdLohn", QStringLiteral("Stundenlohn:"), true, QStringLiteral("####.##"));
  // The caption stays empty here because it names the unit; ShowTime fills it in through Label3.
  MKLKZeit = field(this, g, "MKLKZeit", QString(), true, QStringLiteral("#######.##"), &Label3);
  MKLKZeit->setToolTip(QStringLiteral("Zeitanzeige wechseln = rechte Maustaste!"));
  MKLKLohn = field(this, g, "MKLKLohn", QStringLiteral("Lohn:"), false, money);
  MKLKMaterial = field(this, g, "MKLKMaterial", QStringLiteral("Material:"), true, money);
  MKLKFremdl = field(this, g, "MKLKFremdl", QStringLiteral("Fremdleistung:"), true, money);
  MKLKGeraet = field(this, g, "MKLKGeraet", QStringLiteral("Geräte:"), true, money);
  MKLKSonst = field(this, g, "MKLKSonst", QStringLiteral("Sonstiges:"), true, money);
  MKLK_EP = field(this, g, "MKLK_EP", QStringLiteral("Einzelpreis:"), false, money, &Label1);
  MKLK_GP = field(this, g, "MKLK_GP", QStringLiteral("Gesamtpreis:"), false, money);
  (void)row;
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* cu = new QGridLayout(Panel2);
  cu->setContentsMargins(0, 4, 0, 0);
  cu->setSpacing(2);
  cu->addWidget(new QLabel(QStringLiteral("Kupferzuschlag Position"), Panel2), 0, 0, 1, 2);
  CUEinzel = field(Panel2, cu, "CUEinzel", QStringLiteral("CU Einzel:"), false, money);
  CUGes = field(Panel2, cu, "CUGes", QStringLiteral("CU Gesamt:"), false, money);
  EPCU = field(Panel2, cu, "EPCU", QStringLiteral("EP inkl. CU:"), false, money);
  GPCU = field(Panel2, cu, "GPCU", QStringLiteral("GP inkl. CU:"), false, money);
  root->addWidget(Panel2);
  SpeedButton1 = new QPushButton(QStringLiteral("B&eenden"), this);
  SpeedButton1->setToolTip(QStringLiteral("Manuelle Kalkulation beenden!"));
  SpeedButton1->setAutoDefault(false);
  root->addWidget(SpeedButton1);
  connect(SpeedButton1, &QPushButton::clicked, this, &TManuelPreise::SpeedButton1Click);
  TimeMenu = new QMenu(this);
  for (int u = 0; u < TimeUnits::kUnitCount; ++u) {
    QAction* a = TimeMenu->addAction(TimeUnits::TotalItem(u));
    a->setToolTip(TimeUnits::TotalHint(u));
    connect(a, &QAction::triggered, this, [this, u] {
      // Only the display unit changes. The minutes stay as they are, so switching back and forth
      // does not add rounding errors.
      BTRVI::TimeSwitch = uint8_t(u);
      ShowTime();
    });
  }
  // Return runs round the editable fields.
  QList<QWidget*> order{MKLKStdLohn, MKLKZeit, MKLKMaterial, MKLKFremdl, MKLKGeraet, MKLKSonst};
  // The step from the last field back to the first is made in eventFilter.
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

TManuelPreise::~TManuelPreise() = default;

void TManuelPreise::OpenPosition(TVAccess* head, TVAccess* position, int level) {
  FLogic.OpenPosition(head, position, level);
  Label1->setText(FLogic.FestOnAtOpen ? QStringLiteral("Festpreis:") : QStringLiteral("Einzelpreis:"));
  ShowValues();
  ShowTime();
}

void TManuelPreise::ShowValues() {
  MKLKStdLohn->SetAsFloat(FLogic.StdLohn());
  MKLKLohn->SetAsFloat(FLogic.Netto(1));
  // The two empty places make the index equal to the cost type.
  TZRNumericEdit* nets[] = {nullptr, nullptr, MKLKMaterial, MKLKFremdl, MKLKGeraet, MKLKSonst};
  for (int t = 2; t <= 5; ++t) {
    nets[t]->SetAsFloat(FLogic.Netto(t));
    QPalette p = nets[t]->palette();
    p.setColor(QPalette::Text, FLogic.Netto(t) < 0 ? QColor(Qt::red) : QColor(Qt::black));
    nets[t]->setPalette(p);
  }
  MKLK_EP->SetAsFloat(FLogic.Preis());
  MKLK_GP->SetAsFloat(FLogic.Gesamt());
  // These fields are disabled and take their colour from the disabled text colour, not from the
  // palette entry set above.
  MKLKLohn->SetDisabledTextColor(FLogic.Netto(1) < 0 ? QColor(Qt::red) : QColor(Qt::black));
  MKLK_EP->SetDisabledTextColor(FLogic.Preis() < 0 ? QColor(Qt::red) : QColor(Qt::black));
  MKLK_GP->SetDisabledTextColor(FLogic.Gesamt() < 0 ? QColor(Qt::red) : QColor(Qt::black));
  // Otherwise merely passing through a field would store and price the position again.
  for (TZRNumericEdit* e : {MKLKStdLohn, MKLKMaterial, MKLKFremdl, MKLKGeraet, MKLKSonst}) e->SetModified(false);
  // Before the window is shown the panel is not visible; showEvent then fills it once the
  // surcharge is known.
  if (Panel2->isVisible()) ShowCopper();
}

void TManuelPreise::ShowTime() {
  const int unit = BTRVI::TimeSwitch;
  Label3->setText(TimeUnits::ManualCaption(unit));
  // Units 1 to 4 get three decimals, other values two.
  MKLKZeit->SetPictureMask(unit >= 1 && unit <= 4 ? QStringLiteral("######.###") : QStringLiteral("#######.##"));
  // For a unit outside the known range the field keeps its number; zero minutes are shown as 0
  // without conversion.
  if (unit >= 0 && unit < TimeUnits::kUnitCount)
    MKLKZeit->SetAsFloat(FLogic.Minutes != 0 ? TimeUnits::FromMinutes(FLogic.Minutes, unit, BTRVI::StdProTag) : 0.0);
  MKLKZeit->SetModified(false);
}

void TManuelPreise::ShowCopper() {
  const TManuelPreiseLogic::TCopper c = FLogic.CopperDisplay(FCopperPerUnit);
  CUEinzel->SetAsFloat(c.Einzel);
  CUGes->SetAsFloat(c.Gesamt);
  EPCU->SetAsFloat(c.EPinklCU);
  GPCU->SetAsFloat(c.GPinklCU);
}

void TManuelPreise::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FLogic.CopperValue = 0;
  // The panel needs MitCU set and Kupferinkl not set; otherwise it is hidden and the window
  // shrinks to fit.
  if (!BTRVI::MitCU || BTRVI::Kupferinkl) {
    Panel2->hide();
    adjustSize();
  } else {
    Panel2->show();
    FMaterial = std::make_unique<TVAccess>();
    FBillOfMaterials = std::make_unique<TVAccess>();
    // If the first table fails, the second is not tried, and the surcharge is then 0.
    const bool opened = FOpen(6, FMaterial.get()) && FOpen(22, FBillOfMaterials.get());
    // The head's own copper value takes precedence; the program-wide quotation serves only when
    // there is no head.
    FLogic.CopperValue = FLogic.HeadTable ? TVAccessFieldBuffer(*FLogic.HeadTable).FieldDouble(QStringLiteral("KupferWert"))
                                          : BTRVI::DELNotierung;
    // Worked out once per showing and kept, so that ShowValues can renew the copper prices after
    // each change without going through the tables again.
    FCopperPerUnit = opened ? TForm_Controll::CalcPositionCopperSurcharge(FLogic.PositionTable, FMaterial.get(),
                                                                          FBillOfMaterials.get(), FLogic.Level,
                                                                          FLogic.CopperValue)
                                  .Surcharge
                            : 0;
    ShowCopper();
  }
  // Read from the record again, since it may have changed between OpenPosition and the showing;
  // level 2 reads ZEIT12.
  FLogic.Minutes = FLogic.Field(QStringLiteral("ZEIT1%1").arg(FLogic.Level));
  ShowTime();
  MKLKZeit->setFocus();
}

// Called when an edit loses the focus. An unchanged field ends it here, so that looking at a
// position does not clear its fixed price.
void TManuelPreise::FieldLeft(TZRNumericEdit* e) {
  if (e == MKLKZeit) {
    if (!e->Modified()) return;
    const double v = e->AsFloat();
    // The number is read in the unit now set, which is why the unit menu takes the focus away
    // before it opens.
    const int unit = BTRVI::TimeSwitch;
    if (v == 0) FLogic.Minutes = 0;
    else if (unit >= 0 && unit < TimeUnits::kUnitCount) FLogic.Minutes = TimeUnits::ToMinutes(v, unit, BTRVI::StdProTag);
  } else if (!e->isEnabled() || !e->Modified()) {
    return;
  }
  // The two leading zeros keep the index equal to the cost type.
  const double nets[6] = {0, 0, MKLKMaterial->AsFloat(), MKLKFremdl->AsFloat(), MKLKGeraet->AsFloat(), MKLKSonst->AsFloat()};
  // The wage goes back as last shown, because its field cannot be typed in.
  FLogic.StoreManualPrices(MKLKStdLohn->AsFloat(), MKLKLohn->AsFloat(), nets);
  // Pricing may have changed any of the amounts; redrawing also clears the modified marks, so the
  // same input is not stored twice.
  ShowValues();
  ShowTime();
}

bool TManuelPreise::eventFilter(QObject* watched, QEvent* event) {
  auto* e = qobject_cast<TZRNumericEdit*>(watched);
  // The event is not consumed here, so the edit still does its own work on losing the focus.
  if (e && event->type() == QEvent::FocusOut) FieldLeft(e);
  if (e == MKLKZeit && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    // The time being typed is stored before the unit changes.
    MKLKMaterial->setFocus(Qt::OtherFocusReason);
    TimeMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  // Keeps the standard menu of the edits from opening, on the time field in addition to the unit
  // menu.
  if (e && event->type() == QEvent::ContextMenu) return true;
  // Return in the last editable field leads back to the first; in the other fields the key is
  // passed on.
  if (e == MKLKSonst && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      MKLKStdLohn->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TManuelPreise::SpeedButton1Click() {
  // The field in edit is left first, so that its value is stored.
  MKLKGeraet->setFocus(Qt::OtherFocusReason);
  // Two moves are needed because setting the focus on the field that already has it does nothing:
  // if the devices field is in edit, only this second step makes it lose the focus. Both come
  // before accept(), so the record is up to date when the window closes.
  MKLKSonst->setFocus(Qt::OtherFocusReason);
  accept();
}

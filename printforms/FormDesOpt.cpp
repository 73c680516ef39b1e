/*
 * Shifts, aligns and sizes the elements of a print form while the user moves sliders or edits
 * numbers. The logic class takes a snapshot of element bounds when a mode is chosen and computes
 * new bounds from that snapshot, so slider offsets do not add up from one movement to the next.
 * The dialog class translates widget signals into calls on the logic and shows its figures again.
 * Bounds are handled in whole pixels and converted to report units at the edges. A mode must be
 * set before the sliders have an effect.
 */
#include "FormDesOpt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "BTRVIParams.h"
#include "FormPosition.h"

namespace {
// At zoom 100, 254 units make 96 pixels; at zoom 50 they make 48.
constexpr double kUnitsPerPixel = 254.0 / 96.0;
double PixelsPerUnit(const report::TQRComponent* c) { return c->Zoom() / (100.0 * kUnitsPerPixel); }
}  // namespace

// Width and height are rounded separately from the position, so moving an element does not change
// its pixel size. At zoom 100 a left of 100 units gives 37.8, rounded to pixel 38.
TElementRect ElementBounds(const report::TQRComponent* element) {
  const double f = PixelsPerUnit(element);
  TElementRect r;
  r.Left = int(std::lround(element->LeftUnits() * f));
  r.Top = int(std::lround(element->TopUnits() * f));
  r.Right = r.Left + int(std::lround(element->WidthUnits() * f));
  r.Bottom = r.Top + int(std::lround(element->HeightUnits() * f));
  return r;
}

// Writes whole pixels back as units, so fractions of a pixel are lost: 100 units read as pixel 38
// come back as about 100.5.
void SetElementBounds(report::TQRComponent* element, const TElementRect& r) {
  const double f = PixelsPerUnit(element);
  element->SetGeometryUnits(r.Left / f, r.Top / f, (r.Right - r.Left) / f, (r.Bottom - r.Top) / f);
}

// ---------------------------------------------------------------------------------------------

TFormDesOptLogic::TFormDesOptLogic(TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks)
    : FReport(report), FHostForm(hostForm), FHooks(std::move(hooks)) {}

// Leaves FChanged alone, so changes already made stay recorded when the dialog is shown again.
void TFormDesOptLogic::Reset() {
  FSnapshot.clear();
  FLR = FOU = 0;
  FWidest = FHighest = FSmallestLeft = FLargestRight = FSmallestTop = 0;
  FAligning = FStale = false;
  FMode = TMode::None;
  FAlignment = TAlignment::None;
}

bool TFormDesOptLogic::IsMarked(const report::TQRPrintable* element) const {
  if (FHooks.IsMarked) return FHooks.IsMarked(element);
  return element->BoolProp("Signed");
}

// Searches the whole host form, or just the report when there is no host form; without either the
// list is empty.
std::vector<report::TQRPrintable*> TFormDesOptLogic::Elements() const {
  std::vector<report::TQRPrintable*> out;
  const report::TStreamComponent* root = FHostForm ? static_cast<const report::TStreamComponent*>(FHostForm)
                                                   : static_cast<const report::TStreamComponent*>(FReport);
  if (!root) return out;
  for (report::TStreamComponent* c : root->Descendants())
    if (DesignerDialogs::IsDesignElement(c))
      if (auto* p = qobject_cast<report::TQRPrintable*>(c)) out.push_back(p);
  return out;
}

// Takes the direct children of the page header band, not deeper descendants. Without a report or
// such a band the mode has nothing to move.
std::vector<report::TQRPrintable*> TFormDesOptLogic::AddressElements() const {
  std::vector<report::TQRPrintable*> out;
  if (!FReport) return out;
  report::TQRCustomBand* address = FReport->FindBand(QStringLiteral("PageHeader"));
  if (!address) return out;
  for (report::TStreamComponent* c : address->Children())
    if (DesignerDialogs::IsDesignElement(c))
      if (auto* p = qobject_cast<report::TQRPrintable*>(c)) out.push_back(p);
  return out;
}

// Offsets go back to zero together with the new snapshot, because an offset is meaningful only
// against the bounds it was measured from.
void TFormDesOptLogic::SetMode(TMode mode) {
  FLR = FOU = 0;
  FSnapshot.clear();
  FMode = mode;
  switch (mode) {
    case TMode::All: SnapshotAll(); break;
    case TMode::Address: SnapshotAddress(); break;
    case TMode::Marked: SnapshotMarked(); break;
    case TMode::None: break;
  }
}

void TFormDesOptLogic::SnapshotAll() {
  FSnapshot.clear();
  for (report::TQRPrintable* e : Elements()) FSnapshot.push_back({e, ElementBounds(e)});
}

void TFormDesOptLogic::SnapshotAddress() {
  FSnapshot.clear();
  for (report::TQRPrintable* e : AddressElements()) FSnapshot.push_back({e, ElementBounds(e)});
}

// Besides the bounds this gathers the extremes that alignment works with. Two marked elements
// reaching from 10 to 60 and from 40 to 70 give a widest of 50, a smallest left of 10 and a
// largest right of 70.
void TFormDesOptLogic::SnapshotMarked() {
  FSnapshot.clear();
  FWidest = FHighest = FSmallestLeft = FLargestRight = FSmallestTop = 0;
  for (report::TQRPrintable* e : Elements())
    if (IsMarked(e)) FSnapshot.push_back({e, ElementBounds(e)});
  // A value of 0 counts as unset for the smallest left and top.
  for (const TEntry& s : FSnapshot) {
    const TElementRect& r = s.Rect;
    FWidest = std::max(FWidest, r.Right - r.Left);
    FHighest = std::max(FHighest, r.Bottom - r.Top);
    if (r.Left != 0 && (FSmallestLeft == 0 || r.Left < FSmallestLeft)) FSmallestLeft = r.Left;
    FLargestRight = std::max(FLargestRight, r.Right);
    if (r.Top != 0 && (FSmallestTop == 0 || r.Top < FSmallestTop)) FSmallestTop = r.Top;
  }
  // The measured extremes become the target sizes, which the dialog shows in its number fields and
  // the user may then change.
  mL = FWidest;
  mH = FHighest;
  mLeft = FSmallestLeft;
  mTop = FSmallestTop;
}

// Comparing in pixels first keeps an unmoved element's exact units from being rounded, and keeps
// FChanged unset when nothing moved.
void TFormDesOptLogic::Take(report::TQRPrintable* element, const TElementRect& r) {
  if (ElementBounds(element) == r) return;
  SetElementBounds(element, r);
  FChanged = true;
}

namespace {
TElementRect Moved(TElementRect r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return r;
}
}  // namespace

// Adds the offset to the snapshot, not to the current position: offsets 5 and then 8 leave an
// element 8 pixels from its start, not 13.
void TFormDesOptLogic::ShiftAllHorizontally() {
  for (const TEntry& s : FSnapshot) Take(s.Element, Moved(s.Rect, FLR, 0));
  if (FHooks.Changed) FHooks.Changed();
}

void TFormDesOptLogic::ShiftAddress() {
  for (const TEntry& s : FSnapshot) Take(s.Element, Moved(s.Rect, FLR, FOU));
  if (FHooks.Changed) FHooks.Changed();
}

// Does one of two jobs, chosen by FAligning: shifting by the slider offsets, or aligning and
// sizing. Both start from the snapshot bounds.
void TFormDesOptLogic::ApplyToMarked() {
  for (const TEntry& s : FSnapshot) {
    TElementRect r = s.Rect;
    if (!FAligning) {
      r = Moved(r, FLR, FOU);
    } else {
      switch (FAlignment) {
        case TAlignment::Left:
          if (FSmallestLeft != 0) {
            // With a smallest left of 10, an element from 30 to 80 gets d = -20 and ends at 10 to
            // 60. With the width ticked it stretches to the largest right edge instead.
            const int d = FSmallestLeft - r.Left;
            r.Left = FSmallestLeft;
            r.Right = WidthTicked ? FLargestRight : r.Right + d;
          }
          break;
        case TAlignment::Right:
          if (FLargestRight != 0) {
            // With a largest right of 200, an element from 30 to 80 gets d = 120 and ends at 150
            // to 200. With the width ticked its left edge goes to the smallest left.
            const int d = FLargestRight - r.Right;
            r.Right = FLargestRight;
            r.Left = WidthTicked ? FSmallestLeft : r.Left + d;
          }
          break;
        case TAlignment::Center:
          if (r.Left != 0 && r.Right != 0) {
            const int d = ((FLargestRight - FSmallestLeft) - (r.Right - r.Left)) / 2;
            r.Left += d;
            r.Right += d;
          }
          break;
        case TAlignment::Top:
          if (FSmallestTop != 0) r.Top = FSmallestTop;
          break;
        case TAlignment::None:
          // Reached from SizeChanged. A target of 0 counts as unset and leaves its edge alone.
          if (WidthTicked && mL > 0) r.Right = r.Left + mL;
          if (HeightTicked && mH > 0) r.Bottom = r.Top + mH;
          if (LeftTicked && mLeft > 0) r.Left = mLeft;
          if (TopTicked && mTop > 0) r.Top = mTop;
          break;
      }
    }
    // The mark is tested again because it may have been removed since the snapshot.
    if (IsMarked(s.Element)) Take(s.Element, r);
  }
  FAlignment = TAlignment::None;
  if (FHooks.Changed) FHooks.Changed();
}

// Without a mode the offset is stored but moves nothing.
void TFormDesOptLogic::TrackLR(int position) {
  FLR = Offset(position);
  switch (FMode) {
    case TMode::All: ShiftAllHorizontally(); break;
    case TMode::Address: ShiftAddress(); break;
    case TMode::Marked: MoveMarked(); break;
    case TMode::None: break;
  }
}

void TFormDesOptLogic::MoveMarked() {
  // After an alignment the marked elements start from where they are now.
  if (FStale) {
    SnapshotMarked();
    FStale = false;
  }
  ApplyToMarked();
}

// Mode All moves sideways only, so a vertical offset has no effect there.
void TFormDesOptLogic::TrackOU(int position) {
  FOU = Offset(position);
  switch (FMode) {
    case TMode::Address: ShiftAddress(); break;
    case TMode::Marked: MoveMarked(); break;
    case TMode::All:
    case TMode::None: break;
  }
}

// FAligning must be set before ApplyToMarked and cleared after it, or later slider moves would
// align instead of shift. FStale makes the next slider move take a new snapshot.
void TFormDesOptLogic::Align(TAlignment alignment) {
  FAlignment = alignment;
  FAligning = true;
  ApplyToMarked();
  FStale = true;
  FAligning = false;
}

// Setting FAligning with no alignment leads ApplyToMarked into its branch for ticked sizes.
void TFormDesOptLogic::SizeChanged() {
  FAlignment = TAlignment::None;
  FAligning = true;
  ApplyToMarked();
  FAligning = false;
}

// Falls back to the same "Signed" property that IsMarked reads by default, so a host supplying one
// of the two hooks should supply the other as well.
void TFormDesOptLogic::UnmarkAll() {
  for (report::TQRPrintable* e : Elements()) {
    if (!IsMarked(e)) continue;
    if (FHooks.Unmark) FHooks.Unmark(e);
    else e->SetBoolProp("Signed", false);
  }
  if (FHooks.Changed) FHooks.Changed();
}

// ---------------------------------------------------------------------------------------------

namespace {
QSpinBox* NumberField(QWidget* parent, int max, bool readOnly) {
  auto* s = new QSpinBox(parent);
  // Read-only fields show offsets, which can be negative; editable ones hold sizes and positions
  // from 0 up.
  s->setRange(readOnly ? -max : 0, max);
  s->setReadOnly(readOnly);
  if (readOnly) s->setButtonSymbols(QAbstractSpinBox::NoButtons);
  return s;
}
// Starts in the centre so that it can move both ways. The value is set before any signal is
// connected, so it triggers no shift.
QSlider* TrackBar(QWidget* parent, Qt::Orientation orientation) {
  auto* t = new QSlider(orientation, parent);
  t->setRange(0, TFormDesOptLogic::kTrackMax);
  t->setValue(TFormDesOptLogic::kTrackCentre);
  return t;
}
}  // namespace

TZRFormDesOpt::TZRFormDesOpt(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm,
                             DesignerDialogs::TDesignerHooks hooks)
    : QDialog(parent), FLogic(report, hostForm, std::move(hooks)) {
  setObjectName(QStringLiteral("FormDesOpt"));
  setWindowTitle(QStringLiteral("Formular Optionen"));
  setWindowFlag(Qt::Tool);
  setModal(true);
  auto* grid = new QGridLayout(this);

  RG = new QGroupBox(QStringLiteral("Komponenten verschieben"), this);
  RG->setToolTip(QStringLiteral("Welche Komponenten wollen Sie neu positionieren?"));
  RGButtons = new QButtonGroup(this);
  auto* rgLayout = new QVBoxLayout(RG);
  const QStringList modes = {QStringLiteral("alle nach rechts / links"), QStringLiteral("Adresse"),
                             QStringLiteral("gekennzeichnete")};
  for (int i = 0; i < modes.size(); ++i) {
    auto* b = new QRadioButton(modes[i], RG);
    // The id is cast to TMode in RGClick, so the captions must keep the order of the enumerators.
    // The alignment buttons below depend on TAlignment in the same way.
    RGButtons->addButton(b, i);
    rgLayout->addWidget(b);
  }
  grid->addWidget(RG, 0, 0, 1, 2);

  auto* lrLabel = new QLabel(QStringLiteral("links/rechts:"), this);
  LR = NumberField(this, 999, true);
  LR->setToolTip(QStringLiteral("Verschiebt alle Componenten nach rechts oder links (z.B. Einstellung linker Rand)"));
  auto* ouLabel = new QLabel(QStringLiteral("oben / unten:"), this);
  OU = NumberField(this, 999, true);
  OU->setToolTip(QStringLiteral("Verschiebt alle Componenten im Adresskopf 1. Seite nach oben oder unten!"));
  grid->addWidget(lrLabel, 1, 0);
  grid->addWidget(LR, 1, 1);
  grid->addWidget(ouLabel, 2, 0);
  grid->addWidget(OU, 2, 1);
  TrackBarLR = TrackBar(this, Qt::Horizontal);
  TrackBarOU = TrackBar(this, Qt::Vertical);
  TrackBarOU->setInvertedAppearance(true);  // a higher position moves the elements down
  grid->addWidget(TrackBarLR, 3, 0, 1, 2);
  grid->addWidget(TrackBarOU, 0, 2, 5, 1);
  X10 = new QCheckBox(QStringLiteral("x10"), this);
  X10->setToolTip(QStringLiteral("Horizontal und Vertikal 10 x schneller verschieben "));
  grid->addWidget(X10, 4, 0);

  RGAusrichtung = new QGroupBox(QStringLiteral("Ausrichtung"), this);
  RGAusrichtungButtons = new QButtonGroup(this);
  auto* alLayout = new QGridLayout(RGAusrichtung);
  const QStringList alignments = {QStringLiteral("links"), QStringLiteral("rechts"), QStringLiteral("zentriert"),
                                  QStringLiteral("oben")};
  for (int i = 0; i < alignments.size(); ++i) {
    auto* b = new QRadioButton(alignments[i], RGAusrichtung);
    RGAusrichtungButtons->addButton(b, i);
    alLayout->addWidget(b, i / 2, i % 2);
  }
  grid->addWidget(RGAusrichtung, 5, 0, 1, 3);

  CBBreite = new QCheckBox(QStringLiteral("Breite:"), this);
  CBHoehe = new QCheckBox(QStringLiteral("Höhe:"), this);
  CBLinks = new QCheckBox(QStringLiteral("Links:"), this);
  CBTop = new QCheckBox(QStringLiteral("Top:"), this);
  mL = NumberField(this, 999999, false);
  mH = NumberField(this, 999999, false);
  mLeft = NumberField(this, 999999, false);
  mTop = NumberField(this, 999999, false);
  grid->addWidget(CBBreite, 6, 0);
  grid->addWidget(mL, 6, 1);
  grid->addWidget(CBHoehe, 7, 0);
  grid->addWidget(mH, 7, 1);
  grid->addWidget(CBLinks, 8, 0);
  grid->addWidget(mLeft, 8, 1);
  grid->addWidget(CBTop, 9, 0);
  grid->addWidget(mTop, 9, 1);

  SpeedButton2 = new QPushButton(QStringLiteral("&Beenden"), this);
  SpeedButton2->setToolTip(QStringLiteral("Formularoptionen beenden!"));
  grid->addWidget(SpeedButton2, 10, 0, 1, 3);

  connect(RGButtons, &QButtonGroup::idClicked, this, [this] { RGClick(); });
  connect(TrackBarLR, &QSlider::valueChanged, this, [this] { TrackBarLRChange(); });
  connect(TrackBarOU, &QSlider::valueChanged, this, [this] { TrackBarOUChange(); });
  connect(RGAusrichtungButtons, &QButtonGroup::idClicked, this, [this] { RGAusrichtungClick(); });
  // The check boxes are not connected: ticking one takes effect with the next change of a number
  // field.
  for (QSpinBox* s : {mL, mH, mLeft, mTop}) connect(s, &QSpinBox::valueChanged, this, [this] { SizeFieldChange(); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });

  FormPosition1 = new TFormPosition(this);
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FormPosition1->Bereich = QStringLiteral("DesOpt");
}

TZRFormDesOpt::~TZRFormDesOpt() = default;

void TZRFormDesOpt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormPosition1->RestorePosition();
  FormShow();
}

void TZRFormDesOpt::closeEvent(QCloseEvent* event) {
  FormPosition1->SavePosition();
  QDialog::closeEvent(event);
}

void TZRFormDesOpt::HideModeControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{RGAusrichtung, CBBreite, CBHoehe, CBLinks, CBTop, mL, mH, mLeft,
                                                    mTop, TrackBarLR, TrackBarOU, X10})
    w->hide();
}

// The signals of the size fields are blocked, because showing a measured value would otherwise run
// SizeFieldChange and resize the marked elements. LR and OU have no connected handler and need no
// blocker.
void TZRFormDesOpt::ShowStatistics() {
  const QSignalBlocker b1(mL), b2(mH), b3(mLeft), b4(mTop);
  mL->setValue(FLogic.mL);
  mH->setValue(FLogic.mH);
  mLeft->setValue(FLogic.mLeft);
  mTop->setValue(FLogic.mTop);
  LR->setValue(FLogic.LR());
  OU->setValue(FLogic.OU());
}

// Runs on every show, so the dialog starts without a mode and with the mode's controls hidden.
void TZRFormDesOpt::FormShow() {
  FLogic.Reset();
  LR->setValue(0);
  HideModeControls();
}

void TZRFormDesOpt::RGClick() {
  HideModeControls();
  {
    // A new mode starts from the middle of both track bars.
    const QSignalBlocker b1(TrackBarLR), b2(TrackBarOU);
    // Blocked signals matter here: the logic still holds the previous mode and snapshot, and a
    // change signal would move those elements back to their start.
    TrackBarLR->setValue(TFormDesOptLogic::kTrackCentre);
    TrackBarOU->setValue(TFormDesOptLogic::kTrackCentre);
  }
  const int mode = RGButtons->checkedId();
  // Must come before ShowStatistics, which displays what the new snapshot measured.
  FLogic.SetMode(TFormDesOptLogic::TMode(mode));
  ShowStatistics();
  switch (FLogic.Mode()) {
    case TFormDesOptLogic::TMode::All:
      TrackBarLR->show();
      X10->show();
      break;
    case TFormDesOptLogic::TMode::Address:
      TrackBarLR->show();
      TrackBarOU->show();
      X10->show();
      break;
    case TFormDesOptLogic::TMode::Marked:
      for (QWidget* w : std::initializer_list<QWidget*>{RGAusrichtung, CBBreite, CBHoehe, CBLinks, CBTop, mL, mH, mLeft,
                                                        mTop, TrackBarLR, TrackBarOU, X10})
        w->show();
      break;
    case TFormDesOptLogic::TMode::None: break;
  }
}

void TZRFormDesOpt::TrackBarLRChange() {
  // The tick is read at each slider change, so ticking x10 alone moves nothing.
  FLogic.SetTimesTen(X10->isChecked());
  FLogic.TrackLR(TrackBarLR->value());
  ShowStatistics();
}

void TZRFormDesOpt::TrackBarOUChange() {
  FLogic.SetTimesTen(X10->isChecked());
  FLogic.TrackOU(TrackBarOU->value());
  ShowStatistics();
}

void TZRFormDesOpt::RGAusrichtungClick() {
  // Width is the one tick that the alignment cases read; the others matter only for size changes.
  FLogic.WidthTicked = CBBreite->isChecked();
  FLogic.Align(TFormDesOptLogic::TAlignment(RGAusrichtungButtons->checkedId()));
  // The group shows no choice again.
  RGAusrichtungButtons->setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // around this call. setChecked emits no idClicked, so no second alignment runs.
  if (QAbstractButton* b = RGAusrichtungButtons->checkedButton()) b->setChecked(false);
  RGAusrichtungButtons->setExclusive(true);
}

// Passes all ticks and numbers on together, so one edited field applies every ticked size at once.
void TZRFormDesOpt::SizeFieldChange() {
  FLogic.WidthTicked = CBBreite->isChecked();
  FLogic.HeightTicked = CBHoehe->isChecked();
  FLogic.LeftTicked = CBLinks->isChecked();
  FLogic.TopTicked = CBTop->isChecked();
  FLogic.mL = mL->value();
  FLogic.mH = mH->value();
  FLogic.mLeft = mLeft->value();
  FLogic.mTop = mTop->value();
  FLogic.SizeChanged();
}

// Marks are removed here, on the button; closeEvent, which close() triggers, saves the position.
void TZRFormDesOpt::SpeedButton2Click() {
  FLogic.UnmarkAll();
  close();
}

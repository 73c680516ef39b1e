// The position band's marks, menus, mouse gestures and keys, and its clipboard line. The rules
// (what a status shows, which caption means which status, colours, masks, menu items) live in
// PosBandMarks and PosClipboard; this file applies them to the band's controls.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <array>

#include "BTRVIParams.h"
#include "Messages.h"
#include "PosBandMarks.h"
#include "PosClipboard.h"
#include "PosInLeistung.h"
#include "PosInMaterial.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPosBand.h"
#include "ZRPositionContr.h"

namespace {

// Serves as mark and as test: MarkSupplement paints the number in it, and UnmarkSupplement
// compares the number's Base colour with it.
const QColor kPbmSilver(0xC0, 0xC0, 0xC0);

// A null table gives an empty text, so callers can pass a table that was never opened. Padding
// blanks are cut off at both ends.
QString PbmField(const TVAccess* t, const char* name) {
  return t ? t->FieldValue(QString::fromLatin1(name)).trimmed() : QString();
}

// Starts from 0 and ignores the parser's result, so a null table gives 0 rather than an error.
double PbmNumber(const TVAccess* t, const char* name) {
  double v = 0;
  if (t) TVAFieldCodec::ParseNumber(t->FieldValue(QString::fromLatin1(name)).trimmed(), v);
  return v;
}

// Base is the background of edits and Window that of labels and plain widgets. Setting both lets
// one helper colour whatever child it is given, and the other palette roles stay as they are.
void PbmSetColours(QWidget* w, const QColor& background, const QColor& text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, background);
  pal.setColor(QPalette::Window, background);
  pal.setColor(QPalette::Text, text);
  w->setPalette(pal);
}

// n goes into the unit table unchecked, so callers must keep it in range; the unit menu passes 1
// to 10.
QString PbmUnit(int n) { return BTRVI::Mengeneinheiten[size_t(n)].trimmed(); }

// Compares for equality after dropping the keypad flag: Ctrl with a keypad key still matches Ctrl,
// while Ctrl+Shift does not.
bool PbmOnly(Qt::KeyboardModifiers shift, Qt::KeyboardModifiers wanted) {
  return (shift & ~Qt::KeypadModifier) == wanted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Print status and supplement

void TZRPosBand::SetPrintStatus(uint8_t status) {
  using namespace PosBandMarks;
  // The status is stored even when StatusLook does not know it; in that case the labels and prices
  // below stay untouched.
  FValues.StatDr = status;
  const TStatusLook look = StatusLook(status);
  if (look.Known) {
    // The old marker goes first and a new one is built only if the look has a text, so a change of
    // status cannot leave two markers on top of each other.
    delete FStatusLabel;
    FStatusLabel = nullptr;
    if (!look.Marker.isEmpty()) {
      FStatusLabel = new QLabel(look.Marker, this);
      FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
      QFont f(QStringLiteral("Arial"));
      f.setPointSize(7);
      FStatusLabel->setFont(f);
      FStatusLabel->adjustSize();
      FStatusLabel->move(FPosNr->x(), FPosNr->y() + 14);
      // Qt keeps a child hidden when it is added to a parent that is already visible, so it must
      // be shown here. In a hidden band it appears together with the band.
      if (isVisible()) FStatusLabel->show();
    }
    // Without a parent the total is not placed in the band, and showing such a widget would open
    // it as a window of its own. The unit price gets the same test.
    const bool totalPlaced = FGesamt->parentWidget() != nullptr;
    if (look.Total != TShow::Unchanged && totalPlaced) FGesamt->setVisible(look.Total == TShow::Shown);
    if (look.UnitPriceShown && FPreis->parentWidget()) FPreis->setVisible(true);
    switch (look.EpLabel) {
      case TEpLabel::Freed:
        delete FEPLabel;
        FEPLabel = nullptr;
        break;
      // Both cases create the label if it is missing, but only EP writes the caption. Created
      // leaves the text of an existing label alone.
      case TEpLabel::Created:
      case TEpLabel::EP:
        if (!FEPLabel) {
          FEPLabel = new QLabel(this);
          FEPLabel->setObjectName(QStringLiteral("EPLabel"));
          QFont f(QStringLiteral("Arial"));
          f.setPointSize(8);
          FEPLabel->setFont(f);
          FEPLabel->move(FGesamt->x() + 40, FGesamt->y() - 3);
        }
        if (look.EpLabel == TEpLabel::EP) FEPLabel->setText(QStringLiteral("E.P."));
        FEPLabel->adjustSize();
        if (isVisible()) FEPLabel->show();
        break;
      case TEpLabel::Unchanged:
        break;
    }
    // A taller band is left as it is: the marker needs 32 pixels, not less text room.
    if (look.Height32 && height() < kStatusHeight) SetBandHeight(kStatusHeight);
  }
  // Runs for an unknown status too, and after the marker height, so the band is never left lower
  // than its article line needs.
  if (height() < ArticleLineHeight()) SetBandHeight(ArticleLineHeight());
}

void TZRPosBand::StatusMenuClick(const QString& caption) {
  // The old status must be read before SetPrintStatus overwrites it, since leaving an alternative
  // is judged from the old and new value together.
  const int oldStatus = FValues.StatDr;
  const int newStatus = PosBandMarks::StatusFromCaption(caption);
  FChanged = true;
  SetPrintStatus(uint8_t(newStatus));
  if (PosBandMarks::LeavesAlternative(oldStatus, newStatus) && OnPosGehoertZuAlternativTitel)
    OnPosGehoertZuAlternativTitel(FRecordPos);
}

// Works on the number as it stands in the edit, not on the stored one. If the rules report no
// change, neither flags nor colours are touched; a warning alone does not stop the marking.
void TZRPosBand::MarkSupplement() {
  const PosBandMarks::TSupplement s = PosBandMarks::MarkSupplement(FPosNr->text().trimmed());
  if (!s.Changed) return;
  if (!s.Warning.isEmpty()) Messages::ShowWarning(s.Warning);
  FPosNr->setText(s.Number);
  FValues.Nachtrag = true;
  FSupplementHere = true;
  FNumberChanged = true;
  // The mark itself is stored with the band's next save.
  FChanged = true;
  PbmSetColours(FPosNr, kPbmSilver, FPosNr->palette().color(QPalette::Text));
  // Comes last, so that the commit finds the new number and the flags already set.
  CommitPosNr();
}

void TZRPosBand::UnmarkSupplement() {
  // The colour on screen is part of the decision: the rules get the number, whether the mark was
  // set in this band, and whether the field is silver now.
  const bool silver = FPosNr->palette().color(QPalette::Base) == kPbmSilver;
  if (!PosBandMarks::CanUnmarkSupplement(FPosNr->text().trimmed(), FSupplementHere, silver)) return;
  FValues.Nachtrag = false;
  FSupplementHere = false;
  FChanged = true;
  PbmSetColours(FPosNr, Qt::white, FPosNr->palette().color(QPalette::Text));
}

void TZRPosBand::ColorPosNr() {
  const PosBandMarks::TNumberColours c = PosBandMarks::NumberColours(
      FValues.Ausgeschrieben != 0, FValues.AusNr, FValues.Nachtrag, FValues.AufmassMobil);
  // Plain black is replaced by the application's own text colour, so an ordinary number follows
  // the desktop's palette; other colours are taken as given.
  const QColor text = c.Text == QColor(Qt::black) ? QApplication::palette().color(QPalette::WindowText) : c.Text;
  PbmSetColours(FPosNr, c.Background, text);
  QFont f = FPosNr->font();
  f.setBold(c.Bold);
  FPosNr->setFont(f);
}

void TZRPosBand::UnitChanged() {
  ColorPosNr();
  // Value and modified flag are saved around the change of mask and put back afterwards. Otherwise
  // a mere change of unit could alter the quantity or make it look edited by the user.
  const double quantity = FMenge->AsFloat();
  const bool modified = FMenge->Modified();
  const bool loading = FLoading;
  FLoading = true;
  FMenge->SetPictureMask(PosBandMarks::QuantityMask(FEinheit->text()));
  FMenge->SetAsFloat(quantity);
  FMenge->SetModified(modified);
  // Goes back to the earlier value instead of false, so a call made during a load does not end the
  // loading state too soon.
  FLoading = loading;
}

// ---------------------------------------------------------------------------------------------
// Multi-selection mark

void TZRPosBand::SetMarkColour(const QColor& colour) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colour);
  setPalette(pal);
  // Reaches the band's direct child widgets, not those nested deeper, and leaves each one its own
  // text colour.
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o)) PbmSetColours(w, colour, w->palette().color(QPalette::Text));
}

void TZRPosBand::SetMarked(bool marked) {
  FMarked = marked;
  // Hidden while the colours change, so the band repaints once.
  const bool shown = isVisible();
  if (shown) hide();
  SetMarkColour(marked ? QColor(QRgb(PosBandMarks::kMarkedColour)) : QColor(Qt::white));
  if (shown) show();
}

// ---------------------------------------------------------------------------------------------
// Menus

void TZRPosBand::ExecMenu(QMenu& menu, const QPoint& globalPos, int above) {
  // Opens the menu the given number of pixels above the click: a click at y 300 with 40 opens it
  // at 260. The call blocks until the menu closes, which is why the callers can keep their menus
  // on the stack.
  menu.exec(globalPos - QPoint(0, above));
}

void TZRPosBand::ShowBandMenu(const QPoint& globalPos) {
  setFocus();
  QMenu menu(this);
  connect(menu.addAction(QStringLiteral("Kopieren")), &QAction::triggered, this, [this] { CopyClick(); });
  connect(menu.addAction(QStringLiteral("Einfügen")), &QAction::triggered, this, [this] { PasteClick(); });
  ExecMenu(menu, globalPos, PosBandMarks::kBandMenuOffset);
}

void TZRPosBand::CopyClick() {
  // The band only reports the request; the handler tells copy from paste by the second argument, 0
  // here and 1 in PasteClick. Without a handler nothing happens.
  if (OnClipBoard) OnClipBoard(this, 0);
}

void TZRPosBand::PasteClick() {
  if (OnClipBoard) OnClipBoard(this, 1);
}

void TZRPosBand::CopyMenuValue(const QString& caption) {
  QGuiApplication::clipboard()->setText(PosBandMarks::CopyMenuValue(caption));
}

void TZRPosBand::ShowNumberMenu(const QPoint& globalPos) {
  setFocus();
  FPosNr->setFocus();
  QMenu menu(this);
  const QString article = PosBandMarks::ArticleCaption(QString(FValues.Kennung), FValues.PosKonto);
  QAction* articleItem = menu.addAction(article);
  articleItem->setStatusTip(QStringLiteral("Click = Übernahme in das Clipboard!"));
  articleItem->setToolTip(articleItem->statusTip());
  connect(articleItem, &QAction::triggered, this, [this, article] { CopyMenuValue(article); });
  // Disabled because the line is there to be read and has no action behind it.
  menu.addAction(QStringLiteral("Lieferant: ") + FValues.LieferNr.trimmed())->setEnabled(false);
  menu.addSeparator();
  // The caption itself travels to StatusMenuClick, which turns it back into a status number. A
  // caption in this list must therefore also be known to StatusFromCaption.
  for (const QString& caption : PosBandMarks::StatusCaptions())
    connect(menu.addAction(caption), &QAction::triggered, this, [this, caption] { StatusMenuClick(caption); });
  connect(menu.addAction(QStringLiteral("Nachtrag")), &QAction::triggered, this, [this] { MarkSupplement(); });
  connect(menu.addAction(QStringLiteral("Nachtrag rücksetzen")), &QAction::triggered, this,
          [this] { UnmarkSupplement(); });
  ExecMenu(menu, globalPos, PosBandMarks::kNumberMenuOffset);
}

void TZRPosBand::ShowUnitMenu(const QPoint& globalPos) {
  setFocus();
  FEinheit->setFocus();
  QMenu menu(this);
  for (int n = 1; n <= 10; ++n) {
    const QString unit = PbmUnit(n);
    connect(menu.addAction(unit), &QAction::triggered, this, [this, unit] { UnitMenuClick(unit); });
  }
  ExecMenu(menu, globalPos, PosBandMarks::kUnitMenuOffset);
}

// Shared by the unit menu and the typed shortcut keys, so both leave the same state behind.
void TZRPosBand::UnitMenuClick(const QString& unit) {
  FEinheit->setText(unit);
  // Must follow setText, because a line edit clears its modified flag when the text is set by
  // program.
  FEinheit->setModified(true);
  FChanged = true;
  MarkModified(FEinheit);
  if (unit == QLatin1String("%")) OpenPercentagePosition();
}

void TZRPosBand::ShowQuantityMenu(const QPoint& globalPos) {
  const QStringList items =
      PosBandMarks::QuantityMenuItems(QString(FValues.Kennung), FValues.PosKonto, FEinheit->text());
  // Returns before the focus moves, so a click that has no menu to offer leaves the focus where it
  // was.
  if (items.isEmpty()) return;
  setFocus();
  FMenge->setFocus();
  QMenu menu(this);
  for (const QString& item : items) {
    QAction* a = menu.addAction(item);
    // The caption picks the action, and any caption not named here falls through to the
    // calculation group. A new kind of item needs its own branch.
    if (item == QLatin1String("Teilmengen")) {
      a->setStatusTip(QStringLiteral("Teilmengen anzeigen / bearbeiten!"));
      connect(a, &QAction::triggered, this, [this] { OpenPartialQuantities(); });
    } else if (item == QLatin1String("Manuelle Kalkulation")) {
      a->setStatusTip(QStringLiteral("manuelle Kalkulation aufrufen!"));
      connect(a, &QAction::triggered, this, [this] { OpenManualCalculation(); });
    } else if (item == QLatin1String("Lieferantenpreise")) {
      a->setStatusTip(QStringLiteral("Lieferantenpreise auswählen!"));
      connect(a, &QAction::triggered, this, [this] { OpenSupplierPrices(); });
    } else {
      a->setStatusTip(QStringLiteral("Kalk.-Gruppe auswählen!"));
      connect(a, &QAction::triggered, this, [this] { OpenCalcGroup(); });
    }
    a->setToolTip(a->statusTip());
  }
  // The shift grows with the list: three items move the menu up by three item heights, so its
  // lower end lies near the pointer.
  ExecMenu(menu, globalPos, PosBandMarks::kQuantityItemHeight * int(items.size()));
}

// The unit price has no menu of its own; a right click goes straight to the manual calculation.
void TZRPosBand::PriceMouseDown() {
  setFocus();
  FPreis->setFocus();
  OpenManualCalculation();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TZRPosBand::mousePressEvent(QMouseEvent* event) {
  // The order of the tests decides mixed input: a right click opens the menu whatever keys are
  // held, and Ctrl+Alt with the left button starts a drag instead of toggling the mark.
  const Qt::KeyboardModifiers shift = event->modifiers();
  if (event->button() == Qt::RightButton) {
    ShowBandMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() == Qt::LeftButton && (shift & Qt::AltModifier)) {
    StartPosTextDrag(this, DragText());
    return;
  }
  if (event->button() == Qt::LeftButton && (shift & Qt::ControlModifier)) {
    SetMarked(!FMarked);
    return;
  }
  TZRCustomBand::mousePressEvent(event);
}

// Gives the right button in the four edits to the band. Returning true keeps the event from the
// edit; left clicks and events of other widgets go on to the base class.
bool TZRPosBand::eventFilter(QObject* watched, QEvent* event) {
  const bool ownEdit = watched == FPosNr || watched == FEinheit || watched == FMenge || watched == FPreis;
  // The edits' own context menus give way to the band's.
  if (ownEdit && event->type() == QEvent::ContextMenu) return true;
  if (ownEdit && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      const QPoint at = me->globalPosition().toPoint();
      if (watched == FPosNr) ShowNumberMenu(at);
      else if (watched == FEinheit) ShowUnitMenu(at);
      else if (watched == FMenge) {
        // With the unit "%" the quantity has no menu, the click only gives the focus.
        if (FEinheit->text().trimmed() == QLatin1String("%")) FMenge->setFocus();
        else ShowQuantityMenu(at);
      } else {
        // Only the unit price is left here, since ownEdit admits four edits and three are handled
        // above.
        PriceMouseDown();
      }
      return true;
    }
  }
  if (watched == FEinheit && event->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(event);
    // Keys without a single character, such as the arrows, skip the shortcut. When the shortcut
    // applies, the key is consumed and not typed into the unit as well.
    if (ke->text().size() == 1 && UnitKeyPress(ke->text().at(0))) return true;
  }
  return TZRCustomBand::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TZRPosBand::UnitKeyPress(QChar typed) {
  // A key is a shortcut only at the very start of the field. Setting the unit moves the cursor to
  // the end, so the next character is typed normally.
  if (FEinheit->cursorPosition() != 0) return false;
  QString unit;
  if (typed == QLatin1Char('%')) {
    unit = QStringLiteral("%");
  } else if (const std::optional<int> n = PosBandMarks::UnitNumberFromKey(typed, 0)) {
    unit = PbmUnit(*n);
  } else {
    return false;
  }
  UnitMenuClick(unit);
  return true;
}

void TZRPosBand::FireLeiSearch(const QString& text) {
  if (OnLeiSearch) OnLeiSearch(this, text);
}

// Setting key to 0 tells the caller that the key is used up. Short text and unit price are handled
// here first, and what they leave goes to the base class.
void TZRPosBand::EditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  if (sender == FText) {
    if (FShortMode && key == Qt::Key_F3 && PbmOnly(shift, Qt::ControlModifier)) {
      key = 0;
      // For the two store-as windows the band is closed and reopened before the window opens; they
      // then read the position's record again.
      Deactivate(this);
      Activate(this);
      OpenStoreAsMaterial();
      return;
    }
    // Alt+F2 and Shift+F2 are the window's (the position import): only F2 and Ctrl+F2 are the band's.
    if (FShortMode && key == Qt::Key_F2 && (PbmOnly(shift, Qt::NoModifier) || PbmOnly(shift, Qt::ControlModifier))) {
      key = 0;
      if (PbmOnly(shift, Qt::ControlModifier)) {
        Deactivate(this);
        Activate(this);
        OpenStoreAsService();
      } else {
        // Here the order differs: the editor is opened between the two calls, while the band is
        // inactive, and the band is activated afterwards.
        Deactivate(this);
        OpenLongTextEditor();
        Activate(this);
      }
      return;
    }
    // In long text mode Escape leaves the text for the unit price. In short mode it goes on to the
    // base class.
    if (!FShortMode && key == Qt::Key_Escape) {
      key = 0;
      FPreis->setFocus();
      return;
    }
    if (key == Qt::Key_B && (shift & Qt::ControlModifier)) {
      key = 0;
      return;
    }
  } else if (sender == FPreis) {
    // Modifiers are not looked at, so Shift+F9 acts like F9.
    switch (key) {
      case Qt::Key_F7: key = 0; SetFixedPrice(false); return;
      case Qt::Key_F8: key = 0; OpenFixedPrices(); return;
      case Qt::Key_F9: key = 0; OpenManualCalculation(); return;
      default: break;
    }
    // The editor's order overview is reached from the unit price too.
    if (key == Qt::Key_B && (shift & Qt::ControlModifier)) {
      // Calls the base version directly, bypassing this class's BandKeyDown and the base
      // EditKeyDown, with the key still set.
      TZRCustomBand::BandKeyDown(sender, key, shift);
      return;
    }
  }
  TZRCustomBand::EditKeyDown(sender, key, shift);
}

void TZRPosBand::BandKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  // F7 depends on the field: supplier prices in the quantity, the fixed price in the unit price.
  if (sender == FMenge && key == Qt::Key_F7) {
    key = 0;
    OpenSupplierPrices();
    return;
  }
  if (sender == FPosNr && key == Qt::Key_F2 && (shift & Qt::ControlModifier)) {
    key = 0;
    FireLeiSearch(FPosNr->text());
    return;
  }
  // The unit price is absent because EditKeyDown already handles its F9.
  if ((sender == FPosNr || sender == FMenge || sender == FEinheit || sender == FGesamt) && key == Qt::Key_F9) {
    key = 0;
    OpenManualCalculation();
    return;
  }
  // Swallows Ctrl+B in these three fields. The quantity is not among them, so its Ctrl+B reaches
  // the base class.
  if ((sender == FPosNr || sender == FEinheit || sender == FGesamt) && key == Qt::Key_B &&
      (shift & Qt::ControlModifier)) {
    key = 0;
    return;
  }
  TZRCustomBand::BandKeyDown(sender, key, shift);
}

// ---------------------------------------------------------------------------------------------
// Store as service or material

namespace {

// What the store-as windows take over from the band.
struct TPbmStoreAs {
  QStringList Lines;
  PosBandMarks::TStoreAsKey Key;
  double Zeit = 0;
  // Filled in the order of StoreAsNetFields and read by index: 0 wage, 1 material or purchase, 2
  // Fremdleistung, 3 Geraete, 4 Sonstiges. Reordering the names would put amounts into the wrong
  // fields.
  std::array<double, 5> Netto{};
};

}  // namespace

static TPbmStoreAs PbmStoreAsValues(TVAccess* table, int readStatus, int32_t recordPos,
                                    const PosBandMarks::TStoreAsKey& remembered, const QStringList& lines) {
  TPbmStoreAs v;
  v.Lines = lines;
  PosBandMarks::TStoreAsKey record;
  // Without a table or after a failed read, time and amounts stay 0 and record stays empty;
  // StoreAsKey is told so and also gets the remembered key.
  const bool ok = table && readStatus == 0;
  if (ok) {
    record.KommNr = PbmField(table, "KOMMNR");
    record.LosNr = PbmField(table, "LOSNR");
    record.TitelNr = PbmField(table, "TITELNR");
    record.PosNr = PbmField(table, "POSNR");
    const QString k = PbmField(table, "KENNUNG");
    // An empty field becomes a blank, so there is always a character to hand on.
    record.Kennung = k.isEmpty() ? QLatin1Char(' ') : k.at(0);
    v.Zeit = PbmNumber(table, "ZEIT11");
    int i = 0;
    for (const QString& name : PosBandMarks::StoreAsNetFields(false))
      v.Netto[size_t(i++)] = PbmNumber(table, name.toLatin1().constData());
  }
  v.Key = PosBandMarks::StoreAsKey(ok, recordPos, record, remembered);
  return v;
}

// What both store-as windows take from the band: the text lines, the unit, the position's long
// text and the time and wage share.
template <class TWindow>
static void PbmFillStoreAsWindow(TWindow& window, const TPbmStoreAs& v, const QString& unit, TVAccess* rtf,
                                 TVAccess* lines, const QString& project) {
  // Takes the first two lines at most: "A", "B", "C" fills the two description fields with A and
  // B, and C is dropped.
  if (!v.Lines.isEmpty()) window.SetBez1(v.Lines.at(0));
  if (v.Lines.size() > 1) window.SetBez2(v.Lines.at(1));
  window.SetEinheit(unit);
  window.LoadPosition(rtf, lines, project, v.Key.PosNr, v.Key.TitelNr, v.Key.LosNr, v.Key.Kennung);
  window.SetZeit(v.Zeit);
  window.SetLohn(v.Netto[0]);
}

void TZRPosBand::OpenStoreAsService() {
  // Collected before the reread, so the fallback key holds what the band knew, whatever the read
  // does.
  PosBandMarks::TStoreAsKey remembered{ProjectNumber(), FValues.LotNr, FValues.TitleNr, FValues.PosNr,
                                       FValues.Kennung};
  const int read = RereadRecord();
  // A position not yet inserted has no record to fail on, so its status counts as 0 and the values
  // come from the table's current buffer.
  const TPbmStoreAs v = PbmStoreAsValues(FTable, FRecordPos == 0 ? 0 : read, FRecordPos, remembered,
                                         FText->toPlainText().split(QLatin1Char('\n')));
  TPosInLeistung window(this);
  PbmFillStoreAsWindow(window, v, FEinheit->text(), FRTFTable, FLineTable, ProjectNumber());
  window.SetMaterial(v.Netto[1]);
  window.SetFremdleistung(v.Netto[2]);
  window.SetGeraete(v.Netto[3]);
  window.SetSonstiges(v.Netto[4]);
  window.exec();
}

void TZRPosBand::OpenStoreAsMaterial() {
  PosBandMarks::TStoreAsKey remembered{ProjectNumber(), FValues.LotNr, FValues.TitleNr, FValues.PosNr,
                                       FValues.Kennung};
  const int read = RereadRecord();
  const TPbmStoreAs v = PbmStoreAsValues(FTable, FRecordPos == 0 ? 0 : read, FRecordPos, remembered,
                                         FText->toPlainText().split(QLatin1Char('\n')));
  TPosInMaterial window(this);
  PbmFillStoreAsWindow(window, v, FEinheit->text(), FRTFTable, FLineTable, ProjectNumber());
  // Beyond the common part a material takes only the purchase share; the amounts at index 2 to 4
  // are not used.
  window.SetEinkauf(v.Netto[1]);
  window.exec();
}

// ---------------------------------------------------------------------------------------------
// Clipboard line and drag text

QString TZRPosBand::GetClipboardLine() const {
  // In short mode the text control holds the short text and may have unsaved typing. Otherwise it
  // shows the long text, so the stored short lines are used.
  const QStringList lines = FShortMode ? FText->toPlainText().split(QLatin1Char('\n')) : FValues.ShortLines;
  return TPosClipboardLine::Build(FRecordPos, FPosNr->text(), FMenge->AsFloat(), FPreis->AsFloat(), FEinheit->text(),
                                  lines);
}

QString TZRPosBand::DragText() const {
  const QStringList lines = FShortMode ? FText->toPlainText().split(QLatin1Char('\n')) : FValues.ShortLines;
  // Passes the amounts as displayed, unlike the clipboard line, which takes numbers. The total is
  // left out only when it is placed in the band but not visible.
  return PosDragText(FPosNr->text(), FMenge->text(), FEinheit->text(), lines, FPreis->text(),
                     FGesamt->isVisible() || !FGesamt->parentWidget() ? FGesamt->text() : QString());
}

bool TZRPosBand::PasteClipboardLine(const QString& line) {
  TPosClipboardLine l;
  // Both conditions are checked before anything is changed, so a foreign clipboard text leaves the
  // band as it was.
  if (!TPosClipboardLine::Parse(line, l) || !FTable) return false;
  // Kept because the source record is read into the band's own table next; ReadPosition gets this
  // number along with that record.
  const QString ownNumber = FPosNr->text();
  FLoading = true;
  FMenge->SetAsFloat(l.Menge);
  FPreis->SetAsFloat(l.EPreis);
  FEinheit->setText(l.Einheit);
  FLoading = false;
  FValues.ShortLines << l.Line1 << l.Line2;

  // The source counts only when its record still is this line's position.
  TPosClipboardPaste paste(*FTable);
  const bool readable = paste.ReadSource(l);
  if (readable) {
    ReadPosition(FTable, ownNumber);
    // The record's own short text: the line cuts a text holding ";".
    SetShortText(FTable->FieldText(FTable->FieldNumber(QStringLiteral("POSBEZ1"))),
                 FTable->FieldText(FTable->FieldNumber(QStringLiteral("POSBEZ2"))));
  }
  SetShortMode(FShortMode);
  if (readable) {
    const QString kind = PbmField(FTable, "KENNUNG");
    const QString ownProject = FProjectNumber;
    // TransferLongText takes no project number, so the member is switched to the source's project
    // for this one call. It must be back before Save, which has to run for the band's own project.
    FProjectNumber = paste.SourceKommNr();
    TransferLongText(FRTFTable, FLineTable, kind.isEmpty() ? QLatin1Char(' ') : kind.at(0), paste.SourceLosNr(),
                     paste.SourceTitelNr(), paste.SourcePosNr(), true);
    FProjectNumber = ownProject;
    if (!FShortMode) ShowLongText();
  }
  FChanged = true;
  // The position must be stored before its sub-records are copied, and without a record position
  // there is nothing to attach them to.
  if (Save() != 0 || FRecordPos == 0) return false;
  if (readable && PositionContr()) {
    // The table last served to read the source, so the band's own record is fetched again before
    // CopySub is given the table.
    RereadRecord();
    for (int table : {5, 6}) {
      const int status = PositionContr()->CopySub(table, *FTable, paste.SourcePosNr(), paste.SourceTitelNr(),
                                                  paste.SourceLosNr(), paste.SourceKommNr());
      // Status 0, 4 and 9 let the loop go on. Any other shows the error and returns false,
      // although the position itself is already saved by then.
      if (status != 0 && status != 9 && status != 4) {
        Messages::ShowError(SaveFailedText(status));
        return false;
      }
    }
  }
  return true;
}

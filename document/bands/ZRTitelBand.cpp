/*
 * Adds to the shared numbered band what belongs to a title alone. The overridden steps exchange
 * lot, surcharge and alternative state between the record buffer and the band's members, while
 * number, text and walk run in TZRNumberedBand, steered by kTitelKind. A right click on the number
 * re-reads the record, lays the typed values over it and opens the menu; its surcharge entry runs
 * TTitelZuAb and takes the values over into members only. Other bands of the page use the same
 * table buffer, so a method that needs this title's fields has to read the record first.
 */
#include "ZRTitelBand.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "BandNumbering.h"
#include "DateTimeUtil.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "NumberedBandWalk.h"
#include "PosBandForm.h"
#include "PosClipboard.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRPosBand.h"

namespace {

// The initialiser is positional: a member added to or moved within TNumberedBandKind shifts the
// values after it. T_BEZ1 and T_BEZ2 are also written by name in RefreshFromRecord, so a renamed
// column has to change in both places.
const TNumberedBandKind kTitelKind{
    QLatin1Char('T'),
    QStringLiteral("Titel"),
    QStringLiteral("TitelNr"),
    10,
    QStringLiteral("TitelText"),
    102,
    "TITELNR",
    true,
    {"T_BEZ1", "T_BEZ2"},
    50,
    nullptr,  // no warning: the fields cut a longer second line
    0,
    11,
    11,
    QStringLiteral("Titelnummer"),
    QStringLiteral("Der neue Titel konnte nicht gespeichert werden.\r\n"),
    QStringLiteral("Der neu erstellte Titel konnte nicht gespeichert werden.\r\n"),
    &BandNumbering::RenumberTitle,
};

// A null table reads as an empty string. The text comes back untrimmed, which is why the callers
// trim before they compare or convert it.
QString TitelField(TVAccess* t, const char* name) { return t ? t->FieldValue(QString::fromLatin1(name)) : QString(); }
void TitelPut(TVAccess* t, const char* name, const QString& value) {
  if (t) t->SetFieldValue(QString::fromLatin1(name), value);
}
// Decodes straight from the record buffer. A missing table or column gives 0, which the band
// treats as a title without surcharge.
double TitelNumber(TVAccess* t, const char* name) {
  const TVAField* f = t ? t->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? TVAFieldCodec::ToDouble(*f, t->Buffer(), t->BufferCapacity()) : 0;
}
// A Real6 field is encoded in place, provided that its six bytes end inside the buffer: offset 120
// needs a capacity of at least 126, and with 125 the value takes the text path. Other field types
// go through the text path too, and an unknown field is left out silently.
void TitelPutNumber(TVAccess* t, const char* name, double value) {
  const TVAField* f = t ? t->FindField(QString::fromLatin1(name)) : nullptr;
  if (!f) return;
  if (f->Type == TVAFieldType::Real6 && f->Offset + 6 <= t->BufferCapacity())
    TVAFieldCodec::EncodeReal6(value, t->Buffer() + f->Offset);
  else
    t->SetFieldValue(QString::fromLatin1(name), TVAFieldCodec::FormatNumber(value, 15));
}

}  // namespace

// --- TTitelZuAb ----------------------------------------------------------------------------

TTitelZuAb::TTitelZuAb(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Titel-Zu/Abschlag"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  TitelNrLabel = new QLabel(this);
  TitelNrLabel->setObjectName(QStringLiteral("TitelNrLabel"));
  ZRTitelzuschlag = new TZRNumEdit(this);
  ZRTitelzuschlag->setObjectName(QStringLiteral("ZRTitelzuschlag"));
  ZRTitelzuschlag->SetDataType(ZRNumber::pftReal);
  ZRTitelzuschlag->SetPictureMask(QStringLiteral("#,###,###.##"));
  // Twelve is the length of the mask itself: 1,234,567.89 just fits.
  ZRTitelzuschlag->setMaxLength(12);
  ZRTitelzuschlag->setAlignment(Qt::AlignRight);
  RBProz = new QRadioButton(QStringLiteral("Prozent"), this);
  RBProz->setToolTip(QStringLiteral("Zu.-Abschlag in Prozent"));
  RBProz->setChecked(true);
  // Radio buttons with the same parent exclude each other by default, so these two need no button
  // group. A further radio button placed directly on this dialog would join them.
  RBWert = new QRadioButton(QStringLiteral("Wert"), this);
  RBWert->setToolTip(QStringLiteral("Zu.-Abschlag in DM oder EURO"));
  OKButton = new QPushButton(QStringLiteral("&OK"), this);
  ESCButton = new QPushButton(QStringLiteral("&Abbrechen"), this);
  OKButton->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Titel-Nr.:"), TitelNrLabel);
  form->addRow(QStringLiteral("Zuschlag / Abschlag:"), ZRTitelzuschlag);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(RBProz);
  kinds->addWidget(RBWert);
  kinds->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(ESCButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(kinds);
  all->addLayout(buttons);
  // Ties the dialog to the size its layout asks for: it follows a longer title number but cannot
  // be resized by the user.
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKButton, &QPushButton::clicked, this, &TTitelZuAb::TButtonSaveClick);
  connect(ESCButton, &QPushButton::clicked, this, &TTitelZuAb::TButtonESCClick);
}

QString TTitelZuAb::TitelNr() const { return TitelNrLabel->text(); }
void TTitelZuAb::SetTitelNr(const QString& number) { TitelNrLabel->setText(number); }
bool TTitelZuAb::AufAbProz() const { return RBProz->isChecked(); }
void TTitelZuAb::SetAufAbProz(bool percent) {
  // With percent false this call has no effect while RBProz is the checked one, because Qt does
  // not uncheck the checked button of an exclusive set. The next line then checks RBWert, and that
  // releases RBProz.
  RBProz->setChecked(percent);
  RBWert->setChecked(!percent);
}
double TTitelZuAb::AAWert() const { return ZRTitelzuschlag->AsFloat(); }
void TTitelZuAb::SetAAWert(double value) { ZRTitelzuschlag->SetAsFloat(value); }

// EditSurcharge looks at SaveOK and not at the result of exec(). The flag is not cleared again, so
// a dialog object is good for one run.
void TTitelZuAb::TButtonSaveClick() {
  SaveOK = true;
  accept();
}
void TTitelZuAb::TButtonESCClick() { reject(); }

void TTitelZuAb::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centres the client area on the free part of the screen: with 1920 x 1040 available and a
  // dialog of 300 x 160 the centres are (959, 519) and (149, 79), so it moves to (810, 440).
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  ZRTitelzuschlag->setFocus();
}

// --- TZRTitelBand --------------------------------------------------------------------------

TZRTitelBand::TZRTitelBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRNumberedBand(page, positionContr, pageSize, kTitelKind) {
  // Needs FNumber and FNumberPlace, which the base constructor has set up by now.
  CreateMarker();
  FNumber->installEventFilter(this);
  FMenu = new QMenu(this);
}

TZRTitelBand::~TZRTitelBand() {
  // A marker the form had no field for was never given a parent (the base deletes the edits).
  if (FMarker && !FMarker->parentWidget()) delete FMarker;
}

// The marker is made in any case, so the other methods can use FMarker without a null check. If
// the number edit has no parent, the marker stays without one as well and the destructor has to
// delete it.
void TZRTitelBand::CreateMarker() {
  FMarker = new QLabel(QStringLiteral("A"), nullptr);
  FMarker->setObjectName(QStringLiteral("SurchargeMarker"));
  FMarker->setToolTip(QStringLiteral("Titelzu-/abschlag vorhanden"));
  QPalette blue = FMarker->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  FMarker->setPalette(blue);
  FMarker->hide();
  if (!FNumber->parentWidget()) return;
  const QRect place = FNumberPlace.Rect;
  FMarker->setParent(this);
  FMarker->setFont(FNumberPlace.Font);
  // Only the position lasts, since adjustSize then shrinks the label to its letter. A field at x
  // 10 and 60 wide gives x -8, so the marker goes behind the field, to 69 + 3 = 72.
  FMarker->setGeometry(place.left() - 18, place.top(), place.width(), place.height());
  FMarker->adjustSize();
  // A number field at the band's left edge leaves no room in front of it: the marker goes
  // behind the field instead of outside the band, where nobody would see it.
  if (FMarker->x() < 0) FMarker->move(place.right() + 3, place.top());
  FMarker->hide();
  FMarker->raise();
}

// A label without parent would open as a window of its own, hence the parent check. A discount is
// negative and shows the marker too.
void TZRTitelBand::ShowMarker() { FMarker->setVisible(FMarker->parentWidget() && FSurcharge != 0); }

// Does not mark the band as modified; a caller that wants the values stored has to do so, as
// EditSurcharge does.
void TZRTitelBand::SetSurcharge(double value, bool percent) {
  FSurcharge = value;
  FPercent = percent;
  ShowMarker();
}

void TZRTitelBand::PrepareNewRecord(TVAccess& table, const QString& projectNumber) {
  TZRCustomPage* page = Page();
  // The search starts from the page's current record; without a page it starts from position 0.
  const BandNumbering::TTitleStart start = BandNumbering::TitleStart(table, page ? page->CurrentPos : 0);
  const BandNumbering::TFreeNumber found =
      BandNumbering::FindFreeTitleNumber(table, projectNumber, start.Lot, start.Candidate);
  if (found.Refused) Messages::ShowError(BandNumbering::TitleNumberTooLongMessage());
  // Both searches work on this table, so the buffer may be cleared only after them. The fields
  // below then start from an empty record.
  table.ClearBuffer();
  TitelPut(&table, "KOMMNR", TForm_Controll::LeftJustify(projectNumber, 10));
  TitelPut(&table, "LOSNR", TForm_Controll::LeftJustify(start.Lot, 2));
  // Kept trimmed, the same form ShowOwnFields gives it, although the record holds it padded to two
  // places.
  FLot = start.Lot.trimmed();
  TitelPut(&table, "TITELNR", TForm_Controll::JustifyKey(found.Number, 10));
  // A title carries the key form of an empty position number.
  TitelPut(&table, "POSNR", TForm_Controll::JustifyKey(QString(), 10));
  TitelPut(&table, "KZ", QStringLiteral("T"));
  TitelPut(&table, "ART", QStringLiteral("0"));
}

void TZRTitelBand::ShowOwnFields(TVAccess& table, int32_t pos) {
  // A band without a record keeps the lot PrepareNewRecord found.
  if (pos != 0) FLot = TitelField(&table, "LOSNR").trimmed();
  FSurcharge = TitelNumber(&table, "T_AUFAB1");
  // Only the exact word "True" means percent; an empty or different text means a plain value.
  // PutOwnFields writes the same spelling, so change both together.
  FPercent = TitelField(&table, "T_AufAbProz1").trimmed() == QLatin1String("True");
  ShowMarker();
  SetAlternative(TitelField(&table, "T_STATUS").trimmed().toInt());
}

int TZRTitelBand::InitRecord(TVAccess* table) {
  // The new title's number counts as loaded from now on (the surcharge dialog shows it).
  if (table || FTable) FLoadedNr = TypedNumber();
  return TZRNumberedBand::InitRecord(table);
}

// Relies on FLot, so PrepareNewRecord or ShowOwnFields has to run first.
bool TZRTitelBand::TypedNumberExists() {
  return NumberExists(QLatin1Char('T'), FProjectNumber, FLot, TypedNumber(), QString());
}

// The band writes its surcharge only when it is saved.
void TZRTitelBand::PutOwnFields(TVAccess& t) {
  TitelPutNumber(&t, "T_AUFAB1", FSurcharge);
  TitelPut(&t, "T_AufAbProz1", FPercent ? QStringLiteral("True") : QStringLiteral("False"));
}

// The walk moved the inserted title's record: its fields are written again before the update.
int TZRTitelBand::StoreInserted(TVAccess& t, int status, const QString&) {
  // A status other than 0 from the steps before skips the update and leads straight to the
  // message.
  if (status == 0) {
    PutFields(t);
    status = t.Update();
  }
  if (status == 0) return 0;
  Messages::ShowError(QStringLiteral("Der Titel konnte nicht gespeichert werden, da die\r\nTitelnummer \"") +
                      TypedNumber() + QStringLiteral("\" bereits vergeben wurde."));
  // Asks relative to the band, so the answer does not depend on the page being shown. An edit
  // without a place on the form gets no focus.
  if (FNumber->isVisibleTo(this)) FNumber->setFocus();
  SaveErrorReported();
  return status;
}

// The page's positions show their new numbers; the band counts as changed.
void TZRTitelBand::WalkDone() {
  if (FTable) RefreshNumbers(FTable);
  FChanged = true;
}

void TZRTitelBand::RenumberTitle() { RenumberNumbered(); }

// Reads each stored position band's record again through the shared table. Afterwards the buffer
// holds the last position read, not the title. A band without record is skipped, and a failed read
// leaves the shown number as it is.
void TZRTitelBand::RefreshNumbers(TVAccess* table) {
  TZRCustomPage* page = Page();
  if (!page || !table) return;
  for (TZRCustomBand* band : page->Bands) {
    auto* pos = qobject_cast<TZRPosBand*>(band);
    if (!pos || pos->RecordPosition() == 0 || !pos->NumberEdit()) continue;
    table->SetPosition(pos->RecordPosition());
    if (table->GetDirect() == 0) pos->NumberEdit()->setText(TitelField(table, "POSNR").trimmed());
  }
}

bool TZRTitelBand::PasteClipboardLine(const QString& line, bool mark) { return PasteNumberedLine(line, mark); }

// State 0 removes the label and state 1 creates it once and then reuses it. Any other state is
// only remembered and leaves the label alone.
void TZRTitelBand::SetAlternative(int state) {
  FAlternative = state;
  if (state == 0) {
    delete FAlternativeLabel;
    FAlternativeLabel = nullptr;
  } else if (state == 1) {
    if (!FAlternativeLabel) {
      FAlternativeLabel = new QLabel(QStringLiteral("alternativ"), this);
      FAlternativeLabel->setObjectName(QStringLiteral("AlternativeLabel"));
      FAlternativeLabel->setFont(QFont(QStringLiteral("Arial"), 7));
      FAlternativeLabel->adjustSize();
    }
    FAlternativeLabel->move(FNumber->x(), FNumber->y() + 14);
    FAlternativeLabel->show();
    resize(width(), 32);
  }
}

// The record is read first and the edits are laid over it, so the menu shows the number as typed.
// If the read fails, nothing is put into the buffer.
void TZRTitelBand::RefreshFromRecord() {
  if (!FTable || FRecordPos == 0) return;
  FTable->SetPosition(FRecordPos);
  FLastStatus = FTable->GetDirect();
  if (FLastStatus != 0) return;
  TitelPut(FTable, "TITELNR", TForm_Controll::JustifyKey(TypedNumber(), 10));
  QString line1, line2;
  NumberedBand::TextLines(FText, line1, line2);
  // An empty line in the edit keeps the stored text instead of blanking it.
  if (!line1.trimmed().isEmpty()) TitelPut(FTable, "T_BEZ1", line1.trimmed());
  if (!line2.trimmed().isEmpty()) TitelPut(FTable, "T_BEZ2", line2.trimmed());
  SetAlternative(TitelField(FTable, "T_STATUS").trimmed().toInt());
}

void TZRTitelBand::ShowTitleMenu(const QPoint& globalPos) {
  FMenu->clear();
  // Takes the number from the buffer, which is this title's only after RefreshFromRecord; the
  // event filter calls that first.
  const QString number = FTable && FRecordPos != 0 ? TitelField(FTable, "TITELNR").trimmed() : TypedNumber();
  FMenu->addAction(QStringLiteral("Titel: ") + number);
  FMenu->addSeparator();
  FMenu->addAction(QStringLiteral("Titel-Zu/Abschlag"), this, [this] { EditSurcharge(); });
  FMenu->addSeparator();
  auto alternative = [this](bool set) {
    if (OnAlternativTitel) OnAlternativTitel(this, FRecordPos, set);
  };
  auto supplement = [this](bool set) {
    // Position and handler are looked up when the entry is chosen, not when the menu is built.
    if (OnTitelNachtrag) OnTitelNachtrag(this, FTable ? FTable->Position() : FRecordPos, set);
  };
  // The helper is captured by value because popup() returns at once: when the user chooses, the
  // local variable is long gone.
  FMenu->addAction(QStringLiteral("Alternativtitel setzen"), this, [alternative] { alternative(true); });
  FMenu->addAction(QStringLiteral("Alternativtitel zurücksetzen"), this, [alternative] { alternative(false); });
  FMenu->addAction(QStringLiteral("Nachtrag setzen"), this, [supplement] { supplement(true); });
  FMenu->addAction(QStringLiteral("Nachtrag zurücksetzen"), this, [supplement] { supplement(false); });
  FMenu->popup(globalPos - QPoint(0, 50));
}

bool TZRTitelBand::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FNumber && event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::RightButton) {
      RefreshFromRecord();
      setFocus();
      FNumber->setFocus();
      ShowTitleMenu(e->globalPosition().toPoint());
      // Swallows the press, so the number edit does not handle the right button itself.
      return true;
    }
  }
  return TZRCustomBand::eventFilter(watched, event);
}

void TZRTitelBand::EditSurcharge() {
  TTitelZuAb dialog(window());
  // Shows the loaded number, not one being typed at the moment.
  dialog.SetTitelNr(FLoadedNr);
  dialog.SetAAWert(FSurcharge);
  dialog.SetAufAbProz(FPercent);
  dialog.exec();
  if (dialog.SaveOK) {
    SetSurcharge(dialog.AAWert(), dialog.AufAbProz());
    // OK counts as a change even if the values stayed the same.
    SetModified();
  }
}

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

const QString kTitelBandKey = QStringLiteral("Titel");
constexpr int kTitelTextWidth = 50;

QString TitelField(TVAccess* t, const char* name) { return t ? t->FieldValue(QString::fromLatin1(name)) : QString(); }
void TitelPut(TVAccess* t, const char* name, const QString& value) {
  if (t) t->SetFieldValue(QString::fromLatin1(name), value);
}
double TitelNumber(TVAccess* t, const char* name) {
  const TVAField* f = t ? t->FindField(QString::fromLatin1(name)) : nullptr;
  return f ? TVAFieldCodec::ToDouble(*f, t->Buffer(), t->BufferCapacity()) : 0;
}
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
  ZRTitelzuschlag->setMaxLength(12);
  ZRTitelzuschlag->setAlignment(Qt::AlignRight);
  RBProz = new QRadioButton(QStringLiteral("Prozent"), this);
  RBProz->setToolTip(QStringLiteral("Zu.-Abschlag in Prozent"));
  RBProz->setChecked(true);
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
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKButton, &QPushButton::clicked, this, &TTitelZuAb::TButtonSaveClick);
  connect(ESCButton, &QPushButton::clicked, this, &TTitelZuAb::TButtonESCClick);
}

QString TTitelZuAb::TitelNr() const { return TitelNrLabel->text(); }
void TTitelZuAb::SetTitelNr(const QString& number) { TitelNrLabel->setText(number); }
bool TTitelZuAb::AufAbProz() const { return RBProz->isChecked(); }
void TTitelZuAb::SetAufAbProz(bool percent) {
  RBProz->setChecked(percent);
  RBWert->setChecked(!percent);
}
double TTitelZuAb::AAWert() const { return ZRTitelzuschlag->AsFloat(); }
void TTitelZuAb::SetAAWert(double value) { ZRTitelzuschlag->SetAsFloat(value); }

void TTitelZuAb::TButtonSaveClick() {
  SaveOK = true;
  accept();
}
void TTitelZuAb::TButtonESCClick() { reject(); }

void TTitelZuAb::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  ZRTitelzuschlag->setFocus();
}

// --- TZRTitelBand --------------------------------------------------------------------------

TZRTitelBand::TZRTitelBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRNumberedBand(page, positionContr, pageSize) {
  Kind = QLatin1Char('T');
  NumberedBand::ApplyBandLook(this, page, pageSize, kTitelBandKey);
  SetBandTop(2000);
  CreateControls();
}

TZRTitelBand::~TZRTitelBand() {
  // A marker the form had no field for was never given a parent (the base deletes the edits).
  if (FMarker && !FMarker->parentWidget()) delete FMarker;
}

void TZRTitelBand::CreateControls() {
  const TZRPageSizeController* size = PageSizeController();
  PosBandForm::TFieldPlace place;

  FNumber = new TZREdit(nullptr);
  FNumber->setObjectName(QStringLiteral("TitelNr"));
  FNumber->SetMaxLength(10);
  FMarker = new QLabel(QStringLiteral("A"), nullptr);
  FMarker->setObjectName(QStringLiteral("SurchargeMarker"));
  FMarker->setToolTip(QStringLiteral("Titelzu-/abschlag vorhanden"));
  QPalette blue = FMarker->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  FMarker->setPalette(blue);
  FMarker->hide();
  if (PosBandForm::FieldIn(size, kTitelBandKey, QStringLiteral("TitelNr"), place)) {
    FNumber->setParent(this);
    NumberedBand::ApplyFieldPlace(FNumber, place);
    FNumberPlace = {place.Rect, place.Font, place.FontPixels};
    FMarker->setParent(this);
    FMarker->setFont(place.Font);
    FMarker->setGeometry(place.Rect.left() - 18, place.Rect.top(), place.Rect.width(), place.Rect.height());
    FMarker->adjustSize();
    // A number field at the band's left edge leaves no room in front of it: the marker goes
    // behind the field instead of outside the band, where nobody would see it.
    if (FMarker->x() < 0) FMarker->move(place.Rect.right() + 3, place.Rect.top());
    FMarker->hide();
  }
  RouteBandKeys(FNumber);
  FNumber->installEventFilter(this);
  connect(FNumber, &QLineEdit::textEdited, this, [this] { NumberChange(); });
  CreateTextEdit(kTitelBandKey, QStringLiteral("TitelText"), 102);
  FMarker->raise();

  FMenu = new QMenu(this);
}

void TZRTitelBand::ScaleControls(int scaleY, int scaleX) {
  if (scaleX == 0) return;
  ScaleEdits(double(scaleY) / double(scaleX), 11, 11);
}

void TZRTitelBand::CheckHeight() { CheckFormHeight(kTitelBandKey); }

void TZRTitelBand::ShowMarker() { FMarker->setVisible(FMarker->parentWidget() && FSurcharge != 0); }

void TZRTitelBand::SetSurcharge(double value, bool percent) {
  FSurcharge = value;
  FPercent = percent;
  ShowMarker();
}

void TZRTitelBand::ShowText(const QString& line1, const QString& line2) {
  QStringList lines;
  if (!line1.trimmed().isEmpty()) lines << line1.trimmed();
  if (!line2.trimmed().isEmpty()) lines << line2.trimmed();
  {
    const QSignalBlocker quiet(FText);
    FText->setPlainText(lines.join(QLatin1Char('\n')));
  }
  FText->TrimText();
  // The edit measured the loaded text while its signals were held back: its height is taken
  // here.
  FText->RequestResize();
  TextResize(FText->RequestedHeight());
}

void TZRTitelBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
  if (!table) return;
  if (pos == 0) {
    TZRCustomPage* page = Page();
    const BandNumbering::TTitleStart start = BandNumbering::TitleStart(*table, page ? page->CurrentPos : 0);
    const BandNumbering::TFreeNumber found =
        BandNumbering::FindFreeTitleNumber(*table, projectNumber, start.Lot, start.Candidate);
    if (found.Refused) Messages::ShowError(BandNumbering::TitleNumberTooLongMessage());
    table->ClearBuffer();
    TitelPut(table, "KOMMNR", TForm_Controll::LeftJustify(projectNumber, 10));
    TitelPut(table, "LOSNR", TForm_Controll::LeftJustify(start.Lot, 2));
    FLot = start.Lot.trimmed();
    TitelPut(table, "TITELNR", TForm_Controll::JustifyKey(found.Number, 10));
    TitelPut(table, "POSNR", TForm_Controll::JustifyKey(QString(), 10));
    TitelPut(table, "KZ", QStringLiteral("T"));
    TitelPut(table, "ART", QStringLiteral("0"));
  } else {
    table->SetPosition(pos);
    FLastStatus = table->GetDirect();
  }
  if (pos != 0) FLot = TitelField(table, "LOSNR").trimmed();
  FLoadedNr = TitelField(table, "TITELNR").trimmed();
  {
    const QSignalBlocker quiet(FNumber);
    FNumber->setText(FLoadedNr);
  }
  ShowText(TitelField(table, "T_BEZ1"), TitelField(table, "T_BEZ2"));
  FSurcharge = TitelNumber(table, "T_AUFAB1");
  FPercent = TitelField(table, "T_AufAbProz1").trimmed() == QLatin1String("True");
  FRenumber = false;
  ShowMarker();
  SetAlternative(TitelField(table, "T_STATUS").trimmed().toInt());
}

void TZRTitelBand::WriteText(TVAccess* table, bool always) {
  QString line1, line2;
  NumberedBand::TextLines(FText, line1, line2);
  const BandNumbering::TTextFields f = BandNumbering::SplitText(line1, line2, kTitelTextWidth);
  // The fields hold 50 characters; a longer second line is cut by the field.
  if (!f.Line1.isEmpty()) TitelPut(table, "T_BEZ1", f.Line1);
  if (always || f.WriteLine2) TitelPut(table, "T_BEZ2", f.Line2.left(kTitelTextWidth));
}

int TZRTitelBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  InitNumberedRecord(t, QLatin1Char('T'));
  TitelPut(t, "TITELNR", TForm_Controll::JustifyKey(TypedNumber(), 10));
  FLoadedNr = TypedNumber();
  WriteText(t, false);
  return 0;
}

int TZRTitelBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0 || !FTable) return status;
  TVAccess& t = *FTable;
  QString stored;
  if (FRecordPos != 0) {
    t.SetPosition(FRecordPos);
    status = t.GetDirect();
    if (status != 0) return FLastStatus = status;
    stored = TitelField(&t, "TITELNR").trimmed();
  } else {
    stored = FLoadedNr;
  }
  auto numberTaken = [this](const QString& lead) {
    return lead + QStringLiteral("Die Titelnummer \"") + TypedNumber() +
           QStringLiteral("\" ist bereits vorhanden.\r\nBitte vergeben Sie eine eindeutige Titelnummer.");
  };
  auto putFields = [this, &t] {
    TitelPut(&t, "TITELNR", TForm_Controll::JustifyKey(TypedNumber(), 10));
    TitelPut(&t, "POSNR", QString(10, QLatin1Char(' ')));
    WriteText(&t, true);
    TitelPutNumber(&t, "T_AUFAB1", FSurcharge);
    TitelPut(&t, "T_AufAbProz1", FPercent ? QStringLiteral("True") : QStringLiteral("False"));
  };

  if (FRecordPos == 0) {
    const bool exists =
        TypedNumber() != stored && NumberExists(QLatin1Char('T'), FProjectNumber, FLot, TypedNumber(), QString());
    status = InsertNewNumbered(
        t, stored, exists,
        {numberTaken, QStringLiteral("Der neue Titel konnte nicht gespeichert werden.\r\n"),
         QStringLiteral("Der neu erstellte Titel konnte nicht gespeichert werden.\r\n")},
        [&] { TitelPut(&t, "TITELNR", TForm_Controll::JustifyKey(stored, 10)); });
    if (status != 0) return FLastStatus = status;
    FRenumber = true;
    RenumberTitle();
    t.SetPosition(FRecordPos);
    status = t.GetDirect();
    if (status == 0) {
      putFields();
      status = t.Update();
    }
    if (status != 0) {
      Messages::ShowError(QStringLiteral("Der Titel konnte nicht gespeichert werden, da die\r\nTitelnummer \"") +
                          TypedNumber() + QStringLiteral("\" bereits vergeben wurde."));
      if (FNumber->isVisibleTo(this)) FNumber->setFocus();
      SaveErrorReported();
    }
    FLoadedNr = TitelField(&t, "TITELNR").trimmed();
    return FLastStatus = status;
  }

  // A stored title: its own record and the walk that carries a new number to its records are
  // one transaction, so a walk that cannot be done leaves the title's old number too.
  const NumberedBand::TStoredSaveOutcome out =
      SaveStoredNumbered(t, stored, numberTaken(QString()), putFields, [this] { return RunTitleWalk(); },
                         [this](const BandNumbering::TRenumberResult& r) { FinishTitleWalk(r); });
  if (out.Finished) FLoadedNr = TypedNumber();
  return FLastStatus = out.Status;
}

BandNumbering::TRenumberResult TZRTitelBand::RunTitleWalk() {
  return RunNumberWalk([this](const BandNumbering::TProgress& progress) {
    return BandNumbering::RenumberTitle(*FTable, *PositionContr(), FRecordPos, TypedNumber(), progress);
  });
}

void TZRTitelBand::FinishTitleWalk(const BandNumbering::TRenumberResult& r) {
  FRenumber = false;
  if (FTable) RefreshNumbers(FTable);
  if (FTable && FRecordPos != 0) {
    FTable->SetPosition(FRecordPos);
    FLastStatus = FTable->GetDirect();
  }
  FChanged = true;
  for (const QString& m : r.Messages) Messages::ShowError(m);
}

void TZRTitelBand::RenumberTitle() {
  if (!FRenumber) return;
  const BandNumbering::TRenumberResult r = RunTitleWalk();
  if (r.TooLong && FTable && FRecordPos != 0) {
    FTable->SetPosition(FRecordPos);
    if (FTable->GetDirect() == 0) FNumber->setText(TitelField(FTable, "TITELNR").trimmed());
  }
  FinishTitleWalk(r);
}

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

void TZRTitelBand::RefreshFromRecord() {
  if (!FTable || FRecordPos == 0) return;
  FTable->SetPosition(FRecordPos);
  FLastStatus = FTable->GetDirect();
  if (FLastStatus != 0) return;
  TitelPut(FTable, "TITELNR", TForm_Controll::JustifyKey(TypedNumber(), 10));
  QString line1, line2;
  NumberedBand::TextLines(FText, line1, line2);
  if (!line1.trimmed().isEmpty()) TitelPut(FTable, "T_BEZ1", line1.trimmed());
  if (!line2.trimmed().isEmpty()) TitelPut(FTable, "T_BEZ2", line2.trimmed());
  SetAlternative(TitelField(FTable, "T_STATUS").trimmed().toInt());
}

void TZRTitelBand::ShowTitleMenu(const QPoint& globalPos) {
  FMenu->clear();
  const QString number = FTable && FRecordPos != 0 ? TitelField(FTable, "TITELNR").trimmed() : TypedNumber();
  FMenu->addAction(QStringLiteral("Titel: ") + number);
  FMenu->addSeparator();
  FMenu->addAction(QStringLiteral("Titel-Zu/Abschlag"), this, [this] { EditSurcharge(); });
  FMenu->addSeparator();
  auto alternative = [this](bool set) {
    if (OnAlternativTitel) OnAlternativTitel(this, FRecordPos, set);
  };
  auto supplement = [this](bool set) {
    if (OnTitelNachtrag) OnTitelNachtrag(this, FTable ? FTable->Position() : FRecordPos, set);
  };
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
      return true;
    }
  }
  return TZRCustomBand::eventFilter(watched, event);
}

void TZRTitelBand::EditSurcharge() {
  TTitelZuAb dialog(window());
  dialog.SetTitelNr(FLoadedNr);
  dialog.SetAAWert(FSurcharge);
  dialog.SetAufAbProz(FPercent);
  dialog.exec();
  if (dialog.SaveOK) {
    SetSurcharge(dialog.AAWert(), dialog.AufAbProz());
    SetModified();
  }
}

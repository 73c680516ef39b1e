#include "ZRLosBand.h"

#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "BandNumbering.h"
#include "DateTimeUtil.h"
#include "FormControll.h"
#include "Messages.h"
#include "NumberedBandWalk.h"
#include "PosBandForm.h"
#include "PosClipboard.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"

namespace {

const QString kLosBandKey = QStringLiteral("Los");
constexpr int kLosTextWidth = 40;
constexpr int kLosHeightWithoutText = 21;

QString LosField(TVAccess* t, const char* name) { return t ? t->FieldValue(QString::fromLatin1(name)) : QString(); }
void LosPut(TVAccess* t, const char* name, const QString& value) {
  if (t) t->SetFieldValue(QString::fromLatin1(name), value);
}

}  // namespace

TZRLosBand::~TZRLosBand() = default;

TZRLosBand::TZRLosBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRNumberedBand(page, positionContr, pageSize) {
  Kind = QLatin1Char('L');
  NumberedBand::ApplyBandLook(this, page, pageSize, kLosBandKey);
  SetBandTop(2000);
  CreateControls();
}

void TZRLosBand::CreateControls() {
  const TZRPageSizeController* size = PageSizeController();
  PosBandForm::TFieldPlace place;
  FNumber = new TZREdit(nullptr);
  FNumber->setObjectName(QStringLiteral("LosNr"));
  FNumber->SetMaxLength(2);
  if (PosBandForm::FieldIn(size, kLosBandKey, QStringLiteral("LosNr"), place)) {
    FNumber->setParent(this);
    NumberedBand::ApplyFieldPlace(FNumber, place);
    FNumberPlace = {place.Rect, place.Font, place.FontPixels};
  }
  RouteBandKeys(FNumber);
  connect(FNumber, &QLineEdit::textEdited, this, [this] { NumberChange(); });
  CreateTextEdit(kLosBandKey, QStringLiteral("LosText"), 82);
}

void TZRLosBand::ScaleControls(int scaleY, int scaleX) {
  if (scaleX == 0) return;
  ScaleEdits(double(scaleY) / double(scaleX), 0, 10);
}

void TZRLosBand::CheckHeight() { CheckFormHeight(kLosBandKey); }

void TZRLosBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
  if (!table) return;
  if (pos == 0) {
    TZRCustomPage* page = Page();
    const int32_t current = page ? page->CurrentPos : 0;
    if (current != 0) {
      table->SetPosition(current);
      FLastStatus = table->GetDirect();
    }
    const QString start = BandNumbering::LotStart(*table, current);
    const BandNumbering::TFreeNumber found = BandNumbering::FindFreeLotNumber(*table, projectNumber, start);
    if (found.Refused) Messages::ShowError(BandNumbering::LotNumberTooHighMessage());
    table->ClearBuffer();
    LosPut(table, "KOMMNR", projectNumber);
    LosPut(table, "LOSNR", found.Number);
  } else {
    table->SetPosition(pos);
    FLastStatus = table->GetDirect();
  }
  FStoredNr = LosField(table, "LOSNR").trimmed();
  {
    const QSignalBlocker quiet(FNumber);
    FNumber->setText(FStoredNr);
  }
  QStringList lines;
  for (const char* name : {"L_BEZ1", "L_BEZ2"})
    if (!LosField(table, name).trimmed().isEmpty()) lines << LosField(table, name).trimmed();
  {
    const QSignalBlocker quiet(FText);
    FText->setPlainText(lines.join(QLatin1Char('\n')));
  }
  FText->TrimText();
  FRenumber = false;
  if (lines.isEmpty()) resize(width(), kLosHeightWithoutText);
  else {
    // The edit measured the loaded text while its signals were held back: its height is
    // taken here.
    FText->RequestResize();
    TextResize(FText->RequestedHeight());
  }
}

void TZRLosBand::WriteText(TVAccess* table, bool always) {
  QString line1, line2;
  NumberedBand::TextLines(FText, line1, line2);
  const BandNumbering::TTextFields f = BandNumbering::SplitText(line1, line2, kLosTextWidth);
  if (f.Cut) Messages::ShowWarning(BandNumbering::LotTextCutMessage());
  if (!f.Line1.isEmpty()) LosPut(table, "L_BEZ1", f.Line1);
  if (always || f.WriteLine2) LosPut(table, "L_BEZ2", f.Line2.left(kLosTextWidth));
}

int TZRLosBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  InitNumberedRecord(t, QLatin1Char('L'));
  LosPut(t, "LOSNR", TForm_Controll::LeftJustify(TypedNumber(), 2));
  WriteText(t, false);
  return 0;
}

int TZRLosBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0 || !FTable) return status;
  TVAccess& t = *FTable;
  QString stored = FStoredNr;
  if (FRecordPos != 0) {
    t.SetPosition(FRecordPos);
    status = t.GetDirect();
    if (status != 0) return FLastStatus = status;
    stored = LosField(&t, "LOSNR").trimmed();
  }
  auto numberTaken = [this](const QString& lead) {
    return lead + QStringLiteral("Die Losnummer \"") + TypedNumber() +
           QStringLiteral("\" ist bereits vorhanden.\r\nBitte vergeben Sie eine eindeutige Losnummer.");
  };
  auto putFields = [this, &t] {
    LosPut(&t, "LOSNR", TForm_Controll::LeftJustify(TypedNumber(), 2));
    LosPut(&t, "TITELNR", QString(10, QLatin1Char(' ')));
    LosPut(&t, "POSNR", QString(10, QLatin1Char(' ')));
    WriteText(&t, true);
  };

  if (FRecordPos == 0) {
    const bool exists =
        TypedNumber() != stored && NumberExists(QLatin1Char('L'), FProjectNumber, TypedNumber(), QString(), QString());
    status = InsertNewNumbered(
        t, stored, exists,
        {numberTaken, QStringLiteral("Das neue Los konnte nicht gespeichert werden.\r\n"),
         QStringLiteral("Das neu erstellte Los konnte nicht gespeichert werden.\r\n")},
        [&] { LosPut(&t, "LOSNR", TForm_Controll::LeftJustify(stored, 2)); });
    if (status != 0) return FLastStatus = status;
    FRenumber = true;
    RenumberLot();
    t.SetPosition(FRecordPos);
    status = t.GetDirect();
    if (status == 0) status = t.Update();
    if (status != 0) {
      Messages::ShowError(QStringLiteral("Fehler beim Speichern des neu erstellten Loses. Die\r\nLosnummer \"") +
                          TypedNumber() + QStringLiteral("\" ist bereits vergeben."));
      FNumber->setText(stored);
      if (FNumber->isVisibleTo(this)) FNumber->setFocus();
      status = t.Update();
      if (status != 0) SaveErrorReported();
    }
    FStoredNr = LosField(&t, "LOSNR").trimmed();
    return FLastStatus = status;
  }

  // A stored lot: its own record and the walk that carries a new number to its records are one
  // transaction, so a walk that fails leaves the lot's old number too.
  const NumberedBand::TStoredSaveOutcome out =
      SaveStoredNumbered(t, stored, numberTaken(QString()), putFields, [this] { return RunLotWalk(); },
                         [this](const BandNumbering::TRenumberResult& r) { FinishLotWalk(r); });
  if (out.Finished) FStoredNr = TypedNumber();
  return FLastStatus = out.Status;
}

BandNumbering::TRenumberResult TZRLosBand::RunLotWalk() {
  return RunNumberWalk([this](const BandNumbering::TProgress& progress) {
    return BandNumbering::RenumberLot(*FTable, *PositionContr(), FRecordPos, TypedNumber(), progress);
  });
}

void TZRLosBand::FinishLotWalk(const BandNumbering::TRenumberResult& r) {
  FRenumber = false;
  if (FTable && FRecordPos != 0) {
    FTable->SetPosition(FRecordPos);
    FLastStatus = FTable->GetDirect();
  }
  for (const QString& m : r.Messages) Messages::ShowError(m);
}

void TZRLosBand::RenumberLot() {
  if (!FRenumber) return;
  FinishLotWalk(RunLotWalk());
}

bool TZRLosBand::PasteClipboardLine(const QString& line) { return PasteNumberedLine(line, false); }

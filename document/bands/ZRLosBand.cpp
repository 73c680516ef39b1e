#include "ZRLosBand.h"

#include "BandNumbering.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"

namespace {

const TNumberedBandKind kLosKind{
    QLatin1Char('L'),
    QStringLiteral("Los"),
    QStringLiteral("LosNr"),
    2,
    QStringLiteral("LosText"),
    82,
    "LOSNR",
    false,
    {"L_BEZ1", "L_BEZ2"},
    40,
    &BandNumbering::LotTextCutMessage,
    21,  // a lot without text lines
    0,
    10,
    QStringLiteral("Losnummer"),
    QStringLiteral("Das neue Los konnte nicht gespeichert werden.\r\n"),
    QStringLiteral("Das neu erstellte Los konnte nicht gespeichert werden.\r\n"),
    &BandNumbering::RenumberLot,
};

}  // namespace

TZRLosBand::~TZRLosBand() = default;

TZRLosBand::TZRLosBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRNumberedBand(page, positionContr, pageSize, kLosKind) {}

// The search starts from the record the page stands on; the new lot's key is the project's,
// not justified, and its number as found.
void TZRLosBand::PrepareNewRecord(TVAccess& table, const QString& projectNumber) {
  TZRCustomPage* page = Page();
  const int32_t current = page ? page->CurrentPos : 0;
  if (current != 0) {
    table.SetPosition(current);
    FLastStatus = table.GetDirect();
  }
  const QString start = BandNumbering::LotStart(table, current);
  const BandNumbering::TFreeNumber found = BandNumbering::FindFreeLotNumber(table, projectNumber, start);
  if (found.Refused) Messages::ShowError(BandNumbering::LotNumberTooHighMessage());
  table.ClearBuffer();
  PutField(&table, "KOMMNR", projectNumber);
  PutField(&table, "LOSNR", found.Number);
}

bool TZRLosBand::TypedNumberExists() {
  return NumberExists(QLatin1Char('L'), FProjectNumber, TypedNumber(), QString(), QString());
}

void TZRLosBand::PutOwnFields(TVAccess& t) { PutField(&t, "TITELNR", QString(10, QLatin1Char(' '))); }

// The lot's fields were written before the insert: the update stores what the walk left. A
// failure puts the stored number back and tries once more.
int TZRLosBand::StoreInserted(TVAccess& t, int status, const QString& stored) {
  if (status == 0) status = t.Update();
  if (status == 0) return 0;
  Messages::ShowError(QStringLiteral("Fehler beim Speichern des neu erstellten Loses. Die\r\nLosnummer \"") +
                      TypedNumber() + QStringLiteral("\" ist bereits vergeben."));
  FNumber->setText(stored);
  if (FNumber->isVisibleTo(this)) FNumber->setFocus();
  status = t.Update();
  if (status != 0) SaveErrorReported();
  return status;
}

void TZRLosBand::RenumberLot() { RenumberNumbered(); }

bool TZRLosBand::PasteClipboardLine(const QString& line) { return PasteNumberedLine(line, false); }

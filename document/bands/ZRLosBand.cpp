#include "ZRLosBand.h"

#include "ZRBandEdits.h"

TZRLosBand::TZRLosBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, positionContr, pageSize) {
  Kind = QLatin1Char('L');
  CreateControls();
}
TZRLosBand::~TZRLosBand() = default;
void TZRLosBand::CreateControls() {
  FNumber = new TZREdit(this);
  FText = new TZRRichEdit(this);
}
void TZRLosBand::SetFocus() {}
void TZRLosBand::ScaleControls(int, int) {}
int TZRLosBand::Save() { return TZRCustomBand::Save(); }
int TZRLosBand::InitRecord(TVAccess* table) { return TZRCustomBand::InitRecord(table); }
void TZRLosBand::CheckHeight() { TZRCustomBand::CheckHeight(); }
void TZRLosBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
}
void TZRLosBand::Deactivate(QObject* sender) { TZRCustomBand::Deactivate(sender); }
bool TZRLosBand::PasteClipboardLine(const QString&) { return false; }
void TZRLosBand::RenumberLot() {}
void TZRLosBand::NumberChange() {}
void TZRLosBand::TextResize(int) {}
void TZRLosBand::HeightDragged(int) {}
void TZRLosBand::WriteText(TVAccess*, bool) {}
QString TZRLosBand::TypedNumber() const { return QString(); }

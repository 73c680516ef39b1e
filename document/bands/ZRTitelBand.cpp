#include "ZRTitelBand.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "ZRBandEdits.h"

TTitelZuAb::TTitelZuAb(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Titel-Zu/Abschlag"));
  TitelNrLabel = new QLabel(this);
  ZRTitelzuschlag = new TZRNumEdit(this);
  RBProz = new QRadioButton(QStringLiteral("Prozent"), this);
  RBWert = new QRadioButton(QStringLiteral("Wert"), this);
  OKButton = new QPushButton(QStringLiteral("&OK"), this);
  ESCButton = new QPushButton(QStringLiteral("&Abbrechen"), this);
}
QString TTitelZuAb::TitelNr() const { return TitelNrLabel->text(); }
void TTitelZuAb::SetTitelNr(const QString& number) { TitelNrLabel->setText(number); }
bool TTitelZuAb::AufAbProz() const { return RBProz->isChecked(); }
void TTitelZuAb::SetAufAbProz(bool percent) { (percent ? RBProz : RBWert)->setChecked(true); }
double TTitelZuAb::AAWert() const { return ZRTitelzuschlag->AsFloat(); }
void TTitelZuAb::SetAAWert(double value) { ZRTitelzuschlag->SetAsFloat(value); }
void TTitelZuAb::TButtonSaveClick() {
  SaveOK = true;
  accept();
}
void TTitelZuAb::TButtonESCClick() { reject(); }
void TTitelZuAb::showEvent(QShowEvent* event) { QDialog::showEvent(event); }

TZRTitelBand::TZRTitelBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, positionContr, pageSize) {
  Kind = QLatin1Char('T');
  CreateControls();
}
TZRTitelBand::~TZRTitelBand() = default;
void TZRTitelBand::CreateControls() {
  FNumber = new TZREdit(this);
  FText = new TZRRichEdit(this);
  FMenu = new QMenu(this);
}
void TZRTitelBand::SetFocus() {}
void TZRTitelBand::ScaleControls(int, int) {}
int TZRTitelBand::Save() { return TZRCustomBand::Save(); }
int TZRTitelBand::InitRecord(TVAccess* table) { return TZRCustomBand::InitRecord(table); }
void TZRTitelBand::RefreshNumbers(TVAccess*) {}
void TZRTitelBand::CheckHeight() { TZRCustomBand::CheckHeight(); }
void TZRTitelBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
}
void TZRTitelBand::Deactivate(QObject* sender) { TZRCustomBand::Deactivate(sender); }
bool TZRTitelBand::PasteClipboardLine(const QString&, bool) { return false; }
void TZRTitelBand::SetAlternative(int state) { FAlternative = state; }
void TZRTitelBand::RenumberTitle() {}
void TZRTitelBand::EditSurcharge() {}
void TZRTitelBand::RefreshFromRecord() {}
void TZRTitelBand::ShowTitleMenu(const QPoint&) {}
void TZRTitelBand::NumberChange() {}
void TZRTitelBand::TextResize(int) {}
void TZRTitelBand::SetSurcharge(double value, bool percent) {
  FSurcharge = value;
  FPercent = percent;
}
bool TZRTitelBand::eventFilter(QObject* watched, QEvent* event) { return TZRCustomBand::eventFilter(watched, event); }
void TZRTitelBand::HeightDragged(int) {}
void TZRTitelBand::ShowText(const QString&, const QString&) {}
void TZRTitelBand::WriteText(TVAccess*, bool) {}
void TZRTitelBand::ShowMarker() {}
QString TZRTitelBand::TypedNumber() const { return QString(); }

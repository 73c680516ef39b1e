/*
 * Shows a report's settings in a dialog and writes them back into the report's properties.
 * SetReport fills the controls, and Apply is the single path back, used by both OK and the
 * preview. Lengths are edited in millimetres but stored in 0.1 mm, hence the factor 10 in both
 * directions. Band switches and zoom go through the designer's helpers, because they create,
 * delete or resize components instead of just setting a property. Without a report, Apply and
 * Preview do nothing.
 */
#include "QRCompEd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "QRDesigner.h"
#include "QuickRep.h"
#include "TPaperTable.h"

namespace report {

namespace {
// One decimal of a millimetre is exactly one page unit, so values pass between dialog and report
// without loss of the last digit. The minimum of 0 rules out negative sizes and margins.
QDoubleSpinBox* MmEdit(double max) {
  auto* e = new QDoubleSpinBox;
  e->setRange(0, max);
  e->setDecimals(1);
  e->setSuffix(QStringLiteral(" mm"));
  return e;
}
// Ties a band type to its check box by a pointer to member. SetReport and Apply both loop over the
// table, so a new row is both read and written.
struct TBandSwitch {
  TQRBandType Type;
  QCheckBox* TQRCompEd::*Box;
};
const TBandSwitch kSwitches[] = {
    {rbPageHeader, &TQRCompEd::PageHeaderBox}, {rbTitle, &TQRCompEd::TitleBox},
    {rbColumnHeader, &TQRCompEd::ColumnHeaderBox}, {rbDetail, &TQRCompEd::DetailBox},
    {rbPageFooter, &TQRCompEd::PageFooterBox}, {rbSummary, &TQRCompEd::SummaryBox},
};
}  // namespace

// PaperBox is filled in this order and Apply uses its index to look up the code here, so the list
// and the box must stay parallel.
const std::vector<std::pair<int, QByteArray>>& TQRCompEd::Papers() {
  static const std::vector<std::pair<int, QByteArray>> kPapers = {
      {0, "Default"}, {1, "Letter"}, {5, "Legal"}, {8, "A3"}, {9, "A4"}, {11, "A5"}, {13, "B5"},
      {TPaperTable::UserDefinedCode, "Custom"},
  };
  return kPapers;
}

TQRCompEd::TQRCompEd(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Report Einstellung"));
  auto* root = new QVBoxLayout(this);

  auto* paper = new QGroupBox(QStringLiteral("Papier"));
  auto* pf = new QFormLayout(paper);
  PaperBox = new QComboBox;
  // The box shows the display name but carries the ident as item data. SetReport and Apply work
  // with the ident, which keeps the shown text free to change.
  for (const auto& [code, ident] : Papers()) PaperBox->addItem(TPaperTable::DisplayName(code), ident);
  OrientationBox = new QComboBox;
  OrientationBox->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  LengthEdit = MmEdit(10000);
  WidthEdit = MmEdit(10000);
  pf->addRow(QStringLiteral("Format:"), PaperBox);
  pf->addRow(QStringLiteral("Ausrichtung:"), OrientationBox);
  pf->addRow(QStringLiteral("Länge:"), LengthEdit);
  pf->addRow(QStringLiteral("Breite:"), WidthEdit);
  root->addWidget(paper);

  auto* margins = new QGroupBox(QStringLiteral("Ränder"));
  auto* mg = new QFormLayout(margins);
  TopEdit = MmEdit(1000);
  BottomEdit = MmEdit(1000);
  LeftEdit = MmEdit(1000);
  RightEdit = MmEdit(1000);
  mg->addRow(QStringLiteral("Oben:"), TopEdit);
  mg->addRow(QStringLiteral("Unten:"), BottomEdit);
  mg->addRow(QStringLiteral("Links:"), LeftEdit);
  mg->addRow(QStringLiteral("Rechts:"), RightEdit);
  root->addWidget(margins);

  auto* other = new QFormLayout;
  TitleEdit = new QLineEdit;
  FontButton = new QPushButton(QStringLiteral("Schrift ..."));
  DataSetBox = new QComboBox;
  // Being editable, the box can show a data set that SetDataSets did not offer.
  DataSetBox->setEditable(true);
  UnitsBox = new QComboBox;
  UnitsBox->addItem(QStringLiteral("Millimeter"), QByteArray("MM"));
  UnitsBox->addItem(QStringLiteral("Zoll"), QByteArray("Inches"));
  ZoomEdit = new QSpinBox;
  // A stored zoom outside this range is clamped when SetReport fills the box, so Apply writes the
  // clamped value.
  ZoomEdit->setRange(10, 400);
  ZoomEdit->setSuffix(QStringLiteral(" %"));
  other->addRow(QStringLiteral("Titel:"), TitleEdit);
  other->addRow(QStringLiteral("Schrift:"), FontButton);
  other->addRow(QStringLiteral("Datenmenge:"), DataSetBox);
  other->addRow(QStringLiteral("Einheiten:"), UnitsBox);
  other->addRow(QStringLiteral("Zoom:"), ZoomEdit);
  root->addLayout(other);

  auto* bands = new QGroupBox(QStringLiteral("Bänder und Optionen"));
  auto* bg = new QGridLayout(bands);
  PageHeaderBox = new QCheckBox(QStringLiteral("Seitenkopf"));
  TitleBox = new QCheckBox(QStringLiteral("Titel"));
  ColumnHeaderBox = new QCheckBox(QStringLiteral("Spaltenkopf"));
  DetailBox = new QCheckBox(QStringLiteral("Detail"));
  PageFooterBox = new QCheckBox(QStringLiteral("Seitenfuß"));
  SummaryBox = new QCheckBox(QStringLiteral("Zusammenfassung"));
  FirstPageHeaderBox = new QCheckBox(QStringLiteral("Seitenkopf auf der ersten Seite"));
  LastPageFooterBox = new QCheckBox(QStringLiteral("Seitenfuß auf der letzten Seite"));
  ShowProgressBox = new QCheckBox(QStringLiteral("Fortschritt anzeigen"));
  SnapToGridBox = new QCheckBox(QStringLiteral("Am Raster ausrichten"));
  QCheckBox* const boxes[] = {PageHeaderBox, TitleBox, ColumnHeaderBox, DetailBox, PageFooterBox,
                              SummaryBox, FirstPageHeaderBox, LastPageFooterBox, ShowProgressBox, SnapToGridBox};
  // Fills two columns of five from top to bottom: index 7 lands in row 2, column 1.
  for (int i = 0; i < 10; ++i) bg->addWidget(boxes[i], i % 5, i / 5);
  root->addWidget(bands);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  // The action role leaves the dialog open when the button is clicked.
  PreviewButton = buttons->addButton(QStringLiteral("&Vorschau"), QDialogButtonBox::ActionRole);
  root->addWidget(buttons);

  // Apply runs before accept, so the report is already changed when the dialog reports its result.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    Apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(PreviewButton, &QPushButton::clicked, this, &TQRCompEd::Preview);
  // Connected after the papers were added, so filling the box does not call PaperChanged;
  // SetReport calls it directly.
  connect(PaperBox, &QComboBox::currentIndexChanged, this, &TQRCompEd::PaperChanged);
  connect(FontButton, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, FFont, this, QStringLiteral("Schrift"));
    // The choice stays in FFont until Apply writes it; cancelling the font dialog keeps the former
    // font.
    if (ok) FFont = f;
  });
}

// Refilling the list replaces the shown text, so it is saved and put back. The names may therefore
// be set before or after SetReport.
void TQRCompEd::SetDataSets(const QStringList& names) {
  const QString current = DataSetBox->currentText();
  DataSetBox->clear();
  DataSetBox->addItems(names);
  DataSetBox->setCurrentText(current);
}

// Length and width can be typed for a custom page alone; otherwise Apply takes them from the paper
// table.
void TQRCompEd::PaperChanged() {
  const bool custom = PaperBox->currentData().toByteArray() == "Custom";
  LengthEdit->setEnabled(custom);
  WidthEdit->setEnabled(custom);
}

// Keeps the pointer without taking ownership, so the report must outlive its use here. Null
// disconnects the dialog and leaves the controls as they are.
void TQRCompEd::SetReport(TQuickRep* report) {
  FReport = report;
  if (!report) return;
  const int paper = PaperBox->findData(report->IdentProp("Page.PaperSize", "A4"));
  // A paper ident missing from the list is shown as A4.
  PaperBox->setCurrentIndex(paper >= 0 ? paper : PaperBox->findData(QByteArray("A4")));
  OrientationBox->setCurrentIndex(report->IdentProp("Page.Orientation", "poPortrait") == "poLandscape" ? 1 : 0);
  LengthEdit->setValue(report->PaperLength() / 10.0);
  WidthEdit->setValue(report->PaperWidth() / 10.0);
  TopEdit->setValue(report->TopMargin() / 10.0);
  BottomEdit->setValue(report->BottomMargin() / 10.0);
  LeftEdit->setValue(report->LeftMargin() / 10.0);
  RightEdit->setValue(report->RightMargin() / 10.0);
  TitleEdit->setText(report->ReportTitle());
  FFont = report->PrintFont();
  DataSetBox->setCurrentText(QString::fromLatin1(report->IdentProp("DataSet")));
  const int units = UnitsBox->findData(report->IdentProp("Units", "MM"));
  UnitsBox->setCurrentIndex(units >= 0 ? units : 0);
  ZoomEdit->setValue(int(report->IntProp("Zoom", 100)));
  for (const TBandSwitch& s : kSwitches) (this->*s.Box)->setChecked(HasStandardBand(report, s.Type));
  FirstPageHeaderBox->setChecked(report->Options() & FirstPageHeader);
  LastPageFooterBox->setChecked(report->Options() & LastPageFooter);
  ShowProgressBox->setChecked(report->BoolProp("ShowProgress", true));
  SnapToGridBox->setChecked(report->BoolProp("SnapToGrid", true));
  // Needed even when the paper index did not change, because the box then sends no signal and the
  // two size fields could keep a wrong state.
  PaperChanged();
}

// Writes all controls, with the page values ahead of the bands and the zoom, since both use the
// paper size and margins.
void TQRCompEd::Apply() {
  TQuickRep* r = FReport;
  if (!r) return;
  std::vector<double> page = r->FloatListProp("Page.Values");
  const double defaults[7] = {100, 2970, 100, 2100, 100, 100, 0};
  // The list holds top, length, bottom, width, left and right at 0 to 5; entry 6 is kept as found.
  // A shorter list is padded from its own end: one with two entries gets defaults for 2 to 6.
  for (size_t i = page.size(); i < 7; ++i) page.push_back(defaults[i]);
  const QByteArray paper = PaperBox->currentData().toByteArray();
  const bool landscape = OrientationBox->currentIndex() == 1;
  // Custom sizes are taken as typed, whatever the orientation.
  if (paper == "Custom") {
    page[1] = LengthEdit->value() * 10;
    page[3] = WidthEdit->value() * 10;
  } else {
    const QSizeF mm = TPaperTable::SizeMm(Papers()[size_t(std::max(0, PaperBox->currentIndex()))].first);
    // Landscape swaps the table's sides: A4 at 210 x 297 mm gives length 2100 and width 2970. A
    // paper without a size leaves the former length and width in place.
    if (!mm.isEmpty()) {
      page[1] = (landscape ? mm.width() : mm.height()) * 10;
      page[3] = (landscape ? mm.height() : mm.width()) * 10;
    }
  }
  page[0] = TopEdit->value() * 10;
  page[2] = BottomEdit->value() * 10;
  page[4] = LeftEdit->value() * 10;
  page[5] = RightEdit->value() * 10;
  r->SetIdentProp("Page.PaperSize", paper);
  r->SetIdentProp("Page.Orientation", landscape ? "poLandscape" : "poPortrait");
  r->SetFloatListProp("Page.Values", page);
  r->SetStringProp("ReportTitle", TitleEdit->text());
  r->SetStringProp("Font.Name", FFont.family());
  // The height is stored as negative pixels at 96 dpi: 10 points are 13.33 pixels, stored as -13.
  r->SetIntProp("Font.Height", -std::lround(FFont.pointSizeF() * 96.0 / 72.0));
  QList<QByteArray> style;
  if (FFont.bold()) style << "fsBold";
  if (FFont.italic()) style << "fsItalic";
  if (FFont.underline()) style << "fsUnderline";
  if (FFont.strikeOut()) style << "fsStrikeOut";
  // Replaces the whole set, so a style switched off disappears from it.
  r->SetProp("Font.Style", TValue::FromSet(style));
  // An empty box leaves the report's data set as it is.
  if (!DataSetBox->currentText().isEmpty()) r->SetIdentProp("DataSet", DataSetBox->currentText().toLatin1());
  r->SetIdentProp("Units", UnitsBox->currentData().toByteArray());
  // Clears just the two flags this dialog shows, so other options of the report survive.
  int options = r->Options() & ~(FirstPageHeader | LastPageFooter);
  if (FirstPageHeaderBox->isChecked()) options |= FirstPageHeader;
  if (LastPageFooterBox->isChecked()) options |= LastPageFooter;
  r->SetOptions(options);
  r->SetBoolProp("ShowProgress", ShowProgressBox->isChecked());
  r->SetBoolProp("SnapToGrid", SnapToGridBox->isChecked());
  // Acts only where a box differs from the report. Switching a band off deletes it together with
  // its elements.
  for (const TBandSwitch& s : kSwitches) SetStandardBand(r, s.Type, (this->*s.Box)->isChecked());
  // Comes last because it derives the report's pixel size from the new paper size and must also
  // rescale bands added just above.
  SetReportZoom(r, ZoomEdit->value());
}

// The settings stay in the report after the preview, even if the dialog is then cancelled.
void TQRCompEd::Preview() {
  if (!FReport) return;
  Apply();
  FReport->PreviewWithOptions(TPreviewOptions{});
}

}  // namespace report

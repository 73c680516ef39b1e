#pragma once
// The engine's settings dialog of a report ("Report Einstellung"): paper, orientation, page
// length and width (for a custom page), margins, title, font, options, band switches,
// progress, grid, units and zoom, and a preview of the report as it is set.
//
// The controls are filled from the report when it is handed over; the report changes only
// on OK (Apply) and before a preview, never on "Abbrechen" alone.

#include <QDialog>
#include <QFont>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace report {

class TQuickRep;

class TQRCompEd : public QDialog {
  Q_OBJECT
 public:
  explicit TQRCompEd(QWidget* owner = nullptr);
  // Names offered as the report's data set (the owner's tables and the data modules').
  void SetDataSets(const QStringList& names);
  void SetReport(TQuickRep* report);
  // Writes the controls into the report.
  void Apply();
  // Applies, then previews the report with the engine's preview.
  void Preview();

  // The paper idents the dialog offers, with the paper table's code of each.
  static const std::vector<std::pair<int, QByteArray>>& Papers();

  QComboBox* PaperBox = nullptr;
  QComboBox* OrientationBox = nullptr;
  QDoubleSpinBox* LengthEdit = nullptr;
  QDoubleSpinBox* WidthEdit = nullptr;
  QDoubleSpinBox* TopEdit = nullptr;
  QDoubleSpinBox* BottomEdit = nullptr;
  QDoubleSpinBox* LeftEdit = nullptr;
  QDoubleSpinBox* RightEdit = nullptr;
  QLineEdit* TitleEdit = nullptr;
  QPushButton* FontButton = nullptr;
  QCheckBox* FirstPageHeaderBox = nullptr;
  QCheckBox* LastPageFooterBox = nullptr;
  QCheckBox* PageHeaderBox = nullptr;
  QCheckBox* TitleBox = nullptr;
  QCheckBox* ColumnHeaderBox = nullptr;
  QCheckBox* DetailBox = nullptr;
  QCheckBox* PageFooterBox = nullptr;
  QCheckBox* SummaryBox = nullptr;
  QCheckBox* ShowProgressBox = nullptr;
  QCheckBox* SnapToGridBox = nullptr;
  QComboBox* UnitsBox = nullptr;
  QSpinBox* ZoomEdit = nullptr;
  QComboBox* DataSetBox = nullptr;
  QPushButton* PreviewButton = nullptr;

 private:
  void PaperChanged();
  TQuickRep* FReport = nullptr;
  QFont FFont;
  QColor FFontColor;
};

}  // namespace report

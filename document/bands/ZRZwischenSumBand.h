#pragma once
// The subtotal band (kind letter 'Z'): a chain element of kind "P" with KENNUNG "Z" that shows
// the sum of the positions before it, either of its stored from-to range of lot, title and
// position numbers or of everything from the document's first element up to it, laid out as
// the print form's "ZwSummary" band. It keeps its range with its record and writes the sum
// into the record's GESAMT.
//
// Guarantees: the walks read through a chain view of the band's own, so they never move the
// editor's or the layout thread's table; every walk ends (SumWalks). GESAMT is written only
// into the band's own record, never into whatever record a shared buffer holds. A print form
// without the element "Zwischensumme" gives a band without sum field that computes nothing.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "ZRCustomBand.h"
#include "ZRSumWalks.h"

class QLabel;
class QLineEdit;
class TVAccess;
class TZRBandShape;
class TZRNumEdit;

class TZRZwischenSumBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kShapes = 20, kTexts = 20;

  TZRZwischenSumBand(QWidget* page, TZRPageSizeController* pageSize);
  ~TZRZwischenSumBand() override;

  SumWalks::TRangeNumbers RangeFrom, RangeTo;
  TVAccess* HeadTable = nullptr;
  int32_t ErstePos = 0;
  int32_t EndPos = 0;
  int Status = 0;  // the last engine status of a walk; SumWalks::kWalkStopped marks a stop

  void LoadRecord(TVAccess* table, int32_t recordPos, TVAccess* headTable, const QString& projectKey,
                  int32_t endPos);
  // Shows and answers the subtotal (0 without sum field or when the walk fails).
  double CalcSubtotal();
  // The subtotal by the range or from the document's start (through the band's own chain view).
  double SumRange();

  int InitRecord(TVAccess* table) override;
  int Save() override;

  TZRNumEdit* SumField() const { return FSumField; }
  QLineEdit* FocusEdit() const { return FFocusEdit; }
  std::vector<QLabel*> Texts;
  std::vector<TZRBandShape*> Shapes;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  // The panel is locked: its height comes from the layout, never from the grip.
  void HeightDragged(int height) override;

 private:
  // GESAMT of the band's own record in the table's buffer, when the buffer holds it.
  void SetOwnGesamt(double value);
  TVAccess* OwnChainView();

  std::unique_ptr<TVAccess> FOwnChain;
  TZRNumEdit* FSumField = nullptr;
  QLineEdit* FFocusEdit = nullptr;
  double FLastSum = 0;  // the last subtotal computed, for a record still to be inserted
};

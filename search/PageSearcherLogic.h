#pragma once
// What the catalogue picker decides without a display: the basket of taken records (the
// position container, at most 199 entries, shown by a table model), the scan rule of the EAN
// mode, the rounding of an edited quantity, the detail lines of a record, the order of the
// tabs and the values the picker remembers from one opening to the next.

#include <QAbstractTableModel>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>

#include "SearchLogic.h"

namespace PageSearcherLogic {

using TFieldGetter = std::function<QString(const QString& field)>;

// The number a scanned code stands for: a code of exactly 8 characters loses its first and
// last character and gets "." after the second and the fourth of the rest (12345678 ->
// 23.45.67); any other code is taken as typed. Blanks at either end are dropped first.
QString ScannedNumber(const QString& code);

// An edited container quantity: 3 decimals when the unit is empty or starts (upper-cased)
// with a blank, "%", "C", "G", "K" or "T", else 2 (halves away from zero).
double RoundContainerQuantity(const QString& unit, double quantity);

// The field that holds the number of a record of the kind ("M_Konto", ..., "Konto").
QString NumberField(QChar kind);

// A number as the field delivers it (decimal comma), 0 when empty or no number.
double Number(const QString& text);

// The detail lines of a record of the area (M S G F L, A for addresses), without the long text.
QVector<SearchLogic::TDetailLine> DetailLines(QChar kind, const TFieldGetter& field);
// The long-text part of the detail: a line of 25 "-", then the lines (nothing without lines).
QStringList LongTextLines(const QStringList& text);

// The catalogue tabs in their fixed order, 5 = the container.
inline constexpr std::array<QChar, 6> kTabKinds = {u'M', u'S', u'G', u'F', u'L', u'C'};
int TabIndexOf(QChar kind);
// The next visible tab from Current in Step (+1 / -1) direction, wrapping; Current when no
// other is visible.
int NextTab(int current, int step, const std::array<bool, 6>& visible);

// Remembered from one opening of the picker to the next while the program runs.
struct TMemory {
  int TabIndex = 0;
  bool FragmentMode = false;
  bool LeiNrInPosNr = false;
  bool Details = false;
  int PanelWidth = 0;
  bool EANMode = false;
};
TMemory& Memory();

}  // namespace PageSearcherLogic

// One taken record in the container.
struct TContainerEntry {
  QChar Kind;
  int32_t Position = 0;
  QString Number;
  QString Name;
  QString Unit;
  double Quantity = 0;
  double Time = 0;
  std::array<double, 5> Values{};
  double Price1 = 0;
  double Price2 = 0;

  // The entry of the current record of a catalogue file of the kind (M S G F L).
  static TContainerEntry FromRecord(QChar kind, int32_t position, const PageSearcherLogic::TFieldGetter& field);
};

// The container: entries in taking order, shown as a table of 199 rows (rows past the count
// empty). Only "Menge" of a filled row is editable.
class TPositionContainer : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kMaxEntries = 199;
  enum TColumn { colTyp, colKonto, colName, colEinh, colMenge, colEPreis, colVerkauf, colCount };

  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kMaxEntries; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : colCount; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  int Count() const { return int(FEntries.size()); }
  const TContainerEntry& Entry(int row) const { return FEntries[row]; }
  // False when the container is full (nothing added).
  bool Add(const TContainerEntry& entry);
  void Delete(int row);
  void Swap(int a, int b);
  void Clear();
  // Removes the first N entries (after they were handed over).
  void RemoveFirst(int n);
  bool Contains(QChar kind, const QString& number) const;

  // Sets an entry's quantity as an edit ends: 0 becomes 1 (ZeroCorrected tells), then rounded
  // by the unit.
  void SetQuantity(int row, double quantity, bool* zeroCorrected = nullptr);
  // Called when an edit turned a quantity into 0 (the picker shows its box).
  std::function<void()> OnZeroQuantity;

  // The row whose Delete mark is set (-1: none); a marked row is drawn red.
  int MarkedRow() const { return FMarked; }
  void SetMarkedRow(int row);

  static QString QuantityText(double v);
  static QString PriceText(double v);

 private:
  QVector<TContainerEntry> FEntries;
  int FMarked = -1;
};

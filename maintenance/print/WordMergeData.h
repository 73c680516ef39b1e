#pragma once
// The merge record of a Word notification letter: one record of the plan entry or fault order
// with its project, site, device, contract, the device's customer address and the device's
// data and measurement values, in an in-memory data set that the mail merge writes as
// "WartPlan.txt". Runs without a display on the tables it opens itself.
//
// Columns: "RecId", "Nr", the customer columns "DebKonto" … "DebOrt", then one column per
// declared field of PRO, STO, ANL, VER, WPL and WST (the table's name before the field's), then
// "G_<name>" per data entry of the device form and "M_<name>" per data entry of the measurement
// form, <name> made of the entry's caption by MakeFieldName.
//
// Guarantees:
// - A column name is always a valid one: a caption's characters other than letters A-Z, a-z
//   and digits are dropped (umlauts spelled out), so that no caption stops the record; a
//   caption that leaves nothing takes the entry's number; every name is unique among the
//   captions of both forms (a clash appends 1, then 2 to the candidate: "Druck", "Druck1",
//   "Druck12").
// - The columns of a table the caller gave no position for stay empty; without a device
//   position the customer, device and measurement columns stay empty, whatever record the
//   device table stands on.
// - Device values are read from the slots of the device-data module; texts from the data
//   files' character set, a text's first double quote written as "´´".
// - Any failure ends Build with false and ErrorText; the data set is then closed when the
//   columns were not complete, so that no half record is handed to the merge.

#include "MemDataSet.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TDMGeraet;

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

class TWordMergeData {
 public:
  // One of the six record tables: its name (the column prefix), its file and its fields.
  struct TRecordTable {
    const char* Name;
    unsigned FileNumber;
    QStringList Fields;
  };
  static const std::array<TRecordTable, 6>& RecordTables();  // PRO, STO, ANL, VER, WPL, WST
  // "RecId", "Nr", "DebKonto", "DebName1" … "DebName4", "DebStrassse", "DebOrt".
  static const QStringList& FixedColumns();

  // The column name of a caption (without the kind prefix); the result is entered into Names.
  static QString MakeFieldName(const QString& caption, int entryNumber, QStringList& names);

  // Opens PRO, STO, ANL, VER, PER, WPL, WST and DEB of the data module (the program's one when
  // null); raises the table layer's exception when one cannot be opened.
  explicit TWordMergeData(btrv::TDM_Btrieve* module = nullptr);
  ~TWordMergeData();
  TWordMergeData(const TWordMergeData&) = delete;
  TWordMergeData& operator=(const TWordMergeData&) = delete;

  // Physical record positions, -1 for none.
  int32_t Monteur = -1, Vertrag = -1, Anlage = -1, Standort = -1, Projekt = -1, Plan = -1, Stoerung = -1;
  QString GFormular, MFormular;

  // Positions the tables and builds the one record. False with ErrorText on a failure.
  bool Build();
  QString ErrorText() const { return FErrorText; }

  TMemDataSet& Data() { return FData; }
  TMemDataSource& Source() { return FSource; }
  // The column after which the device / measurement columns begin (0 when there are none).
  int DeviceColumnsAfter() const { return FDeviceAfter; }
  int MeasureColumnsAfter() const { return FMeasureAfter; }

 private:
  void Position();
  void BuildColumns();
  void AddTableFields(const TRecordTable& table, btrv::TBTRVTable& t);
  void AddMaskFields(QChar kind, const QString& fileName);
  void FillCustomerFields(int row);
  void CopyTableValues(int row, const TRecordTable& table, btrv::TBTRVTable& t);
  void FillMaskValues(int row, QChar kind, int firstColumn, const QString& fileName);
  btrv::TBTRVTable& Table(int index) { return *FTables[size_t(index)]; }

  btrv::TDM_Btrieve* FModule;
  // PRO, STO, ANL, VER, WPL, WST, then PER and DEB.
  std::array<std::unique_ptr<btrv::TBTRVTable>, 8> FTables;
  std::unique_ptr<TDMGeraet> FGeraet;
  TMemDataSet FData;
  TMemDataSource FSource;
  QStringList FNames;
  int FCounter = 0;
  int FDeviceAfter = 0, FMeasureAfter = 0;
  QString FErrorText;
};

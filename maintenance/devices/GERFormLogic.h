#pragma once
// The non-visual half of the device list for serial letters ("Wartungsgeräte"): the columns of
// one device mask, the rows of every device that uses the mask and has device data, with the
// customer address when asked, and the merge data file the Word letter reads. Runs without a
// display on record-access controls the window (or a test) opened.
//
// Guarantees:
// - The mask name is compared as a value (trimmed, without regard to case), never spliced
//   into a filter.
// - Every column name is unique among all columns of the list ("RecId", "Nr", the address
//   columns and the element columns, also those named by their position), compared without
//   regard to case.
// - Text values are converted from the data files' character set in every case; each double
//   quote becomes "´´", so that no value breaks the quoted fields of the merge data file.
// - The scan reads the devices in pages, in key order (project, site, device); one keyed
//   device-data read and at most one keyed address read per listed device.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class TDMGeraet;
class TVAccess;

struct TGERColumn {
  QString Name;
  QChar Type;     // 'N' the row number and record number, 'A' an address text, else the element's type
  int Entry = -1;  // the mask entry of an element column
  bool Visible = true;
};

class TGERFormLogic {
 public:
  // The device-form module, the devices (file 77) and the addresses (file 3); the addresses
  // may be null when no address is asked for.
  TGERFormLogic(TDMGeraet& dm, TVAccess* devices, TVAccess* addresses);

  // The column name of an element: umlauts spelled out, punctuation and blanks dropped; its
  // number when nothing is left; a name already taken gets "1", then the next counters
  // appended ("Name", "Name1", "Name12"). The name is entered into Taken.
  static QString MakeFieldName(const QString& caption, int number, QStringList& taken);

  // The mask's name as the devices store it: the file name without its last four characters
  // when it has a dot.
  static QString MaskNameOf(const QString& fileName);

  // The columns of the loaded mask; none when the mask has no element column (the list then
  // stays empty).
  void BuildColumns(bool withAddress);
  const std::vector<TGERColumn>& Columns() const { return FColumns; }
  QStringList ColumnNames() const;
  bool HasElementColumns() const;

  // Fills the rows for the mask file; true when a customer address could not be found.
  bool FillList(const QString& maskFileName);
  // Rows in fill order, one text per column ("RecId" first, then "Nr").
  const QVector<QStringList>& Rows() const { return FRows; }
  // Removes the rows of these numbers ("Nr").
  void DeleteRows(const QStringList& numbers);

  // The merge data file: the quoted column names, then one line of quoted values per row,
  // separated by the delimiter, lines ended by CR LF, in the Windows character set; in the
  // names every "." is removed and every blank becomes "_".
  static QByteArray MergeDataFile(const QStringList& names, const QVector<QStringList>& rows, QChar delimiter);

 private:
  TDMGeraet& FDM;
  TVAccess* FDevices;
  TVAccess* FAddresses;
  bool FWithAddress = false;
  std::vector<TGERColumn> FColumns;
  QVector<QStringList> FRows;
};

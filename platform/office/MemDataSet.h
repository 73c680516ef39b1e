#pragma once
// The in-memory data set of a mail merge: typed columns and rows of values, which the merge
// writes as its data file. A data source names the data set a merge component takes its
// records from, as the record-access windows hand theirs over.
//
// Guarantees:
// - A column name consists of A-Z, a-z, 0-9 and "_" and is unique without regard to letter
//   case; another name is refused with EMemDataSetError and a German text, and the columns
//   stay as they were.
// - Columns are added and removed only while the data set is closed; rows live while it is
//   open (Close drops them).
// - EditText is the value in the editing form of the record-access controls: integers in
//   decimal, floats in their shortest form with the decimal comma, dates "dd.mm.yyyy", times
//   "hh:mm:ss", booleans "True"/"False", null as empty text. A text column keeps at most its
//   width of characters.

#include <QString>
#include <QVariant>
#include <QVector>

#include <stdexcept>

class EMemDataSetError : public std::runtime_error {
 public:
  explicit EMemDataSetError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

enum class TMemFieldType { Integer, Float, String, Date, Time, Boolean, Memo, Blob };

struct TMemFieldDef {
  QString Name;
  TMemFieldType DataType = TMemFieldType::String;
  int Size = 0;  // characters of a text column
  // Memo and blob columns hold no text a merge can use.
  bool IsBinary() const { return DataType == TMemFieldType::Memo || DataType == TMemFieldType::Blob; }
};

class TMemDataSet {
 public:
  // NameCheck false: a data set that mirrors the columns of a list keeps the list's names as
  // they are (only a duplicate is refused); the data file's header rule still applies.
  explicit TMemDataSet(bool nameCheck = true) : FNameCheck(nameCheck) {}

  // True for a name of A-Z, a-z, 0-9 and "_" only.
  static bool IsValidName(const QString& name);

  // Adds a column at the end; its index. Raises for a bad or taken name and while open.
  int AddField(const QString& name, TMemFieldType type, int size = 0);
  // Removes every column from Index on.
  void RemoveFieldsFrom(int index);
  int FieldCount() const { return int(FFields.size()); }
  const TMemFieldDef& Field(int index) const { return FFields.at(index); }
  int FieldIndex(const QString& name) const;  // -1 when absent; letter case ignored

  bool Active() const { return FActive; }
  void Open();   // raises without a column
  void Close();  // drops the rows

  int RecordCount() const { return int(FRows.size()); }
  // A new row of nulls at the end; its index. Raises while closed.
  int Append();
  // The value of a cell; an invalid or null QVariant is null. The value is converted to the
  // column's type (a text that is no number raises for a number column).
  void SetValue(int row, int column, const QVariant& value);
  void SetValue(int row, const QString& column, const QVariant& value);
  QVariant Value(int row, int column) const;
  // The cell itself (no copy), for writers that walk every cell.
  const QVariant& Cell(int row, int column) const;
  QString EditText(int row, int column) const;

 private:
  void CheckCell(int row, int column) const;

  QVector<TMemFieldDef> FFields;
  QVector<QVector<QVariant>> FRows;
  bool FActive = false;
  bool FNameCheck = true;
};

// The records a merge takes: the data set behind a data source.
struct TMemDataSource {
  TMemDataSet* DataSet = nullptr;
};

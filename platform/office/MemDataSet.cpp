/*
 * Keeps a table of typed columns in memory and converts values on their way in. Columns are set up
 * while the set is closed; Open then fixes them, Append adds rows of exactly that width, and Close
 * drops the rows so that columns may change again. SetValue stores either an invalid QVariant for
 * null or a value converted to the column's type, and EditText relies on that when it formats a
 * cell. Errors are raised before anything is changed, so a refused call leaves the columns and
 * cells as they were.
 */
#include "MemDataSet.h"

#include <QDate>
#include <QTime>

#include <cmath>

bool TMemDataSet::IsValidName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
    if (!ok) return false;
  }
  return true;
}

int TMemDataSet::AddField(const QString& name, TMemFieldType type, int size) {
  if (FActive) throw EMemDataSetError(QStringLiteral("Spalten können nur bei geschlossener Datenmenge geändert werden."));
  // With the name check off, only an empty name is refused here. The test for duplicates below
  // applies either way.
  if (FNameCheck ? !IsValidName(name) : name.isEmpty())
    throw EMemDataSetError(QStringLiteral("\"%1\" ist kein gültiger Spaltenname.").arg(name));
  if (FieldIndex(name) >= 0) throw EMemDataSetError(QStringLiteral("Die Spalte \"%1\" gibt es schon.").arg(name));
  // A negative size becomes 0, which SetValue takes as no limit.
  FFields.push_back({name, type, std::max(size, 0)});
  return int(FFields.size()) - 1;
}

void TMemDataSet::RemoveFieldsFrom(int index) {
  if (FActive) throw EMemDataSetError(QStringLiteral("Spalten können nur bei geschlossener Datenmenge geändert werden."));
  // A negative index removes all columns, while one at or past the end removes none.
  if (index < 0) index = 0;
  if (index < FFields.size()) FFields.resize(index);
}

int TMemDataSet::FieldIndex(const QString& name) const {
  for (int i = 0; i < FFields.size(); ++i)
    if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TMemDataSet::Open() {
  if (FFields.isEmpty()) throw EMemDataSetError(QStringLiteral("Die Datenmenge hat keine Spalten."));
  FActive = true;
}

void TMemDataSet::Close() {
  FRows.clear();
  FActive = false;
}

int TMemDataSet::Append() {
  if (!FActive) throw EMemDataSetError(QStringLiteral("Die Datenmenge ist nicht geöffnet."));
  // One invalid QVariant per column. This is why a checked column number is also a valid index
  // into each row.
  FRows.push_back(QVector<QVariant>(FFields.size()));
  return int(FRows.size()) - 1;
}

void TMemDataSet::CheckCell(int row, int column) const {
  if (!FActive) throw EMemDataSetError(QStringLiteral("Die Datenmenge ist nicht geöffnet."));
  if (row < 0 || row >= FRows.size() || column < 0 || column >= FFields.size())
    throw EMemDataSetError(QStringLiteral("Zeile oder Spalte außerhalb der Datenmenge."));
}

void TMemDataSet::SetValue(int row, int column, const QVariant& value) {
  CheckCell(row, column);
  QVariant& cell = FRows[row][column];
  // Null is stored as an invalid QVariant whatever the column type, because EditText tests only
  // isValid.
  if (!value.isValid() || value.isNull()) {
    cell = QVariant();
    return;
  }
  const TMemFieldDef& f = FFields[column];
  auto bad = [&] {
    return EMemDataSetError(
        QStringLiteral("\"%1\" ist kein gültiger Wert für die Spalte \"%2\".").arg(value.toString(), f.Name));
  };
  bool ok = true;
  switch (f.DataType) {
    case TMemFieldType::Integer: {
      const qlonglong v = value.toLongLong(&ok);
      if (!ok) throw bad();
      cell = v;
      break;
    }
    case TMemFieldType::Float: {
      double v = 0;
      if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        // The decimal comma is accepted: "1,5" is read as 1.5. Thousands separators are not, as
        // "1.234,5" turns into "1.234.5" and is refused.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        v = text.toDouble(&ok);
      } else {
        v = value.toDouble(&ok);
      }
      // Infinity and NaN can pass the conversion, so they are refused separately.
      if (!ok || !std::isfinite(v)) throw bad();
      cell = v;
      break;
    }
    case TMemFieldType::String: {
      QString text = value.toString();
      // A text that is too long is cut without an error. The width counts UTF-16 units.
      if (f.Size > 0 && text.size() > f.Size) text.truncate(f.Size);
      cell = text;
      break;
    }
    case TMemFieldType::Date:
      if (!value.toDate().isValid()) throw bad();
      cell = value.toDate();
      break;
    case TMemFieldType::Time:
      if (!value.toTime().isValid()) throw bad();
      cell = value.toTime();
      break;
    case TMemFieldType::Boolean: cell = value.toBool(); break;
    case TMemFieldType::Memo: cell = value.toString(); break;
    case TMemFieldType::Blob: cell = value.toByteArray(); break;
  }
}

void TMemDataSet::SetValue(int row, const QString& column, const QVariant& value) {
  const int index = FieldIndex(column);
  if (index < 0) throw EMemDataSetError(QStringLiteral("Die Spalte \"%1\" gibt es nicht.").arg(column));
  SetValue(row, index, value);
}

QVariant TMemDataSet::Value(int row, int column) const {
  CheckCell(row, column);
  return FRows[row][column];
}

// The reference points into FRows, so it must not be kept across Append or Close.
const QVariant& TMemDataSet::Cell(int row, int column) const {
  CheckCell(row, column);
  return FRows[row][column];
}

QString TMemDataSet::EditText(int row, int column) const {
  CheckCell(row, column);
  const QVariant& v = FRows[row][column];
  if (!v.isValid()) return QString();
  switch (FFields[column].DataType) {
    case TMemFieldType::Integer: return QString::number(v.toLongLong());
    case TMemFieldType::Float: {
      // The fewest digits that read back as the same double: 0.1 gives "0,1". SetValue accepts the
      // comma, so the text can be stored again.
      QString text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
      text.replace(QLatin1Char('.'), QLatin1Char(','));
      return text;
    }
    case TMemFieldType::Date: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case TMemFieldType::Time: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case TMemFieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // A blob shows as empty text, just like a null; the two can be told apart only through Value
    // or Cell.
    case TMemFieldType::Blob: return QString();
    case TMemFieldType::String:
    case TMemFieldType::Memo: return v.toString();
  }
  return QString();
}

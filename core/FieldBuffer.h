#pragma once
// The record buffer of a record-access control as the program-wide services see it: field
// values as texts, by field name (names compared without regard to case). The record-access
// control implements it over its buffer; the services and their tests also use the in-memory
// buffer below.

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cmath>

class TFieldBuffer {
 public:
  virtual ~TFieldBuffer() = default;
  // The field's value in the current record buffer as text; empty for an unknown field.
  virtual QString FieldText(const QString& name) const = 0;
  // Writes a text into the field of the buffer (nothing is posted).
  virtual void SetFieldText(const QString& name, const QString& text) = 0;
  // A number field as a value: by default the field's German text read as a number (0 when it
  // is empty or no number). A buffer that holds the value itself reads it without a text.
  virtual double FieldDouble(const QString& name) const { return TextToDouble(FieldText(name)); }
  // Writes a number: by default the shortest German text that reads back as the same value
  // ("0" for infinities and NaN).
  virtual void SetFieldDouble(const QString& name, double value) { SetFieldText(name, DoubleToText(value)); }

  static double TextToDouble(QString text) {
    text = text.trimmed();
    if (text.contains(QLatin1Char(','))) {
      text.remove(QLatin1Char('.'));
      text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
  }
  static QString DoubleToText(double value) {
    if (!std::isfinite(value) || value == 0) return QStringLiteral("0");
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
  }
};

class TMemoryFieldBuffer : public TFieldBuffer {
 public:
  QString FieldText(const QString& name) const override { return FValues.value(name.toCaseFolded()).second; }
  void SetFieldText(const QString& name, const QString& text) override {
    FValues.insert(name.toCaseFolded(), {name, text});
  }
  bool HasField(const QString& name) const { return FValues.contains(name.toCaseFolded()); }
  void Clear() { FValues.clear(); }
  QStringList FieldNames() const {
    QStringList names;
    for (const auto& v : FValues) names << v.first;
    names.sort(Qt::CaseInsensitive);
    return names;
  }
  // Same fields with the same texts (the spelling of the names does not count).
  bool SameValues(const TMemoryFieldBuffer& other) const {
    if (FValues.size() != other.FValues.size()) return false;
    for (auto it = FValues.cbegin(); it != FValues.cend(); ++it) {
      auto o = other.FValues.constFind(it.key());
      if (o == other.FValues.cend() || o->second != it->second) return false;
    }
    return true;
  }

 private:
  QHash<QString, QPair<QString, QString>> FValues;  // folded name -> (name, text)
};

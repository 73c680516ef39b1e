#pragma once
// The record buffer of a record-access control as the program-wide services see it: field
// values as texts, by field name (names compared without regard to case). The record-access
// control implements it over its buffer; the services and their tests also use the in-memory
// buffer below.

#include <QHash>
#include <QString>
#include <QStringList>

class TFieldBuffer {
 public:
  virtual ~TFieldBuffer() = default;
  // The field's value in the current record buffer as text; empty for an unknown field.
  virtual QString FieldText(const QString& name) const = 0;
  // Writes a text into the field of the buffer (nothing is posted).
  virtual void SetFieldText(const QString& name, const QString& text) = 0;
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

/*
 * Implements a dataset that holds one current record over a cursor supplied by its descendants,
 * together with its typed fields and the sources and links that follow it. Reads go into a scratch
 * buffer that is swapped with the active one on success, so a failed step leaves the current
 * record intact. Editing saves the active buffer first, then ends in Post, which writes and
 * rereads, or Cancel, which puts the saved copy back. Fields convert between native values and
 * text, numbers or dates through the dataset's field data calls. Changes of state and record
 * travel from the dataset to its sources and on to their links.
 */
#include "DataSet.h"

#include "BTRVFields.h"
#include "BTRVValues.h"

#include <QLocale>

#include <cmath>
#include <cstring>

namespace btrv {

namespace {

// Built once on first use. Output has no thousands separators: 1234.5 becomes "1234,5".
const QLocale& German() {
  static const QLocale l = [] {
    QLocale g(QLocale::German, QLocale::Germany);
    g.setNumberOptions(QLocale::OmitGroupSeparator);
    return g;
  }();
  return l;
}

// The German reading comes first and decides where both would fit: "1,5" gives 1.5 at once, while
// "1.5" fails there and is read by the second attempt. On failure ok is false.
double ParseFloat(const QString& text, bool* ok) {
  QString t = text.trimmed();
  double v = German().toDouble(t, ok);
  if (!*ok) v = QLocale::c().toDouble(t, ok);
  return v;
}

}  // namespace

QString FieldTypeName(TFieldType t) {
  // Indexed by the enum's value, so the order of the names must follow the order of TFieldType.
  static const char* names[] = {"Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float",
                                "Currency", "Date", "Time", "DateTime", "AutoInc", "Blob", "Memo"};
  return QString::fromLatin1(names[int(t)]);
}

namespace {

// The day and the time of day a stored value names, without a local date and time: building
// one asks the C library for the time zone, which re-reads the zone's file each time.
bool SplitMs(double ms, QDate& day, QTime& time) {
  if (!std::isfinite(ms)) return false;
  // Rounding down keeps the time of day positive for values before day 0: minus a quarter of a day
  // gives day -1 and three quarters of a day.
  double days = std::floor(ms / MsPerDay);
  int64_t msOfDay = int64_t(std::llround(ms - days * MsPerDay));
  // Rounding to whole milliseconds can reach a full day. A value 0.4 ms before midnight becomes 0
  // ms of the following day instead of an impossible time.
  if (msOfDay >= MsPerDay) {
    msOfDay -= MsPerDay;
    days += 1;
  }
  // Keeps the cast to 32 bits below within range.
  if (days < -1e8 || days > 1e8) return false;
  day = DayNumberToDate(int32_t(days));
  if (!day.isValid()) return false;
  time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
  return true;
}

}  // namespace

QDateTime MsToDateTime(double ms) {
  QDate d;
  QTime t;
  if (!SplitMs(ms, d, t)) return {};
  return QDateTime(d, t);
}

double DateTimeToMs(const QDateTime& dt) {
  // An invalid date and time counts as 0, which is also the value of midnight on day number 0.
  if (!dt.isValid()) return 0;
  return double(DateToDayNumber(dt.date())) * MsPerDay + dt.time().msecsSinceStartOfDay();
}

// ---- TField ----

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size, TFieldKind kind)
    : FDataSet(dataSet), FFieldName(fieldName), FDataType(dataType), FSize(size), FFieldKind(kind) {
  // The dataset takes ownership here: RegisterField puts the pointer into a unique_ptr. A field
  // with a dataset must therefore come from new and must not be deleted by its creator.
  if (FDataSet) FDataSet->RegisterField(this);
}

int TField::DataSize() const { return FieldDataSize(FDataType, FSize); }

int TField::Index() const {
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this) return i;
  return -1;
}

// A null buffer asks just whether there is a value, which is how IsNull uses it. A field without a
// dataset reads as null.
bool TField::GetData(void* buffer) const {
  if (!FDataSet) return false;
  return FDataSet->GetFieldData(this, buffer);
}

// Read-only guards the stored record. Calculated values, search keys and filter values pass
// through the same setters, so those three states are let through.
void TField::CheckWritable() const {
  if (FReadOnly && FDataSet && FDataSet->State() != dsCalcFields && FDataSet->State() != dsSetKey &&
      FDataSet->State() != dsFilter)
    throw EDatabaseError(QStringLiteral("Field '") + FFieldName + QStringLiteral("' cannot be modified"));
}

// A null pointer stands for the null value; Clear relies on that.
void TField::SetData(const void* buffer) {
  if (!FDataSet) return;
  CheckWritable();
  FDataSet->SetFieldData(this, buffer);
}

bool TField::IsNull() const { return !GetData(nullptr); }
void TField::Clear() { SetData(nullptr); }

double TField::RawFloat(bool* notNull) const {
  // Only the fixed-size value forms fit here.
  if (DataSize() <= 0 || DataSize() > 8) {
    *notNull = false;
    return 0;
  }
  // Larger than the 8 bytes the guard above admits, and zeroed. The values are copied out with
  // memcpy because a byte array promises no alignment for wider types.
  uint8_t b[16] = {};
  *notNull = GetData(b);
  if (!*notNull) return 0;
  switch (FDataType) {
    case ftSmallint: { int16_t v; std::memcpy(&v, b, 2); return v; }
    case ftWord: { uint16_t v; std::memcpy(&v, b, 2); return v; }
    case ftBoolean: { int16_t v; std::memcpy(&v, b, 2); return v ? 1 : 0; }
    case ftInteger:
    case ftAutoInc: { int32_t v; std::memcpy(&v, b, 4); return v; }
    // A date is kept as a day number and brought to milliseconds here, so that dates and
    // date-times share one unit and MsToDateTime serves both. A time is already in milliseconds.
    case ftDate: { int32_t v; std::memcpy(&v, b, 4); return double(v) * MsPerDay; }
    case ftTime: { int32_t v; std::memcpy(&v, b, 4); return v; }
    case ftFloat:
    case ftCurrency:
    case ftDateTime: { double v; std::memcpy(&v, b, 8); return v; }
    default: return 0;
  }
}

namespace {

// "dd.MM.yyyy" written digit by digit: the calendar's general formatter costs a grid of dates
// more than reading its rows. Years it would write otherwise still go through it.
QString DayText(const QDate& date) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  if (!date.isValid() || y < 1 || y > 9999) return date.toString(QStringLiteral("dd.MM.yyyy"));
  // For 2024 the four year digits come from 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 = 2 and 2024 %
  // 10 = 4. The range check above guarantees that four digits are enough.
  const char16_t digits[10] = {char16_t(u'0' + d / 10),          char16_t(u'0' + d % 10),
                               u'.',
                               char16_t(u'0' + m / 10),          char16_t(u'0' + m % 10),
                               u'.',
                               char16_t(u'0' + y / 1000),        char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),     char16_t(u'0' + y % 10)};
  return QString(reinterpret_cast<const QChar*>(digits), 10);
}

// "hh:mm:ss" the same way.
QString ClockText(const QTime& time) {
  if (!time.isValid()) return time.toString(QStringLiteral("hh:mm:ss"));
  const int h = time.hour(), m = time.minute(), s = time.second();
  const char16_t digits[8] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), u':',
                              char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u':',
                              char16_t(u'0' + s / 10), char16_t(u'0' + s % 10)};
  return QString(reinterpret_cast<const QChar*>(digits), 8);
}

}  // namespace

QString TField::AsString() const {
  switch (FDataType) {
    case ftString: {
      QString direct;
      // A descendant that can supply the text itself saves the copy and the decoding below.
      if (FDataSet && FDataSet->GetFieldText(this, direct)) return direct;
      // The extra zero byte ends a value that fills the field. Taking constData as a C string then
      // cuts the text at its first zero byte.
      QByteArray buf(DataSize() + 1, '\0');
      if (!GetData(buf.data())) return {};
      return FDataSet->DecodeText(QByteArray(buf.constData()));
    }
    case ftBlob:
    case ftMemo:
    case ftUnknown: return {};
    default: break;
  }
  bool notNull;
  double v = RawFloat(&notNull);
  if (!notNull) return {};
  switch (FDataType) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc: return QString::number(int64_t(v));
    case ftBoolean: return v ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
      // Whole amounts, the most common, are their digits in this form; the locale's general
      // formatter costs a grid more than the row's read.
      if (v == std::floor(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v)))
        return QString::number(int64_t(v));
      return German().toString(v, 'g', 15);
    case ftDate: {
      // The day alone, without a local date and time (which asks for the time zone each time).
      if (!std::isfinite(v)) return {};
      double days = std::floor(v / MsPerDay);
      // The same carry as in SplitMs: a remainder that rounds to a full day belongs to the next
      // day.
      if (std::llround(v - days * MsPerDay) >= MsPerDay) days += 1;
      if (days < -1e8 || days > 1e8) return {};
      return DayText(DayNumberToDate(int32_t(days)));
    }
    case ftTime: return ClockText(QTime::fromMSecsSinceStartOfDay(int(v)));
    case ftDateTime: {
      QDateTime dt = MsToDateTime(v);
      // Midnight shows the day alone. A value that MsToDateTime refuses also ends here, as its
      // time counts as 0 ms, and gives an empty text.
      if (dt.time().msecsSinceStartOfDay() == 0) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
      return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    default: return {};
  }
}

// Text for a string field is stored as given, blanks included, and an empty text is not the same
// as Clear. For the other types a blank text means null, and unreadable text raises without
// changing the field. A string field needs its dataset here, since that does the encoding.
void TField::SetAsString(const QString& value) {
  if (FDataType == ftString) {
    QByteArray bytes = FDataSet->EncodeText(value);
    // The limit is in encoded bytes, so the cut comes after the encoding. Longer text is shortened
    // without an error.
    bytes.truncate(FSize);  // the bytes end with a zero as every QByteArray's do
    SetData(bytes.constData());
    return;
  }
  if (value.trimmed().isEmpty()) {
    Clear();
    return;
  }
  bool ok = true;
  switch (FDataType) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc: {
      qlonglong v = value.trimmed().toLongLong(&ok);
      if (!ok) throw EDatabaseError(QStringLiteral("'") + value + QStringLiteral("' is not a valid integer value"));
      SetAsInteger(int(v));
      return;
    }
    case ftBoolean: {
      QString t = value.trimmed();
      if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1"))
        SetAsBoolean(true);
      else if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("0"))
        SetAsBoolean(false);
      else
        throw EDatabaseError(QStringLiteral("'") + value + QStringLiteral("' is not a valid boolean value"));
      return;
    }
    case ftFloat:
    case ftCurrency: {
      double v = ParseFloat(value, &ok);
      if (!ok) throw EDatabaseError(QStringLiteral("'") + value + QStringLiteral("' is not a valid floating point value"));
      SetAsFloat(v);
      return;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      QString t = value.trimmed();
      // The day and the time of day parsed apart: a local date and time would ask for the time
      // zone each time (see SplitMs).
      QDate day;
      // Midnight applies when the text names a day alone.
      QTime clock(0, 0);
      const qsizetype blank = t.indexOf(QLatin1Char(' '));
      // The text is trimmed, so a blank found here separates two parts. "24.12.2023 18:30" gives
      // the day and then "18:30", which fails with seconds and is read by the second format.
      if (blank > 0) {
        day = QDate::fromString(t.left(blank), QStringLiteral("dd.MM.yyyy"));
        if (day.isValid()) {
          const QString rest = t.mid(blank + 1);
          clock = QTime::fromString(rest, QStringLiteral("hh:mm:ss"));
          if (!clock.isValid()) clock = QTime::fromString(rest, QStringLiteral("hh:mm"));
          // An unreadable time makes the day invalid too, so the text ends in the error below
          // instead of being stored as midnight.
          if (!clock.isValid()) day = QDate();
        }
      } else {
        day = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
        // The short form, such as 1.2.2024, is accepted just without a time behind it.
        if (!day.isValid()) day = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
      }
      if (day.isValid()) {
        // The field's type picks the part it keeps: a time field given a day and a time stores the
        // time.
        SetDayAndTime(day, clock);
        return;
      }
      QTime tm;
      for (const char* f : {"hh:mm:ss", "hh:mm", "h:mm"}) {
        tm = QTime::fromString(t, QString::fromLatin1(f));
        if (tm.isValid()) break;
      }
      // A time without a day fits a time field alone. For a date or date-time field the same text
      // raises, as there is no day to store.
      if (tm.isValid() && FDataType == ftTime) {
        int32_t ms = tm.msecsSinceStartOfDay();
        SetData(&ms);
        return;
      }
      throw EDatabaseError(QStringLiteral("'") + value + QStringLiteral("' is not a valid date and time"));
    }
    default: return;
  }
}

int TField::AsInteger() const {
  bool notNull;
  double v = RawFloat(&notNull);
  // Text is read as a whole number after trimming, and text that is none gives 0, the same as
  // null.
  if (FDataType == ftString) return AsString().trimmed().toInt();
  if (!notNull) return 0;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  return int(std::llround(v));
}

// Writes the value in the width the field's type is stored in. For a date the number is the day
// number itself, for a time or date-time it is milliseconds, so the same number means different
// things by type.
void TField::SetAsInteger(int value) {
  switch (FDataType) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: {
      // True is stored as -1, with all 16 bits set; RawFloat takes a nonzero value as true.
      int16_t v = FDataType == ftBoolean ? (value ? -1 : 0) : int16_t(value);
      SetData(&v);
      return;
    }
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: {
      int32_t v = value;
      SetData(&v);
      return;
    }
    case ftFloat:
    case ftCurrency:
    case ftDateTime: {
      double v = value;
      SetData(&v);
      return;
    }
    case ftString: SetAsString(QString::number(value)); return;
    default: return;
  }
}

// Null and unreadable text both give 0; IsNull tells null apart. Dates and times come out in
// milliseconds.
double TField::AsFloat() const {
  if (FDataType == ftString) {
    bool ok;
    double v = ParseFloat(AsString(), &ok);
    return ok ? v : 0;
  }
  bool notNull;
  double v = RawFloat(&notNull);
  return notNull ? v : 0;
}

void TField::SetAsFloat(double value) {
  switch (FDataType) {
    case ftFloat:
    case ftCurrency:
    case ftDateTime: SetData(&value); return;
    case ftString: SetAsString(German().toString(value, 'g', 15)); return;
    // Types without a fraction get the nearest whole number, so 2.5 is stored in an integer field
    // as 3.
    default: SetAsInteger(int(std::llround(value))); return;
  }
}

QDateTime TField::AsDateTime() const {
  bool notNull;
  double v = RawFloat(&notNull);
  if (!notNull) return {};
  switch (FDataType) {
    case ftDate:
    case ftDateTime: return MsToDateTime(v);
    // A time alone needs some day to be a date and time. SetValue uses this same day in the other
    // direction for a time given to a field of another type.
    case ftTime: return QDateTime(QDate(1899, 12, 30), QTime::fromMSecsSinceStartOfDay(int(v)));
    default: return {};
  }
}

// Stores the part or parts the type has room for, straight from day and time. The types without
// such a form take the longer way through SetAsDateTime.
void TField::SetDayAndTime(const QDate& day, const QTime& time) {
  switch (FDataType) {
    case ftDate: {
      int32_t d = DateToDayNumber(day);
      SetData(&d);
      return;
    }
    case ftTime: {
      int32_t ms = time.msecsSinceStartOfDay();
      SetData(&ms);
      return;
    }
    case ftDateTime: {
      double ms = double(DateToDayNumber(day)) * MsPerDay + time.msecsSinceStartOfDay();
      SetData(&ms);
      return;
    }
    default: SetAsDateTime(QDateTime(day, time)); return;
  }
}

void TField::SetAsDateTime(const QDateTime& value) {
  // An invalid value becomes null here, whereas DateTimeToMs would make it 0.
  if (!value.isValid()) {
    Clear();
    return;
  }
  switch (FDataType) {
    case ftDate: {
      int32_t d = DateToDayNumber(value.date());
      SetData(&d);
      return;
    }
    case ftTime: {
      int32_t ms = value.time().msecsSinceStartOfDay();
      SetData(&ms);
      return;
    }
    case ftDateTime: {
      double ms = DateTimeToMs(value);
      SetData(&ms);
      return;
    }
    case ftString: SetAsString(value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))); return;
    default: return;
  }
}

bool TField::AsBoolean() const {
  if (FDataType == ftString) {
    QString t = AsString().trimmed();
    return t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("1");
  }
  bool notNull;
  double v = RawFloat(&notNull);
  return notNull && v != 0;
}

void TField::SetAsBoolean(bool value) {
  if (FDataType == ftString) {
    SetAsString(value ? QStringLiteral("True") : QStringLiteral("False"));
    return;
  }
  // SetAsInteger turns the 1 into -1 for a boolean field, while numeric fields keep 1.
  SetAsInteger(value ? 1 : 0);
}

QVariant TField::Value() const {
  // Null gives an invalid variant. Since it is ruled out here, the flags that RawFloat fills below
  // need no further look.
  if (IsNull()) return {};
  switch (FDataType) {
    case ftString: return AsString();
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc: return AsInteger();
    case ftBoolean: return AsBoolean();
    case ftFloat:
    case ftCurrency: return AsFloat();
    // A day or a time of day alone is read without a local date and time (see SplitMs).
    case ftDate: {
      bool notNull;
      QDate d;
      QTime t;
      return SplitMs(RawFloat(&notNull), d, t) ? QVariant(d) : QVariant(QDate());
    }
    case ftTime: {
      // (a value outside the day reads as midnight, as the local date and time made it)
      bool notNull;
      const QTime t = QTime::fromMSecsSinceStartOfDay(int(RawFloat(&notNull)));
      return t.isValid() ? t : QTime(0, 0);
    }
    case ftDateTime: return AsDateTime();
    default: return {};
  }
}

// The variant's own type picks the setter, which then converts to the field's type. A whole number
// given to a date field is therefore a day number, and a type not listed goes in as text.
void TField::SetValue(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    Clear();
    return;
  }
  switch (value.typeId()) {
    case QMetaType::Bool: SetAsBoolean(value.toBool()); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      // Floating fields take the number as a double, so a 64-bit value is not squeezed through int
      // on the way.
      if (FDataType == ftFloat || FDataType == ftCurrency)
        SetAsFloat(value.toDouble());
      else
        SetAsInteger(value.toInt());
      return;
    case QMetaType::Double:
    case QMetaType::Float: SetAsFloat(value.toDouble()); return;
    // A day into a date field and a time of day into a time field go without a local date and
    // time (see SplitMs).
    case QMetaType::QDate:
      if (FDataType == ftDate) {
        const QDate d = value.toDate();
        if (!d.isValid()) {
          Clear();
          return;
        }
        const int32_t n = DateToDayNumber(d);
        SetData(&n);
        return;
      }
      SetAsDateTime(QDateTime(value.toDate(), QTime(0, 0)));
      return;
    case QMetaType::QTime:
      if (FDataType == ftTime) {
        const QTime t = value.toTime();
        const int32_t ms = t.isValid() ? t.msecsSinceStartOfDay() : 0;  // as midnight, as before
        SetData(&ms);
        return;
      }
      SetAsDateTime(QDateTime(QDate(1899, 12, 30), value.toTime()));
      return;
    case QMetaType::QDateTime: SetAsDateTime(value.toDateTime()); return;
    default: SetAsString(value.toString()); return;
  }
}

// ---- TDataSet ----

// ---- data sources and links ----

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource() {
  // The links are told first, while they still hang on this source: without a dataset the active
  // ones become inactive. After that their pointers can be cleared without another event.
  SetDataSet(nullptr);
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->FSource = nullptr;
}

// The source is moved from the old dataset's list to the new one's before the links are asked to
// update, so they judge by the new dataset. The early return keeps it from being listed twice.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) std::erase(FDataSet->FSources, this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->FSources.push_back(this);
  // The loop runs over a copy, because a link's reaction may attach or detach links and change
  // FLinks.
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->Update();
}

void TDataSource::SetEnabled(bool on) {
  if (on == FEnabled) return;
  FEnabled = on;
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->Update();
}

void TDataSource::Notify(TDataEvent event) {
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) {
    // A state change goes to inactive links too, since it may be what makes them active. Record
    // changes matter just to links that are active already.
    if (event == deUpdateState) {
      l->Update();
    } else if (l->Active()) {
      l->RecordChanged();
    }
  }
}

TDataLink::~TDataLink() { SetSource(nullptr); }

void TDataLink::SetSource(TDataSource* source) {
  if (source == FSource) return;
  if (FSource) std::erase(FSource->FLinks, this);
  FSource = source;
  if (FSource) FSource->FLinks.push_back(this);
  Update();
}

bool TDataLink::Active() const {
  return FSource && FSource->Enabled() && FSource->DataSet() && FSource->DataSet()->Active();
}

// Reports changes of activity alone: repeated calls with the same result stay silent. The new
// value is stored before the call, so an Update that happens inside ActiveChanged finds it already
// known.
void TDataLink::Update() {
  bool now = Active();
  if (now == FWasActive) return;
  FWasActive = now;
  ActiveChanged(now);
}

// ---- TDataSet ----

TDataSet::TDataSet() = default;

// Descendants close themselves in their destructors.
TDataSet::~TDataSet() {
  // SetDataSet removes the source from FSources, so the loop needs its own copy.
  for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->SetDataSet(nullptr);
}

// Follows the chain from source to dataset to that dataset's own source, and is true when it
// arrives at this one. The guard ends the walk after 999 steps, for a ring that does not contain
// this dataset.
bool TDataSet::LinksBackTo(TDataSource* source) const {
  int guard = 0;
  while (source && source->DataSet() && ++guard < 1000) {
    if (source->DataSet() == this) return true;
    source = source->DataSet()->GetDataSource();
  }
  return false;
}

void TDataSet::RegisterField(TField* field) { FFields.emplace_back(field); }

TField* TDataSet::FindField(const QString& name) const {
  // Case is ignored and the first match wins; no match gives null, where FieldByName raises.
  for (const auto& f : FFields)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError(FName + QStringLiteral(": Field '") + name + QStringLiteral("' not found"));
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive)
    throw EDatabaseError(FName + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  TDataSetState old = FState;
  FState = state;
  // A new state starts unmodified, which is what lets CheckBrowseMode tell an untouched edit from
  // a changed one. The event carries the old state.
  FModified = false;
  DataEvent(deUpdateState, intptr_t(old));
}

// Changes the state without an event and without clearing FModified. The caller must give the
// returned state to RestoreState, also when an exception passes.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState old = FState;
  FState = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) { FState = state; }

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deFieldChange) {
    // Set before the field's handler runs. For this event info is the field's pointer; for
    // deUpdateState it is the old state.
    FModified = true;
    auto* field = reinterpret_cast<TField*>(info);
    if (field && field->OnChange) field->OnChange(field);
  }
  // Followers hear of a new record (a move, a refill) and of opening and closing; a record
  // being edited is not yet a new master record.
  if (FSources.empty()) return;
  // State changes are passed on in whatever state the dataset is, so that opening and closing get
  // through, unlike the record events below.
  if (event == deUpdateState) {
    for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->Notify(deUpdateState);
  } else if ((event == deDataSetChange || event == deDataSetScroll) && FState == dsBrowse) {
    for (TDataSource* s : std::vector<TDataSource*>(FSources)) s->Notify(event);
  }
}

bool TDataSet::DefaultFields() const {
  // One field not made by CreateFields makes this false; a dataset without fields gives true.
  for (const auto& f : FFields)
    if (!f->FDefault) return false;
  return true;
}

void TDataSet::AddFieldDef(const QString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  // Numbers start at 1, since BindFields uses 0 for an unbound field and -1 for one without a
  // stored column.
  d.FieldNo = int(FFieldDefs.size()) + 1;
  FFieldDefs.push_back(d);
}

void TDataSet::CreateFields() {
  for (const TFieldDef& d : FFieldDefs) {
    // The constructor registers the field with this dataset, which owns it from then on.
    auto* f = new TField(this, d.Name, d.DataType, d.Size);
    f->FDefault = true;
    f->FRequired = d.Required;
  }
}

void TDataSet::DestroyDefaultFields() {
  // Fields created otherwise stay. Pointers to the removed ones are invalid afterwards.
  std::erase_if(FFields, [](const std::unique_ptr<TField>& f) { return f->FDefault; });
}

// Joins fields to the definitions by name before data is read, or undoes that. Fields other than
// data fields are laid out one behind the other: sizes 8 and 4 give offsets 0 and 8 and a total of
// 12.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  for (auto& f : FFields) {
    if (!binding) {
      f->FFieldNo = 0;
      continue;
    }
    if (f->FFieldKind == fkData) {
      const TFieldDef* def = nullptr;
      // The search does not stop at a match, so of two definitions with the same name the later
      // one counts.
      for (const TFieldDef& d : FFieldDefs)
        if (d.Name.compare(f->FFieldName, Qt::CaseInsensitive) == 0) def = &d;
      if (!def)
        throw EDatabaseError(FName + QStringLiteral(": Field '") + f->FFieldName + QStringLiteral("' not found"));
      if (def->DataType != f->FDataType)
        throw EDatabaseError(FName + QStringLiteral(": Type mismatch for field '") + f->FFieldName +
                             QStringLiteral("', expecting: ") + FieldTypeName(f->FDataType) +
                             QStringLiteral(" actual: ") + FieldTypeName(def->DataType));
      f->FFieldNo = def->FieldNo;
      // The definition's size replaces the one the field was made with, so buffers follow the real
      // column.
      f->FSize = def->Size;
    } else {
      f->FFieldNo = -1;
      f->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += f->DataSize();
    }
  }
}

void TDataSet::AllocateBuffers() {
  // The three buffers must have the same size, as they are swapped and copied for one another.
  // OpenCursor asks for the size after InternalOpen.
  int size = GetRecordBufferSize();
  FActive.assign(size, 0);
  FScratch.assign(size, 0);
  FSaved.assign(size, 0);
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FCursorOnActive = false;
  // Both ends at once is the mark of a dataset without a current record.
  FBOF = true;
  FEOF = true;
}

void TDataSet::OpenCursor() {
  InternalOpen();
  AllocateBuffers();
}

void TDataSet::CloseCursor() {
  ClearBuffers();
  FActive.clear();
  FScratch.clear();
  FSaved.clear();
  InternalClose();
}

void TDataSet::SetActive(bool on) {
  if (on == Active()) return;
  if (on) {
    Fire(BeforeOpen);
    try {
      FState = dsOpening;
      OpenCursor();
    } catch (...) {
      FState = dsInactive;
      try {
        // Cleans up what was opened so far. An error from that is dropped, so the caller sees why
        // the opening failed.
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    // Goes back to inactive so that SetState sees a change and announces the opening with inactive
    // as the old state; from dsOpening it would name that instead.
    FState = dsInactive;
    SetState(dsBrowse);
    ClearBuffers();
    GetNextRecord();
    // Reading the first record does not count as leaving the beginning.
    FBOF = true;
    FEOF = FRecordCount == 0;
    DataEvent(deDataSetChange, 0);
    Fire(AfterOpen);
    if (FRecordCount > 0) Fire(AfterScroll);
  } else {
    Fire(BeforeClose);
    // Followers hear of the closing before the buffers and the cursor are released.
    SetState(dsInactive);
    CloseCursor();
    Fire(AfterClose);
  }
}

// Steps from the active record, wherever the cursor was left. If the read fails, the active record
// stays and the cursor is marked as elsewhere. So after a failed step past the last record,
// GetPriorRecord first returns to that last record and then reaches the one before it.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0) UpdateCursorPos();
  TGetResult r = GetRecord(FScratch.data(), gmNext, true);
  if (r != grOK) {
    FCursorOnActive = false;
    return false;
  }
  std::swap(FActive, FScratch);
  FRecordCount = 1;
  FCursorOnActive = true;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) UpdateCursorPos();
  TGetResult r = GetRecord(FScratch.data(), gmPrior, true);
  if (r != grOK) {
    FCursorOnActive = false;
    return false;
  }
  std::swap(FActive, FScratch);
  FRecordCount = 1;
  FCursorOnActive = true;
  return true;
}

// FCursorOnActive saves the repositioning when the cursor already stands on the active record. A
// caller that needs the cursor there must come through here first.
void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0 && !FCursorOnActive) {
    InternalSetToRecord(FActive.data());
    FCursorOnActive = true;
  }
}

// Rereads around the cursor after a change. The exact form accepts just the current record and
// raises otherwise. The other form tries current, next and prior in turn: after a deletion the
// following record moves up, and behind the last one the preceding record is taken. If none is
// left, the dataset is empty.
void TDataSet::Resync(bool exact) {
  CheckActive();
  if (exact) {
    if (GetRecord(FScratch.data(), gmCurrent, true) != grOK)
      throw EDatabaseError(FName + QStringLiteral(": Record not found or changed by another user"));
  } else if (GetRecord(FScratch.data(), gmCurrent, false) != grOK &&
             GetRecord(FScratch.data(), gmNext, false) != grOK &&
             GetRecord(FScratch.data(), gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  std::swap(FActive, FScratch);
  FRecordCount = 1;
  FCursorOnActive = true;
  FBOF = false;
  FEOF = false;
  DataEvent(deDataSetChange, 0);
}

void TDataSet::First() {
  // A pending edit is posted or cancelled before the move.
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
  } catch (...) {
    // The flags and followers are brought in line with what was reached even when the read raises;
    // AfterScroll then does not fire.
    FBOF = true;
    FEOF = FRecordCount == 0;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  ClearBuffers();
  try {
    InternalLast();
    // The cursor is expected behind the last record after InternalLast, so one step back lands on
    // it.
    GetPriorRecord();
  } catch (...) {
    FEOF = true;
    FBOF = FRecordCount == 0;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(deDataSetChange, 0);
  Fire(AfterScroll);
}

// Returns the steps really made, negative for backward. From the second-last record a distance of
// 5 moves by 1 and sets FEOF. The flag comes from the failed step, so merely standing on the last
// record does not set it.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    Fire(BeforeScroll);
    while (distance > 0) {
      if (!GetNextRecord()) {
        FEOF = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (!GetPriorRecord()) {
        FBOF = true;
        break;
      }
      ++distance;
      --moved;
    }
    DataEvent(deDataSetScroll, moved);
    Fire(AfterScroll);
  }
  return moved;
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) throw EDatabaseError(FName + QStringLiteral(": Cannot modify a read-only dataset"));
}

// Ends a pending edit before another operation: changed records are posted, untouched ones
// cancelled. An error in Post passes through and stops the caller.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Comes before the test of FModified, so a change brought in by this event still counts.
      DataEvent(deUpdateRecord, 0);
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey: SetState(dsBrowse); break;
    default: break;
  }
}

void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // Without a record there is nothing to edit, so a new one is begun.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  UpdateCursorPos();
  for (;;) {
    try {
      InternalEdit();
      break;
    } catch (const std::exception& e) {
      // Failing is the default, so without a handler the error goes on. Abort replaces it with
      // EAbort, and another action tries again. Post and Delete follow the same pattern.
      TDataAction action = daFail;
      if (OnEditError) OnEditError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
  // Saved after InternalEdit, so Cancel returns to the record as that left it.
  FSaved = FActive;
  FSavedHadRecord = true;
  GetCalcFields(FActive.data());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  // Must come before InitRecord overwrites the active buffer. FSavedHadRecord remembers whether
  // the copy is a real record, so that Cancel can return to an empty dataset.
  FSaved = FActive;
  FSavedHadRecord = FRecordCount > 0;
  if (FRecordCount > 0) UpdateCursorPos();
  InternalInsert();
  InitRecord(FActive.data());
  if (append) {
    SetBookmarkFlag(FActive.data(), bfEOF);
    FBOF = false;
    FEOF = true;
  } else {
    FBOF = false;
    FEOF = false;
  }
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing OnNewRecord takes the insert back, so the dataset does not remain in dsInsert.
    Cancel();
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes: moving away from a record with nothing
  // else entered cancels it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

void TDataSet::CheckRequiredFields() {
  for (const auto& f : FFields) {
    // Null alone is missing; 0 or an empty text passes where the field reports a value. Calculated
    // and read-only fields are left out.
    if (f->FFieldKind == fkData && f->FRequired && !f->FReadOnly && f->IsNull())
      throw EDatabaseError(QStringLiteral("Field '") + f->FFieldName + QStringLiteral("' must have a value"));
  }
}

void TDataSet::Post() {
  DataEvent(deUpdateRecord, 0);
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  // Runs before the check of required fields, so it can still fill them. If a step up to
  // InternalPost raises, the dataset stays in its edit state with the values entered.
  DoBeforePost();
  CheckRequiredFields();
  for (;;) {
    try {
      InternalPost();
      break;
    } catch (const std::exception& e) {
      TDataAction action = daFail;
      if (OnPostError) OnPostError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
  SetState(dsBrowse);
  // The record is read back after writing, so the active buffer shows what is stored.
  Resync();
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) return;
  // Entering a search key changed no record, so there is nothing to restore.
  if (FState == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  bool wasInsert = FState == dsInsert;
  InternalCancel();
  // Puts back the record from before Edit or Insert; the count tells whether there was one.
  FActive = FSaved;
  FRecordCount = FSavedHadRecord ? 1 : 0;
  if (wasInsert && FRecordCount == 0) {
    FBOF = true;
    FEOF = true;
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted is not stored yet, so deleting it means cancelling.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0)
    throw EDatabaseError(FName + QStringLiteral(": Cannot perform this operation on an empty dataset"));
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  Fire(BeforeScroll);
  UpdateCursorPos();
  for (;;) {
    try {
      InternalDelete();
      break;
    } catch (const std::exception& e) {
      TDataAction action = daFail;
      if (OnDeleteError) OnDeleteError(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
  // Ends dsEdit when the record was deleted while being edited, and changes nothing in browse
  // state. Resync then picks a neighbour as the new current record.
  SetState(dsBrowse);
  Resync();
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::InternalPost() {
  // A descendant that accepts writes must replace this and InternalDelete.
  throw EDatabaseError(FName + QStringLiteral(": Dataset cannot post records"));
}

void TDataSet::InternalDelete() {
  throw EDatabaseError(FName + QStringLiteral(": Dataset cannot delete records"));
}

void TDataSet::InternalAddRecord(uint8_t*, bool) { InternalPost(); }

// Passes on the exception being handled, so it may be called only inside a handler; elsewhere the
// bare throw ends the program.
void TDataSet::InternalHandleException() { throw; }

bool TDataSet::BookmarkAvailable() const {
  return FState != dsInactive && FRecordCount > 0 && FState != dsInsert &&
         GetBookmarkFlag(FActive.data()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
  // Gives an empty bookmark when no stored record is current, and GotoBookmark ignores such a one,
  // so the pair can be used on an empty dataset.
  if (!BookmarkAvailable()) return {};
  return GetBookmarkData(FActive.data());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.isEmpty()) return;
  CheckBrowseMode();
  Fire(BeforeScroll);
  InternalGotoBookmark(bookmark);
  // The exact form raises when the marked record is gone, instead of settling on a neighbour.
  Resync(true);
  Fire(AfterScroll);
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) const { return 0; }

void TDataSet::GetCalcFields(uint8_t* buffer) {
  if (FCalcFieldsSize <= 0 && !OnCalcFields) return;
  // This state lets CheckWritable accept read-only fields while the handler fills them. State and
  // buffer are saved and restored on both ways out, so a nested call returns to the outer
  // calculation.
  TDataSetState old = SetTempState(dsCalcFields);
  uint8_t* oldBuffer = FCalcBuffer;
  FCalcBuffer = buffer;
  try {
    // Cleared first, so a field the handler skips does not keep a value from another record.
    ClearCalcFields(buffer);
    Fire(OnCalcFields);
  } catch (...) {
    FCalcBuffer = oldBuffer;
    RestoreState(old);
    throw;
  }
  FCalcBuffer = oldBuffer;
  RestoreState(old);
}

QString TDataSet::DecodeText(const QByteArray& bytes) const {
  // Must use the same character set as EncodeText, or text would change between reading and
  // writing. With one byte per character, the byte limit in SetAsString is also a character limit.
  return DecodeCharSet(TCharSet::Windows1252, bytes);
}

QByteArray TDataSet::EncodeText(const QString& text) const {
  return EncodeCharSet(TCharSet::Windows1252, text);
}

}  // namespace btrv

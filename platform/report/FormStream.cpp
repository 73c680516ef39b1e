/*
 * Turns a binary form stream into a tree of TStreamComponent objects and back. Reading goes from
 * ReadFile through Read, which strips the resource header, to ReadStream, where TReader creates
 * the child components through the class registry and fills their property bags; writing takes the
 * opposite way through TWriter. Values keep their type tag and, apart from integers, their stored
 * bytes, so a value that was read is written in the same form. Classes of child components must be
 * registered before a form that uses them is read.
 */
#include "FormStream.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <cmath>
#include <cstring>

#include "TCodePages.h"
#include "TPathHelper.h"

namespace report {

// ---------------------------------------------------------------------------------------------
// Extended floats

QByteArray ExtendedFromDouble(double v) {
  // Low byte first: bytes 0 to 7 hold the mantissa with its leading one stored explicitly, bytes 8
  // and 9 the 15-bit exponent with the sign in the top bit.
  QByteArray out(10, '\0');
  // Zero, infinity and NaN have no leading one to place, so they are written directly. Zero keeps
  // its sign: -0.0 differs from 0.0 only by 0x80 in byte 9.
  if (v == 0 || !std::isfinite(v)) {
    if (std::signbit(v)) out[9] = char(0x80);
    if (!std::isfinite(v)) {
      out[9] = char(out[9] | 0x7F);
      out[8] = char(0xFF);
      out[7] = char(0x80);
      if (std::isnan(v)) out[7] = char(0xC0);
    }
    return out;
  }
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  const bool negative = bits >> 63;
  int exp = int((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  uint64_t mantissa;
  int e;
  if (exp == 0) {  // subnormal double: normalise
    int shift = 0;
    // Ends because v is not zero, so frac has at least one bit set to move up to bit 52. Each step
    // is taken off the exponent below.
    while (!(frac & (uint64_t(1) << 52))) {
      frac <<= 1;
      ++shift;
    }
    mantissa = frac << 11;
    e = 1 - 1023 - shift;
  } else {
    // Adds the leading one that a double leaves out and moves it from bit 52 to bit 63. For 1.0
    // the mantissa is 0x8000000000000000 and e is 0, so biased is 0x3FFF and the last two bytes
    // are FF 3F.
    mantissa = ((uint64_t(1) << 52) | frac) << 11;
    e = exp - 1023;
  }
  const int biased = e + 16383;
  for (int i = 0; i < 8; ++i) out[i] = char((mantissa >> (8 * i)) & 0xFF);
  out[8] = char(biased & 0xFF);
  out[9] = char(((biased >> 8) & 0x7F) | (negative ? 0x80 : 0));
  return out;
}

// Takes the mantissa as an integer and scales it by the exponent: 1.0 is 2^63 with exponent 16383,
// and ldexp by -63 gives 1. A double holds 53 mantissa bits, so finer digits are rounded away.
// Input that is not ten bytes long gives 0.
double DoubleFromExtended(const QByteArray& b) {
  if (b.size() != 10) return 0;
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | uint8_t(b[i]);
  const int se = (uint8_t(b[9]) << 8) | uint8_t(b[8]);
  const bool negative = se & 0x8000;
  const int exp = se & 0x7FFF;
  double r;
  // The shift drops the explicit leading bit; a bit left over means NaN, none means infinity.
  if (exp == 0x7FFF) r = (mantissa << 1) ? NAN : INFINITY;
  else if (mantissa == 0) r = 0;
  else r = std::ldexp(double(mantissa), exp - 16383 - 63);
  return negative ? -r : r;
}

// ---------------------------------------------------------------------------------------------
// Values

TValue TValue::FromInt(int64_t v) {
  TValue r;
  r.Int = v;
  // Takes the shortest type that holds the number: 127 is stored as vaInt8, 128 as vaInt16 and
  // 40000 as vaInt32.
  if (v >= -128 && v <= 127) r.Type = vaInt8;
  else if (v >= -32768 && v <= 32767) r.Type = vaInt16;
  else if (v >= INT32_MIN && v <= INT32_MAX) r.Type = vaInt32;
  else r.Type = vaInt64;
  return r;
}

TValue TValue::FromBool(bool v) {
  TValue r;
  r.Type = v ? vaTrue : vaFalse;
  return r;
}

TValue TValue::FromExtended(double v) {
  TValue r;
  r.Type = vaExtended;
  r.Raw = ExtendedFromDouble(v);
  return r;
}

TValue TValue::FromDouble(double v) {
  TValue r;
  r.Type = vaDouble;
  r.Raw = QByteArray(reinterpret_cast<const char*>(&v), 8);
  return r;
}

// Converts there and back: a character the code page cannot hold does not survive, and the texts
// differ.
static bool FitsAnsi(const QString& text) {
  const QByteArray bytes = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
  return TCodePages::ToUnicode(bytes, TCodePages::cpAnsi) == text;
}

TValue TValue::FromString(const QString& text) {
  if (!FitsAnsi(text)) return FromWideString(text);
  TValue r;
  r.Raw = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
  // vaString has a single length byte, so 255 bytes still fit and 256 need vaLString. The limit
  // counts encoded bytes, not characters.
  r.Type = r.Raw.size() <= 255 ? vaString : vaLString;
  return r;
}

TValue TValue::FromWideString(const QString& text) {
  TValue r;
  r.Type = vaWString;
  // Two bytes per UTF-16 unit; a character outside the basic plane takes two units.
  r.Raw = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return r;
}

TValue TValue::FromIdent(const QByteArray& ident) {
  TValue r;
  r.Type = vaIdent;
  r.Raw = ident.left(255);
  return r;
}

TValue TValue::FromBinary(const QByteArray& bytes) {
  TValue r;
  r.Type = vaBinary;
  r.Raw = bytes;
  return r;
}

TValue TValue::FromSet(const QList<QByteArray>& names) {
  TValue r;
  r.Type = vaSet;
  r.Set = names;
  return r;
}

// Converts according to the type tag. Raw data of the wrong length and types that are not numeric
// give 0, so a caller that must tell these from a real zero has to look at Type.
double TValue::ToDouble() const {
  switch (Type) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64: return double(Int);
    case vaExtended: return DoubleFromExtended(Raw);
    case vaSingle: {
      float f = 0;
      if (Raw.size() == 4) std::memcpy(&f, Raw.constData(), 4);
      return f;
    }
    case vaDouble: case vaDate: {
      double d = 0;
      if (Raw.size() == 8) std::memcpy(&d, Raw.constData(), 8);
      return d;
    }
    case vaCurrency: {
      int64_t c = 0;
      if (Raw.size() == 8) std::memcpy(&c, Raw.constData(), 8);
      // Currency is an integer count of ten-thousandths: 12500 is 1.25.
      return double(c) / 10000.0;
    }
    default: return 0;
  }
}

QString TValue::ToString() const {
  switch (Type) {
    case vaString: case vaLString: return TCodePages::ToUnicode(Raw, TCodePages::cpAnsi);
    case vaIdent: return QString::fromLatin1(Raw);
    case vaUTF8String: return QString::fromUtf8(Raw);
    case vaWString: return QString(reinterpret_cast<const QChar*>(Raw.constData()), Raw.size() / 2);
    default: return QString();
  }
}

// Compares the stored form, not the meaning: 5 as vaInt8 and 5 as vaDouble are different.
bool TValue::operator==(const TValue& o) const {
  return Type == o.Type && Int == o.Int && Raw == o.Raw && List == o.List && Set == o.Set && Items == o.Items;
}

// ---------------------------------------------------------------------------------------------
// Property bag

static QByteArray TopName(const QByteArray& name) {
  // "Font.Name" gives "Font", so the parts of one nested property share a single place in the
  // stored order.
  const int dot = name.indexOf('.');
  return dot < 0 ? name : name.left(dot);
}

// The pointer leads into the bag's own storage, so do not hold it across Set or Remove. If a
// stream held a name twice, the first one is found.
const TValue* TPropertyBag::Find(const QByteArray& name) const {
  for (const TProperty& p : FItems)
    if (p.Name == name) return &p.Value;
  return nullptr;
}

// A name already present keeps its place and only gets the new value. A new name goes where order
// puts it, or to the end if there is no order or the name is not in it. With the order Left, Top,
// Width and a bag of Left and Width, Top is inserted at position 1.
void TPropertyBag::Set(const QByteArray& name, const TValue& value, const std::vector<QByteArray>* order) {
  for (TProperty& p : FItems)
    if (p.Name == name) {
      p.Value = value;
      return;
    }
  auto rank = [&](const QByteArray& n) -> int {
    if (!order) return INT32_MAX;
    const QByteArray top = TopName(n);
    for (size_t i = 0; i < order->size(); ++i)
      if ((*order)[i] == top) return int(i);
    return INT32_MAX;
  };
  const int mine = rank(name);
  size_t at = FItems.size();
  if (mine != INT32_MAX) {
    // After the last stored property that comes before or with this one in the order.
    at = 0;
    // Runs through the whole bag without stopping at the first higher rank, because properties
    // read from a stream need not follow the order.
    for (size_t i = 0; i < FItems.size(); ++i)
      if (rank(FItems[i].Name) <= mine) at = i + 1;
  }
  FItems.insert(FItems.begin() + qsizetype(at), TProperty{name, value});
}

void TPropertyBag::Remove(const QByteArray& name) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (it->Name == name) {
      FItems.erase(it);
      return;
    }
}

// The sequence counts too: the same properties in another order are not equal.
bool TPropertyBag::operator==(const TPropertyBag& other) const {
  if (FItems.size() != other.FItems.size()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name != other.FItems[i].Name || !(FItems[i].Value == other.FItems[i].Value)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Components

TStreamComponent::TStreamComponent(QObject* owner) : QObject(owner) {}

// Unlinks both ways without deleting the children, whose lifetime follows QObject ownership. The
// QObject destructor runs after this and may delete those same children; with FParent cleared they
// no longer reach into this half-destroyed object.
TStreamComponent::~TStreamComponent() {
  if (FParent) FParent->RemoveChild(this);
  for (TStreamComponent* c : FChildren) c->FParent = nullptr;
}

// Moves the child out of its old parent first, since a component has one place in the tree. The
// QObject owner is left alone. The child must not be an ancestor of this component, as Root and
// Descendants would not end on a cycle.
void TStreamComponent::InsertChild(TStreamComponent* child, int index) {
  if (!child || child == this) return;
  if (child->FParent) child->FParent->RemoveChild(child);
  // Checked after the removal, which may have shortened this very list. Moving the first of three
  // children to index 3 finds two left and appends.
  if (index < 0 || index > int(FChildren.size())) index = int(FChildren.size());
  FChildren.insert(FChildren.begin() + index, child);
  child->FParent = this;
}

// Only detaches the child; it is not deleted and keeps its QObject owner. A component that is not
// a child here is ignored.
void TStreamComponent::RemoveChild(TStreamComponent* child) {
  for (auto it = FChildren.begin(); it != FChildren.end(); ++it)
    if (*it == child) {
      FChildren.erase(it);
      child->FParent = nullptr;
      return;
    }
}

int TStreamComponent::ChildIndex(const TStreamComponent* child) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i] == child) return int(i);
  return -1;
}

// Lists each parent before its own children. FreeComponents relies on this when it walks the list
// backwards.
std::vector<TStreamComponent*> TStreamComponent::Descendants() const {
  std::vector<TStreamComponent*> out;
  std::function<void(const TStreamComponent*)> walk = [&](const TStreamComponent* c) {
    for (TStreamComponent* child : c->FChildren) {
      out.push_back(child);
      walk(child);
    }
  };
  walk(this);
  return out;
}

// Searches below this component only, not the component itself. Of several equal names the first
// in Descendants order is returned.
TStreamComponent* TStreamComponent::FindComponent(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (TStreamComponent* c : Descendants())
    if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}

TStreamComponent* TStreamComponent::Root() {
  TStreamComponent* c = this;
  while (c->FParent) c = c->FParent;
  return c;
}

// Null means that the class is unknown or has no order, and the bag then appends new properties.
const std::vector<QByteArray>* TStreamComponent::StoredOrder() const {
  const TClassInfo* info = TFormClassRegistry::Info(FClassName);
  return info && !info->StoredOrder.empty() ? &info->StoredOrder : nullptr;
}

// Floats are rounded to the nearest integer, halves away from zero: 2.5 gives 3. Text and other
// types give def.
int64_t TStreamComponent::IntProp(const QByteArray& name, int64_t def) const {
  const TValue* v = FProps.Find(name);
  if (!v) return def;
  if (v->IsInteger()) return v->Int;
  if (v->IsFloat()) return int64_t(std::llround(v->ToDouble()));
  return def;
}

// Only the two boolean tags count; an integer 0 or 1 gives def.
bool TStreamComponent::BoolProp(const QByteArray& name, bool def) const {
  const TValue* v = FProps.Find(name);
  if (!v) return def;
  if (v->Type == vaTrue) return true;
  if (v->Type == vaFalse) return false;
  return def;
}

double TStreamComponent::FloatProp(const QByteArray& name, double def) const {
  const TValue* v = FProps.Find(name);
  return v && (v->IsFloat() || v->IsInteger()) ? v->ToDouble() : def;
}

// def stands in for a missing property only. One that is present but holds no text, such as a
// number, gives an empty string.
QString TStreamComponent::StringProp(const QByteArray& name, const QString& def) const {
  const TValue* v = FProps.Find(name);
  if (!v) return def;
  if (v->Type == vaList) {  // a string list ("Lines.Strings")
    QStringList lines;
    for (const TValue& item : v->List) lines << item.ToString();
    return lines.join(QLatin1Char('\n'));
  }
  return v->ToString();
}

// Booleans come back as words so that callers can treat them like other identifiers. vaNil is a
// reference to nothing and gives an empty name, not def.
QByteArray TStreamComponent::IdentProp(const QByteArray& name, const QByteArray& def) const {
  const TValue* v = FProps.Find(name);
  if (!v) return def;
  if (v->Type == vaIdent) return v->Raw;
  if (v->Type == vaTrue) return "True";
  if (v->Type == vaFalse) return "False";
  if (v->Type == vaNil) return QByteArray();
  return def;
}

// A missing property and an empty set look the same to the caller.
QList<QByteArray> TStreamComponent::SetProp(const QByteArray& name) const {
  const TValue* v = FProps.Find(name);
  return v && v->Type == vaSet ? v->Set : QList<QByteArray>();
}

// Items that are not numbers become 0 instead of being left out, so positions in the result match
// positions in the list.
std::vector<double> TStreamComponent::FloatListProp(const QByteArray& name) const {
  std::vector<double> out;
  const TValue* v = FProps.Find(name);
  if (v && v->Type == vaList)
    for (const TValue& item : v->List) out.push_back(item.ToDouble());
  return out;
}

// The typed setters below end here, so a new property lands at its place in the class's stored
// order. The new value brings its own type: a property read as vaInt16 becomes vaInt8 when
// SetIntProp stores 5.
void TStreamComponent::SetProp(const QByteArray& name, const TValue& v) { FProps.Set(name, v, StoredOrder()); }
void TStreamComponent::SetIntProp(const QByteArray& name, int64_t v) { SetProp(name, TValue::FromInt(v)); }
void TStreamComponent::SetBoolProp(const QByteArray& name, bool v) { SetProp(name, TValue::FromBool(v)); }
void TStreamComponent::SetFloatProp(const QByteArray& name, double v) { SetProp(name, TValue::FromExtended(v)); }
void TStreamComponent::SetStringProp(const QByteArray& name, const QString& v) { SetProp(name, TValue::FromString(v)); }
void TStreamComponent::SetWideStringProp(const QByteArray& name, const QString& v) { SetProp(name, TValue::FromWideString(v)); }
void TStreamComponent::SetIdentProp(const QByteArray& name, const QByteArray& v) { SetProp(name, TValue::FromIdent(v)); }
void TStreamComponent::SetFloatListProp(const QByteArray& name, const std::vector<double>& values) {
  TValue list;
  list.Type = vaList;
  for (double d : values) list.List.push_back(TValue::FromExtended(d));
  SetProp(name, list);
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {
struct TRegistryEntry {
  TFormClassRegistry::TFactory Factory;
  TClassInfo Info;
};
// A static inside a function is built on first use, so classes can also be registered from static
// initialisers of other source files, whatever their order. The same holds for Registry below.
QMutex& RegistryMutex() {
  static QMutex m;
  return m;
}
QHash<QByteArray, TRegistryEntry>& Registry() {
  static QHash<QByteArray, TRegistryEntry> r;
  return r;
}
}  // namespace

// The upper-case key makes look-ups ignore letter case, while ClassName keeps the given spelling.
// Registering a name again replaces its entry.
void TFormClassRegistry::Register(const QByteArray& className, TFactory factory, TClassInfo info) {
  QMutexLocker lock(&RegistryMutex());
  info.ClassName = className;
  Registry().insert(className.toUpper(), TRegistryEntry{std::move(factory), std::move(info)});
}

bool TFormClassRegistry::IsRegistered(const QByteArray& className) {
  QMutexLocker lock(&RegistryMutex());
  return Registry().contains(className.toUpper());
}

// Returns null for an unknown class. A class registered without a factory becomes a plain
// TStreamComponent, which still carries its properties and children. The spelling passed in is
// kept as the class name.
TStreamComponent* TFormClassRegistry::Create(const QByteArray& className) {
  TFactory f;
  {
    QMutexLocker lock(&RegistryMutex());
    auto it = Registry().find(className.toUpper());
    if (it == Registry().end()) return nullptr;
    // Copied so that it can be called after the lock is released; the mutex is not recursive, and
    // a factory that used the registry would otherwise block itself.
    f = it->Factory;
  }
  TStreamComponent* c = f ? f() : new TStreamComponent;
  if (c) c->SetClassName(className);
  return c;
}

const TClassInfo* TFormClassRegistry::Info(const QByteArray& className) {
  QMutexLocker lock(&RegistryMutex());
  auto it = Registry().find(className.toUpper());
  // Entries are never removed, so the pointer stays valid.
  return it == Registry().end() ? nullptr : &it->Info;
}

// ---------------------------------------------------------------------------------------------
// Reader

QString TFormStream::ErrorText(const QString& detail) {
  return QStringLiteral("Ungültige Formulardatei: %1").arg(detail);
}

namespace {

// Thrown while parsing and caught in Read and ReadStream, which turn it into the error text for
// the caller.
struct TFormError {
  QString Detail;
};

// A cursor over the form data. Reads check the remaining length through Need first, so data that
// is cut short ends in a TFormError instead of a read past the end.
class TReader {
 public:
  TReader(const QByteArray& data, qsizetype pos = 0) : FData(data), FPos(pos) {}

  [[noreturn]] void Fail(const QString& detail) { throw TFormError{detail}; }
  qsizetype Remaining() const { return FData.size() - FPos; }
  qsizetype Pos() const { return FPos; }

  void Need(qsizetype n) {
    if (n < 0 || n > Remaining()) Fail(QStringLiteral("Datei endet vorzeitig (Position %1)").arg(FPos));
  }
  uint8_t Byte() {
    Need(1);
    return uint8_t(FData[FPos++]);
  }
  uint8_t PeekByte() {
    Need(1);
    return uint8_t(FData[FPos]);
  }
  QByteArray Bytes(qsizetype n) {
    Need(n);
    QByteArray b = FData.mid(FPos, n);
    FPos += n;
    return b;
  }
  uint32_t U32() {
    const QByteArray b = Bytes(4);
    // Each byte goes through uint8_t first: a signed char 0xFF would widen to -1 and set all the
    // higher bits.
    return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 | uint32_t(uint8_t(b[3])) << 24;
  }
  uint16_t U16() {
    const QByteArray b = Bytes(2);
    return uint16_t(uint8_t(b[0]) | uint8_t(b[1]) << 8);
  }
  QByteArray ShortString() { return Bytes(Byte()); }
  // A 32-bit length, checked against what is left before anything is allocated.
  qsizetype Length32(int unit) {
    const uint32_t n = U32();
    // The length counts units: 10 characters of two bytes need 20 bytes. The reported position is
    // that of the length field, four bytes back.
    if (n > uint32_t(INT32_MAX) || qsizetype(n) * unit > Remaining())
      Fail(QStringLiteral("Länge %1 an Position %2 zu groß").arg(n).arg(FPos - 4));
    return qsizetype(n) * unit;
  }

  // Reads one type byte and then the data that belongs to it, calling itself for nested values.
  // The depth limit keeps crafted or damaged nesting from using up the stack.
  TValue Value(int depth) {
    if (depth > TFormStream::kMaxDepth) Fail(QStringLiteral("zu tief verschachtelt"));
    TValue v;
    v.Type = TValueType(Byte());
    switch (v.Type) {
      case vaNull: case vaFalse: case vaTrue: case vaNil: break;
      case vaInt8: v.Int = int8_t(Byte()); break;
      case vaInt16: v.Int = int16_t(U16()); break;
      case vaInt32: v.Int = int32_t(U32()); break;
      case vaInt64: {
        // Two statements, because the low half must be read first and the order of calls within
        // one expression is not fixed.
        const uint64_t lo = U32();
        const uint64_t hi = U32();
        v.Int = int64_t(lo | hi << 32);
        break;
      }
      case vaExtended: v.Raw = Bytes(10); break;
      case vaSingle: v.Raw = Bytes(4); break;
      case vaCurrency: case vaDate: case vaDouble: v.Raw = Bytes(8); break;
      case vaString: case vaIdent: v.Raw = ShortString(); break;
      case vaLString: case vaBinary: case vaUTF8String: v.Raw = Bytes(Length32(1)); break;
      case vaWString: v.Raw = Bytes(Length32(2)); break;
      case vaSet:
        for (;;) {
          QByteArray name = ShortString();
          // An empty name ends the set. This leaves only the inner loop; the break after it leaves
          // the switch.
          if (name.isEmpty()) break;
          v.Set.append(name);
        }
        break;
      case vaList:
        // Every element takes at least one byte, so the loop ends with the data.
        while (PeekByte() != vaNull) v.List.push_back(Value(depth + 1));
        // The end mark was only looked at so far and has to be consumed here.
        Byte();
        break;
      case vaCollection:
        while (PeekByte() != vaNull) {
          TCollectionItem item;
          const uint8_t t = PeekByte();
          // An element may start with an integer, its order number, ahead of the list tag that
          // opens its properties. HasOrder remembers this for the writer.
          if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
            item.HasOrder = true;
            item.Order = Value(depth + 1);
          }
          if (Byte() != vaList) Fail(QStringLiteral("Sammlungselement ohne Liste"));
          Properties(item.Props, depth + 1);
          v.Items.push_back(std::move(item));
        }
        Byte();
        break;
      default: Fail(QStringLiteral("unbekannter Werttyp %1 an Position %2").arg(int(v.Type)).arg(FPos - 1));
    }
    return v;
  }

  void Properties(TPropertyBag& bag, int depth) {
    for (;;) {
      QByteArray name = ShortString();
      if (name.isEmpty()) return;
      // Appended directly rather than through Set, which keeps the sequence of the stream, and
      // repeated names, for writing back.
      bag.Items().push_back(TProperty{name, Value(depth)});
    }
  }

  // One component (header, properties, children). The root fills the host.
  void Component(TStreamComponent* host, TStreamComponent* parent, int depth) {
    if (depth > TFormStream::kMaxDepth) Fail(QStringLiteral("zu tief verschachtelt"));
    bool hasFlags = false;
    uint8_t flags = 0;
    TValue childPos;
    // A high nibble of F marks a flag byte in front of the class name. Otherwise this byte is the
    // name's length, so a class name has to stay below 240 bytes.
    if ((PeekByte() & 0xF0) == 0xF0) {
      hasFlags = true;
      flags = Byte() & 0x0F;
      if (flags & 2) {
        childPos = Value(depth);
        if (!childPos.IsInteger()) Fail(QStringLiteral("ungültige Kindposition"));
      }
    }
    const QByteArray className = ShortString();
    if (className.isEmpty()) Fail(QStringLiteral("Klassenname fehlt"));
    const QByteArray name = ShortString();
    TStreamComponent* c = nullptr;
    // The root fills the host that the caller supplied, so its class need not be registered.
    // Components below it come from the registry.
    if (!parent) {
      c = host;
      c->SetClassName(className);
    } else {
      c = TFormClassRegistry::Create(className);
      if (!c) Fail(QStringLiteral("Klasse %1 nicht gefunden").arg(QString::fromLatin1(className)));
      // The host owns each component as QObject, however deep it sits; InsertChild builds the
      // visible tree. Doing this before reading on means that a later failure finds the component
      // and frees it.
      c->setParent(host);
      parent->InsertChild(c);
    }
    c->SetName(TCodePages::ToUnicode(name, TCodePages::cpAnsi));
    c->HasFilerFlags = hasFlags;
    c->FilerFlags = flags;
    c->ChildPos = childPos;
    Properties(c->Props(), depth);
    while (PeekByte() != 0) Component(host, c, depth + 1);
    Byte();
    // Called once the properties and all children are in place, so inner components are told
    // before the ones around them.
    c->Loaded();
  }

 private:
  // A reference, so the byte array must outlive the reader.
  const QByteArray& FData;
  qsizetype FPos;
};

// The counterpart of TReader: each method emits the bytes that the reader's method of the same
// name takes in. Changes to the format have to be made in both.
class TWriter {
 public:
  QByteArray Out;
  void Byte(uint8_t b) { Out.append(char(b)); }
  void U16(uint16_t v) {
    Byte(v & 0xFF);
    Byte(v >> 8);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte((v >> (8 * i)) & 0xFF);
  }
  void ShortString(const QByteArray& s) {
    // The length has to fit in one byte, so longer text is cut.
    const QByteArray t = s.left(255);
    Byte(uint8_t(t.size()));
    Out.append(t);
  }
  void Value(const TValue& v) {
    Byte(v.Type);
    switch (v.Type) {
      case vaInt8: Byte(uint8_t(int8_t(v.Int))); break;
      case vaInt16: U16(uint16_t(int16_t(v.Int))); break;
      case vaInt32: U32(uint32_t(int32_t(v.Int))); break;
      case vaInt64:
        U32(uint32_t(uint64_t(v.Int)));
        U32(uint32_t(uint64_t(v.Int) >> 32));
        break;
      // Pads or cuts to the fixed width. One byte too many or too few would shift everything the
      // reader takes after it.
      case vaExtended: Out.append(v.Raw.leftJustified(10, '\0', true)); break;
      case vaSingle: Out.append(v.Raw.leftJustified(4, '\0', true)); break;
      case vaCurrency: case vaDate: case vaDouble: Out.append(v.Raw.leftJustified(8, '\0', true)); break;
      case vaString: case vaIdent: ShortString(v.Raw); break;
      case vaLString: case vaBinary: case vaUTF8String:
        U32(uint32_t(v.Raw.size()));
        Out.append(v.Raw);
        break;
      case vaWString:
        // The length counts UTF-16 units: 6 bytes are written as 3. An odd last byte is left out
        // below so that length and data agree.
        U32(uint32_t(v.Raw.size() / 2));
        Out.append(v.Raw.left(v.Raw.size() / 2 * 2));
        break;
      case vaSet:
        // Names must not be empty here, since an empty name is the end mark.
        for (const QByteArray& s : v.Set) ShortString(s);
        Byte(0);
        break;
      case vaList:
        for (const TValue& item : v.List) Value(item);
        Byte(0);
        break;
      case vaCollection:
        for (const TCollectionItem& item : v.Items) {
          if (item.HasOrder) Value(item.Order);
          Byte(vaList);
          Properties(item.Props);
        }
        Byte(0);
        break;
      default: break;
    }
  }
  void Properties(const TPropertyBag& bag) {
    for (const TProperty& p : bag.Items()) {
      ShortString(p.Name);
      Value(p.Value);
    }
    Byte(0);
  }
  void Component(const TStreamComponent* c) {
    // Repeats the flag byte only where the component carries one, so a form that was read keeps
    // its headers.
    if (c->HasFilerFlags) {
      Byte(0xF0 | (c->FilerFlags & 0x0F));
      if (c->FilerFlags & 2) Value(c->ChildPos);
    }
    ShortString(c->ClassName());
    ShortString(TCodePages::FromUnicode(c->Name(), TCodePages::cpAnsi));
    Properties(c->Props());
    for (const TStreamComponent* child : c->Children()) Component(child);
    Byte(0);
  }
};

void FreeComponents(TStreamComponent* host) {
  // Children first: every component below the host, whoever owns it as QObject.
  const std::vector<TStreamComponent*> all = host->Descendants();
  // Backwards, so a child goes while its parent still exists and can drop it from its list. The
  // list is a copy and does not change meanwhile.
  for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
  // Catches components that the host owns but that hang nowhere in its tree. The list is copied
  // because each deletion alters the original.
  const QObjectList owned = host->children();
  for (QObject* o : owned)
    if (qobject_cast<TStreamComponent*>(o)) delete o;
  host->Props().Items().clear();
}

}  // namespace

// Empties the host before reading and again after a failure, so the caller gets either the whole
// form or a host without properties and components. error is written only on failure.
bool TFormStream::ReadStream(const QByteArray& data, TStreamComponent* host, QString* error) {
  FreeComponents(host);
  try {
    if (data.size() > kMaxFileSize) throw TFormError{QStringLiteral("Datei zu groß")};
    TReader r(data);
    if (r.Remaining() < 4 || r.Bytes(4) != "TPF0") throw TFormError{QStringLiteral("Kennung \"TPF0\" fehlt")};
    r.Component(host, nullptr, 0);
    return true;
  } catch (const TFormError& e) {
    FreeComponents(host);
    if (error) *error = ErrorText(e.Detail);
    return false;
  }
}

// Checks and skips the resource header, then hands the enclosed stream to ReadStream. That call
// deals with its own errors, so the handler here serves the header alone.
bool TFormStream::Read(const QByteArray& data, TStreamComponent* host, QString* error) {
  try {
    if (data.size() > kMaxFileSize) throw TFormError{QStringLiteral("Datei zu groß")};
    TReader r(data);
    // Evaluated from left to right, with each length test guarding the read that follows it. A
    // file that is too short is therefore reported as lacking the header.
    if (r.Remaining() < 1 || r.Byte() != 0xFF || r.Remaining() < 2 || r.U16() != 10)
      throw TFormError{QStringLiteral("kein Ressourcenkopf")};
    int nameLength = 0;
    // The resource name is skipped and not compared with the class name in the stream.
    while (r.Byte() != 0)
      if (++nameLength > 255) throw TFormError{QStringLiteral("Ressourcenname zu lang")};
    r.U16();  // memory flags
    const uint32_t size = r.U32();
    // Only a size larger than the rest of the file is refused; bytes after the stream are ignored.
    if (size > uint32_t(r.Remaining())) throw TFormError{QStringLiteral("Ressourcengröße %1 passt nicht zur Datei").arg(size)};
    return ReadStream(data.mid(r.Pos(), size), host, error);
  } catch (const TFormError& e) {
    FreeComponents(host);
    if (error) *error = ErrorText(e.Detail);
    return false;
  }
}

bool TFormStream::ReadFile(const QString& path, TStreamComponent* host, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    FreeComponents(host);
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht geöffnet werden.").arg(path);
    return false;
  }
  // Tested before readAll, so that an oversized file is not loaded into memory first.
  if (f.size() > kMaxFileSize) {
    FreeComponents(host);
    if (error) *error = ErrorText(QStringLiteral("Datei zu groß"));
    return false;
  }
  return Read(f.readAll(), host, error);
}

QByteArray TFormStream::WriteStream(const TStreamComponent* root) {
  TWriter w;
  w.Out.append("TPF0");
  w.Component(root);
  return w.Out;
}

QByteArray TFormStream::Write(const TStreamComponent* root) {
  // Built first, because the header states its length.
  const QByteArray stream = WriteStream(root);
  TWriter w;
  w.Byte(0xFF);
  w.U16(10);
  w.Out.append(root->ClassName().toUpper());
  w.Byte(0);
  w.U16(0x1030);
  w.U32(uint32_t(stream.size()));
  w.Out.append(stream);
  return w.Out;
}

bool TFormStream::WriteFile(const QString& path, const TStreamComponent* root, QString* error) {
  // A save killed before its commit leaves its temporary in the forms folder; the next save of
  // the form clears them away.
  TPathHelper::RemoveStaleSaveTemporaries(path);
  // Writes to a temporary file that replaces the target only on commit, so a failed save leaves
  // the old form as it was.
  QSaveFile f(path);
  const QByteArray bytes = Write(root);
  // commit is reached only when all bytes were accepted; otherwise the temporary is dropped
  // together with f.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

}  // namespace report

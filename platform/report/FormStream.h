#pragma once
// The binary component stream of the print-form files ("TPF0") and the components it holds.
//
// A form file is a 16-bit resource header (0xFF, type 10 = RCDATA, the root's class name in
// upper case, 0, flags 0x1030, 32-bit size), then the signature "TPF0" and one component:
// optional filer flags, class name, component name, properties up to an empty name, child
// components up to a zero byte. Property values carry one of the value types 0-21.
//
// Guarantees:
// - Every component keeps its properties in stream order with their exact value types (raw
//   bytes for floats and strings), so a form that is read and written unchanged comes out
//   byte for byte. Typed accessors read and write through that bag; setting a property that
//   a class does not yet store inserts it at its place in the class's stored order.
// - Form files come from shared folders and are outside input: every length, count and depth
//   is bounded, and a bad file gives the reader's error ("Ungültige Formulardatei: …"), never a
//   crash or a hang. A class that is not registered is the reader's error; the root's class
//   is taken as stored (it is the host form's own class).
// - References (`VAccess`, `ParentBand`, `Master`, ...) are kept as names (idents); they are
//   resolved in the host form by name, never bound to anything outside it.
// - Writing goes through QSaveFile: a reader in another process sees the old or the new
//   file, never half of one.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace report {

enum TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
  vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
  vaCollection = 14, vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19,
  vaUTF8String = 20, vaDouble = 21,
};

class TPropertyBag;
struct TCollectionItem;

// One stored value. Integers keep their stored width, floats and strings their raw bytes.
struct TValue {
  TValueType Type = vaNull;
  int64_t Int = 0;                 // vaInt8/16/32/64
  QByteArray Raw;                  // strings, idents, binary, and the bytes of float types
  std::vector<TValue> List;        // vaList
  QList<QByteArray> Set;           // vaSet: element names
  std::vector<TCollectionItem> Items;  // vaCollection

  static TValue FromInt(int64_t v);        // smallest integer type that holds v
  static TValue FromBool(bool v);
  static TValue FromExtended(double v);
  static TValue FromDouble(double v);
  static TValue FromString(const QString& text);   // vaString / vaLString / vaWString as needed
  static TValue FromWideString(const QString& text);
  static TValue FromIdent(const QByteArray& ident);
  static TValue FromBinary(const QByteArray& bytes);
  static TValue FromSet(const QList<QByteArray>& names);

  bool IsInteger() const { return Type == vaInt8 || Type == vaInt16 || Type == vaInt32 || Type == vaInt64; }
  bool IsFloat() const { return Type == vaExtended || Type == vaSingle || Type == vaDouble || Type == vaDate || Type == vaCurrency; }
  bool IsString() const { return Type == vaString || Type == vaLString || Type == vaWString || Type == vaUTF8String; }
  double ToDouble() const;         // integers and floats; 0 otherwise
  QString ToString() const;        // strings decoded (8-bit strings as cp1252), idents as text
  bool operator==(const TValue& other) const;
};

// 80-bit extended float <-> double, independent of the host's long double.
QByteArray ExtendedFromDouble(double v);
double DoubleFromExtended(const QByteArray& tenBytes);

struct TProperty {
  QByteArray Name;  // "Caption", "Font.Name", "Size.Values"
  TValue Value;
};

class TPropertyBag {
 public:
  const std::vector<TProperty>& Items() const { return FItems; }
  std::vector<TProperty>& Items() { return FItems; }
  const TValue* Find(const QByteArray& name) const;
  bool Has(const QByteArray& name) const { return Find(name) != nullptr; }
  // Replaces the value in place, or inserts it by the stored order (top-level names of the
  // class in stream order; a name outside it goes last).
  void Set(const QByteArray& name, const TValue& value, const std::vector<QByteArray>* order = nullptr);
  void Remove(const QByteArray& name);
  bool operator==(const TPropertyBag& other) const;

 private:
  std::vector<TProperty> FItems;
};

struct TCollectionItem {
  bool HasOrder = false;
  TValue Order;
  TPropertyBag Props;
  bool operator==(const TCollectionItem& o) const { return HasOrder == o.HasOrder && Order == o.Order && Props == o.Props; }
};

// What a class stores, in stream order, and which of its properties are wide strings (the
// text form needs it to give a string its stored type).
struct TClassInfo {
  QByteArray ClassName;
  std::vector<QByteArray> StoredOrder;
  std::vector<QByteArray> WideStrings;
};

// A component of a form file. Ownership is flat (the host form owns every component, as
// QObject parent); the stream's nesting is kept in the structure list (report -> bands ->
// elements), which the report engine uses as its band list.
class TStreamComponent : public QObject {
  Q_OBJECT
 public:
  explicit TStreamComponent(QObject* owner = nullptr);
  ~TStreamComponent() override;

  QByteArray ClassName() const { return FClassName; }
  void SetClassName(const QByteArray& name) { FClassName = name; }
  QString Name() const { return objectName(); }
  void SetName(const QString& name) { setObjectName(name); }

  TPropertyBag& Props() { return FProps; }
  const TPropertyBag& Props() const { return FProps; }

  // Stream nesting.
  TStreamComponent* ParentComponent() const { return FParent; }
  const std::vector<TStreamComponent*>& Children() const { return FChildren; }
  void InsertChild(TStreamComponent* child, int index = -1);  // detaches it from its old parent
  void RemoveChild(TStreamComponent* child);
  int ChildIndex(const TStreamComponent* child) const;
  // Every component below this one, depth first in stream order.
  std::vector<TStreamComponent*> Descendants() const;
  // The component of that name among this one's descendants (the host form's name space).
  TStreamComponent* FindComponent(const QString& name) const;
  // The outermost structural parent (the host form).
  TStreamComponent* Root();

  // Filer flags as stored (ffInherited 1, ffChildPos 2, ffInline 4); 0 = none stored.
  uint8_t FilerFlags = 0;
  bool HasFilerFlags = false;
  TValue ChildPos;

  // Typed access through the bag, with the class's defaults.
  int64_t IntProp(const QByteArray& name, int64_t def = 0) const;
  bool BoolProp(const QByteArray& name, bool def = false) const;
  double FloatProp(const QByteArray& name, double def = 0) const;
  QString StringProp(const QByteArray& name, const QString& def = QString()) const;
  QByteArray IdentProp(const QByteArray& name, const QByteArray& def = QByteArray()) const;
  QList<QByteArray> SetProp(const QByteArray& name) const;
  std::vector<double> FloatListProp(const QByteArray& name) const;
  void SetIntProp(const QByteArray& name, int64_t v);
  void SetBoolProp(const QByteArray& name, bool v);
  void SetFloatProp(const QByteArray& name, double v);
  void SetStringProp(const QByteArray& name, const QString& v);
  void SetWideStringProp(const QByteArray& name, const QString& v);
  void SetIdentProp(const QByteArray& name, const QByteArray& v);
  void SetFloatListProp(const QByteArray& name, const std::vector<double>& values);
  void SetProp(const QByteArray& name, const TValue& v);

  // Called after the reader has filled the bag, so that a class can take over what it needs.
  virtual void Loaded() {}

 protected:
  const std::vector<QByteArray>* StoredOrder() const;

 private:
  QByteArray FClassName;
  TPropertyBag FProps;
  TStreamComponent* FParent = nullptr;
  std::vector<TStreamComponent*> FChildren;
};

// The classes a form file may hold, by stored class name.
class TFormClassRegistry {
 public:
  using TFactory = std::function<TStreamComponent*()>;
  static void Register(const QByteArray& className, TFactory factory, TClassInfo info = {});
  static bool IsRegistered(const QByteArray& className);
  static TStreamComponent* Create(const QByteArray& className);
  static const TClassInfo* Info(const QByteArray& className);
};

class TFormStream {
 public:
  // Bounds for outside input.
  static constexpr qsizetype kMaxFileSize = 64 * 1024 * 1024;
  static constexpr int kMaxDepth = 64;

  // Frees every component below the host, reads the file's root into the host (class name,
  // name, properties) and creates its components. False with the reader's error text.
  static bool Read(const QByteArray& fileBytes, TStreamComponent* host, QString* error);
  static bool ReadFile(const QString& path, TStreamComponent* host, QString* error);
  // Only the component stream, from "TPF0" on (no resource header).
  static bool ReadStream(const QByteArray& streamBytes, TStreamComponent* host, QString* error);

  // The file bytes: resource header with the root's class in upper case, then the stream.
  static QByteArray Write(const TStreamComponent* root);
  static QByteArray WriteStream(const TStreamComponent* root);
  static bool WriteFile(const QString& path, const TStreamComponent* root, QString* error);

  // The text of the reader's errors.
  static QString ErrorText(const QString& detail);
};

}  // namespace report

#pragma once
// Small shared pieces of the table layer: set types, the exception classes, the
// libraries' revision switch and the warning hook of the layer.

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace btrv {

// A set over an enumeration whose values are bit numbers (0-31), like the
// engine's flag words.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) FBits |= Bit(e);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.FBits = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return FBits; }
  constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
  constexpr void Include(E e) { FBits |= Bit(e); }
  constexpr void Exclude(E e) { FBits &= ~Bit(e); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TSet&) const = default;
  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }

 private:
  static constexpr uint32_t Bit(E e) { return uint32_t(1) << static_cast<unsigned>(e); }
  uint32_t FBits = 0;
};

// The dataset's field types (those the table exposes).
enum TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
  ftDate, ftTime, ftDateTime, ftAutoInc, ftBlob, ftMemo
};

// The layer's exception: carries the message text.
class EBTRVException : public std::runtime_error {
 public:
  explicit EBTRVException(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// A record definition that does not fit the data file.
class EBTRVBadRecordDef : public EBTRVException {
 public:
  using EBTRVException::EBTRVException;
};

// The general exception class, for the errors the layer does not raise as
// EBTRVException (index definitions, filter parsers).
class Exception : public std::runtime_error {
 public:
  explicit Exception(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The document-management and scheduling libraries carry their own copy of this
// layer with some older behaviour (messages without final full stop, status 103,
// Get Position). Each deliverable sets the switch for its own copy at start.
void SetBtrvLibrariesRevision(bool on);
bool BtrvLibrariesRevision();

// The layer's message text with its final full stop removed in the libraries' revision.
QString RevisionText(const QString& text);

// Warning and message boxes of the layer go through one hook, so that the layer
// stays usable without a display; the program installs a message-box handler.
using TBTRVMessageHandler = std::function<void(const QString& caption, const QString& text)>;
void SetBtrvMessageHandler(TBTRVMessageHandler handler);
void BtrvShowMessage(const QString& caption, const QString& text);

}  // namespace btrv

#pragma once
// The "struct" parameters of CAPI 2.0 messages: a length prefix (one byte 0..254, or 0xFF and a
// 16-bit length for 255 bytes and more) followed by the content; the empty struct is the byte 0.
//
// A struct is either built (it owns its bytes) or read over a received message (CreateOn: it
// only points into the message's bytes, which must outlive it, and never reads past the bytes
// it was given). A received struct whose prefix or content would run past those bytes reads as
// empty and says so (Truncated), so that the reader can stop there.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TStruct {
 public:
  // CreateEmpty: owned, the single byte 0.
  TStruct();
  virtual ~TStruct() = default;
  TStruct(const TStruct&) = delete;
  TStruct& operator=(const TStruct&) = delete;

  static std::unique_ptr<TStruct> CreateEmpty() { return std::make_unique<TStruct>(); }
  // Wraps the struct at Data, of which Available bytes may be read; the read position is put
  // behind the prefix.
  static std::unique_ptr<TStruct> CreateOn(const uint8_t* data, size_t available);

  // Owned bytes for a content of ContentLength bytes; the write position follows the prefix.
  void Allocate(size_t contentLength);
  // Appends at the write position, as much as the allocated content still holds.
  void Write(const void* bytes, size_t count);
  // Copies Count bytes from the read position; when fewer are left, fills Target with zeros,
  // reads nothing and returns false.
  bool Read(void* target, size_t count);

  size_t GetLength() const { return FLength; }
  size_t GetSize() const { return FLength + FPrefix; }
  // Read position back behind the prefix; returns the content length.
  size_t Rewind();
  bool Truncated() const { return FTruncated; }

  // The whole struct, prefix included (GetSize bytes).
  const uint8_t* Bytes() const { return FData; }
  QByteArray ToByteArray() const { return QByteArray(reinterpret_cast<const char*>(FData), qsizetype(GetSize())); }
  // The content from the read position to its end.
  QByteArray Rest() const;

 protected:
  void WrapOn(const uint8_t* data, size_t available);

 private:
  std::vector<uint8_t> FOwned;
  const uint8_t* FData = nullptr;
  size_t FLength = 0;   // content length
  size_t FPrefix = 1;   // 1 or 3
  size_t FWrite = 0;    // bytes of content written
  size_t FRead = 0;     // bytes of content read
  bool FOwnedFlag = true;
  bool FTruncated = false;
};

// Calling party number (and connected number): type octet, presentation/screening octet, digits.
class TCallingPartyNumber : public TStruct {
 public:
  TCallingPartyNumber() = default;  // the empty struct
  TCallingPartyNumber(uint8_t typeOfNumber, uint8_t presentation, const QByteArray& digits);
  static std::unique_ptr<TCallingPartyNumber> CreateOn(const uint8_t* data, size_t available);

  uint8_t TypeOfNumber = 0;
  uint8_t Presentation = 0;
  QByteArray Digits;  // empty when the content is shorter than 3
};

// Calling party subaddress, and the called party number and connected subaddress: one type
// octet, then the text.
class TCallingPartySubAddress : public TStruct {
 public:
  TCallingPartySubAddress() = default;
  TCallingPartySubAddress(uint8_t typeOfNumber, const QByteArray& text);
  static std::unique_ptr<TCallingPartySubAddress> CreateOn(const uint8_t* data, size_t available);

  uint8_t TypeOfNumber = 0;
  QByteArray Text;  // empty when the content is shorter than 2
};

// B protocol: B1, B2, B3 (16-bit each), then their configurations as structs (taken over; none
// stands for the empty struct).
class TBProtocol : public TStruct {
 public:
  TBProtocol(uint16_t b1, uint16_t b2, uint16_t b3, std::unique_ptr<TStruct> b1Config = {},
             std::unique_ptr<TStruct> b2Config = {}, std::unique_ptr<TStruct> b3Config = {});
};

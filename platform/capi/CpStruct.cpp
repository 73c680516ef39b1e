/*
 * Builds and parses length-prefixed byte structures. TStruct holds one pointer that leads either
 * to its own vector, filled by Allocate and then Write, or to foreign bytes set by WrapOn and
 * consumed by Read and Rest. The derived constructors allocate the exact content size first and
 * then write their fields in wire order. Their CreateOn functions wrap, read the fields and
 * rewind, so that a caller can read the content again from its start.
 */
#include "CpStruct.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t EmptyStruct[1] = {0};

}  // namespace

TStruct::TStruct() : FOwned(1, 0) { FData = FOwned.data(); }

std::unique_ptr<TStruct> TStruct::CreateOn(const uint8_t* data, size_t available) {
  auto s = std::make_unique<TStruct>();
  s->WrapOn(data, available);
  return s;
}

void TStruct::WrapOn(const uint8_t* data, size_t available) {
  FOwned.clear();
  FOwnedFlag = false;
  // Until the checks below pass, the struct stays this one zero byte, so a rejected input still
  // has a size of 1 and readable Bytes.
  FData = EmptyStruct;
  FLength = 0;
  FPrefix = 1;
  FWrite = FRead = 0;
  FTruncated = false;
  if (!data || available == 0) {
    FTruncated = true;
    return;
  }
  size_t prefix = 1;
  size_t length = data[0];
  if (length == 0xFF) {
    if (available < 3) {
      FTruncated = true;
      return;
    }
    prefix = 3;
    length = size_t(data[1]) | size_t(data[2]) << 8;
  }
  // The subtraction cannot wrap, since available is at least prefix here. With the first byte 5
  // and 4 bytes available, 5 > 3 marks the struct truncated.
  if (length > available - prefix) {
    FTruncated = true;
    return;
  }
  FData = data;
  FPrefix = prefix;
  FLength = length;
}

void TStruct::Allocate(size_t contentLength) {
  contentLength = std::min<size_t>(contentLength, 0xFFFF);
  FOwnedFlag = true;
  FTruncated = false;
  // 255 already needs the long form, because 0xFF in the first byte announces it: 254 is written
  // as FE, 255 as FF FF 00.
  FPrefix = contentLength < 255 ? 1 : 3;
  FOwned.assign(FPrefix + contentLength, 0);
  if (FPrefix == 1) {
    FOwned[0] = uint8_t(contentLength);
  } else {
    FOwned[0] = 0xFF;
    FOwned[1] = uint8_t(contentLength);
    FOwned[2] = uint8_t(contentLength >> 8);
  }
  FData = FOwned.data();
  FLength = contentLength;
  FWrite = FRead = 0;
}

void TStruct::Write(const void* bytes, size_t count) {
  if (!FOwnedFlag || !bytes) return;
  count = std::min(count, FLength - FWrite);
  std::memcpy(FOwned.data() + FPrefix + FWrite, bytes, count);
  FWrite += count;
}

bool TStruct::Read(void* target, size_t count) {
  if (FLength < FRead + count) {
    if (target && count) std::memset(target, 0, count);
    return false;
  }
  if (count) std::memcpy(target, FData + FPrefix + FRead, count);
  FRead += count;
  return true;
}

size_t TStruct::Rewind() {
  FRead = 0;
  return FLength;
}

QByteArray TStruct::Rest() const {
  return QByteArray(reinterpret_cast<const char*>(FData + FPrefix + FRead), qsizetype(FLength - FRead));
}

TCallingPartyNumber::TCallingPartyNumber(uint8_t typeOfNumber, uint8_t presentation, const QByteArray& digits)
    : TypeOfNumber(typeOfNumber), Presentation(presentation), Digits(digits.left(0xFFFF - 2)) {
  Allocate(size_t(Digits.size()) + 2);
  Write(&typeOfNumber, 1);
  Write(&presentation, 1);
  Write(Digits.constData(), size_t(Digits.size()));
}

std::unique_ptr<TCallingPartyNumber> TCallingPartyNumber::CreateOn(const uint8_t* data, size_t available) {
  auto s = std::make_unique<TCallingPartyNumber>();
  s->WrapOn(data, available);
  // A content of one octet sets the type and leaves Presentation 0, since a failed Read zeroes its
  // target and does not advance.
  s->Read(&s->TypeOfNumber, 1);
  s->Read(&s->Presentation, 1);
  if (s->GetLength() >= 3) s->Digits = s->Rest();
  s->Rewind();
  return s;
}

TCallingPartySubAddress::TCallingPartySubAddress(uint8_t typeOfNumber, const QByteArray& text)
    : TypeOfNumber(typeOfNumber), Text(text.left(0xFFFF - 1)) {
  Allocate(size_t(Text.size()) + 1);
  Write(&typeOfNumber, 1);
  Write(Text.constData(), size_t(Text.size()));
}

std::unique_ptr<TCallingPartySubAddress> TCallingPartySubAddress::CreateOn(const uint8_t* data, size_t available) {
  auto s = std::make_unique<TCallingPartySubAddress>();
  s->WrapOn(data, available);
  s->Read(&s->TypeOfNumber, 1);
  if (s->GetLength() >= 2) s->Text = s->Rest();
  s->Rewind();
  return s;
}

TBProtocol::TBProtocol(uint16_t b1, uint16_t b2, uint16_t b3, std::unique_ptr<TStruct> b1Config,
                       std::unique_ptr<TStruct> b2Config, std::unique_ptr<TStruct> b3Config) {
  TStruct empty;
  // A missing configuration still takes its one zero byte: with none given, the content is 6 + 3 =
  // 9 bytes and the whole struct 10.
  const TStruct* configs[3] = {b1Config ? b1Config.get() : &empty, b2Config ? b2Config.get() : &empty,
                               b3Config ? b3Config.get() : &empty};
  size_t length = 6;
  for (const TStruct* c : configs) length += c->GetSize();
  Allocate(length);
  for (uint16_t word : {b1, b2, b3}) {
    const uint8_t le[2] = {uint8_t(word), uint8_t(word >> 8)};
    Write(le, 2);
  }
  for (const TStruct* c : configs) Write(c->Bytes(), c->GetSize());
}

/*
 * Turns CAPI parameters into message bytes and received bytes back into parameters, with one
 * cursor, FPosition, serving both directions. A sending constructor works out the total length,
 * calls AllocateBuffer, sets the command and writes its parameters in wire order; the header
 * fields stay in Header until BuildBuffer copies them into the bytes. For reception,
 * CreateCapiMessage checks the header, picks a class by command word and calls its
 * CreateFromBuffer, which runs the base version first and then reads field by field. Each read
 * moves the cursor, so the order of the read statements is the wire layout.
 */
#include "CpMsg.h"

#include <algorithm>
#include <cstring>

// ---- Header ------------------------------------------------------------------------------

void TCapiMessageHeader::SetCommand(uint16_t command) {
  // 0x8682 splits into Command 0x86 and SubCommand 0x82; GetCommand joins them again.
  Command = uint8_t(command >> 8);
  SubCommand = uint8_t(command);
}

uint16_t TCapiMessageHeader::GetCommand() const { return uint16_t(Command << 8 | SubCommand); }

// Assembles each word from single bytes, so neither host byte order nor alignment of the buffer
// matters: 0C 00 gives 12. No length is passed, so the caller must have checked that 8 bytes are
// readable.
void TCapiMessageHeader::ReadFrom(const uint8_t* b) {
  TotalLength = uint16_t(b[0] | b[1] << 8);
  ApplId = uint16_t(b[2] | b[3] << 8);
  Command = b[4];
  SubCommand = b[5];
  MessageNumber = uint16_t(b[6] | b[7] << 8);
}

void TCapiMessageHeader::WriteTo(uint8_t* b) const {
  b[0] = uint8_t(TotalLength);
  b[1] = uint8_t(TotalLength >> 8);
  b[2] = uint8_t(ApplId);
  b[3] = uint8_t(ApplId >> 8);
  b[4] = Command;
  b[5] = SubCommand;
  b[6] = uint8_t(MessageNumber);
  b[7] = uint8_t(MessageNumber >> 8);
}

// ---- Message -----------------------------------------------------------------------------

void TCapiMessage::CreateFromBuffer(const uint8_t* data, size_t size) {
  FBytes.clear();
  FPosition = 0;
  // With no usable header the buffer stays empty and the cursor at 0, so the number reads of a
  // derived class that follow all return 0 instead of leaving values from an earlier call.
  if (!data || size < CapiHeaderSize) {
    Header = TCapiMessageHeader();
    return;
  }
  Header.ReadFrom(data);
  // Raises a stated length below 8 to 8 first, then limits it to the bytes at hand: a stated 4
  // with 20 received gives 8, a stated 50 with 20 received gives 20. Header.TotalLength keeps the
  // stated value.
  const size_t total = std::min<size_t>(std::max<size_t>(Header.TotalLength, CapiHeaderSize), size);
  FBytes.assign(data, data + total);
  FPosition = CapiHeaderSize;
}

void TCapiMessage::AllocateBuffer(size_t totalLength) {
  // The wire length is a 16-bit word, so a larger request is cut to 65535 and WriteBytes then
  // drops whatever no longer fits.
  totalLength = std::clamp<size_t>(totalLength, CapiHeaderSize, 0xFFFF);
  // Zero filling matters: the header bytes stay zero until BuildBuffer, and a parameter that is
  // not written reads as zero.
  FBytes.assign(totalLength, 0);
  Header.TotalLength = uint16_t(totalLength);
  FPosition = CapiHeaderSize;
}

void TCapiMessage::WriteBytes(const void* bytes, size_t count) {
  // The inner min keeps the unsigned subtraction from wrapping should the cursor lie past the end.
  // The count is cut to the room left: with 12 bytes, cursor 10 and count 4, two bytes are written
  // and the cursor stops at 12.
  count = std::min(count, FBytes.size() - std::min(FPosition, FBytes.size()));
  if (count && bytes) std::memcpy(FBytes.data() + FPosition, bytes, count);
  // The cursor also advances for a null source, which leaves the zeros of AllocateBuffer in that
  // place.
  FPosition += count;
}

void TCapiMessage::WriteWord(uint16_t value) {
  const uint8_t le[2] = {uint8_t(value), uint8_t(value >> 8)};
  WriteBytes(le, 2);
}

void TCapiMessage::WriteDword(uint32_t value) {
  // Low word first, and each word low byte first: 0x00010203 becomes 03 02 01 00.
  WriteWord(uint16_t(value));
  WriteWord(uint16_t(value >> 16));
}

void TCapiMessage::WriteStruct(const TStruct& value) { WriteBytes(value.Bytes(), value.GetSize()); }

void TCapiMessage::BuildBuffer() {
  // A message that never got a buffer becomes a bare 8-byte header.
  if (FBytes.size() < CapiHeaderSize) AllocateBuffer(CapiHeaderSize);
  // The length comes from the buffer and overrides anything set in Header. ApplId and
  // MessageNumber must be set before this call; a later change to them reaches the bytes only
  // through another call.
  Header.TotalLength = uint16_t(FBytes.size());
  Header.WriteTo(FBytes.data());
}

uint16_t TCapiMessage::ReadWord() {
  if (FPosition + 2 > FBytes.size()) {
    // Moving to the end makes each later number read fail too, so a single leftover byte is never
    // taken as the start of the next parameter.
    FPosition = FBytes.size();
    return 0;
  }
  const uint16_t v = uint16_t(FBytes[FPosition] | FBytes[FPosition + 1] << 8);
  FPosition += 2;
  return v;
}

uint32_t TCapiMessage::ReadDword() {
  // All four bytes are checked up front; otherwise 2 or 3 remaining bytes would yield a low word
  // that looks like a valid number.
  if (FPosition + 4 > FBytes.size()) {
    FPosition = FBytes.size();
    return 0;
  }
  // The low word is read in its own statement because C++ does not fix the order in which the two
  // operands of | are evaluated.
  const uint32_t low = ReadWord();
  return low | uint32_t(ReadWord()) << 16;
}

template <typename S>
std::unique_ptr<S> TCapiMessage::Advance(std::unique_ptr<S> s) {
  // The size of a truncated struct cannot be relied on to find the next parameter, so the cursor
  // goes to the end and what follows reads as absent.
  FPosition = s->Truncated() ? FBytes.size() : FPosition + s->GetSize();
  return s;
}

// The result refers to FBytes instead of owning a copy, so the buffer must not be reallocated, for
// instance by AllocateBuffer, while structs read from it are in use.
std::unique_ptr<TStruct> TCapiMessage::ReadStruct() {
  const size_t available = FBytes.size() - std::min(FPosition, FBytes.size());
  return Advance(TStruct::CreateOn(available ? FBytes.data() + FPosition : nullptr, available));
}

std::unique_ptr<TCallingPartyNumber> TCapiMessage::ReadCallingPartyNumber() {
  const size_t available = FBytes.size() - std::min(FPosition, FBytes.size());
  return Advance(TCallingPartyNumber::CreateOn(available ? FBytes.data() + FPosition : nullptr, available));
}

std::unique_ptr<TCallingPartySubAddress> TCapiMessage::ReadSubAddress() {
  const size_t available = FBytes.size() - std::min(FPosition, FBytes.size());
  return Advance(TCallingPartySubAddress::CreateOn(available ? FBytes.data() + FPosition : nullptr, available));
}

// An omitted struct still has to occupy its place on the wire, or the receiver would take the next
// parameter for it. Constructors call this before sizing, since GetSize needs an object.
std::unique_ptr<TStruct> TCapiMessage::OrEmpty(std::unique_ptr<TStruct> value) {
  return value ? std::move(value) : TStruct::CreateEmpty();
}

// ---- Sent messages -----------------------------------------------------------------------

TListenReq::TListenReq(uint32_t controller, uint32_t infoMask, uint32_t cipMask, uint32_t cipMask2,
                       std::unique_ptr<TStruct> callingPartyNumber, std::unique_ptr<TStruct> callingPartySubAddress) {
  auto number = OrEmpty(std::move(callingPartyNumber));
  auto subAddress = OrEmpty(std::move(callingPartySubAddress));
  // The 16 covers four dwords. CAPI codes an empty struct as one zero length byte, so without
  // number and sub-address the message has 8 + 16 + 1 + 1 = 26 bytes.
  AllocateBuffer(CapiHeaderSize + 16 + number->GetSize() + subAddress->GetSize());
  Header.SetCommand(CAPI_LISTEN_REQ);
  WriteDword(controller);
  WriteDword(infoMask);
  WriteDword(cipMask);
  WriteDword(cipMask2);
  WriteStruct(*number);
  WriteStruct(*subAddress);
}

TAlertReq::TAlertReq(uint32_t plci, std::unique_ptr<TStruct> additionalInfo) {
  auto info = OrEmpty(std::move(additionalInfo));
  AllocateBuffer(CapiHeaderSize + 4 + info->GetSize());
  Header.SetCommand(CAPI_ALERT_REQ);
  WriteDword(plci);
  WriteStruct(*info);
}

TConnectResp::TConnectResp(uint32_t plci, uint16_t reject, std::unique_ptr<TStruct> bProtocol,
                           std::unique_ptr<TStruct> connectedNumber, std::unique_ptr<TStruct> connectedSubAddress,
                           std::unique_ptr<TStruct> llc, std::unique_ptr<TStruct> additionalInfo) {
  // The array order is the wire order. Sizing and writing both loop over it, so the length and the
  // contents cannot drift apart when a struct is added.
  std::unique_ptr<TStruct> structs[5] = {OrEmpty(std::move(bProtocol)), OrEmpty(std::move(connectedNumber)),
                                         OrEmpty(std::move(connectedSubAddress)), OrEmpty(std::move(llc)),
                                         OrEmpty(std::move(additionalInfo))};
  // The 6 is the PLCI dword plus the reject word; with five empty structs of one byte the total is
  // 19.
  size_t total = CapiHeaderSize + 6;
  for (const auto& s : structs) total += s->GetSize();
  AllocateBuffer(total);
  Header.SetCommand(CAPI_CONNECT_RESP);
  WriteDword(plci);
  WriteWord(reject);
  for (const auto& s : structs) WriteStruct(*s);
}

// Fixed length of 12 bytes; derived classes supply just the command word.
TIdentMessage::TIdentMessage(uint16_t command, uint32_t ident) {
  AllocateBuffer(CapiHeaderSize + 4);
  Header.SetCommand(command);
  WriteDword(ident);
}

TConnectB3Req::TConnectB3Req(uint32_t plci, std::unique_ptr<TStruct> ncpi) {
  auto n = OrEmpty(std::move(ncpi));
  AllocateBuffer(CapiHeaderSize + 4 + n->GetSize());
  Header.SetCommand(CAPI_CONNECT_B3_REQ);
  WriteDword(plci);
  WriteStruct(*n);
}

TConnectB3Resp::TConnectB3Resp(uint32_t ncci, uint16_t reject, std::unique_ptr<TStruct> ncpi) {
  auto n = OrEmpty(std::move(ncpi));
  AllocateBuffer(CapiHeaderSize + 6 + n->GetSize());
  Header.SetCommand(CAPI_CONNECT_B3_RESP);
  WriteDword(ncci);
  WriteWord(reject);
  WriteStruct(*n);
}

TDataB3Req::TDataB3Req(uint32_t ncci, uint32_t dataAddress, uint16_t dataLength, uint16_t dataHandle,
                       uint16_t flags) {
  // 4 + 4 + 2 + 2 + 2 = 14 parameter bytes. The payload itself is not copied: only its address and
  // length travel, so under CAPI the memory must stay unchanged until the matching DATA_B3_CONF
  // arrives.
  AllocateBuffer(CapiHeaderSize + 14);
  Header.SetCommand(CAPI_DATA_B3_REQ);
  WriteDword(ncci);
  WriteDword(dataAddress);
  WriteWord(dataLength);
  WriteWord(dataHandle);
  WriteWord(flags);
}

// The handle must be the DataHandle of the DATA_B3_IND being answered; by it the driver knows
// which data block it may reuse.
TDataB3Resp::TDataB3Resp(uint32_t ncci, uint16_t dataHandle) {
  AllocateBuffer(CapiHeaderSize + 6);
  Header.SetCommand(CAPI_DATA_B3_RESP);
  WriteDword(ncci);
  WriteWord(dataHandle);
}

TDisconnectB3Req::TDisconnectB3Req(uint32_t ncci, std::unique_ptr<TStruct> ncpi) {
  auto n = OrEmpty(std::move(ncpi));
  AllocateBuffer(CapiHeaderSize + 4 + n->GetSize());
  Header.SetCommand(CAPI_DISCONNECT_B3_REQ);
  WriteDword(ncci);
  WriteStruct(*n);
}

TDisconnectReq::TDisconnectReq(uint32_t plci, std::unique_ptr<TStruct> additionalInfo) {
  auto info = OrEmpty(std::move(additionalInfo));
  AllocateBuffer(CapiHeaderSize + 4 + info->GetSize());
  Header.SetCommand(CAPI_DISCONNECT_REQ);
  WriteDword(plci);
  WriteStruct(*info);
}

TFacilityResp::TFacilityResp(uint32_t ident, uint16_t facilitySelector, std::unique_ptr<TStruct> parameters) {
  auto p = OrEmpty(std::move(parameters));
  AllocateBuffer(CapiHeaderSize + 6 + p->GetSize());
  Header.SetCommand(CAPI_FACILITY_RESP);
  WriteDword(ident);
  WriteWord(facilitySelector);
  WriteStruct(*p);
}

// ---- Received messages -------------------------------------------------------------------

void TCapiConfirmation::CreateFromBuffer(const uint8_t* data, size_t size) {
  // The base call must come first, for it fills FBytes and sets the cursor behind the header.
  TCapiMessage::CreateFromBuffer(data, size);
  Ident = ReadDword();
  Info = ReadWord();
}

void TConnectInd::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  PLCI = ReadDword();
  CIPValue = ReadWord();
  // In CAPI a called number has one type byte before its digits, like a sub-address, while a
  // calling number has a second byte for presentation and screening; hence the different readers
  // for the two numbers.
  CalledPartyNumber = ReadSubAddress();
  CallingPartyNumber = ReadCallingPartyNumber();
  CalledPartySubAddress = ReadSubAddress();
  CallingPartySubAddress = ReadSubAddress();
  BC = ReadStruct();
  LLC = ReadStruct();
  HLC = ReadStruct();
  AdditionalInfo = ReadStruct();
}

void TConnectActiveInd::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  PLCI = ReadDword();
  ConnectedNumber = ReadCallingPartyNumber();
  ConnectedSubAddress = ReadSubAddress();
  LLC = ReadStruct();
}

void TDisconnectInd::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  PLCI = ReadDword();
  // A message that ends after the PLCI also gives 0 here, so 0 does not prove that the driver sent
  // a reason.
  Reason = ReadWord();
}

void TInfoInd::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  PLCI = ReadDword();
  InfoNumber = ReadWord();
  InfoElement = ReadStruct();
}

void TFacilityConf::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  Ident = ReadDword();
  // Info stands before the selector here, at offset 12, whereas FACILITY_IND has no Info and
  // carries its selector at that offset.
  Info = ReadWord();
  FacilitySelector = ReadWord();
  FacilityConfirmationParameter = ReadStruct();
}

void TFacilityInd::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  Ident = ReadDword();
  FacilitySelector = ReadWord();
  FacilityIndicationParameter = ReadStruct();
}

void TNcpiIndication::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  NCCI = ReadDword();
  NCPI = ReadStruct();
}

void TDisconnectB3Ind::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  NCCI = ReadDword();
  // This word between NCCI and NCPI is why the class cannot share TNcpiIndication's reader.
  ReasonB3 = ReadWord();
  NCPI = ReadStruct();
}

void TDataB3Conf::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  NCCI = ReadDword();
  // The handle precedes Info, the reverse of what TCapiConfirmation would assume; that reader
  // would report the handle as Info.
  DataHandle = ReadWord();
  Info = ReadWord();
}

void TDataB3Ind::CreateFromBuffer(const uint8_t* data, size_t size) {
  TCapiMessage::CreateFromBuffer(data, size);
  NCCI = ReadDword();
  // Only the address is taken over. The payload lies in the driver's memory, which CAPI keeps
  // valid until DATA_B3_RESP, so it must be used or copied before that answer is put.
  DataAddress = ReadDword();
  DataLength = ReadWord();
  DataHandle = ReadWord();
  Flags = ReadWord();
}

std::unique_ptr<TCapiMessage> CreateCapiMessage(const uint8_t* data, size_t size) {
  if (!data || size < CapiHeaderSize) return nullptr;
  TCapiMessageHeader header;
  header.ReadFrom(data);
  // Stricter than CreateFromBuffer, which would clamp such a length: an inconsistent header is
  // refused before any object is made.
  if (header.TotalLength < CapiHeaderSize || header.TotalLength > size) return nullptr;
  std::unique_ptr<TCapiMessage> message;
  switch (header.GetCommand()) {
    case CAPI_ALERT_CONF: message = std::make_unique<TAlertConf>(); break;
    case CAPI_CONNECT_CONF: message = std::make_unique<TConnectConf>(); break;
    case CAPI_CONNECT_IND: message = std::make_unique<TConnectInd>(); break;
    case CAPI_CONNECT_ACTIVE_IND: message = std::make_unique<TConnectActiveInd>(); break;
    case CAPI_DISCONNECT_CONF: message = std::make_unique<TDisconnectConf>(); break;
    case CAPI_DISCONNECT_IND: message = std::make_unique<TDisconnectInd>(); break;
    case CAPI_LISTEN_CONF: message = std::make_unique<TListenConf>(); break;
    case CAPI_INFO_CONF: message = std::make_unique<TInfoConf>(); break;
    case CAPI_INFO_IND: message = std::make_unique<TInfoInd>(); break;
    case CAPI_SELECT_B_PROTOCOL_CONF: message = std::make_unique<TSelectBProtocolConf>(); break;
    case CAPI_FACILITY_CONF: message = std::make_unique<TFacilityConf>(); break;
    case CAPI_FACILITY_IND: message = std::make_unique<TFacilityInd>(); break;
    case CAPI_CONNECT_B3_CONF: message = std::make_unique<TConnectB3Conf>(); break;
    case CAPI_CONNECT_B3_IND: message = std::make_unique<TConnectB3Ind>(); break;
    case CAPI_CONNECT_B3_ACTIVE_IND: message = std::make_unique<TConnectB3ActiveInd>(); break;
    case CAPI_DISCONNECT_B3_CONF: message = std::make_unique<TDisconnectB3Conf>(); break;
    case CAPI_DISCONNECT_B3_IND: message = std::make_unique<TDisconnectB3Ind>(); break;
    case CAPI_DATA_B3_CONF: message = std::make_unique<TDataB3Conf>(); break;
    case CAPI_DATA_B3_IND: message = std::make_unique<TDataB3Ind>(); break;
    case CAPI_RESET_B3_CONF: message = std::make_unique<TResetB3Conf>(); break;
    case CAPI_RESET_B3_IND: message = std::make_unique<TResetB3Ind>(); break;
    case CAPI_CONNECT_B3_T90_ACTIVE_IND: message = std::make_unique<TConnectB3T90ActiveInd>(); break;
    // An unlisted command still yields a message, with header and bytes but no parsed parameters,
    // so null means a bad header and not an unknown command.
    default: message = std::make_unique<TCapiMessage>(); break;
  }
  // Passing the stated length instead of size drops trailing bytes: a 14-byte message in a
  // 2048-byte buffer is parsed as 14 bytes. The call is virtual and comes after construction, so
  // the chosen class's reader runs.
  message->CreateFromBuffer(data, header.TotalLength);
  return message;
}

// DATA_B3_CONF and FACILITY_CONF need their own casts because they do not derive from
// TCapiConfirmation. A result of 0 can mean Info was 0, or that the message is no recognised
// confirmation; a caller that needs the difference must look at the command.
uint16_t CapiConfirmationInfo(const TCapiMessage& message) {
  if (const auto* c = dynamic_cast<const TCapiConfirmation*>(&message)) return c->Info;
  if (const auto* c = dynamic_cast<const TDataB3Conf*>(&message)) return c->Info;
  if (const auto* c = dynamic_cast<const TFacilityConf*>(&message)) return c->Info;
  return 0;
}

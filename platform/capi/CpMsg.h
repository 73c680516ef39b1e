#pragma once
// CAPI 2.0 messages: the 8-byte header, the messages the program sends (built with their total
// length and parameters in the standard's order) and the messages it receives (read by
// CreateCapiMessage from a driver's bytes). Numbers are little-endian.
//
// Received messages are read defensively: the message's bytes are copied, every number and
// struct is read within them and within its struct's content, a parameter beyond the end reads
// as zero or as the empty struct, and a header whose total length is below 8 or beyond the
// bytes received gives no message at all. Structs of a received message point into its bytes
// and live as long as it does.
//
// Messages carry message number 0 when built; TCapi::PutMessage gives a response the number
// of the indication it answers, which the standard's drivers may check.

#include "CpStruct.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Command words (command x 256 + subcommand).
enum : uint16_t {
  CAPI_ALERT_REQ = 0x0180,
  CAPI_ALERT_CONF = 0x0181,
  CAPI_CONNECT_CONF = 0x0281,
  CAPI_CONNECT_IND = 0x0282,
  CAPI_CONNECT_RESP = 0x0283,
  CAPI_CONNECT_ACTIVE_IND = 0x0382,
  CAPI_CONNECT_ACTIVE_RESP = 0x0383,
  CAPI_DISCONNECT_REQ = 0x0480,
  CAPI_DISCONNECT_CONF = 0x0481,
  CAPI_DISCONNECT_IND = 0x0482,
  CAPI_DISCONNECT_RESP = 0x0483,
  CAPI_LISTEN_REQ = 0x0580,
  CAPI_LISTEN_CONF = 0x0581,
  CAPI_INFO_CONF = 0x0881,
  CAPI_INFO_IND = 0x0882,
  CAPI_INFO_RESP = 0x0883,
  CAPI_SELECT_B_PROTOCOL_CONF = 0x4181,
  CAPI_FACILITY_CONF = 0x8081,
  CAPI_FACILITY_IND = 0x8082,
  CAPI_FACILITY_RESP = 0x8083,
  CAPI_CONNECT_B3_REQ = 0x8280,
  CAPI_CONNECT_B3_CONF = 0x8281,
  CAPI_CONNECT_B3_IND = 0x8282,
  CAPI_CONNECT_B3_RESP = 0x8283,
  CAPI_CONNECT_B3_ACTIVE_IND = 0x8382,
  CAPI_CONNECT_B3_ACTIVE_RESP = 0x8383,
  CAPI_DISCONNECT_B3_REQ = 0x8480,
  CAPI_DISCONNECT_B3_CONF = 0x8481,
  CAPI_DISCONNECT_B3_IND = 0x8482,
  CAPI_DISCONNECT_B3_RESP = 0x8483,
  CAPI_DATA_B3_REQ = 0x8680,
  CAPI_DATA_B3_CONF = 0x8681,
  CAPI_DATA_B3_IND = 0x8682,
  CAPI_DATA_B3_RESP = 0x8683,
  CAPI_RESET_B3_CONF = 0x8781,
  CAPI_RESET_B3_IND = 0x8782,
  CAPI_RESET_B3_RESP = 0x8783,
  CAPI_CONNECT_B3_T90_ACTIVE_IND = 0x8882,
  CAPI_CONNECT_B3_T90_ACTIVE_RESP = 0x8883,
};

// Subcommands.
enum : uint8_t { CAPI_REQ = 0x80, CAPI_CONF = 0x81, CAPI_IND = 0x82, CAPI_RESP = 0x83 };

inline constexpr size_t CapiHeaderSize = 8;

class TCapiMessageHeader {
 public:
  virtual ~TCapiMessageHeader() = default;
  // Command = high byte, subcommand = low byte.
  virtual void SetCommand(uint16_t command);
  virtual uint16_t GetCommand() const;

  void ReadFrom(const uint8_t* bytes);  // 8 bytes
  void WriteTo(uint8_t* bytes) const;   // 8 bytes

  uint16_t TotalLength = 0;
  uint16_t ApplId = 0;
  uint8_t Command = 0;
  uint8_t SubCommand = 0;
  uint16_t MessageNumber = 0;
};

class TCapiMessage {
 public:
  TCapiMessage() = default;
  virtual ~TCapiMessage() = default;
  TCapiMessage(const TCapiMessage&) = delete;
  TCapiMessage& operator=(const TCapiMessage&) = delete;

  // A received message: the header from the first 8 bytes, the bytes copied (the total length,
  // at most Size), the read position behind the header; each received class then reads its
  // parameters in order.
  virtual void CreateFromBuffer(const uint8_t* data, size_t size);

  // Building: the buffer of the total length, the command word, the parameters in order.
  void AllocateBuffer(size_t totalLength);
  void WriteBytes(const void* bytes, size_t count);
  void WriteWord(uint16_t value);
  void WriteDword(uint32_t value);
  void WriteStruct(const TStruct& value);
  // Writes the header fields into the first 8 bytes (before the message is put).
  void BuildBuffer();

  TCapiMessageHeader Header;
  uint16_t GetCommand() const { return Header.GetCommand(); }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  uint8_t* Data() { return FBytes.data(); }

 protected:
  uint16_t ReadWord();
  uint32_t ReadDword();
  std::unique_ptr<TStruct> ReadStruct();
  std::unique_ptr<TCallingPartyNumber> ReadCallingPartyNumber();
  std::unique_ptr<TCallingPartySubAddress> ReadSubAddress();
  // A struct given to a constructor, or the empty one.
  static std::unique_ptr<TStruct> OrEmpty(std::unique_ptr<TStruct> value);

  std::vector<uint8_t> FBytes;
  size_t FPosition = 0;

 private:
  // Where a struct read ends: behind it, or at the end when it ran past.
  template <typename S>
  std::unique_ptr<S> Advance(std::unique_ptr<S> s);
};

// Frees a message and clears the reference.
inline void FreeAndNilObject(std::unique_ptr<TCapiMessage>& message) { message.reset(); }

// ---- Messages the program sends ----------------------------------------------------------

class TListenReq : public TCapiMessage {
 public:
  TListenReq(uint32_t controller, uint32_t infoMask, uint32_t cipMask, uint32_t cipMask2,
             std::unique_ptr<TStruct> callingPartyNumber = {}, std::unique_ptr<TStruct> callingPartySubAddress = {});
};

class TAlertReq : public TCapiMessage {
 public:
  explicit TAlertReq(uint32_t plci, std::unique_ptr<TStruct> additionalInfo = {});
};

class TConnectResp : public TCapiMessage {
 public:
  TConnectResp(uint32_t plci, uint16_t reject, std::unique_ptr<TStruct> bProtocol = {},
               std::unique_ptr<TStruct> connectedNumber = {}, std::unique_ptr<TStruct> connectedSubAddress = {},
               std::unique_ptr<TStruct> llc = {}, std::unique_ptr<TStruct> additionalInfo = {});
};

// The messages whose only parameter is a PLCI or NCCI.
class TIdentMessage : public TCapiMessage {
 protected:
  TIdentMessage(uint16_t command, uint32_t ident);
};

class TConnectActiveResp : public TIdentMessage {
 public:
  explicit TConnectActiveResp(uint32_t plci) : TIdentMessage(CAPI_CONNECT_ACTIVE_RESP, plci) {}
};

class TConnectB3Req : public TCapiMessage {
 public:
  explicit TConnectB3Req(uint32_t plci, std::unique_ptr<TStruct> ncpi = {});
};

class TConnectB3Resp : public TCapiMessage {
 public:
  TConnectB3Resp(uint32_t ncci, uint16_t reject, std::unique_ptr<TStruct> ncpi = {});
};

class TConnectB3ActiveResp : public TIdentMessage {
 public:
  explicit TConnectB3ActiveResp(uint32_t ncci) : TIdentMessage(CAPI_CONNECT_B3_ACTIVE_RESP, ncci) {}
};

class TConnectB3T90ActiveResp : public TIdentMessage {
 public:
  explicit TConnectB3T90ActiveResp(uint32_t ncci) : TIdentMessage(CAPI_CONNECT_B3_T90_ACTIVE_RESP, ncci) {}
};

class TDataB3Req : public TCapiMessage {
 public:
  TDataB3Req(uint32_t ncci, uint32_t dataAddress, uint16_t dataLength, uint16_t dataHandle, uint16_t flags);
};

class TDataB3Resp : public TCapiMessage {
 public:
  TDataB3Resp(uint32_t ncci, uint16_t dataHandle);
};

class TDisconnectB3Req : public TCapiMessage {
 public:
  explicit TDisconnectB3Req(uint32_t ncci, std::unique_ptr<TStruct> ncpi = {});
};

class TDisconnectB3Resp : public TIdentMessage {
 public:
  explicit TDisconnectB3Resp(uint32_t ncci) : TIdentMessage(CAPI_DISCONNECT_B3_RESP, ncci) {}
};

class TDisconnectReq : public TCapiMessage {
 public:
  explicit TDisconnectReq(uint32_t plci, std::unique_ptr<TStruct> additionalInfo = {});
};

class TDisconnectResp : public TIdentMessage {
 public:
  explicit TDisconnectResp(uint32_t plci) : TIdentMessage(CAPI_DISCONNECT_RESP, plci) {}
};

class TInfoResp : public TIdentMessage {
 public:
  explicit TInfoResp(uint32_t plci) : TIdentMessage(CAPI_INFO_RESP, plci) {}
};

class TFacilityResp : public TCapiMessage {
 public:
  TFacilityResp(uint32_t ident, uint16_t facilitySelector, std::unique_ptr<TStruct> parameters = {});
};

class TResetB3Resp : public TIdentMessage {
 public:
  explicit TResetB3Resp(uint32_t ncci) : TIdentMessage(CAPI_RESET_B3_RESP, ncci) {}
};

// ---- Messages the program receives -------------------------------------------------------

// The plain confirmations: controller, PLCI or NCCI, then Info.
class TCapiConfirmation : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t Ident = 0;
  uint16_t Info = 0;
};

class TAlertConf : public TCapiConfirmation {
 public:
  uint32_t PLCI() const { return Ident; }
};
class TConnectConf : public TCapiConfirmation {
 public:
  uint32_t PLCI() const { return Ident; }
};
class TDisconnectConf : public TCapiConfirmation {
 public:
  uint32_t PLCI() const { return Ident; }
};
class TListenConf : public TCapiConfirmation {
 public:
  uint32_t Controller() const { return Ident; }
};
class TInfoConf : public TCapiConfirmation {
 public:
  uint32_t PLCI() const { return Ident; }
};
class TSelectBProtocolConf : public TCapiConfirmation {
 public:
  uint32_t PLCI() const { return Ident; }
};
class TConnectB3Conf : public TCapiConfirmation {
 public:
  uint32_t NCCI() const { return Ident; }
};
class TDisconnectB3Conf : public TCapiConfirmation {
 public:
  uint32_t NCCI() const { return Ident; }
};
class TResetB3Conf : public TCapiConfirmation {
 public:
  uint32_t NCCI() const { return Ident; }
};

class TConnectInd : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t PLCI = 0;
  uint16_t CIPValue = 0;
  std::unique_ptr<TCallingPartySubAddress> CalledPartyNumber = std::make_unique<TCallingPartySubAddress>();
  std::unique_ptr<TCallingPartyNumber> CallingPartyNumber = std::make_unique<TCallingPartyNumber>();
  std::unique_ptr<TCallingPartySubAddress> CalledPartySubAddress = std::make_unique<TCallingPartySubAddress>();
  std::unique_ptr<TCallingPartySubAddress> CallingPartySubAddress = std::make_unique<TCallingPartySubAddress>();
  std::unique_ptr<TStruct> BC = TStruct::CreateEmpty();
  std::unique_ptr<TStruct> LLC = TStruct::CreateEmpty();
  std::unique_ptr<TStruct> HLC = TStruct::CreateEmpty();
  std::unique_ptr<TStruct> AdditionalInfo = TStruct::CreateEmpty();
};

class TConnectActiveInd : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t PLCI = 0;
  std::unique_ptr<TCallingPartyNumber> ConnectedNumber = std::make_unique<TCallingPartyNumber>();
  std::unique_ptr<TCallingPartySubAddress> ConnectedSubAddress = std::make_unique<TCallingPartySubAddress>();
  std::unique_ptr<TStruct> LLC = TStruct::CreateEmpty();
};

class TDisconnectInd : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t PLCI = 0;
  uint16_t Reason = 0;
};

class TInfoInd : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t PLCI = 0;
  uint16_t InfoNumber = 0;
  std::unique_ptr<TStruct> InfoElement = TStruct::CreateEmpty();
};

class TFacilityConf : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t Ident = 0;
  uint16_t Info = 0;
  uint16_t FacilitySelector = 0;
  std::unique_ptr<TStruct> FacilityConfirmationParameter = TStruct::CreateEmpty();
};

class TFacilityInd : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t Ident = 0;
  uint16_t FacilitySelector = 0;
  std::unique_ptr<TStruct> FacilityIndicationParameter = TStruct::CreateEmpty();
};

// The B3 indications whose parameters are the NCCI and the NCPI.
class TNcpiIndication : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t NCCI = 0;
  std::unique_ptr<TStruct> NCPI = TStruct::CreateEmpty();
};

class TConnectB3Ind : public TNcpiIndication {};
class TConnectB3ActiveInd : public TNcpiIndication {};
class TResetB3Ind : public TNcpiIndication {};
class TConnectB3T90ActiveInd : public TNcpiIndication {};

class TDisconnectB3Ind : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t NCCI = 0;
  uint16_t ReasonB3 = 0;
  std::unique_ptr<TStruct> NCPI = TStruct::CreateEmpty();
};

class TDataB3Conf : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t NCCI = 0;
  uint16_t DataHandle = 0;
  uint16_t Info = 0;
};

class TDataB3Ind : public TCapiMessage {
 public:
  void CreateFromBuffer(const uint8_t* data, size_t size) override;
  uint32_t NCCI = 0;
  uint32_t DataAddress = 0;
  uint16_t DataLength = 0;
  uint16_t DataHandle = 0;
  uint16_t Flags = 0;
};

// The message of the received bytes, of the class its command word names (a plain
// TCapiMessage for any other); none when the bytes hold no header or its total length is
// below 8 or beyond Size.
std::unique_ptr<TCapiMessage> CreateCapiMessage(const uint8_t* data, size_t size);

// The Info of a received confirmation (for DATA_B3_CONF the value behind the data handle);
// 0 for any other message.
uint16_t CapiConfirmationInfo(const TCapiMessage& message);

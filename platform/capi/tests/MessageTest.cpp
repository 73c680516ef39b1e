// Struct parameters and CAPI messages: the bytes built, and received bytes read within bounds.
#include "CpMsg.h"
#include "CpStruct.h"

#include <gtest/gtest.h>

#include <random>
#include <typeinfo>

namespace {

using TBytes = std::vector<uint8_t>;

// Takes GetSize() bytes rather than GetLength(), so the length prefix is compared along with the
// content.
TBytes StructBytes(const TStruct& s) { return TBytes(s.Bytes(), s.Bytes() + s.GetSize()); }

// A received message from its parameter bytes: header with the total length, appl 1, number 7.
TBytes Received(uint16_t command, const TBytes& parameters) {
  // The command goes in high byte first, so 0x0283 becomes 02 83, while appl and number go low
  // byte first. The two leading zeros hold the place of the length, which is known only once the
  // parameters are in.
  TBytes m = {0, 0, 1, 0, uint8_t(command >> 8), uint8_t(command), 7, 0};
  m.insert(m.end(), parameters.begin(), parameters.end());
  // The length counts the 8 header bytes too: 6 parameter bytes give 14.
  m[0] = uint8_t(m.size());
  m[1] = uint8_t(m.size() >> 8);
  return m;
}

// The result is null when the header is refused. Many tests pass a temporary that dies at the end
// of the statement, so they rely on the message still being readable afterwards.
std::unique_ptr<TCapiMessage> Read(const TBytes& bytes) { return CreateCapiMessage(bytes.data(), bytes.size()); }

// Gives null when the message is of another class. The unique_ptr keeps ownership, so the pointer
// is good only until that message is replaced.
template <typename T>
T* As(const std::unique_ptr<TCapiMessage>& m) {
  return dynamic_cast<T*>(m.get());
}

TEST(StructTest, EmptyAndBuiltNumbers) {
  // An empty struct still takes one byte, its zero length. A default-built number is such a
  // struct, whereas one built with octets but no digits sends both octets.
  EXPECT_EQ(StructBytes(TStruct()), TBytes({0x00}));
  EXPECT_EQ(StructBytes(TCallingPartyNumber()), TBytes({0x00}));
  EXPECT_EQ(StructBytes(TCallingPartyNumber(0x00, 0x80, {})), TBytes({0x02, 0x00, 0x80}));
  // Two octets and four digits make the prefix 6.
  EXPECT_EQ(StructBytes(TCallingPartyNumber(0x21, 0x80, "0301")), TBytes({0x06, 0x21, 0x80, '0', '3', '0', '1'}));
  EXPECT_EQ(StructBytes(TCallingPartySubAddress(0x80, {})), TBytes({0x01, 0x80}));
  EXPECT_EQ(StructBytes(TCallingPartySubAddress(0x81, "4711")), TBytes({0x05, 0x81, '4', '7', '1', '1'}));
  // Three words of two bytes and three empty configurations of one byte each make 9.
  EXPECT_EQ(StructBytes(TBProtocol(1, 1, 0)), TBytes({0x09, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // Configurations are copied in behind the three words.
  auto config = std::make_unique<TStruct>();
  // Allocate fixes the content size that Write then fills, so it has to come first.
  config->Allocate(2);
  config->Write("\x05\x06", 2);
  // The configuration takes three bytes, its prefix and two of content, where an empty one takes
  // one: 9 + 2 = 11, or 0x0B.
  EXPECT_EQ(StructBytes(TBProtocol(2, 3, 4, std::move(config))),
            TBytes({0x0B, 2, 0, 3, 0, 4, 0, 0x02, 0x05, 0x06, 0x00, 0x00}));
}

TEST(StructTest, LongContentTakesTheThreeBytePrefix) {
  TStruct s;
  s.Allocate(300);
  const TBytes content(300, 0xAB);
  s.Write(content.data(), content.size());
  s.Write("more", 4);  // nothing beyond the allocated content
  EXPECT_EQ(s.GetLength(), 300u);
  EXPECT_EQ(s.GetSize(), 303u);
  const TBytes bytes = StructBytes(s);
  // 300 is 0x012C, so the prefix is the marker 0xFF followed by the length word 2C 01. With 300
  // bytes of content that gives the 303 above.
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 4), TBytes({0xFF, 0x2C, 0x01, 0xAB}));
  // Read back over the bytes, as inside a received message.
  auto read = TStruct::CreateOn(bytes.data(), bytes.size());
  EXPECT_FALSE(read->Truncated());
  EXPECT_EQ(read->GetLength(), 300u);
  EXPECT_EQ(read->GetSize(), 303u);
  // 254 bytes still take one prefix byte.
  TStruct shortOne;
  // 254 is the longest content for the short form, since a first byte of 0xFF announces the length
  // word.
  shortOne.Allocate(254);
  EXPECT_EQ(shortOne.GetSize(), 255u);
  EXPECT_EQ(shortOne.Bytes()[0], 254);
}

TEST(StructTest, ReadsStayInsideTheContent) {
  // The prefix 3 covers 11 22 33. The 0x44 lies within the buffer but behind the struct, which is
  // what the second read must respect.
  const TBytes bytes = {0x03, 0x11, 0x22, 0x33, 0x44};
  auto s = TStruct::CreateOn(bytes.data(), bytes.size());
  uint8_t two[2] = {9, 9};
  EXPECT_TRUE(s->Read(two, 2));
  EXPECT_EQ(two[0], 0x11);
  uint8_t more[2] = {9, 9};
  EXPECT_FALSE(s->Read(more, 2)) << "only one content byte is left; the 0x44 behind is not ours";
  // A read that cannot be met in full delivers nothing: the 0x33 still left is not handed out, and
  // the whole target is zeroed in place of its old 9s.
  EXPECT_EQ(more[0], 0);
  EXPECT_EQ(more[1], 0);
  // Rewind returns the content length and puts the read position back to the start, so the next
  // read begins again at 0x11.
  EXPECT_EQ(s->Rewind(), 3u);
  EXPECT_TRUE(s->Read(more, 2));
  EXPECT_EQ(more[1], 0x22);

  // Prefixes or contents that run past the bytes given read as empty.
  const struct {
    TBytes Bytes;
    // In order: a struct of 6 bytes with 3 at hand, a long prefix whose length word is cut, a long
    // struct of 7 bytes with 5 at hand, and a well-formed struct of which no byte may be touched,
    // not even the prefix.
    size_t Available;
  } cases[] = {{{0x05, 1, 2}, 3}, {{0xFF, 0x10}, 2}, {{0xFF, 0x04, 0x00, 1, 2}, 5}, {{0x02, 1, 2}, 0}};
  for (const auto& c : cases) {
    auto t = TStruct::CreateOn(c.Bytes.data(), c.Available);
    EXPECT_TRUE(t->Truncated());
    EXPECT_EQ(t->GetLength(), 0u);
  }
}

// A calling number carries two octets before its digits, a subaddress one before its text. Octets
// that the content is too short for read as zero.
TEST(StructTest, NumbersReadWithTheirOctets) {
  const TBytes full = {0x06, 0x21, 0x80, '0', '3', '0', '1'};
  auto n = TCallingPartyNumber::CreateOn(full.data(), full.size());
  EXPECT_EQ(n->TypeOfNumber, 0x21);
  EXPECT_EQ(n->Presentation, 0x80);
  EXPECT_EQ(n->Digits, QByteArray("0301"));
  const TBytes twoOctets = {0x02, 0x11, 0x83};
  n = TCallingPartyNumber::CreateOn(twoOctets.data(), twoOctets.size());
  EXPECT_EQ(n->TypeOfNumber, 0x11);
  EXPECT_EQ(n->Presentation, 0x83);
  EXPECT_TRUE(n->Digits.isEmpty());
  const TBytes oneOctet = {0x01, 0x41};
  // The content ends after the type octet, so the presentation is zero instead of being taken from
  // whatever follows.
  n = TCallingPartyNumber::CreateOn(oneOctet.data(), oneOctet.size());
  EXPECT_EQ(n->TypeOfNumber, 0x41);
  EXPECT_EQ(n->Presentation, 0);
  // The same two bytes fill a subaddress completely: its one octet is there and the text is empty.
  auto a = TCallingPartySubAddress::CreateOn(oneOctet.data(), oneOctet.size());
  EXPECT_EQ(a->TypeOfNumber, 0x41);
  EXPECT_TRUE(a->Text.isEmpty());
  const TBytes called = {0x05, 0x81, '4', '7', '1', '1'};
  a = TCallingPartySubAddress::CreateOn(called.data(), called.size());
  EXPECT_EQ(a->TypeOfNumber, 0x81);
  EXPECT_EQ(a->Text, QByteArray("4711"));
}

TEST(MessageBuildTest, ListenRequests) {
  TListenReq empty(1, 0x7F, 0x2, 0);
  // Header fields have to be set before BuildBuffer, which puts them into the bytes compared
  // below.
  empty.Header.ApplId = 5;
  empty.BuildBuffer();
  // 26 is the 8-byte header, four double words and two empty structs of one byte each.
  EXPECT_EQ(empty.Bytes(), TBytes({26, 0, 5, 0, 0x05, 0x80, 0, 0, 1, 0, 0, 0, 0x7F, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                   0x00, 0x00}));
  TListenReq monitor(1, 0x7F, 0x1FFF03FE, 0, std::make_unique<TCallingPartyNumber>(0x00, 0x80, QByteArray()),
                     std::make_unique<TCallingPartySubAddress>(0x80, QByteArray()));
  monitor.BuildBuffer();
  // The number takes 3 bytes and the subaddress 2 in place of the two single zeros: 24 + 3 + 2 =
  // 29.
  ASSERT_EQ(monitor.Bytes().size(), 29u);
  EXPECT_EQ(monitor.Bytes()[0], 29);
  // Skipping 16 bytes passes the header and the first two double words. The third, 0x1FFF03FE,
  // then shows its low byte first as FE 03 FF 1F.
  EXPECT_EQ(TBytes(monitor.Bytes().begin() + 16, monitor.Bytes().end()),
            TBytes({0xFE, 0x03, 0xFF, 0x1F, 0, 0, 0, 0, 0x02, 0x00, 0x80, 0x01, 0x80}));
}

TEST(MessageBuildTest, ConnectResponses) {
  TConnectResp accept(0x0101, 0, std::make_unique<TBProtocol>(1, 1, 0));
  accept.BuildBuffer();
  // 28 is the header 8, the PLCI 4, the reject word 2, the protocol struct 10 and four empty
  // structs.
  EXPECT_EQ(accept.Bytes(), TBytes({28, 0, 0, 0, 0x02, 0x83, 0, 0, 0x01, 0x01, 0, 0, 0, 0, 0x09, 0x01, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  TConnectResp reject(0x0101, 3);
  reject.BuildBuffer();
  // Without a protocol its place is still filled, by one zero byte. That leaves five empty
  // structs: 8 + 4 + 2 + 5 = 19.
  EXPECT_EQ(reject.Bytes(), TBytes({19, 0, 0, 0, 0x02, 0x83, 0, 0, 0x01, 0x01, 0, 0, 3, 0, 0, 0, 0, 0, 0}));
}

TEST(MessageBuildTest, EverySentMessageHasItsCommandAndLength) {
  struct TCase {
    std::unique_ptr<TCapiMessage> Message;
    uint16_t Command;
    size_t Length;
  };
  // The lengths are counted by hand from the 8-byte header. A response with only its PLCI or NCCI
  // has 12, and the data request has 8 + 4 + 4 + 2 + 2 + 2 = 22.
  TCase cases[] = {
      {std::make_unique<TListenReq>(1, 0, 0, 0), CAPI_LISTEN_REQ, 26},
      {std::make_unique<TAlertReq>(0x101), CAPI_ALERT_REQ, 13},
      {std::make_unique<TConnectResp>(0x101, 1), CAPI_CONNECT_RESP, 19},
      {std::make_unique<TConnectActiveResp>(0x101), CAPI_CONNECT_ACTIVE_RESP, 12},
      {std::make_unique<TConnectB3Req>(0x101), CAPI_CONNECT_B3_REQ, 13},
      {std::make_unique<TConnectB3Resp>(0x10101, 2), CAPI_CONNECT_B3_RESP, 15},
      {std::make_unique<TConnectB3ActiveResp>(0x10101), CAPI_CONNECT_B3_ACTIVE_RESP, 12},
      {std::make_unique<TConnectB3T90ActiveResp>(0x10101), CAPI_CONNECT_B3_T90_ACTIVE_RESP, 12},
      {std::make_unique<TDataB3Req>(0x10101, 0x1000, 10, 3, 0), CAPI_DATA_B3_REQ, 22},
      {std::make_unique<TDataB3Resp>(0x10101, 3), CAPI_DATA_B3_RESP, 14},
      {std::make_unique<TDisconnectB3Req>(0x10101), CAPI_DISCONNECT_B3_REQ, 13},
      {std::make_unique<TDisconnectB3Resp>(0x10101), CAPI_DISCONNECT_B3_RESP, 12},
      {std::make_unique<TDisconnectReq>(0x101), CAPI_DISCONNECT_REQ, 13},
      {std::make_unique<TDisconnectResp>(0x101), CAPI_DISCONNECT_RESP, 12},
      {std::make_unique<TInfoResp>(0x101), CAPI_INFO_RESP, 12},
      {std::make_unique<TFacilityResp>(0x101, 1), CAPI_FACILITY_RESP, 15},
      {std::make_unique<TResetB3Resp>(0x10101), CAPI_RESET_B3_RESP, 12},
  };
  for (TCase& c : cases) {
    // The two bytes of 0x1234 differ, so a number written in the wrong byte order would show.
    c.Message->Header.MessageNumber = 0x1234;
    c.Message->BuildBuffer();
    const TBytes& b = c.Message->Bytes();
    // An ASSERT, because the lines below index into the bytes and need the full header to be
    // there.
    ASSERT_EQ(b.size(), c.Length) << std::hex << c.Command;
    EXPECT_EQ(b[0] | b[1] << 8, int(c.Length));
    // The command word is the one header field put together high byte first; length and number
    // have their low byte in front.
    EXPECT_EQ(b[4] << 8 | b[5], c.Command);
    EXPECT_EQ(b[6] | b[7] << 8, 0x1234);
    EXPECT_EQ(c.Message->GetCommand(), c.Command);
  }
  TDataB3Resp data(0x10101, 0xBEEF);
  data.BuildBuffer();
  // Behind the header come the NCCI 0x10101 and the handle 0xBEEF, both low byte first.
  EXPECT_EQ(TBytes(data.Bytes().begin() + 8, data.Bytes().end()), TBytes({0x01, 0x01, 0x01, 0x00, 0xEF, 0xBE}));
}

TEST(MessageHeaderTest, CommandWordSplitsIntoCommandAndSubcommand) {
  TCapiMessageHeader h;
  // The high byte is the command and the low byte the subcommand, matching the order in which they
  // stand in the message.
  h.SetCommand(0x8283);
  EXPECT_EQ(h.Command, 0x82);
  EXPECT_EQ(h.SubCommand, 0x83);
  EXPECT_EQ(h.GetCommand(), 0x8283);
}

TEST(MessageReadTest, ConnectIndicationWithAllParameters) {
  // The structs have no tags and are told apart by position alone, so an empty one must keep its
  // zero byte. Without the 0x00 after the calling number, the struct holding the x would be read
  // as the called subaddress.
  const TBytes m = Received(CAPI_CONNECT_IND, {0x01, 0x02, 0x00, 0x00,  // PLCI 0x201
                                               0x10, 0x00,              // CIP 16
                                               0x05, 0x81, '4', '7', '1', '1',
                                               0x05, 0x21, 0x80, '3', '0', '1',
                                               0x00, 0x02, 0x80, 'x',
                                               0x02, 0x88, 0x90,  // BC
                                               0x00, 0x00, 0x01, 0x55});
  auto message = Read(m);
  auto* ind = As<TConnectInd>(message);
  ASSERT_TRUE(ind);
  EXPECT_EQ(ind->Header.MessageNumber, 7);
  EXPECT_EQ(ind->Header.ApplId, 1);
  EXPECT_EQ(ind->PLCI, 0x201u);
  EXPECT_EQ(ind->CIPValue, 16);
  EXPECT_EQ(ind->CalledPartyNumber->TypeOfNumber, 0x81);
  // Both numbers have content length 5 but divide it differently: the called one is one octet and
  // "4711", the calling one two octets and "301".
  EXPECT_EQ(ind->CalledPartyNumber->Text, QByteArray("4711"));
  EXPECT_EQ(ind->CallingPartyNumber->TypeOfNumber, 0x21);
  EXPECT_EQ(ind->CallingPartyNumber->Presentation, 0x80);
  EXPECT_EQ(ind->CallingPartyNumber->Digits, QByteArray("301"));
  EXPECT_EQ(ind->CalledPartySubAddress->GetLength(), 0u);
  EXPECT_EQ(ind->CallingPartySubAddress->Text, QByteArray("x"));
  EXPECT_EQ(ind->BC->GetLength(), 2u);
  EXPECT_EQ(ind->LLC->GetLength(), 0u);
  EXPECT_EQ(ind->HLC->GetLength(), 0u);
  EXPECT_EQ(ind->AdditionalInfo->GetLength(), 1u);
}

TEST(MessageReadTest, ShortCallingNumberAndStructsPastTheEnd) {
  // Calling number of content length 2: type and presentation, no digits.
  auto message = Read(Received(CAPI_CONNECT_IND, {0x01, 0x01, 0, 0, 1, 0, 0x00, 0x02, 0x11, 0x80}));
  auto* ind = As<TConnectInd>(message);
  ASSERT_TRUE(ind);
  EXPECT_EQ(ind->CallingPartyNumber->TypeOfNumber, 0x11);
  EXPECT_EQ(ind->CallingPartyNumber->Presentation, 0x80);
  EXPECT_TRUE(ind->CallingPartyNumber->Digits.isEmpty());
  EXPECT_EQ(ind->HLC->GetLength(), 0u) << "parameters beyond the total length read as empty";

  // A struct whose length runs past the end reads empty, and so does everything behind it.
  message = Read(Received(CAPI_CONNECT_IND, {0x01, 0x01, 0, 0, 1, 0, 0x40, 0x81, '4', '7', 0x02, 0x21, 0x80}));
  ind = As<TConnectInd>(message);
  ASSERT_TRUE(ind);
  EXPECT_TRUE(ind->CalledPartyNumber->Text.isEmpty());
  EXPECT_EQ(ind->CalledPartyNumber->TypeOfNumber, 0);
  // The bytes 02 21 80 would make a proper calling number. But the struct before them claims 64
  // bytes where 6 are left, so there is no telling where the next one starts.
  EXPECT_EQ(ind->CallingPartyNumber->TypeOfNumber, 0);
  EXPECT_TRUE(ind->CallingPartyNumber->Digits.isEmpty());

  // Numbers beyond the total length read as zero, even when the buffer holds more bytes.
  TBytes cut = Received(CAPI_DISCONNECT_IND, {0x01, 0x01, 0x00, 0x00, 0x90, 0x34});
  // 12 is the header and the PLCI. The vector still holds all 14 bytes, so a reader going by the
  // buffer size would find the reason 0x3490.
  cut[0] = 12;  // the reason lies behind the total length
  message = Read(cut);
  auto* disc = As<TDisconnectInd>(message);
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->PLCI, 0x101u);
  EXPECT_EQ(disc->Reason, 0);
}

TEST(MessageReadTest, EveryReceivedCommandHasItsClass) {
  // One set of 14 bytes serves every command, as only the class, the command and the size are
  // checked here, not the values.
  const TBytes params = {0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00};
  const struct {
    uint16_t Command;
    const std::type_info& Type;
  } cases[] = {
      {CAPI_ALERT_CONF, typeid(TAlertConf)},
      {CAPI_CONNECT_CONF, typeid(TConnectConf)},
      {CAPI_CONNECT_IND, typeid(TConnectInd)},
      {CAPI_CONNECT_ACTIVE_IND, typeid(TConnectActiveInd)},
      {CAPI_DISCONNECT_CONF, typeid(TDisconnectConf)},
      {CAPI_DISCONNECT_IND, typeid(TDisconnectInd)},
      {CAPI_LISTEN_CONF, typeid(TListenConf)},
      {CAPI_INFO_CONF, typeid(TInfoConf)},
      {CAPI_INFO_IND, typeid(TInfoInd)},
      {CAPI_SELECT_B_PROTOCOL_CONF, typeid(TSelectBProtocolConf)},
      {CAPI_FACILITY_CONF, typeid(TFacilityConf)},
      {CAPI_FACILITY_IND, typeid(TFacilityInd)},
      {CAPI_CONNECT_B3_CONF, typeid(TConnectB3Conf)},
      {CAPI_CONNECT_B3_IND, typeid(TConnectB3Ind)},
      {CAPI_CONNECT_B3_ACTIVE_IND, typeid(TConnectB3ActiveInd)},
      {CAPI_DISCONNECT_B3_CONF, typeid(TDisconnectB3Conf)},
      {CAPI_DISCONNECT_B3_IND, typeid(TDisconnectB3Ind)},
      {CAPI_DATA_B3_CONF, typeid(TDataB3Conf)},
      {CAPI_DATA_B3_IND, typeid(TDataB3Ind)},
      {CAPI_RESET_B3_CONF, typeid(TResetB3Conf)},
      {CAPI_RESET_B3_IND, typeid(TResetB3Ind)},
      {CAPI_CONNECT_B3_T90_ACTIVE_IND, typeid(TConnectB3T90ActiveInd)},
      {0x0580, typeid(TCapiMessage)},  // a request never comes in
      {0x4182, typeid(TCapiMessage)},
      {0x0000, typeid(TCapiMessage)},
  };
  // Keeps the table at its full size, 22 commands with a class of their own and three that fall
  // back to the base class, so that a row dropped by mistake is noticed.
  EXPECT_EQ(std::size(cases), 22u + 3u);
  for (const auto& c : cases) {
    auto message = Read(Received(c.Command, params));
    ASSERT_TRUE(message) << std::hex << c.Command;
    // typeid of the dereferenced pointer gives the exact class. A dynamic_cast would also accept a
    // class derived from the expected one.
    EXPECT_EQ(typeid(*message), c.Type) << std::hex << c.Command;
    // The fallback message is not null and keeps its command, so a caller can still see what came
    // in.
    EXPECT_EQ(message->GetCommand(), c.Command);
    EXPECT_EQ(message->Bytes().size(), params.size() + 8);
  }
}

TEST(MessageReadTest, ParametersInTheirOrder) {
  // Read as words these are 0x0101, 1, 2, 3, 4, 5 and 0. The values differ, so a field taken from
  // the wrong place gives a wrong number.
  const TBytes p = {0x01, 0x01, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00};
  auto m = Read(Received(CAPI_CONNECT_B3_CONF, p));
  EXPECT_EQ(As<TConnectB3Conf>(m)->NCCI(), 0x10101u);
  // The first two words form the NCCI, so the Info is the third, with value 2.
  EXPECT_EQ(CapiConfirmationInfo(*m), 2);
  m = Read(Received(CAPI_DATA_B3_CONF, p));
  EXPECT_EQ(As<TDataB3Conf>(m)->DataHandle, 2);
  EXPECT_EQ(CapiConfirmationInfo(*m), 3) << "the Info behind the data handle";
  m = Read(Received(CAPI_DATA_B3_IND, p));
  auto* data = As<TDataB3Ind>(m);
  // The address is a double word over the bytes 02 00 03 00, hence 0x30002. Length, handle and
  // flags take the words after it.
  EXPECT_EQ(data->DataAddress, 0x30002u);
  EXPECT_EQ(data->DataLength, 4);
  EXPECT_EQ(data->DataHandle, 5);
  EXPECT_EQ(data->Flags, 0);
  // Replacing the message frees the previous one, so the pointer in data must not be used from
  // here on.
  m = Read(Received(CAPI_FACILITY_CONF, {0x01, 0, 0, 0, 0x01, 0x30, 0x03, 0x00, 0x01, 0x09}));
  auto* fac = As<TFacilityConf>(m);
  EXPECT_EQ(fac->Info, 0x3001);
  EXPECT_EQ(fac->FacilitySelector, 3);
  EXPECT_EQ(fac->FacilityConfirmationParameter->GetLength(), 1u);
  EXPECT_EQ(CapiConfirmationInfo(*m), 0x3001);
  m = Read(Received(CAPI_DISCONNECT_B3_IND, {0x01, 0x01, 0x01, 0x00, 0x01, 0x33, 0x00}));
  EXPECT_EQ(As<TDisconnectB3Ind>(m)->ReasonB3, 0x3301);
  m = Read(Received(CAPI_INFO_IND, {0x01, 0x01, 0, 0, 0x18, 0x00, 0x01, 0x89}));
  EXPECT_EQ(As<TInfoInd>(m)->InfoNumber, 0x18);
  EXPECT_EQ(As<TInfoInd>(m)->InfoElement->GetLength(), 1u);
  m = Read(Received(CAPI_CONNECT_ACTIVE_IND, {0x01, 0x01, 0, 0, 0x04, 0x01, 0x80, '1', '2'}));
  // Of the four content bytes, 0x01 and 0x80 are the two octets and the rest is digits.
  EXPECT_EQ(As<TConnectActiveInd>(m)->ConnectedNumber->Digits, QByteArray("12"));
  EXPECT_EQ(CapiConfirmationInfo(*m), 0) << "not a confirmation";
}

TEST(MessageReadTest, HeadersThatDoNotFitAreDropped) {
  TBytes m = Received(CAPI_DISCONNECT_IND, {0x01, 0x01, 0, 0, 0x90, 0x34});
  EXPECT_TRUE(Read(m));
  TBytes tooShort = m;
  // A total length of 7 is less than the header itself.
  tooShort[0] = 7;
  EXPECT_FALSE(Read(tooShort));
  TBytes tooLong = m;
  // One more than the 14 bytes at hand: a message that claims more than was received is refused,
  // whereas one that claims less is read up to its own length.
  tooLong[0] = uint8_t(m.size() + 1);
  EXPECT_FALSE(Read(tooLong));
  // Here the length field is sound, but 7 bytes do not hold a header.
  EXPECT_FALSE(CreateCapiMessage(m.data(), 7));
  EXPECT_FALSE(CreateCapiMessage(nullptr, 100));
  // The header alone is a message without parameters.
  TBytes header(m.begin(), m.begin() + 8);
  // The copied length field still says 14, which would be refused for 8 bytes like the case above.
  header[0] = 8;
  auto bare = Read(header);
  ASSERT_TRUE(bare);
  EXPECT_EQ(As<TDisconnectInd>(bare)->PLCI, 0u);
}

// Random and cut messages: whatever the bytes, reading stays within them (the sanitizer build
// runs this), and every struct read lies inside the message.
TEST(MessageReadTest, RandomAndTruncatedMessagesReadWithinTheirBytes) {
  // The fixed seed gives the same 4000 messages in each run, so a failure can be repeated.
  std::mt19937 random(113);
  const uint16_t commands[] = {CAPI_CONNECT_IND, CAPI_CONNECT_ACTIVE_IND, CAPI_INFO_IND, CAPI_FACILITY_CONF,
                               CAPI_FACILITY_IND, CAPI_DISCONNECT_B3_IND, CAPI_CONNECT_B3_IND, CAPI_DATA_B3_IND,
                               CAPI_DATA_B3_CONF, CAPI_LISTEN_CONF};
  for (int round = 0; round < 4000; ++round) {
    TBytes params(random() % 80);
    // About a quarter of the bytes are 0xFF, which starts a long prefix. The others stay below 12,
    // so that many struct lengths fit and reading gets past the first parameter.
    for (uint8_t& b : params) b = uint8_t(random() % 4 == 0 ? 0xFF : random() % 12);
    TBytes m = Received(commands[random() % std::size(commands)], params);
    // The cut can fall anywhere, from no byte at all to the whole message.
    const size_t cut = random() % (m.size() + 1);
    TBytes held(m.begin(), m.begin() + cut);
    // A cut message usually still claims its old length and is refused at once. Giving about half
    // of them the cut length lets those of 8 bytes or more through to the parameters. The longest
    // is 8 + 79 = 87, so one byte is enough.
    if (cut >= 2 && random() % 2) {
      held[0] = uint8_t(cut);
      held[1] = 0;
    }
    auto message = CreateCapiMessage(held.data(), held.size());
    if (!message) continue;
    // The range is that of the message's own bytes, not of held, because that is where its structs
    // have to point.
    const uint8_t* begin = message->Bytes().data();
    const uint8_t* end = begin + message->Bytes().size();
    auto inside = [&](const TStruct& s) {
      // A struct that reads empty need not point into the message: there may be no bytes in it for
      // that struct to stand on.
      if (s.GetLength() == 0) return true;
      return s.Bytes() >= begin && s.Bytes() + s.GetSize() <= end;
    };
    if (auto* ind = As<TConnectInd>(message)) {
      EXPECT_TRUE(inside(*ind->CalledPartyNumber) && inside(*ind->CallingPartyNumber) &&
                  inside(*ind->CalledPartySubAddress) && inside(*ind->CallingPartySubAddress) && inside(*ind->BC) &&
                  inside(*ind->LLC) && inside(*ind->HLC) && inside(*ind->AdditionalInfo));
      // Digits is a QByteArray of its own, outside the pointer check, so its size is bounded
      // separately.
      EXPECT_LE(size_t(ind->CallingPartyNumber->Digits.size()), message->Bytes().size());
    } else if (auto* info = As<TInfoInd>(message)) {
      EXPECT_TRUE(inside(*info->InfoElement));
    } else if (auto* b3 = As<TNcpiIndication>(message)) {
      EXPECT_TRUE(inside(*b3->NCPI));
    }
  }
}

}  // namespace

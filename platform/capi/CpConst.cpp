/*
 * Turns numeric CAPI codes into English display text from constant tables, keeping no state
 * between calls. Info codes are sparse, so they go through a binary search over code and text
 * pairs; CIP values are small and dense, so they index an array directly. The three public
 * functions are independent of each other and differ on unknown input: an info code still yields a
 * text with its number, while a CIP value or DLL state yields an empty string.
 */
#include "CpConst.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the info table. Text points to a string literal, so a pointer taken from a row stays
// valid for the whole run and needs no freeing.
struct TCodeText {
  uint16_t Code;
  const char* Text;
};

// Sorted by code. 0x1107 to 0x110B are the message-exchange twins of 0x1007 to 0x100B and are
// looked up there.
constexpr TCodeText InfoTexts[] = {
    {0x0000, "OK"},
    {0x1001, "too many applications"},
    {0x1002, "logical block size too small, must be at least 128 bytes"},
    {0x1003, "buffer exceeds 64 Kbytes"},
    {0x1004, "message buffer size too small, must be at least 1024 bytes"},
    {0x1005, "max. number of logical connections not supported"},
    {0x1007, "the message could not be accepted because of an internal busy condition"},
    {0x1008, "OS Resource error (e.g. no memory)"},
    {0x1009, "COMMON-ISDN-API not installed"},
    {0x100A, "Controller does not support external equipment"},
    {0x100B, "Controller does only support external equipment"},
    {0x1101, "illegal application number"},
    {0x1102, "illegal command or subcommand or message length less than 12 octets"},
    {0x1103, "the message could not be accepted because of a queue full condition."},
    {0x1104, "queue is empty"},
    {0x1105, "queue overflow, a message was lost."},
    {0x1106, "unknown notification parameter"},
    {0x2001, "message not supported in current state"},
    {0x2002, "illegal Controller/PLCI/NCCI"},
    {0x2003, "no PLCI available"},
    {0x2004, "no NCCI available"},
    {0x2005, "no LISTEN-Resources available"},
    {0x2006, "no FAX resources available(protocol T.30)"},
    {0x2007, "illegal message parameter coding"},
    {0x3001, "B1 protocol not supported"},
    {0x3002, "B2 protocol not supported"},
    {0x3003, "B3 protocol not supported"},
    {0x3004, "B1 protocol parameter not supported"},
    {0x3005, "B2 protocol parameter not supported"},
    {0x3006, "B3 protocol parameter not supported"},
    {0x3007, "B protocol combination not supported"},
    {0x3008, "NCPI not supported"},
    {0x3009, "CIP Value unknown"},
    {0x300A, "flags not supported (reserved bits)"},
    {0x300B, "facility not supported"},
    {0x300C, "data length not supported by current protocol"},
    {0x300D, "reset procedure not supported by current protocol"},
    {0x300E, "TEI assignment failed"},
    {0x3301, "Protocol error layer 1 (broken line or B-channel removed by signalling protocol)"},
    {0x3302, "Protocol error layer 2"},
    {0x3303, "Protocol error layer 3"},
    {0x3304, "Another application got that call"},
    {0x3311, "Connecting not successful (remote station is no FAX G3 machine)"},
    {0x3312, "Connecting not successful (training error)"},
    {0x3313, "Disconnected before transfer (remote station does not support transfer mode, e.g. resolution)"},
    {0x3314, "Disconnected during transfer (remote abort)"},
    {0x3315, "Disconnected during transfer (remote procedure error, e.g. unsuccessful repetition of T.30 commands)"},
    {0x3316, "Disconnected during transfer (local tx data underrun)"},
    {0x3317, "Disconnected during transfer (local rx data overflow)"},
    {0x3318, "Disconnected during transfer (local abort)"},
    {0x3319, "Illegal parameter coding (e.g. SFF coding error)"},
    {0x3481, "Unallocated (unassigned) number"},
    {0x3482, "No route to specified transit network"},
    {0x3483, "No route to destination"},
    {0x3486, "Channel unacceptable"},
    {0x3487, "Call awarded and being delivered in an established channel"},
    {0x3490, "Normal call clearing"},
    {0x3491, "User busy"},
    {0x3492, "No user responding"},
    {0x3493, "No answer from user (user alerted)"},
    {0x3495, "Call rejected"},
    {0x3496, "Number changed"},
    {0x349A, "Non-selected user clearing"},
    {0x349B, "Destination out of order"},
    {0x349C, "Invalid number format"},
    {0x349D, "Facility rejected"},
    {0x349E, "Response to STATUS ENQUIRY"},
    {0x349F, "Normal, unspecified"},
    {0x34A2, "No circuit / channel available"},
    {0x34A6, "Network out of order"},
    {0x34A9, "Temporary failure"},
    {0x34AA, "Switching equipment congestion"},
    {0x34AB, "Access information discarded"},
    {0x34AC, "Requested circuit / channel not available"},
    {0x34AF, "Resources unavailable, unspecified"},
    {0x34B1, "Quality of service unavailable"},
    {0x34B2, "Requested facility not subscribed"},
    {0x34B9, "Bearer capability not authorized"},
    {0x34BA, "Bearer capability not presently available"},
    {0x34BF, "Service or option not available, unspecified"},
    {0x34C1, "Bearer capability not implemented"},
    {0x34C2, "Channel type not implemented"},
    {0x34C5, "Requested facility not implemented"},
    {0x34C6, "Only restricted digital information bearer capability is available"},
    {0x34CF, "Service or option not implemented, unspecified"},
    {0x34D1, "Invalid call reference value"},
    {0x34D2, "Identified channel does not exist"},
    {0x34D3, "A suspended call exists, but this call identity does not"},
    {0x34D4, "Call identity in use"},
    {0x34D5, "No call suspended"},
    {0x34D6, "Call having the requested call identity has been cleared"},
    {0x34D8, "Incompatible destination"},
    {0x34DB, "Invalid transit network selection"},
    {0x34DF, "Invalid message, unspecified"},
    {0x34E0, "Mandatory information element is missing"},
    {0x34E1, "Message type non-existent or not implemented"},
    {0x34E2, "Message not compatible with call state or message type non-existent or not implemented"},
    {0x34E3, "Information element non-existent or not implemented"},
    {0x34E4, "Invalid information element contents"},
    {0x34E5, "Message not compatible with call state"},
    {0x34E6, "Recovery on timer expiry"},
    {0x34EF, "Protocol error, unspecified"},
    {0x34FF, "Interworking, unspecified"},
};

// The position in the array is the CIP value, so entries may not be reordered or dropped. The six
// null entries hold places 10 to 15, which have no text; without them "telephony" would move from
// 16 to 10 and each later text would be wrong. The last entry is 28.
constexpr const char* CipTexts[] = {
    "no predefined profile",
    "speech",
    "unrestricted digital information",
    "restricted digital information",
    "3.1 kHz audio",
    "7.0 kHz audio",
    "video",
    "packet mode",
    "56 kBit/s rate adaptation",
    "unrestricted digital information with tones/announcements",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "telephony",
    "fax group 2/3",
    "fax group 4 class 1",
    "Teletex service (basic and mixed), fax group 4 class 2",
    "Teletex service (basic and processable)",
    "Teletex service (basic)",
    "Videotex",
    "Telex",
    "message handling systems according X.400",
    "OSI applications according X.200",
    "7 kHz Telephony",
    "Video Telephony F.721, first connection",
    "Video Telephony F.721, second connection",
};

// Returns the table's text for a code, or null when it has none, leaving the wording for unknown
// codes to the caller.
const char* FindInfoText(uint16_t code) {
  // Subtracting 0x0100 maps a twin onto its row, for example 0x1108 to 0x1008, "OS Resource
  // error". Codes 0x1101 to 0x1106 stay as they are because they have rows with texts of their
  // own. Only this local copy of the code changes.
  if (code >= 0x1107 && code <= 0x110B) code = uint16_t(code - 0x0100);
  const auto* end = std::end(InfoTexts);
  // The binary search relies on the ascending order of the table: a new row put in the wrong place
  // could make itself or other codes impossible to find.
  const auto* found =
      std::lower_bound(std::begin(InfoTexts), end, code, [](const TCodeText& e, uint16_t c) { return e.Code < c; });
  // lower_bound gives the first row not below the code, which need not be the code itself: 0x3305
  // lands on the row of 0x3311 and must be rejected. A code above 0x34FF gives the end pointer, so
  // that test has to come before the row is read.
  return found != end && found->Code == code ? found->Text : nullptr;
}

}  // namespace

// Builds a message from the text and the code in hexadecimal, so a code without a row can still be
// identified: 0x3305 gives "unknown error ($3305)".
QString CapiInfoText(uint16_t code) {
  // Success returns early to read as a plain "OK", without "($0000)" behind it.
  if (code == 0) return QStringLiteral("OK");
  const char* text = FindInfoText(code);
  // The number is padded with zeros to four digits. toUpper applies only to the bracketed part, so
  // 0x34af ends in "($34AF)" while the text keeps its own case. The code shown is the one passed
  // in, even for a twin: 0x1108 takes the text of 0x1008 but shows "($1108)".
  return QString::fromLatin1(text ? text : "unknown error") +
         QStringLiteral(" ($%1)").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

QString CipValueText(uint16_t cip) {
  // The range test must come first, as it keeps the array access within bounds. Values from 29 up
  // and the null places 10 to 15 both give an empty string, so a caller can test the result for
  // emptiness.
  if (cip >= std::size(CipTexts) || !CipTexts[cip]) return {};
  return QString::fromLatin1(CipTexts[cip]);
}

// Maps the states 0 to 3 to a sentence for display, where 0 is the only one that reports CAPI as
// installed. Any other number, negative ones included, gives an empty string.
QString CapiDllStateText(int state) {
  switch (state) {
    case 0: return QStringLiteral("CAPI 2.0 (32 Bit) installed");
    case 1: return QStringLiteral("CAPI2032.DLL not loaded.");
    case 2: return QStringLiteral("File \"CAPI2032.DLL\" not found.");
    case 3: return QStringLiteral("CAPI 2.0 (32 Bit) not installed.");
    default: return {};
  }
}

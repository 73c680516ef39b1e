// The binding of the CAPI library at run time and the texts of its numbers.
#include "CapiTestSupport.h"
#include "CpConst.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>

namespace {

using BindingTest = CapiTest;

// Runs the binding of the CAPI library through its states and pins the texts given for states,
// info codes and CIP values. The binding cases share one order: choose a library with UseLibrary
// or keep the fixture's, call LoadCapiDll, then compare the state with what the entry points and
// UnloadCapiDll answer. The state belongs to the binding as a whole, so each load or unload
// decides what the calls after it may do. The text cases need no library and compare plain
// lookups, with the gaps between the known numbers included.
TEST_F(BindingTest, AMissingLibraryGivesStateTwoWithoutAMessage) {
  UseLibrary(FDir->path() + QStringLiteral("/nowhere/libcapi20.so.3"));
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  // The text depends on the state number alone, so it names CAPI2032.DLL although the path tried
  // above ends in libcapi20.so.3.
  EXPECT_EQ(CapiDllStateText(GetCapiDllState()), QStringLiteral("File \"CAPI2032.DLL\" not found."));
  // Nothing is loaded, so there is nothing to unload, and the state stays.
  EXPECT_FALSE(UnloadCapiDll());
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  // Every entry point answers "not installed" instead of calling into nothing.
  uint32_t appl = 77;
  // 0x1009 is the code that InfoCases words as "COMMON-ISDN-API not installed". Only the return
  // value is checked here, not what is left in appl.
  EXPECT_EQ(CAPI_REGISTER(2048, 1, 2, 128, &appl), 0x1009u);
  void* message = nullptr;
  EXPECT_EQ(CAPI_GET_MESSAGE(1, &message), 0x1009u);
  EXPECT_EQ(CAPI_WAIT_FOR_SIGNAL(1, 10), 0x1009u);
  // Application 1 was never registered and the message is null, yet the answer is still 0x1009:
  // the state decides before the arguments matter.
  EXPECT_EQ(CAPI_PUT_MESSAGE(1, nullptr), 0x1009u);
  EXPECT_EQ(CAPI_RELEASE(1), 0x1009u);
  EXPECT_EQ(CAPI_INSTALLED(), 0x1009u);
}

TEST_F(BindingTest, TheSimulatedLibraryBindsAndUnbinds) {
  // No UseLibrary call comes first, so this case relies on the fixture having already chosen the
  // simulated library.
  LoadCapiDll();
  // An ASSERT, because the answers checked below mean nothing unless the library is bound.
  ASSERT_EQ(GetCapiDllState(), CapiDllInstalled);
  EXPECT_EQ(CapiDllStateText(GetCapiDllState()), QStringLiteral("CAPI 2.0 (32 Bit) installed"));
  EXPECT_EQ(CAPI_INSTALLED(), 0u);
  char manufacturer[64] = {};
  EXPECT_EQ(CAPI_GET_MANUFACTURER(manufacturer), 0u);
  EXPECT_STREQ(manufacturer, "Servalo CAPI simulator");
  // The start values differ from the expected 2 and 0, so a call that returns 0 without writing
  // its results fails the test.
  uint32_t major = 0, minor = 9;
  // The last two results are not wanted; null must be accepted for them.
  EXPECT_EQ(CAPI_GET_VERSION(&major, &minor, nullptr, nullptr), 0u);
  EXPECT_EQ(major, 2u);
  EXPECT_EQ(minor, 0u);
  unsigned char profile[64] = {};
  // Controller 0 asks for the number of controllers instead of the profile of one. The count
  // starts with its low byte, so profile[0] being 1 means one controller.
  EXPECT_EQ(CAPI_GET_PROFILE(profile, 0), 0u);
  EXPECT_EQ(profile[0], 1);
  // A second load in state 0 changes nothing.
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllInstalled);
  // LoadCapiDll ran twice, but this single unload already ends the binding: loads are not counted.
  // The second unload below therefore returns false and the entry points answer 0x1009 again.
  EXPECT_TRUE(UnloadCapiDll());
  EXPECT_EQ(GetCapiDllState(), CapiDllNotLoaded);
  EXPECT_EQ(CapiDllStateText(CapiDllNotLoaded), QStringLiteral("CAPI2032.DLL not loaded."));
  EXPECT_FALSE(UnloadCapiDll());
  EXPECT_EQ(CAPI_INSTALLED(), 0x1009u);
}

TEST_F(BindingTest, AFailedInstallationCheckKeepsTheLibraryAtStateThree) {
  // Has to come before LoadCapiDll, because the load itself makes the installation check and sets
  // the state from its result.
  capisim_set_installed(0x1009);
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllNotInstalled);
  EXPECT_EQ(CapiDllStateText(CapiDllNotInstalled), QStringLiteral("CAPI 2.0 (32 Bit) not installed."));
  // Not installed: nothing may be called, though the library is held.
  uint32_t appl = 0;
  EXPECT_EQ(CAPI_REGISTER(2048, 1, 2, 128, &appl), 0x1009u);
  // True here, unlike after a missing library: state three still holds a library that has to be
  // released, and the unload leads to the same state as one from state 0.
  EXPECT_TRUE(UnloadCapiDll());
  EXPECT_EQ(GetCapiDllState(), CapiDllNotLoaded);
  // Installed again, a new load gets to state 0.
  capisim_set_installed(0);
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllInstalled);
}

TEST_F(BindingTest, ALibraryLackingAnEntryPointIsNotLoadable) {
  // Binding is all or nothing. A file that exists but lacks one entry point ends in the same state
  // as a file that is not there, so no caller meets a half-filled set of functions.
  UseLibrary(QStringLiteral(CAPISIM_NOPROFILE_LIBRARY));
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  EXPECT_FALSE(UnloadCapiDll()) << "the incomplete library is freed at once";
}

TEST_F(BindingTest, ALibraryIsNeverTakenFromTheCurrentFolder) {
  // The simulated library lies in the current folder under the name the setting gives without
  // a path: neither the relative setting nor the default name may pick it up.
  const QString previous = QDir::currentPath();
  // Copying comes before the change of folder, so a failed copy ends the test with the current
  // folder untouched.
  ASSERT_TRUE(QFile::copy(QStringLiteral(CAPISIM_LIBRARY), FDir->path() + QStringLiteral("/libcapi20.so.3")));
  ASSERT_TRUE(QDir::setCurrent(FDir->path()));
  // A bare name without a slash. Together with the "./" form below it covers both ways of writing
  // a relative setting, and each must end in state two.
  UseLibrary(QStringLiteral("libcapi20.so.3"));
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  // With a slash in the name the system loader would open the file relative to the current folder,
  // so the binding itself has to refuse this form.
  UseLibrary(QStringLiteral("./libcapi20.so.3"));
  LoadCapiDll();
  EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
  // This object is never loaded; it only carries the full path for the existence check. If the
  // system has its own library there, the default name may rightly find it, and the check below
  // would prove nothing about the current folder.
  QLibrary system(QString::fromLatin1("/usr/lib/x86_64-linux-gnu/") + QString::fromLatin1(CapiDefaultLibrary));
  if (!QFileInfo::exists(system.fileName())) {
    // An empty setting makes the binding fall back to the default name.
    UseLibrary(QString());
    LoadCapiDll();
    EXPECT_EQ(GetCapiDllState(), CapiDllNotFound) << "the default name found the current folder's file";
  }
  // The current folder belongs to the whole process, so it must be put back for the tests that
  // follow. After the change of folder only EXPECT checks are used, since a failing ASSERT would
  // return before this line.
  QDir::setCurrent(previous);
}

TEST_F(BindingTest, WithoutASettingTheSystemsLibcapi20IsLooked) {
  UseLibrary(QString());
  QLibrary system(QString::fromLatin1(CapiDefaultLibrary));
  // Qt's own loader tells whether this machine has the library, so the case holds on machines with
  // and without it.
  const bool installed = system.load();
  // Released again so that LoadCapiDll does its own loading.
  if (installed) system.unload();
  LoadCapiDll();
  // With a library present the state may still be 0 or three, depending on its installation check,
  // so only state two is ruled out.
  if (installed)
    EXPECT_NE(GetCapiDllState(), CapiDllNotFound);
  else
    EXPECT_EQ(GetCapiDllState(), CapiDllNotFound);
}

// One info code with its bare wording. The number in brackets that CapiInfoText appends is left
// out here and added by the test that walks the table.
struct TInfoCase {
  uint16_t Code;
  const char* Text;
};

// Every code with a text, as the CAPI 2.0 documents word them; 0x1107-0x110B repeat 0x1007-0x100B.
constexpr TInfoCase InfoCases[] = {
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
    {0x1107, "the message could not be accepted because of an internal busy condition"},
    {0x1108, "OS Resource error (e.g. no memory)"},
    {0x1109, "COMMON-ISDN-API not installed"},
    {0x110A, "Controller does not support external equipment"},
    {0x110B, "Controller does only support external equipment"},
};

TEST(CapiInfoTextTest, EveryListedCodeHasItsTextAndNumber) {
  // Guards the table itself: the loop below would not notice a deleted row. The 108 rows include
  // code 0 and the five repeated ones at the end, so a new code needs this count raised too.
  EXPECT_EQ(std::size(InfoCases), 108u);
  for (const TInfoCase& c : InfoCases) {
    // Code 0 stands without a number; the others get four upper-case hex digits. For 0x100A the
    // number becomes "100a", then "100A", and the text ends in " ($100A)". The arg call applies to
    // the suffix alone, not to the joined text.
    const QString expected = c.Code == 0 ? QStringLiteral("OK")
                                         : QString::fromLatin1(c.Text) + QStringLiteral(" ($%1)").arg(
                                               QString::number(c.Code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    EXPECT_EQ(CapiInfoText(c.Code), expected) << std::hex << c.Code;
  }
}

// Complete strings written out by hand, so they do not depend on the formatting repeated in the
// test above. They add what the table lacks: codes without a text, such as 0x1006 inside a range
// and 0x110C just past one, and 0x0002, which needs padding to "$0002".
TEST(CapiInfoTextTest, WorkedCases) {
  const struct {
    uint16_t Code;
    const char* Text;
  } cases[] = {
      {0x3491, "User busy ($3491)"},
      {0x0000, "OK"},
      {0x1006, "unknown error ($1006)"},
      {0x1108, "OS Resource error (e.g. no memory) ($1108)"},
      {0x110B, "Controller does only support external equipment ($110B)"},
      {0x1106, "unknown notification parameter ($1106)"},
      {0x110C, "unknown error ($110C)"},
      {0x0002, "unknown error ($0002)"},
      {0x34FF, "Interworking, unspecified ($34FF)"},
      {0xFFFF, "unknown error ($FFFF)"},
      {0x9002, "unknown error ($9002)"},
  };
  for (const auto& c : cases) EXPECT_EQ(CapiInfoText(c.Code), QString::fromLatin1(c.Text)) << std::hex << c.Code;
  // The suffix " ($1108)" is eight characters long, with its leading space. Cutting it off both
  // texts leaves the wording, which must be the same for 0x1108 and 0x1008.
  EXPECT_EQ(CapiInfoText(0x1108).chopped(8), CapiInfoText(0x1008).chopped(8));
}

// Unlike an unknown info code, a CIP value without a service gives an empty text and no "unknown"
// wording. The cases take both sides of the gaps, such as 9 and 10 or 28 and 29, and the largest
// 16-bit value.
TEST(CipValueTextTest, ServicesAndGaps) {
  const struct {
    uint16_t Cip;
    const char* Text;
  } cases[] = {
      {0, "no predefined profile"},
      {1, "speech"},
      {4, "3.1 kHz audio"},
      {9, "unrestricted digital information with tones/announcements"},
      {10, ""},
      {12, ""},
      {15, ""},
      {16, "telephony"},
      {19, "Teletex service (basic and mixed), fax group 4 class 2"},
      {28, "Video Telephony F.721, second connection"},
      {29, ""},
      {0xFFFF, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CipValueText(c.Cip), QString::fromLatin1(c.Text)) << c.Cip;
}

TEST(CapiDllStateTextTest, OtherStatesHaveNoText) {
  // The values just below state 0 and just above state three. QString compares null and empty as
  // equal, so either result passes.
  EXPECT_EQ(CapiDllStateText(-1), QString());
  EXPECT_EQ(CapiDllStateText(4), QString());
}

}  // namespace

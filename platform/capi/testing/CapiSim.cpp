// The simulated ISDN peer: libcapi20's ten entry points over an in-memory exchange, plus the
// control calls of CapiSimControl.h. It builds and reads messages on its own, byte by byte, so
// that it checks the program's message layer instead of sharing its mistakes.

#include "CapiSimControl.h"

#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define CAPISIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using TBytes = std::vector<uint8_t>;

constexpr unsigned InfoQueueEmpty = 0x1104;
constexpr unsigned InfoIllegalApplication = 0x1101;
constexpr unsigned InfoIllegalMessage = 0x1102;

// One registration, held by value in FApps: erasing the entry also frees the queue and Current,
// which ends the pointer Get handed out.
struct TApplication {
  std::deque<TBytes> Queue;
  TBytes Current;  // the message handed out last, valid until the next fetch
  // Stays false until a LISTEN_REQ is confirmed with an Info of at most 0x00FF; Ring passes over
  // the application until then.
  bool Listening = false;
  uint32_t ListenController = 0;
  // Bit n admits CIP value n and bit 0 admits every value: 0x2 takes CIP 1 alone.
  uint32_t CipMask = 0;
};

struct TCall {
  uint32_t PLCI = 0;
  unsigned Appl = 0;
};

// One parsed script command. With Ring false it is a hang-up, which uses only Reason and After.
struct TScriptStep {
  bool Ring = false;
  std::string Calling, Called;
  unsigned Type = 0, Cip = 1, Reason = 0x3490;
  double After = 0;
};

// Reads low byte first. A field past the end reads as 0, so a CONNECT_RESP that ends after its
// PLCI counts as reject 0, which takes the call.
uint16_t Word(const TBytes& m, size_t at) { return at + 2 <= m.size() ? uint16_t(m[at] | m[at + 1] << 8) : 0; }
uint32_t Dword(const TBytes& m, size_t at) { return at + 4 <= m.size() ? uint32_t(Word(m, at) | Word(m, at + 2) << 16) : 0; }

// A message under construction: header first, parameters appended, the length set at the end.
class TBuilder {
 public:
  // The length is a placeholder until Done. The command goes in high byte first, unlike the words
  // around it, because it is two separate octets: 0x0282 is stored as 02 82.
  TBuilder(unsigned appl, uint16_t command, uint16_t number) {
    Word(0);
    Word(uint16_t(appl));
    FBytes.push_back(uint8_t(command >> 8));
    FBytes.push_back(uint8_t(command));
    Word(number);
  }
  TBuilder& Word(uint16_t v) {
    FBytes.push_back(uint8_t(v));
    FBytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  TBuilder& Dword(uint32_t v) { return Word(uint16_t(v)).Word(uint16_t(v >> 16)); }
  // Writes the one-byte length form only, so a content must stay below 255 bytes. Without an
  // argument it appends the empty struct, a single 0.
  TBuilder& Struct(const TBytes& content = {}) {
    FBytes.push_back(uint8_t(content.size()));
    FBytes.insert(FBytes.end(), content.begin(), content.end());
    return *this;
  }
  TBytes Done() {
    FBytes[0] = uint8_t(FBytes.size());
    FBytes[1] = uint8_t(FBytes.size() >> 8);
    return FBytes;
  }

 private:
  TBytes FBytes;
};

// The cut at 200 digits keeps the content, leading octets included, within the one-byte length
// that TBuilder::Struct writes.
TBytes NumberContent(std::initializer_list<uint8_t> octets, const std::string& digits) {
  TBytes content(octets);
  content.insert(content.end(), digits.begin(), digits.begin() + std::min<size_t>(digits.size(), 200));
  return content;
}

// The exchange behind all entry points. FMutex guards the applications, calls, records and
// settings; FScriptMutex guards the script's stop flag and its sleep. The script thread takes
// FMutex through Ring and HangUp, so nobody may join that thread while holding FMutex.
class TSimulator {
 public:
  // Joins the script thread, because destroying a std::thread that is still joinable ends the
  // process.
  ~TSimulator() { StopScript(); }

  unsigned Installed() {
    std::lock_guard lock(FMutex);
    return FInstalled;
  }

  // Hands out application ids from a counter that neither Release nor Reset sets back, so a new
  // registration right after a release gets a different id. The first success also starts the
  // environment's script, unless a Reset has ruled that out.
  unsigned Register(unsigned* applId) {
    bool startScript = false;
    unsigned result;
    {
      std::lock_guard lock(FMutex);
      result = FRegisterResult;
      if (result == 0) {
        const unsigned id = FNextAppl++;
        if (FNextAppl > 0xFFFF) FNextAppl = 1;
        FApps[id] = TApplication();
        FLastAppl = id;
        if (applId) *applId = id;
        startScript = !FScriptStarted;
        FScriptStarted = true;
      }
    }
    // Runs after the lock is gone: StartScript joins an earlier script thread, which may itself be
    // waiting for FMutex.
    if (startScript) StartScript();
    return result;
  }

  // Drops the application together with its calls. The signal wakes a Wait on this id, whose
  // condition also holds for a vanished application, so that Wait returns 0x1101 instead of
  // sleeping on.
  unsigned Release(unsigned appl) {
    std::lock_guard lock(FMutex);
    if (!FApps.erase(appl)) return InfoIllegalApplication;
    // erase returns the next iterator; the erased one may not be advanced.
    for (auto it = FCalls.begin(); it != FCalls.end();) it = it->second.Appl == appl ? FCalls.erase(it) : std::next(it);
    FSignal.notify_all();
    return 0;
  }

  unsigned Put(unsigned appl, const unsigned char* message) {
    if (!message) return InfoIllegalMessage;
    // The size comes from the message's own first two bytes, so the caller must provide that many
    // readable bytes. The minimum of 12 covers the 8-byte header and the 4-byte identifier that
    // Answer reads.
    const unsigned length = unsigned(message[0] | message[1] << 8);
    if (length < 12) return InfoIllegalMessage;
    TBytes m(message, message + length);
    std::lock_guard lock(FMutex);
    auto app = FApps.find(appl);
    if (app == FApps.end()) return InfoIllegalApplication;
    // Checked after the application id, so an unknown application gets 0x1101 even while a refusal
    // is set.
    if (FPutResult) return FPutResult;
    FSent.push_back(m);
    Answer(appl, app->second, m);
    FSignal.notify_all();
    return 0;
  }

  // Waits until a message is queued or the application is gone. A null timeOut waits without
  // limit, a zero one only looks; running out of time gives 0x1104.
  unsigned Wait(unsigned appl, timeval* timeOut) {
    std::unique_lock lock(FMutex);
    auto ready = [&] {
      auto app = FApps.find(appl);
      return app == FApps.end() || !app->second.Queue.empty();
    };
    if (timeOut) {
      const auto span = std::chrono::seconds(timeOut->tv_sec) + std::chrono::microseconds(timeOut->tv_usec);
      FSignal.wait_for(lock, span, ready);
    } else {
      FSignal.wait(lock, ready);
    }
    // Looked up again, since waiting gives up the lock and a Release in the meantime may have
    // erased the entry.
    auto app = FApps.find(appl);
    if (app == FApps.end()) return InfoIllegalApplication;
    return app->second.Queue.empty() ? InfoQueueEmpty : 0;
  }

  unsigned Get(unsigned appl, unsigned char** message) {
    std::lock_guard lock(FMutex);
    auto app = FApps.find(appl);
    if (app == FApps.end()) return InfoIllegalApplication;
    if (app->second.Queue.empty()) return InfoQueueEmpty;
    // The bytes move into Current so that the pointer handed out survives pop_front. The next Get
    // for the same application replaces them and makes the earlier pointer invalid.
    app->second.Current = std::move(app->second.Queue.front());
    app->second.Queue.pop_front();
    ++FFetched;
    if (message) *message = app->second.Current.data();
    return 0;
  }

  void Reset() {
    // Comes before the lock, because joining the script thread with FMutex held could block both
    // threads for good.
    StopScript();
    std::lock_guard lock(FMutex);
    FApps.clear();
    FCalls.clear();
    FSent.clear();
    FConfirmInfo.clear();
    FInstalled = FRegisterResult = FPutResult = 0;
    FFetched = 0;
    FNextCall = 1;
    FNumber = 1;
    FScriptStarted = true;  // a reset test does not want the environment's script
    FSignal.notify_all();
  }

  // Null turns into an empty text here, because StartScript takes null as the sign to read
  // CAPISIM_SCRIPT. An empty text only stops the running script.
  void RunScriptNow(const char* script) { StartScript(script ? script : ""); }

  void SetInstalled(unsigned info) {
    std::lock_guard lock(FMutex);
    FInstalled = info;
  }
  void SetRegisterResult(unsigned info) {
    std::lock_guard lock(FMutex);
    FRegisterResult = info;
  }
  void SetPutResult(unsigned info) {
    std::lock_guard lock(FMutex);
    FPutResult = info;
  }
  void SetConfirmInfo(unsigned command, unsigned info) {
    std::lock_guard lock(FMutex);
    FConfirmInfo[uint16_t(command)] = uint16_t(info);
  }

  // Offers the call to one application only: the first match in the map, which is the one with the
  // lowest id.
  unsigned Ring(unsigned controller, const char* calling, unsigned type, const char* called, unsigned cip) {
    std::lock_guard lock(FMutex);
    unsigned appl = 0;
    for (const auto& [id, app] : FApps) {
      // Only the low seven bits of the controller count. A CIP value of 32 or more can match
      // through bit 0 alone, because shifting a 32-bit value that far is undefined.
      if (app.Listening && (app.ListenController & 0x7F) == (controller & 0x7F) &&
          (app.CipMask & 1 || (cip < 32 && app.CipMask & (1u << cip)))) {
        appl = id;
        break;
      }
    }
    if (!appl) return 0;
    uint32_t plci = 0;
    for (int tries = 0; tries < 255 && !plci; ++tries) {
      // Controller 1 with call number 3 gives 0x0301. Numbers run from 1 to 255 and start over;
      // those still in FCalls are skipped, and 255 tries look at each number once, so a full
      // exchange returns 0.
      const uint32_t candidate = (controller & 0x7F) | (FNextCall << 8);
      FNextCall = FNextCall % 255 + 1;
      if (!FCalls.count(candidate)) plci = candidate;
    }
    if (!plci) return 0;
    FCalls[plci] = TCall{plci, appl};
    const std::string callingDigits = calling ? calling : "";
    const std::string calledDigits = called ? called : "";
    // CONNECT_IND places the called number before the calling one; the empty structs behind them
    // hold the places of its remaining parameters.
    Queue(appl, TBuilder(appl, 0x0282, NextNumber())
                    .Dword(plci)
                    .Word(uint16_t(cip))
                    .Struct(NumberContent({0x81}, calledDigits))
                    .Struct(NumberContent({uint8_t(type), 0x80}, callingDigits))
                    .Struct()
                    .Struct()
                    .Struct()
                    .Struct()
                    .Struct()
                    .Struct()
                    .Done());
    // Remembered for the script, whose hangup names no call.
    FLastCall = plci;
    return plci;
  }

  // The call is erased before the indication is queued: its number is free at once, and hanging up
  // a second time returns 0 without another indication.
  int HangUp(unsigned plci, unsigned reason) {
    std::lock_guard lock(FMutex);
    auto call = FCalls.find(plci);
    if (call == FCalls.end()) return 0;
    const unsigned appl = call->second.Appl;
    FCalls.erase(call);
    Queue(appl, TBuilder(appl, 0x0482, NextNumber()).Dword(plci).Word(uint16_t(reason)).Done());
    return 1;
  }

  int Inject(const unsigned char* message, unsigned length) {
    if (!message || length < 8) return 0;
    std::lock_guard lock(FMutex);
    if (!FApps.count(FLastAppl)) return 0;
    // Only the application id is written into the copy; the length field inside the message is
    // passed on as the caller set it.
    TBytes m(message, message + length);
    m[2] = uint8_t(FLastAppl);
    m[3] = uint8_t(FLastAppl >> 8);
    Queue(FLastAppl, std::move(m));
    return 1;
  }

  unsigned SentCount() {
    std::lock_guard lock(FMutex);
    return unsigned(FSent.size());
  }
  // Returns the full length whatever the buffer holds, so a caller can pass null first to learn
  // the size.
  unsigned SentMessage(unsigned index, unsigned char* buffer, unsigned size) {
    std::lock_guard lock(FMutex);
    if (index >= FSent.size()) return 0;
    const TBytes& m = FSent[index];
    if (buffer) std::memcpy(buffer, m.data(), std::min<size_t>(size, m.size()));
    return unsigned(m.size());
  }
  unsigned SentCommand(unsigned index) {
    std::lock_guard lock(FMutex);
    // Bytes 4 and 5 exist in each record, because Put takes no message shorter than 12 bytes.
    return index < FSent.size() ? unsigned(FSent[index][4] << 8 | FSent[index][5]) : 0;
  }
  void ClearSent() {
    std::lock_guard lock(FMutex);
    FSent.clear();
  }
  unsigned QueuedCount() {
    std::lock_guard lock(FMutex);
    size_t n = 0;
    for (const auto& [id, app] : FApps) n += app.Queue.size();
    return unsigned(n);
  }
  unsigned FetchedCount() {
    std::lock_guard lock(FMutex);
    return FFetched;
  }
  unsigned RegisteredCount() {
    std::lock_guard lock(FMutex);
    return unsigned(FApps.size());
  }
  unsigned CallCount() {
    std::lock_guard lock(FMutex);
    return unsigned(FCalls.size());
  }

 private:
  // Skips 0 when the counter wraps, so 65535 is followed by 1. The caller holds FMutex.
  uint16_t NextNumber() {
    const uint16_t n = FNumber;
    FNumber = uint16_t(FNumber + 1);
    if (FNumber == 0) FNumber = 1;
    return n;
  }

  // Expects FMutex to be held and must not take it, since a std::mutex cannot be locked twice by
  // one thread. A message for an unknown application is dropped.
  void Queue(unsigned appl, TBytes message) {
    auto app = FApps.find(appl);
    if (app == FApps.end()) return;
    app->second.Queue.push_back(std::move(message));
    FSignal.notify_all();
  }

  // The network's side of a message the application put (the lock is held).
  void Answer(unsigned appl, TApplication& app, const TBytes& m) {
    const uint16_t command = uint16_t(m[4] << 8 | m[5]);
    const uint16_t number = Word(m, 6);
    const uint32_t ident = Dword(m, 8);
    if ((command & 0xFF) == 0x80) {
      // Asks with count first, because operator[] alone would add an entry for each command
      // without a setting.
      const uint16_t info = FConfirmInfo.count(command) ? FConfirmInfo[command] : 0;
      TBuilder conf(appl, uint16_t(command + 1), number);
      if (command == 0x8680) {  // DATA_B3_CONF: NCCI, data handle, Info
        // The handle lies at 18: 8 header bytes, NCCI 4, data pointer 4, data length 2.
        conf.Dword(ident).Word(Word(m, 18)).Word(info);
      } else if (command == 0x8080) {  // FACILITY_CONF: ident, Info, selector, parameters
        conf.Dword(ident).Word(info).Word(Word(m, 12)).Struct();
      } else {
        conf.Dword(ident).Word(info);
      }
      // Queued ahead of the indications below, so the application sees the confirmation first.
      Queue(appl, conf.Done());
      // Up to 0x00FF the request took effect. With 0x2002 set for DISCONNECT_REQ, the method ends
      // here and the call stays in FCalls.
      if (info > 0x00FF) return;
      switch (command) {
        case 0x0580:  // LISTEN_REQ
          app.Listening = true;
          app.ListenController = ident;
          // The mask lies at 16, behind 8 header bytes, the controller and the info mask of 4
          // bytes each.
          app.CipMask = Dword(m, 16);
          break;
        case 0x0480:  // DISCONNECT_REQ
          // An identifier that names no call erases nothing, and the DISCONNECT_IND still follows.
          FCalls.erase(ident);
          Queue(appl, TBuilder(appl, 0x0482, NextNumber()).Dword(ident).Word(0x3490).Done());
          break;
        case 0x8480:  // DISCONNECT_B3_REQ
          // Ends only the B3 connection; the call stays in FCalls until a DISCONNECT_REQ or a
          // hang-up.
          Queue(appl, TBuilder(appl, 0x8482, NextNumber()).Dword(ident).Word(0).Struct().Done());
          break;
        default:
          break;
      }
      return;
    }
    if (command == 0x0283) {  // CONNECT_RESP
      const uint16_t reject = Word(m, 12);
      if (reject == 0) {
        Queue(appl, TBuilder(appl, 0x0382, NextNumber()).Dword(ident).Struct().Struct().Struct().Done());
        // The NCCI is the PLCI with bit 16 set: 0x0101 becomes 0x10101.
        Queue(appl, TBuilder(appl, 0x8282, NextNumber()).Dword(ident | 0x10000).Struct().Done());
      } else {
        FCalls.erase(ident);
        // Reject 3 gives 0x3491, 7 gives 0x34D8, 1 and 2 give 0x3490, and the other values, such
        // as 4, give 0x3495.
        const uint16_t reason = reject == 3 ? 0x3491 : reject == 7 ? 0x34D8 : reject <= 2 ? 0x3490 : 0x3495;
        Queue(appl, TBuilder(appl, 0x0482, NextNumber()).Dword(ident).Word(reason).Done());
      }
    } else if (command == 0x8283 && Word(m, 12) == 0) {  // CONNECT_B3_RESP taking the B3 connection
      Queue(appl, TBuilder(appl, 0x8382, NextNumber()).Dword(ident).Struct().Done());
    }
  }

  // Turns the script text into steps. Null gives none, and a command that is unknown or a ring
  // with fewer than five words is skipped without a message.
  static std::vector<TScriptStep> ParseScript(const char* text) {
    std::vector<TScriptStep> steps;
    std::string all = text ? text : "";
    for (char& c : all)
      if (c == '\n') c = ';';
    std::stringstream commands(all);
    std::string command;
    while (std::getline(commands, command, ';')) {
      std::stringstream words(command);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.empty()) continue;
      TScriptStep step;
      size_t next = 1;
      if (w[0] == "ring" && w.size() >= 5) {
        step.Ring = true;
        step.Calling = w[1];
        // Base 0 accepts 0x21 as well as 33.
        step.Type = unsigned(std::strtoul(w[2].c_str(), nullptr, 0));
        step.Called = w[3];
        step.Cip = unsigned(std::strtoul(w[4].c_str(), nullptr, 0));
        next = 5;
      } else if (w[0] == "hangup") {
        // In "hangup after 2" the second word is no reason, so the default stays and next remains
        // 1, where "after" is looked for below.
        if (w.size() > 1 && w[1] != "after") {
          step.Reason = unsigned(std::strtoul(w[1].c_str(), nullptr, 0));
          next = 2;
        }
      } else {
        continue;
      }
      if (w.size() > next + 1 && w[next] == "after") step.After = std::strtod(w[next + 1].c_str(), nullptr);
      steps.push_back(step);
    }
    return steps;
  }

  void StartScript(const char* script = nullptr) {
    // The old thread has to be joined first, because assigning to a joinable std::thread ends the
    // process.
    StopScript();
    std::vector<TScriptStep> steps = ParseScript(script ? script : std::getenv("CAPISIM_SCRIPT"));
    if (steps.empty()) return;
    std::lock_guard lock(FScriptMutex);
    // Cleared only after the old thread has ended; otherwise the new one would stop at its first
    // Pause.
    FScriptStop = false;
    FScript = std::thread([this, steps] { RunScript(steps); });
  }

  // Sleeps for the span unless the script is stopped; false when it is.
  bool Pause(std::chrono::milliseconds span) {
    std::unique_lock lock(FScriptMutex);
    // wait_for returns the flag's value at the end: true when stopped, false when the span ran
    // out, hence the negation.
    return !FScriptWake.wait_for(lock, span, [this] { return FScriptStop; });
  }

  void RunScript(const std::vector<TScriptStep>& steps) {
    for (const TScriptStep& step : steps) {
      // Fractions of a second count down to the millisecond: 0.05 waits 50 ms.
      if (!Pause(std::chrono::milliseconds(long(step.After * 1000)))) return;
      if (step.Ring) {
        // Ring returns 0 while nobody listens on controller 1 or while its call numbers are used
        // up, so the step tries again every 100 ms until it succeeds or the script is stopped.
        while (!Ring(1, step.Calling.c_str(), step.Type, step.Called.c_str(), step.Cip))
          if (!Pause(std::chrono::milliseconds(100))) return;
      } else {
        uint32_t plci;
        {
          std::lock_guard lock(FMutex);
          // Copied out under a lock of its own, since HangUp locks FMutex itself. If the call is
          // already gone, HangUp does nothing.
          plci = FLastCall;
        }
        HangUp(plci, step.Reason);
      }
    }
  }

  void StopScript() {
    {
      std::lock_guard lock(FScriptMutex);
      FScriptStop = true;
    }
    // The flag's lock is released before the join, since the script thread needs it to wake from
    // Pause and see the flag.
    FScriptWake.notify_all();
    if (FScript.joinable()) FScript.join();
  }

  std::mutex FMutex;
  std::condition_variable FSignal;
  std::map<unsigned, TApplication> FApps;
  std::map<uint32_t, TCall> FCalls;
  std::vector<TBytes> FSent;
  std::map<uint16_t, uint16_t> FConfirmInfo;
  unsigned FInstalled = 0, FRegisterResult = 0, FPutResult = 0, FNextAppl = 1, FLastAppl = 0, FFetched = 0;
  uint32_t FNextCall = 1, FLastCall = 0;
  uint16_t FNumber = 1;
  bool FScriptStarted = false;

  std::mutex FScriptMutex;
  std::condition_variable FScriptWake;
  bool FScriptStop = false;
  std::thread FScript;
};

// One exchange for the process, built at the first call; C++ makes that construction safe when
// several threads arrive together.
TSimulator& Sim() {
  static TSimulator simulator;
  return simulator;
}

void CopyText(unsigned char* buffer, const char* text) {
  if (buffer) std::memcpy(buffer, text, std::strlen(text) + 1);
}

}  // namespace

CAPISIM_EXPORT unsigned capi20_isinstalled(void) { return Sim().Installed(); }
// The three sizing arguments are ignored; a queue here grows as needed.
CAPISIM_EXPORT unsigned capi20_register(unsigned, unsigned, unsigned, unsigned* applId) {
  return Sim().Register(applId);
}
CAPISIM_EXPORT unsigned capi20_release(unsigned applId) { return Sim().Release(applId); }
CAPISIM_EXPORT unsigned capi20_put_message(unsigned applId, unsigned char* message) {
  return Sim().Put(applId, message);
}
CAPISIM_EXPORT unsigned capi20_get_message(unsigned applId, unsigned char** message) {
  return Sim().Get(applId, message);
}
CAPISIM_EXPORT unsigned capi20_waitformessage(unsigned applId, struct timeval* timeOut) {
  return Sim().Wait(applId, timeOut);
}
CAPISIM_EXPORT unsigned char* capi20_get_manufacturer(unsigned, unsigned char* buffer) {
  CopyText(buffer, "Servalo CAPI simulator");
  return buffer;
}
CAPISIM_EXPORT unsigned char* capi20_get_serial_number(unsigned, unsigned char* buffer) {
  CopyText(buffer, "0000001");
  return buffer;
}
CAPISIM_EXPORT unsigned char* capi20_get_version(unsigned, unsigned char* buffer) {
  const uint32_t version[4] = {2, 0, 1, 0};
  if (buffer) std::memcpy(buffer, version, sizeof version);
  return buffer;
}
#ifndef CAPISIM_WITHOUT_PROFILE
// Left out when CAPISIM_WITHOUT_PROFILE is defined, which gives a library that lacks this symbol.
// The buffer must hold the 64 bytes cleared here.
CAPISIM_EXPORT unsigned capi20_get_profile(unsigned, unsigned char* buffer) {
  if (buffer) {
    std::memset(buffer, 0, 64);
    buffer[0] = 1;  // one controller
  }
  return 0;
}
#endif

CAPISIM_EXPORT void capisim_reset(void) { Sim().Reset(); }
CAPISIM_EXPORT void capisim_set_installed(unsigned info) { Sim().SetInstalled(info); }
CAPISIM_EXPORT void capisim_set_register_result(unsigned info) { Sim().SetRegisterResult(info); }
CAPISIM_EXPORT void capisim_set_confirm_info(unsigned command, unsigned info) { Sim().SetConfirmInfo(command, info); }
CAPISIM_EXPORT void capisim_set_put_result(unsigned info) { Sim().SetPutResult(info); }
CAPISIM_EXPORT unsigned capisim_ring(unsigned controller, const char* calling, unsigned type, const char* called,
                                     unsigned cip) {
  return Sim().Ring(controller, calling, type, called, cip);
}
CAPISIM_EXPORT int capisim_hang_up(unsigned plci, unsigned reason) { return Sim().HangUp(plci, reason); }
CAPISIM_EXPORT int capisim_inject(const unsigned char* message, unsigned length) {
  return Sim().Inject(message, length);
}
CAPISIM_EXPORT unsigned capisim_sent_count(void) { return Sim().SentCount(); }
CAPISIM_EXPORT unsigned capisim_sent_message(unsigned index, unsigned char* buffer, unsigned size) {
  return Sim().SentMessage(index, buffer, size);
}
CAPISIM_EXPORT unsigned capisim_sent_command(unsigned index) { return Sim().SentCommand(index); }
CAPISIM_EXPORT void capisim_clear_sent(void) { Sim().ClearSent(); }
CAPISIM_EXPORT unsigned capisim_queued_count(void) { return Sim().QueuedCount(); }
CAPISIM_EXPORT unsigned capisim_fetched_count(void) { return Sim().FetchedCount(); }
CAPISIM_EXPORT unsigned capisim_registered_count(void) { return Sim().RegisteredCount(); }
CAPISIM_EXPORT unsigned capisim_call_count(void) { return Sim().CallCount(); }
CAPISIM_EXPORT void capisim_start_script(const char* script) { Sim().RunScriptNow(script); }

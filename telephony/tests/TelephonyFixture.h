#pragma once
// What the telephony tests share: the simulated ISDN peer named by the installation setting
// (as the program finds its library), forgotten before every case, and the binding back at
// "not loaded"; event pumping; and the messages the program put, read back from the peer.

#include "CapiSimControl.h"
#include "CpDLL.h"
#include "TRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace telephony_test {

using TBytes = std::vector<uint8_t>;

inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}

inline void Settle(int ms = 100) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline std::vector<uint16_t> SentCommands() {
  std::vector<uint16_t> commands;
  for (unsigned i = 0; i < capisim_sent_count(); ++i) commands.push_back(uint16_t(capisim_sent_command(i)));
  return commands;
}

inline int CountSent(uint16_t command) {
  int n = 0;
  for (uint16_t c : SentCommands()) n += c == command;
  return n;
}

// The last message put with this command word (empty when none).
inline TBytes LastSent(uint16_t command) {
  for (unsigned i = capisim_sent_count(); i-- > 0;) {
    if (capisim_sent_command(i) != command) continue;
    TBytes bytes(capisim_sent_message(i, nullptr, 0));
    capisim_sent_message(i, bytes.data(), unsigned(bytes.size()));
    return bytes;
  }
  return {};
}

inline uint16_t Word(const TBytes& m, size_t at) { return at + 2 <= m.size() ? uint16_t(m[at] | m[at + 1] << 8) : 0xFFFF; }
inline uint32_t Dword(const TBytes& m, size_t at) { return at + 4 <= m.size() ? uint32_t(Word(m, at) | Word(m, at + 2) << 16) : 0; }

// The installation setting naming the CAPI library; empty removes it.
inline void UseCapiLibrary(const QString& path) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"), true));
  if (path.isEmpty())
    reg.DeleteValue(QString::fromLatin1(CapiLibrarySetting));
  else
    reg.WriteString(QString::fromLatin1(CapiLibrarySetting), path);
}

// The peer forgotten and the binding at "not loaded", with the registry stores already set.
inline void ResetPeer() {
  capisim_reset();
  UseCapiLibrary(QStringLiteral(CAPISIM_LIBRARY));
  LoadCapiDll();
  UnloadCapiDll();
  ASSERT_EQ(GetCapiDllState(), CapiDllNotLoaded);
}

}  // namespace telephony_test
